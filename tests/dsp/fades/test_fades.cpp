#include "dsp/fades/MRVBypassMixer.h"
#include "dsp/fades/MRVCrossfaded.h"
#include "dsp/fades/MRVFaded.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace
{

using LD = long double;

LD smoothstep (LD u)
{
    u = std::min<LD> (1, u);
    return u * u * (3 - 2 * u);
}

TEST (Crossfaded, StateRequests)
{
    MRVCrossfaded<double, bool> x (16, 48000.0, MRVCrossfaded<double, bool>::linear);
    EXPECT_EQ (100.0, x.getFadeTime());
    x.advance (16); // a first block: the weight has been rendered once

    // The same state again while idle: nothing.
    x.setState (false);
    EXPECT_FALSE (x.isPending());

    // A state and its opposite before the next advance: the last one is
    // requested, and a transition to the current state still runs.
    x.setState (true);
    x.setState (false);
    EXPECT_TRUE (x.isPending());
    EXPECT_FALSE (x.getRequested());
    x.advance (16);
    EXPECT_TRUE (x.isTransitioning());
    EXPECT_FALSE (x.getNext());

    // jumpTo ends everything at once.
    x.jumpTo (true);
    EXPECT_FALSE (x.isTransitioning());
    EXPECT_FALSE (x.isPending());
    EXPECT_TRUE (x.getCurrent());
    EXPECT_EQ (0.0, x.weight().getOutput());
}

TEST (Crossfaded, JumpsWithoutFadeTimeOrBeforeTheFirstBlock)
{
    struct Row
    {
        bool processFirst;
        double fadeTime;
    };
    for (const Row r : { Row { false, 100 }, Row { true, 0 } })
    {
        MRVCrossfaded<float, std::pair<double, bool>> x (8, 44100.0, MRVCrossfaded<float, bool>::equalPower);
        x.setFadeTime ((float) r.fadeTime);
        if (r.processFirst) x.advance (8);
        x.setState ({ 2.0, true });
        x.advance (8);
        EXPECT_TRUE (x.isTransitioning());
        EXPECT_EQ (1.0f, x.weight().getOutput()) << "the weight jumps to 1";
        x.advance (8); // renders the weight steady at 1
        x.advance (8);
        EXPECT_FALSE (x.isTransitioning());
        EXPECT_EQ (2.0, x.getCurrent().first);
        EXPECT_EQ (0.0f, x.weight().getOutput());
    }
}

// A request made while a crossfade runs waits for its end: the running fade
// keeps its target and its weight rises without a break.
TEST (Crossfaded, RequestsDuringATransitionWait)
{
    MRVCrossfaded<double, int> x (10, 1000.0, MRVCrossfaded<double, int>::linear);
    x.setFadeTime (50); // 50 samples
    x.advance (10);
    x.setState (1);
    std::vector<double> v;
    int blocks = 0;
    for (; blocks < 20; ++blocks)
    {
        if (blocks == 2) x.setState (2);
        x.advance (10);
        if (! x.isTransitioning()) break;
        EXPECT_EQ (1, x.getNext());
        v.insert (v.end(), x.weight().getBuffer(), x.weight().getBuffer() + 10);
    }
    EXPECT_EQ (1, x.getCurrent());
    ASSERT_EQ (60u, v.size()); // 50 ramping + one block steady at 1
    for (unsigned k = 1; k <= v.size(); ++k)
        ASSERT_NEAR ((double) smoothstep ((LD) k / 50), v[k - 1], 1e-12) << k;
    EXPECT_TRUE (x.isPending());
    x.advance (10);
    EXPECT_TRUE (x.isTransitioning());
    EXPECT_EQ (2, x.getNext());
}

// Fade-out, switch in the block after the gain reached 0, fade-in; the
// envelope follows the smoothed value's curve in both directions.
TEST (Faded, FadesOutSwitchesAndFadesIn)
{
    const unsigned n = 10;
    MRVFaded<double, bool> f (n, 1000.0); // 100 ms: 100 samples per fade
    EXPECT_EQ (0.0, f.gain().getOutput()) << "a new fader starts silent";

    // Its first block opens it at once, change or not.
    f.advance (n);
    EXPECT_TRUE (f.switchedThisBlock());
    EXPECT_EQ (1.0, f.gain().getOutput());
    EXPECT_FALSE (f.isTransitioning());
    f.advance (n);
    EXPECT_FALSE (f.switchedThisBlock());

    f.setState (true);
    std::vector<double> g;
    std::vector<bool> current, switched;
    for (int block = 0; block < 25; ++block)
    {
        f.advance (n);
        g.insert (g.end(), f.gain().getBuffer(), f.gain().getBuffer() + n);
        current.push_back (f.getCurrent());
        switched.push_back (f.switchedThisBlock());
    }
    // Blocks 0-9 fade out, 10-19 fade in (the switch at the start of 10),
    // 20 renders the gain steady at 1, 21 ends the transition.
    for (unsigned k = 1; k <= 100; ++k)
    {
        ASSERT_NEAR ((double) (1 - smoothstep ((LD) k / 100)), g[k - 1], 1e-12) << k;
        ASSERT_NEAR ((double) smoothstep ((LD) k / 100), g[100 + k - 1], 1e-12) << k;
    }
    for (int block = 0; block < 25; ++block)
    {
        EXPECT_EQ (block >= 10, current[(std::size_t) block]) << block;
        EXPECT_EQ (block == 10, switched[(std::size_t) block]) << block;
    }
    EXPECT_FALSE (f.isTransitioning());
    EXPECT_EQ (MRVFadeInFadeOut<double>::fullyIn, f.envelope().phase);
}

struct Signals
{
    std::vector<std::vector<float>> in, processed;
};

// Runs the mixer block by block on (in, processed), switching power off at
// block `offAt` and on again at `onAt`; returns the output per channel.
std::vector<std::vector<float>> runBypass (MRVBypassMixer& mixer, unsigned channels, unsigned inChannels,
                                           const Signals& s, unsigned n, unsigned blocks, unsigned latency,
                                           unsigned offAt, unsigned onAt)
{
    MRVAudioBuffer<float> in (inChannels, n), out (channels, n);
    std::vector<std::vector<float>> result (channels);
    for (unsigned b = 0; b < blocks; ++b)
    {
        if (b == offAt) mixer.setProcessed (false);
        if (b == onAt) mixer.setProcessed (true);
        for (unsigned c = 0; c < inChannels; ++c)
            std::copy_n (s.in[c].begin() + b * n, n, in.getChannel (c));
        for (unsigned c = 0; c < channels; ++c)
            std::copy_n (s.processed[c].begin() + b * n, n, out.getChannel (c));
        mixer.prepare (in, n);
        mixer.mix (out, n, latency);
        for (unsigned c = 0; c < channels; ++c)
            result[c].insert (result[c].end(), out.getChannel (c), out.getChannel (c) + n);
    }
    return result;
}

// With a processed signal of 0 and a dry signal of 1 the output is the fade
// curve itself: it lasts the fade time, and its shape is the smoothstep.
TEST (BypassMixer, TheFadeLastsTheFadeTime)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        const unsigned n = 256, blocks = 60, fadeSamples = (unsigned) std::ceil (fs * 0.05);
        MRVBypassMixer mixer ({ .blockSize = n, .sampleRate = fs, .channelCount = 2 }, 0);
        mixer.fade().setFadeTime (50);
        mixer.fade().jumpTo (true);
        Signals s;
        s.in.assign (2, std::vector<float> (n * blocks, 1.0f));
        s.processed.assign (2, std::vector<float> (n * blocks, 0.0f));
        const auto out = runBypass (mixer, 2, 2, s, n, blocks, 0, 2, 30);

        for (unsigned c = 0; c < 2; ++c)
        {
            unsigned off = 0, on = 0;
            for (unsigned t = 0; t < n * blocks; ++t)
            {
                const float y = out[c][t];
                if (t < 2 * n)
                    ASSERT_EQ (0.0f, y);
                else if (t < 30 * n)
                {
                    off += y > 0 && y < 1;
                    ASSERT_NEAR ((double) smoothstep ((LD) (t - 2 * n + 1) / fadeSamples), y, 1e-6) << t;
                }
                else
                {
                    on += y > 0 && y < 1;
                    ASSERT_NEAR ((double) (1 - smoothstep ((LD) (t - 30 * n + 1) / fadeSamples)), y, 1e-6) << t;
                }
            }
            // Every sample of the fade but its last (which sits on the end) lies between.
            EXPECT_EQ (fadeSamples - 1, off) << fs;
            EXPECT_EQ (fadeSamples - 1, on) << fs;
        }
    }
}

// After the fade to bypass the output is the input delayed by the latency,
// exactly; during the fades, the mix of the processed signal and that
// delayed input.
TEST (BypassMixer, BypassedOutputIsTheInputDelayedByTheLatency)
{
    const unsigned n = 64, blocks = 40, latency = 37, fadeSamples = 480; // 10 ms at 48 kHz
    MRVBypassMixer mixer ({ .blockSize = n, .sampleRate = 48000.0, .channelCount = 2 }, 100);
    mixer.fade().setFadeTime (10);
    mixer.fade().jumpTo (true);
    Signals s;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-1, 1);
    s.in.assign (2, std::vector<float> (n * blocks));
    s.processed.assign (2, std::vector<float> (n * blocks));
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned t = 0; t < n * blocks; ++t)
        {
            s.in[c][t] = d (rng);
            s.processed[c][t] = d (rng);
        }
    const unsigned offAt = 3, onAt = 25;
    const auto out = runBypass (mixer, 2, 2, s, n, blocks, latency, offAt, onAt);

    for (unsigned c = 0; c < 2; ++c)
        for (unsigned t = 0; t < n * blocks; ++t)
        {
            const LD dry = t >= latency ? s.in[c][t - latency] : 0;
            const LD p = s.processed[c][t];
            LD v; // weight of the dry signal
            if (t < offAt * n)
                v = 0;
            else if (t < onAt * n)
                v = smoothstep ((LD) (t - offAt * n + 1) / fadeSamples);
            else
                v = 1 - smoothstep ((LD) (t - onAt * n + 1) / fadeSamples);
            const LD expected = p + v * (dry - p);
            // Exact outside the blocks in which a fade runs (in the block where
            // it ends, the samples after its end hold the curve's end value).
            const unsigned fadeBlocks = (fadeSamples + n - 1) / n;
            const bool fading =
                (t >= offAt * n && t < (offAt + fadeBlocks) * n) || (t >= onAt * n && t < (onAt + fadeBlocks) * n);
            if (! fading)
                ASSERT_EQ ((float) expected, out[c][t]) << "c " << c << " t " << t;
            else
                ASSERT_NEAR ((double) expected, out[c][t], 1e-5) << "c " << c << " t " << t;
        }
}

// Without a delay line, a one-channel input fills every output channel, when
// bypassed and while fading.
TEST (BypassMixer, OneChannelInputFeedsEveryChannel)
{
    const unsigned n = 32, blocks = 20;
    MRVBypassMixer mixer ({ .blockSize = n, .sampleRate = 1000.0, .channelCount = 1 },
                          0);               // the dry copy is one channel wide
    mixer.fade().setFadeTime (100);         // 100 samples
    mixer.fade().jumpTo (true);
    Signals s;
    s.in.assign (1, std::vector<float> (n * blocks));
    for (unsigned t = 0; t < n * blocks; ++t)
        s.in[0][t] = (float) t;
    s.processed.assign (3, std::vector<float> (n * blocks, -1.0f));
    const auto out = runBypass (mixer, 3, 1, s, n, blocks, 0, 1, 1000);
    for (unsigned c = 0; c < 3; ++c)
    {
        EXPECT_EQ (out[0], out[c]);
        for (unsigned t = 6 * n; t < n * blocks; ++t)
            ASSERT_EQ ((float) t, out[c][t]);
    }
    EXPECT_GT (out[2][n + 50], -1.0f) << "the extra channels fade too";
    EXPECT_LT (out[2][n + 50], (float) (n + 50));
}

TEST (BypassMixer, ResetClearsTheDelayAndMakesTheNextFadeJump)
{
    const unsigned n = 16;
    MRVBypassMixer mixer ({ .blockSize = n, .sampleRate = 48000.0, .channelCount = 1 }, 20);
    mixer.fade().jumpTo (true);
    MRVAudioBuffer<float> in (1, n), out (1, n);
    for (unsigned i = 0; i < n; ++i)
        in.getChannel (0)[i] = 1.0f;
    mixer.prepare (in, n);
    mixer.mix (out, n, 10);

    mixer.reset();
    in.clear (n);
    mixer.setProcessed (false);
    mixer.prepare (in, n);
    EXPECT_EQ (1.0f, mixer.fade().weight().getOutput()) << "jumped";
    for (unsigned i = 0; i < n; ++i)
        out.getChannel (0)[i] = 5.0f;
    mixer.mix (out, n, 10);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (0.0f, out.getChannel (0)[i]) << "the earlier input is gone";
}

TEST (Fades, ProcessingAllocatesNothing)
{
    const unsigned n = 128;
    MRVBypassMixer withDelay ({ .blockSize = n, .sampleRate = 48000.0, .channelCount = 2 }, 64),
        withoutDelay ({ .blockSize = n, .sampleRate = 48000.0, .channelCount = 2 }, 0);
    MRVCrossfaded<double, bool> crossfade (n, 48000.0, MRVCrossfaded<double, bool>::equalPower);
    MRVFaded<double, bool> faded (n, 48000.0);
    MRVAudioBuffer<float> mono (1, n), stereo (2, n), out (2, n);
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int b = 0; b < 200; ++b)
                   {
                       const bool on = (b / 50) % 2 == 0;
                       for (auto* m : { &withDelay, &withoutDelay })
                       {
                           m->setProcessed (on);
                           m->prepare (b % 2 ? mono : stereo, n);
                           m->mix (out, n, 50);
                       }
                       crossfade.setState (on);
                       crossfade.advance (n);
                       faded.setState (on);
                       faded.advance (n);
                   }
                   withDelay.reset();
               }));
}

} // namespace
