#include "dsp/filters/MRVLadderFilter.h"

#include "tests/dsp/filters/BiquadReference.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Blocks.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

namespace test_MRVLadderFilter
{

using namespace biquad_reference;
using test_support::noise;

namespace
{

constexpr double kFs = 48000.0;
constexpr unsigned kBlock = 64;
constexpr long double kFN = 0.5L * 0.99L * 48000.0L;

// setSlope's argument for a slope control c: c = (25^(−x) − 1)/3 for x ≤ 0,
// c = −4x above.
double slopeArgument (double c) { return c >= 0.0 ? -std::log (3.0 * c + 1.0) / std::log (25.0) : -c / 4.0; }

// The corner ratio K and peak quality Q fitted to the resonance R (dB).
struct ResonanceFit
{
    long double K, Q;
};
ResonanceFit resonanceFit (long double R)
{
    const long double A = std::min (std::abs (R), 24.0L);
    const long double P =
        A * (0.025097676404604L + A * (0.001821032051426L + A * (-8.426848863881149e-05L + A * 9.65911272516193e-07L)));
    const long double G = 0.570809831826749L * std::exp (1.502143669255157L * P)
                          + 1.699608885133215e-06L * std::exp (14.598913161294163L * P);
    const long double S = std::pow (std::sin (P * kPi / 2.0L), 3.0L);
    const long double q0 = R >= 0 ? 0.172743461570277L : 0.345486923140554L;
    return { 1.475876089098149L + 0.132717427465072L * std::exp (-1.777998524720204L * P), q0 + S * (G - q0) };
}

struct LadderRow
{
    std::string name;
    bool highPass;
    double cutoff, resonance, slopeControl;
    // Response at x Hz given the one-pole stage's response there.
    std::function<C (long double x)> reference;
};

// One bilinear one-pole stage of the filter at cutoff f (low-pass corner
// f·K, high-pass corner f/K, both at most 0.99 of Nyquist).
C stage (bool highPass, long double f, long double R, long double x)
{
    const long double K = resonanceFit (R).K;
    return highPass ? butterworthHighPass (1, prewarped (x, std::min (f / K, kFN), 48000.0L))
                    : butterworthLowPass (1, prewarped (x, std::min (f * K, kFN), 48000.0L));
}

C shelfStage (bool highPass, long double f, long double dB, long double x)
{
    const long double w = std::pow (10.0L, dB / 20.0L) - 1.0L;
    return 1.0L + w * (1.0L - stage (highPass, f, 0, x));
}

std::vector<LadderRow> ladderRows()
{
    std::vector<LadderRow> rows;
    // Whole slopes: the m-th stage's output, 6·m dB per octave.
    for (int m = 1; m <= 8; ++m)
        rows.push_back ({ "low-pass slope " + std::to_string (m), false, 300, 0, (double) m,
                          [m] (long double x) { return std::pow (stage (false, 300, 0, x), m); } });
    rows.push_back ({ "slope 2.5", false, 300, 0, 2.5, [] (long double x) {
                         const C h = stage (false, 300, 0, x);
                         return 0.25L * h * h + 0.75L * h * h * h;
                     } });
    rows.push_back (
        { "slope 0.5", false, 300, 0, 0.5, [] (long double x) { return 0.25L + 0.75L * stage (false, 300, 0, x); } });
    rows.push_back ({ "high-pass slope 3", true, 2000, 0, 3,
                      [] (long double x) { return std::pow (stage (true, 2000, 0, x), 3); } });
    rows.push_back ({ "low-pass corner at 0.99 of Nyquist", false, 30000, 0, 4,
                      [] (long double x) { return std::pow (stage (false, 30000, 0, x), 4); } });
    // Shelves: 6 dB per whole stage.
    rows.push_back ({ "12 dB shelf", false, 300, 0, -2,
                      [] (long double x) { return std::pow (shelfStage (false, 300, 6, x), 2); } });
    rows.push_back ({ "9 dB shelf", false, 300, 0, -1.5,
                      [] (long double x) { return shelfStage (false, 300, 6, x) * shelfStage (false, 300, 3, x); } });
    rows.push_back ({ "24 dB low shelf of the high-pass kind", true, 1000, 0, -4,
                      [] (long double x) { return std::pow (shelfStage (true, 1000, 6, x), 4); } });
    // Resonance alone: a cookbook peak (or dip) at the cutoff.
    for (double R : { 6.0, 12.0, -12.0, -24.0 })
        rows.push_back ({ "resonance " + std::to_string (R), false, 1000, R, 0, [R] (long double x) {
                             return peaking (R, resonanceFit (R).Q, prewarped (x, 1000, 48000));
                         } });
    // Above 18 dB the output drops by the excess; with stages the peak also
    // makes up their loss at the cutoff, 10·log10(1 + 1/K²) dB per stage.
    rows.push_back ({ "resonance 24 with two stages", false, 1000, 24, 2, [] (long double x) {
                         const ResonanceFit fit = resonanceFit (24);
                         const long double loss = 10.0L * std::log10 (1.0L + 1.0L / (fit.K * fit.K));
                         return std::pow (10.0L, -6.0L / 20.0L)
                                * peaking (24.0L + 2.0L * loss, fit.Q, prewarped (x, 1000, 48000))
                                * std::pow (stage (false, 1000, 24, x), 2);
                     } });
    rows.push_back ({ "resonance 21 at 0.99 of Nyquist", false, 30000, 21, 0, [] (long double x) {
                         return std::pow (10.0L, -3.0L / 20.0L)
                                * peaking (21, resonanceFit (21).Q, prewarped (x, kFN, 48000));
                     } });
    return rows;
}

// Filters every channel of x[from, to) in place, block by block.
void runFilter (MRVLadderFilterNoSVF& filter, std::vector<std::vector<double>>& x, std::size_t from, std::size_t to)
{
    MRVAudioBuffer<double> io ((unsigned) x.size(), kBlock);
    test_support::forEachBlock (from, to, kBlock, [&] (std::size_t offset, unsigned n) {
        test_support::loadFrames (x, offset, n, io);
        filter.process (io, n);
        test_support::storeFrames (io, n, x, offset);
    });
}

// A filter whose controls were reset, so the settings below take effect at
// once instead of ramping.
struct Ladder
{
    std::shared_ptr<MRVResetter> resetter = std::make_shared<MRVResetter>();
    MRVLadderFilterNoSVF filter;

    Ladder (bool highPass, unsigned channels = 1, double threshold = 0.0)
        : filter ({ .blockSize = kBlock, .sampleRate = kFs, .resetter = resetter, .channelCount = channels }, highPass,
                  threshold)
    {
        resetter->resetAll();
    }

    void set (double cutoff, double resonance, double slopeControl)
    {
        filter.setFrequency (cutoff);
        filter.setResonance (resonance);
        filter.setSlope (slopeArgument (slopeControl));
    }

    void run (std::vector<std::vector<double>>& x, std::size_t from, std::size_t to)
    {
        runFilter (filter, x, from, to);
    }
};

} // namespace

TEST (LadderFilter, NewFilterIsTransparent)
{
    for (bool highPass : { false, true })
    {
        MRVLadderFilterNoSVF filter ({ .blockSize = kBlock, .sampleRate = kFs, .resetter = nullptr, .channelCount = 2 },
                                     highPass, 0.0);
        std::vector<std::vector<double>> x { noise<double> (700, 1), noise<double> (700, 2) };
        const auto input = x;
        runFilter (filter, x, 0, 700);
        EXPECT_EQ (input, x);
    }
}

// The impulse response of each setting against the bilinear one-pole
// stages and the cookbook peak it is built from, magnitude and phase from
// 20 Hz to 20 kHz. Two channels carry opposite impulses.
TEST (LadderFilter, ResponseMatchesStagesPeakAndCompensation)
{
    const auto grid = logGrid (20.0L, 20000.0L, 31);
    for (const auto& row : ladderRows())
    {
        SCOPED_TRACE (row.name);
        Ladder ladder (row.highPass, 2);
        ladder.set (row.cutoff, row.resonance, row.slopeControl);
        std::vector<std::vector<double>> x (2, std::vector<double> (8192, 0.0));
        x[0][0] = 1.0;
        x[1][0] = -1.0;
        ladder.run (x, 0, x[0].size());

        for (unsigned c = 0; c < 2; ++c)
            for (long double f : grid)
            {
                const C ref = row.reference (f) * (c == 0 ? 1.0L : -1.0L);
                if (dB (ref) < -120.0L) continue;
                const C got = dft (x[c], f, 48000.0L);
                ASSERT_NEAR (0.0, (double) (dB (got) - dB (ref)), 1e-6) << (double) f << " Hz, channel " << c;
                ASSERT_NEAR (0.0, (double) std::arg (got / ref), 1e-6) << (double) f << " Hz, channel " << c;
            }
    }
}

// The measured roll-off three to four octaves above the stage corner grows
// by 6 dB per octave per whole stage (a little more from the bilinear
// transform's warping).
TEST (LadderFilter, RollOffIsSixDecibelsPerOctavePerStage)
{
    for (int m = 1; m <= 8; ++m)
    {
        Ladder ladder (false);
        ladder.set (100, 0, m);
        std::vector<std::vector<double>> x (1, std::vector<double> (16384, 0.0));
        x[0][0] = 1.0;
        ladder.run (x, 0, x[0].size());
        const long double corner = 100.0L * resonanceFit (0).K;
        const long double octave = dB (dft (x[0], 8 * corner, 48000.0L)) - dB (dft (x[0], 16 * corner, 48000.0L));
        EXPECT_NEAR (6.0 * m, (double) octave, 0.1 * m) << m << " stages";
    }
}

// Past the threshold the resonance and slope ramp to neutral (the output
// becomes the input, exactly, after at least 0.125 s); back below it they
// return to the remembered settings.
TEST (LadderFilter, ThresholdSwitchesToNeutralAndBack)
{
    struct Row
    {
        bool highPass;
        double inside, beyond;
    };
    for (const Row r : { Row { false, 4000, 6000 }, Row { true, 6000, 4000 } })
    {
        SCOPED_TRACE (r.highPass ? "high-pass" : "low-pass");
        Ladder ladder (r.highPass, 1, 5000);
        ladder.set (r.inside, 12, 3);
        ASSERT_TRUE (ladder.filter.isActive());
        std::vector<std::vector<double>> x { noise<double> (48000, 1) };
        const auto input = x;
        ladder.run (x, 0, 4800);
        EXPECT_NE (input[0][4799], x[0][4799]);

        ladder.filter.setFrequency (r.beyond);
        EXPECT_FALSE (ladder.filter.isActive());
        EXPECT_EQ (0.0, ladder.filter.resonanceControl().getTarget());
        EXPECT_EQ (0.0, ladder.filter.slopeControl().getTarget());
        ladder.run (x, 4800, 24000);
        std::size_t lastDifferent = 0;
        for (std::size_t i = 4800; i < 24000; ++i)
            if (x[0][i] != input[0][i]) lastDifferent = i;
        EXPECT_GE (lastDifferent - 4800, (std::size_t) (0.125 * kFs));
        EXPECT_LT (lastDifferent, 24000u - 4800u);

        ladder.filter.setFrequency (r.inside);
        EXPECT_TRUE (ladder.filter.isActive());
        EXPECT_EQ (12.0, ladder.filter.resonanceControl().getTarget());
        EXPECT_NEAR (3.0, ladder.filter.slopeControl().getTarget(), 1e-12);
    }
}

TEST (LadderFilter, ResetClearsEveryChannel)
{
    Ladder ladder (false, 2);
    ladder.set (500, 12, 4);
    std::vector<std::vector<double>> x { noise<double> (1000, 1), noise<double> (1000, 2) };
    ladder.run (x, 0, 1000);
    ladder.filter.reset();
    std::vector<std::vector<double>> silence (2, std::vector<double> (kBlock, 0.0));
    ladder.run (silence, 0, kBlock);
    EXPECT_EQ (std::vector<double> (kBlock, 0.0), silence[0]);
    EXPECT_EQ (std::vector<double> (kBlock, 0.0), silence[1]);
}

TEST (LadderFilter, MovingControlsAllocateNothing)
{
    MRVLadderFilterNoSVF filter ({ .blockSize = kBlock, .sampleRate = kFs, .resetter = nullptr, .channelCount = 2 },
                                 false, 5000);
    MRVAudioBuffer<double> io (2, kBlock);
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   filter.setFrequency (800);
                   filter.setResonance (20);
                   filter.setSlope (-0.5);
                   for (int i = 0; i < 20; ++i)
                       filter.process (io, kBlock);
                   filter.setSlope (0.5);
                   for (int i = 0; i < 20; ++i)
                       filter.process (io, kBlock);
               }));
}

// Channels run in pairs (and a lone last one) through one pass: each channel
// of a three-channel filter comes out exactly as a one-channel filter gives
// it, through settings that move, hold, turn the peak neutral and bypass the
// stages, and slopes of both signs.
TEST (LadderFilter, ChannelsComeOutAsIfFilteredAlone)
{
    struct Step
    {
        double cutoff, resonance, slopeControl;
    };
    const Step steps[] = { { 300, 12, 3 },   { 300, 12, 3 }, { 2000, 0, -2 }, { 2000, 0, 0 },
                           { 800, -6, 5.5 }, { 800, 0, 0 },  { 800, 0, 0 } };
    for (bool highPass : { false, true })
    {
        SCOPED_TRACE (highPass ? "high-pass" : "low-pass");
        Ladder together (highPass, 3);
        Ladder alone[3] = { Ladder (highPass), Ladder (highPass), Ladder (highPass) };
        std::vector<std::vector<double>> x { noise<double> (48000, 1), noise<double> (48000, 2),
                                             noise<double> (48000, 3) };
        std::vector<std::vector<double>> y[3] = { { x[0] }, { x[1] }, { x[2] } };
        const std::size_t stretch = x[0].size() / std::size (steps);
        for (std::size_t k = 0; k < std::size (steps); ++k)
        {
            const auto& s = steps[k];
            together.set (s.cutoff, s.resonance, s.slopeControl);
            together.run (x, k * stretch, (k + 1) * stretch);
            for (unsigned c = 0; c < 3; ++c)
            {
                alone[c].set (s.cutoff, s.resonance, s.slopeControl);
                alone[c].run (y[c], k * stretch, (k + 1) * stretch);
            }
        }
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_EQ (y[c][0], x[c]) << "channel " << c;
    }
}

} // namespace test_MRVLadderFilter
