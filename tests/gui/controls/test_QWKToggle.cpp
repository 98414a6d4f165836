// Position toggles on the compressor's rows: presses, drags, the
// focusing-click guard, Return and arrows by screen direction, the gliding
// selection box, and the drawn positions.

#include "gui/controls/QWKToggle.h"
#include "gui/framework/QWKColorPalette.h"
#include "params/ParameterConversions.h"
#include "platform/gfx/Surface.h"
#include "tests/gui/controls/ControlTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace test_QWKToggle
{

using namespace juce;

namespace
{
using Map = QWKInputMap;
constexpr unsigned softClipMode = 16, sidechainSource = 38, advPage = 52;

struct ToggleRig : controls_test::ControlRig<QWKToggle>
{
    explicit ToggleRig (unsigned index, const ParameterTable& table = MRV0066::parameterTable())
        : ControlRig (index, table, table.descriptor (index).choiceRects)
    {
        wallMs = 1000;
        window.setBounds (0, 0, 500, 400);
    }
    Point<float> centreOf (int position)
    {
        const auto& r = control.getGeometry().rects.at ((std::size_t) position);
        return { r.x + r.width / 2.0f, r.y + r.height / 2.0f };
    }
    MouseEvent mouse (Point<float> p, std::int64_t timeMs, Point<float> down, bool dragged)
    {
        const Time t (timeMs);
        return MouseEvent (Desktop::getInstance().getMainMouseSource(), p,
                           ModifierKeys (ModifierKeys::leftButtonModifier), MouseInputSource::defaultPressure, 0.0f,
                           0.0f, 0.0f, 0.0f, &control, &control, t, down, t, 1, dragged);
    }
    void click (Point<float> p, std::int64_t t = 10000)
    {
        control.mouseDown (mouse (p, t, p, false));
        control.mouseUp (mouse (p, t + 40, p, false));
    }
};
} // namespace

TEST (Toggle, PressSelectsAndAClickOnTheSelectedPositionFlipsUnlessItFocused)
{
    ToggleRig rig (sidechainSource);
    rig.setPlain (0.0f);
    rig.click (rig.centreOf (1));
    EXPECT_EQ (rig.plain(), 1.0f);
    rig.click (rig.centreOf (1)); // same position: flips on release
    EXPECT_EQ (rig.plain(), 0.0f);
    EXPECT_TRUE (rig.gesturesBalanced());

    // The click that gave the focus (within 50 ms of it) does not flip.
    rig.wallMs = 10000;
    rig.control.focusGained (Component::focusChangedByMouseClick);
    rig.click (rig.centreOf (0), 10030);
    EXPECT_EQ (rig.plain(), 0.0f);
    rig.click (rig.centreOf (0), 10100);
    EXPECT_EQ (rig.plain(), 1.0f);
}

TEST (Toggle, DraggingAcrossSoftClipModeSelectsEachPosition)
{
    ToggleRig rig (softClipMode);
    rig.setPlain (0.0f);
    const auto start = rig.centreOf (0);
    rig.control.mouseDown (rig.mouse (start, 1000, start, false));
    for (int i = 1; i < 4; ++i)
    {
        rig.control.mouseDrag (rig.mouse (rig.centreOf (i), 1000 + 10 * i, start, true));
        EXPECT_EQ (rig.plain(), (float) i) << i;
    }
    rig.control.mouseUp (rig.mouse (rig.centreOf (3), 1100, start, true));
    EXPECT_EQ (rig.plain(), 3.0f);
    EXPECT_TRUE (rig.gesturesBalanced());
}

TEST (Toggle, KeysMoveByScreenDirection)
{
    ToggleRig mode (softClipMode);
    mode.focus();
    mode.setPlain (3.0f);
    mode.pressKey (Map::Key::down); // last of a vertical stack: stays
    EXPECT_EQ (mode.plain(), 3.0f);
    mode.pressKey (Map::Key::up);
    EXPECT_EQ (mode.plain(), 2.0f);
    mode.pressKey (Map::Key::down);
    EXPECT_EQ (mode.plain(), 3.0f);
    mode.pressKey (Map::Key::enter); // wraps
    EXPECT_EQ (mode.plain(), 0.0f);
    EXPECT_TRUE (mode.gesturesBalanced());

    ToggleRig page (advPage);
    page.focus();
    page.setPlain (1.0f);
    page.pressKey (Map::Key::right);
    EXPECT_EQ (page.plain(), 2.0f);
    page.pressKey (Map::Key::left);
    EXPECT_EQ (page.plain(), 1.0f);

    ToggleRig source (sidechainSource);
    source.focus();
    source.setPlain (0.0f);
    for (auto key : { Map::Key::up, Map::Key::down, Map::Key::left, Map::Key::right })
    {
        const float before = source.plain();
        source.pressKey (key);
        EXPECT_EQ (source.plain(), 1.0f - before);
    }
    EXPECT_TRUE (source.gesturesBalanced());
}

TEST (Toggle, SelectionBoxGlidesFor75Milliseconds)
{
    ToggleRig rig (softClipMode);
    rig.focus(); // the per-tick update runs only for a showing control
    rig.setPlain (0.0f);
    auto& glide = rig.control.getControlPainter()->channel (0);
    for (int i = 0; i < 10; ++i)
        glide.advance();
    rig.control.update (true);
    const auto from = rig.control.getGeometry().rects[0], to = rig.control.getGeometry().rects[2];
    EXPECT_FLOAT_EQ (rig.control.getBox().y, from.y);

    rig.setPlain (2.0f);
    EXPECT_FLOAT_EQ (glide.duration.load(), 75.0f);
    // Each frame the distance shrinks by e^(-5 / (60 x 0.075)).
    const long double k = std::exp (-5.0L / (60.0L * 0.075L));
    long double expected = from.y;
    for (int frame = 0; frame < 4; ++frame)
    {
        glide.advance();
        rig.control.update (false);
        expected = to.y + k * (expected - to.y);
        EXPECT_NEAR (rig.control.getBox().y, (float) expected, 1e-3f) << frame;
    }
    for (int frame = 0; frame < 5; ++frame)
    {
        glide.advance();
        rig.control.update (false);
    }
    EXPECT_FLOAT_EQ (rig.control.getBox().y, to.y);
    EXPECT_FLOAT_EQ (rig.control.getControlPainter()->box.load().y, to.y);
}

TEST (Toggle, PositionsAndBoxAreDrawnInsideTheControl)
{
    for (const int scheme : { 0, 1 })
        for (const int scale : { 1, 2 })
        {
            ToggleRig rig (softClipMode);
            rig.setPlain (1.0f);
            rig.control.setDisplayOptions (0, scheme, true);
            rig.control.update (true);
            const auto image = controls_test::paintControl (rig.control, scale);
            ASSERT_NE (image, nullptr);
            for (int position = 0; position < 4; ++position)
            {
                const auto& r = rig.control.getGeometry().rects[(std::size_t) position];
                int drawn = 0;
                for (int y = (int) (r.y * scale) + 2; y < (int) ((r.y + r.height) * scale) - 2; ++y)
                    for (int x = (int) (r.x * scale) + 2; x < (int) ((r.x + r.width) * scale) - 2; ++x)
                        drawn += (image->pixel (x, y) >> 24) > 0x40u ? 1 : 0;
                EXPECT_GT (drawn, 4) << "position " << position << " scheme " << scheme << " scale " << scale;
            }
            // The selection outline runs along the selected box's edge.
            const auto& sel = rig.control.getGeometry().rects[1];
            EXPECT_GT (image->pixel ((int) ((sel.x + sel.width / 2) * scale), (int) (sel.y * scale)) >> 24, 0x40u);
        }
}

TEST (Toggle, OutOfRangeValuesMoveAndDrawNothing)
{
    ToggleRig rig (softClipMode);
    auto painter = rig.control.getControlPainter();
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (100, 96));
    for (const float v : { -1.0f, 2.0f, 100.0f })
    {
        painter->editPending().value = v;
        painter->publish();
        EXPECT_NO_THROW (painter->paint (surface->canvas())) << v;
    }
}

namespace
{
// Sidechain Source as a switch with two square positions, in one more row.
struct SwitchTable : controls_test::ExtendedTable
{
    SwitchTable()
        : ExtendedTable (sidechainSource, [] (ParameterDescriptor& row) {
              row.widgetStyle = WidgetStyle::switchLook;
              row.bounds.width = 46.0f;
              row.bounds.height = 24.0f;
              row.choiceRects = { { row.bounds.x + 2.0f, row.bounds.y + 2.0f, 20.0f, 20.0f },
                                  { row.bounds.x + 24.0f, row.bounds.y + 2.0f, 20.0f, 20.0f } };
          })
    {}
};
} // namespace

// The switch look (style 7) on a copy of Sidechain Source with two square
// positions: on, an accent knob over the on position with a white bar and
// an accent ring around the off position; off, a knob and bar in the
// palette's thumb colour with the ring cut out of the knob.
TEST (Toggle, SwitchLookDrawsKnobRingAndBar)
{
    static const SwitchTable table;

    for (const int scheme : { 0, 1 })
    {
        SCOPED_TRACE (scheme);
        ToggleRig rig (SwitchTable::extraRow, table.view);
        rig.control.setDisplayOptions (0, scheme, false);
        const auto& row = table.descriptors.back();
        const RgbColour& a = scheme == 1 ? row.secondaryColour : row.primaryColour;
        const auto byte = [] (float c) { return (std::uint32_t) std::lround (std::clamp (c, 0.0f, 1.0f) * 255.0f); };
        const std::uint32_t accent = 0xff000000u | (byte (a.red) << 16) | (byte (a.green) << 8) | byte (a.blue);
        const std::uint32_t thumb = rig.control.scaffold->getColour (toggleThumbColourId);
        ASSERT_EQ (thumb >> 24, 0xffu); // an opaque thumb, so its pixels are its own colour

        const auto paint = [&rig] (float value) {
            rig.setPlain (value);
            for (int i = 0; i < 60; ++i)
                rig.control.getControlPainter()->channel (0).advance();
            rig.control.update (true);
            return controls_test::paintControl (rig.control, 2); // 92 x 48
        };
        // Positions (2, 2) and (24, 2), 20 x 20; inset by 4 for ring and bar:
        // the ring around (12, 12) with radius 6, the bar at x 33.5 … 34.5,
        // y 6 … 18; the knob fills the selected position inset by 2.
        const auto on = paint (1.0f);
        EXPECT_EQ (on->pixel (2 * 30, 2 * 12), accent);          // knob
        EXPECT_EQ (on->pixel (2 * 34 - 1, 2 * 12), 0xffffffffu); // bar, over the knob
        EXPECT_GT (on->pixel (2 * 18 - 1, 2 * 12) >> 24, 0x80u); // ring
        EXPECT_EQ (on->pixel (2 * 12, 2 * 12) >> 24, 0u);        // inside the ring: nothing

        const auto off = paint (0.0f);
        EXPECT_EQ (off->pixel (2 * 12, 2 * 12), thumb);           // knob
        EXPECT_EQ (off->pixel (2 * 34 - 1, 2 * 12), thumb);       // bar
        EXPECT_LT (off->pixel (2 * 18 - 1, 2 * 12) >> 24, 0x40u); // the ring cut out of the knob
        EXPECT_EQ (off->pixel (2 * 30, 2 * 12) >> 24, 0u);        // the on position is empty
    }
}

} // namespace test_QWKToggle
