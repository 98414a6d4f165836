#include "dsp/softclip/MRVClipCurve.h"

#include "core/vector/vMRV.h"
#include "tests/dsp/softclip/SoftClipReference.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

using namespace softclip_test;
using MRVSoftClip::computeClipGain;
using MRVSoftClip::XFadeData;

const char* const modeNames[] = { "Chino", "Rodovre", "Detroit", "Melbourn" };

XFadeData modeState (unsigned i) { return MRVSoftClip::curveStateOf (softClipModes[i]); }

// Gains of a whole block, with the scratch the caller owns.
std::vector<double> gains (const XFadeData& s, const std::vector<double>& x)
{
    std::vector<double> out (x.size()), u (x.size()), v (x.size());
    computeClipGain (x.data(), out.data(), (unsigned) x.size(), s, u.data(), v.data());
    return out;
}

// Detector values over the range that matters, from the magnitude floor to
// far beyond full scale, both signs, zeros of both signs included.
std::vector<double> detectorValues()
{
    std::vector<double> x { 0.0, -0.0, 1e-300, -1e-300, 1e-9, -1e-9, 5e-8, -5e-8 };
    for (int e = -7; e <= 6; ++e)
        for (double m : { 1.0, 1.7, 3.3, 5.9 })
            for (double sign : { 1.0, -1.0 })
                x.push_back (sign * m * std::pow (10.0, e));
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> d (-2.0, 2.0);
    for (int i = 0; i < 400; ++i)
        x.push_back (d (rng));
    return x;
}

// Against the formula in long double, within what the double computation
// can promise: near 0 the two arctangents of a term cancel, and their
// rounding grows as 1/|u| (the bound says by how much).
TEST (ClipCurve, GainFollowsTheFormula)
{
    const auto x = detectorValues();
    for (unsigned m = 0; m < 4; ++m)
    {
        SCOPED_TRACE (modeNames[m]);
        const auto s = modeState (m);
        const auto g = gains (s, x);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (clipGain (s, x[i]), (LD) g[i], gainErrorBound (s, x[i])) << "x = " << x[i];
    }
}

// The block's vector kernels (any length, any alignment) give what the same
// operations give one sample at a time: the curve's sequence of roundings,
// with the arctangent of the vector library, evaluated per sample.
TEST (ClipCurve, BlockEqualsThePerSampleFormulaWithinFourUlp)
{
    const double twoOverPi = 0.6366197723675814, dBToNeper = 0.11512925464970228;
    auto atanOne = [] (double t) {
        double r;
        vMRV_vAtan (&t, &r, 1);
        return r;
    };
    auto perSample = [&] (const XFadeData& s, double x) {
        double u = s.inputScale * x;
        u = std::copysign (
            std::fabs (u) > MRVSoftClip::minimumCurveInput ? std::fabs (u) : MRVSoftClip::minimumCurveInput, u);
        // Each curve times u; one division by u for both.
        auto timesInput = [&] (double c, double o) {
            const double k = c * twoOverPi, a = std::atan (o / k);
            return atanOne ((u + o) * (1.0 / k)) * k + (-k * a);
        };
        const double g = timesInput (s.ceiling1, s.offset1) * (std::exp (s.gain1Db * dBToNeper) * s.inputScale);
        return (timesInput (s.ceiling2, s.offset2) * (std::exp (s.gain2Db * dBToNeper) * s.inputScale) + g) / u;
    };

    const auto values = detectorValues();
    for (unsigned m = 0; m < 4; ++m)
    {
        SCOPED_TRACE (modeNames[m]);
        const auto s = modeState (m);
        for (unsigned offset : { 0u, 1u, 3u })
            for (unsigned n : { 1u, 2u, 3u, 5u, 8u, 13u, 31u, 512u })
            {
                // Offsets move the block off the arrays' alignment.
                std::vector<double> in (offset + n), out (offset + n), u (offset + n), v (offset + n);
                for (unsigned i = 0; i < n; ++i)
                    in[offset + i] = values[(i * 7 + m) % values.size()];
                computeClipGain (in.data() + offset, out.data() + offset, n, s, u.data() + offset, v.data() + offset);
                for (unsigned i = 0; i < n; ++i)
                {
                    const double expected = perSample (s, in[offset + i]), got = out[offset + i];
                    ASSERT_LE (std::fabs (got - expected),
                               4 * std::numeric_limits<double>::epsilon() * std::fabs (expected))
                        << "x = " << in[offset + i] << ", n = " << n << ", offset = " << offset;
                }
            }
    }
}

// The default record's curve is bypassed: every gain is exactly 1, whatever
// arrives, and the caller's arrays are all it touches.
TEST (ClipCurve, BypassGivesExactlyOneForEveryInput)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> x { 0.0,  -0.0,          1e-320,         0.5,
                                  -3.0, 1e300,         -1e300,         inf,
                                  -inf, std::nan (""), -std::nan (""), std::numeric_limits<double>::signaling_NaN() };
    const auto bypass = MRVSoftClip::curveStateOf (defaultSoftClipMode);
    std::vector<double> out (x.size(), -7.0);
    computeClipGain (x.data(), out.data(), (unsigned) x.size(), bypass, nullptr, nullptr);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (1.0, out[i]) << "input " << i;

    // Only exactly 1 bypasses.
    auto almost = bypass;
    almost.curveBypass = std::nextafter (1.0, 2.0);
    almost.ceiling1 = almost.ceiling2 = 1;
    const auto g = gains (almost, { 0.5 });
    EXPECT_NE (1.0, g[0]);
}

// Magnitudes below the floor all take the gain at the floor: the curve's
// slope at 0, 1 within 2e-6 for every character. A NaN detector sample
// counts as the floor with its sign bit; an infinite one gets a gain of 0.
TEST (ClipCurve, SmallAndInvalidInputs)
{
    const double floor = MRVSoftClip::minimumCurveInput, inf = std::numeric_limits<double>::infinity();
    for (unsigned m = 0; m < 4; ++m)
    {
        SCOPED_TRACE (modeNames[m]);
        const auto s = modeState (m);
        const auto g = gains (s, { 0.0, 1e-200, floor / s.inputScale, -0.0, -1e-200, -floor / s.inputScale,
                                   std::nan (""), -std::nan (""), inf, -inf });
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (g[0], g[i]) << i;
            EXPECT_EQ (g[3], g[3 + i]) << i;
        }
        EXPECT_NEAR (1.0, g[0], 2e-6);
        EXPECT_NEAR (1.0, g[3], 2e-6);
        EXPECT_EQ (g[0], g[6]);
        EXPECT_EQ (g[3], g[7]);
        EXPECT_EQ (0.0, g[8]);
        EXPECT_EQ (0.0, g[9]);
    }
}

// The clipped level y = g(x) x rises everywhere and approaches its two
// limits; the characters' offsets make the halves differ (a detector value
// of ±0.5 through "Detroit" gains about 0.707 and 1.042). With the offsets
// at 0 the gain is even in x, so the curve is odd.
TEST (ClipCurve, ClippedLevelIsMonotonicAndTendsToTheLimits)
{
    std::vector<double> x;
    for (int i = -200000; i <= 200000; ++i)
        x.push_back (i * 2.5e-4); // −50 … 50
    for (unsigned m = 0; m < 4; ++m)
    {
        SCOPED_TRACE (modeNames[m]);
        const auto s = modeState (m);
        const auto g = gains (s, x);
        for (std::size_t i = 1; i < x.size(); ++i)
            ASSERT_GT (g[i] * x[i], g[i - 1] * x[i - 1]) << "x = " << x[i];

        const LD hi = positiveLimit (s), lo = negativeLimit (s);
        EXPECT_LT ((LD) (g.back() * x.back()), hi);
        EXPECT_GT ((LD) (g.front() * x.front()), lo);
        const auto far = gains (s, { 1e12, -1e12 });
        EXPECT_NEAR (hi, (LD) (far[0] * 1e12), 1e-9L);
        EXPECT_NEAR (lo, (LD) (far[1] * -1e12), 1e-9L);
        EXPECT_NE (far[0], far[1]) << "the halves differ";
    }
    const auto detroit = gains (modeState (2), { 0.5, -0.5 });
    EXPECT_NEAR (0.707, detroit[0], 1e-3);
    EXPECT_NEAR (1.042, detroit[1], 1e-3);

    XFadeData symmetric { 0, 0.3, -20, 0, 4.0, -3, 0, 2.0 };
    std::vector<double> both;
    for (double v : x)
        both.push_back (-v);
    const auto gp = gains (symmetric, x), gn = gains (symmetric, both);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (gp[i], gn[i]) << "x = " << x[i];
}

TEST (ClipCurve, ComputesInPlaceAndAllocatesNothing)
{
    const auto s = modeState (1);
    const auto x = detectorValues();
    const auto expected = gains (s, x);
    std::vector<double> buffer = x, u (x.size()), v (x.size());
    const auto allocations = test_support::allocationsDuring (
        [&] { computeClipGain (buffer.data(), buffer.data(), (unsigned) buffer.size(), s, u.data(), v.data()); });
    EXPECT_EQ (0u, allocations);
    EXPECT_EQ (expected, buffer);
}

// The memo the oversampling stage keeps per curve state gives, call after
// call, the gains of the state it is handed now: through changes of mode,
// back to an earlier state, and a field whose zero only changes its sign
// (an offset of −0 gives its arc tangent term the other sign).
TEST (ClipCurve, MemoisedCurveFollowsEveryChangeOfState)
{
    const auto x = detectorValues();
    XFadeData signedZero = modeState (0);
    signedZero.offset1 = 0.0;
    XFadeData negativeZero = signedZero;
    negativeZero.offset1 = -0.0;
    const XFadeData states[] = { modeState (0), modeState (0), modeState (1), modeState (2), modeState (0),
                                 signedZero,    negativeZero,  signedZero,    modeState (3) };
    MRVSoftClip::ClipCurveMemo memo;
    for (const auto& s : states)
    {
        std::vector<double> out (x.size());
        MRVSoftClip::computeClipGain (x.data(), out.data(), (unsigned) x.size(), s, memo);
        const auto expected = gains (s, x);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (std::bit_cast<std::uint64_t> (expected[i]), std::bit_cast<std::uint64_t> (out[i]))
                << "x=" << x[i] << " offset1=" << s.offset1;
        const auto curve = memo.curveOf (s), fresh = MRVSoftClip::atanPairCurveOf (s);
        EXPECT_EQ (0, std::memcmp (&curve, &fresh, sizeof curve));
    }
}

} // namespace
