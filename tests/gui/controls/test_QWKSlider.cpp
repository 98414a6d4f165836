// The slider: where the box sits for a value, the transform that places it,
// clicks on scale labels, and fine dragging, checked against the table's
// own geometry and conversions.

#include "tests/gui/controls/ControlTestRig.h"

#include "gui/controls/QWKControlSteps.h"
#include "gui/controls/QWKSlider.h"
#include "gui/framework/QWKColorPalette.h"
#include "platform/gfx/Surface.h"

#include <cmath>

using namespace juce;

namespace
{

constexpr unsigned thresholdIndex = 3, makeupIndex = 5, mixIndex = 10, toneIndex = 29;

struct SliderRig
{
    explicit SliderRig (unsigned index, const ParameterTable& table = MRV0066::parameterTable())
        : host (table), control (*host.params[index], index, 0, table.descriptor (index).handleSize)
    {
        host.addListener (&listener);
        control.inputMap = QWKInputMap (QWKInputMap::Platform::macOS);
        const auto& b = control.getDescriptor().bounds;
        control.setBounds (0, 0, jmax (1, (int) b.width), jmax (1, (int) b.height));
        control.getSliderPainter()->channel (0).animate = false; // no easing: the box lands at once
    }
    ~SliderRig() { host.removeListener (&listener); }

    const ParameterTable& table() { return control.getParameter().getTable(); }
    unsigned index() { return control.getParameterIndex(); }
    float plain() { return control.getParameter().getPlainValue(); }
    void setNormalised (float n)
    {
        control.getParameter().setValue (n);
        control.setDisplayedValue (0, n);
        control.update (true);
    }
    MouseEvent event (Point<float> at, Point<float> down, QWKInputMap::Modifiers meanings = {})
    {
        const auto mods = control.inputMap.keysFor (meanings, ModifierKeys::leftButtonModifier);
        return MouseEvent (Desktop::getInstance().getMainMouseSource(), at, mods, MouseInputSource::defaultPressure,
                           0.0f, 0.0f, 0.0f, 0.0f, &control, &control, Time(), down, Time(), 1, false);
    }

    controls_test::Host host;
    controls_test::HostListener listener;
    QWKSlider control;
};

} // namespace

TEST (Slider, BoxCentresOnTheValueRectangleEdges)
{
    struct Case
    {
        unsigned index;
        float v;
    };
    for (const Case c : { Case { thresholdIndex, 0.0f }, Case { thresholdIndex, 1.0f }, Case { thresholdIndex, 0.5f },
                          Case { mixIndex, 0.0f }, Case { mixIndex, 1.0f } })
    {
        SCOPED_TRACE (String (c.index) + " at " + String (c.v));
        SliderRig rig (c.index);
        rig.setNormalised (c.v == 0.0f ? 0.5f : 0.0f); // so the next value is a change
        rig.setNormalised (c.v);
        const auto& r = rig.control.getDescriptor().contentRect;
        const QWKRect16 box = rig.control.getValueBox();
        ASSERT_GT (box.width, 0.0f);
        if (rig.control.getDescriptor().horizontal)
            EXPECT_NEAR (box.x + box.width / 2.0f, r.x + c.v * r.width, 1e-3f);
        else
            EXPECT_NEAR (box.y + box.height / 2.0f, r.y + (1.0f - c.v) * r.height, 1e-3f);
        EXPECT_EQ (rig.control.getSliderPainter()->box.load(), box); // what the painter draws
    }
}

TEST (Slider, HorizontalBoxesTiltExceptStyleTen)
{
    SliderRig mix (mixIndex);
    ASSERT_EQ (mix.control.getDescriptor().widgetStyle, WidgetStyle::standard);
    const float c = 30.0f, w = 42.0f;
    const auto t = mix.control.valueBoxTransform (false, c - w / 2.0f, w, 20.0f, 48.0f);
    const long double a = -0.76794487L; // -44 degrees
    EXPECT_NEAR (std::atan2 (t.mat10, t.mat00), (double) a, 1e-6);
    EXPECT_NEAR (t.mat00, (double) std::cos (a), 1e-6);
    // The box centre stays on the track's middle line.
    const auto& r = mix.control.getDescriptor().contentRect;
    Point<float> centre (c, 0.0f);
    centre.applyTransform (t);
    EXPECT_NEAR (centre.x, c, 1e-4f);
    EXPECT_NEAR (centre.y, r.y + r.height / 2.0f, 1e-4f);

    SliderRig tone (toneIndex);
    ASSERT_EQ (tone.control.getDescriptor().widgetStyle, WidgetStyle::compact);
    const auto u = tone.control.valueBoxTransform (false, 10.0f, 14.0f, 14.0f, 24.0f);
    EXPECT_EQ (u.mat01, 0.0f);
    EXPECT_EQ (u.mat10, 0.0f);
}

// A press strictly inside a scale label's span jumps to its value; a
// press exactly on its edge does not (it drags from the press instead).
TEST (Slider, ClickRegionsJumpOnlyStrictlyInside)
{
    // A label inside the track (so a press on its edge drags the value to
    // somewhere other than the label's value).
    SliderRig probe (makeupIndex);
    const auto& r = probe.control.getDescriptor().contentRect;
    ScaleMark mark;
    for (const auto& m : probe.control.getDescriptor().scaleMarks)
        if (m.from > r.y && m.to < r.y + r.height) mark = m;
    ASSERT_GT (mark.to, mark.from);
    struct Case
    {
        float p;
        bool jumps;
    };
    for (const Case c :
         { Case { (mark.from + mark.to) / 2.0f, true }, Case { mark.from, false }, Case { mark.to, false } })
    {
        SCOPED_TRACE (c.p);
        SliderRig rig (makeupIndex);
        // A value whose box is far from the label, so the press is on the track.
        const float markN = plainToNormalised (rig.table(), makeupIndex, mark.value);
        rig.setNormalised (markN < 0.5f ? 1.0f : 0.0f);
        ASSERT_FALSE (rig.control.hitTestValueArea ({ 4.0f, c.p }));
        rig.control.mouseDown (rig.event ({ 4.0f, c.p }, { 4.0f, c.p }));
        const float expected = snapToStep (rig.table(), makeupIndex, 0, mark.value);
        if (c.jumps)
            EXPECT_FLOAT_EQ (rig.plain(), expected);
        else
            EXPECT_NE (rig.plain(), expected);
        rig.control.mouseUp (rig.event ({ 4.0f, c.p }, { 4.0f, c.p }));
        EXPECT_EQ (rig.listener.begins[(int) makeupIndex], rig.listener.ends[(int) makeupIndex]);
    }
}

// Command on the track ignores the labels and drags in fine steps; the
// fine drag moves n = d / max(2 L, 1) steps, L the pixels of one step.
TEST (Slider, FineDragStepsByTwiceTheStepLength)
{
    SliderRig probe (mixIndex);
    ASSERT_TRUE (probe.control.getDescriptor().horizontal);
    const auto& t = probe.table();
    const long double lo = rangeStart (t, mixIndex), hi = rangeEnd (t, mixIndex);
    ASSERT_EQ (t.descriptor (mixIndex).automationKind, AutomationKind::continuous);
    const float start = snapToStep (t, mixIndex, 0, (float) ((lo + hi) / 2.0L));
    const StepSize fine = stepForValue (t, mixIndex, 0, start);
    const long double step = (long double) fine.numerator / fine.denominator;
    const long double pixels = step / (hi - lo) * (long double) t.descriptor (mixIndex).contentRect.width;
    const long double per = std::max (2.0L * pixels, 1.0L);
    const auto cmd = QWKInputMap::Modifiers (QWKInputMap::command);
    for (const int d : { 1, -1, 3, 7, -12, 40 })
    {
        SCOPED_TRACE (d);
        SliderRig rig (mixIndex);
        rig.setNormalised (plainToNormalised (t, mixIndex, start));
        const QWKRect16 box = rig.control.getValueBox();
        // Grab the box at its centre (placed by its transform).
        Point<float> grab (box.x + box.width / 2.0f, box.y + box.height / 2.0f);
        grab.applyTransform (
            rig.control.valueBoxTransform (true, box.x, box.width, box.height, (float) rig.control.getHeight()));
        ASSERT_TRUE (rig.control.hitTestValueArea (grab));
        rig.control.mouseDown (rig.event (grab, grab, cmd));
        EXPECT_EQ (rig.plain(), start); // a press on the box does not move it
        rig.control.mouseDrag (rig.event (grab + Point<float> ((float) d, 0.0f), grab, cmd));
        const long double n = std::round ((long double) d / per);
        EXPECT_NEAR (rig.plain(), (float) ((long double) start + n * step), 1e-4f);
    }
}

TEST (Slider, CommandOnTheTrackDragsInsteadOfJumping)
{
    SliderRig rig (thresholdIndex);
    const auto mark = rig.control.getDescriptor().scaleMarks.front();
    const float markN = plainToNormalised (rig.table(), thresholdIndex, mark.value);
    rig.setNormalised (markN < 0.5f ? 1.0f : 0.0f);
    const float p = (mark.from + mark.to) / 2.0f;
    rig.control.mouseDown (rig.event ({ 4.0f, p }, { 4.0f, p }, QWKInputMap::Modifiers (QWKInputMap::command)));
    // Dragged towards the press in fine steps: the value moved, but it is
    // not the label's value snapped.
    const auto& r = rig.control.getDescriptor().contentRect;
    const float expectedN = std::clamp (1.0f - (p - r.y) / r.height, 0.0f, 1.0f);
    EXPECT_NEAR (plainToNormalised (rig.table(), thresholdIndex, rig.plain()), expectedN, 0.02f);
    rig.control.mouseUp (rig.event ({ 4.0f, p }, { 4.0f, p }));
}

namespace
{
// Mix in one more row, drawn in style 1.
struct StyleOneTable : controls_test::ExtendedTable
{
    StyleOneTable()
        : ExtendedTable (mixIndex, [] (ParameterDescriptor& row) { row.widgetStyle = WidgetStyle::outlined; })
    {}
};
} // namespace

// Style 1 (no product row has it; a copy of Mix in one more row): the box
// is cut out of what lies under it, outlined in the accent and filled with
// the palette's slider fill at alpha 0xBF, not with the accent.
TEST (Slider, StyleOneBodyIsThePaletteFillSeenThrough)
{
    static const StyleOneTable table;

    for (const int scheme : { 0, 1 })
    {
        SCOPED_TRACE (scheme);
        SliderRig rig (StyleOneTable::extraRow, table.view);
        rig.control.setDisplayOptions (0, scheme, false);
        rig.setNormalised (0.5f);
        const std::uint32_t fill = rig.control.scaffold->getColour (sliderFillColourId);
        ASSERT_NE (fill, 0u);
        auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (260, 48));
        // Something under the box, which the box must cut away.
        surface->canvas()->clear (0xff00ff00u);
        rig.control.getPainter()->paint (surface->canvas());
        const auto image = surface->makeImageSnapshot();

        // A point inside the box near its top-left corner (away from the
        // centred value text), placed by the box's transform.
        const QWKRect16 box = rig.control.getValueBox();
        Point<float> p (box.x + 4.0f, box.y + 3.5f);
        p.applyTransform (
            rig.control.valueBoxTransform (true, box.x, box.width, box.height, (float) rig.control.getHeight()));
        const std::uint32_t pixel = image->pixel ((int) p.x, (int) p.y);
        EXPECT_NEAR ((int) (pixel >> 24), 0xBF, 1);
        int shift = 16;
        for (const auto channel : { (fill >> 16) & 0xff, (fill >> 8) & 0xff, fill & 0xff })
        {
            // Premultiplied by 0xBF / 255; the green underneath is gone.
            EXPECT_NEAR ((int) ((pixel >> shift) & 0xff), (double) channel * 0xBF / 255.0, 1.5) << shift;
            shift -= 8;
        }
    }
}
