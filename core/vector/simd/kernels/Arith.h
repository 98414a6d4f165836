#pragma once

// Element-wise arithmetic, crossfade and threshold kernels.
//
// Each formula is written once as a generic body that serves the registers of
// the block loop and the scalars of the remainder alike, so that the two
// cannot drift apart. Products are fused into the following sum only in the
// builds that fuse (mulAdd and friends decide). The crossfade is the one
// kernel here whose block loop and remainder loop round differently; both
// forms are kept because callers may compare against either.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Drivers.h"

namespace mrv::simd::k
{

// out[i] = f(in0[i], in1[i], ...), the same body for registers and scalars.
template <typename A, typename T, typename F, typename... In>
inline void elementwise (unsigned n, F f, T* out, const In*... in)
{
    map<VecN<T, A>> (n, f, f, out, in...);
}

template <typename A, typename T>
inline void vSub (const T* a, const T* b, T* out, unsigned n)
{
    elementwise<A> (
        n, [] (auto x, auto y) { return x - y; }, out, a, b);
}

template <typename A, typename T>
inline void vSubMul (const T* a, const T* b, const T* c, T* out, unsigned n)
{
    elementwise<A> (
        n, [] (auto x, auto y, auto z) { return (x - y) * z; }, out, a, b, c);
}

template <typename A, typename T>
inline void vSubsMul (const T* a, const T* b, T s, T* out, unsigned n)
{
    elementwise<A> (
        n, [s] (auto x, auto y) { return (x - y) * splat<A> (x, s); }, out, a, b);
}

template <typename A, typename T>
inline void vSq (const T* x, T* out, unsigned n)
{
    elementwise<A> (
        n, [] (auto v) { return v * v; }, out, x);
}

template <typename A, typename T>
inline void vSqInPlace (T* x, unsigned n)
{
    vSq<A> ((const T*) x, x, n);
}

template <typename A, typename T>
inline void vAddMul (const T* a, const T* b, const T* c, T* out, unsigned n)
{
    elementwise<A> (
        n, [] (auto x, auto y, auto z) { return (x + y) * z; }, out, a, b, c);
}

template <typename A, typename T>
inline void vMulMul (const T* a, const T* b, const T* c, T* out, unsigned n)
{
    elementwise<A> (
        n, [] (auto x, auto y, auto z) { return (x * y) * z; }, out, a, b, c);
}

// a·b + c·d; the fusing builds round c·d first and fuse a·b into the sum.
template <typename A, typename T>
inline void vMulMulAdd (const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)
{
    elementwise<A> (
        n, [] (auto x, auto y, auto z, auto w) { return mulAdd<A> (x, y, z * w); }, out, a, b, c, d);
}

template <typename A, typename T>
inline void vsMulAdd (const T* a, T s, const T* b, T* out, unsigned n)
{
    elementwise<A> (
        n, [s] (auto x, auto y) { return mulAdd<A> (x, splat<A> (x, s), y); }, out, a, b);
}

// s1·a + s2·b; the fusing builds round s2·b first.
template <typename A, typename T>
inline void vsMulsMulAdd (const T* a, T s1, const T* b, T s2, T* out, unsigned n)
{
    elementwise<A> (
        n, [s1, s2] (auto x, auto y) { return mulAdd<A> (x, splat<A> (x, s1), y * splat<A> (y, s2)); }, out, a, b);
}

// Integer forms wrap modulo 2^32: the arithmetic is done on unsigned values in
// the remainder, as the vector instructions do it in the blocks.
template <typename A>
inline void vsAddInt (const int* x, int s, int* out, unsigned n)
{
    using V = VecI32<A>;
    const V vs = V::set1 (s);
    map<V> (
        n, [vs] (V a) { return a + vs; }, [s] (int a) { return (int) ((unsigned) a + (unsigned) s); }, out, x);
}

template <typename A>
inline void vsMulInt (const int* x, int s, int* out, unsigned n)
{
    using V = VecI32<A>;
    const V vs = V::set1 (s);
    map<V> (
        n, [vs] (V a) { return a * vs; }, [s] (int a) { return (int) ((unsigned) a * (unsigned) s); }, out, x);
}

// b + t·(a − b), one weight per element. Blocks of two 256-bit registers'
// worth (8 float / 4 double in the SSE4.1 build, 16 / 8 in the others)
// compute ((a·t) + b) − b·t; the remainder computes ((t·a) − t·b) + b.
template <typename A, typename T>
inline void vCrossfade (const T* a, const T* b, const T* t, T* out, unsigned n)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    constexpr int B = 2 * Vec256<T, A>::W;
    blocks<V, B> (
        n,
        [=] (int i, auto aligned) {
            constexpr bool Al = decltype (aligned)::value;
#pragma GCC unroll 4
            for (int r = i; r < i + B; r += W)
            {
                const V va = V::template ld<Al> (a + r), vb = V::template ld<Al> (b + r),
                        vt = V::template ld<Al> (t + r);
                negMulAdd<A> (vb, vt, mulAdd<A> (va, vt, vb)).template st<Al> (out + r);
            }
        },
        [=] (int i) { out[i] = mulSub<A> (t[i], a[i], t[i] * b[i]) + b[i]; }, a, b, t, (const T*) out);
}

// x where x ≥ t, otherwise t (so a NaN element gives t).
template <typename A, typename T>
inline void vThreshold (const T* x, T t, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V vt = V::set1 (t);
    map<V> (
        n, [vt] (V v) { return V::select (V::ge (v, vt), v, vt); }, [t] (T v) { return (v >= t) ? v : t; }, out, x);
}

// +c where x ≥ t, otherwise −c (an element equal to t gives +c, NaN gives −c).
template <typename A, typename T>
inline void vThreshSignedConst (const T* x, T t, T c, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V vt = V::set1 (t), plus = V::set1 (c), minus = V::set1 (-c);
    map<V> (
        n, [=] (V v) { return V::select (V::ge (v, vt), plus, minus); }, [=] (T v) { return (v >= t) ? c : -c; }, out,
        x);
}

template <typename A, typename T>
inline void vSwap (T* a, T* b, unsigned count)
{
    const int n = (int) count;
    for (int i = 0; i < n; ++i)
    {
        const T v = a[i];
        a[i] = b[i];
        b[i] = v;
    }
}

} // namespace mrv::simd::k
