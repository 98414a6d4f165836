// The two-arc-tangent gain curve of every build: bit for bit what the chain
// of separate vector passes gives in the same build (the soft clipper's
// output must not move when the passes are fused), and the formula itself
// in long double, at lengths around the lane count, aligned and misaligned,
// in place, with NaN, zeros, subnormals and infinities among the inputs.

#include "tests/core/vector/KernelTestSupport.h"

#include "platform/accelerate/vForce.h"

#include <cmath>

using namespace kt;

namespace
{

using LD = long double;

// Knee k = ceiling · 2/π; shift −k · atan(o/k) takes the curve back through
// the origin; the weights carry the input scale.
MRVAtanPairCurve curveOf (double scale, double ceiling1, double offset1, double weight1, double ceiling2,
                          double offset2, double weight2)
{
    const double k1 = ceiling1 * 0.6366197723675814, k2 = ceiling2 * 0.6366197723675814;
    return { scale,
             1.0000000000000012e-06,
             offset1,
             1.0 / k1,
             k1,
             -k1 * std::atan (offset1 / k1),
             weight1 * scale,
             offset2,
             1.0 / k2,
             k2,
             -k2 * std::atan (offset2 / k2),
             weight2 * scale };
}

struct Curve
{
    const char* name;
    MRVAtanPairCurve c;
};

const Curve kCurves[] = {
    { "equal offsets", curveOf (1.0, 1.0, 0.0, 0.7, 0.6, 0.0, 0.3) },
    { "unequal offsets, driven", curveOf (3.5, 0.9, 0.12, 1.1, 1.4, -0.3, -0.25) },
    { "one curve silent", curveOf (0.25, 2.0, 0.5, 1.0, 1.0, 0.0, 0.0) },
};

// The chain of passes the kernel replaces, on the same build.
void chain (const MRVSIMD& k, const double* x, const MRVAtanPairCurve& c, double* out, unsigned n)
{
    std::vector<double> u (n), a (n), b (n);
    const int count = (int) n;
    k.vsMul (x, c.scale, u.data(), n);
    k.vSignedThreshold (u.data(), c.floor, u.data(), n);
    k.vsAdd (u.data(), c.offset1, a.data(), n);
    k.vsMul (a.data(), c.inverseKnee1, a.data(), n);
    if (n > 0) accelerate::vvatan (a.data(), a.data(), &count);
    k.vsMul (a.data(), c.knee1, a.data(), n);
    k.vsAdd (a.data(), c.shift1, a.data(), n);
    k.vsMul (a.data(), c.weight1, a.data(), n);
    k.vsAdd (u.data(), c.offset2, b.data(), n);
    k.vsMul (b.data(), c.inverseKnee2, b.data(), n);
    if (n > 0) accelerate::vvatan (b.data(), b.data(), &count);
    k.vsMul (b.data(), c.knee2, b.data(), n);
    k.vsAdd (b.data(), c.shift2, b.data(), n);
    k.vsMulAdd (b.data(), c.weight2, a.data(), a.data(), n);
    k.vDiv (a.data(), u.data(), out, n);
}

LD reference (double x, const MRVAtanPairCurve& c)
{
    LD u = (LD) c.scale * (LD) x;
    if (std::isnan (x)) u = std::copysign ((LD) c.floor, (LD) x);
    if (std::fabs (u) < (LD) c.floor) u = std::copysign ((LD) c.floor, u);
    if (std::isinf (u)) return 0.0L;
    auto term = [u] (double o, double k, double w) {
        return (LD) w * (LD) k * (std::atan ((u + (LD) o) / (LD) k) - std::atan ((LD) o / (LD) k));
    };
    return (term (c.offset1, c.knee1, c.weight1) + term (c.offset2, c.knee2, c.weight2)) / u;
}

class CurveKernels : public PerBuild
{};

TEST_P (CurveKernels, EqualsTheChainOfPassesBitForBit)
{
    const int w = lanes<double>();
    for (const Curve& curve : kCurves)
        for (unsigned n : lengthsAround (w, 4 * w))
            for (std::size_t offset : { std::size_t (0), std::size_t (1) })
                for (bool inPlace : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << curve.name << ", n " << n << ", offset " << offset
                                                     << (inPlace ? ", in place" : ""));
                    const auto input = data<double> (n, n + 17 * (unsigned) offset, true, -3.0, 3.0);
                    Buffer<double> x (n, offset), out (n, offset);
                    std::copy (input.begin(), input.end(), x.data());
                    std::vector<double> expected (n);
                    chain (*simd, x.data(), curve.c, expected.data(), n);
                    double* y = inPlace ? x.data() : out.data();
                    simd->vAtanPairGain (x.data(), &curve.c, y, n);
                    EXPECT_TRUE (sameArrays (expected.data(), y, n));
                    EXPECT_TRUE (x.guardIntact());
                    EXPECT_TRUE (out.guardIntact());
                }
}

TEST_P (CurveKernels, FollowsTheFormula)
{
    const unsigned n = 1037;
    for (const Curve& curve : kCurves)
    {
        SCOPED_TRACE (curve.name);
        const auto x = data<double> (n, 5, true, -6.0, 6.0);
        std::vector<double> y (n);
        simd->vAtanPairGain (x.data(), &curve.c, y.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            const LD r = reference (x[i], curve.c);
            ASSERT_FALSE (std::isnan (y[i])) << "x " << x[i];
            // A few roundings of the arc tangent terms (each up to about
            // |w k| π/2 before the shift cancels part of it), divided by u,
            // and a few of the result.
            LD u = std::fabs ((LD) curve.c.scale * (LD) x[i]);
            if (! (u >= (LD) curve.c.floor)) u = (LD) curve.c.floor;
            const LD terms = std::fabs ((LD) curve.c.weight1 * (LD) curve.c.knee1)
                             + std::fabs ((LD) curve.c.weight2 * (LD) curve.c.knee2);
            const LD tolerance = 2e-15L * terms / u + 2e-15L * std::fabs (r);
            ASSERT_NEAR ((double) r, y[i], (double) tolerance) << "x " << x[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, CurveKernels, testing::ValuesIn (builds()), buildName);

} // namespace
