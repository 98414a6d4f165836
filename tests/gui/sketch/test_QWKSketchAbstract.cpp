// The sketch host without GL: the parameter views and their glide, the
// meter reset on Reset Meters, mouse routing with hover, pane rules and
// gesture marks, and keys to the focused sketch.

#include "tests/gui/sketch/SketchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test_QWKSketchAbstract
{

using namespace sketch_test;
using K = SketchMouseEventKind;

namespace
{

// Supplies the words that updateParameters reads. Each packs a parameter's newest value and an
// earlier one into 64 bits, and an update also writes to them, so a test must set a pair again to
// make a second change.
struct Pairs
{
    // A zero word reads as newest 0 and earlier 0. Tests that set a single parameter rely on the
    // others resting there.
    Pairs()
    {
        for (auto& w : words)
            w.store (0);
    }
    // The newest value comes first: set (i, 1, 0) is a rise from 0 to 1, and set (i, 0, 1) a fall.
    void set (unsigned i, float newest, float earlier) { words[i].store (pairWord (newest, earlier)); }
    std::atomic<std::uint64_t> words[parameterCount];
};

// Counts the glide-finished signal, so that a test can tell both the frame in which it came and
// that it came just once.
struct GlideReceiver : public QWKSignals::Trackable
{
    void finished() { ++count; }
    int count = 0;
};

// Gives the mouse and key events a component to come from. The key test also passes its address to
// isKeyHandlerFor.
struct Component : public juce::Component
{};

} // namespace

TEST (SketchHostParameters, FirstUpdateCopiesEveryValueIntoBothViews)
{
    TestHost host;
    Pairs pairs;
    // A different value for each parameter makes a mix-up of indices show. The earlier value 0.9
    // differs from the newest, so copying the wrong half of the pair would show as well.
    for (unsigned i = 0; i < parameterCount; ++i)
        pairs.set (i, 0.25f + 0.05f * static_cast<float> (i), 0.9f);
    // The flag says that no new values have come, yet the first update must fill the views,
    // because a new host has shown nothing so far.
    host.updateParameters (false, pairs.words);
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        // The same float expression as in the setup gives the same bits, so the exact comparisons
        // below hold without a tolerance.
        const float v = 0.25f + 0.05f * static_cast<float> (i);
        EXPECT_EQ (host.latestNormalised[i], v);
        EXPECT_EQ (host.displayedNormalised[i], v);
        EXPECT_EQ (*host.latestParameterView[i].plainValue, testProduct().normalisedToPlainSnapped (i, v));
        EXPECT_EQ (*host.displayedParameterView[i].plainValue, *host.latestParameterView[i].plainValue);
        EXPECT_TRUE (*host.latestParameterView[i].changed);
        EXPECT_TRUE (*host.displayedParameterView[i].changed);
        // A first copy counts as changed but not as a rise, though the value may lie above 0.
        EXPECT_FALSE (*host.latestParameterView[i].wentUp);
    }
    EXPECT_EQ (host.latestPlain[bipolar], -4.0f); // -10 + 20 x 0.3
    // The displayed view took its values directly, so there is no distance left to glide.
    EXPECT_FALSE (host.glideClock.active.load());
}

TEST (SketchHostParameters, ChangeGlidesOverSevenFramesLandsOnTheEighthAndSignalsOnTheNinth)
{
    TestHost host;
    GlideReceiver receiver;
    host.glideFinished.connect (&receiver, &GlideReceiver::finished);
    Pairs pairs;
    host.updateParameters (false, pairs.words);
    // Closes the first frame in the same order as the loop below, update and then step, so that
    // the change starts from a settled state.
    host.glideStep();

    pairs.set (bipolar, 1.0f, 0.0f); // from 0 (plain -10) to 1 (plain 10)
    // Independent reference: after k frames the distance left is
    // e^(-5k/6) of the start, k < 7 (the step 1/6, as accumulated in float).
    int moved = 0, landedOn = 0, signalledOn = 0;
    for (int frame = 1; frame <= 10; ++frame)
    {
        const float before = host.displayedNormalised[bipolar];
        // New values are announced in frame 1 alone. In the later frames the displayed value has
        // to move by the glide itself.
        host.updateParameters (frame == 1, pairs.words);
        const float now = host.displayedNormalised[bipolar];
        // Looked at between the update and the step, so a signal raised by the step that ends
        // frame 8 would also be seen first in frame 9.
        if (receiver.count > 0 && signalledOn == 0) signalledOn = frame;
        // Leaves out the landing, which is counted separately below: frames 1 to 7 move, and frame
        // 8 jumps the rest of the way to exactly 1.
        if (now != before && now != 1.0f)
        {
            ++moved;
            // Frame 1 gives 1 - e^(-5/6), about 0.5654, and frame 7 about 0.9971.
            EXPECT_NEAR (now, 1.0L - std::exp (-5.0L * frame / 6.0L), 2e-6L) << frame;
            // In frame 1 the plain value is about 1.308. Snapped to the parameter's step of 0.1 it
            // would be 1.3, far outside the tolerance.
            EXPECT_NEAR (host.displayedPlain[bipolar], -10.0L + 20.0L * now, 1e-5L) << "unsnapped while gliding";
            EXPECT_TRUE (host.displayedChanged[bipolar]);
        }
        if (now == 1.0f && landedOn == 0)
        {
            landedOn = frame;
            EXPECT_EQ (host.displayedPlain[bipolar], 10.0f);
            EXPECT_TRUE (host.displayedChanged[bipolar]);
        }
        EXPECT_EQ (host.latestNormalised[bipolar], 1.0f);
        // The latest view takes the whole change in frame 1, so its flags drop in frame 2 while
        // the displayed view is still moving.
        EXPECT_EQ (host.latestChanged[bipolar], frame == 1);
        EXPECT_EQ (host.latestWentUp[bipolar], frame == 1);
        EXPECT_FALSE (host.displayedChanged[0]) << "an unchanged parameter stays put";
        // The step comes after the checks, so each update above works with the clock as the
        // previous frame left it.
        host.glideStep();
    }
    EXPECT_EQ (moved, 7);
    EXPECT_EQ (landedOn, 8);
    EXPECT_EQ (signalledOn, 9);
    EXPECT_EQ (receiver.count, 1);
}

TEST (SketchHostParameters, ValueThatWentUpAndBackSetsBothFlagsAndThePairIsTaken)
{
    TestHost host;
    Pairs pairs;
    pairs.set (2, 0.2f, 0.2f);
    host.updateParameters (false, pairs.words);

    pairs.set (2, 0.2f, 0.9f); // up to 0.9 and back to 0.2 since the last frame
    // The value shown before is 0.2. The earlier value 0.9 lies above it, which sets the up flag,
    // and the newest 0.2 lies below 0.9, which sets the down flag, although start and end are
    // equal.
    host.updateParameters (true, pairs.words);
    EXPECT_TRUE (host.latestWentUp[2]);
    EXPECT_TRUE (host.latestWentDown[2]);
    EXPECT_TRUE (host.displayedWentUp[2]);
    EXPECT_TRUE (host.displayedWentDown[2]);
    EXPECT_EQ (host.latestNormalised[2], 0.2f);
    EXPECT_EQ (pairs.words[2].load(), pairWord (0.2f, 0.2f)) << "only the newest value is left";

    // The flag is true again, so it is the collapsed pair (0.2, 0.2) that keeps the three flags
    // clear, not a skipped update.
    host.updateParameters (true, pairs.words);
    EXPECT_FALSE (host.latestWentUp[2]);
    EXPECT_FALSE (host.latestWentDown[2]);
    EXPECT_FALSE (host.latestChanged[2]);
}

TEST (SketchHostParameters, ResetMetersRisingResetsEverySketchOnce)
{
    TestHost host ({ mainPlain, mainMetering });
    Pairs pairs;
    host.updateParameters (false, pairs.words);
    // Cleared by hand after the first update, so that the check below sees the effect of the reset
    // alone.
    host.fullFrameDue = false;

    pairs.set (resetMeters, 1.0f, 0.0f);
    host.updateParameters (true, pairs.words);
    EXPECT_EQ (host.sketch (0).meterResets, 1);
    EXPECT_EQ (host.sketch (1).meterResets, 1);
    EXPECT_TRUE (host.fullFrameDue);

    pairs.set (0, 0.5f, 0.0f); // another change, Reset Meters held at 1
    host.updateParameters (true, pairs.words);
    EXPECT_EQ (host.sketch (0).meterResets, 1);

    // A fall back to 0 does not reset either: the sketches react to the rising edge, not to the
    // level or to any change.
    pairs.set (resetMeters, 0.0f, 1.0f);
    host.updateParameters (true, pairs.words);
    EXPECT_EQ (host.sketch (0).meterResets, 1);
}

TEST (SketchHostMouse, HitsGoToTheTopmostSketchWithoutAParameter)
{
    // overlapping (40..70) lies over mainMetering (10..50); withParameter
    // covers mainMetering but stands for a parameter.
    TestHost host ({ mainMetering, withParameter, overlapping });
    Component c;
    std::vector<ParameterAction> actions;
    std::vector<GestureMark> marks;
    struct Case
    {
        float x, y;
        std::size_t sketch; // index receiving the down
        float localX, localY;
    };
    // The first point lies in both metering sketches and goes to the later one in the list: 45 -
    // 40 = 5 across and 25 - 20 = 5 down. The other two points each lie in just one of them.
    const Case cases[] = { { 45, 25, 2, 5, 5 }, { 15, 25, 0, 5, 5 }, { 50, 50, 2, 10, 30 } };
    for (const auto& k : cases)
    {
        // Without this, events of an earlier case could satisfy the checks of the next one.
        for (std::size_t i = 0; i < 3; ++i)
            host.sketch (i).events.clear();
        host.dispatchMouseEvent (K::down, mouseAt (c, { k.x, k.y }), actions, marks);
        ASSERT_FALSE (host.sketch (k.sketch).events.empty()) << k.x;
        // The last event is the one to check, because an enter can come before the press when the
        // hover changes sketch.
        const auto& last = host.sketch (k.sketch).events.back();
        EXPECT_EQ (last.kind, K::down);
        EXPECT_EQ (last.position, juce::Point<float> (k.localX, k.localY));
        EXPECT_TRUE (host.sketch (1).events.empty());
    }
}

TEST (SketchHostMouse, HoverMovesBetweenSketchesAndADragStaysWithThePress)
{
    TestHost host ({ mainMetering, mainPlain });
    Component c;
    std::vector<ParameterAction> actions;
    std::vector<GestureMark> marks;
    // Returns the kinds received since the last call and empties the record, so each check covers
    // only the events after the one before it.
    const auto kinds = [&host] (std::size_t i) {
        std::vector<K> k;
        for (const auto& e : host.sketch (i).events)
            k.push_back (e.kind);
        host.sketch (i).events.clear();
        return k;
    };

    EXPECT_TRUE (host.dispatchMouseEvent (K::move, mouseAt (c, { 15, 25 }), actions, marks));
    EXPECT_EQ (kinds (0), (std::vector<K> { K::enter, K::move }));
    EXPECT_TRUE (host.dispatchMouseEvent (K::move, mouseAt (c, { 65, 25 }), actions, marks));
    EXPECT_EQ (kinds (0), (std::vector<K> { K::exit }));
    EXPECT_EQ (kinds (1), (std::vector<K> { K::enter, K::move }));
    // The point is outside both sketches, so the answer is false even though the hovered sketch
    // still gets its exit.
    EXPECT_FALSE (host.dispatchMouseEvent (K::move, mouseAt (c, { 150, 75 }), actions, marks));
    EXPECT_EQ (kinds (1), (std::vector<K> { K::exit }));
    EXPECT_FALSE (host.hoverActive);

    // Pressed on the first sketch and dragged over the second: the drag
    // belongs to the first, in its own coordinates.
    host.dispatchMouseEvent (K::down, mouseAt (c, { 15, 25 }), actions, marks);
    // Called only to throw away the events of the press, so that the drag is the single event
    // left.
    kinds (0);
    EXPECT_TRUE (host.dispatchMouseEvent (K::drag, mouseAt (c, { 65, 25 }, { 15, 25 }), actions, marks));
    ASSERT_EQ (host.sketch (0).events.size(), 1u);
    EXPECT_EQ (host.sketch (0).events[0].kind, K::drag);
    // 65 - 10 = 55 lies beyond the right edge of the sketch, which is 40 wide: a drag position is
    // not held inside it.
    EXPECT_EQ (host.sketch (0).events[0].position, juce::Point<float> (55, 5));
    EXPECT_EQ (host.sketch (0).events[0].downPosition, juce::Point<float> (5, 5));
    EXPECT_TRUE (host.sketch (1).events.empty());

    // An unhandled press is answered false (the parent shows its menu).
    host.sketch (0).onMouse = [] (K, std::vector<ParameterAction>&) { return false; };
    EXPECT_FALSE (host.dispatchMouseEvent (K::down, mouseAt (c, { 15, 25 }), actions, marks));
    // The script still answers false. Over a sketch that result decides a press, but not a move.
    EXPECT_TRUE (host.dispatchMouseEvent (K::move, mouseAt (c, { 15, 25 }), actions, marks));
}

TEST (SketchHostMouse, PaneSketchesTakeEventsOnlyWhileTheirPaneShowsThem)
{
    // paneSketch (kind 4) at x 130..160 in a pane {120, 60 wide}; paneStill
    // is in the pane but does not slide.
    TestHost host ({ paneSketch, paneStill });
    Component c;
    std::vector<ParameterAction> actions;
    std::vector<GestureMark> marks;
    struct Case
    {
        bool open;
        float offset;
        float x;           // event x for paneSketch at y 15
        bool paneReceives; // with local position (5, 5)
        bool stillReceives;
    };
    // With offset 20 the sketch slides right, so 155 - 20 - 130 gives local 5. With -45 and 60 the
    // points 90 and 195 would also map to local 5, but they lie outside the pane's 120 to 180, so
    // the sliding sketch gets nothing there.
    const Case cases[] = {
        { false, 0, 135, false, false }, { true, 0, 135, true, true },   { true, 20, 155, true, true },
        { true, -45, 90, false, true },  { true, 60, 195, false, true },
    };
    for (const auto& k : cases)
    {
        host.advancedPaneOpen = k.open;
        host.paneOffset = k.offset;
        // Each case starts without a hovered sketch, so no hover is carried over from the previous
        // pane position.
        host.hoverActive = false;
        host.sketch (0).events.clear();
        host.sketch (1).events.clear();
        host.dispatchMouseEvent (K::down, mouseAt (c, { k.x, 15 }), actions, marks);
        // A second press at a fixed point inside the pane. The still sketch takes it whenever the
        // pane is open, whatever the offset.
        host.dispatchMouseEvent (K::down, mouseAt (c, { 130, 55 }), actions, marks);
        const bool paneGot = ! host.sketch (0).events.empty();
        EXPECT_EQ (paneGot, k.paneReceives) << k.open << " " << k.offset;
        if (paneGot)
        {
            // The first event belongs to the press at k.x. Later ones may come from the second
            // press, which is at another position.
            EXPECT_EQ (host.sketch (0).events.front().position, juce::Point<float> (5, 5));
        }
        EXPECT_EQ (! host.sketch (1).events.empty(), k.stillReceives) << k.open << " " << k.offset;
    }
}

TEST (SketchHostMouse, ActionsOpenTheirGestureOnceAndAReleaseClosesThem)
{
    TestHost host ({ mainPlain });
    Component c;
    auto& s = host.sketch (0);
    float value = 0.5f;
    s.onMouse = [&value] (K kind, std::vector<ParameterAction>& actions) {
        // The value grows with each request, 0.6, 0.7, 0.8, so the drags do ask for changes and
        // the missing marks are not due to repeated values.
        if (kind == K::down || kind == K::drag) actions.push_back ({ 4, value += 0.1f });
        return true;
    };
    std::vector<ParameterAction> actions;
    std::vector<GestureMark> marks;
    // Both lists are emptied after the check, so each expectation holds the marks of a single
    // event.
    const auto event = [&] (K kind, std::vector<GestureMark> expected) {
        host.dispatchMouseEvent (kind, mouseAt (c, { 65, 25 }), actions, marks);
        EXPECT_EQ (marks, expected) << static_cast<int> (kind);
        actions.clear();
        marks.clear();
    };
    // The first action on parameter 4 opens its gesture. The drags find it open and add no mark,
    // and the release closes it.
    event (K::down, { { 4, true } });
    event (K::drag, {});
    event (K::drag, {});
    event (K::up, { { 4, false } });
    EXPECT_TRUE (host.openGestures.empty());

    // A click that changes nothing opens nothing.
    s.onMouse = [] (K, std::vector<ParameterAction>&) { return true; };
    event (K::down, {});
    event (K::up, {});
}

TEST (SketchHostKeys, KeysGoToTheSketchThatTookThePress)
{
    TestHost host ({ mainMetering, mainPlain });
    Component c;
    std::vector<ParameterAction> actions;
    std::vector<GestureMark> marks;
    EXPECT_FALSE (host.isKeyHandlerFor (&c));
    // Records the key codes and takes every key, so the test can see both where a key went and
    // that the answer is passed back.
    struct KeySketch : public ScriptedSketch
    {
        using ScriptedSketch::ScriptedSketch;
        bool keyPressed (const juce::QWKKeyHandler::KeyRecord& r) override
        {
            keys.push_back (r.key.getKeyCode());
            return true;
        }
        std::vector<int> keys;
    };
    auto keySketch = std::make_shared<KeySketch> (mainPlain);
    keySketch->onMouse = [] (K, std::vector<ParameterAction>&) { return true; };
    // Put in place before the press, which then gives the focus to index 1 and so to this sketch.
    host.sketches[1] = keySketch;

    host.dispatchMouseEvent (K::down, mouseAt (c, { 65, 25 }), actions, marks);
    EXPECT_EQ (host.focusedSketch.load(), 1);
    EXPECT_TRUE (host.isKeyHandlerFor (&c));
    const juce::QWKKeyHandler::KeyRecord record { juce::KeyPress ('a'), 0, 0, false, &c };
    EXPECT_TRUE (host.keyDown (record));
    const juce::QWKKeyHandler::KeyRecord escape { juce::KeyPress (juce::KeyPress::escapeKey), 0, 0, false, &c };
    EXPECT_TRUE (host.keyDown (escape)) << "Escape is still offered to the sketch";
    EXPECT_EQ (keySketch->keys, (std::vector<int> { 'a', juce::KeyPress::escapeKey }));
}

} // namespace test_QWKSketchAbstract
