#include "products/0066/dsp/MRV0066Comp.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include "tests/dsp/dynamics/HilbertKernelReference.h"
#include "tests/support/AllocationCounter.h"
#include "tests/products/0066/dsp/CompReference.h"
#include "tests/products/0066/dsp/CompRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{

using namespace MRV0066Param;
using comp_rig::Rig;
using LD = long double;

constexpr double kPi = std::numbers::pi;

double sine (double amplitude, double hz, double rate, std::size_t t, double phase = 0)
{
    return amplitude * std::sin (2 * kPi * hz / rate * (double) t + phase);
}

double toDb (double gain) { return 8.685889638065037 * std::log (gain); }

// Reproducible noise, one stream per channel.
struct Noise
{
    explicit Noise (unsigned channels, std::size_t frames, double level, unsigned seed = 1) : x (channels)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<double> d (0, level);
        for (auto& c : x)
        {
            c.resize (frames);
            for (auto& v : c)
                v = d (rng);
        }
    }
    double operator() (std::size_t t, unsigned c) const { return x[c][t]; }
    std::vector<std::vector<double>> x;
};

TEST (Comp, LatencyIsTheHilbertHalfLengthPlusThePeakWindow)
{
    struct Row
    {
        double rate;
        unsigned factor, W, L, N;
    };
    // In HQ Mode the window is rounded up to a whole number of host samples
    // (96 kHz from 48 kHz: 17 becomes 18).
    const Row rows[] = { { 44100, 0, 8, 40, 55 },   { 48000, 0, 9, 44, 59 },   { 96000, 0, 17, 87, 118 },
                         { 96000, 2, 18, 87, 118 }, { 88200, 2, 16, 80, 110 }, { 40000, 0, 7, 36, 50 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.rate << " Hz, factor " << r.factor);
        Rig rig (r.rate, 256, 2, r.factor);
        EXPECT_EQ (r.W, rig.comp->getPeakWindow());
        EXPECT_EQ (r.L, rig.comp->getAverageLength());
        EXPECT_EQ (r.N, rig.comp->getHilbertHalfLength());
        EXPECT_EQ (r.N + r.W, rig.comp->getLatencySamples());
    }
}

// Compression On/Off at Off: the mix position is 0, so neither reduction nor
// makeup reaches the output, which is the input delayed by N + W, bit for
// bit, in blocks of any length; the reported reduction is 0 while the
// detector keeps working.
TEST (Comp, CompressionOffPassesTheInputDelayedExactly)
{
    struct Row
    {
        double rate;
        unsigned W, L, N;
    };
    const Row rows[] = { { 44100, 8, 40, 55 }, { 48000, 9, 44, 59 }, { 96000, 17, 87, 118 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.rate);
        Rig rig (r.rate, 512, 2);
        rig.set (kCompressionOnOff, 0);
        rig.set (kThreshold, -40);
        rig.set (kRatio, 8);
        rig.set (kMakeupGain, 12);
        rig.set (kAttackTime, 5);
        const std::size_t total = (std::size_t) r.rate / 2;
        const Noise noise (2, total, 0.3);
        const unsigned delay = r.N + r.W;
        ASSERT_EQ (delay, rig.comp->getLatencySamples());
        ASSERT_EQ (r.L, rig.comp->getAverageLength());

        double lowestGain = 1;
        bool exact = true;
        float reported = 0;
        rig.run (total, noise,
                 [&] (std::size_t at, unsigned n) {
                     for (unsigned c = 0; c < 2; ++c)
                         for (unsigned i = 0; i < n; ++i)
                         {
                             const std::size_t t = at + i;
                             const double expected = t >= delay ? noise (t - delay, c) : 0.0;
                             exact = exact && rig.main.getChannel (c)[i] == expected;
                             lowestGain = std::min (lowestGain, rig.comp->fullGain().getChannel (c)[i]);
                         }
                     reported = std::min (reported, rig.comp->getHeldGainReduction());
                 },
                 { 512, 100, 37, 512, 1, 300 });
        EXPECT_TRUE (exact);
        EXPECT_EQ (0.0f, reported);
        EXPECT_LT (lowestGain, 0.3); // the detector would have compressed hard
    }
}

// The ratio's place in the curve and the tables, from the stage's own
// state after a block: the positions, limits and blends the product's
// description quotes, and the fade below ratio 1.5.
TEST (Comp, RatioSetsPositionCurveAndBlend)
{
    struct Row
    {
        float ratio;
        double fade, position, limit, blend;
        double positionTolerance; // the quoted digits
    };
    const Row rows[] = {
        { 1.0f, 0.0, 0.000115, 12.3395, 0.0, 5e-7 }, { 1.2f, 0.5, 0.000115, 12.3395, 0.0, 5e-7 },
        { 1.5f, 1.0, 0.000115, 12.3395, 0.0, 5e-7 }, { 3.0f, 1.0, 6.72, 22.2946, 0.0, 5e-3 },
        { 19.9f, 1.0, 20.0, 89.7014, 0.7027, 0 },    { 20.0f, 1.0, 20.0, 89.7014, 1.0, 0 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.ratio);
        const auto s = MRV0066Comp::ratioSettings (r.ratio);
        EXPECT_NEAR (r.fade, s.fade, 1e-6); // 1.2 as a float is 1.2000000477
        Rig rig (48000, 256, 1);
        rig.set (kRatio, r.ratio);
        rig.run (
            256, [] (std::size_t, unsigned) { return 0.0; }, nullptr);
        EXPECT_NEAR (r.position, rig.comp->getRatioPosition(), r.positionTolerance);
        EXPECT_NEAR (r.limit, rig.comp->getCurveLimit(), 5e-5);
        EXPECT_NEAR (r.blend, rig.comp->getLinearBlend(), 5e-5);
        EXPECT_DOUBLE_EQ (s.fade, rig.comp->ratioFade().getOutput());
    }
    // The table ends at ratio 5.9625; above it only the blend grows.
    EXPECT_NEAR (20.0, MRV0066Comp::ratioSettings (5.9625).position, 1e-3);
    EXPECT_EQ (0.0, MRV0066Comp::ratioSettings (5.9).linearBlend);
    EXPECT_GT (MRV0066Comp::ratioSettings (6.5).linearBlend, 0.0);
}

// Ratio Max is a limiter: a steady 1 kHz sine 20 dB over the threshold
// comes out at the threshold. Ratio 1 leaves the delayed input alone.
TEST (Comp, SteadySineSettlesOnTheThresholdAtRatioMax)
{
    const double rate = 48000;
    Rig rig (rate, 512, 2);
    rig.set (kThreshold, -20);
    rig.set (kRatio, 20);
    const std::size_t total = 2 * (std::size_t) rate;
    double peak = 0;
    rig.run (
        total, [&] (std::size_t t, unsigned) { return sine (1.0, 1000, rate, t); },
        [&] (std::size_t at, unsigned n) {
            if (at + n <= total - 4800) return; // the last 100 ms
            for (unsigned i = 0; i < n; ++i)
                peak = std::max (peak, std::fabs (rig.main.getChannel (0)[i]));
        });
    EXPECT_NEAR (-20.0, toDb (peak), 0.1);

    Rig one (rate, 512, 1);
    one.set (kThreshold, -20);
    one.set (kRatio, 1);
    const unsigned delay = one.comp->getLatencySamples();
    bool exact = true;
    float reported = 0;
    one.run (
        rate, [&] (std::size_t t, unsigned) { return sine (1.0, 1000, rate, t); },
        [&] (std::size_t at, unsigned n) {
            for (unsigned i = 0; i < n; ++i)
            {
                const std::size_t t = at + i;
                exact = exact && one.main.getChannel (0)[i] == (t >= delay ? sine (1.0, 1000, rate, t - delay) : 0.0);
            }
            reported = std::min (reported, one.comp->getHeldGainReduction());
        });
    EXPECT_TRUE (exact);
    EXPECT_EQ (0.0f, reported);
}

// Master Mix 50 %: the applied reduction and the makeup, in dB, are half
// of those at 100 %, sample by sample, and so is the reported reduction.
TEST (Comp, HalfMixHalvesReductionAndMakeupInDecibels)
{
    const double rate = 48000;
    Rig full (rate, 512, 2), half (rate, 512, 2);
    for (Rig* r : { &full, &half })
    {
        r->set (kThreshold, -30);
        r->set (kRatio, 4);
        r->set (kMakeupGain, 6);
        r->set (kAttackTime, 10);
    }
    half.set (kMasterMix, 50);
    // A tone whose level steps every 100 ms, so the reduction keeps moving.
    auto input = [&] (std::size_t t, unsigned c) {
        const double level = 0.05 + 0.9 * (double) ((t / 4800) % 4) / 3;
        return sine (level, 700, rate, t, c);
    };
    const std::size_t total = (std::size_t) rate;
    std::vector<std::vector<double>> outFull (2), outHalf (2), dry (2);
    std::vector<float> grFull, grHalf;
    auto keep = [&] (Rig& r, std::vector<std::vector<double>>& out, std::vector<float>& gr, bool keepDry) {
        return [&, keepDry] (std::size_t, unsigned n) {
            for (unsigned c = 0; c < 2; ++c)
            {
                out[c].insert (out[c].end(), r.main.getChannel (c), r.main.getChannel (c) + n);
                if (keepDry)
                    dry[c].insert (dry[c].end(), r.comp->delayedInput().getChannel (c),
                                   r.comp->delayedInput().getChannel (c) + n);
            }
            gr.push_back (r.comp->channelGainReduction()[0]);
        };
    };
    full.run (total, input, keep (full, outFull, grFull, true));
    half.run (total, input, keep (half, outHalf, grHalf, false));

    double worst = 0, deepest = 0;
    for (unsigned c = 0; c < 2; ++c)
        for (std::size_t t = 4800; t < total; ++t)
        {
            if (std::fabs (dry[c][t]) < 1e-3) continue;
            const double dbFull = toDb (outFull[c][t] / dry[c][t]);
            const double dbHalf = toDb (outHalf[c][t] / dry[c][t]);
            worst = std::max (worst, std::fabs (dbHalf - 0.5 * dbFull));
            deepest = std::min (deepest, dbFull - 6);
        }
    EXPECT_LT (worst, 1e-9);
    EXPECT_LT (deepest, -6.0); // the case compresses
    for (std::size_t b = 10; b < grFull.size(); ++b)
        EXPECT_NEAR (0.5f * grFull[b], grHalf[b], 1e-5f) << b;
}

// Attack and release on a tone burst follow the ballistics tables: the gain
// reduction, sample by sample, against a long-double model of the detector
// (the Hilbert envelope from independently computed taps, the peak hold)
// and of the gain computer, at ratios whose rows come from the reference
// rows (3 and 10) and from the filled ones (2).
TEST (Comp, ToneBurstFollowsTheLongDoubleModel)
{
    struct Case
    {
        float ratio, style;
    };
    const Case cases[] = { { 2, -100 }, { 3, -100 }, { 10, -100 }, { 3, 0 } };
    const double rate = 48000;
    const auto& kernel = hilbert_reference::kCompressor48k;
    const unsigned N = kernel.halfLength, W = 9;
    const std::size_t onset = 2400, end = 21600, total = 57600; // 50 ms, 450 ms, 1.2 s
    auto burst = [&] (std::size_t t) { return t >= onset && t < end ? sine (0.5, 1000, rate, t - onset) : 0.0; };

    // The envelope and its peak over W + 1 samples, in long double.
    std::vector<LD> envelope (total), peak (total);
    for (std::size_t t = 0; t < total; ++t)
    {
        LD q = 0;
        for (unsigned k = 0; k <= 2 * N && k <= t; ++k)
            q += (LD) kernel.taps[k] * (LD) burst (t - k);
        const LD i = t >= N ? (LD) burst (t - N) : 0;
        envelope[t] = std::sqrt (i * i + q * q);
        LD p = 0;
        for (unsigned k = 0; k <= W && k <= t; ++k)
            p = std::max (p, envelope[t - k]);
        peak[t] = p;
    }

    std::vector<double> attackTimes;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << k.ratio << ", style " << k.style);
        Rig rig (rate, 512, 1);
        rig.set (kThreshold, -30);
        rig.set (kRatio, k.ratio);
        rig.set (kReleaseStyle, k.style);
        ASSERT_EQ (N + W, rig.comp->getLatencySamples());
        std::vector<double> y;
        rig.run (
            total, [&] (std::size_t t, unsigned) { return burst (t); },
            [&] (std::size_t, unsigned n) {
                for (unsigned i = 0; i < n; ++i)
                    y.push_back (-toDb (rig.comp->fullGain().getChannel (0)[i]));
            });

        const LD attack = 50.0L / 86.27083333333334L, release = 250.0L / 438.125L;
        comp_reference::Ballistics model (comp_reference::settingsFor (k.ratio, -30, rate, k.style));
        std::vector<LD> reference (total);
        double worst = 0;
        for (std::size_t t = 0; t < total; ++t)
        {
            reference[t] = model.step (peak[t], attack, release, 0.65L / (LD) rate / release);
            worst = std::max (worst, (double) std::fabs ((LD) y[t] - reference[t]));
        }
        EXPECT_LT (worst, 1e-8);

        // 90 % of the burst's reduction after its onset, 10 % after its end.
        auto firstFrom = [&] (auto&& v, std::size_t from, auto&& pred) {
            std::size_t t = from;
            while (t < total && ! pred (v[t]))
                ++t;
            return t;
        };
        const LD plateau = reference[end - 1];
        EXPECT_GT (plateau, 5.0L);
        const auto refAttack = firstFrom (reference, onset, [&] (LD v) { return v >= 0.9L * plateau; });
        const auto refRelease = firstFrom (reference, end, [&] (LD v) { return v <= 0.1L * plateau; });
        const auto gotAttack = firstFrom (y, onset, [&] (double v) { return v >= 0.9 * (double) plateau; });
        const auto gotRelease = firstFrom (y, end, [&] (double v) { return v <= 0.1 * (double) plateau; });
        EXPECT_EQ (refAttack, gotAttack);
        EXPECT_EQ (refRelease, gotRelease);
        EXPECT_LT (refRelease, total); // the reduction has let go by the end
        attackTimes.push_back ((double) (refAttack - onset));
    }
    // The ratios' rows give different attack times.
    EXPECT_NE (attackTimes[0], attackTimes[1]);
    EXPECT_NE (attackTimes[1], attackTimes[2]);
}

// Release Style +100 ("fet"): while it releases, the linear gain rises by at
// most 0.65/(fs·v) per sample, v being Release Time / 438.125, and it does
// rise at that rate when the gap is wide.
TEST (Comp, FetReleaseRaisesTheGainAtMostByItsRate)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Rig rig (rate, 512, 2);
        rig.set (kThreshold, -40);
        rig.set (kRatio, 10);
        rig.set (kReleaseStyle, 100);
        rig.set (kReleaseTime, 200);
        rig.set (kAttackTime, 2);
        const double bound = 0.65 / (rate * (200.0 / 438.125));
        // Loud, then 20 dB quieter (still over the threshold), then silent.
        auto input = [&] (std::size_t t, unsigned c) {
            const double s = (double) t / rate;
            const double level = s < 0.3 ? 1.0 : (s < 0.8 ? 0.1 : 0.0);
            return sine (level, 500, rate, t, c);
        };
        double last[2] = { 1, 1 }, largest = 0;
        bool within = true;
        rig.run ((std::size_t) (1.5 * rate), input, [&] (std::size_t, unsigned n) {
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    const double g = rig.comp->fullGain().getChannel (c)[i];
                    within = within && g - last[c] <= bound * (1 + 1e-9);
                    largest = std::max (largest, g - last[c]);
                    last[c] = g;
                }
        });
        EXPECT_TRUE (within);
        EXPECT_GT (largest, 0.99 * bound);
    }
}

// The fast gain computer against the exact one through the whole stage,
// each running on its own state for four seconds: a ratio sweep across the
// whole range, threshold, time and style changes, on stereo (one lane pair)
// and three channels (a pair and a lone lane).
TEST (Comp, FastGainComputerStaysWithinToleranceOfTheExactOne)
{
    for (unsigned channels : { 2u, 3u })
    {
        SCOPED_TRACE (channels);
        const double rate = 48000;
        Rig fast (rate, 512, channels), exact (rate, 512, channels);
        exact.comp->setPrecision (MRV0066Comp::Precision::exact);
        const std::size_t total = 4 * (std::size_t) rate;
        const Noise noise (channels, total, 1.0, 5);
        auto input = [&] (std::size_t t, unsigned c) {
            const double level = std::pow (10.0, (-50.0 + 50.0 * (double) ((t / 7000 + c) % 5) / 4) / 20);
            return level * noise (t, c);
        };
        std::vector<std::vector<double>> gains;
        double worst = 0, deepest = 0;
        std::size_t block = 0;
        for (Rig* r : { &fast, &exact })
        {
            block = 0;
            gains.emplace_back();
            r->run (total, input, [&, r] (std::size_t, unsigned n) {
                ++block;
                r->set (kRatio, 1.0f + (float) (block % 191) * 0.1f);
                if (block % 50 == 0) r->set (kThreshold, -10.0f - (float) (block % 7) * 5);
                if (block % 70 == 0) r->set (kReleaseStyle, (float) (block % 5) * 50 - 100);
                if (block % 90 == 0) r->set (kAttackTime, 1.0f + (float) (block % 4) * 40);
                if (block % 110 == 0) r->set (kReleaseTime, 20.0f + (float) (block % 3) * 300);
                for (unsigned c = 0; c < channels; ++c)
                    gains.back().insert (gains.back().end(), r->comp->fullGain().getChannel (c),
                                         r->comp->fullGain().getChannel (c) + n);
            });
        }
        for (std::size_t i = 0; i < gains[0].size(); ++i)
        {
            worst = std::max (worst, std::fabs (toDb (gains[0][i]) - toDb (gains[1][i])));
            deepest = std::min (deepest, toDb (gains[1][i]));
        }
        EXPECT_LT (worst, MRV0066CompBallistics::kRunTolerance);
        EXPECT_LT (deepest, -20.0);
    }
}

// Comp Listen On: the output is what the compressor takes away (the delayed
// input times 1 − gain), without makeup; silent where nothing is reduced.
// (With a release style above "opto" the reduction settles on about 1e-12
// dB, where the fet step rounds away in double precision: 200 dB down.)
TEST (Comp, CompListenOutputsWhatTheCompressorRemoves)
{
    const double rate = 48000;
    Rig rig (rate, 512, 2);
    rig.set (kThreshold, -20);
    rig.set (kRatio, 4);
    rig.set (kMakeupGain, 10);
    rig.set (kCompListen, 1);
    // Loud for 0.5 s, then 40 dB down, under the threshold, long enough for
    // the reduction to let go completely.
    auto input = [&] (std::size_t t, unsigned c) { return sine (t < 24000 ? 0.9 : 0.009, 440, rate, t, c); };
    double worst = 0, loudest = 0;
    double quietest = 0;
    rig.run (10 * (std::size_t) rate, input, [&] (std::size_t at, unsigned n) {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                const double dry = rig.comp->delayedInput().getChannel (c)[i];
                const double out = rig.main.getChannel (c)[i];
                const double removed = dry * (1 - rig.comp->fullGain().getChannel (c)[i]);
                worst = std::max (worst, std::fabs (out - removed));
                loudest = std::max (loudest, std::fabs (out));
                if (at + i > 9 * (std::size_t) rate) quietest = std::max (quietest, std::fabs (out / dry));
            }
    });
    EXPECT_LT (worst, 1e-15);
    EXPECT_GT (loudest, 0.3);
    EXPECT_LT (quietest, 1e-10);
}

// A change of Threshold, Ratio, Sidechain Tilt or Sidechain Trim restarts
// the measure of the compressed level (its decay runs a hundred times
// faster for a while); other changes do not. The input's measure restarts
// with it: the makeup suggestion is the ratio of the two, and in silence a
// compressed level falling a hundred times faster than the input's would
// suggest tens of dB.
TEST (Comp, LevelMeasuresRestartTogetherOnTheirParametersOnly)
{
    struct Row
    {
        unsigned index;
        float value;
        bool restarts;
    };
    const Row rows[] = { { kThreshold, -31, true },      { kRatio, 4.5f, true },      { kSidechainTilt, 1, true },
                         { kSidechainTrim, 1, true },    { kMakeupGain, 1, false },   { kAttackTime, 60, false },
                         { kCompLinkStereo, 70, false }, { kReleaseStyle, 30, false } };
    const double rate = 48000;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.index);
        Rig rig (rate, 512, 2);
        rig.set (kThreshold, -30);
        rig.set (kRatio, 4);
        auto input = [&] (std::size_t t, unsigned c) { return sine (0.5, 440, rate, t, c); };
        // The first block restarts (every parameter is new); the decay
        // then recovers by n/(10 fs) per block.
        rig.run (12 * 512, input, nullptr);
        const float before = rig.comp->compressedLevel().getRamp();
        ASSERT_NEAR (0.01f + 12 * 512 / (10 * 48000.0f), before, 1e-5f);
        ASSERT_EQ (before, rig.comp->inputLevel().getRamp());
        rig.set (r.index, r.value);
        rig.run (512, input, nullptr);
        const float after = rig.comp->compressedLevel().getRamp();
        EXPECT_EQ (r.restarts, after < before) << after;
        EXPECT_EQ (after, rig.comp->inputLevel().getRamp());
        EXPECT_TRUE (rig.comp->compressedLevel().isSmoothedValid());
    }
}

// After a reset the delayed input and the gain history start from silence:
// the first N + W output samples are 0 whatever comes in.
TEST (Comp, ResetRestartsTheDelayFromSilence)
{
    const double rate = 44100;
    Rig rig (rate, 256, 2);
    rig.set (kThreshold, -30);
    auto input = [&] (std::size_t t, unsigned c) { return sine (0.7, 300, rate, t, c + 1); };
    rig.run (20 * 256, input, nullptr);
    rig.setup.resetter->resetAll();
    const unsigned delay = rig.comp->getLatencySamples();
    std::vector<double> out;
    rig.run (256, input,
             [&] (std::size_t, unsigned n) { out.assign (rig.main.getChannel (0), rig.main.getChannel (0) + n); });
    for (unsigned i = 0; i < delay; ++i)
        ASSERT_EQ (0.0, out[i]) << i;
    EXPECT_NE (0.0, out[delay]);
}

// Nothing allocates per block: parameter changes of every kind, the mode
// switch of the mid/side stage, Comp Listen and Sidechain Listen ramps, an
// external sidechain, and both gain computers.
TEST (Comp, BlocksAllocateNothing)
{
    for (unsigned channels : { 1u, 2u, 6u })
        for (auto precision : { MRV0066Comp::Precision::fast, MRV0066Comp::Precision::exact })
        {
            SCOPED_TRACE (channels);
            const double rate = 48000;
            Rig rig (rate, 512, channels);
            rig.comp->setPrecision (precision);
            rig.sidechainPresent = true;
            const Noise noise (channels, 512, 0.5);
            auto input = [&] (std::size_t t, unsigned c) { return noise (t % 512, c); };
            rig.run (4 * 512, input, nullptr); // first blocks: every parameter changed
            std::size_t allocations = 0;
            for (unsigned b = 0; b < 40; ++b)
            {
                rig.set (kRatio, 1.0f + (float) b * 0.5f);
                rig.set (kThreshold, -(float) b);
                rig.set (kMakeupGain, (float) b * 0.5f);
                rig.set (kReleaseTime, 100.0f + (float) b);
                rig.set (kReleaseStyle, (float) (b % 3) * 100 - 100);
                rig.set (kCompListen, (float) (b / 10 % 2));
                rig.set (kCompLinkMode, (float) (b / 20 % 2));
                rig.set (kSidechainListen, (float) (b / 5 % 2));
                rig.set (kSidechainFilterOnOff + 10, (float) (b / 8 % 2)); // source
                rig.set (kSidechainTilt, (float) (b % 4));
                rig.set (kMasterMix, 100.0f - (float) b);
                for (unsigned c = 0; c < channels; ++c)
                    for (unsigned i = 0; i < 512; ++i)
                    {
                        rig.main.getChannel (c)[i] = input (i, c);
                        rig.sidechain.getChannel (c)[i] = (float) input (i, c);
                    }
                allocations += test_support::allocationsDuring ([&] { rig.process (512); });
            }
            EXPECT_EQ (0u, allocations);
        }
}

} // namespace
