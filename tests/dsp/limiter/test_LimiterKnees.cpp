#include "dsp/limiter/MRV0066DirivezuvuClipper.h"

#include "tests/dsp/limiter/LimiterReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

using namespace test_limiter;
using Limiter = MRV0066DirivezuvuClipper;

// The knee value's rendered frames are their own type: neither a sample
// count nor a last index can stand in for them.
static_assert (! std::is_convertible_v<unsigned, Limiter::EasingLength>);

MRVAudioSetup oneChannel (unsigned block = 64) { return MRVAudioSetup { block, 48000.0, nullptr, 1 }; }

// A limiter whose knee value stands at h.
void settleKnee (Limiter& limiter, double h)
{
    limiter.kneeDrive().setTarget (h, 0.25); // jumps: the constructor armed it
    limiter.kneeDrive().process (1);
    ASSERT_FALSE (limiter.kneeDrive().isRamping());
    ASSERT_EQ (h, limiter.kneeDrive().getOutput());
}

std::vector<double> softKnee (const Limiter& limiter, const std::vector<double>& x, unsigned rendered)
{
    MRVAudioBuffer<double> in (1, (unsigned) x.size()), out (1, (unsigned) x.size());
    std::copy (x.begin(), x.end(), in.getChannel (0));
    computeKneeGain (limiter, in, out, (unsigned) x.size(), Limiter::EasingLength (rendered));
    return std::vector<double> (out.getChannel (0), out.getChannel (0) + x.size());
}

const std::vector<double> kKneeValues = { 1.0, std::pow (10.0, 1.0 / 20), std::pow (10.0, 3.5 / 20), 2.0,
                                          std::pow (10.0, 6.0 / 20) };

// Gains across every region (below the knee, in it, at and above the
// ceiling, negative inputs alike) against the formula in long double.
TEST (LimiterKnees, SoftKneeMatchesItsFormula)
{
    for (const double h : kKneeValues)
    {
        SCOPED_TRACE (h);
        Limiter limiter (oneChannel(), 0);
        settleKnee (limiter, h);
        const double c = limiter.getCeiling();
        const LD l = kneeStart (h);
        std::vector<double> x;
        for (const double t : { 0.0, 0.05, 0.3, (double) l * 0.999, (double) l * 1.001, 0.95, 0.97, 0.99, 0.999, 1.0,
                                1.001, 1.5, 10.0, 1000.0 })
        {
            x.push_back (t * c);
            x.push_back (-t * c);
        }
        const auto g = softKnee (limiter, x, 1);
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const LD expected = kneeGain ((LD) std::fabs (x[i]) / (LD) c, h);
            EXPECT_NEAR ((double) expected, g[i], 4e-15 * (double) expected) << "x " << x[i];
        }
        // At and above the ceiling the output stands at ceiling / h.
        EXPECT_NEAR (c / h, 10.0 * c * g[g.size() - 4], 1e-15);
    }
}

// A limiter's knee never boosts: at every knee value it accepts the gain is
// at most 1 and never rises as the level rises, also below 0.56 dB and from
// 1.39 to 2.28 dB, where the cubic alone would rise above 1 just below the
// ceiling (+0.84 % at 0 dB). Knee values below 1 are taken as 1. Checked densely across the
// knee against the formula in long double, steady and while the value ramps.
TEST (LimiterKnees, SoftKneeNeverBoosts)
{
    struct Row
    {
        double h;
        bool cubicRisesAboveOne; // what the row is for
    };
    const Row rows[] = {
        { 0.5, true },  // taken as 1
        { 1.0, true },  // the worst case
        { 1.05, true }, // between 0 and 1 dB
        { std::pow (10.0, 0.5 / 20), true },
        { std::pow (10.0, 0.6 / 20), false },
        { std::pow (10.0, 1.0 / 20), false }, // the products' lowest
        { std::pow (10.0, 1.728 / 20), true }, // the products' default drive
        { std::pow (10.0, 2.2 / 20), true },
        { std::pow (10.0, 2.5 / 20), false },
        { 1.5, false },
        { 4.0, false },
    };
    constexpr unsigned kPoints = 4001;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.h);
        Limiter limiter (oneChannel (kPoints), 0);
        settleKnee (limiter, row.h);
        const double c = limiter.getCeiling();
        const LD h = std::max ((LD) row.h, 1.0L), l = kneeStart (h);
        std::vector<double> x (kPoints);
        LD highestCubic = 0;
        for (unsigned i = 0; i < kPoints; ++i)
        {
            // Dense inside the knee, a few points on either side.
            const double t = 0.5 * (double) l + (1.2 - 0.5 * (double) l) * i / (kPoints - 1);
            x[i] = (i % 2 ? -t : t) * c;
            if (t > l && t < 1) highestCubic = std::max (highestCubic, kneeCubic (t, h, l));
        }
        EXPECT_EQ (row.cubicRisesAboveOne, highestCubic > 1);
        const auto g = softKnee (limiter, x, 1);
        for (unsigned i = 0; i < kPoints; ++i)
        {
            const LD expected = kneeGain (std::fabs ((LD) x[i]) / (LD) c, h);
            ASSERT_NEAR ((double) expected, g[i], 4e-15 * (double) expected) << "x " << x[i];
            ASSERT_LE (g[i], 1.0) << "x " << x[i];
            if (i > 0)
            {
                ASSERT_LE (g[i], g[i - 1]) << "x " << x[i];
            }
        }
    }

    // Ramping up from 0 dB through the range where the cubic rises above 1.
    Limiter limiter (oneChannel (64), 0);
    settleKnee (limiter, 1.0);
    limiter.kneeDrive().setTarget (std::pow (10.0, 2.0 / 20), 0.25);
    limiter.kneeDrive().process (64);
    ASSERT_TRUE (limiter.kneeDrive().isRamping());
    std::vector<double> x (64 * 8);
    for (unsigned i = 0; i < x.size(); ++i)
        x[i] = limiter.getCeiling() * (0.9 + 0.1 * (i % 64) / 63.0);
    MRVAudioBuffer<double> in (1, (unsigned) x.size()), out (1, (unsigned) x.size());
    std::copy (x.begin(), x.end(), in.getChannel (0));
    computeKneeGain (limiter, in, out, (unsigned) x.size(), Limiter::EasingLength (64));
    for (unsigned i = 0; i < x.size(); ++i)
        ASSERT_LE (out.getChannel (0)[i], 1.0) << "i " << i;
}

// The knee joins its neighbours without a step: at l (gain 1 on both sides)
// and at the ceiling (1/h on both sides), for points ever closer.
TEST (LimiterKnees, SoftKneeIsContinuous)
{
    for (const double h : kKneeValues)
    {
        Limiter limiter (oneChannel(), 0);
        settleKnee (limiter, h);
        const double c = limiter.getCeiling();
        const double l = (double) kneeStart (h);
        for (const double eps : { 1e-3, 1e-6, 1e-9 })
        {
            SCOPED_TRACE ("h " + std::to_string (h) + ", eps " + std::to_string (eps));
            const auto g = softKnee (limiter, { (l - eps) * c, (l + eps) * c, (1 - eps) * c, (1 + eps) * c }, 1);
            EXPECT_EQ (1.0, g[0]);
            EXPECT_NEAR (1.0, g[1], 4 * eps);
            EXPECT_NEAR (g[2], g[3], 4 * eps);
            EXPECT_NEAR (1.0 / h, g[3], 2 * eps);
        }
    }
}

// The limiter's knee start against its definition, from 0 dB (where it is
// 0.9432) down to the −20 dB floor and along it.
TEST (LimiterKnees, KneeStartFollowsItsDefinition)
{
    Limiter limiter (oneChannel(), 0);
    for (const double db : { 0.0, 0.1, 0.5, 0.8253, 1.0, 1.5, 2.0, 2.2, 2.3, 3.0, 6.0, 20.0, 40.0 })
    {
        SCOPED_TRACE (db);
        const double h = (double) gainOfDb (db);
        EXPECT_NEAR ((double) kneeStart (h), limiter.kneeStartOf (h), 1e-15);
    }
}

// While the knee value ramps, h and l move linearly across the samples from
// their values at the first and the last rendered frame, also when the
// samples are more than the rendered frames (the true-peak pass).
TEST (LimiterKnees, SoftKneeWhileTheKneeValueRamps)
{
    for (const unsigned oversampling : { 1u, 8u })
    {
        SCOPED_TRACE (oversampling);
        Limiter limiter (oneChannel (64), 0);
        settleKnee (limiter, 1.0);
        limiter.kneeDrive().setTarget (2.0, 0.25);
        limiter.kneeDrive().process (64);
        ASSERT_TRUE (limiter.kneeDrive().isRamping());
        const LD h0 = limiter.kneeDrive().getBuffer()[0], h1 = limiter.kneeDrive().getBuffer()[63];
        ASSERT_LT (h0, h1);

        const unsigned count = 64 * oversampling;
        std::vector<double> x (count);
        for (unsigned i = 0; i < count; ++i)
            x[i] = limiter.getCeiling() * (0.5 + 1.5 * i / count) * (i % 2 ? -1 : 1);
        MRVAudioBuffer<double> in (1, count), out (1, count);
        std::copy (x.begin(), x.end(), in.getChannel (0));
        computeKneeGain (limiter, in, out, count, Limiter::EasingLength (64));
        const LD l0 = kneeStart (h0), l1 = kneeStart (h1);
        for (unsigned i = 0; i < count; ++i)
        {
            const LD p = (LD) i / (count - 1);
            const LD expected =
                kneeGain (std::fabs ((LD) x[i]) / (LD) limiter.getCeiling(), h0 + p * (h1 - h0), l0 + p * (l1 - l0));
            ASSERT_NEAR ((double) expected, out.getChannel (0)[i], 1e-14 * (double) expected) << "i " << i;
        }
    }
}

// The brickwall's knee: 1 up to 1/√2 of its scale, the cubic, then
// 0.9093582265144623 / t; its two factors multiply to 1, so the output
// never passes the ceiling.
TEST (LimiterKnees, FixedKneeMatchesItsFormulaAndHoldsTheCeiling)
{
    EXPECT_EQ (1.0, 1.0996766410009446 * 0.9093582265144623);
    EXPECT_LT (std::fabs (kFixedScale * kFixedOut - 1), 1.2e-16L);

    for (const unsigned factor : { 0u, 2u })
    {
        SCOPED_TRACE (factor);
        Limiter limiter (MRVAudioSetup { 4096, 96000.0, nullptr, 1 }, factor);
        const double c = limiter.getCeiling();
        const double scale = c * (double) kFixedScale;
        MRVAudioBuffer<double> in (1, 4096), out (1, 4096);
        for (unsigned i = 0; i < 4096; ++i)
            in.getChannel (0)[i] = (i % 2 ? -1.0 : 1.0) * scale * 2.0 * i / 4096.0;
        computeFixedKneeGain (limiter, in, out, 4096);
        for (unsigned i = 0; i < 4096; ++i)
        {
            const double y = in.getChannel (0)[i];
            const LD expected = fixedKneeGain (std::fabs ((LD) y) / ((LD) c * kFixedScale));
            ASSERT_NEAR ((double) expected, out.getChannel (0)[i], 4e-15) << "i " << i;
            ASSERT_LE (std::fabs (y * out.getChannel (0)[i]), c * (1 + 4e-16)) << "i " << i;
        }
        // Densely around the knee's start, where the gain leaves 1 by less
        // than a millionth: a start a millionth off shows here.
        constexpr unsigned kNear = 64;
        MRVAudioBuffer<double> near (1, kNear), nearGain (1, kNear);
        for (unsigned i = 0; i < kNear; ++i)
            near.getChannel (0)[i] = (double) ((LD) scale * kFixedStart * (1 + ((LD) i - 16) * 1e-6L));
        computeFixedKneeGain (limiter, near, nearGain, kNear);
        for (unsigned i = 0; i < kNear; ++i)
        {
            const LD expected = fixedKneeGain (std::fabs ((LD) near.getChannel (0)[i]) / ((LD) c * kFixedScale));
            ASSERT_NEAR ((double) expected, nearGain.getChannel (0)[i], 1e-15) << "i " << i;
        }
        // Continuity at the knee's start and at the scale.
        for (const double eps : { 1e-6, 1e-9 })
        {
            MRVAudioBuffer<double> edges (1, 4), k (1, 4);
            const double s = (double) kFixedStart;
            const double points[] = { (s - eps) * scale, (s + eps) * scale, (1 - eps) * scale, (1 + eps) * scale };
            std::copy (points, points + 4, edges.getChannel (0));
            computeFixedKneeGain (limiter, edges, k, 4);
            EXPECT_EQ (1.0, k.getChannel (0)[0]);
            EXPECT_NEAR (1.0, k.getChannel (0)[1], 4 * eps);
            EXPECT_NEAR (k.getChannel (0)[2], k.getChannel (0)[3], 4 * eps);
            EXPECT_NEAR ((double) kFixedOut, k.getChannel (0)[3], 2 * eps);
        }
    }
}

TEST (LimiterKnees, RaiseGainToPower)
{
    MRVAudioBuffer<double> in (2, 8), out (3, 8);
    const double values[] = { 0.0, 1e-300, 0.01, 0.25, 0.5, 0.999, 1.0, 2.0 };
    for (unsigned c = 0; c < 2; ++c)
        std::copy (values, values + 8, in.getChannel (c));
    for (const double x : { 0.0, 1.0, 0.5, 0.3, 2.0 })
    {
        SCOPED_TRACE (x);
        for (unsigned c = 0; c < 3; ++c)
            std::fill_n (out.getChannel (c), 8, -7.0);
        raiseGainToPower (in, out, 8, x);
        for (unsigned c = 0; c < 3; ++c)
        {
            for (unsigned i = 0; i < 8; ++i)
            {
                const double got = out.getChannel (c)[i];
                if (x == 0.0)
                {
                    EXPECT_EQ (1.0, got); // every output channel, 0 included
                }
                else if (c == 2)
                {
                    EXPECT_EQ (-7.0, got); // no input for it
                }
                else if (x == 1.0)
                {
                    EXPECT_EQ (values[i], got);
                }
                else
                {
                    const LD expected = std::pow ((LD) values[i], (LD) x);
                    EXPECT_NEAR ((double) expected, got, 4e-16 * std::max (1.0, (double) expected));
                }
            }
        }
    }
    // In place: exponent 1 leaves the gains as they are, exactly.
    MRVAudioBuffer<double> g (1, 8);
    std::copy (values, values + 8, g.getChannel (0));
    raiseGainToPower (g, g, 8, 1.0);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ (values[i], g.getChannel (0)[i]);
}

} // namespace
