// The range control on a synthetic parameter pair (neither product has
// one): the compressor's first twelve rows, with Mix (10) and a copy of it
// (11) turned into the two ends of a range. Checked: the handles' split and
// dead band, presses and drags through the real mouse path, keys and Tab
// order, the band and focus ring against the box geometry worked out
// independently, click interception, dimming and the painter's pixels.

#include "tests/gui/controls/ControlTestRig.h"

#include "gui/controls/QWKControlColours.h"
#include "gui/controls/QWKRangeControl.h"
#include "platform/gfx/Surface.h"

#include <cmath>

using namespace juce;
using Map = QWKInputMap;

namespace
{

constexpr unsigned upperIndex = 10, lowerIndex = 11;

// The compressor's rows up to Mix, and a copy of Mix after them as the
// range's lower end.
struct RangeTable : params_test::OwnedParameterTable
{
    RangeTable()
    {
        const auto& t = MRV0066::parameterTable();
        for (unsigned i = 0; i <= upperIndex; ++i)
            addCopyOf (t, i);
        addCopyOf (t, upperIndex);
        // Taller than Mix, so both boxes fit: the middle line of the value
        // rectangle (8 + 48 / 2) lies at y = 32.
        for (const unsigned i : { upperIndex, lowerIndex })
        {
            descriptors[i].bounds.height = 64.0f;
            descriptors[i].contentRect.y = 8.0f;
        }
        descriptors[upperIndex].linkFloorIndex = (std::int32_t) lowerIndex;
        descriptors[lowerIndex].linkCeilingIndex = (std::int32_t) upperIndex;
        finish (t.productNumber);
    }
};

const ParameterTable& rangeTable()
{
    static const RangeTable table;
    return table.view;
}

// Stands in for the editor: takes the focus given back to it and counts
// the presses that would open its parameter menu.
struct Editor : AudioProcessorEditor
{
    explicit Editor (AudioProcessor& p) : AudioProcessorEditor (p) { setWantsKeyboardFocus (true); }
    void mouseDown (const MouseEvent&) override { ++menuPresses; }
    int menuPresses = 0;
};

struct RangeRig
{
    RangeRig()
        : host (rangeTable()), range (*host.params[upperIndex], upperIndex, *host.params[lowerIndex], lowerIndex),
          upperFollower (range.getUpperHandle()), lowerFollower (range.getLowerHandle()), editor (host)
    {
        host.addListener (&listener);
        range.setInputMap (Map (Map::Platform::macOS));
        for (auto* handle : { &range.getUpperHandle(), &range.getLowerHandle() })
            handle->getSliderPainter()->channel (0).animate = false; // boxes land at once
        editor.setBounds (0, 0, 400, 200);
        editor.setVisible (true);
        before.setWantsKeyboardFocus (true);
        editor.addAndMakeVisible (before);
        before.setBounds (0, 0, 20, 10);
        editor.addAndMakeVisible (range);
        const auto& b = rangeTable().descriptor (upperIndex).bounds;
        range.setBounds (0, rangeY, (int) b.width, (int) b.height);
        range.update (true);
    }
    ~RangeRig()
    {
        host.removeListener (&listener);
        if (editor.isOnDesktop()) editor.removeFromDesktop();
    }

    void show()
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
    }
    // Tab from the component before the range: the range gets the focus as
    // a user reaches it.
    void tabIntoRange()
    {
        before.grabKeyboardFocus();
        before.moveKeyboardFocusToSibling (true);
        ASSERT_TRUE (range.hasKeyboardFocus (false));
    }
    float plain (unsigned i) { return host.params[i]->getPlainValue(); }
    void setPlain (float upper, float lower)
    {
        for (const auto& [i, v] : { std::pair { upperIndex, upper }, std::pair { lowerIndex, lower } })
        {
            const float n = plainToNormalised (rangeTable(), i, v);
            host.params[i]->setValue (n);
            (i == upperIndex ? range.getUpperHandle() : range.getLowerHandle()).setDisplayedValue (0, n);
        }
        range.update (true);
    }
    void pressKey (Map::Key key, int macRaw = 0)
    {
        const KeyPress press (range.getInputMap().keyCodeOf (key), ModifierKeys (macRaw), 0);
        static_cast<QWKKeyHandler&> (range).keyPressed (press, &range);
        static_cast<QWKKeyHandler&> (range).keyStateChanged (false, &range);
    }
    void typeCharacter (juce_wchar c)
    {
        static_cast<QWKKeyHandler&> (range).keyPressed (KeyPress ((int) c, ModifierKeys(), c), &range);
        static_cast<QWKKeyHandler&> (range).keyStateChanged (false, &range);
    }
    // A mouse event through the window's peer, as the windowing system
    // delivers it: JUCE hit-tests, captures and calls the mouse listeners.
    void mouse (Point<int> inRange, int buttons, int macRaw = 0)
    {
        auto* peer = editor.getPeer();
        ASSERT_NE (peer, nullptr);
        eventTime += 20;
        // JUCE takes the buttons from the event and the keys from the
        // current modifier state.
        ModifierKeys::currentModifiers = ModifierKeys (macRaw);
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, inRange.toFloat() + Point<float> (0, rangeY),
                                ModifierKeys (macRaw | buttons), MouseInputSource::defaultPressure,
                                MouseInputSource::defaultOrientation, eventTime);
        ModifierKeys::currentModifiers = ModifierKeys();
    }
    bool balanced()
    {
        for (const int i : { (int) upperIndex, (int) lowerIndex })
            if (listener.begins[i] != listener.ends[i] || host.params[(std::size_t) i]->openGestures() != 0)
                return false;
        return true;
    }

    static constexpr int rangeY = 40;
    controls_test::Host host;
    controls_test::HostListener listener;
    QWKRangeControl range;
    controls_test::DisplayFollower upperFollower, lowerFollower;
    Editor editor;
    Component before;
    std::int64_t eventTime = 100000;
};

// The centre of a handle's value box in the range, worked out from the
// slider's layout rules: along the track at R.x + v R.width (the centre
// leaves out the small inward pull the painter gives the box); across,
// the handle's edge off the middle line by half the gap (5.5), 5 and a
// quarter of the box thickness (20).
Point<long double> expectedCentre (unsigned index, float plain, bool upper)
{
    const auto& row = rangeTable().descriptor (index);
    const long double v = plainToNormalised (rangeTable(), index, plain);
    const long double middle = row.contentRect.y + row.contentRect.height / 2.0L;
    const long double offset = 5.5L + 5.0L + 20.0L / 4.0L;
    return { row.contentRect.x + v * row.contentRect.width, upper ? middle - offset : middle + offset };
}

} // namespace

TEST (RangeControl, HandlesSplitAtTheMiddleLineAroundAnElevenPixelDeadBand)
{
    RangeRig rig;
    auto& upper = rig.range.getUpperHandle();
    auto& lower = rig.range.getLowerHandle();
    EXPECT_EQ (upper.getGeometry().handleMode, 1);
    EXPECT_EQ (lower.getGeometry().handleMode, 2);
    EXPECT_EQ (upper.getParameterIndex(), upperIndex);
    EXPECT_EQ (lower.getParameterIndex(), lowerIndex);
    EXPECT_EQ (upper.getBounds(), Rectangle<int> (0, 0, 260, 32));
    EXPECT_EQ (lower.getBounds(), Rectangle<int> (0, 32, 260, 32));
    EXPECT_FLOAT_EQ (rig.range.focusRingData()->offset, 2.5f);

    // Rows 27 … 37 (5.5 pixels either side of y = 32) belong to neither
    // handle: a press there lands on the range itself.
    struct Case
    {
        int y;
        Component* hit;
    };
    for (const Case c : { Case { 0, &upper }, Case { 26, &upper }, Case { 27, &rig.range }, Case { 32, &rig.range },
                          Case { 37, &rig.range }, Case { 38, &lower }, Case { 63, &lower } })
        for (const int x : { 0, 130, 259 })
            EXPECT_EQ (rig.range.getComponentAt (x, c.y), c.hit) << "x " << x << " y " << c.y;
}

TEST (RangeControl, AnIndexOutsideTheTableThrows)
{
    controls_test::Host host (rangeTable());
    EXPECT_THROW (QWKRangeControl (*host.params[upperIndex], 12, *host.params[lowerIndex], lowerIndex),
                  std::out_of_range);
    EXPECT_THROW (QWKRangeControl (*host.params[upperIndex], upperIndex, *host.params[lowerIndex], 99),
                  std::out_of_range);
}

TEST (RangeControl, BandAndFocusRingSpanTheHandlesAndVanishWhenTheyMeetOrCross)
{
    struct Case
    {
        float upper, lower;
        bool ring;
    };
    for (const Case c : { Case { 20.0f, 80.0f, true }, Case { 0.0f, 100.0f, true }, Case { 50.0f, 50.0f, false },
                          Case { 80.0f, 20.0f, false } })
    {
        SCOPED_TRACE (String (c.upper) + " / " + String (c.lower));
        RangeRig rig;
        rig.setPlain (c.upper, c.lower);
        const auto a = expectedCentre (upperIndex, c.upper, true);
        const auto b = expectedCentre (lowerIndex, c.lower, false);
        const auto& d = rig.range.getPublishedData();
        // The centres are whole pixels.
        EXPECT_NEAR (d.upperX, (double) a.x, 0.5);
        EXPECT_NEAR (d.upperY, (double) a.y, 0.5);
        EXPECT_NEAR (d.lowerX, (double) b.x, 0.5);
        EXPECT_NEAR (d.lowerY, (double) b.y, 0.5);
        EXPECT_EQ (d.bandLeft, d.upperX);
        EXPECT_EQ (d.bandRight, d.lowerX);
        EXPECT_FLOAT_EQ (d.bandTop, 32.0f - 5.5f);
        EXPECT_FLOAT_EQ (d.bandBottom, 32.0f + 5.5f);
        EXPECT_EQ (d.colour, accentColour (rangeTable().descriptor (upperIndex), 2));

        const auto ring = rig.range.focusRingData();
        EXPECT_EQ (ring->enabled, c.ring);
        if (c.ring)
        {
            EXPECT_EQ (ring->x, d.upperX);
            EXPECT_FLOAT_EQ (ring->y, 26.5f);
            EXPECT_EQ (ring->width, d.lowerX - d.upperX);
            EXPECT_FLOAT_EQ (ring->height, 11.0f);
            EXPECT_EQ (ring->radius, 0.0f);
            EXPECT_EQ (ring->colour.a, 1.0f);
        }
    }

    // The handles' painters draw the boxes where the range says they are.
    RangeRig rig;
    rig.setPlain (30.0f, 60.0f);
    for (auto* handle : { &rig.range.getUpperHandle(), &rig.range.getLowerHandle() })
        EXPECT_EQ (handle->getSliderPainter()->controlHeight.load(), (float) handle->getHeight());
}

TEST (RangeControl, ArrowKeysStepBothEndsTogether)
{
    RangeRig rig;
    rig.setPlain (30.0f, 70.0f);
    struct Case
    {
        Map::Key key;
        int macRaw;
        float upper, lower;
    };
    // Mix steps: 1 (standard) and 10 (Shift, coarse).
    for (const Case c :
         { Case { Map::Key::right, 0, 31, 71 }, Case { Map::Key::up, 0, 32, 72 }, Case { Map::Key::down, 0, 31, 71 },
           Case { Map::Key::left, 0, 30, 70 }, Case { Map::Key::right, ModifierKeys::shiftModifier, 40, 80 } })
    {
        rig.pressKey (c.key, c.macRaw);
        EXPECT_EQ (rig.plain (upperIndex), c.upper);
        EXPECT_EQ (rig.plain (lowerIndex), c.lower);
        EXPECT_TRUE (rig.balanced()); // each press opened and closed a keyboard gesture per end
    }
    EXPECT_EQ (rig.listener.begins[(int) upperIndex], 5);
    EXPECT_EQ (rig.listener.begins[(int) lowerIndex], 5);
}

TEST (RangeControl, TabGoesToTheUpperHandleAndShiftTabToTheLower)
{
    RangeRig rig;
    rig.show();
    auto& upper = rig.range.getUpperHandle();
    auto& lower = rig.range.getLowerHandle();
    struct Case
    {
        const char* what;
        Map::Key key;
        juce_wchar character;
        int macRaw;
        Component* focused;
    };
    const int shift = ModifierKeys::shiftModifier, alt = ModifierKeys::altModifier;
    for (const Case c :
         { Case { "Tab", Map::Key::tab, 0, 0, &upper }, Case { "Shift+Tab", Map::Key::tab, 0, shift, &lower },
           Case { "Shift+Option+Tab", Map::Key::tab, 0, shift | alt, &upper },
           Case { "`", Map::Key::other, '`', 0, &lower } })
    {
        SCOPED_TRACE (c.what);
        rig.tabIntoRange();
        if (c.character != 0)
            rig.typeCharacter (c.character);
        else
            rig.pressKey (c.key, c.macRaw);
        EXPECT_TRUE (c.focused->hasKeyboardFocus (false));
    }

    // A handle that cannot take the focus is passed over: forward then goes
    // to the first focusable component of the window.
    upper.setEnabled (false);
    rig.tabIntoRange();
    rig.pressKey (Map::Key::tab);
    EXPECT_TRUE (rig.before.hasKeyboardFocus (false));
    upper.setEnabled (true);

    // Escape, and focus given to the range directly, go to the editor.
    rig.tabIntoRange();
    rig.pressKey (Map::Key::escape);
    EXPECT_TRUE (rig.editor.hasKeyboardFocus (false));
    rig.range.grabKeyboardFocus();
    EXPECT_TRUE (rig.editor.hasKeyboardFocus (false));
}

TEST (RangeControl, APressInTheDeadBandDragsBothEndsWithoutAJump)
{
    RangeRig rig;
    rig.show();
    rig.setPlain (30.0f, 70.0f);
    const int left = ModifierKeys::leftButtonModifier;
    // Anywhere along the band, even far from both boxes.
    rig.mouse ({ 240, 32 }, left);
    EXPECT_TRUE (rig.range.isPressed());
    EXPECT_EQ (rig.plain (upperIndex), 30.0f);
    EXPECT_EQ (rig.plain (lowerIndex), 70.0f);
    // 21 pixels of a 210-pixel track: a tenth of the range, for both ends.
    rig.mouse ({ 261, 33 }, left);
    EXPECT_EQ (rig.plain (upperIndex), 40.0f);
    EXPECT_EQ (rig.plain (lowerIndex), 80.0f);
    rig.mouse ({ 261, 33 }, 0);
    EXPECT_FALSE (rig.range.isPressed());
    EXPECT_TRUE (rig.balanced());
    EXPECT_EQ (rig.listener.begins[(int) upperIndex], 1);
    EXPECT_EQ (rig.listener.begins[(int) lowerIndex], 1);
    EXPECT_EQ (rig.editor.menuPresses, 0);

    // A press on one handle's half moves only that end.
    rig.mouse ({ 100, 10 }, left);
    rig.mouse ({ 121, 10 }, left);
    rig.mouse ({ 121, 10 }, 0);
    EXPECT_EQ (rig.plain (upperIndex), 50.0f);
    EXPECT_EQ (rig.plain (lowerIndex), 80.0f);
}

TEST (RangeControl, RightAndControlClicksOpenTheEditorsMenuOnceAndChangeNothing)
{
    struct Case
    {
        const char* what;
        Point<int> at;
        int buttons, macRaw;
    };
    for (const Case c :
         { Case { "right, dead band", { 130, 32 }, ModifierKeys::rightButtonModifier, 0 },
           Case { "control, dead band", { 130, 32 }, ModifierKeys::leftButtonModifier, ModifierKeys::ctrlModifier },
           Case { "right, upper handle", { 130, 5 }, ModifierKeys::rightButtonModifier, 0 },
           Case { "control, lower handle", { 30, 60 }, ModifierKeys::leftButtonModifier, ModifierKeys::ctrlModifier } })
    {
        SCOPED_TRACE (c.what);
        RangeRig rig;
        rig.show();
        rig.setPlain (30.0f, 70.0f);
        rig.mouse (c.at, c.buttons, c.macRaw);
        rig.mouse (c.at + Point<int> (30, 0), c.buttons, c.macRaw);
        rig.mouse (c.at + Point<int> (30, 0), 0, c.macRaw);
        EXPECT_EQ (rig.editor.menuPresses, 1);
        EXPECT_EQ (rig.plain (upperIndex), 30.0f);
        EXPECT_EQ (rig.plain (lowerIndex), 70.0f);
        EXPECT_TRUE (rig.balanced());
    }
}

TEST (RangeControl, ADisabledHandleOrAncestorMakesTheRangeIgnoreClicks)
{
    RangeRig rig;
    const auto intercepts = [&rig] {
        bool self = false, children = false;
        rig.range.getInterceptsMouseClicks (self, children);
        return std::pair { self, children };
    };
    EXPECT_EQ (intercepts(), std::pair (true, true));
    rig.range.getLowerHandle().setEnabled (false);
    EXPECT_EQ (intercepts(), std::pair (false, false));
    EXPECT_EQ (rig.editor.getComponentAt (130, RangeRig::rangeY + 32), &rig.editor);
    EXPECT_EQ (rig.editor.getComponentAt (130, RangeRig::rangeY + 5), &rig.editor); // the enabled handle too
    rig.range.getLowerHandle().setEnabled (true);
    EXPECT_EQ (intercepts(), std::pair (true, true));

    rig.editor.setEnabled (false);
    EXPECT_EQ (intercepts(), std::pair (false, false));
    rig.editor.setEnabled (true);
    EXPECT_EQ (intercepts(), std::pair (true, true));
}

TEST (RangeControl, DimsWithTheUpperHandle)
{
    RangeRig rig;
    auto& upper = rig.range.getUpperHandle();
    upper.setInactiveBy (upperIndex, true);
    upper.updateInactiveState();
    rig.range.update (true);
    // The inactive amount is 1 at once (its channel does not animate):
    // opacity round((1 - 0.6) x 255) / 255.
    EXPECT_FLOAT_EQ (rig.range.getAlpha(), 102.0f / 255.0f);
    upper.setInactiveBy (upperIndex, false);
    upper.updateInactiveState();
    rig.range.update (true);
    EXPECT_FLOAT_EQ (rig.range.getAlpha(), 1.0f);
}

// The band in the accent lightened by white at alpha 0x80 (source-over),
// at alpha 0x40; connectors from the band's edges to the boxes; the shared
// track drawn by the range (the handles leave it out).
TEST (RangeControl, PainterDrawsBandConnectorsAndTheSharedTrack)
{
    for (const int scheme : { 0, 1 })
        for (const int scale : { 1, 2 })
        {
            SCOPED_TRACE (String ("scheme ") + String (scheme) + " scale " + String (scale));
            RangeRig rig;
            rig.range.setDisplayOptions (0, scheme, true);
            rig.setPlain (20.0f, 80.0f);
            const auto& d = rig.range.getPublishedData();
            auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (260 * scale, 64 * scale));
            ASSERT_NE (surface, nullptr);
            surface->canvas()->clear (0);
            surface->canvas()->scale ((float) scale, (float) scale);
            rig.range.getRangePainter()->paint (surface->canvas());
            const auto image = surface->makeImageSnapshot();
            const auto at = [&] (float x, float y) { return image->pixel ((int) (x * scale), (int) (y * scale)); };

            // Band: premultiplied, so each channel is (accent over white) x 0x40 / 255.
            const std::uint32_t accent = accentColour (rangeTable().descriptor (upperIndex), scheme);
            const std::uint32_t band = at ((d.bandLeft + d.bandRight) / 2.0f, 32.0f);
            EXPECT_EQ (band >> 24, 0x40u);
            const long double white = 0x80 / 255.0L, alpha = 0x40 / 255.0L;
            for (const int shift : { 16, 8, 0 })
            {
                const long double c = ((accent >> shift) & 0xff) * (1.0L - white) + 255.0L * white;
                EXPECT_NEAR ((double) ((band >> shift) & 0xff), (double) (c * alpha), 2.0) << shift;
            }
            // Connectors: a 2-pixel line from the band's edge to each box.
            EXPECT_GT (at (d.upperX, (d.upperY + d.bandTop) / 2.0f) >> 24, 0x80u);
            EXPECT_GT (at (d.lowerX, (d.lowerY + d.bandBottom) / 2.0f) >> 24, 0x80u);

            // The track: drawn by the range painter, not by a handle painter.
            int rangeTrack = 0, handleTrack = 0;
            auto handleSurface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (260 * scale, 32 * scale));
            handleSurface->canvas()->clear (0);
            handleSurface->canvas()->scale ((float) scale, (float) scale);
            rig.range.getUpperHandle().getPainter()->paint (handleSurface->canvas());
            const auto handleImage = handleSurface->makeImageSnapshot();
            const auto& box = rig.range.getUpperHandle().getValueBox();
            for (int y = 0; y < 26 * scale; ++y)
                for (int x = 0; x < 260 * scale; ++x)
                {
                    // Away from the upper box and its connector.
                    const float px = (float) x / (float) scale;
                    if (std::abs (px - d.upperX) < box.width) continue;
                    rangeTrack += (image->pixel (x, y) >> 24) > 0x20u ? 1 : 0;
                    handleTrack += (handleImage->pixel (x, y) >> 24) > 0x20u ? 1 : 0;
                }
            EXPECT_GT (rangeTrack, 20 * scale);
            EXPECT_EQ (handleTrack, 0);
        }
}

TEST (RangeControl, CrossedHandlesDrawNoBand)
{
    RangeRig rig;
    rig.setPlain (80.0f, 20.0f);
    const auto& d = rig.range.getPublishedData();
    ASSERT_LT (d.bandRight, d.bandLeft);
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (260, 64));
    surface->canvas()->clear (0);
    rig.range.getRangePainter()->paint (surface->canvas());
    const auto image = surface->makeImageSnapshot();
    // Between the crossed centres, away from the connectors: no pixel of
    // the band's alpha.
    int bandPixels = 0;
    for (int y = 27; y < 37; ++y)
        for (int x = (int) d.bandRight + 3; x < (int) d.bandLeft - 3; ++x)
            bandPixels += (image->pixel (x, y) >> 24) == 0x40u ? 1 : 0;
    EXPECT_EQ (bandPixels, 0);
}
