// The gain-reduction history's overlay: its scale labels for the three
// ranges, the hit strip's edges, a press stepping the range control with the
// event's modifiers, and the hover fade easing from where it is.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/views/RecordingControlLink.h"
#include "tests/gui/views/ViewTestProduct.h"

#include "gui/views/MRV0066GRHistoryControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace view_test;

namespace
{

constexpr int historyId = 0;

std::vector<std::string> texts (const MRV0066GRHistoryControls& c)
{
    std::vector<std::string> r;
    for (const auto& l : c.labels())
        r.push_back (l.text);
    return r;
}

} // namespace

TEST (MRV0066GRHistoryControls, LabelsForEachRange)
{
    MRV0066GRHistoryControls controls (product(), historyId);
    EXPECT_EQ (controls.zOrder, 1000);
    EXPECT_TRUE (controls.labels().empty()); // no division yet

    struct Case
    {
        float perDivision;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { 2.0f, { "dB", "4", "8", "12", "16", "20", "24", "28" } },
        { 3.0f, { "dB", "6", "12", "18", "24", "30", "36", "42" } },
        { 5.0f, { "dB", "10", "20", "30", "40", "50", "60", "70" } },
    };
    for (const auto& c : cases)
    {
        controls.setDbPerDivision (c.perDivision);
        EXPECT_EQ (texts (controls), c.expected) << c.perDivision;
    }

    // Rows: "dB" at 11.5, then every 48 units from 47.5 (h = 384); the two
    // upper numbers follow the hover.
    const auto labels = controls.labels();
    EXPECT_EQ (labels[0].centreY, 11.5f);
    for (unsigned i = 1; i < labels.size(); ++i)
    {
        EXPECT_EQ (labels[i].centreY, 47.5f + 48.0f * static_cast<float> (i - 1)) << i;
        EXPECT_EQ (labels[i].followsHover, i <= 2) << i;
    }
}

TEST (MRV0066GRHistoryControls, HitStripAtTheRightEndOfTheBand)
{
    MRV0066GRHistoryControls controls (product(), historyId);
    const float w = 253.0f, h1 = 120.0f;
    struct Case
    {
        float x, y;
        bool hit;
    };
    const Case cases[] = { { w - 25.0f, 0.0f, true },   { w, h1, true },
                           { w - 26.0f, 10.0f, false }, { w - 10.0f, h1 + 1, false },
                           { w - 10.0f, -1.0f, false }, { w + 1.0f, 10.0f, false } };
    for (const auto& c : cases)
        EXPECT_EQ (controls.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;
}

TEST (MRV0066GRHistoryControls, APressStepsTheRangeControlWithTheEventsModifiers)
{
    MRV0066GRHistoryControls controls (product(), historyId);
    auto link = std::make_shared<RecordingControlLink>();
    controls.controlLink = link;
    juce::Component host;
    std::vector<ParameterAction> actions;

    // Without a control a press does nothing.
    EXPECT_TRUE (
        controls.handleMouseEvent (SketchMouseEventKind::down, mouseEvent (host, { 240, 10 }, { 240, 10 }), actions));
    EXPECT_TRUE (link->calls.empty());

    auto components = controlsFor ({ 1, 2, 3 });
    controls.addSketchComponents (components);
    ASSERT_EQ (controls.sketchControls.size(), 1u);
    EXPECT_EQ (controls.sketchControls[0]->getParameterIndex(), 2u);
    EXPECT_FALSE (controls.sketchControls[0]->getWantsKeyboardFocus());

    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    for (int press = 0; press < 2; ++press)
        controls.handleMouseEvent (SketchMouseEventKind::down, mouseEvent (host, { 240, 10 }, { 240, 10 }, shift),
                                   actions);
    EXPECT_EQ (link->calls, (std::vector<std::string> { "step 2", "step 2" }));
    EXPECT_TRUE (link->stepModifiers.isShiftDown());
    EXPECT_TRUE (actions.empty());
    EXPECT_FALSE (
        controls.handleMouseEvent (SketchMouseEventKind::drag, mouseEvent (host, { 240, 20 }, { 240, 10 }), actions));
}

TEST (MRV0066GRHistoryControls, HoverFadeEasesFromWhereItIs)
{
    MRV0066GRHistoryControls controls (product(), historyId);
    controls.setDbPerDivision (5.0f);
    meter_test::Picture picture (controls);
    juce::Component host;
    std::vector<ParameterAction> actions;
    picture.draw (true); // clears the jump flag of the first fade

    controls.handleMouseEvent (SketchMouseEventKind::enter, mouseEvent (host, { 240, 10 }, { 240, 10 }), actions);
    for (int frame = 0; frame < 10; ++frame)
    {
        controls.advance (1.0f / 60.0f);
        picture.draw();
    }
    const float midway = controls.mHoverAmount;
    EXPECT_GT (midway, 0.5f);
    EXPECT_LT (midway, 1.0f);

    // Out again within the fade: the amount goes down from where it was.
    controls.handleMouseEvent (SketchMouseEventKind::exit, mouseEvent (host, { 0, 0 }, { 0, 0 }), actions);
    controls.advance (1.0f / 60.0f);
    picture.draw();
    EXPECT_LT (controls.mHoverAmount, midway);
    EXPECT_GT (controls.mHoverAmount, midway * 0.8f);
    for (int frame = 0; frame < 40; ++frame)
    {
        controls.advance (1.0f / 60.0f);
        picture.draw();
    }
    EXPECT_EQ (controls.mHoverAmount, 0.0f);
    EXPECT_EQ (controls.layers[0].state, SketchLayerState::clean); // the fade ended: no more redraws
}

TEST (MRV0066GRHistoryControls, LabelsAreDrawnAtTheRightEdge)
{
    MRV0066GRHistoryControls controls (product(), historyId);
    meter_test::Picture picture (controls, 2.0f);
    picture.draw (true);
    EXPECT_EQ (picture.maxAlphaAround (240.0f, 47.5f, 6), 0u); // no division, no labels
    controls.setDbPerDivision (2.0f);
    picture.draw (true);
    // "4" ends at w - 8.5 = 244.5 with its cap height centred on 47.5.
    EXPECT_GT (picture.maxAlphaAround (241.5f, 47.5f, 4), 60u);
    EXPECT_EQ (picture.maxAlphaAround (250.0f, 47.5f, 2), 0u);
    EXPECT_EQ (picture.maxAlphaAround (241.5f, 71.5f, 4), 0u); // between two rows
}
