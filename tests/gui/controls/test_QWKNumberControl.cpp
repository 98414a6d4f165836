// The number and sketch controls: drags over the whole range and in fine
// steps against the parameter's own conversions, the handle record the
// sketch publishes (hit testing, hidden handles, the draw callback), and
// the text run list placement.

#include "tests/gui/controls/ControlTestRig.h"

#include "gui/controls/QWKNumberControl.h"
#include "gui/controls/QWKSketchControl.h"
#include "gui/controls/QWKTextRunList.h"
#include "gui/controls/QWKControlSteps.h"
#include "platform/gfx/Surface.h"

#include <cmath>

using namespace juce;

namespace
{

constexpr unsigned ratioIndex = 1, vuReferenceIndex = 14, grRangeIndex = 2, lowCutIndex = 30;

// One control of a kind, its host parameters and the host's listener.
template <typename Control>
struct KindRig
{
    template <typename... Extra>
    explicit KindRig (unsigned index, Extra... extra) : control (*host.params[index], index, extra...)
    {
        host.addListener (&listener);
        control.inputMap = QWKInputMap (QWKInputMap::Platform::macOS);
        window.setBounds (0, 0, 400, 400);
        window.addAndMakeVisible (control);
        const auto& b = control.getDescriptor().bounds;
        control.setBounds (0, 0, jmax (1, (int) b.width), jmax (1, (int) b.height));
    }
    ~KindRig() { host.removeListener (&listener); }

    const ParameterTable& table() { return control.getParameter().getTable(); }
    unsigned index() { return control.getParameterIndex(); }
    float plain() { return control.getParameter().getPlainValue(); }
    void setPlain (float v)
    {
        const float n = plainToNormalised (table(), index(), v);
        control.getParameter().setValue (n);
        control.setDisplayedValue (0, n);
    }

    MouseEvent event (Point<int> at, Point<int> down, QWKInputMap::Modifiers meanings = {})
    {
        const auto mods = control.inputMap.keysFor (meanings, ModifierKeys::leftButtonModifier);
        return MouseEvent (Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                           MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &control, &control, Time(),
                           down.toFloat(), Time(), 1, false);
    }
    // A press at `from` and one drag event to `to`.
    void drag (Point<int> from, Point<int> to, QWKInputMap::Modifiers meanings = {})
    {
        control.mouseDown (event (from, from, meanings));
        control.mouseDrag (event (to, from, meanings));
    }
    void release (Point<int> at) { control.mouseUp (event (at, at)); }

    controls_test::Host host;
    controls_test::HostListener listener;
    Component window;
    Control control;
};

} // namespace

// ---- Number control ------------------------------------------------------------------

TEST (NumberControl, RatioCoversItsRangeIn124PixelsFromTheLeft)
{
    KindRig<QWKNumberControl> rig (ratioIndex);
    const auto& row = rig.control.getDescriptor();
    ASSERT_EQ (row.widgetStyle, WidgetStyle::edgeAligned);
    ASSERT_TRUE (row.horizontal);
    ASSERT_LT (row.contentRect.width, 124.0f); // so the 124-pixel minimum is what decides
    EXPECT_EQ (rig.control.getDragLength(), 124.0f);

    const float lo = rangeStart (rig.table(), ratioIndex), hi = rangeEnd (rig.table(), ratioIndex);
    rig.setPlain (lo);
    rig.drag ({ 20, 20 }, { 20 + 124, 20 });
    EXPECT_FLOAT_EQ (rig.plain(), hi);
    // The drag is measured from the press: going back returns to the start,
    // and vertical movement means nothing to a horizontal control.
    rig.control.mouseDrag (rig.event ({ 20, 90 }, { 20, 20 }));
    EXPECT_FLOAT_EQ (rig.plain(), lo);
    rig.control.mouseDrag (rig.event ({ 20 + 62, 20 }, { 20, 20 }));
    EXPECT_GT (rig.plain(), lo);
    EXPECT_LT (rig.plain(), hi);
    rig.release ({ 82, 20 });
    // One gesture for the whole drag.
    EXPECT_EQ (rig.listener.begins[(int) ratioIndex], 1);
    EXPECT_EQ (rig.listener.ends[(int) ratioIndex], 1);
}

TEST (NumberControl, VerticalDragUpIncreases)
{
    KindRig<QWKNumberControl> rig (vuReferenceIndex);
    ASSERT_FALSE (rig.control.getDescriptor().horizontal);
    const float lo = rangeStart (rig.table(), vuReferenceIndex);
    rig.setPlain (lo);
    rig.drag ({ 10, 100 }, { 10, 40 });
    EXPECT_GT (rig.plain(), lo);
    const float up = rig.plain();
    rig.control.mouseDrag (rig.event ({ 10, 130 }, { 10, 100 }));
    EXPECT_LT (rig.plain(), up);
}

namespace
{

// The VU reference (a linear parameter) set to the step nearest mid-range,
// so both directions have room; its range, the fine step there and the
// pixels that step spans over the 124-pixel drag length, in long double.
struct MidRangeStart
{
    float start;
    long double lo, hi, step, pixelsPerStep;
};

MidRangeStart startAtMidRange (KindRig<QWKNumberControl>& rig)
{
    const auto& t = rig.table();
    const long double lo = rangeStart (t, vuReferenceIndex), hi = rangeEnd (t, vuReferenceIndex);
    const float start = snapToStep (t, vuReferenceIndex, 0, (float) ((lo + hi) / 2.0L));
    rig.setPlain (start);
    const StepSize fine = stepForValue (t, vuReferenceIndex, 0, start);
    const long double step = (long double) fine.numerator / fine.denominator;
    return { start, lo, hi, step, 124.0L * step / (hi - lo) };
}

} // namespace

// Command-drag: n = d / (3 L) steps (3 pixels when a step spans less than
// one pixel), rounded half away from zero, nothing within one pixel. The
// expected value is built from the fine step size and the range in long
// double, independently of the control's arithmetic.
TEST (NumberControl, CommandDragMovesOneFineStepPerThreeStepLengths)
{
    struct Case
    {
        int d; // pixels, up is positive
    };
    for (const Case c :
         { Case { 1 }, Case { -1 }, Case { 2 }, Case { 3 }, Case { 5 }, Case { -5 }, Case { 9 }, Case { 30 } })
    {
        SCOPED_TRACE (c.d);
        KindRig<QWKNumberControl> rig (vuReferenceIndex);
        ASSERT_EQ (rig.table().descriptor (vuReferenceIndex).automationKind, AutomationKind::continuous);
        const auto [start, lo, hi, step, pixelsPerStep] = startAtMidRange (rig);
        const long double per = pixelsPerStep > 1.0L ? 3.0L * pixelsPerStep : 3.0L;
        const long double n = std::abs (c.d) <= 1 ? 0.0L : std::round ((long double) c.d / per);
        const long double expected = (long double) start + n * step;
        ASSERT_TRUE (expected >= lo && expected <= hi);
        if (std::abs (c.d) >= 9)
        {
            ASSERT_NE (n, 0.0L) << "the long drags must move";
        }

        rig.drag ({ 10, 100 }, { 10, 100 - c.d }, QWKInputMap::Modifiers (QWKInputMap::command));
        EXPECT_NEAR (rig.plain(), (float) expected, 1e-4f);
    }
}

TEST (NumberControl, EachFineStepRestartsTheMeasurement)
{
    KindRig<QWKNumberControl> rig (vuReferenceIndex);
    const auto [start, lo, hi, step, pixelsPerStep] = startAtMidRange (rig);
    // The pixels of one step: a drag of k pixels rounds to exactly one.
    const int k = std::max (2, (int) std::ceil (pixelsPerStep > 1.0L ? 3.0L * pixelsPerStep : 3.0L));
    ASSERT_LT ((long double) k, 1.5L * (pixelsPerStep > 1.0L ? 3.0L * pixelsPerStep : 3.0L));
    const auto cmd = QWKInputMap::Modifiers (QWKInputMap::command);
    // Three drags of k pixels each, all measured from the press: three
    // steps, because each step moves the reference to the pointer.
    rig.control.mouseDown (rig.event ({ 10, 100 }, { 10, 100 }, cmd));
    for (int i = 1; i <= 3; ++i)
        rig.control.mouseDrag (rig.event ({ 10, 100 - i * k }, { 10, 100 }, cmd));
    EXPECT_NEAR (rig.plain(), (float) ((long double) start + 3.0L * step), 1e-4f);
}

TEST (NumberControl, IndexBeyondTheTableThrows)
{
    controls_test::Host host;
    EXPECT_THROW (QWKNumberControl (*host.params[0], 999u), std::out_of_range);
}

TEST (NumberControl, FocusRingFollowsTheValueRectangle)
{
    KindRig<QWKNumberControl> ratio (ratioIndex);
    const auto& r = ratio.control.getDescriptor().contentRect;
    const auto ring = ratio.control.focusRingData();
    EXPECT_TRUE (ring->enabled);
    EXPECT_EQ (ring->x, r.x - 2.0f);
    EXPECT_EQ (ring->y, r.y + 2.0f);
    EXPECT_EQ (ring->width, r.width + 4.0f);
    EXPECT_EQ (ring->height, r.height - 4.0f);

    KindRig<QWKNumberControl> vu (vuReferenceIndex);
    EXPECT_EQ (vu.control.focusRingData()->offset, 2.0f);
    EXPECT_EQ (vu.control.focusRingData()->width, vu.control.getDescriptor().contentRect.width);
}

TEST (NumberControl, PaintsTheValueTextAfterAnUpdate)
{
    KindRig<QWKNumberControl> rig (ratioIndex);
    rig.control.update (true);
    const auto painter = rig.control.getNumberPainter();
    ASSERT_NE (painter->getPending().text, nullptr);
    EXPECT_FALSE (painter->getPending().text->lists[0].runs.empty());
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (140, 60));
    ASSERT_NE (surface, nullptr);
    painter->paint (surface->canvas());
    EXPECT_GE (painter->shownValue, 0.0f);
    EXPECT_LE (painter->shownValue, 1.0f);
}

// ---- Sketch control ------------------------------------------------------------------

namespace
{

// Records what the control forwards to its sketch.
struct RecordingHost : Component
{
    void mouseDown (const MouseEvent& e) override { calls.push_back ("down " + e.getPosition().toString()); }
    void mouseDrag (const MouseEvent& e) override { calls.push_back ("drag " + e.getPosition().toString()); }
    void mouseUp (const MouseEvent&) override { calls.push_back ("up"); }
    void mouseEnter (const MouseEvent&) override { calls.push_back ("enter"); }
    void mouseExit (const MouseEvent&) override { calls.push_back ("exit"); }
    std::vector<String> calls;
};

} // namespace

TEST (SketchControl, HitTestFollowsTheRoundedHandleWithinOnePixel)
{
    RecordingHost sketch;
    KindRig<QWKSketchControl> rig (lowCutIndex, static_cast<Component*> (&sketch));
    auto& c = rig.control;
    // Nothing published yet: never hit.
    EXPECT_FALSE (c.hitTest (0, 0));

    c.setHandle (10.0f, 20.0f, 40.0f, 30.0f, 8.0f);
    struct Case
    {
        int x, y;
        bool hit;
    };
    // Corner circle centre (18, 28), radius 8 (+1 tolerance).
    for (const Case k : { Case { 30, 35, true }, Case { 9, 35, true }, Case { 8, 35, false }, Case { 50, 35, true },
                          Case { 51, 35, true }, Case { 52, 35, false }, Case { 30, 19, true }, Case { 30, 18, false },
                          Case { 11, 21, false }, // outside the rounded corner
                          Case { 12, 23, true } })
    {
        SCOPED_TRACE (String (k.x) + "," + String (k.y));
        const float dx = std::max ({ 18.0f - (float) k.x, (float) k.x - 42.0f, 0.0f });
        const float dy = std::max ({ 28.0f - (float) k.y, (float) k.y - 42.0f, 0.0f });
        ASSERT_EQ (std::hypot (dx, dy) <= 9.0f, k.hit) << "table row disagrees with the geometry";
        EXPECT_EQ (c.hitTest (k.x, k.y), k.hit);
    }

    const auto ring = c.focusRingData();
    EXPECT_TRUE (ring->enabled);
    EXPECT_EQ (ring->x, 10.0f);
    EXPECT_EQ (ring->width, 40.0f);
    EXPECT_EQ (ring->radius, 8.0f);
    EXPECT_EQ (ring->offset, 2.0f);
}

TEST (SketchControl, AHiddenHandleIsNeitherHitNorDrawnNorCalledBack)
{
    RecordingHost sketch;
    KindRig<QWKSketchControl> rig (lowCutIndex, static_cast<Component*> (&sketch));
    auto& c = rig.control;
    c.setHandle (0.0f, 0.0f, 40.0f, 40.0f, 4.0f);
    c.setDrawRect (0.0f, 0.0f, 40.0f, 40.0f);
    int calls = 0;
    c.setDrawCallback ([&calls] (gfx::Canvas*, QWKSketchControl::ControlPainter*) { ++calls; });
    c.update (true);

    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (60, 60));
    ASSERT_NE (surface, nullptr);
    const auto painter = c.getSketchPainter();
    painter->paint (surface->canvas());
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (c.hitTest (20, 20));

    c.setHidden (true);
    painter->paint (surface->canvas());
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (c.hitTest (20, 20));
    // Hits on a hidden handle are the sketch's choice.
    c.hiddenHandlesIgnoreHits = false;
    EXPECT_TRUE (c.hitTest (20, 20));

    // A removed callback is not called again.
    c.setHidden (false);
    c.setDrawCallback ({});
    painter->paint (surface->canvas());
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (painter->getDrawCallback(), nullptr);
}

TEST (SketchControl, ForwardsTheMouseToItsSketchAndTakesNoClicks)
{
    RecordingHost sketch;
    sketch.setBounds (0, 0, 300, 300);
    KindRig<QWKSketchControl> rig (lowCutIndex, static_cast<Component*> (&sketch));
    auto& c = rig.control;
    bool self = true, children = true;
    c.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    c.setTopLeftPosition (30, 40);
    sketch.addChildComponent (c);
    c.mouseEnter (rig.event ({ 1, 2 }, { 1, 2 }));
    c.mouseDown (rig.event ({ 1, 2 }, { 1, 2 }));
    c.mouseDrag (rig.event ({ 5, 2 }, { 1, 2 }));
    c.mouseUp (rig.event ({ 5, 2 }, { 1, 2 }));
    c.mouseExit (rig.event ({ 5, 2 }, { 1, 2 }));
    EXPECT_EQ (sketch.calls, (std::vector<String> { "enter", "down 31, 42", "drag 35, 42", "up", "exit" }));
    sketch.removeChildComponent (&c);
}

TEST (SketchControl, TooltipIsTheNameUnlessItShowsTheValue)
{
    KindRig<QWKSketchControl> rig (grRangeIndex, static_cast<Component*> (nullptr));
    auto& c = rig.control;
    c.update (true);
    const String name (c.getDescriptor().name);
    EXPECT_EQ (c.tooltipText, name);
    c.tooltipShowsValue = true;
    c.update (true);
    EXPECT_TRUE (c.tooltipText.startsWith (name + ": ")) << c.tooltipText;
    EXPECT_GT (c.tooltipText.length(), name.length() + 2);
}

// ---- Text run list -------------------------------------------------------------------

TEST (TextRunList, PlacesTheRunsByAlignmentAndCentresVertically)
{
    QWKTextData data;
    QWKTextStyle style;
    data.appendRun (0, "12.5", style);
    data.appendRun (0, " dB", style);
    auto& list = data.lists[0];
    const gfx::Rect b = unionOfRunBounds (list.runs);
    ASSERT_GT (b.width(), 0.0f);

    EXPECT_TRUE (textRunListBounds (list, 0, 0, 100, 40, 1.0f).isEmpty()); // not ready: nothing
    list.ready.store (true);
    struct Case
    {
        int alignment;
        float scale, left;
    };
    const float x = 10, y = 20, w = 100, h = 40;
    for (const Case c : { Case { 1, 1.0f, x }, Case { 2, 1.0f, x + w - b.width() },
                          Case { 0, 1.0f, x + (w - b.width()) / 2 }, Case { 0, 2.0f, x + (w - 2 * b.width()) / 2 } })
    {
        SCOPED_TRACE (c.alignment);
        list.alignment = c.alignment;
        const gfx::Rect r = textRunListBounds (list, x, y, w, h, c.scale);
        EXPECT_NEAR (r.left, c.left, 1e-3f);
        EXPECT_NEAR (r.width(), b.width() * c.scale, 1e-3f);
        EXPECT_NEAR (r.centreY(), y + h / 2, 1e-3f);
    }
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (120, 80));
    ASSERT_NE (surface, nullptr);
    const int before = surface->canvas()->saveCount();
    list.alpha = 0.5f;
    drawTextRunList (list, surface->canvas(), x, y, w, h, 1.0f);
    EXPECT_EQ (surface->canvas()->saveCount(), before);
}
