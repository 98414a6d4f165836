#pragma once

// Gain curves that would otherwise take a chain of vector passes over the
// block. The soft clipper evaluates its curve at 16 times the host rate: as
// separate passes (scale, floor, then per arc tangent an add, a scale, the
// arc tangent, a scale, an add and a weighting, then a divide) every
// intermediate block went out to memory and back; here each element goes
// through the whole formula in registers.
//
// The formula and its roundings are exactly those of that chain of passes
// (the same products, sums and fused weighting of the second term), with
// the arc tangent of the vForce level that the dispatcher pairs with each
// build. The AVX2 and AVX-512 builds carry that arc tangent inline; the
// others, whose arc tangent comes from the vector math library, run the
// passes over chunks small enough to stay in the first-level cache.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Arith.h"
#include "core/vector/simd/kernels/Drivers.h"
#include "core/vector/simd/kernels/Elementwise.h"
#include "platform/accelerate/vForce.h"
#include "platform/accelerate/vforce/VectorAtan.h"

#include <algorithm>
#include <type_traits>

namespace mrv::simd::k
{

// u = sign(x) · max(|s·x|, floor);
// out = (w1 · (k1 · atan((u + o1) · (1/k1)) + d1) + w2 · (…2)) / u.
template <typename A>
inline void vAtanPairGain (const double* x, const MRVAtanPairCurve* curve, double* out, unsigned n)
{
    const MRVAtanPairCurve& c = *curve;
    if constexpr (std::is_same_v<A, ArchAVX2FMA> || std::is_same_v<A, ArchAVX512F>)
    {
        using V = VecN<double, A>;
        constexpr int W = V::W;
        const V sign = V::set1 (-0.0), scale = V::set1 (c.scale), floor = V::set1 (c.floor);
        const V o1 = V::set1 (c.offset1), i1 = V::set1 (c.inverseKnee1), k1 = V::set1 (c.knee1),
                d1 = V::set1 (c.shift1), w1 = V::set1 (c.weight1);
        const V o2 = V::set1 (c.offset2), i2 = V::set1 (c.inverseKnee2), k2 = V::set1 (c.knee2),
                d2 = V::set1 (c.shift2), w2 = V::set1 (c.weight2);
        auto gain = [&] (V in) {
            V u = in * scale;
            const V m = V::max (V::andnot (sign, u), floor);
            u = V::andnot (sign, m) | (u & sign);
            const V a1 = vforce_atan::atanD ((u + o1) * i1) * k1 + d1;
            const V a2 = vforce_atan::atanD ((u + o2) * i2) * k2 + d2;
            return vmadd<A> (a2, w2, a1 * w1) / u;
        };
        const int count = (int) n;
        int i = 0;
        for (; i + W <= count; i += W)
            gain (V::loadu (x + i)).storeu (out + i);
        if (i < count)
        {
            // The rest through one padded register, so that it rounds as the
            // whole registers do; nothing past n is read or written.
            alignas (64) double a[W] = {};
            alignas (64) double r[W];
            std::copy (x + i, x + count, a);
            gain (V::loadu (a)).storeu (r);
            std::copy (r, r + (count - i), out + i);
        }
    }
    else
    {
        constexpr unsigned kChunk = 256;
        alignas (64) double u[kChunk], a1[kChunk], a2[kChunk];
        for (unsigned start = 0; start < n; start += kChunk)
        {
            const unsigned m = std::min (kChunk, n - start);
            const int mi = (int) m;
            vsMul<A> (x + start, c.scale, u, m);
            vSignedThreshold<A> (u, c.floor, u, m);
            vsAdd<A> (u, c.offset1, a1, m);
            vsMul<A> (a1, c.inverseKnee1, a1, m);
            accelerate::vvatan (a1, a1, &mi);
            vsMul<A> (a1, c.knee1, a1, m);
            vsAdd<A> (a1, c.shift1, a1, m);
            vsAdd<A> (u, c.offset2, a2, m);
            vsMul<A> (a2, c.inverseKnee2, a2, m);
            accelerate::vvatan (a2, a2, &mi);
            vsMul<A> (a2, c.knee2, a2, m);
            vsAdd<A> (a2, c.shift2, a2, m);
            vsMul<A> (a1, c.weight1, a1, m);
            vsMulAdd<A> (a2, c.weight2, a1, a1, m);
            vDiv<A> (a1, u, out + start, m);
        }
    }
}

} // namespace mrv::simd::k
