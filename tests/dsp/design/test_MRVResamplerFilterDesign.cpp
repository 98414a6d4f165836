/*
 * Checks the resampler's filter design in two stages: resamplerDesignNumbers turns rates, preset
 * and phase choice into attenuation A, edges p and s, cutoff fc, beta and length K, and
 * resamplerKernel turns the same inputs plus those numbers into K taps. Some tests pin the
 * numbers, others compare taps with stored references or with each other. The rest judge a kernel
 * by its measured frequency response, so they hold the design to its promised attenuation,
 * whatever its exact taps.
 */
#include "dsp/design/MRVResamplerFilterDesign.h"

#include "tests/dsp/design/ResamplerKernelReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace
{

// Ratio is the integer factor in both directions; only the mode (1 up, 2 down) and the order of
// the rates tell them apart. With lowerRate 48000 and factor 2, up gives 48000 to 96000 and down
// gives 96000 to 48000.
MRVResamplerDesignInputs byFactor (double lowerRate, unsigned factor, bool up, unsigned quality,
                                   unsigned minimumPhase = 0)
{
    MRVResamplerDesignInputs in;
    in.sourceRate = up ? lowerRate : lowerRate * factor;
    in.destRate = up ? lowerRate * factor : lowerRate;
    in.mode = up ? 1 : 2;
    in.ratio = factor;
    in.quality = quality;
    in.minimumPhase = minimumPhase;
    return in;
}

// The attenuation the design promises: Kaiser's length estimate holds to
// within about 1.5 dB, and a Kaiser design's passband ripple is about as
// large as its stopband ripple (δ = 10^(−A/20)).
struct Response
{
    double stopbandDb;     // largest stopband gain relative to DC
    double passbandRipple; // largest |gain/DC − 1| in the passband
};

// Edges are fractions of the Nyquist frequency of the rate the taps run at. Only magnitudes are
// used, so taps stored in reverse order measure the same as in forward order.
Response measure (const MRVArray<double>& taps, double passEdge, double stopEdge)
{
    const unsigned K = taps.size();
    // Steps of π/(16K) put about 32 points on a stopband lobe of width 2π/K, close enough to catch
    // its peak.
    const unsigned grid = 16 * K;
    Response r { -1000.0, 0.0 };
    long double dc = 0;
    // The sum of the taps is the gain at DC; dividing by it lets kernels with gain 1 and gain 2
    // share the same limits.
    for (unsigned n = 0; n < K; ++n)
        dc += taps[n];
    for (unsigned g = 0; g <= grid; ++g)
    {
        const long double w = std::numbers::pi_v<long double> * g / grid;
        const bool inPass = w <= std::numbers::pi_v<long double> * passEdge;
        const bool inStop = w >= std::numbers::pi_v<long double> * stopEdge;
        // The transition band carries no promise, so its points are left out.
        if (! inPass && ! inStop) continue;
        const std::complex<long double> step = std::polar (1.0L, -w);
        // The rotor steps through e^(−jωn) by multiplication, which needs one polar call per
        // frequency instead of one per tap; long double keeps the accumulated rounding far below
        // the deepest stopband tested.
        std::complex<long double> rotor = 1, sum = 0;
        for (unsigned n = 0; n < K; ++n)
        {
            sum += (long double) taps[n] * rotor;
            rotor *= step;
        }
        const double gain = (double) (std::abs (sum) / std::abs (dc));
        if (inPass)
            r.passbandRipple = std::max (r.passbandRipple, std::abs (gain - 1.0));
        else
            r.stopbandDb = std::max (r.stopbandDb, 20.0 * std::log10 (gain));
    }
    return r;
}

TEST (ResamplerFilterDesign, KernelLengthsByPresetAndRate)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
    // One row per preset, one column per rate. Only presets 0, 1 and 8 change length with the
    // rate, and direction must not matter.
    const unsigned K[9][4] = {
        { 261, 169, 133, 133 }, { 177, 129, 117, 117 }, { 481, 481, 481, 481 },
        { 561, 561, 561, 561 }, { 625, 625, 625, 625 }, { 769, 769, 769, 769 },
        { 169, 169, 169, 169 }, { 53, 53, 53, 53 },     { 49, 45, 37, 33 },
    };
    const double A[9] = { 132, 120, 162, 168, 186, 192, 120, 100, 100 };
    for (unsigned q = 0; q < 9; ++q)
        for (unsigned r = 0; r < 4; ++r)
            for (const bool up : { true, false })
            {
                const auto d = resamplerDesignNumbers (byFactor (rates[r], 2, up, q));
                EXPECT_EQ (K[q][r], d.K) << "preset " << q << " at " << rates[r] << (up ? " up" : " down");
                EXPECT_EQ (A[q], d.A);
                EXPECT_DOUBLE_EQ ((A[q] - 8.7) * 0.1102, d.beta);
            }
    // Above 96 kHz preset 0's passband edge stays clamped.
    EXPECT_EQ (133u, resamplerDesignNumbers (byFactor (192000.0, 2, true, 0)).K);
}

TEST (ResamplerFilterDesign, Preset0At44100)
{
    // The cutoff is the midpoint of the two edges, rescaled from the lower rate's Nyquist to the
    // doubled rate's: (0.8862585 + 1.02) / 2 / 2 = 0.4765646. Beta is (132 − 8.7) · 0.1102 =
    // 13.58766.
    const auto d = resamplerDesignNumbers (byFactor (44100.0, 2, true, 0));
    EXPECT_NEAR (0.8862585, d.p, 5e-8);
    EXPECT_EQ (1.02, d.s);
    EXPECT_NEAR (0.4765646, d.fc, 5e-8);
    EXPECT_NEAR (13.58766, d.beta, 5e-6);
    EXPECT_EQ (0.75, resamplerDesignNumbers (byFactor (96000.0, 2, true, 0)).p);
}

TEST (ResamplerFilterDesign, PresetsFromNineOnDesignLikePreset2)
{
    const auto two = resamplerDesignNumbers (byFactor (48000.0, 2, true, 2));
    for (const unsigned q : { 9u, 10u, 1000u })
    {
        const auto d = resamplerDesignNumbers (byFactor (48000.0, 2, true, q));
        EXPECT_EQ (two.A, d.A);
        EXPECT_EQ (two.p, d.p);
        EXPECT_EQ (two.s, d.s);
        EXPECT_EQ (two.K, d.K);
    }
}

TEST (ResamplerFilterDesign, KernelsMatchTheWindowedSincOfScipy)
{
    for (const auto& c : resampler_reference::kernelCases)
    {
        const auto in = byFactor (c.lowerRate, c.factor, c.up, c.quality);
        const auto d = resamplerDesignNumbers (in);
        ASSERT_EQ (c.K, d.K) << c.name;
        const auto taps = resamplerKernel (in, d);
        ASSERT_EQ (c.K, taps.size());
        // The tolerance is relative to the largest tap, because the outermost taps are too small
        // for a relative error of their own.
        const double peak = *std::max_element (c.taps, c.taps + c.K);
        for (unsigned i = 0; i < c.K; ++i)
            ASSERT_NEAR (c.taps[i], taps[i], 1e-13 * peak) << c.name << ", tap " << i;
    }
}

// Upsampling by 2 puts a zero between input samples, which halves the level, so its taps must sum
// to 2 where the downsampler's sum to 1.
TEST (ResamplerFilterDesign, UpAndDownByTheSameFactorShareTheirTapsUpToTheGain)
{
    const auto up = byFactor (48000.0, 2, true, 0);
    const auto down = byFactor (48000.0, 2, false, 0);
    const auto du = resamplerDesignNumbers (up);
    const auto dd = resamplerDesignNumbers (down);
    ASSERT_EQ (du.K, dd.K);
    const auto tu = resamplerKernel (up, du);
    const auto td = resamplerKernel (down, dd);
    double sumUp = 0, sumDown = 0;
    for (unsigned i = 0; i < du.K; ++i)
    {
        EXPECT_NEAR (tu[i], 2.0 * td[i], 1e-16);
        sumUp += tu[i];
        sumDown += td[i];
    }
    EXPECT_NEAR (2.0, sumUp, 1e-14);
    EXPECT_NEAR (1.0, sumDown, 1e-14);
}

TEST (ResamplerFilterDesign, EveryPresetMeetsItsAttenuationAndRipple)
{
    struct Row
    {
        unsigned quality;
        double lowerRate;
    };
    std::vector<Row> rows;
    for (const unsigned q : { 0u, 1u, 8u })
        for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
            rows.push_back ({ q, rate });
    // These presets have the same length at all four table rates, so one rate is enough.
    for (const unsigned q : { 2u, 3u, 4u, 5u, 6u, 7u })
        rows.push_back ({ q, 48000.0 });
    // Preset 8 where its 10 kHz passband edge meets the Nyquist frequency.
    for (const double rate : { 8000.0, 11025.0, 16000.0, 19000.0, 19700.0, 22050.0 })
        rows.push_back ({ 8, rate });

    for (const auto& r : rows)
    {
        const auto in = byFactor (r.lowerRate, 2, true, r.quality);
        const auto d = resamplerDesignNumbers (in);
        ASSERT_LT (d.p, d.s);
        // Stops before the measurement, whose cost grows with K², if a narrow transition band
        // makes the kernel explode.
        ASSERT_LT (d.K, 2000u) << "preset " << r.quality << " at " << r.lowerRate;
        // p and s are relative to the lower rate's Nyquist; halving them suits the factor of 2
        // used here and no other.
        const auto response = measure (resamplerKernel (in, d), d.p / 2.0, d.s / 2.0);
        EXPECT_LE (response.stopbandDb, -(d.A - 1.5)) << "preset " << r.quality << " at " << r.lowerRate;
        // For A = 132 the limit is 2 · 10^(−6.6), about 5e-7.
        EXPECT_LE (response.passbandRipple, 2.0 * std::pow (10.0, -d.A / 20.0))
            << "preset " << r.quality << " at " << r.lowerRate;
    }
}

TEST (ResamplerFilterDesign, MinimumPhaseKeepsTheMagnitudeAndMovesTheEnergyForward)
{
    const auto linearIn = byFactor (48000.0, 2, true, 0);
    const auto minimumIn = byFactor (48000.0, 2, true, 0, 1);
    const auto dl = resamplerDesignNumbers (linearIn);
    const auto dm = resamplerDesignNumbers (minimumIn);
    // Minimum phase designs for 144 dB instead of 132, and the higher attenuation costs a longer
    // kernel.
    EXPECT_EQ (dl.A + 12.0, dm.A);
    EXPECT_GT (dm.K, dl.K);

    const auto taps = resamplerKernel (minimumIn, dm);
    double sum = 0;
    for (unsigned i = 0; i < dm.K; ++i)
        sum += taps[i];
    EXPECT_NEAR (2.0, sum, 1e-12);
    // Stored reversed: the impulse response starts at the last tap, and the
    // largest tap lies in its first quarter instead of the middle.
    const auto peak = (unsigned) (std::max_element (taps.begin(), taps.end()) - taps.begin());
    EXPECT_GT (peak, dm.K - dm.K / 4);
    // A linear-phase kernel is symmetric, so equal end taps would mean the phase was left
    // unchanged.
    EXPECT_NE (taps[0], taps[dm.K - 1]);

    // The 12 dB of extra attenuation cover what the cepstrum's time aliasing
    // costs in the stopband; in the passband, with a transform of 8 × 2^⌈log2 K⌉
    // points, it leaves a ripple of about 0.003 dB.
    const auto response = measure (taps, dm.p / 2.0, dm.s / 2.0);
    // Held to the linear design's 132 dB, not to the raised 144 dB.
    EXPECT_LE (response.stopbandDb, -(dl.A - 1.5));
    EXPECT_LE (response.passbandRipple, 5e-4);
}

TEST (ResamplerFilterDesign, FractionalRatioAndOverride)
{
    MRVResamplerDesignInputs in;
    in.sourceRate = 44100.0;
    in.destRate = 48000.0;
    in.mode = 1;
    in.ratio = 48000.0 / 44100.0;
    in.fractional = true;
    in.L = 160;
    in.M = 147;
    // 44100 · 160 = 48000 · 147, the common rate the kernel runs at. K − 1 = 20874 = 71 · 294, so
    // the centre tap lies 10437 = 71 · 147 steps in, a whole number of output samples.
    EXPECT_EQ (20875u, resamplerDesignNumbers (in).K);

    in.designOverride = MRVResamplerDesignOverride { 60.0, 0.8, 1.0 };
    const auto d = resamplerDesignNumbers (in);
    EXPECT_EQ (60.0, d.A);
    EXPECT_EQ (0.8, d.p);
    // The same midpoint rule with L = 160: (0.8 + 1.0) / 2 / 160.
    EXPECT_DOUBLE_EQ (1.8 / 320.0, d.fc);
    EXPECT_EQ (0u, (d.K - 1) % (2 * 147));

    // No transition band, no filter.
    in.designOverride = MRVResamplerDesignOverride { 60.0, 1.0, 1.0 };
    EXPECT_THROW (resamplerDesignNumbers (in), std::runtime_error);
}

} // namespace
