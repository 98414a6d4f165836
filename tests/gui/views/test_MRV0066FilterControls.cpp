// The filter handles: geometry from the parameter values (log frequency,
// resonance on the dB axis, slope squares), and a scripted table of mouse
// events with the exact parameter actions each must give, for every
// modifier rule (Command five times finer, Shift's axis lock after half a
// unit, Option's resets, Command+Option, double clicks, the display drag,
// the scale strip, popup clicks), the resonance clamp per scale, the keys
// on the display and on the handles, and what the hosted controls are told.
// Expected values come from the parameters' own mappings written out here
// (frequency ln(f / 20) / ln 1000, resonance (r + 24) / 48, slope
// (s + 100) / 200) in long double.

#include "tests/gui/views/RecordingControlLink.h"
#include "tests/gui/views/ViewTestProduct.h"

#include "products/0066/params/MRV0066Layout.h"
#include "products/0067/params/MRV0067Layout.h"
#include "gui/views/MRV0067Views.h"
#include "gui/views/MRV0066FilterControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace test_MRV0066FilterControls
{

using namespace view_test;
using K = SketchMouseEventKind;

namespace
{

constexpr int filterId = 9;
constexpr long double W = 273.0L, Hgt = 240.0L;
const long double lnLo = std::log (20.0L) - 0.2L * std::log (1000.0L);
const long double lnHi = std::log (20.0L) + 1.2L * std::log (1000.0L);
const MRVRange<float> axis { static_cast<float> (std::exp (lnLo)), static_cast<float> (std::exp (lnHi)) };

long double xOf (long double f) { return (std::log (f) - lnLo) / (lnHi - lnLo) * W; }
long double yOf (long double r, long double halfRange = 12.0L) { return (1.0L - r / halfRange) * Hgt / 2.0L; }
long double nFrequency (long double f) { return std::log (f / 20.0L) / std::log (1000.0L); }
long double nResonance (long double r) { return (r + 24.0L) / 48.0L; }
long double nSlope (long double s) { return (s + 100.0L) / 200.0L; }
// The frequency after a horizontal drag of d units from f0.
long double dragged (long double f0, long double d) { return f0 * std::exp (d * (lnHi - lnLo) / W); }

using Map = juce::QWKInputMap;

// Meanings (the input map's bits) plus the right button.
enum : int
{
    shift = Map::shift,
    command = Map::command,
    option = Map::option,
    control = Map::control,
    rightButton = 64
};

// The raw state the platform's JUCE reports for the meanings: the gestures
// are scripted as meanings and sent as that platform's bits.
Map platformMap = Map (Map::Platform::macOS);

juce::ModifierKeys raw (int m)
{
    const int button =
        (m & rightButton) != 0 ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    return platformMap.keysFor (Map::Modifiers (m & ~rightButton), button);
}

struct Step
{
    K kind;
    float x, y;
    int mods = 0;
    int clicks = 1;
    // The control the gesture started on (-1: the view itself).
    int origin = -1;
};

struct Expected
{
    int index;
    long double value;
};

class FilterControlsTest : public ::testing::Test
{
protected:
    FilterControlsTest()
        : controls (product(), filterId, {}, axis, MRV0066::productLayout().filterControlGroups),
          link (std::make_shared<RecordingControlLink>())
    {
        controls.controlLink = link;
        platformMap = Map (Map::Platform::macOS);
        controls.inputMap = platformMap;
        components = controlsFor ({ 32, 30, 31, 33, 34, 35, 36, 29 }, &viewComponent);
        controls.addSketchComponents (components);
    }

    juce::Component& originOf (int index)
    {
        for (auto& c : components)
            if (auto* s = dynamic_cast<juce::QWKSketchControl*> (c.get());
                s != nullptr && (int) s->getParameterIndex() == index)
                return *s;
        return viewComponent;
    }

    // Runs the steps (the press position is the first step's) and returns
    // the actions of the last one.
    std::vector<ParameterAction> run (const std::vector<Step>& steps, bool* handled = nullptr)
    {
        std::vector<ParameterAction> actions;
        juce::Point<float> down { steps.front().x, steps.front().y };
        for (const auto& s : steps)
        {
            actions.clear();
            const auto event = mouseEvent (originOf (s.origin), { s.x, s.y }, down, raw (s.mods), s.clicks);
            const bool result = controls.handleMouseEvent (s.kind, event, actions);
            if (handled != nullptr) *handled = result;
        }
        return actions;
    }

    static void expectActions (const std::vector<ParameterAction>& actual, const std::vector<Expected>& expected,
                               const std::string& what)
    {
        ASSERT_EQ (actual.size(), expected.size()) << what;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (actual[i].parameterIndex, expected[i].index) << what << " #" << i;
            EXPECT_NEAR (actual[i].normalisedValue, expected[i].value, 2e-5L) << what << " #" << i;
        }
    }

    juce::Component viewComponent;
    MRV0066FilterControls controls;
    std::shared_ptr<RecordingControlLink> link;
    std::vector<std::shared_ptr<juce::QWKComponent>> components;
};

} // namespace

TEST_F (FilterControlsTest, HandleGeometryFollowsTheValues)
{
    EXPECT_EQ (controls.zOrder, 10);
    EXPECT_EQ (controls.mControls.size(), 7u); // Tilt is not hosted here
    const auto low = controls.handleCentre (0), high = controls.handleCentre (1);
    EXPECT_NEAR (low.x, xOf (125.0L), 1e-3L);
    EXPECT_NEAR (low.y, 120.0L, 1e-4L);
    EXPECT_NEAR (high.x, xOf (4000.0L), 1e-3L);
    EXPECT_NEAR (controls.slopeCentre (0).x, low.x - 29.0L, 1e-4L);
    EXPECT_NEAR (controls.slopeCentre (1).x, high.x + 29.0L, 1e-4L);
    EXPECT_NEAR (controls.slopeCentre (1).y, 120.0L, 1e-4L);

    const auto circle = controls.handleShape (0, 0).rect();
    EXPECT_NEAR (circle.width(), 36.0f, 1e-4f);
    EXPECT_NEAR (circle.left, low.x - 18.0f, 1e-4f);
    EXPECT_NEAR (controls.handleShape (0, 2).rect().width(), 13.0f, 1e-4f);
    EXPECT_TRUE (controls.handleShape (2, 0).isEmpty());

    // Resonance +24 dB at H = 12 puts the centre above the view; the slope
    // raises its square by 0.29 units per percent.
    controls.setCurrentValue (31, 24.0f);
    controls.setCurrentValue (32, -50.0f);
    EXPECT_NEAR (controls.handleCentre (0).y, -120.0L, 1e-3L);
    EXPECT_NEAR (controls.slopeCentre (0).y, -120.0L + 14.5L, 1e-3L);
    controls.setHalfRangeDb (30.0f);
    EXPECT_NEAR (controls.handleCentre (0).y, yOf (24.0L, 30.0L), 1e-3L);
}

TEST_F (FilterControlsTest, ScriptedGestures)
{
    const float lx = static_cast<float> (xOf (125.0L)), hx = static_cast<float> (xOf (4000.0L));
    const long double f125 = nFrequency (125.0L), f4k = nFrequency (4000.0L);
    struct Row
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<Expected> expected;
    };
    const std::vector<Row> rows = {
        { "press on the low handle", { { K::down, lx, 120 } }, { { 30, f125 }, { 31, 0.5L } } },
        { "drag the low handle",
          { { K::down, lx, 120 }, { K::drag, lx + 10, 96 } },
          { { 30, nFrequency (dragged (125.0L, 10.0L)) }, { 31, nResonance (2.4L) } } },
        { "Command drags five times finer",
          { { K::down, lx, 120, command }, { K::drag, lx + 10, 96, command } },
          { { 30, nFrequency (dragged (125.0L, 2.0L)) }, { 31, nResonance (0.48L) } } },
        { "Shift: nothing while the axis is undecided",
          { { K::down, lx, 120, shift }, { K::drag, lx + 0.4f, 120.2f, shift } },
          {} },
        { "Shift: horizontal once |dx| exceeds |dy| by half a unit",
          { { K::down, lx, 120, shift }, { K::drag, lx + 0.4f, 120.2f, shift }, { K::drag, lx + 3, 121, shift } },
          { { 30, nFrequency (dragged (125.0L, 3.0L)) } } },
        { "Shift: vertical stays vertical",
          { { K::down, lx, 120, shift }, { K::drag, lx, 119, shift }, { K::drag, lx + 30, 108, shift } },
          { { 31, nResonance (1.2L) } } },
        { "Option on a handle resets resonance and frequency",
          { { K::down, hx, 120, option } },
          { { 34, 0.5L }, { 33, f4k } } },
        { "Option with Shift keeps the frequency", { { K::down, hx, 120, option | shift } }, { { 34, 0.5L } } },
        { "Option drags push nothing", { { K::down, hx, 120, option }, { K::drag, hx + 20, 100, option } }, {} },
        { "a double click resets", { { K::down, lx, 120, 0, 2 } }, { { 31, 0.5L }, { 30, f125 } } },
        { "and its drags push nothing", { { K::down, lx, 120, 0, 2 }, { K::drag, lx + 9, 110, 0, 2 } }, {} },
        { "Command+Option: slope with the vertical, handle at full speed",
          { { K::down, lx, 120, command | option }, { K::drag, lx + 10, 144, command | option } },
          { { 32, nSlope (10.0L) }, { 30, nFrequency (dragged (125.0L, 10.0L)) }, { 31, nResonance (-2.4L) } } },
        { "drag the low slope square down",
          { { K::down, lx - 29, 120 }, { K::drag, lx - 29, 144 } },
          { { 32, nSlope (-10.0L) } } },
        { "Option on a slope square resets it", { { K::down, hx + 29, 120, option } }, { { 35, 0.5L } } },
        { "Command+Option on a square: resonance against the vertical",
          { { K::down, hx + 29, 120, command | option }, { K::drag, hx + 29, 96, command | option } },
          { { 34, nResonance (-2.4L) }, { 35, nSlope (10.0L) } } },
        { "drag the display: both frequencies",
          { { K::down, 140, 200 }, { K::drag, 167.3f, 150 } },
          { { 33, f4k + 0.1L }, { 30, f125 + 0.1L } } },
        { "Option on the display resets frequencies and resonances",
          { { K::down, 140, 200, option } },
          { { 30, f125 }, { 33, f4k }, { 31, 0.5L }, { 34, 0.5L } } },
        { "with Shift only the resonances", { { K::down, 140, 200, option | shift } }, { { 31, 0.5L }, { 34, 0.5L } } },
        { "with Command the slopes too",
          { { K::down, 140, 200, option | command } },
          { { 30, f125 }, { 33, f4k }, { 31, 0.5L }, { 34, 0.5L }, { 32, 0.5L }, { 35, 0.5L } } },
        { "the resonance is clamped to the scale (+12 at 12)",
          { { K::down, lx, 120 }, { K::drag, lx, -200 } },
          { { 30, f125 }, { 31, nResonance (12.0L) } } },
        { "up ends the gesture", { { K::down, lx, 120 }, { K::up, lx + 40, 60 } }, {} },
    };
    // The same meanings give the same actions on every platform, whatever
    // bits its keys set.
    for (const auto platform : { Map::Platform::macOS, Map::Platform::linuxX11, Map::Platform::windows })
    {
        platformMap = Map (platform);
        controls.inputMap = platformMap;
        for (const auto& row : rows)
        {
            // Every row starts from the defaults (the product sketch would
            // write the values each gesture produced).
            const auto actions = run (row.steps);
            expectActions (actions, row.expected,
                           std::string (row.what) + " on platform " + std::to_string ((int) platform));
            run ({ { K::up, 0, 0 } });
        }
    }
}

TEST_F (FilterControlsTest, CommandReanchorsTheDragWhereItIsPressed)
{
    const float lx = static_cast<float> (xOf (125.0L));
    std::vector<ParameterAction> actions;
    juce::Point<float> down { lx, 120 };
    const auto send = [&] (K kind, float x, int mods) {
        actions.clear();
        controls.handleMouseEvent (kind, mouseEvent (viewComponent, { x, 120 }, down, raw (mods)), actions);
        // The product sketch writes back what the host now holds.
        for (const auto& a : actions)
            controls.setCurrentValue (
                static_cast<unsigned> (a.parameterIndex),
                product().normalisedToPlain (static_cast<unsigned> (a.parameterIndex), a.normalisedValue));
    };
    send (K::down, lx, 0);
    send (K::drag, lx + 10, 0);
    send (K::drag, lx + 10, command); // pressed: the drag goes on from here, finer
    send (K::drag, lx + 20, command);
    expectActions (actions, { { 30, nFrequency (dragged (dragged (125.0L, 10.0L), 2.0L)) }, { 31, 0.5L } }, "finer");
    send (K::drag, lx + 20, 0); // released: on from here at full speed, no jump
    send (K::drag, lx + 30, 0);
    expectActions (actions,
                   { { 30, nFrequency (dragged (dragged (dragged (125.0L, 10.0L), 2.0L), 10.0L)) }, { 31, 0.5L } },
                   "released");
    send (K::drag, lx + 30, shift); // Shift alone re-anchors nothing
    send (K::drag, lx + 30, shift);
    EXPECT_EQ (controls.mMouseDownPosition.x, lx + 20);
}

TEST_F (FilterControlsTest, ResonanceClampFollowsTheScale)
{
    const float lx = static_cast<float> (xOf (125.0L));
    struct Case
    {
        float halfRange;
        long double limit;
    };
    for (const Case c : { Case { 30.0f, 30.0L }, Case { 15.0f, 12.0L }, Case { 7.5f, 6.0L }, Case { 12.0f, 12.0L } })
    {
        controls.setHalfRangeDb (c.halfRange);
        const float y = static_cast<float> (yOf (0.0L, c.halfRange));
        auto actions = run ({ { K::down, lx, y }, { K::drag, lx, y - 500 } });
        expectActions (actions, { { 30, nFrequency (125.0L) }, { 31, nResonance (c.limit) } }, "up");
        run ({ { K::up, 0, 0 } });
        actions = run ({ { K::down, lx, y }, { K::drag, lx, y + 500 } });
        expectActions (actions, { { 30, nFrequency (125.0L) }, { 31, nResonance (-c.limit) } }, "down");
        run ({ { K::up, 0, 0 } });
    }
}

TEST_F (FilterControlsTest, HitOrderStripAndPopupClicks)
{
    const float lx = static_cast<float> (xOf (125.0L));
    // The right edge of a handle's square misses it (the display takes it);
    // a corner of the square outside the circle still hits.
    run ({ { K::down, controls.handleShape (0, 0).rect().right, 120 } });
    EXPECT_EQ (controls.mSelectedIndex, 58);
    run ({ { K::up, 0, 0 } });
    run ({ { K::down, lx - 17.5f, 102.5f } });
    EXPECT_EQ (controls.mSelectedIndex, 30);
    run ({ { K::up, 0, 0 } });

    // The scale strip steps Sidechain Scale and starts no drag.
    bool handled = false;
    auto actions = run ({ { K::down, 265, 200, shift } }, &handled);
    EXPECT_TRUE (handled);
    EXPECT_TRUE (actions.empty());
    EXPECT_EQ (controls.mSelectedIndex, 36);
    EXPECT_EQ (link->calls.back(), "step 36");
    EXPECT_TRUE (link->stepModifiers.isShiftDown());
    actions = run ({ { K::down, 265, 200 }, { K::drag, 200, 100 } });
    EXPECT_TRUE (actions.empty());
    run ({ { K::up, 0, 0 } });

    // A handle in the strip is still a handle.
    controls.setCurrentValue (33, 50000.0f);
    const float hx = static_cast<float> (xOf (50000.0L));
    ASSERT_GE (hx, 253.0f);
    run ({ { K::down, hx, 120 } });
    EXPECT_EQ (controls.mSelectedIndex, 33);
    run ({ { K::up, 0, 0 } });

    // A plain popup click is the editor's; with a modifier it acts.
    actions = run ({ { K::down, lx, 120, rightButton } }, &handled);
    EXPECT_FALSE (handled);
    EXPECT_TRUE (actions.empty());
    actions = run ({ { K::down, lx, 120, rightButton | option } }, &handled);
    EXPECT_TRUE (handled);
    EXPECT_EQ (actions.size(), 2u);
    run ({ { K::up, 0, 0 } });
    // On macOS a Control-click is a popup click too.
    actions = run ({ { K::down, lx, 120, control } }, &handled);
    EXPECT_FALSE (handled);
    EXPECT_TRUE (actions.empty());

    // Moving over the strip highlights it; outside the view nothing is hit.
    run ({ { K::move, 260, 50 } });
    EXPECT_TRUE (controls.mOverScaleStrip);
    run ({ { K::move, 200, 50 } });
    EXPECT_FALSE (controls.mOverScaleStrip);
    FilterPointer outside;
    outside.position = outside.downPosition = { -5, 50 };
    EXPECT_FALSE (controls.handleMouse (K::down, outside, actions));
}

TEST_F (FilterControlsTest, FocusFollowsPressesOnTheControls)
{
    const float lx = static_cast<float> (xOf (125.0L));
    // A press that started on the frequency control focuses it while
    // dragging (and on release), unless typing needs a double click.
    run ({ { K::down, lx, 120, 0, 1, 30 }, { K::drag, lx + 5, 120, 0, 1, 30 } });
    EXPECT_EQ (link->focused, 30);
    run ({ { K::up, lx + 5, 120, 0, 1, 30 } });

    link->focused = -1;
    link->doubleClickEntry = true;
    run ({ { K::down, lx, 120, 0, 1, 30 }, { K::drag, lx + 5, 120, 0, 1, 30 }, { K::up, lx + 5, 120, 0, 1, 30 } });
    EXPECT_EQ (link->focused, -1);
    // Shift's vertical lock hands the focus to the resonance control.
    link->doubleClickEntry = false;
    run ({ { K::down, lx, 120, shift, 1, 30 }, { K::drag, lx, 100, shift, 1, 30 } });
    EXPECT_EQ (link->focused, 31);
}

TEST_F (FilterControlsTest, KeysOnTheDisplay)
{
    // macOS key codes and modifier bits, read through the view's map.
    using Key = Map::Key;
    const auto key = [] (Key k, int meanings = 0) {
        juce::QWKKeyHandler::KeyRecord r;
        r.key = platformMap.keyPress (k, Map::Modifiers (meanings));
        return r;
    };
    // Not selected: the display's keys do nothing.
    EXPECT_FALSE (controls.keyPressed (key (Key::up)));

    run ({ { K::down, 140, 200 } });
    run ({ { K::up, 140, 200 } });
    ASSERT_EQ (controls.mSelectedIndex, 58);
    link->calls.clear();
    EXPECT_TRUE (controls.keyPressed (key (Key::up)));
    EXPECT_TRUE (controls.keyPressed (key (Key::right)));
    EXPECT_TRUE (controls.keyStateChanged (key (Key::up)));
    EXPECT_TRUE (controls.keyPressed (key (Key::tab)));
    EXPECT_TRUE (controls.keyPressed (key (Key::tab, shift)));
    EXPECT_FALSE (controls.keyPressed (key (Key::other)));
    EXPECT_EQ (link->calls,
               (std::vector<std::string> { "arrow 31 up", "arrow 34 up", "arrow 30 right", "arrow 33 right",
                                           "release 31 up", "release 34 up", "focus 33", "focus 30" }));

    // On a handle's control, arrows move the focus to the parameter that
    // changes and hand the key on.
    link->calls.clear();
    auto r = key (Key::down);
    r.originatingComponent = &originOf (33);
    EXPECT_TRUE (controls.keyDown (r));
    r = key (Key::left);
    r.originatingComponent = &originOf (31);
    EXPECT_TRUE (controls.keyDown (r));
    r = key (Key::left);
    r.originatingComponent = &originOf (30); // left on a frequency: the control's own business
    EXPECT_FALSE (controls.keyDown (r));
    r.originatingComponent = &viewComponent;
    EXPECT_FALSE (controls.keyDown (r));
    EXPECT_EQ (link->calls, (std::vector<std::string> { "focus 34", "key 34 down", "focus 30", "key 30 left" }));
}

TEST_F (FilterControlsTest, PresentationFollowsTheFocusedControl)
{
    using P = SketchControlLink::Presentation;
    const P shown { false, false, true }, hiddenNoMouse { true, true, true }, hiddenWithMouse { true, false, true };
    // Default: the frequency control owns the handle; the slope control is
    // invisible but takes the square's hits.
    EXPECT_EQ (link->presentations[30], shown);
    EXPECT_EQ (link->presentations[31], hiddenNoMouse);
    EXPECT_EQ (link->presentations[32], hiddenWithMouse);
    EXPECT_EQ (link->ringWidths[35], 1.0f);
    EXPECT_EQ (link->drawings.count (30) + link->drawings.count (35), 2u);
    EXPECT_EQ (link->drawings.count (36), 0u);
    EXPECT_FALSE (dynamic_cast<juce::QWKSketchControl&> (originOf (36)).getWantsKeyboardFocus());

    controls.setFocusedControl (31);
    EXPECT_EQ (link->presentations[30], hiddenNoMouse);
    EXPECT_EQ (link->presentations[31], shown);
    EXPECT_EQ (link->presentations[33], shown);
    controls.setFocusedControl (35);
    EXPECT_EQ (link->presentations[35], shown);
    EXPECT_EQ (link->presentations[33], hiddenWithMouse);
    EXPECT_EQ (link->presentations[31], hiddenNoMouse);
    EXPECT_EQ (link->presentations[30], shown); // group 0 back to default
    EXPECT_EQ (controls.focusedControl, 35);
}

TEST_F (FilterControlsTest, HandlesAndRingPublishedToTheControls)
{
    controls.publishHandles();
    const auto low = controls.handleShape (0, 0).rect();
    for (const int i : { 30, 31, 32 })
    {
        EXPECT_NEAR (link->anchors[i].x, low.left, 1e-4f) << i;
        EXPECT_NEAR (link->anchors[i].width, 36.0f, 1e-4f) << i;
    }
    EXPECT_EQ (link->anchors[30].rotation, 0.0f);
    // The slope square's hit area is its square grown by one unit.
    const auto square = controls.handleShape (0, 2).rect();
    EXPECT_NEAR (link->handles[32].x, square.left - 1.0f, 1e-4f);
    EXPECT_NEAR (link->handles[32].width, 15.0f, 1e-4f);
    EXPECT_EQ (link->handles[32].radius, 2.0f);
    EXPECT_NEAR (link->handles[30].radius, 18.0f, 1e-4f);
    EXPECT_EQ (link->anchors.count (36), 0u);

    // Slope rotation: half the angle from the square to the handle.
    controls.setCurrentValue (32, 100.0f); // square 29 units higher
    controls.publishHandles();
    EXPECT_NEAR (link->anchors[32].rotation, 0.5L * std::atan2 (29.0L, 29.0L), 1e-5L);

    EXPECT_EQ (controls.focusRingData().focusedControlId, -1);
    run ({ { K::down, 140, 200 } });
    auto ring = controls.focusRingData();
    EXPECT_EQ (ring.focusedControlId, 58);
    EXPECT_EQ (ring.width, 273.0f - 8.0f);
    EXPECT_EQ (ring.colour, gfx::colorARGB (255, 114, 133, 161));
    run ({
        { K::up, 140, 200 },
    });
    run ({ { K::down, static_cast<float> (xOf (4000.0L)), 120 } });
    ring = controls.focusRingData();
    EXPECT_EQ (ring.focusedControlId, 33);
    EXPECT_NEAR (ring.cornerRadius, 18.0f, 1e-4f);
}

TEST_F (FilterControlsTest, DropLineEndsOnTheResponseCurve)
{
    std::vector<float> heights (274);
    for (unsigned i = 0; i < heights.size(); ++i)
        heights[i] = static_cast<float> (i); // a ramp: height i at column i
    controls.setResponseCurve (heights.data());
    EXPECT_NEAR (controls.mCurveY[0], 240.0L - xOf (125.0L), 1e-3L);
    EXPECT_NEAR (controls.mCurveY[1], 240.0L - xOf (4000.0L), 1e-3L);
    controls.setCurrentValue (33, 200000.0f); // beyond the right edge: the last column
    controls.setResponseCurve (heights.data());
    EXPECT_NEAR (controls.mCurveY[1], 240.0f - 273.0f, 1e-4f);
}

TEST (MRV0067FilterControls, TheSameHandlesServeTheSoftClipPluginsEmphasisFilter)
{
    const auto& layout = MRV0067::productLayout();
    MRV0067FilterControls controls (product0067(), 3, {}, axis, layout.filterControlGroups);
    EXPECT_EQ (controls.mGroupIndices, (std::vector<int> { 18, 19, 20, 21, 22, 23, 17, 25, 24, 41 }));
    // The nine emphasis parameters; the display's own index is no parameter.
    EXPECT_EQ (controls.mCurrentValues.size(), 9u);
    EXPECT_EQ (controls.mCurrentValues.count (41), 0u);
    EXPECT_EQ (controls.mCurrentValues.at (18).load(), 125.0f);
    EXPECT_EQ (controls.mCurrentValues.at (21).load(), 4000.0f);
    EXPECT_EQ (controls.displayIndex(), 41);
    EXPECT_NEAR (controls.handleCentre (0).x, xOf (125.0L), 1e-3L);

    // Option on the display resets its own parameters.
    std::vector<ParameterAction> actions;
    FilterPointer press;
    press.position = press.downPosition = { 140, 200 };
    press.modifiers = Map::Modifiers (Map::option);
    EXPECT_TRUE (controls.handleMouse (K::down, press, actions));
    ASSERT_EQ (actions.size(), 4u);
    EXPECT_EQ (actions[0].parameterIndex, 18);
    EXPECT_NEAR (actions[0].normalisedValue, nFrequency (125.0L), 2e-5L);
    EXPECT_EQ (actions[3].parameterIndex, 22);
}

} // namespace test_MRV0066FilterControls
