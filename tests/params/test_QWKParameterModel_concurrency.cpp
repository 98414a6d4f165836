#include "params/ParameterConversions.h"
#include "params/host/QWKAudioParameter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/params/ParameterModelRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace params_test;

namespace
{

constexpr int kRatio = 1, kThreshold = 3, kMakeup = 5, kApply = 6, kAttack = 7, kLinkSwitch = 22, kSoftClipInput = 23,
              kSoftClipOutput = 27, kHQ = 53;

// The audio thread sets parameters as MIDI does (linked ones included: the
// In/Out link switch, its value source and Apply, whose DSP link reaches the
// product DSP through the DSP host while HQ swaps replace that DSP), and
// automates Attack as a host would, notifying the listeners. Meanwhile the
// message thread runs what the processor's queue delivers, control gestures
// (Attack's, whose link to Release the parameter manager enforces while it is
// open), undo and redo, A/B switches, whole-state changes and the editor's
// change polling. The ThreadSanitizer build checks every hand-over; the
// audio thread allocates nothing, and no product DSP dies on it.
TEST (ParameterModelConcurrency, MidiAndAutomationRaceGesturesAndUndo)
{
    HeadlessProcessor processor (linkedTestTable());
    processor.buildDSPHost();
    LinkTestDSP::suggestedMakeup = 0.25f;
    LinkTestDSP::linkCalls = 0;
    const std::size_t deathsBefore = LinkTestDSP::destructionThreads().size();
    auto& manager = processor.parameterManager;
    auto& undo = processor.undoManager;

    constexpr int kIterations = 4000;
    std::atomic<bool> audioDone { false };
    std::atomic<std::size_t> audioAllocations { 0 };
    std::atomic<std::thread::id> audioId;

    std::thread audio ([&] {
        audioId = std::this_thread::get_id();
        MRVAudioBuffer<float> in (2, 64), out (2, 64), sidechain (1, 64);
        auto& host = *processor.dspHost;
        const std::size_t before = test_support::allocationsOnThisThread();
        for (int i = 0; i < kIterations; ++i)
        {
            processor.midiSet (kLinkSwitch, (i / 3) % 2 == 0 ? 1.0f : 0.0f);
            processor.midiSet (kSoftClipInput, (float) (i % 61) / 60.0f);
            processor.midiSet (kApply, (i / 2) % 2 == 0 ? 1.0f : 0.0f);
            processor.midiSet (kThreshold, (float) (i % 11) / 10.0f);
            processor.parameter (kAttack).setValueNotifyingHost ((float) (i % 13) / 12.0f);
            if (i % 97 == 0) host.setParameter (kHQ, (i / 97) % 2 == 0 ? 1.0f : 0.0f, false);
            host.processBlock (in, out, sidechain, 64, false);
            // Whatever the block handed to the work thread (a DSP build, a
            // clean-up) is done before the next one, so the swaps advance by
            // blocks, however busy the machine is. A clean-up waits only for
            // the message thread's short-lived references.
            host.waitForWorkThread();
        }
        audioAllocations = test_support::allocationsOnThisThread() - before;
        audioDone = true;
    });

    int round = 0;
    while (! audioDone.load())
    {
        ++round;
        processor.runMessageThreadTasks();

        auto& attack = processor.parameter (kAttack);
        attack.beginGestureFrom (1);
        attack.setValueNotifyingHost ((float) (round % 7) / 6.0f);
        attack.endGestureFrom (1);

        processor.parameter (kMakeup).beginGestureFrom (1);
        processor.parameter (kMakeup).setValueNotifyingHost ((float) (round % 5) / 4.0f);
        processor.parameter (kMakeup).endGestureFrom (1);

        if (round % 3 == 0) undo.undo();
        if (round % 5 == 0) undo.redo();
        if (round % 11 == 0) manager.toggleAB ("preset", round % 22 == 0);
        if (round % 13 == 0)
        {
            manager.beginStateChange ("before");
            processor.parameter (kRatio).setValueNotifyingHost ((float) (round % 4) / 3.0f);
            manager.endStateChange ("after");
        }

        float newValue = 0.0f, previous = 0.0f;
        for (auto* parameter : processor.parameters)
            if (parameter->consumeChange (newValue, previous))
            {
                EXPECT_TRUE (std::isfinite (newValue));
                EXPECT_TRUE (std::isfinite (previous));
            }
        std::this_thread::yield();
    }
    audio.join();
    processor.runMessageThreadTasks();

    EXPECT_EQ (0u, audioAllocations.load());
    // What the test claims happened did happen: the DSP link fired, and HQ
    // swaps replaced the DSP it reached.
    EXPECT_GT (LinkTestDSP::linkCalls.load(), 0);
    EXPECT_GT (LinkTestDSP::destructionThreads().size(), deathsBefore + 2);
    EXPECT_FALSE (manager.hasOpenAction());
    for (auto* parameter : processor.parameters)
        EXPECT_EQ (0, parameter->openGestures()) << parameter->getIndex();

    // The last MIDI values leave the link switch off and the output free.
    const bool linkOn = processor.parameter (kLinkSwitch).getPlainValue() != 0.0f;
    EXPECT_EQ (! linkOn, processor.parameter (kSoftClipOutput).isLinkEnabled());

    processor.dropDSPHost();
    for (const auto& id : LinkTestDSP::destructionThreads())
        EXPECT_NE (audioId.load(), id);
}

// A host's automation thread, the audio thread (MIDI) and the message
// thread (the editor) move the link switch, its value source and the
// follower at once. Once they have stopped, the follower holds the negated
// source while the switch is on and refuses other values, and takes values
// while it is off: no order of their steps leaves it behind its source, or
// held by a switch that is off.
TEST (ParameterLinksConcurrency, TheFollowerEndsOnItsSourceWhateverTheThreads)
{
    const auto& table = linkedTestTable();
    std::vector<std::unique_ptr<juce::QWKAudioParameter>> owned;
    std::vector<juce::QWKAudioParameter*> parameters;
    for (unsigned i = 0; i < table.size(); ++i)
    {
        owned.push_back (std::make_unique<juce::QWKAudioParameter> (table, (int) i, plainDefault (table, i)));
        parameters.push_back (owned.back().get());
    }
    wireParameterLinks (parameters);
    auto& link = *parameters[kLinkSwitch];
    auto& input = *parameters[kSoftClipInput];
    auto& output = *parameters[kSoftClipOutput];

    // The steps that could leave the follower behind are a few instructions
    // wide: many short rounds of many steps give them their chance (the
    // earlier code failed within a few hundred rounds; a sanitizer's build,
    // many times slower, widens them and needs fewer).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int rounds = 100, steps = 500;
#else
    constexpr int rounds = 1500, steps = 1000;
#endif
    for (int round = 0; round < rounds; ++round)
    {
        std::atomic<bool> go { false };
        const auto thread = [&go] (auto step) {
            return std::thread ([&go, step] {
                while (! go.load())
                    std::this_thread::yield();
                for (int i = 0; i < steps; ++i)
                    step (i);
            });
        };
        std::thread switching = thread ([&, round] (int i) { link.setValue ((float) ((i + round) % 2)); });
        std::thread sourcing = thread ([&, round] (int i) { input.setValue ((float) ((7 * i + round) % 61) / 60.0f); });
        std::thread setting = thread ([&] (int i) { output.setValue ((float) ((13 * i) % 61) / 60.0f); });
        go = true;
        switching.join();
        sourcing.join();
        setting.join();

        SCOPED_TRACE ("round " + std::to_string (round));
        if (link.getSnappedPlainValue() == 1.0f)
        {
            EXPECT_NEAR (output.getPlainValue(), -input.getPlainValue(), 1.0e-3f) << "the follower is behind its source";
            const float held = output.getPlainValue();
            output.setValue (0.9f);
            EXPECT_EQ (output.getPlainValue(), held) << "the follower took a value while held";
        }
        else
        {
            output.setValue (0.25f);
            EXPECT_NEAR (output.getValue(), 0.25f, 1.0e-6f) << "the follower refuses values with its switch off";
        }
        if (HasFailure()) return;
    }
}

} // namespace
