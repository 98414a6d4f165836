#include "dsp/meters/MeterMessaging.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace SharedMeterTypes;

namespace
{

// A registry with one subscribed point meter (id 0) and a log of the values
// its callback received.
struct PointMeter : ::testing::Test
{
    MeterMessaging registry { 2 };
    std::vector<float> received;

    void subscribe (MeterMessaging::FrameRule rule = {})
    {
        ASSERT_TRUE (registry.subscribe<DataPoint<float>> (
            0, [this] (const MeterData& d) { received.push_back (static_cast<const DataPoint<float>&> (d).value); },
            std::move (rule)));
    }

    void pushRange (int from, int to)
    {
        for (int i = from; i <= to; ++i)
            registry.push (0, 0, (float) i);
    }
};

// A push that reached a ring would show: 46 of them overflow it.
TEST_F (PointMeter, NothingFlowsBeforeResumeOrAfterUnsubscribing)
{
    EXPECT_TRUE (registry.isPaused());
    subscribe();
    pushRange (1, 46);
    EXPECT_FALSE (registry.hasOverflowed());
    registry.resume();
    registry.deliverToSubscribers();
    EXPECT_TRUE (received.empty());

    pushRange (1, 45);
    registry.unsubscribeAll();
    EXPECT_TRUE (registry.isPaused());
    registry.resume();
    registry.push (0, 0, 46.0f); // resumed, but the key is off
    EXPECT_FALSE (registry.hasOverflowed());
}

TEST_F (PointMeter, QueuedElementsAreDeliveredOldestFirstAndOnlyOnce)
{
    subscribe();
    registry.resume();
    pushRange (1, 3);
    registry.deliverToSubscribers();
    registry.deliverToSubscribers();
    EXPECT_EQ (received, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
}

TEST_F (PointMeter, AFullRingDropsTheNewElementAndThePassHandsOverOnlyTheNewest)
{
    subscribe();
    registry.resume();
    pushRange (1, 45);
    EXPECT_FALSE (registry.hasOverflowed());
    registry.push (0, 0, 46.0f);
    EXPECT_TRUE (registry.hasOverflowed());

    registry.deliverToSubscribers();
    EXPECT_EQ (received, std::vector<float> { 45.0f });
    EXPECT_FALSE (registry.hasOverflowed());

    // The ring is empty again and delivers normally.
    pushRange (47, 48);
    registry.deliverToSubscribers();
    EXPECT_EQ (received, (std::vector<float> { 45.0f, 47.0f, 48.0f }));
}

TEST_F (PointMeter, APassWithoutSubscriptionsLeavesTheOverflowFlag)
{
    subscribe();
    registry.resume();
    pushRange (1, 46);
    registry.unsubscribeAll();
    registry.deliverToSubscribers();
    EXPECT_TRUE (registry.hasOverflowed());
    EXPECT_TRUE (received.empty());
}

TEST_F (PointMeter, ASecondSubscriptionAddsACallbackAndStartsAnEmptyRing)
{
    subscribe();
    registry.resume();
    pushRange (1, 2);
    subscribe(); // the two queued elements go with the old ring
    pushRange (3, 3);
    registry.deliverToSubscribers();
    EXPECT_EQ (received, (std::vector<float> { 3.0f, 3.0f }));
}

TEST_F (PointMeter, KeysOutsideTheRegistryAreRejectedAndTheirPushesIgnored)
{
    const auto never = [] (const MeterData&) { FAIL() << "no element expected"; };
    EXPECT_FALSE (registry.subscribe<DataPoint<float>> (2, never));
    EXPECT_FALSE (registry.subscribe<DataArray<float>> (0, 20, never, 4u));
    EXPECT_FALSE (registry.subscribe<DataArray<float>> (7, 0, never, 4u));
    EXPECT_FALSE (registry.isSubscribed());

    subscribe();
    registry.resume();
    registry.push (2, 0, 1.0f);
    registry.push (0, 20, 1.0f);
    registry.push (1, 0, 1.0f); // valid key, never subscribed
    registry.deliverToSubscribers();
    EXPECT_TRUE (received.empty());
}

TEST (MeterMessaging, ArraysKeepUpToTheirCapacityPerSubIndex)
{
    MeterMessaging registry (1);
    std::vector<std::vector<float>> got[2];
    for (unsigned sub : { 0u, 1u })
        ASSERT_TRUE (registry.subscribe<DataArray<float>> (
            0, sub,
            [&got, sub] (const MeterData& d) {
                const auto& a = static_cast<const DataArray<float>&> (d);
                got[sub].emplace_back (a.values.get(), a.values.get() + a.count);
            },
            3u));
    registry.resume();

    const float values[] = { 1, 2, 3, 4, 5 };
    registry.push (0, 0, values, 5);
    registry.push (0, 1, values + 3, 2);
    registry.push (0, 1, 9.0f); // a point into an array ring: dropped
    registry.deliverToSubscribers();

    EXPECT_EQ (got[0], (std::vector<std::vector<float>> { { 1, 2, 3 } }));
    EXPECT_EQ (got[1], (std::vector<std::vector<float>> { { 4, 5 } }));
}

TEST (MeterMessaging, BlocksAreCopiedWithTheChannelRuleAndCutToTheElement)
{
    MeterMessaging registry (2);
    std::vector<std::vector<float>> channels;
    unsigned frames = 0;
    ASSERT_TRUE (registry.subscribe<MRVAudioBufferMeter<float>> (
        1,
        [&] (const MeterData& d) {
            const auto& m = static_cast<const MRVAudioBufferMeter<float>&> (d);
            frames = m.frames;
            channels.clear();
            for (unsigned c = 0; c < m.buffer->getNumChannels(); ++c)
                channels.emplace_back (m.buffer->getChannel (c), m.buffer->getChannel (c) + m.frames);
        },
        2u, 4u));
    registry.resume();

    // A one-channel double block of 6 frames into a stereo float element of 4.
    MRVAudioBuffer<double> block (1, 6);
    for (unsigned i = 0; i < 6; ++i)
        block.getChannel (0)[i] = 0.5 * i;
    registry.push (1, 0, block, 6);
    registry.deliverToSubscribers();

    const std::vector<float> expected { 0.0f, 0.5f, 1.0f, 1.5f };
    EXPECT_EQ (frames, 4u);
    EXPECT_EQ (channels, (std::vector<std::vector<float>> { expected, expected }));

    registry.push (1, 0, block, 2);
    registry.deliverToSubscribers();
    EXPECT_EQ (frames, 2u);
}

TEST (MeterMessaging, PushesAllocateNothing)
{
    MeterMessaging registry (3);
    const auto ignore = [] (const MeterData&) {};
    registry.subscribe<DataPoint<float>> (0, ignore);
    registry.subscribe<DataArray<float>> (1, 0, ignore, 16u, { .steps = { 0.05f } });
    registry.subscribe<MRVAudioBufferMeter<float>> (2, ignore, 2u, 64u);
    registry.resume();

    float values[16] = {};
    const MRVAudioBuffer<double> block (2, 64);
    const auto pushes = [&] {
        for (int i = 0; i < 50; ++i) // past full, too
        {
            registry.push (0, 0, 1.0f);
            values[0] = 0.03f * (float) i; // within a step, then past it
            registry.push (1, 0, values, 16);
            registry.push (2, 0, block, 64);
        }
    };
    EXPECT_EQ (test_support::allocationsDuring (pushes), 0u);
}

} // namespace

namespace
{

// Pushes of a value after the given ones; whether each left an element that
// asks for a frame (hasUndelivered) right after it, the pass run between.
struct RepeatCase
{
    const char* what;
    std::vector<float> before;
    float pushed;
    bool asks;
};

} // namespace

// The editor asks for a frame while elements that change what a key carries
// wait: repeats of the element before (the meters' blocks while the input is
// silent) still queue and are delivered, but ask for nothing.
TEST_F (PointMeter, OnlyAnElementThatDiffersFromTheOneBeforeItAsksForAFrame)
{
    const RepeatCase cases[] {
        { "the first push of a fresh ring's zero", {}, 0.0f, false },
        { "the first push of another value", {}, 0.5f, true },
        { "a repeat", { 0.25f }, 0.25f, false },
        { "a change", { 0.25f }, 0.5f, true },
        { "a return to an older value", { 0.25f, 0.5f }, 0.25f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        received.clear();
        subscribe();
        registry.resume();
        for (float v : c.before)
            registry.push (0, 0, v);
        registry.deliverToSubscribers();
        EXPECT_FALSE (registry.hasUndelivered());
        registry.push (0, 0, c.pushed);
        EXPECT_EQ (registry.hasUndelivered(), c.asks);
        registry.deliverToSubscribers();
        EXPECT_FALSE (registry.hasUndelivered());
        ASSERT_FALSE (received.empty());
        EXPECT_EQ (received.back(), c.pushed);
        registry.unsubscribeAll();
    }
}

TEST_F (PointMeter, RepeatsThatFindTheRingFullAreDroppedWithoutOverflowOrAFrame)
{
    subscribe();
    registry.resume();
    for (int i = 0; i < 100; ++i)
        registry.push (0, 0, 0.125f);
    EXPECT_FALSE (registry.hasOverflowed());
    EXPECT_TRUE (registry.hasUndelivered()); // the first one changed the fresh ring's zero
    registry.deliverToSubscribers();
    EXPECT_EQ (received, std::vector<float> (45, 0.125f));

    // A different element that finds the ring full is lost, and asks for
    // the pass that makes room.
    received.clear();
    for (int i = 0; i < 45; ++i)
        registry.push (0, 0, 0.125f);
    EXPECT_FALSE (registry.hasUndelivered());
    registry.push (0, 0, 0.75f);
    EXPECT_TRUE (registry.hasOverflowed());
    EXPECT_TRUE (registry.hasUndelivered());
}

// Blocks of silence of a host's varying lengths (or decimated to varying
// point counts) repeat what the key carries; any other sample does not.
TEST (MeterMessagingBlocks, ConstantBlocksOfOtherLengthsRepeatAndOtherSamplesChange)
{
    MeterMessaging registry { 1 };
    unsigned received = 0;
    ASSERT_TRUE (registry.subscribe<MRVAudioBufferMeter<float>> (
        0, [&received] (const MeterData&) { ++received; }, 2u, 128u));
    registry.resume();
    MRVAudioBuffer<float> block (2, 128);
    block.clear (128);
    registry.push (0, 0, block, 103);
    registry.deliverToSubscribers();
    for (const unsigned n : { 102u, 103u, 128u, 1u })
    {
        SCOPED_TRACE (n);
        registry.push (0, 0, block, n);
        EXPECT_FALSE (registry.hasUndelivered());
    }
    block.getChannel (1)[5] = 0.25f;
    registry.push (0, 0, block, 102);
    EXPECT_TRUE (registry.hasUndelivered());
    registry.deliverToSubscribers();
    EXPECT_EQ (received, 6u);
}

namespace
{

// Readings of a key subscribed with steps, a delivery pass after each; for
// each, whether it asked for a frame.
struct StepCase
{
    const char* what;
    std::vector<float> steps;
    std::vector<std::vector<float>> readings;
    std::vector<bool> asks;
};

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

} // namespace

// A reading asks for a frame only once a value has moved a step from the
// reading that last asked, so a measurement creeping by rounding noise
// leaves the editor alone while one that moves by a display step does not.
TEST (MeterMessagingSteps, AReadingAsksOnlyOnceAValueMovedAStepFromTheOneThatLastAsked)
{
    const std::vector<float> lossSteps { 0.05f, infinity }; // the value, then the frame count beside it
    const StepCase cases[] {
        { "the first reading, even within a step of the fresh zero", lossSteps, { { 0.01f, 512 } }, { true } },
        { "rounding noise",
          lossSteps,
          { { 3.0f, 512 }, { 3.000001f, 512 }, { 2.999999f, 512 }, { 3.00001f, 512 } },
          { true, false, false, false } },
        { "the frame count alone", lossSteps, { { 3.0f, 512 }, { 3.0f, 480 }, { 3.0f, 512 } }, { true, false, false } },
        { "a creep adding up to a step, counted from the reading that asked",
          lossSteps,
          { { 3.0f, 512 }, { 3.03f, 512 }, { 3.049f, 512 }, { 3.051f, 512 }, { 3.09f, 512 }, { 3.1011f, 512 } },
          { true, false, false, true, false, true } },
        { "a fall like a rise", lossSteps, { { 3.0f, 512 }, { 2.94f, 512 } }, { true, true } },
        { "a NaN each time, an infinity once",
          lossSteps,
          { { 3.0f, 512 }, { notANumber, 512 }, { notANumber, 512 }, { infinity, 512 }, { infinity, 512 } },
          { true, true, true, true, false } },
        { "another number of values", lossSteps, { { 3.0f, 512 }, { 3.0f } }, { true, true } },
        { "a value past the steps compares exactly", { 0.05f }, { { 3.0f, 512 }, { 3.0f, 480 } }, { true, true } },
        { "no steps: any change", {}, { { 3.0f, 512 }, { 3.000001f, 512 } }, { true, true } },
        { "zero and NaN steps: any change",
          { 0.0f, notANumber },
          { { 3.0f, 512 }, { 3.000001f, 512 }, { 3.000001f, 480 } },
          { true, true, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MeterMessaging registry { 1 };
        std::vector<float> received;
        ASSERT_TRUE (registry.subscribe<DataArray<float>> (0, 0,
                                                           [&received] (const MeterData& d) {
                                                               received.push_back (
                                                                   static_cast<const DataArray<float>&> (d).values[0]);
                                                           },
                                                           2u, { .steps = c.steps }));
        registry.resume();
        ASSERT_EQ (c.readings.size(), c.asks.size());
        for (std::size_t i = 0; i < c.readings.size(); ++i)
        {
            SCOPED_TRACE (i);
            registry.push (0, 0, c.readings[i].data(), (unsigned) c.readings[i].size());
            EXPECT_EQ (registry.hasUndelivered(), c.asks[i]);
            registry.deliverToSubscribers();
        }
        // Every reading reached the view, whether it asked or not.
        EXPECT_EQ (received.size(), c.readings.size());
    }
}

TEST_F (PointMeter, APointsStepWorksAsAnArraysFirst)
{
    subscribe ({ .steps = { 0.05f } });
    registry.resume();
    const float readings[] { 0.5f, 0.52f, 0.56f, 0.6f };
    const bool asks[] { true, false, true, false };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        registry.push (0, 0, readings[i]);
        EXPECT_EQ (registry.hasUndelivered(), asks[i]);
        registry.deliverToSubscribers();
    }
    EXPECT_EQ (received, (std::vector<float> { 0.5f, 0.52f, 0.56f, 0.6f }));
}

// Readings within a step wait for the next frame like repeats: a full ring
// drops them without an overflow, which would discard the queue.
TEST_F (PointMeter, ReadingsWithinAStepQueueAndAFullRingDropsThemQuietly)
{
    subscribe ({ .steps = { 0.05f } });
    registry.resume();
    registry.push (0, 0, 3.0f);
    registry.deliverToSubscribers();
    for (int i = 1; i <= 100; ++i)
        registry.push (0, 0, 3.0f + 1.0e-4f * (float) i);
    EXPECT_FALSE (registry.hasOverflowed());
    EXPECT_FALSE (registry.hasUndelivered());
    received.clear();
    registry.deliverToSubscribers();
    ASSERT_EQ (received.size(), 45u);
    EXPECT_EQ (received.front(), 3.0f + 1.0e-4f);
    EXPECT_EQ (received.back(), 3.0f + 45.0e-4f);
}

// Views that dropped their readings (a meter reset) get the next one at
// once, though it lies within a step of what they showed before.
TEST_F (PointMeter, AfterTheViewsForgetWhatTheyShowedTheNextChangeAsks)
{
    subscribe ({ .steps = { 0.05f } });
    registry.resume();
    registry.push (0, 0, 3.0f);
    registry.deliverToSubscribers();
    registry.forgetShownValues();
    registry.push (0, 0, 3.0f); // a repeat still asks for nothing
    EXPECT_FALSE (registry.hasUndelivered());
    registry.push (0, 0, 3.001f);
    EXPECT_TRUE (registry.hasUndelivered());
    registry.deliverToSubscribers();
    registry.push (0, 0, 3.002f);
    EXPECT_FALSE (registry.hasUndelivered());
}

namespace
{

// A block of a sine of `amplitude` at `hz` (48 kHz) from `phase`, both
// channels; with `nanAt` >= 0 one sample is NaN.
std::unique_ptr<MRVAudioBuffer<double>> sineBlock (double amplitude, double hz, double phase, unsigned frames,
                                                   int nanAt = -1)
{
    auto owned = std::make_unique<MRVAudioBuffer<double>> (2, frames);
    auto& block = *owned;
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < frames; ++i)
            block.getChannel (c)[i] = amplitude * std::sin (phase + 2.0 * M_PI * hz * i / 48000.0);
    if (nanAt >= 0) block.getChannel (1)[nanAt] = std::numeric_limits<double>::quiet_NaN();
    return owned;
}

struct BlockCase
{
    const char* what;
    std::vector<float> steps;
    double amplitude, phase;
    unsigned frames;
    int nanAt;
    bool asks;
};

} // namespace

// A level view that draws each block's peak: blocks of a steady tone (other
// phases, other lengths) peak within its step and ask for nothing, though
// their mean square differs by more; a louder block, silence, a NaN ask.
TEST (MeterMessagingSteps, BlocksAskOnlyWhenTheirPeakOrMeanSquareMovesAStep)
{
    const std::vector<float> peakOnly { 0.1f, infinity };
    const BlockCase cases[] {
        { "the same tone from another phase", peakOnly, 0.5, 1.3, 512, -1, false },
        { "the same tone, a shorter block", peakOnly, 0.5, 2.1, 300, -1, false },
        { "0.2 dB louder", peakOnly, 0.5 * std::pow (10.0, 0.2 / 20.0), 0.0, 512, -1, true },
        { "0.05 dB softer", peakOnly, 0.5 * std::pow (10.0, -0.05 / 20.0), 0.7, 512, -1, false },
        { "silence", peakOnly, 0.0, 0.0, 512, -1, true },
        { "a NaN", peakOnly, 0.5, 1.3, 512, 100, true },
        { "another phase, the mean square compared to 0.1 dB", { 0.1f, 0.1f }, 0.5, 1.3, 512, -1, true },
        { "another phase, no steps", {}, 0.5, 1.3, 512, -1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MeterMessaging registry { 1 };
        ASSERT_TRUE (registry.subscribe<MRVAudioBufferMeter<double>> (0, [] (const MeterData&) {}, 2u, 512u,
                                                                      { .steps = c.steps }));
        registry.resume();
        // 220 Hz: 2.35 periods a block, whose mean square depends on the
        // phase by more than 0.1 dB while the peak stays within it.
        registry.push (0, 0, *sineBlock (0.5, 220.0, 0.0, 512), 512);
        registry.deliverToSubscribers();
        registry.push (0, 0, *sineBlock (c.amplitude, 220.0, c.phase, c.frames, c.nanAt), c.frames);
        EXPECT_EQ (registry.hasUndelivered(), c.asks);
    }
}

// A view off screen has nothing to redraw: its readings queue and ask for
// no frame until it is shown again.
TEST_F (PointMeter, ReadingsForAViewOffScreenAskForNothing)
{
    const auto shown = std::make_shared<std::atomic<bool>> (false);
    subscribe ({ .shown = shown });
    registry.resume();
    registry.push (0, 0, 1.0f);
    registry.push (0, 0, 2.0f);
    EXPECT_FALSE (registry.hasUndelivered());
    shown->store (true);
    registry.push (0, 0, 3.0f);
    EXPECT_TRUE (registry.hasUndelivered());
    registry.deliverToSubscribers();
    EXPECT_EQ (received, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
}
