#include "dsp/limiter/MRV0066DirivezuvuClipper.h"

#include "tests/dsp/limiter/LimiterHarness.h"
#include "tests/dsp/limiter/LimiterReference.h"
#include "tests/dsp/limiter/TruePeakEstimator.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace test_limiter;
using Limiter = MRV0066DirivezuvuClipper;

// --- Construction -----------------------------------------------------------------------------

struct RateRow
{
    double rate;
    unsigned dspFactor;
    unsigned lookahead;
    bool truePeak;
    unsigned truePeakFactor;
};

TEST (DirivezuvuClipper, LookaheadCeilingAndTruePeakByRate)
{
    const std::vector<RateRow> rows = {
        { 44100, 0, 177, false, 1 }, { 48000, 0, 192, false, 1 }, { 96000, 0, 384, false, 1 },
        { 88200, 2, 354, true, 8 },  { 96000, 2, 384, true, 8 },  { 176400, 2, 706, true, 4 },
        { 192000, 2, 768, true, 4 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.rate) + " Hz, factor " + std::to_string (row.dspFactor));
        Limiter limiter (setupFor (row.rate, 2), row.dspFactor);
        EXPECT_EQ (row.lookahead, limiter.getLookahead());
        EXPECT_EQ (row.lookahead, Limiter::lookaheadFor (row.rate, row.dspFactor));
        EXPECT_EQ (2 * row.lookahead + 1, limiter.getHilbertLength());
        EXPECT_EQ (512u, limiter.getBlockSize());
        EXPECT_EQ (row.truePeak, limiter.hasTruePeak());
        EXPECT_EQ (row.truePeakFactor, limiter.getTruePeakFactor());
        const LD ceiling = gainOfDb (row.dspFactor >= 2 ? -0.05L : -0.01L);
        EXPECT_NEAR ((double) ceiling, limiter.getCeiling(), 4e-16);
        const unsigned pair = row.truePeak ? (unsigned) limiter.truePeakResampler()->getLatency() : 0u;
        EXPECT_EQ (row.lookahead + pair, limiter.getLatency());
        if (row.truePeak)
        {
            EXPECT_GT (pair, 0u);
        }
    }
}

// --- Latency ----------------------------------------------------------------------------------

// The true-peak factor is 8 divided by the rate's multiple of 88.2 kHz,
// counted by either product's rule: they differ at 264.6 kHz (4 against 2).
TEST (DirivezuvuClipper, TruePeakFactorByRateRule)
{
    struct Row
    {
        double rate;
        unsigned whole, logarithmic;
    };
    const Row rows[] = { { 88200, 8, 8 },  { 96000, 8, 8 },  { 176400, 4, 4 }, { 264600, 2, 4 },
                         { 352800, 2, 2 }, { 529200, 1, 1 }, { 705600, 1, 1 } };
    for (const Row& r : rows)
    {
        EXPECT_EQ (r.whole, Limiter::truePeakFactorFor (r.rate)) << r.rate;
        EXPECT_EQ (r.logarithmic, Limiter::truePeakFactorFor (r.rate, MRVRateDivisor::logarithmic)) << r.rate;
    }
    const Limiter limiter (setupFor (264600, 2, 64), 2, MRVRateDivisor::logarithmic);
    EXPECT_EQ (4u, limiter.getTruePeakFactor());
    EXPECT_TRUE (limiter.hasTruePeak());
}

// A limiter that never acts passes the clip gain through exactly the
// latency it reports, and its own gain is 1 throughout (within the
// single-precision converters' rounding on the true-peak path).
TEST (DirivezuvuClipper, ImpulseThroughAnIdleLimiterComesOutAtTheLatency)
{
    const std::vector<RateRow> rows = {
        { 44100, 0, 177, false, 1 },
        { 48000, 0, 192, false, 1 },
        { 88200, 2, 354, true, 8 },
        { 96000, 2, 384, true, 8 },
    };
    for (const auto& row : rows)
    {
        for (const std::vector<unsigned>& blocks :
             { std::vector<unsigned> { 512 }, std::vector<unsigned> { 100, 1, 37 } })
        {
            SCOPED_TRACE (std::to_string (row.rate) + " Hz, blocks of " + std::to_string (blocks[0]));
            Limiter limiter (setupFor (row.rate, 2), row.dspFactor);
            limiter.setMixState (1.0, true, false);
            const std::size_t length = 4096, at = 1000;
            Multi impulse (2, std::vector<double> (length, 0.0));
            impulse[0][at] = impulse[1][at] = 0.5;
            RunOptions options;
            options.blocks = blocks;
            options.clipGain = &impulse;
            const auto r = runSection (limiter, impulse, options);

            const unsigned latency = limiter.getLatency();
            ASSERT_EQ (row.lookahead + (row.truePeak ? limiter.truePeakResampler()->getLatency() : 0), (int) latency);
            const double tolerance = row.truePeak ? 1e-6 : 0.0;
            for (unsigned c = 0; c < 2; ++c)
            {
                for (std::size_t k = 0; k < length; ++k)
                {
                    ASSERT_EQ (k == at + latency ? 0.5 : 0.0, r.clipGain[c][k]) << "k " << k;
                    ASSERT_NEAR (1.0, r.limiterGain[c][k], tolerance) << "k " << k;
                }
            }
        }
    }
}

// After construction and after a reset the alignment delay returns zeros for
// the latency: the section's total gain, and its output, are 0 until the
// delay has refilled, so nothing stale leaves the section's input delay.
TEST (DirivezuvuClipper, AfterAResetTheAlignedGainIsZeroForTheLatency)
{
    for (unsigned factor : { 0u, 2u })
    {
        SCOPED_TRACE (factor);
        Limiter limiter (setupFor (48000.0 * std::max (1u, factor), 2), factor);
        limiter.setMixState (1.0, true, false);
        const unsigned latency = limiter.getLatency();
        const std::size_t length = latency + 700;
        const Multi quiet (2, std::vector<double> (length, 0.01));
        Multi loud (2, sine (48000.0, 440, 4.0, length));
        loud[1] = loud[0];

        auto check = [&] (const Recorded& r) {
            for (unsigned c = 0; c < 2; ++c)
                for (std::size_t k = 0; k < length; ++k)
                {
                    const double expected = k < latency ? 0.0 : 1.0;
                    ASSERT_EQ (expected, r.clipGain[c][k]) << "k " << k;
                    if (k < latency)
                    {
                        ASSERT_EQ (0.0, r.totalGain[c][k]) << "k " << k;
                    }
                }
        };
        check (runSection (limiter, quiet));
        runSection (limiter, loud);
        limiter.reset();
        check (runSection (limiter, quiet));
    }
}

// --- The ceiling ------------------------------------------------------------------------------

struct CeilingRow
{
    double rate;
    unsigned dspFactor;
    std::string signal; // "sine" or "noise"
    double frequency;   // the sine's, or the noise's band limit
};

// Sines and noise bursts 20 dB over the ceiling, knee value 1 and trim 1, the
// limiter fully mixed in: after the latency no output sample exceeds the
// ceiling at the host rate, and in HQ Mode the 8× true peak does not
// either. In HQ Mode the signals keep to the band that reaches a DSP running
// at twice the host rate (below 20 kHz).
TEST (DirivezuvuClipper, TheCeilingIsNeverExceeded)
{
    const std::vector<CeilingRow> rows = {
        { 44100, 0, "sine", 50 },     { 44100, 0, "sine", 997 },   { 44100, 0, "sine", 15000 },
        { 44100, 0, "noise", 22050 }, { 48000, 0, "sine", 997 },   { 48000, 0, "sine", 5000 },
        { 48000, 0, "noise", 24000 }, { 88200, 2, "sine", 997 },   { 88200, 2, "sine", 15000 },
        { 88200, 2, "noise", 20000 }, { 96000, 2, "sine", 50 },    { 96000, 2, "sine", 997 },
        { 96000, 2, "sine", 5000 },   { 96000, 2, "sine", 20000 }, { 96000, 2, "noise", 20000 },
    };
    const TruePeakEstimator truePeak;
    double worstNormal = 0.0, worstHq = 0.0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.rate) + " Hz " + row.signal + " " + std::to_string (row.frequency));
        Limiter limiter (setupFor (row.rate, 2), row.dspFactor);
        limiter.setMixState (1.0, true, false);
        ASSERT_EQ (1.0, limiter.kneeDrive().getTarget());
        ASSERT_EQ (1.0, limiter.detectTrim().getTarget());

        const double peak = 10.0 * limiter.getCeiling();
        const auto length = (std::size_t) (row.rate * 0.8);
        Multi input (2);
        if (row.signal == "sine")
        {
            input[0] = sine (row.rate, row.frequency, peak, length);
            input[1] = sine (row.rate, row.frequency * 1.01, peak, length, 1.0);
        }
        else
        {
            const auto on = (std::size_t) (0.15 * row.rate), off = (std::size_t) (0.1 * row.rate);
            input[0] = noiseBursts (row.rate, 1, peak, length, on, off, row.frequency);
            input[1] = noiseBursts (row.rate, 2, peak, length, on, off, row.frequency);
        }
        const auto r = runSection (limiter, input);
        const unsigned latency = limiter.getLatency();
        for (unsigned c = 0; c < 2; ++c)
        {
            if (row.dspFactor == 0)
            {
                double largest = 0.0;
                for (std::size_t k = latency; k < length; ++k)
                    largest = std::max (largest, std::fabs (r.output[c][k]));
                EXPECT_LE (largest, 0.99884937);
                worstNormal = std::max (worstNormal, largest / limiter.getCeiling());
                // What the row is for: the limiter had to work.
                EXPECT_LT (*std::min_element (r.limiterGain[c].begin() + latency, r.limiterGain[c].end()), 0.2);
            }
            else
            {
                const double tp = truePeak.peak (r.output[c], latency + 64, length - 64);
                EXPECT_LE (tp, 0.99426007) << "over by " << 20 * std::log10 (tp / limiter.getCeiling()) << " dB";
                worstHq = std::max (worstHq, tp / limiter.getCeiling());
                EXPECT_LT (*std::min_element (r.limiterGain[c].begin() + latency, r.limiterGain[c].end()), 0.2);
            }
        }
    }
    std::printf ("[ ceiling ] worst peak against the ceiling: sample peaks %+.3g dB (ratio − 1 = %+.2g), "
                 "8x true peak in HQ %+.4f dB\n",
                 20.0 * std::log10 (worstNormal), worstNormal - 1.0, 20.0 * std::log10 (worstHq));
}

// The true-peak pass takes each run of up-sampled points at its largest
// level; while the knee value ramps, each at the knee of its own position.
// With the knee value swept up and down all the time (blocks of uneven
// length, so ramps start anywhere in a block) the 8× true peak still stays
// under the ceiling.
TEST (DirivezuvuClipper, TrueCeilingHoldsWhileTheKneeValueRamps)
{
    const double rate = 96000;
    Limiter limiter (setupFor (rate, 2), 2);
    limiter.setMixState (1.0, true, false);
    const double peak = 10.0 * limiter.getCeiling();
    const auto length = (std::size_t) (rate * 0.6);
    const auto on = (std::size_t) (0.15 * rate), off = (std::size_t) (0.05 * rate);
    const Multi input { noiseBursts (rate, 3, peak, length, on, off, 20000), sine (rate, 15000, peak, length) };
    RunOptions options;
    options.blocks = { 512, 37, 300 };
    std::size_t ramps = 0;
    options.beforeBlock = [&] (std::size_t k) {
        // A new target about every 30 ms, up and down over 0 … 6 dB.
        if ((k / 2880) % 2 != (k + 512) / 2880 % 2) return;
        limiter.kneeDrive().setTarget (std::pow (10.0, (double) ((k / 2880) % 7) / 20), 0.25);
        ++ramps;
    };
    const auto r = runSection (limiter, input, options);
    EXPECT_GT (ramps, 10u);
    const TruePeakEstimator truePeak;
    const unsigned latency = limiter.getLatency();
    for (unsigned c = 0; c < 2; ++c)
    {
        const double tp = truePeak.peak (r.output[c], latency + 64, length - 64);
        EXPECT_LE (tp, 0.99426007) << "over by " << 20 * std::log10 (tp / limiter.getCeiling()) << " dB";
        EXPECT_LT (*std::min_element (r.limiterGain[c].begin() + latency, r.limiterGain[c].end()), 0.2);
    }
}

// With the gain compensation of the drive the limiter holds its trimmed
// input at ceiling / h and the make-up brings it back: in Auto and in Manual
// the section's output settles at the ceiling, never above it.
TEST (DirivezuvuClipper, GainCompensationBringsThePeaksBackToTheCeiling)
{
    struct Row
    {
        double drive; // fraction of 200 %
        bool manual;
    };
    for (const Row row :
         { Row { 0.0, false }, Row { 0.5, false }, Row { 1.0, false }, Row { 0.5, true }, Row { 1.0, true } })
    {
        SCOPED_TRACE (std::to_string (row.drive) + (row.manual ? " manual" : " auto"));
        Limiter limiter (setupFor (48000, 1), 0);
        limiter.setMixState (1.0, true, false);
        limiter.setDriveCompensation (row.drive, row.manual);
        const std::size_t length = 48000;
        const Multi input { sine (48000, 997, 10.0, length) };
        const auto r = runSection (limiter, input);
        double largest = 0.0, settled = 0.0;
        for (std::size_t k = limiter.getLatency(); k < length; ++k)
        {
            largest = std::max (largest, std::fabs (r.output[0][k]));
            if (k >= length - 4800) settled = std::max (settled, std::fabs (r.output[0][k]));
        }
        EXPECT_LE (largest, limiter.getCeiling() * (1 + 1e-13));
        EXPECT_NEAR (limiter.getCeiling(), settled, 1e-12);
    }
}

// --- Settings from the parameters ------------------------------------------------------------

TEST (DirivezuvuClipper, DriveCompensationTargets)
{
    for (const double drive : { 0.0, 0.25, 0.5, 1.0 })
    {
        for (const bool manual : { false, true })
        {
            SCOPED_TRACE (std::to_string (drive) + (manual ? " manual" : " auto"));
            Limiter limiter (setupFor (48000, 2), 0);
            limiter.setDriveCompensation (drive, manual);
            const LD q = std::pow ((LD) drive, 2.78L);
            const LD h = gainOfDb (5 * q + 1);
            const LD trim = manual ? gainOfDb (-(5 * q + 1)) : gainOfDb (-(1 - (LD) drive));
            const LD makeup = manual ? 1 : trim * h;
            EXPECT_NEAR ((double) h, limiter.kneeDrive().getTarget(), 1e-15);
            EXPECT_NEAR ((double) trim, limiter.detectTrim().getTarget(), 1e-15);
            EXPECT_NEAR ((double) makeup, limiter.makeupTrim().getTarget(), 1e-15);
            EXPECT_NEAR ((double) ((500 - 450 * q) / 1000), limiter.getReleaseTime(), 1e-16);
        }
    }
    // Auto at 200 %: trim 0 dB, knee value and make-up +6 dB.
    Limiter limiter (setupFor (48000, 2), 0);
    limiter.setDriveCompensation (1.0, false);
    EXPECT_NEAR (1.0, limiter.detectTrim().getTarget(), 1e-15);
    EXPECT_NEAR (6.0, 20 * std::log10 (limiter.kneeDrive().getTarget()), 1e-12);
    EXPECT_NEAR (6.0, 20 * std::log10 (limiter.makeupTrim().getTarget()), 1e-12);
}

TEST (DirivezuvuClipper, ReleaseSlewAndLinkModeFromTheirParameters)
{
    for (const double s : { 0.0, 25.0, 50.0, 99.0, 100.0, 101.0, 150.0, 200.0 })
    {
        const LD y = 2 * (LD) s / 200 - 1;
        const LD expected =
            y >= 0 ? 39 * y * y * y + 1 : (std::pow (2.0L, 4 * y) - 0.06249999999999993L) * 1.0666666666666664L;
        EXPECT_NEAR ((double) expected, Limiter::releaseSlewFor (s), 1e-15 * std::max<LD> (1, expected)) << s;
    }
    EXPECT_NEAR (7.4e-17, Limiter::releaseSlewFor (0.0), 0.1e-17);
    EXPECT_EQ (1.0, Limiter::releaseSlewFor (100.0));
    EXPECT_EQ (40.0, Limiter::releaseSlewFor (200.0));

    struct Row
    {
        double value;
        int mode;
    };
    for (const Row row : { Row { 0.0, 0 }, Row { 0.9, 0 }, Row { -0.5, 0 }, Row { 1.0, 1 }, Row { 1.99, 1 },
                           Row { 2.0, 2 }, Row { 2.5, 2 }, Row { 3.0, 1 }, Row { -1.0, 1 } })
        EXPECT_EQ (row.mode, Limiter::linkModeFor (row.value)) << row.value;
}

// --- Linking ----------------------------------------------------------------------------------

struct LinkRow
{
    std::string name;
    int mode;
    std::vector<double> levels; // steady input per channel
    std::vector<Role> roles;
    double centreAmount = 1.0;
    double lfeAmount = 1.0;
};

// The level whose shaped envelope (knee value 1) is `shaped`.
double levelForShaped (LD shaped)
{
    LD lo = 1e-6L, hi = 100;
    for (int i = 0; i < 200; ++i)
    {
        const LD mid = std::sqrt (lo * hi);
        (shapedEnvelope (mid, 1) < shaped ? lo : hi) = mid;
    }
    return (double) std::sqrt (lo * hi);
}

// Steady inputs make steady envelopes (the transformer's output of a
// constant is 0 once its history is full, and the release and the low-pass
// then hold), so after a settling time the envelope is the link's result.
// The release is made immediate: at its usual pace the fall from the
// transformer's onset transient would take seconds to end.
TEST (DirivezuvuClipper, LinkModesOnSteadyEnvelopes)
{
    const double e1 = (double) kShapeReference; // shaped onto itself
    const double half = levelForShaped (kShapeReference / 2);
    const double tenth = levelForShaped (kShapeReference / 10);
    const std::vector<Role> stereo { other, other };
    const std::vector<Role> fiveOne { other, other, centre, lfe, other, other };
    const std::vector<double> fiveOneLevels { 0.3, e1, 0.2, 0.8, 0.05, 0.1 };
    const std::vector<LinkRow> rows = {
        { "stereo off", 0, { e1, half }, stereo },
        { "stereo hybrid, 6.02 dB apart", 1, { e1, half }, stereo },
        { "stereo hybrid, 20 dB apart", 1, { e1, tenth }, stereo },
        { "stereo full", 2, { e1, half }, stereo },
        { "mono centre, hybrid, amount 0", 1, { 0.3 }, { centre }, 0.0, 1.0 },
        { "5.1 hybrid, LFE amount 0", 1, fiveOneLevels, fiveOne, 0.5, 0.0 },
        { "5.1 hybrid, LFE amount 1", 1, fiveOneLevels, fiveOne, 0.5, 1.0 },
        { "5.1 full, amounts 0", 2, fiveOneLevels, fiveOne, 0.0, 0.0 },
        { "5.1 full, amounts 1", 2, fiveOneLevels, fiveOne, 1.0, 1.0 },
        { "5.1 full, amounts 0.5 and 0.25", 2, fiveOneLevels, fiveOne, 0.5, 0.25 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto channels = (unsigned) row.levels.size();
        Limiter limiter (setupFor (48000, channels), 0);
        limiter.setLinkMode (row.mode);
        limiter.setReleaseSlew (Limiter::releaseSlewFor (0.0));
        limiter.setCentreLinkAmount (row.centreAmount);
        limiter.setLfeLinkAmount (row.lfeAmount);
        std::vector<unsigned> centres, lfes;
        for (unsigned c = 0; c < channels; ++c)
        {
            if (row.roles[c] == centre) centres.push_back (c);
            if (row.roles[c] == lfe) lfes.push_back (c);
        }
        limiter.setCentreChannels (centres);
        limiter.setLfeChannels (lfes);

        Multi input;
        for (double level : row.levels)
            input.push_back (std::vector<double> (48000, level));
        const auto r = runSection (limiter, input);

        std::vector<LD> shaped;
        for (double level : row.levels)
            shaped.push_back (shapedEnvelope (level, 1));
        std::vector<LD> expected = shaped;
        if (row.mode == 1) expected = linkHybrid (shaped, row.roles, row.centreAmount, row.lfeAmount);
        if (row.mode == 2) expected = linkFull (shaped, row.roles, row.centreAmount, row.lfeAmount);
        for (unsigned c = 0; c < channels; ++c)
            EXPECT_NEAR ((double) expected[c], r.envelope[c].back(), 1e-10 * (double) expected[c]) << "channel " << c;

        if (row.name == "stereo hybrid, 6.02 dB apart")
        {
            EXPECT_NEAR (6.0206, 20 * std::log10 (shaped[0] / shaped[1]), 1e-4);
            // ρ = 2 raises the quieter channel by 2^(1/2): 3.01 dB.
            EXPECT_NEAR (10 * std::log10 (2.0), 20 * std::log10 (r.envelope[1].back() / (double) shaped[1]), 1e-9);
            EXPECT_NEAR ((double) shaped[0], r.envelope[0].back(), 1e-10);
        }
        if (row.name == "stereo hybrid, 20 dB apart")
        {
            EXPECT_NEAR (r.envelope[0].back(), r.envelope[1].back(), 1e-10);
        }
        if (row.name == "5.1 hybrid, LFE amount 0")
        {
            // The LFE keeps its own envelope and, although the loudest, does
            // not raise the others.
            EXPECT_NEAR ((double) shaped[3], r.envelope[3].back(), 1e-10);
            EXPECT_NEAR ((double) shaped[1], r.envelope[1].back(), 1e-10);
        }
        if (row.name == "5.1 full, amounts 0")
        {
            EXPECT_NEAR ((double) shaped[2], r.envelope[2].back(), 1e-10);
            EXPECT_NEAR ((double) shaped[3], r.envelope[3].back(), 1e-10);
            for (unsigned c : { 0u, 1u, 4u, 5u })
                EXPECT_NEAR ((double) shaped[1], r.envelope[c].back(), 1e-10);
        }
    }
}

// --- Release ----------------------------------------------------------------------------------

struct ReleaseRow
{
    double dropDb;
    double releaseTime;
    double slew;
};

// A 1 kHz burst, then the same tone dB lower: the first stage's envelope
// and gain follow a long-double transcription of the whole stage (the
// transformer, the shaping, the release and the 4 Hz low-pass) sample by
// sample.
TEST (DirivezuvuClipper, ReleaseFollowsItsCurve)
{
    const double rate = 48000;
    const std::size_t burst = 14400, length = 14400 + 38400;
    const std::vector<ReleaseRow> rows = {
        { 40, 0.05, 1 },    { 3, 0.05, 1 }, { 40, 0.5, 1 }, { 3, 0.5, 40 }, { 40, 0.05, Limiter::releaseSlewFor (0) },
        { 12, 0.275, 0.2 },
    };
    std::vector<double> recoveryTo40, recoveryTo3;
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("drop " + std::to_string (row.dropDb) + " dB, release " + std::to_string (row.releaseTime)
                      + " s, slew " + std::to_string (row.slew));
        std::vector<double> x = sine (rate, 1000, 2.0, length);
        const double after = std::pow (10.0, -row.dropDb / 20);
        for (std::size_t k = burst; k < length; ++k)
            x[k] *= after;

        Limiter limiter (setupFor (rate, 1), 0);
        limiter.setLinkMode (Limiter::linkOff);
        limiter.setReleaseTime (row.releaseTime);
        limiter.setReleaseSlew (row.slew);
        const auto r = runSection (limiter, Multi { x });

        const auto shaped = shapedEnvelopes (x, limiter.getLookahead(), 2.7L, 1);
        ReleaseReference release;
        LowPassReference lowPass (4, rate);
        std::size_t dropLimited = 0;
        for (std::size_t k = 0; k < length; ++k)
        {
            const LD before = release.state;
            const LD released = release.step (shaped[k], row.releaseTime, row.slew, rate);
            if (shaped[k] <= before && 20 * std::log10 (before / shaped[k]) / (5 * rate / 48000) > 0.01L) ++dropLimited;
            const LD e = lowPass.step (released);
            ASSERT_NEAR ((double) e, r.envelope[0][k], 1e-9 * (double) e) << "k " << k;
            const LD g = kneeGain (e / (LD) limiter.getCeiling(), 1);
            ASSERT_NEAR ((double) g, r.firstGain[0][k], 1e-9 * (double) g) << "k " << k;
        }
        // What the row is for: the drop's size set the release's pace.
        EXPECT_GT (dropLimited, 0u);
    }
}

// --- Mix state -------------------------------------------------------------------------------

// The limiter switched off fades its gain to exactly 1 over 100 ms; at mix 0
// the make-up and the input restore are 1 as well; at mix 1 both are applied
// in full.
TEST (DirivezuvuClipper, MixStateAndTheGainsItRaises)
{
    const double rate = 48000;
    const std::size_t length = 48000;
    const Multi input { sine (rate, 997, 5.0, length) };

    {
        SCOPED_TRACE ("limiter switched off after 0.5 s");
        Limiter limiter (setupFor (rate, 1), 0);
        limiter.setMixState (1.0, true, false);
        RunOptions options;
        options.beforeBlock = [&] (std::size_t start) {
            if (start == 24064) limiter.setMixState (1.0, false, false);
        };
        const auto r = runSection (limiter, input, options);
        // Before: limiting; the first block already in full (nothing to fade from).
        EXPECT_LT (*std::min_element (r.limiterGain[0].begin(), r.limiterGain[0].begin() + 512), 0.99);
        // After the 100 ms fade (and the block in which it ends): exactly 1.
        for (std::size_t k = 24064 + 4800 + 1024; k < length; ++k)
            ASSERT_EQ (1.0, r.limiterGain[0][k]) << "k " << k;
        // During it the gain lies between the limited gain and 1.
        bool between = false;
        for (std::size_t k = 24064; k < 24064 + 4800; ++k)
            between |= r.limiterGain[0][k] > 0.5 && r.limiterGain[0][k] < 0.99;
        EXPECT_TRUE (between);
    }
    for (const double mix : { 0.0, 1.0 })
    {
        SCOPED_TRACE (mix);
        Limiter limiter (setupFor (rate, 1), 0);
        limiter.setMixState (mix, true, false);
        limiter.setDriveCompensation (1.0, false); // make-up +6 dB
        limiter.setInputGainDb (-4.5);
        const auto r = runSection (limiter, input);
        const double makeup = limiter.makeupTrim().getTarget();
        for (std::size_t k = limiter.getLatency(); k < length; ++k)
        {
            if (mix == 0.0)
            {
                ASSERT_EQ (1.0, r.limiterGain[0][k]);
                ASSERT_EQ (1.0, r.totalGain[0][k]);
            }
            else
            {
                const double expected = r.limiterGain[0][k] * makeup * (double) gainOfDb (-4.5);
                ASSERT_NEAR (expected, r.totalGain[0][k], 1e-14);
            }
        }
    }
}

// A change of mix crossfades the limiter gain raised to the old and to the
// new exponent: gain^1 → gain^0.5 in 100 ms, and between them always.
TEST (DirivezuvuClipper, MixChangeCrossfadesTheExponent)
{
    const double rate = 48000;
    Limiter limiter (setupFor (rate, 1), 0);
    limiter.setMixState (1.0, true, false);
    const Multi input { sine (rate, 997, 5.0, 24000) };
    RunOptions options;
    options.beforeBlock = [&] (std::size_t start) {
        if (start == 12288) limiter.setMixState (0.5, true, false);
    };
    const auto r = runSection (limiter, input, options);
    const std::size_t done = 12288 + 4800 + 1024;
    for (std::size_t k = 12288; k < 24000; ++k)
    {
        const double g = r.limiterGain[0][k];
        ASSERT_GT (g, 0.0);
        ASSERT_LE (g, 1.0);
    }
    EXPECT_TRUE (limiter.mixFade().getCurrent() == Limiter::MixState (0.5, false));
    EXPECT_FALSE (limiter.mixFade().isTransitioning());
    // Once the fade is over the gain is the square root of the fully mixed
    // gain; compare with a second limiter that stays at mix 1.
    Limiter full (setupFor (rate, 1), 0);
    full.setMixState (1.0, true, false);
    const auto f = runSection (full, input);
    for (std::size_t k = done; k < 24000; ++k)
        ASSERT_NEAR (std::sqrt (f.limiterGain[0][k]), r.limiterGain[0][k], 1e-14) << "k " << k;
}

// --- The in-section brickwall --------------------------------------------------------------

// With "Brickwall" selected below mix 100 % the fixed knee holds the section
// output under the ceiling although the limiter's gain is only partly mixed
// in; at mix 100 % or with the limiter off it does nothing.
TEST (DirivezuvuClipper, BrickwallHoldsTheCeilingBelowFullMix)
{
    struct Row
    {
        double mix;
        bool limiterOn;
        bool active;
    };
    const double rate = 48000;
    const std::size_t length = 24000;
    const Multi input { sine (rate, 997, 10.0, length) };
    for (const Row row :
         { Row { 0.5, true, true }, Row { 0.0, true, true }, Row { 1.0, true, false }, Row { 0.5, false, false } })
    {
        SCOPED_TRACE (std::to_string (row.mix) + (row.limiterOn ? " on" : " off"));
        Limiter limiter (setupFor (rate, 1), 0);
        limiter.setMixState (row.mix, row.limiterOn, true);
        EXPECT_EQ (row.active, limiter.mixFade().getRequested().second);
        const auto r = runSection (limiter, input);
        double largest = 0.0;
        for (std::size_t k = limiter.getLatency(); k < length; ++k)
            largest = std::max (largest, std::fabs (r.output[0][k]));
        if (row.active)
        {
            EXPECT_LE (largest, limiter.getCeiling() * (1 + 1e-14));
            EXPECT_GT (largest, limiter.getCeiling() * 0.999);
        }
        else if (row.mix < 1.0)
        {
            EXPECT_GT (largest, 2.0); // nothing held the level
        }
    }
}

// Selecting "Brickwall" while the mix is below 100 % fades the knee in over
// 100 ms: from no effect to the full knee.
TEST (DirivezuvuClipper, BrickwallFadesIn)
{
    const double rate = 48000;
    const std::size_t length = 24000, at = 12288;
    const Multi input { sine (rate, 997, 10.0, length) };
    Limiter limiter (setupFor (rate, 1), 0);
    limiter.setMixState (0.5, true, false);
    RunOptions options;
    options.beforeBlock = [&] (std::size_t start) {
        if (start == at) limiter.setMixState (0.5, true, true);
    };
    const auto r = runSection (limiter, input, options);
    auto largestIn = [&] (std::size_t from, std::size_t to) {
        double m = 0.0;
        for (std::size_t k = from; k < to; ++k)
            m = std::max (m, std::fabs (r.output[0][k]));
        return m;
    };
    const double before = largestIn (at - 2400, at);
    EXPECT_GT (before, 2.0);
    EXPECT_LE (largestIn (at + 4800 + 1024, length), limiter.getCeiling() * (1 + 1e-14));
    // Halfway through the fade the peaks are between the two.
    const double middle = largestIn (at + 2200, at + 2600);
    EXPECT_GT (middle, 1.05);
    EXPECT_LT (middle, 0.9 * before);
}

// --- Gain reduction --------------------------------------------------------------------------

TEST (DirivezuvuClipper, GainReductionIsTalliedAndHeld)
{
    const double rate = 48000;
    Limiter limiter (setupFor (rate, 2), 0);
    limiter.setMixState (1.0, true, false);
    Multi input { sine (rate, 997, 10.0, 9600), sine (rate, 997, 0.1, 9600) };
    const auto r = runSection (limiter, input);
    // The last block: channel 0 held at the ceiling by a gain of about
    // ceiling / 10, channel 1 (linked, 40 dB down) hardly reduced.
    const float last = r.gainReduction.back();
    EXPECT_NEAR (20 * std::log10 (limiter.getCeiling() / 10.0), last, 0.05);
    EXPECT_LE (limiter.getHeldGainReductionDb(), last);

    // A bypassed section (weight 0) reduces nothing; half a weight halves it.
    EXPECT_EQ (0.0f, limiter.tallyGainReduction (2, 512, 0.0));
    EXPECT_NEAR (0.5 * last, limiter.tallyGainReduction (2, 512, 0.5), 1e-5);
    limiter.resetHeldGainReduction();
    EXPECT_EQ (0.0f, limiter.getHeldGainReductionDb());
    EXPECT_NEAR (0.5 * last, limiter.tallyGainReduction (2, 512, 0.5), 1e-5);
    EXPECT_NEAR (0.5 * last, limiter.getHeldGainReductionDb(), 1e-5);
}

// --- Allocation ------------------------------------------------------------------------------

TEST (DirivezuvuClipper, NoAllocationPerBlock)
{
    struct Row
    {
        std::string name;
        double rate;
        unsigned factor;
        unsigned channels;
        int linkMode;
    };
    for (const Row& row : { Row { "stereo", 48000, 0, 2, 1 }, Row { "stereo HQ", 96000, 2, 2, 1 },
                            Row { "5.1 hybrid", 48000, 0, 6, 1 }, Row { "5.1 full HQ", 96000, 2, 6, 2 } })
    {
        SCOPED_TRACE (row.name);
        Limiter limiter (setupFor (row.rate, row.channels), row.factor);
        limiter.setLinkMode (row.linkMode);
        if (row.channels == 6)
        {
            limiter.setCentreChannels ({ 2 });
            limiter.setLfeChannels ({ 3 });
            limiter.setCentreLinkAmount (0.5);
            limiter.setLfeLinkAmount (0.25);
        }
        MRVAudioBuffer<double> in (row.channels, 512), clip (row.channels, 512), total (row.channels, 512);
        for (unsigned c = 0; c < row.channels; ++c)
            for (unsigned i = 0; i < 512; ++i)
            {
                in.getChannel (c)[i] = 3.0 * std::sin (0.05 * i + c);
                clip.getChannel (c)[i] = 1.0;
                total.getChannel (c)[i] = 1.0;
            }
        limiter.process (in, clip, 512); // the first block, as the DSP's first
        const auto allocations = test_support::allocationsDuring ([&] {
            // Settings that ramp and fade while the blocks run.
            limiter.setMixState (0.7, true, true);
            limiter.setDriveCompensation (0.8, false);
            limiter.setInputGainDb (3.0);
            for (int b = 0; b < 8; ++b)
            {
                limiter.process (in, clip, b % 2 ? 512 : 129);
                limiter.applyGain (total, 129);
                limiter.applyBrickwall (in, total, 129);
                limiter.tallyGainReduction (row.channels, 129, 1.0);
            }
            limiter.reset();
        });
        EXPECT_EQ (0u, allocations);
    }
}

} // namespace
