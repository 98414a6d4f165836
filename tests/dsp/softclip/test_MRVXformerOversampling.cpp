#include "dsp/softclip/MRVXformerOversampling.h"

#include "tests/dsp/softclip/SoftClipReference.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace test_MRVXformerOversampling
{

namespace
{

using namespace softclip_test;
using MRVSoftClip::XFadeData;
using MRVSoftClip::XformerOversampling;

MRVAudioSetup setupOf (unsigned block, double rate, unsigned channels,
                       std::shared_ptr<MRVResetter> resetter = std::make_shared<MRVResetter>())
{
    return MRVAudioSetup { block, rate, std::move (resetter), channels };
}

const XFadeData bypass = MRVSoftClip::curveStateOf (defaultSoftClipMode);
const XFadeData chino = MRVSoftClip::curveStateOf (softClipModes[0]);
const XFadeData detroit = MRVSoftClip::curveStateOf (softClipModes[2]);
const XFadeData melbourn = MRVSoftClip::curveStateOf (softClipModes[3]);

TEST (XformerOversampling, FactorByRate)
{
    struct Row
    {
        double rate;
        bool oversampled;
        unsigned factor;
    };
    const Row rows[] = {
        { 44100, false, 1 },  { 48000, false, 1 },  { 192000, false, 1 }, // host rate: no oversampling
        { 88200, true, 16 },  { 96000, true, 16 },                        // HQ at a 44.1 / 48 kHz host
        { 176400, true, 8 },  { 192000, true, 8 },                        // HQ at 88.2 / 96 kHz
        { 264600, true, 5 },  { 352800, true, 4 },  { 384000, true, 4 },
        { 705600, true, 2 },  { 793800, true, 1 },                        // 9 × 88.2 kHz and beyond: none,
        { 1411200, true, 1 }, { 1536000, true, 1 }, { 2822400, true, 1 }, // never a factor of 0
    };
    for (const Row& r : rows)
        EXPECT_EQ (r.factor, MRVSoftClip::saturationOversamplingFactor (r.rate, r.oversampled))
            << r.rate << (r.oversampled ? " oversampled" : "");
}

TEST (XformerOversampling, AtTheHostRateItIsAPassage)
{
    const auto main = setupOf (256, 48000, 2);
    XformerOversampling x (main, 0);
    EXPECT_FALSE (x.mEnabled);
    EXPECT_EQ (1u, x.mFactor);
    EXPECT_EQ (nullptr, x.mResampler);
    EXPECT_FALSE (x.mDryDelay.isPrepared());
    EXPECT_EQ (0, x.getLatency());
    EXPECT_EQ (main.blockSize, x.mOversampledSetup.blockSize);
    EXPECT_EQ (main.sampleRate, x.mOversampledSetup.sampleRate);
    EXPECT_EQ (main.resetter, x.mOversampledSetup.resetter);
    EXPECT_EQ (main.channelCount, x.mOversampledSetup.channelCount);
    EXPECT_EQ (0u, x.mResamplerScratch.getNumChannels());
    EXPECT_EQ (256u, x.mOversampledGainB.getNumFrames());

    // In the DSP's reset list; the crossfade's weight is not.
    const auto& entries = main.resetter->entries();
    EXPECT_NE (entries.end(), std::find (entries.begin(), entries.end(), &x));
    EXPECT_EQ (entries.end(), std::find (entries.begin(), entries.end(), &x.mCurveFade.weight()));

    // Starts on the bypassed curve, with a 100 ms crossfade.
    EXPECT_EQ (bypass, x.mCurveFade.getCurrent());
    EXPECT_EQ (100.0, x.mCurveFade.getFadeTime());
}

// HQ at a 48 kHz host: the DSP runs at 96 kHz, the stage at 16 × that.
TEST (XformerOversampling, InHQModeTheStageRunsSixteenTimesFaster)
{
    const auto main = setupOf (128, 96000, 2);
    XformerOversampling x (main, 2);
    EXPECT_TRUE (x.mEnabled);
    EXPECT_EQ (16u, x.mFactor);
    ASSERT_NE (nullptr, x.mResampler);
    EXPECT_EQ (2048u, x.mOversampledSetup.blockSize);
    EXPECT_EQ (1536000.0, x.mOversampledSetup.sampleRate);
    EXPECT_EQ (main.resetter, x.mOversampledSetup.resetter);
    EXPECT_EQ (2048u, x.getOversampledBlockSize());
    EXPECT_EQ (2048u, x.mResamplerScratch.getNumFrames());
    EXPECT_EQ (2u, x.mOversampledDetector.getNumChannels());
    EXPECT_GT (x.getLatency(), 0);
    EXPECT_EQ (x.mResampler->getLatency(), x.getLatency());
    EXPECT_TRUE (x.mDryDelay.isPrepared());
    EXPECT_EQ ((unsigned) x.getLatency(), x.mDryDelay.getMaxDelay());
    EXPECT_EQ ((unsigned) x.getLatency(), x.mDryDelay.getBaseDelay());
}

// The curve crossfade as a table of events and the state after each: a
// change offered during a fade waits until the fade has ended; offering
// what is already in force, or already on its way, starts nothing.
TEST (XformerOversampling, CurveCrossfadeStateTable)
{
    // 48 kHz, 480-frame blocks: 100 ms is ten blocks.
    XformerOversampling x (setupOf (480, 48000, 1), 0);
    x.mOversampledDetector.clear (480);
    std::vector<double> u (480), v (480);
    auto block = [&] { x.computeClipGains (1, 480, u.data(), v.data()); };
    block(); // the first block after construction disarms its jump

    enum Action
    {
        offerChino,
        offerDetroit,
        offerBypass,
        runBlock,
    };
    struct Row
    {
        Action action;
        int repeat;
        const XFadeData* current;
        const XFadeData* target; // the fade's, while one runs
        bool fading;
        bool pending;
        // The fade position at the end of the block, on the easing's
        // smoothstep 3u² − 2u³ (u = elapsed / 100 ms); < 0: not checked.
        double weight;
        const char* what;
    };
    const Row rows[] = {
        { offerBypass, 1, &bypass, nullptr, false, false, 0, "the current state again: nothing" },
        { offerChino, 1, &bypass, nullptr, false, true, 0, "a new state waits for the next block" },
        { runBlock, 1, &bypass, &chino, true, false, 0.028, "the fade starts" },
        { offerChino, 1, &bypass, &chino, true, false, -1, "the fade's own target: nothing" },
        { runBlock, 3, &bypass, &chino, true, false, 0.352, "40 ms into the fade" },
        { offerDetroit, 1, &bypass, &chino, true, true, -1, "a second change within 100 ms waits" },
        { runBlock, 6, &bypass, &chino, true, true, 1, "100 ms: the new curve is in full" },
        { runBlock, 1, &bypass, &chino, true, true, 1, "the position stands at 1 for a block" },
        { runBlock, 1, &chino, nullptr, false, true, 0, "then the fade ends" },
        { runBlock, 1, &chino, &detroit, true, false, 0.028, "and the waiting change fades in" },
        { offerChino, 1, &chino, &detroit, true, true, -1, "a change back also waits" },
        { offerDetroit, 1, &chino, &detroit, true, true, -1, "and the latest offer is what waits" },
        { runBlock, 11, &detroit, nullptr, false, true, 0, "Detroit is in force" },
        { runBlock, 1, &detroit, &detroit, true, false, -1, "the waiting offer fades to what is in force" },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE (r.what);
        for (int i = 0; i < r.repeat; ++i)
            switch (r.action)
            {
                case offerChino: x.mCurveFade.setState (chino); break;
                case offerDetroit: x.mCurveFade.setState (detroit); break;
                case offerBypass: x.mCurveFade.setState (bypass); break;
                case runBlock: block(); break;
            }
        EXPECT_EQ (*r.current, x.mCurveFade.getCurrent());
        EXPECT_EQ (r.fading, x.mCurveFade.isTransitioning());
        EXPECT_EQ (r.pending, x.mCurveFade.isPending());
        if (r.target != nullptr)
        {
            EXPECT_EQ (*r.target, x.mCurveFade.getNext());
        }
        if (r.weight >= 0)
        {
            EXPECT_NEAR (r.weight, x.mCurveFade.weight().getOutput(), 1e-12);
        }
    }
}

// While a fade runs the gains move from the old curve's to the new one's
// along the fade's rendered position, sample by sample; the weight covers
// 0 → 1 in 100 ms at the stage's rate.
TEST (XformerOversampling, GainsFollowTheFadePosition)
{
    const unsigned B = 480;
    XformerOversampling x (setupOf (B, 48000, 2), 0);
    std::vector<double> u (B), v (B);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < B; ++i)
            x.mOversampledDetector.getChannel (c)[i] = (c == 0 ? 0.9 : -0.4) * std::sin (0.05 * i + c);
    x.computeClipGains (2, B, u.data(), v.data());

    auto gainsOf = [&] (const XFadeData& s, unsigned c) {
        std::vector<double> g (B);
        MRVSoftClip::computeClipGain (x.mOversampledDetector.getChannel (c), g.data(), B, s, u.data(), v.data());
        return g;
    };
    const std::vector<double> fromChino[] = { gainsOf (chino, 0), gainsOf (chino, 1) };
    const std::vector<double> toMelbourn[] = { gainsOf (melbourn, 0), gainsOf (melbourn, 1) };

    x.mCurveFade.jumpTo (chino);
    x.mCurveFade.setState (melbourn);
    unsigned rampingSamples = 0;
    for (int b = 0; b < 12; ++b)
    {
        x.computeClipGains (2, B, u.data(), v.data());
        const auto& w = x.mCurveFade.weight();
        rampingSamples += w.isRamping() ? B : 0;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < B; ++i)
            {
                const LD t = x.mCurveFade.isTransitioning() ? (LD) w.getBuffer()[i] : 0.0L;
                const auto& to = x.mCurveFade.isTransitioning() ? toMelbourn[c] : fromChino[c];
                const LD expected =
                    b == 11 ? (LD) toMelbourn[c][i] : (LD) fromChino[c][i] + t * ((LD) to[i] - (LD) fromChino[c][i]);
                ASSERT_NEAR (expected, (LD) x.mOversampledGainA.getChannel (c)[i], 4e-16L)
                    << "block " << b << ", channel " << c << ", sample " << i;
            }
    }
    EXPECT_EQ (4800u, rampingSamples);
    EXPECT_EQ (melbourn, x.mCurveFade.getCurrent());
}

// After a reset the next fade switches at once (its weight jumps to 1) and
// ends in the block after; the states themselves survive the reset.
TEST (XformerOversampling, ResetMakesTheNextFadeJump)
{
    XformerOversampling x (setupOf (64, 48000, 1), 0);
    std::vector<double> u (64), v (64);
    for (unsigned i = 0; i < 64; ++i)
        x.mOversampledDetector.getChannel (0)[i] = 0.01 * i - 0.3;
    x.computeClipGains (1, 64, u.data(), v.data());
    x.mCurveFade.jumpTo (detroit);
    x.computeClipGains (1, 64, u.data(), v.data());

    x.reset();
    EXPECT_EQ (detroit, x.mCurveFade.getCurrent());
    x.mCurveFade.setState (chino);
    x.computeClipGains (1, 64, u.data(), v.data());
    EXPECT_TRUE (x.mCurveFade.isTransitioning());
    EXPECT_FALSE (x.mCurveFade.weight().isRamping());
    std::vector<double> g (64);
    MRVSoftClip::computeClipGain (x.mOversampledDetector.getChannel (0), g.data(), 64, chino, u.data(), v.data());
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (g[i], x.mOversampledGainA.getChannel (0)[i]) << i;
    x.computeClipGains (1, 64, u.data(), v.data());
    EXPECT_FALSE (x.mCurveFade.isTransitioning());
    EXPECT_EQ (chino, x.mCurveFade.getCurrent());
}

// The HQ path end to end: a burst on the detector dips the clip gain, which
// comes back from the oversampled rate late by the converters' latency; the
// dry signal, delayed by the same latency, meets it. A bypassed curve comes
// back as a gain of 1.
TEST (XformerOversampling, HQGainAndDrySignalLineUp)
{
    const unsigned B = 128, channels = 2;
    XformerOversampling x (setupOf (B, 96000, channels), 2);
    const int latency = x.getLatency();
    const unsigned total = 16 * B, burstAt = 700;
    std::vector<double> u (x.getOversampledBlockSize()), v (x.getOversampledBlockSize());
    MRVAudioBuffer<double> detector (channels, B), gain (channels, B), dry (channels, B);

    for (const XFadeData* curve : { &bypass, &detroit })
    {
        SCOPED_TRACE (curve == &bypass ? "bypassed" : "Detroit");
        x.reset();
        x.mCurveFade.jumpTo (*curve);
        std::vector<double> gains, drys;
        for (unsigned start = 0; start < total; start += B)
        {
            for (unsigned c = 0; c < channels; ++c)
                for (unsigned i = 0; i < B; ++i)
                {
                    const unsigned k = start + i;
                    // A 2 kHz tone, with a burst 40 dB louder for 64 samples.
                    const double level = (k >= burstAt && k < burstAt + 64) ? 1.0 : 0.01;
                    detector.getChannel (c)[i] = dry.getChannel (c)[i] = level * std::sin (2 * pi * 2000 * k / 96000);
                }
            const unsigned up = x.upsampleDetector (detector, B);
            ASSERT_EQ (16 * B, up);
            x.computeClipGains (channels, up, u.data(), v.data());
            x.downsampleClipGain (gain, up, B);
            x.alignDry (dry, B);
            gains.insert (gains.end(), gain.getChannel (1), gain.getChannel (1) + B);
            drys.insert (drys.end(), dry.getChannel (1), dry.getChannel (1) + B);
        }
        // The dry signal is delayed exactly.
        for (unsigned k = 0; k < total; ++k)
        {
            const double level = (k >= burstAt + latency && k < burstAt + latency + 64) ? 1.0 : 0.01;
            const double expected =
                k < (unsigned) latency ? 0.0 : level * std::sin (2 * pi * 2000 * (k - latency) / 96000);
            ASSERT_EQ (expected, drys[k]) << k;
        }
        for (double g : gains)
            ASSERT_GE (g, 0.0);
        if (curve == &bypass)
        {
            for (unsigned k = 2 * (unsigned) latency; k < total; ++k)
                ASSERT_NEAR (1.0, gains[k], 1e-4) << k;
        }
        else
        {
            // The gain's lowest point falls inside the delayed burst, and
            // away from it the quiet tone passes with about unity gain. (The
            // gain rises from 0 while the converters fill after the reset,
            // when the delayed dry signal is still silent.)
            const auto settled = gains.begin() + 2 * latency;
            const auto lowest = (unsigned) (std::min_element (settled, gains.end()) - gains.begin());
            EXPECT_GE (lowest, burstAt + latency);
            EXPECT_LT (lowest, burstAt + latency + 64);
            EXPECT_LT (gains[lowest], 0.9);
            EXPECT_NEAR (1.0, gains[burstAt + latency - 40], 0.05);
            EXPECT_NEAR (1.0, gains[burstAt + latency + 200], 0.05);
        }
    }
}

// A block longer than the converters take yields no frames and leaves the
// clip gain as it was, instead of throwing on the audio thread.
TEST (XformerOversampling, TooLongABlockProducesNothing)
{
    XformerOversampling x (setupOf (64, 96000, 1), 2);
    MRVAudioBuffer<double> detector (1, 65), gain (1, 65);
    gain.getChannel (0)[0] = 0.25;
    EXPECT_EQ (0u, x.upsampleDetector (detector, 65));
    x.downsampleClipGain (gain, 0, 65);
    EXPECT_EQ (0.25, gain.getChannel (0)[0]);
}

TEST (XformerOversampling, BlocksAllocateNothing)
{
    for (unsigned factor : { 0u, 2u })
    {
        SCOPED_TRACE (factor);
        const unsigned B = 96;
        XformerOversampling x (setupOf (B, 88200, 2), factor);
        std::vector<double> u (x.getOversampledBlockSize()), v (x.getOversampledBlockSize());
        MRVAudioBuffer<double> detector (2, B), gain (2, B), dry (2, B);
        for (unsigned i = 0; i < B; ++i)
            detector.getChannel (0)[i] = detector.getChannel (1)[i] = std::sin (0.1 * i);
        auto run = [&] (unsigned n) {
            const unsigned up = x.upsampleDetector (detector, n);
            x.computeClipGains (2, up, u.data(), v.data());
            x.downsampleClipGain (gain, up, n);
            x.alignDry (dry, n);
        };
        run (B);
        x.mCurveFade.setState (chino);
        const auto allocations = test_support::allocationsDuring ([&] {
            for (unsigned n : { B, 17u, B, 1u, B })
                run (n);
            x.mCurveFade.setState (melbourn);
            for (int b = 0; b < 60; ++b)
                run (B);
            x.reset();
            run (B);
        });
        EXPECT_EQ (0u, allocations);
    }
}

} // namespace

} // namespace test_MRVXformerOversampling
