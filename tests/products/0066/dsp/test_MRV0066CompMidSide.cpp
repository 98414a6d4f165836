#include "products/0066/dsp/MRV0066Comp.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace test_MRV0066CompMidSide
{

namespace
{

using MidSide = MRV0066Comp::CompMidSide;

constexpr double kRate = 48000;
constexpr unsigned kBlock = 480; // 10 ms: a 100 ms fade spans ten blocks

MRVAudioSetup mainSetup() { return MRVAudioSetup { kBlock, kRate, std::make_shared<MRVResetter>(), 2 }; }

// Left and right that differ: the mid and side are both far from zero.
void fillStereo (MRVAudioBuffer<double>& b, std::size_t start, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const double t = (double) (start + i) / kRate;
        b.getChannel (0)[i] = 0.7 * std::sin (2 * std::numbers::pi * 440 * t);
        b.getChannel (1)[i] = 0.3 * std::sin (2 * std::numbers::pi * 1250 * t + 1);
    }
}

std::vector<MRVParameterState> linkParameters (float mode, float sideGainDb)
{
    std::vector<MRVParameterState> p (57);
    p[MRV0066Param::kCompLinkMode] = { mode, 0, true, false, false };
    p[MRV0066Param::kCompLinkSideGain] = { sideGainDb, 0, true, false, false };
    return p;
}

// Left/Right mode with the side at −96 dB: both detectors carry the mid,
// up to 10^(−96/20) of the side, and the main signal is not touched.
TEST (CompMidSide, SideAtMinus96LeavesTheMidInBothDetectors)
{
    auto setup = mainSetup();
    MidSide ms (setup);
    setup.resetter->resetAll(); // a new DSP is reset before use: first targets are jumped to
    ms.applyParameterChanges (linkParameters (0, -96));

    MRVAudioBuffer<double> main (2, kBlock), detector (2, kBlock), input (2, kBlock);
    const double residue = std::pow (10.0, -96.0 / 20);
    for (std::size_t block = 0; block < 20; ++block)
    {
        fillStereo (input, block * kBlock, kBlock);
        fillStereo (main, block * kBlock, kBlock);
        fillStereo (detector, block * kBlock, kBlock);
        ms.preStage (main, detector, kBlock);
        ms.postStage (main, detector, false, kBlock);
        ASSERT_FALSE (ms.isMidSide());
        for (unsigned i = 0; i < kBlock; ++i)
        {
            const double l = input.getChannel (0)[i], r = input.getChannel (1)[i];
            const double mid = (l + r) / 2, side = (l - r) / 2;
            ASSERT_NEAR (mid + residue * side, detector.getChannel (0)[i], 1e-15) << i;
            ASSERT_NEAR (mid - residue * side, detector.getChannel (1)[i], 1e-15) << i;
            ASSERT_EQ (l, main.getChannel (0)[i]);
            ASSERT_EQ (r, main.getChannel (1)[i]);
        }
    }
}

// Mid/Side mode: the compressor works on mid and side, the side gain
// scales only the detector's side, and the output is back in left/right.
TEST (CompMidSide, MidSideModeConvertsAndConvertsBack)
{
    auto setup = mainSetup();
    MidSide ms (setup);
    setup.resetter->resetAll();
    ms.applyParameterChanges (linkParameters (1, -6));
    const double g = std::pow (10.0, -6.0 / 20);

    MRVAudioBuffer<double> main (2, kBlock), detector (2, kBlock), input (2, kBlock);
    for (std::size_t block = 0; block < 5; ++block)
    {
        fillStereo (input, block * kBlock, kBlock);
        fillStereo (main, block * kBlock, kBlock);
        fillStereo (detector, block * kBlock, kBlock);
        ms.preStage (main, detector, kBlock);
        ASSERT_TRUE (ms.isMidSide()) << "the first block takes the requested mode at once";
        for (unsigned i = 0; i < kBlock; ++i)
        {
            const double l = input.getChannel (0)[i], r = input.getChannel (1)[i];
            ASSERT_NEAR ((l + r) / 2, main.getChannel (0)[i], 1e-16);
            ASSERT_NEAR ((l - r) / 2, main.getChannel (1)[i], 1e-16);
            ASSERT_NEAR ((l + r) / 2, detector.getChannel (0)[i], 1e-16);
            ASSERT_NEAR (g * (l - r) / 2, detector.getChannel (1)[i], 1e-15);
        }
        ms.postStage (main, detector, false, kBlock);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < kBlock; ++i)
                ASSERT_NEAR (input.getChannel (c)[i], main.getChannel (c)[i], 1e-15);
        ASSERT_NEAR (g * (input.getChannel (0)[7] - input.getChannel (1)[7]) / 2, detector.getChannel (1)[7], 1e-15)
            << "the detector stays mid/side unless it is being listened to";
    }

    // Listening to the detector converts it back too.
    fillStereo (main, 0, kBlock);
    fillStereo (detector, 0, kBlock);
    ms.preStage (main, detector, kBlock);
    ms.postStage (main, detector, true, kBlock);
    fillStereo (input, 0, kBlock);
    const double l = input.getChannel (0)[9], r = input.getChannel (1)[9];
    EXPECT_NEAR ((l + r) / 2 + g * (l - r) / 2, detector.getChannel (0)[9], 1e-15);
    EXPECT_NEAR ((l + r) / 2 - g * (l - r) / 2, detector.getChannel (1)[9], 1e-15);
}

// A mode switch fades the stage out over 100 ms, switches in the block after
// it reached silence and fades back in over 100 ms. Pre- and post-stage both
// apply the fade, so a signal passing straight through is scaled by its
// square.
TEST (CompMidSide, ModeSwitchFadesOutAndInOverAHundredMilliseconds)
{
    for (const bool afterReset : { false, true })
    {
        SCOPED_TRACE (afterReset);
        auto setup = mainSetup();
        MidSide ms (setup);
        setup.resetter->resetAll();
        ms.applyParameterChanges (linkParameters (0, 0));
        MRVAudioBuffer<double> main (2, kBlock), detector (2, kBlock);
        auto runBlock = [&] {
            for (unsigned c = 0; c < 2; ++c)
            {
                std::fill (main.getChannel (c), main.getChannel (c) + kBlock, 1.0);
                std::fill (detector.getChannel (c), detector.getChannel (c) + kBlock, 1.0);
            }
            ms.preStage (main, detector, kBlock);
            ms.postStage (main, detector, false, kBlock);
        };
        for (int b = 0; b < 3; ++b)
            runBlock();
        if (afterReset) setup.resetter->resetAll();

        ms.requestMidSide (true);
        std::vector<double> fade, out;
        std::vector<bool> midSide;
        for (int b = 0; b < 30; ++b)
        {
            runBlock();
            const double* f = ms.modeSwitch().gain().getBuffer();
            for (unsigned i = 0; i < kBlock; ++i)
            {
                const double v = ms.modeSwitch().gain().isRamping() ? f[i] : ms.modeSwitch().gain().getOutput();
                fade.push_back (v);
                // Mid of a DC of 1 on both channels is 1, its side 0: back in
                // left/right the output is the fade squared on both channels.
                out.push_back (main.getChannel (0)[i]);
                ASSERT_NEAR (v * v, main.getChannel (0)[i], 1e-15) << b << " " << i;
                ASSERT_NEAR (v * v, main.getChannel (1)[i], 1e-15) << b << " " << i;
            }
            midSide.push_back (ms.isMidSide());
        }

        // Silence at 100 ms (at once after a reset), Mid/Side from the block
        // after, full level again 100 ms after the switch.
        const std::size_t silentAt = (std::size_t) (std::find (fade.begin(), fade.end(), 0.0) - fade.begin());
        const std::size_t expectedSilence = afterReset ? 0 : 4800;
        EXPECT_NEAR ((double) expectedSilence, (double) silentAt, 1.0);
        const std::size_t switchBlock = silentAt / kBlock + 1;
        for (std::size_t b = 0; b < midSide.size(); ++b)
            EXPECT_EQ (b >= switchBlock, (bool) midSide[b]) << b;
        const std::size_t fullAt =
            (std::size_t) (std::find (fade.begin() + (long) silentAt, fade.end(), 1.0) - fade.begin());
        EXPECT_NEAR ((double) (switchBlock * kBlock + 4800), (double) fullAt, 1.0);
        for (std::size_t i = 1; i < silentAt; ++i)
            ASSERT_LE (fade[i], fade[i - 1]) << "fading out smoothly";
        EXPECT_EQ (1.0, fade.back());
    }
}

TEST (CompMidSide, BlocksAllocateNothing)
{
    auto setup = mainSetup();
    MidSide ms (setup);
    MRVAudioBuffer<double> main (2, kBlock), detector (2, kBlock);
    fillStereo (main, 0, kBlock);
    fillStereo (detector, 0, kBlock);
    auto p = linkParameters (0, 0);
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int b = 0; b < 60; ++b)
                   {
                       p[MRV0066Param::kCompLinkMode].value = (float) ((b / 20) % 2);
                       p[MRV0066Param::kCompLinkSideGain].value = (float) -b;
                       ms.applyParameterChanges (p);
                       ms.preStage (main, detector, kBlock);
                       ms.postStage (main, detector, b % 2 == 0, kBlock);
                   }
                   setup.resetter->resetAll();
               }));
}

} // namespace

} // namespace test_MRV0066CompMidSide
