#pragma once

// Table lookup with linear interpolation (clamped or extrapolated at the
// ends) and triangle waves.
//
// The block loop and the remainder loop interpolate with two algebraically
// equal forms that round differently (t[k] + Δ·f against (1 − f)·t[k] +
// f·t[k + 1]); which elements fall into blocks is therefore part of the
// result, and the block lengths below are fixed per build.
//
// A position that is not a number gives the last table entry from vTabi (in
// both loops) and NaN from vTabiExtrp.

#include "core/vector/simd/kernels/Drivers.h"

#include <cmath>

namespace mrv::simd::k
{

// Elements per block step: four registers in the SSE4.1 and AVX builds; 32 of
// either type in the AVX-512F build.
template <typename A, typename T>
constexpr int tableBlock()
{
    return A::kBits == 512 ? 32 : 4 * VecN<T, A>::W;
}

template <typename A, typename T, bool Extrapolate>
inline void tableLookup (const T* x, T scale, T offset, const T* t, unsigned length, T* out, unsigned n)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    constexpr int B = tableBlock<A, T>();
    if (n == 0) return; // reads nothing, not even the table
    const int last = (int) length - 1;
    const T top = (T) (length - 1u);
    // End slopes of the extrapolating form, formed once before the loop.
    const T s0 = Extrapolate ? t[1] - t[0] : T (0);
    const T s1 = Extrapolate ? t[last] - t[last - 1] : T (0);

    const V vScale = V::set1 (scale), vOffset = V::set1 (offset), vTop = V::set1 (top), zero = V::zero();
    const V vLast = V::set1 (t[last]), vs0 = V::set1 (s0), vs1 = V::set1 (s1);

    const auto block = [&] (int i, auto aligned) {
        constexpr bool Al = decltype (aligned)::value;
        alignas (64) int k[W], next[W];
        for (int r = i; r < i + B; r += W)
        {
            const V p = mulAdd<A> (V::template ld<Al> (x + r), vScale, vOffset);
            // max (0, p) keeps a NaN, which min (·, top) then turns into top.
            const V q = V::min (V::max (zero, p), vTop);
            const V kf = V::trunc (q);
            const V f = q - kf;
            kf.truncToInt (k);
            // Each lane's entry and its step to the next; at the top position
            // the step is zero and nothing past the table is read.
            for (int j = 0; j < W; ++j)
                next[j] = k[j] < last ? k[j] + 1 : last;
            const V base = V::gather (t, k);
            const V step = V::select (V::ge (q, vTop), zero, V::gather (t, next) - base);
            V result;
            if constexpr (Extrapolate)
            {
                const V below = p - V::max (p, zero);
                const V above = p - V::min (p, vTop);
                result = mulAdd<A> (step, f, mulAdd<A> (above, vs1, below * vs0) + base);
            }
            else
            {
                result = V::select (V::ge (q, vTop), vLast, mulAdd<A> (step, f, base));
            }
            result.template st<Al> (out + r);
        }
    };

    const auto single = [&] (int i) {
        const T p = madd<A> (x[i], scale, offset);
        if (p < T (0))
            out[i] = Extrapolate ? madd<A> (p, s0, t[0]) : t[0];
        else if (p < top)
        {
            const int kk = (int) p;
            const T f = p - (T) kk;
            out[i] = madd<A> (T (1) - f, t[kk], f * t[kk + 1]);
        }
        else
            out[i] = Extrapolate ? madd<A> (p - top, s1, t[last]) : t[last];
    };

    blocks<V, B> (n, block, single, x, (const T*) out);
}

// Lookup at x · scale + offset, held at the end values outside the table.
template <typename A, typename T>
inline void vTabi (const T* x, T scale, T offset, const T* table, unsigned length, T* out, unsigned n)
{
    tableLookup<A, T, false> (x, scale, offset, table, length, out, n);
}

// The same lookup, continuing the first and the last segment outside.
template <typename A, typename T>
inline void vTabiExtrp (const T* x, T scale, T offset, const T* table, unsigned length, T* out, unsigned n)
{
    tableLookup<A, T, true> (x, scale, offset, table, length, out, n);
}

// (a + a) · |r − h| with h = x · b and r the integer nearest to h: zero where
// b · x is whole, a halfway between. The blocks round ties to even and the
// remainder away from zero; at a tie |r − h| is 1/2 either way.
template <typename A, typename T>
inline void vTri (const T* x, T a, T b, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const T peak2 = a + a;
    const V vPeak2 = V::set1 (peak2), vb = V::set1 (b);
    map<V> (
        n,
        [=] (V v) {
            const V h = v * vb;
            return vPeak2 * absOf<A> (V::nearest (h) - h);
        },
        [=] (T v) {
            const T h = v * b;
            return peak2 * absOf<A> (std::round (h) - h);
        },
        out, x);
}

// Unit triangle of a phase in cycles: 0 at whole numbers, 1 halfway. Blocks of
// one 256-bit register compute |2 · (x − floor(x + 0.5))|, the remainder
// |2 · (round(x) − x)|; they differ only where x + 0.5 is inexact.
template <typename A, typename T>
inline void vTriNorm (const T* x, T* out, unsigned n)
{
    using V = Vec256<T, A>;
    constexpr int W = V::W;
    const V half = V::set1 (T (0.5)), two = V::set1 (T (2));
    blocks<V, W> (
        n,
        [=] (int i, auto aligned) {
            constexpr bool Al = decltype (aligned)::value;
            const V v = V::template ld<Al> (x + i);
            absOf<A> (two * (v - V::floor (v + half))).template st<Al> (out + i);
        },
        [=] (int i) { out[i] = absOf<A> (T (2) * (std::round (x[i]) - x[i])); }, x, (const T*) out);
}

} // namespace mrv::simd::k
