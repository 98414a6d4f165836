#include "products/0066/dsp/MRV0066CompBallistics.h"
#include "products/0066/dsp/MRV0066Comp.h"

#include "tests/support/AllocationCounter.h"
#include "tests/products/0066/dsp/CompReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using Ballistics = MRV0066CompBallistics;
using LD = long double;

constexpr double kRate = 48000;
constexpr unsigned kBlock = 256;

// The product's curve and rows for a ratio, as the stage sets them.
struct CurveFor
{
    CurveFor (double ratio, double threshold, double stylePercent)
    {
        const auto s = MRV0066Comp::ratioSettings (ratio);
        const unsigned i0 = std::min ((unsigned) std::floor (s.position), 20u);
        const double phi = s.position - i0;
        const unsigned i1 = std::min (i0 + 1, 20u);
        for (unsigned c = 0; c < 23; ++c)
        {
            G[c] = (1 - phi) * MRV0066Comp::kGrTimeCoef[i0][c] + phi * MRV0066Comp::kGrTimeCoef[i1][c];
            D[c] = (1 - phi) * MRV0066Comp::kDeltaTimeCoef[i0][c] + phi * MRV0066Comp::kDeltaTimeCoef[i1][c];
            T[c] = (1 - phi) * MRV0066Comp::kDeltaTargetCoef[i0][c] + phi * MRV0066Comp::kDeltaTargetCoef[i1][c];
        }
        curve.threshold = threshold;
        curve.limit = MRV0066Comp::kRatioCurveLimit[i0]
                      + phi * (MRV0066Comp::kRatioCurveLimit[i1] - MRV0066Comp::kRatioCurveLimit[i0]);
        curve.scale = MRV0066Comp::kRatioCurveScale[i0]
                      + phi * (MRV0066Comp::kRatioCurveScale[i1] - MRV0066Comp::kRatioCurveScale[i0]);
        curve.linearBlend = s.linearBlend;
        curve.grTime = G;
        curve.deltaTime = D;
        curve.deltaTarget = T;
        curve.timeStep = 1000.0 / (640.0 * kRate);
        curve.releaseStyle = (stylePercent + 100) / 200;
    }
    double G[23], D[23], T[23];
    Ballistics::Curve curve;
};

// A detector that jumps between loud, quiet and silent stretches of random
// length, with random attack and release values that sometimes ramp: the
// recurrence passes through attacks, releases, both release styles' cases
// and every level column.
struct Program
{
    explicit Program (unsigned seed, std::size_t frames) : peak (frames), attack (frames), release (frames)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> level (-80, 6), wobble (0.8, 1.25), time (0.01, 5);
        std::uniform_int_distribution<int> length (50, 3000);
        std::size_t i = 0;
        double a = 0.5, r = 0.5;
        while (i < frames)
        {
            const std::size_t end = std::min (frames, i + (std::size_t) length (rng));
            const double amplitude = rng() % 5 == 0 ? 0.0 : std::pow (10.0, level (rng) / 20);
            const double a1 = time (rng), r1 = time (rng);
            for (std::size_t k = i; k < end; ++k)
            {
                peak[k] = amplitude * wobble (rng);
                const double f = (double) (k - i) / (double) (end - i);
                attack[k] = a + (a1 - a) * f;
                release[k] = r + (r1 - r) * f;
            }
            a = a1;
            r = r1;
            i = end;
        }
    }
    std::vector<double> peak, attack, release;
};

std::vector<double> fetRateFor (const std::vector<double>& release)
{
    std::vector<double> f (release.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = 0.65 / kRate / release[i];
    return f;
}

// A level exactly at the threshold is not over it: no reduction, a gain of
// exactly 1, and the output stays at 0. Anything above reduces. (Threshold 0
// dBFS and a peak of 1: a level whose logarithm is exact in both paths.)
TEST (CompBallistics, LevelAtTheThresholdGivesNoReduction)
{
    const CurveFor c (4, 0, 0);
    EXPECT_EQ (0.0, Ballistics::staticReduction (0.0, c.curve));
    EXPECT_GT (Ballistics::staticReduction (1e-9, c.curve), 0.0);

    Ballistics b (kBlock, 44);
    for (double peak : { 1.0, 1.001 })
    {
        SCOPED_TRACE (peak);
        std::vector<double> p (kBlock, peak), a (kBlock, 0.5), r (kBlock, 0.5), f (kBlock, 1e-4);
        std::vector<double> exact (44 + kBlock, 0.0), fast (44 + kBlock, 0.0);
        const Ballistics::Controls controls { a.data(), r.data(), f.data() };
        b.processExact (c.curve, controls, { p.data(), exact.data() }, kBlock);
        const Ballistics::Channel ch { p.data(), fast.data() };
        b.process (c.curve, controls, &ch, 1, kBlock);
        for (unsigned i = 0; i < kBlock; ++i)
        {
            if (peak == 1.0)
            {
                ASSERT_EQ (0.0, exact[44 + i]) << i;
                ASSERT_EQ (0.0, fast[44 + i]) << i;
            }
            else
            {
                ASSERT_GT (exact[44 + i], 0.0) << i;
                ASSERT_GT (fast[44 + i], 0.0) << i;
            }
        }
    }
}

// The per-sample transcription against the long-double model, which sums
// its running mean afresh every sample, over programs at several ratios,
// thresholds and release styles.
TEST (CompBallistics, ExactFollowsTheLongDoubleModel)
{
    struct Case
    {
        double ratio, threshold, style;
    };
    const Case cases[] = { { 1.5, -30, -100 }, { 2, -20, 0 },      { 3, -40, 100 }, { 4.7, -10, 35 },
                           { 10, -30, -100 },  { 19.9, -25, 100 }, { 20, -35, 60 } };
    const unsigned L = 44;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << k.ratio << ", style " << k.style);
        const CurveFor c (k.ratio, k.threshold, k.style);
        const Program program (7 + (unsigned) (k.ratio * 10), 40 * kBlock);
        const auto fetRate = fetRateFor (program.release);
        auto settings = comp_reference::settingsFor (k.ratio, k.threshold, kRate, k.style);
        ASSERT_EQ (L, settings.averageLength);
        comp_reference::Ballistics reference (settings);

        Ballistics b (kBlock, L);
        std::vector<double> history (L + kBlock, 0.0);
        double worst = 0, largest = 0;
        unsigned releases = 0;
        for (std::size_t at = 0; at < program.peak.size(); at += kBlock)
        {
            b.processExact (c.curve, { &program.attack[at], &program.release[at], &fetRate[at] },
                            { &program.peak[at], history.data() }, kBlock);
            for (unsigned i = 0; i < kBlock; ++i)
            {
                const LD y = reference.step (program.peak[at + i], program.attack[at + i], program.release[at + i],
                                             fetRate[at + i]);
                worst = std::max (worst, (double) std::fabs ((LD) history[L + i] - y));
                largest = std::max (largest, (double) y);
                if (i > 0 && history[L + i] < history[L + i - 1]) ++releases;
            }
            std::copy (history.end() - L, history.end(), history.begin());
        }
        EXPECT_LT (worst, 1e-10);
        EXPECT_GT (largest, 3.0);   // the program reduces by several dB …
        EXPECT_GT (releases, 500u); // … and lets go again
    }
}

// Each block of the fast path, started from the exact path's state, stays
// within the stated tolerance of the exact block, with either kernel, for
// three channels (a pair and a lone channel); a channel gives the same
// result whichever lane it runs in.
TEST (CompBallistics, FastStaysWithinToleranceOfExact)
{
    const unsigned L = 87;
    for (auto kernel : { Ballistics::Kernel::baseline, Ballistics::Kernel::avx2fma })
        for (double ratio : { 1.7, 3.0, 8.0, 20.0 })
            for (double style : { -100.0, 40.0, 100.0 })
            {
                SCOPED_TRACE (testing::Message()
                              << "kernel " << (int) kernel << ", ratio " << ratio << ", style " << style);
                const CurveFor c (ratio, -30, style);
                std::vector<Program> programs;
                for (unsigned k = 0; k < 3; ++k)
                    programs.emplace_back (100 + k, 30 * kBlock);
                const auto fetRate = fetRateFor (programs[0].release);
                const auto& controlsOf = programs[0];

                Ballistics exact (kBlock, L), fast (kBlock, L), alone (kBlock, L);
                if (! fast.setKernel (kernel) || ! alone.setKernel (kernel))
                {
                    ASSERT_EQ (Ballistics::Kernel::avx2fma, kernel); // the processor lacks AVX2 or FMA
                    continue;
                }
                std::vector<std::vector<double>> he (3, std::vector<double> (L + kBlock, 0.0)), hf = he;
                std::vector<double> ha (L + kBlock, 0.0);
                double worst = 0;
                for (std::size_t at = 0; at < controlsOf.peak.size(); at += kBlock)
                {
                    for (unsigned k = 0; k < 3; ++k)
                        std::copy (he[k].begin(), he[k].begin() + L, hf[k].begin());
                    std::copy (he[1].begin(), he[1].begin() + L, ha.begin());

                    const Ballistics::Controls controls { &controlsOf.attack[at], &controlsOf.release[at],
                                                          &fetRate[at] };
                    Ballistics::Channel fastChannels[3];
                    for (unsigned k = 0; k < 3; ++k)
                    {
                        exact.processExact (c.curve, controls, { &programs[k].peak[at], he[k].data() }, kBlock);
                        fastChannels[k] = { &programs[k].peak[at], hf[k].data() };
                    }
                    fast.process (c.curve, controls, fastChannels, 3, kBlock);
                    // Channel 1 alone: above, it ran in the second lane of a pair.
                    const Ballistics::Channel single { &programs[1].peak[at], ha.data() };
                    alone.process (c.curve, controls, &single, 1, kBlock);

                    for (unsigned k = 0; k < 3; ++k)
                        for (unsigned i = 0; i < kBlock; ++i)
                            worst = std::max (worst, std::fabs (he[k][L + i] - hf[k][L + i]));
                    for (unsigned i = 0; i < kBlock; ++i)
                        ASSERT_EQ (hf[1][L + i], ha[L + i]) << i;
                    for (auto& v : he)
                        std::copy (v.end() - L, v.end(), v.begin());
                }
                EXPECT_LT (worst, Ballistics::kFastTolerance);
            }
}

TEST (CompBallistics, BlocksAllocateNothing)
{
    const CurveFor c (3, -30, 50);
    const Program program (3, kBlock);
    const auto fetRate = fetRateFor (program.release);
    Ballistics b (kBlock, 44);
    std::vector<std::vector<double>> h (2, std::vector<double> (44 + kBlock, 0.0));
    const Ballistics::Controls controls { program.attack.data(), program.release.data(), fetRate.data() };
    const Ballistics::Channel channels[2] = { { program.peak.data(), h[0].data() },
                                              { program.peak.data(), h[1].data() } };
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   b.process (c.curve, controls, channels, 2, kBlock);
                   b.processExact (c.curve, controls, channels[0], kBlock);
               }));
}

} // namespace

namespace
{

// A detector level that is not a number counts as under the threshold and an
// infinite one as at 0 dBFS: both paths keep to the tables' columns and go on
// with finite values before them.
TEST (CompBallistics, LevelsThatAreNotNumbersStayInsideTheTables)
{
    const CurveFor c (4, -20, 50);
    std::vector<double> p (kBlock, 0.5), a (kBlock, 0.5), r (kBlock, 0.5), f (kBlock, 1e-4);
    p[3] = std::numeric_limits<double>::quiet_NaN();
    p[9] = std::numeric_limits<double>::infinity();
    p[10] = -std::numeric_limits<double>::quiet_NaN();
    for (auto kernel : { Ballistics::Kernel::baseline, Ballistics::Kernel::avx2fma })
    {
        Ballistics b (kBlock, 44);
        if (! b.setKernel (kernel)) continue;
        std::vector<double> exact (44 + kBlock, 0.0), fast (44 + kBlock, 0.0);
        const Ballistics::Controls controls { a.data(), r.data(), f.data() };
        b.processExact (c.curve, controls, { p.data(), exact.data() }, kBlock);
        const Ballistics::Channel ch[2] = { { p.data(), fast.data() }, { p.data(), fast.data() } };
        b.process (c.curve, controls, ch, 1, kBlock);
        EXPECT_FALSE (std::isnan (exact[44 + 2]));
        EXPECT_FALSE (std::isnan (fast[44 + 2]));
    }
}

} // namespace
