#include "params/ParameterConversions.h"
#include "params/host/QWKParameterManager.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "tests/params/ParameterModelRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_QWKParameterManager
{

using namespace params_test;

namespace
{

constexpr int kRatio = 1, kThreshold = 3, kCompListen = 4, kMakeup = 5, kAttack = 7, kRelease = 8, kMasterMix = 10,
              kFreqLow = 30, kFreqHigh = 33, kSidechainListen = 39;

class ParameterManager : public testing::Test
{
protected:
    ParameterManager() { manager().setPresetController (presets); }

    QWKParameterManager& manager() { return processor.parameterManager; }
    QWKUndoManager& undo() { return processor.undoManager; }
    juce::QWKAudioParameter& p (int index) { return processor.parameter (index); }
    float plain (int index) { return p (index).getPlainValue(); }

    // A control edit: a source-1 gesture around a notified value.
    void edit (int index, float normalised)
    {
        p (index).beginGestureFrom (1);
        p (index).setValueNotifyingHost (normalised);
        p (index).endGestureFrom (1);
    }

    ManualClock clock;
    HeadlessProcessor processor { MRV0066::parameterTable(), clock.function() };
    std::shared_ptr<FakePresetController> presets = std::make_shared<FakePresetController>();
};

// The undo grouping, scripted against the clock: an edit joins the newest
// step while that step is younger than 0.5 s (counted from the step's
// creation, not from the latest edit); an edit that ends where it began
// leaves nothing; after an undo the next edit opens a step of its own and
// drops what was undone.
TEST_F (ParameterManager, ScriptedGesturesGroupIntoUndoSteps)
{
    struct Step
    {
        const char* what;
        std::int64_t at; // ms after the first edit
        std::function<void()> act;
        std::size_t steps; // afterwards
        std::uint32_t position;
    };
    const std::int64_t start = 100000;
    const Step script[] = {
        { "first edit opens a step", 0, [&] { edit (kThreshold, 0.5f); }, 1, 1 },
        { "0.3 s after the step's creation: joins", 300, [&] { edit (kRatio, 0.25f); }, 1, 1 },
        { "0.4 s: joins", 400, [&] { edit (kMasterMix, 0.5f); }, 1, 1 },
        { "0.5 s, only 0.1 s after the last edit: new step", 500, [&] { edit (kAttack, 0.3f); }, 2, 2 },
        { "dragged away and back, released: nothing", 550,
          [&] {
              const float was = p (kRelease).getValue();
              p (kRelease).beginGestureFrom (1);
              p (kRelease).setValueNotifyingHost (0.9f);
              p (kRelease).setValueNotifyingHost (was);
              p (kRelease).endGestureFrom (1);
          },
          2, 2 },
        { "a click that changes nothing: nothing", 560,
          [&] {
              p (kMakeup).beginGestureFrom (1);
              p (kMakeup).endGestureFrom (1);
          },
          2, 2 },
        { "undo", 600, [&] { EXPECT_TRUE (undo().undo()); }, 2, 1 },
        { "an edit right after the undo opens a step and drops the undone one", 610, [&] { edit (kRelease, 0.75f); }, 2,
          2 },
        { "0.1 s later: joins the new step", 710, [&] { edit (kMakeup, 0.5f); }, 2, 2 },
        { "undo, redo and an edit at once: a step of its own", 720,
          [&] {
              EXPECT_TRUE (undo().undo());
              EXPECT_TRUE (undo().redo());
              edit (kMasterMix, 0.25f);
          },
          3, 3 },
    };
    for (const auto& step : script)
    {
        SCOPED_TRACE (step.what);
        clock.set (start + step.at);
        step.act();
        EXPECT_EQ (step.steps, undo().getNumSteps());
        EXPECT_EQ (step.position, undo().getPosition());
        EXPECT_FALSE (manager().hasOpenAction());
    }

    // The steps hold what the script says: step 1 the three first edits.
    const auto& defaults = MRV0066::parameterTable();
    ASSERT_TRUE (undo().undo());
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (plainDefault (defaults, kRelease), plain (kRelease));
    EXPECT_EQ (plainDefault (defaults, kMakeup), plain (kMakeup));
    EXPECT_EQ (-30.0f, plain (kThreshold)); // step 1 is still done
    ASSERT_TRUE (undo().undo());
    for (int index : { kThreshold, kRatio, kMasterMix, kAttack })
        EXPECT_EQ (plainDefault (defaults, (unsigned) index), plain (index)) << index;
    EXPECT_FALSE (undo().undo());
}

TEST_F (ParameterManager, AFreshManagerHasNothingToUndoOrRedo)
{
    EXPECT_FALSE (undo().undo());
    EXPECT_FALSE (undo().redo());
    EXPECT_FALSE (manager().hasOpenAction());
    EXPECT_EQ (0, manager().getABSlot());
}

// Gestures on Threshold and Makeup Gain overlap and end 3 first, then 5:
// one action, recorded when the second ends, undone as one.
TEST_F (ParameterManager, OverlappingGesturesFormOneAction)
{
    p (kThreshold).beginGestureFrom (1);
    p (kMakeup).beginGestureFrom (0);
    p (kThreshold).setValueNotifyingHost (0.5f);
    p (kMakeup).setValueNotifyingHost (0.5f);
    p (kThreshold).endGestureFrom (1);
    EXPECT_TRUE (manager().hasOpenAction());
    EXPECT_EQ (0u, undo().getNumSteps());
    p (kMakeup).endGestureFrom (0);
    EXPECT_FALSE (manager().hasOpenAction());
    ASSERT_EQ (1u, undo().getNumSteps());
    EXPECT_EQ (1u, undo().getStep (0).mActions.size());

    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (0.0f, plain (kThreshold));
    EXPECT_EQ (0.0f, plain (kMakeup));
    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (-30.0f, plain (kThreshold));
    EXPECT_EQ (6.0f, plain (kMakeup));
}

TEST_F (ParameterManager, StrayGestureEndsChangeNothing)
{
    auto* listener = static_cast<juce::AudioProcessorListener*> (&manager());
    listener->audioProcessorParameterChangeGestureEnd (&processor, kThreshold);
    listener->audioProcessorParameterChangeGestureBegin (&processor, 57);
    listener->audioProcessorParameterChangeGestureEnd (&processor, 57);
    listener->audioProcessorParameterChangeGestureBegin (&processor, -1);
    EXPECT_FALSE (manager().hasOpenAction());

    // An end for a parameter that is not in the open action.
    p (kThreshold).beginGestureFrom (1);
    listener->audioProcessorParameterChangeGestureEnd (&processor, kRatio);
    EXPECT_TRUE (manager().hasOpenAction());
    p (kThreshold).setValueNotifyingHost (0.5f);
    p (kThreshold).endGestureFrom (1);
    EXPECT_EQ (1u, undo().getNumSteps());
}

// A MIDI-moved parameter: the processor opens and closes its gesture after
// the value changed, so it leaves no step; while another gesture is open it
// joins that action with equal values, and undoing the action leaves it.
TEST_F (ParameterManager, MidiChangesLeaveNoStepOfTheirOwn)
{
    std::thread audio ([&] { processor.midiSet (kRatio, 0.25f); });
    audio.join();
    processor.runMessageThreadTasks();
    EXPECT_EQ (0u, undo().getNumSteps());
    EXPECT_FALSE (manager().hasOpenAction());

    p (kThreshold).beginGestureFrom (1);
    processor.midiSet (kRatio, 0.75f);
    processor.runMessageThreadTasks();
    p (kThreshold).setValueNotifyingHost (0.5f);
    p (kThreshold).endGestureFrom (1);
    ASSERT_EQ (1u, undo().getNumSteps());
    const float ratio = plain (kRatio);
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (0.0f, plain (kThreshold));
    EXPECT_EQ (ratio, plain (kRatio));
}

// A preset load with undo: always a step of its own, also within 0.5 s of
// the previous edit and when nothing changed; undo reselects the preset
// that was current with its modified flag, redo the loaded one.
TEST_F (ParameterManager, PresetLoadsAreStepsOfTheirOwn)
{
    edit (kThreshold, 0.5f);
    presets->modified = true;

    clock.advance (10);
    manager().beginStateChange ("old-preset");
    p (kRatio).setValueNotifyingHost (0.25f);
    presets->modified = false;
    manager().endStateChange ("new-preset");
    ASSERT_EQ (2u, undo().getNumSteps());

    // The same values again: still a step.
    clock.advance (10);
    manager().beginStateChange ("new-preset");
    manager().endStateChange ("new-preset");
    EXPECT_EQ (3u, undo().getNumSteps());

    ASSERT_TRUE (undo().undo());
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (juce::String ("old-preset"), presets->selected);
    EXPECT_TRUE (presets->modified);
    EXPECT_EQ (plainDefault (MRV0066::parameterTable(), kRatio), plain (kRatio));
    EXPECT_EQ (-30.0f, plain (kThreshold));
    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (juce::String ("new-preset"), presets->selected);
    EXPECT_FALSE (presets->modified);
    EXPECT_NE (plainDefault (MRV0066::parameterTable(), kRatio), plain (kRatio));
}

// A pasted state records the preset in its first half only: undo reselects
// it, redo restores only the modified flag.
TEST_F (ParameterManager, PastedStateRestoresOnlyTheModifiedFlagOnRedo)
{
    manager().beginStateChange ("recorded-preset");
    p (kThreshold).setValueNotifyingHost (0.5f);
    presets->modified = true;
    manager().endStateChange ({});

    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (1, presets->selections);
    EXPECT_FALSE (presets->modified);
    ASSERT_TRUE (undo().redo());
    EXPECT_EQ (1, presets->selections);
    EXPECT_TRUE (presets->modified);
    EXPECT_EQ (1, presets->modifiedAnnouncements);
    EXPECT_EQ (-30.0f, plain (kThreshold));
}

TEST_F (ParameterManager, APresetLoadDuringAGestureDropsTheGesturesRecord)
{
    p (kThreshold).beginGestureFrom (1);
    p (kThreshold).setValueNotifyingHost (0.5f);
    manager().beginStateChange ("a");
    manager().endStateChange ("b");
    ASSERT_EQ (1u, undo().getNumSteps());
    p (kThreshold).endGestureFrom (1);
    EXPECT_EQ (1u, undo().getNumSteps());
    EXPECT_FALSE (manager().hasOpenAction());
}

TEST_F (ParameterManager, EndingAStateChangeThatWasNeverBegunDoesNothing)
{
    manager().endStateChange ("x");
    EXPECT_EQ (0u, undo().getNumSteps());
    EXPECT_FALSE (manager().hasOpenAction());
}

// The A/B comparison: the first switch stores "A" and recalls nothing; the
// second stores "B" and recalls "A" with its preset; a copy stores both and
// changes nothing; none of it touches the history.
TEST_F (ParameterManager, ABSwitchingStoresAndRecallsStates)
{
    edit (kThreshold, 0.5f); // -30 dB, recorded
    presets->modified = false;

    EXPECT_EQ (1, manager().toggleAB ("preset-1", false));
    ASSERT_NE (nullptr, manager().getSnapshot ("A"));
    EXPECT_EQ (nullptr, manager().getSnapshot ("B"));
    EXPECT_EQ (-30.0f, plain (kThreshold));
    EXPECT_EQ (0, presets->selections);

    clock.advance (1000);
    edit (kThreshold, 0.75f); // -15 dB in "B"
    presets->modified = true;
    EXPECT_EQ (0, manager().toggleAB ("preset-1", false));
    EXPECT_EQ (-30.0f, plain (kThreshold));
    EXPECT_EQ (juce::String ("preset-1"), presets->selected);
    EXPECT_FALSE (presets->modified);

    EXPECT_EQ (1, manager().toggleAB ("preset-1", false));
    EXPECT_EQ (-15.0f, plain (kThreshold));
    EXPECT_TRUE (presets->modified);

    // Undo right after a switch reverts the last recorded edit.
    ASSERT_EQ (2u, undo().getNumSteps());
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ (-30.0f, plain (kThreshold));
}

TEST_F (ParameterManager, ABCopyStoresTheCurrentStateInBoth)
{
    edit (kThreshold, 0.5f);
    EXPECT_EQ (1, manager().toggleAB ("p", true));
    EXPECT_EQ (-30.0f, plain (kThreshold));
    ASSERT_NE (nullptr, manager().getSnapshot ("A"));
    ASSERT_NE (nullptr, manager().getSnapshot ("B"));
    EXPECT_EQ (manager().getSnapshot ("A")->mValues, manager().getSnapshot ("B")->mValues);

    clock.advance (1000);
    edit (kThreshold, 0.75f);
    // Stores the edit as "B", recalls the copy in "A".
    EXPECT_EQ (0, manager().toggleAB ("p", false));
    EXPECT_EQ (-30.0f, plain (kThreshold));
    EXPECT_EQ (1, manager().toggleAB ("p", false));
    EXPECT_EQ (-15.0f, plain (kThreshold));
}

// Restoring a state in which Apply was on switches it on again, and the
// DSP link sets Makeup Gain inside a gesture. That belongs to the undo or
// the recall that restored Apply: it is not recorded, and the step being
// undone stays whole.
TEST_F (ParameterManager, WhatRestoringAStateSetsOffIsNotRecorded)
{
    processor.buildDSPHost();
    LinkTestDSP::suggestedMakeup = 1.0f;
    constexpr int apply = 6;

    manager().beginStateChange ("p");
    p (apply).setValue (1.0f); // the DSP link answers on the message thread
    p (kThreshold).setValueNotifyingHost (0.5f);
    manager().endStateChange ("p");
    // The link's gesture joined the open state change.
    ASSERT_EQ (1u, undo().getNumSteps());
    p (apply).setValue (0.0f);

    ASSERT_TRUE (undo().undo()); // Apply stays 0: nothing fires
    ASSERT_TRUE (undo().redo()); // Apply back to 1: the link fires during the redo
    EXPECT_EQ (1u, undo().getNumSteps());
    EXPECT_EQ (1u, undo().getPosition());
    EXPECT_EQ (-30.0f, plain (kThreshold));
    EXPECT_FALSE (manager().hasOpenAction());

    p (apply).setValue (0.0f);
    manager().storeSnapshot ("B", "p");
    p (apply).setValue (1.0f);
    const auto steps = undo().getNumSteps();
    manager().toggleAB ("p", false); // stores "A" with Apply on, nothing to recall
    p (apply).setValue (0.0f);
    LinkTestDSP::suggestedMakeup = 0.5f;
    manager().toggleAB ("p", false); // recalls "A": Apply on again
    EXPECT_EQ (1.0f, plain (apply));
    EXPECT_EQ (6.0f, plain (kMakeup)); // the link did fire
    EXPECT_EQ (steps, undo().getNumSteps());
    EXPECT_FALSE (manager().hasOpenAction());
}

// Without a preset controller the captured flags read true and applying a
// state only sets the values.
TEST (ParameterManagerWithoutPresets, StatesCarryOnlyValues)
{
    HeadlessProcessor processor (MRV0066::parameterTable());
    auto& manager = processor.parameterManager;
    manager.storeSnapshot ("A", "u");
    EXPECT_TRUE (manager.getSnapshot ("A")->mPresetModified);
    EXPECT_EQ (MRV0066::parameterTable().size(), manager.getSnapshot ("A")->mValues.size());

    auto gone = std::make_shared<FakePresetController>();
    manager.setPresetController (gone);
    gone.reset();
    EXPECT_EQ (1, manager.toggleAB ("u", false));
    processor.parameter (kThreshold).setValueNotifyingHost (0.5f);
    EXPECT_EQ (0, manager.toggleAB ("u", false));
    EXPECT_EQ (0.0f, processor.parameter (kThreshold).getPlainValue());
}

// ---- Links between parameters ---------------------------------------------------

class LinkedParameters : public testing::Test
{
protected:
    juce::QWKAudioParameter& p (int index) { return processor.parameter (index); }
    float normalised (int index, float plainValue)
    {
        return plainToNormalised (linkedTestTable(), (unsigned) index, plainValue);
    }

    HeadlessProcessor processor { linkedTestTable() };
};

TEST_F (LinkedParameters, LinkedParametersFollowTheDescriptor)
{
    auto& manager = processor.parameterManager;
    const auto values = [] (const std::vector<MRVChecked<int>>& linked) {
        std::vector<int> v;
        for (const auto& l : linked)
            v.push_back (l.value());
        return v;
    };
    EXPECT_EQ (std::vector<int> { kSidechainListen }, values (manager.linkedParametersOf (kCompListen)));
    EXPECT_EQ (std::vector<int> { kRelease }, values (manager.linkedParametersOf (kAttack)));
    EXPECT_EQ (std::vector<int> { kFreqHigh }, values (manager.linkedParametersOf (kFreqLow)));
    EXPECT_TRUE (manager.linkedParametersOf (kThreshold).empty());
    EXPECT_THROW (manager.linkedParametersOf (kMasterMix), std::out_of_range);
    EXPECT_THROW (manager.linkedParametersOf (57), std::out_of_range);
}

// Each case: the partner's starting value, the gesture's value, and where
// both end up while the gesture's link holds.
TEST_F (LinkedParameters, AnOpenGestureKeepsItsPartnersWithinTheLink)
{
    struct Case
    {
        const char* what;
        int gesture;
        int partner;
        float partnerStart; // plain
        float gestureValue; // plain
        float partnerEnd;
        float gestureEnd;
    };
    const Case cases[] = {
        { "exclusive group: on switches the partner off", kCompListen, kSidechainListen, 1.0f, 1.0f, 0.0f, 1.0f },
        { "exclusive group: off leaves the partner", kCompListen, kSidechainListen, 1.0f, 0.0f, 1.0f, 0.0f },
        { "ceiling: release held at or below attack", kAttack, kRelease, 250.0f, 100.0f, 100.0f, 100.0f },
        { "ceiling: a partner below is left alone", kAttack, kRelease, 250.0f, 400.0f, 250.0f, 400.0f },
        { "floor: the high section at or above half the low", kFreqLow, kFreqHigh, 400.0f, 1000.0f, 500.0f, 1000.0f },
        // The partner already keeps the floor; its own ceiling then holds
        // the low frequency at or below it.
        { "floor kept, the partner's ceiling binds", kFreqLow, kFreqHigh, 4000.0f, 5000.0f, 4000.0f, 4000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HeadlessProcessor fresh (linkedTestTable());
        auto& g = fresh.parameter (c.gesture);
        auto& k = fresh.parameter (c.partner);
        k.setValueNotifyingHost (normalised (c.partner, c.partnerStart));
        ASSERT_EQ (c.partnerStart, k.getPlainValue());

        g.beginGestureFrom (1);
        EXPECT_TRUE (fresh.parameterManager.isLinkedGestureOpen (c.gesture));
        g.setValueNotifyingHost (normalised (c.gesture, c.gestureValue));
        EXPECT_EQ (c.partnerEnd, k.getPlainValue());
        EXPECT_EQ (c.gestureEnd, g.getPlainValue());
        g.endGestureFrom (1);
        EXPECT_FALSE (fresh.parameterManager.isLinkedGestureOpen (c.gesture));

        // The partner's change is part of the step.
        if (c.partnerEnd != c.partnerStart)
        {
            ASSERT_TRUE (fresh.undoManager.undo());
            EXPECT_EQ (c.partnerStart, k.getPlainValue());
        }
    }
}

// Outside a gesture the links are not enforced.
TEST_F (LinkedParameters, LinksActOnlyWhileTheGestureIsOpen)
{
    p (kRelease).setValueNotifyingHost (normalised (kRelease, 250.0f));
    p (kAttack).setValueNotifyingHost (normalised (kAttack, 100.0f));
    EXPECT_EQ (250.0f, p (kRelease).getPlainValue());
}

TEST_F (LinkedParameters, ALinkPastTheTableThrowsOutOfTheGesture)
{
    try
    {
        p (kMasterMix).beginGestureFrom (1);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ ("array::at", e.what());
    }
}

} // namespace

} // namespace test_QWKParameterManager
