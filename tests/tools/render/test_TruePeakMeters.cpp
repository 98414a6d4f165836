// The true-peak meters the ceiling's figures come from, on tones whose
// crests are known: the BS.1770-4 meter reads within what a 4-times meter
// may (its filter's ripple above, the points it misses between below), and
// the near-ideal reconstruction reads the crest.

#include "tests/tools/render/TruePeakMeters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace test_TruePeakMeters
{

using LD = long double;

double dB (double gain) { return 20.0 * std::log10 (gain); }

// A stereo tone of `cycles` per sample whose crest is `crest`, both channels
// alike, its first sample at `phase` (radians).
std::vector<float> tone (double cycles, double phase, double crest, std::size_t frames)
{
    std::vector<float> x (2 * frames);
    for (std::size_t n = 0; n < frames; ++n)
        x[2 * n] = x[2 * n + 1] =
            (float) (crest * std::sin (2.0L * std::numbers::pi_v<LD> * cycles * (LD) n + (LD) phase));
    return x;
}

// The Annex's filter as transcribed: each coefficient a whole number of
// 2^-13 (a mistyped digit leaves that grid), and the response of the 48 taps
// at the 4-times rate, in long double: flat within about ±0.11 dB to 0.4 of
// the input rate, at least 39.5 dB down from 0.6 of it on.
TEST (TruePeakMeters, TheAnnex2FilterIsTheRecommendations)
{
    for (const auto& phase : true_peak::kAnnex2FirstPhases)
        for (const double c : phase)
            EXPECT_EQ (std::ldexp (c, 13), std::round (std::ldexp (c, 13))) << c;

    const auto h = true_peak::annex2Taps();
    const auto response = [&] (LD cyclesPerInputSample) {
        const LD w = 2 * std::numbers::pi_v<LD> * cyclesPerInputSample / true_peak::kAnnex2Factor;
        LD re = 0, im = 0;
        for (std::size_t i = 0; i < h.size(); ++i)
        {
            re += h[i] * std::cos (w * (LD) i);
            im -= h[i] * std::sin (w * (LD) i);
        }
        return (double) (20 * std::log10 (std::sqrt (re * re + im * im) / true_peak::kAnnex2Factor));
    };
    for (int k = 0; k <= 400; ++k)
    {
        const LD f = 0.001L * k;
        EXPECT_NEAR (0.0, response (f), 0.115) << (double) f;
    }
    for (int k = 600; k <= 2000; ++k)
    {
        const LD f = 0.001L * k;
        EXPECT_LT (response (f), -39.5) << (double) f;
    }
}

// Tones at −6.02 dBFS (crest 0.5): at a quarter of the rate with samples on
// the crest and 45° off it, at a sixth 30° off, at an eighth 22.5° off. The
// tolerance EBU Tech 3341 gives a 4-times meter: +0.2 / −0.4 dB.
TEST (TruePeakMeters, TonesBetweenSamplesReadAtTheirCrest)
{
    const double pi = std::numbers::pi;
    const struct
    {
        double cycles, phase;
    } rows[] = { { 0.25, pi / 2 }, { 0.25, pi / 4 }, { 1.0 / 6, 0.0 }, { 0.125, pi / 8 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << r.cycles << " of the rate, phase " << r.phase);
        const auto x = tone (r.cycles, r.phase, 0.5, 4800);
        const double crest = dB (0.5);
        const double bs1770 = dB (true_peak::bs1770Peak (x, 2, 64));
        EXPECT_LE (bs1770, crest + 0.2);
        EXPECT_GE (bs1770, crest - 0.4);
        EXPECT_NEAR (crest, dB (true_peak::idealPeak (x, 2, 64)), 0.01);
    }
}

// Tones across the band up to 0.4 of the rate, at random phases: the
// 4-times meter reads at most its filter's error above the crest, and at
// most what 4 points a sample miss of a crest, cos(π f / 4), plus that
// error below it; the error, its four phases' ripple and the images they
// leave, reaches about 0.22 dB. The near-ideal reading misses at most what
// 8 points a sample may, cos(π f / 8).
TEST (TruePeakMeters, TonesAcrossTheBandReadWithinAFourTimesMetersBounds)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * std::numbers::pi);
    constexpr double error = 0.25;
    for (const double cycles : { 0.005, 0.02, 0.05, 0.1, 0.15, 0.2, 0.23, 0.27, 0.3, 0.33, 0.36, 0.38, 0.4 })
        for (int k = 0; k < 4; ++k)
        {
            const double p = phase (random);
            SCOPED_TRACE (testing::Message() << cycles << " of the rate, phase " << p);
            const auto x = tone (cycles, p, 0.8, 4800);
            const double crest = dB (0.8);
            const double bs1770 = dB (true_peak::bs1770Peak (x, 2, 64));
            EXPECT_LE (bs1770, crest + error);
            EXPECT_GE (bs1770, crest + dB (std::cos (std::numbers::pi * cycles / 4.0)) - error);
            const double ideal = dB (true_peak::idealPeak (x, 2, 64));
            EXPECT_LE (ideal, crest + 0.01);
            EXPECT_GE (ideal, crest + dB (std::cos (std::numbers::pi * cycles / 8.0)) - 0.01);
        }
}

} // namespace test_TruePeakMeters
