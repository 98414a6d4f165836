#include "dsp/softclip/MRVSectionMeterFeed.h"

#include "dsp/meters/MeterMessaging.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr unsigned B = 96;
constexpr double rate = 48000;

// A registry that someone listens to, so the feed runs.
struct Watched
{
    MeterMessaging registry { 10 };
    Watched()
    {
        registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
            6, [] (const MeterData&) {}, 1u, B);
        registry.resume();
    }
};

// Block `index` of a clipped sine, phase-continuous across blocks.
struct Block
{
    MRVAudioBuffer<double> in { 1, B }, out { 1, B };
    explicit Block (int index)
    {
        for (unsigned i = 0; i < B; ++i)
        {
            in.getChannel (0)[i] = 0.8 * std::sin (0.021 * (index * (int) B + (int) i));
            out.getChannel (0)[i] = std::tanh (2.5 * in.getChannel (0)[i]);
        }
    }
};

struct Section
{
    MRVAnalogTHD<float> thd { MRVAudioSetup { B, rate, nullptr, 1 } };
    MRVSoftClipCapture capture { rate, B, 1 };
    MRVSectionMeterFeed feed;

    void block (MeterMessaging* registry, int index, bool driveSelected, bool selectionChanged)
    {
        const Block b (index);
        feed.beforeGain (registry, capture, thd, b.in, B, driveSelected, selectionChanged);
        feed.afterGain (capture, thd, b.out, B, 7, 6);
    }
};

// The same blocks straight into a meter, restarted where the caller says.
void feedDirect (MRVAnalogTHD<float>& thd, int index, bool restart)
{
    const Block b (index);
    thd.processInput (b.in, B, restart);
    thd.processOutput (b.out, B);
}

bool sameReading (const MRVAnalogTHD<float>& a, const MRVAnalogTHD<float>& b)
{
    for (unsigned i = 0; i < B; ++i)
        if (a.getResult().getChannel (0)[i] != b.getResult().getChannel (0)[i]) return false;
    return true;
}

} // namespace

// The distortion meter restarts (re-primes its windows) on its first block,
// after any block it was not fed, and when the VU mode changed; while it is
// fed without a change it carries its windows on. Each case is checked
// against a meter restarted by hand, and against one restarted the other
// way, so that the case shows the flag matters.
TEST (SectionMeterFeed, DistortionMeterRestartsAfterAGapOrAModeChange)
{
    struct Case
    {
        const char* name;
        bool gapBeforeLast, changedOnLast, expectRestart;
    } cases[] = {
        { "fed throughout", false, false, false },
        { "one block not shown", true, false, true },
        { "mode changed", false, true, true },
    };
    for (const auto& c : cases)
    {
        Watched w;
        Section used;
        MRVAnalogTHD<float> expected { MRVAudioSetup { B, rate, nullptr, 1 } };
        MRVAnalogTHD<float> other { MRVAudioSetup { B, rate, nullptr, 1 } };
        const int last = 6;
        for (int b = 0; b < last; ++b)
        {
            const bool shown = ! (c.gapBeforeLast && b == last - 1);
            used.block (&w.registry, b, shown, false);
            if (! shown) continue;
            feedDirect (expected, b, b == 0);
            feedDirect (other, b, b == 0);
        }
        used.block (&w.registry, last, true, c.changedOnLast);
        feedDirect (expected, last, c.expectRestart);
        feedDirect (other, last, ! c.expectRestart);
        EXPECT_TRUE (sameReading (used.thd, expected)) << c.name;
        EXPECT_FALSE (sameReading (used.thd, other)) << c.name;
    }
}

// Nobody listening: the meters are left alone, whatever the VU mode says.
TEST (SectionMeterFeed, WithoutAListenerNothingIsMeasured)
{
    MeterMessaging quiet (10);
    Section s, untouched;
    for (MeterMessaging* registry : { &quiet, static_cast<MeterMessaging*> (nullptr) })
        for (int b = 0; b < 3; ++b)
            s.block (registry, b, true, false);
    EXPECT_TRUE (sameReading (s.thd, untouched.thd));
}
