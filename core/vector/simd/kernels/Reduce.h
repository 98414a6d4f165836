#pragma once

// Reductions, polynomial, three-point interpolation and index sort.
//
// The order of the arithmetic is part of the contract: it decides the last
// bits, and it follows each build's lane count and block length. Accumulators
// have the element type.

#include "core/vector/simd/kernels/Drivers.h"

#include <algorithm>
#include <cmath>

namespace mrv::simd::k
{

// One accumulator of W lanes (the AVX-512 build keeps 256 bits), block W,
// pairwise lane sum, then the remainder one by one, then the division.
template <typename A, typename T>
inline void mean (const T* x, T* out, unsigned count)
{
    using V = Vec256<T, A>;
    constexpr int W = V::W;
    const int n = (int) count;
    const int m = (n / W) * W;
    V acc = V::zero();
    if (regAligned<V> (x))
        for (int i = 0; i < m; i += W)
            acc = acc + V::load (x + i);
    else
        for (int i = 0; i < m; i += W)
            acc = acc + V::loadu (x + i);
    T s = acc.sum();
    for (int i = m; i < n; ++i)
        s = s + x[i];
    *out = s / (T) count;
}

// Four accumulators of W lanes over blocks of 4W (256 bits in the AVX-512
// build), products fused in the FMA builds; the remainder is summed apart.
template <typename A, typename V, bool Aligned, typename T>
inline V sumSqBlocks (const T* x, int m)
{
    constexpr int W = V::W;
    V a0 = V::zero(), a1 = V::zero(), a2 = V::zero(), a3 = V::zero();
    for (int i = 0; i < m; i += 4 * W)
    {
        const V r0 = V::template ld<Aligned> (x + i);
        const V r1 = V::template ld<Aligned> (x + i + W);
        const V r2 = V::template ld<Aligned> (x + i + 2 * W);
        const V r3 = V::template ld<Aligned> (x + i + 3 * W);
        a0 = vmadd<A> (r0, r0, a0);
        a1 = vmadd<A> (r1, r1, a1);
        a2 = vmadd<A> (r2, r2, a2);
        a3 = vmadd<A> (r3, r3, a3);
    }
    return ((a0 + a1) + a2) + a3;
}

template <typename A, typename T>
inline void sumSq (const T* x, T* out, unsigned count)
{
    using V = Vec256<T, A>;
    constexpr int B = 4 * V::W;
    const int n = (int) count;
    const int m = (n / B) * B;
    const V v = regAligned<V> (x) ? sumSqBlocks<A, V, true> (x, m) : sumSqBlocks<A, V, false> (x, m);
    const T s = v.sum();
    T r = 0;
    for (int i = m; i < n; ++i)
        r = madd<A> (x[i], x[i], r);
    *out = s + r;
}

// out = c[count−1] + c[count−2]·x + … + c[0]·x^(count−1), the powers built by
// repeated multiplication and the terms added from the lowest power up (not
// Horner's scheme; it rounds differently).
template <typename A, typename T>
inline void vPoly (const T* x, const T* c, unsigned count, T* out, unsigned numElements)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    const int n = (int) numElements;
    const int last = (int) count - 1;

    V cv[64];
    for (int k = 0; k <= last && k < 64; ++k)
        cv[k] = V::set1 (c[k]);

    int i = 0;
    for (; i + W <= n; i += W)
    {
        const V xv = V::loadu (x + i);
        V acc = cv[last];
        V p = xv;
        for (int k = last - 1; k >= 0; --k)
        {
            acc = vmadd<A> (p, cv[k], acc);
            p = p * xv;
        }
        acc.storeu (out + i);
    }
    for (; i < n; ++i)
    {
        const T xs = x[i];
        T acc = c[last];
        T p = xs;
        for (int k = last - 1; k >= 0; --k)
        {
            acc = madd<A> (p, c[k], acc);
            p = p * xs;
        }
        out[i] = acc;
    }
}

// Quadratic through (−1, t[k−1]), (0, t[k]), (1, t[k+1]) at f = pos − k,
// k = max(trunc(pos), 1). The block part and the remainder use two
// algebraically equal forms that round differently; both are kept.
template <typename A, typename T>
inline void vInterpQuad (const T* table, const T* pos, T* out, unsigned count)
{
    using V = Vec256<T, A>;
    constexpr int W = V::W;
    constexpr int B = 4 * W;
    const int n = (int) count;
    const int m = (n / B) * B;

    const V one = V::set1 (T (1)), half = V::set1 (T (0.5));
    alignas (64) int k[W];
    alignas (64) T tm[W], t0[W], tp[W];

    for (int i = 0; i < m; i += W)
    {
        const V p = V::loadu (pos + i);
        const V kf = V::max (V::trunc (p), one);
        kf.truncToInt (k);
        for (int j = 0; j < W; ++j)
        {
            tm[j] = table[k[j] - 1];
            t0[j] = table[k[j]];
            tp[j] = table[k[j] + 1];
        }
        const V f = p - kf;
        const V f2 = f * f;
        const V vm = V::load (tm), v0 = V::load (t0), vp = V::load (tp);
        const V r = ((f + f2) * vp + (f2 - f) * vm) * half + (v0 - f2 * v0);
        r.storeu (out + i);
    }
    for (int i = m; i < n; ++i)
    {
        int ki = (int) pos[i];
        if (ki < 2) ki = 1;
        const T f = pos[i] - (T) ki;
        const T f2 = f * f;
        out[i] = ((f2 - f) * table[ki - 1] + (f + f2) * table[ki + 1]) * T (0.5) + (T (1) - f2) * table[ki];
    }
}

template <typename A, typename T>
inline void vSortIndex (const T* x, int* index, unsigned count, bool ascending)
{
    const int n = (int) count;
    for (int i = 0; i < n; ++i)
        index[i] = i;
    if (ascending)
        std::sort (index, index + n, [x] (int i, int j) { return x[i] < x[j]; });
    else
        std::sort (index, index + n, [x] (int i, int j) { return x[i] > x[j]; });
}

} // namespace mrv::simd::k
