/*
 * Applies one formula per element to whole arrays, in registers of the build's full width and one
 * element at a time for the rest. Most kernels broadcast their constants, then hand a vector
 * lambda and a scalar lambda to map or map2, which choose aligned or unaligned access and run the
 * loops. De-interleaving, filling and the integer product write those loops out themselves, and
 * clearing is a memset. Which elements fall to the scalar lambda depends only on the count and the
 * register width, so the two lambdas of a kernel must agree to the bit, or results would change
 * with block length. No state is kept between calls.
 */
#pragma once

// Element-wise kernels: arithmetic, sign and magnitude, clamping, rounding,
// mid/side and complex de-interleaving. Each formula is written literally:
// comparisons decide the NaN and signed-zero results, sign operations work on
// the bit pattern, and products are fused into the following addition only in
// the builds that fuse and only where marked.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Drivers.h"

#include <cmath>
#include <cstring>

namespace mrv::simd::k
{

// The scalar is the dividend here, s / x[i], the reverse of vsDiv. A zero element gives an
// infinity, or NaN if s is zero too.
template <typename A, typename T>
inline void svDiv (T s, const T* x, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V vs = V::set1 (s);
    map<V> (
        n, [vs] (V a) { return vs / a; }, [s] (T a) { return s / a; }, out, x);
}

template <typename A, typename T>
inline void vAbs (const T* x, T* out, unsigned n)
{
    using V = VecN<T, A>;
    // −0.0 has only its sign bit set, so andnot clears that bit and keeps the others: −3 becomes 3
    // and −0 becomes +0. A mask made from +0 would change nothing.
    const V sign = V::set1 (T (-0.0));
    map<V> (
        n, [sign] (V a) { return V::andnot (sign, a); }, [] (T a) { return sAbs<A> (a); }, out, x);
}

template <typename A, typename T>
inline void vAddInPlace (const T* a, T* b, unsigned n)
{
    using V = VecN<T, A>;
    // b is both the second input and the output. This works because the driver loads each register
    // of b before storing to the same place; a b that overlaps a at an offset would read sums
    // already written.
    map<V> (
        n, [] (V x, V y) { return y + x; }, [] (T x, T y) { return y + x; }, b, a, (const T*) b);
}

template <typename A, typename T>
inline void vAdd (const T* a, const T* b, T* out, unsigned n)
{
    using V = VecN<T, A>;
    map<V> (
        n, [] (V x, V y) { return x + y; }, [] (T x, T y) { return x + y; }, out, a, b);
}

template <typename A, typename T>
inline void vComplexToReal (const T* z, T* re, T* im, unsigned count)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    const int n = (int) count;
    int i = 0;
    // count is in complex values, so z holds 2 · count elements and a step of W takes 2W of them.
    // For example, z = {1, 2, 3, 4} gives re = {1, 3} and im = {2, 4}.
    for (; i + W <= n; i += W)
    {
        V r, m;
        V::deinterleave (z + 2 * i, r, m);
        r.storeu (re + i);
        m.storeu (im + i);
    }
    for (; i < n; ++i)
    {
        re[i] = z[2 * i];
        im[i] = z[2 * i + 1];
    }
}

template <typename A, typename T>
inline void vCopySign (const T* a, const T* b, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V sign = V::set1 (T (-0.0));
    map<V> (
        n, [sign] (V x, V y) { return V::andnot (sign, x) | (y & sign); },
        [] (T x, T y) { return sCopySign<A> (x, y); }, out, a, b);
}

template <typename A, typename T>
inline void vDiv (const T* a, const T* b, T* out, unsigned n)
{
    using V = VecN<T, A>;
    map<V> (
        n, [] (V x, V y) { return x / y; }, [] (T x, T y) { return x / y; }, out, a, b);
}

template <typename A, typename T>
inline void vClip (const T* x, T lo, T hi, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V vl = V::set1 (lo), vh = V::set1 (hi);
    map<V> (
        n, [vl, vh] (V a) { return V::min (V::max (a, vl), vh); },
        [lo, hi] (T a) {
            // The lower bound is applied first, so hi wins if the bounds cross: a = 5, lo = 3, hi
            // = 1 gives 1. A NaN fails the comparison and becomes lo, which is then held to hi.
            const T v = (a > lo) ? a : lo;
            return (v < hi) ? v : hi;
        },
        out, x);
}

template <typename A, typename T>
inline void vClr (T* x, unsigned n)
{
    // All-zero bytes are +0 in IEEE formats. The test keeps memset from being called with a null
    // pointer when the array is empty.
    if (n > 0) std::memset (x, 0, (std::size_t) n * sizeof (T));
}

template <typename A, typename T>
inline void vFill (T* x, T value, unsigned count)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    const int n = (int) count;
    const V v = V::set1 (value);
    int i = 0;
    // With W = 4 and count = 23, this loop writes 16 elements, the next one 4 and the last one 3.
    for (; i + 4 * W <= n; i += 4 * W)
    {
        v.storeu (x + i);
        v.storeu (x + i + W);
        v.storeu (x + i + 2 * W);
        v.storeu (x + i + 3 * W);
    }
    for (; i + W <= n; i += W)
        v.storeu (x + i);
    for (; i < n; ++i)
        x[i] = value;
}

template <typename A, typename T>
inline void vFloor (const T* x, T* out, unsigned n)
{
    using V = VecN<T, A>;
    map<V> (
        n, [] (V a) { return V::floor (a); }, [] (T a) { return std::floor (a); }, out, x);
}

template <typename A, typename T>
inline void vFrac (const T* x, T* out, unsigned n)
{
    using V = VecN<T, A>;
    // Truncation keeps the sign of the input: −1.25 gives −0.25, where subtracting the floor would
    // give 0.75. An infinity gives NaN, being infinity minus infinity.
    map<V> (
        n, [] (V a) { return a - V::trunc (a); }, [] (T a) { return a - std::trunc (a); }, out, x);
}

template <typename A, typename T>
inline void vMax (const T* a, const T* b, T* out, unsigned n)
{
    using V = VecN<T, A>;
    // The operands are not interchangeable: on a tie, including +0 against −0, or if either one is
    // NaN, the comparison fails and the element of b is taken.
    map<V> (
        n, [] (V x, V y) { return V::max (x, y); }, [] (T x, T y) { return (x > y) ? x : y; }, out, a, b);
}

template <typename A, typename T>
inline void vMaxMag (const T* a, const T* b, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V sign = V::set1 (T (-0.0));
    map<V> (
        n, [sign] (V x, V y) { return V::max (V::andnot (sign, x), V::andnot (sign, y)); },
        [] (T x, T y) {
            // The result is the larger magnitude, not the signed element that had it: −5 and 3
            // give 5.
            const T ax = sAbs<A> (x), ay = sAbs<A> (y);
            return (ax > ay) ? ax : ay;
        },
        out, a, b);
}

template <typename A, typename T>
inline void vMidSide (const T* a, const T* b, T* sum, T* diff, unsigned n, bool halve)
{
    using V = VecN<T, A>;
    if (halve)
    {
        // a = 1 and b = 0.5 give 0.75 and 0.25; the branch without halving turns those back into 1
        // and 0.5. map2 computes both results before it stores either, so sum and diff may be a
        // and b themselves.
        const V h = V::set1 (T (0.5));
        map2<V> (
            n, [h] (V x, V y) { return std::pair<V, V> ((x + y) * h, (x - y) * h); },
            [] (T x, T y) { return std::pair<T, T> ((x + y) * T (0.5), (x - y) * T (0.5)); }, sum, diff, a, b);
    }
    else
    {
        map2<V> (
            n, [] (V x, V y) { return std::pair<V, V> (x + y, x - y); },
            [] (T x, T y) { return std::pair<T, T> (x + y, x - y); }, sum, diff, a, b);
    }
}

template <typename A, typename T>
inline void vMulInPlace (const T* a, T* b, unsigned n)
{
    using V = VecN<T, A>;
    map<V> (
        n, [] (V x, V y) { return y * x; }, [] (T x, T y) { return y * x; }, b, a, (const T*) b);
}

template <typename A, typename T>
inline void vMul (const T* a, const T* b, T* out, unsigned n)
{
    using V = VecN<T, A>;
    map<V> (
        n, [] (V x, V y) { return x * y; }, [] (T x, T y) { return x * y; }, out, a, b);
}

// Integers scaled by reals: the int is converted to T, the product rounded to
// T, then truncated toward zero.
template <typename A, typename T>
inline void vMulInt (const int* a, const T* b, int* out, unsigned count)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    const int n = (int) count;
    int i = 0;
    for (; i + W <= n; i += W)
        (V::fromInt (a + i) * V::loadu (b + i)).truncToInt (out + i);
    // The product must fit in an int, as C++ leaves the conversion undefined otherwise. In single
    // precision, a value of a beyond 2^24 may already be rounded when converted.
    for (; i < n; ++i)
        out[i] = (int) ((T) a[i] * b[i]);
}

template <typename A, typename T>
inline void vMulAdd (const T* a, const T* b, const T* c, T* out, unsigned n)
{
    using V = VecN<T, A>;
    // vmadd and madd must both fuse or both round twice for a given A, or the remainder would
    // differ from the registers in the last bit.
    map<V> (
        n, [] (V x, V y, V z) { return vmadd<A> (x, y, z); }, [] (T x, T y, T z) { return madd<A> (x, y, z); }, out, a,
        b, c);
}

// a·b − c·d: c·d is rounded first; a·b is fused into the subtraction.
template <typename A, typename T>
inline void vMulMulSub (const T* a, const T* b, const T* c, const T* d, T* out, unsigned n)
{
    using V = VecN<T, A>;
    // Where the build fuses, equal products need not cancel to zero: the rounding error of z · w
    // can remain.
    map<V> (
        n, [] (V x, V y, V z, V w) { return vmsub<A> (x, y, z * w); },
        [] (T x, T y, T z, T w) { return msub<A> (x, y, z * w); }, out, a, b, c, d);
}

template <typename A, typename T>
inline void vMulSub (const T* a, const T* b, const T* c, T* out, unsigned n)
{
    using V = VecN<T, A>;
    map<V> (
        n, [] (V x, V y, V z) { return vmsub<A> (x, y, z); }, [] (T x, T y, T z) { return msub<A> (x, y, z); }, out, a,
        b, c);
}

template <typename A, typename T>
inline void vNeg (const T* x, T* out, unsigned n)
{
    using V = VecN<T, A>;
    // Flipping the sign bit turns +0 into −0, which subtracting from zero would not do.
    const V sign = V::set1 (T (-0.0));
    map<V> (
        n, [sign] (V a) { return a ^ sign; }, [] (T a) { return sNeg<A> (a); }, out, x);
}

template <typename A, typename T>
inline void vRec (const T* x, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V one = V::set1 (T (1));
    map<V> (
        n, [one] (V a) { return one / a; }, [] (T a) { return T (1) / a; }, out, x);
}

template <typename A, typename T>
inline void vsDiv (const T* x, T s, T* out, unsigned n)
{
    using V = VecN<T, A>;
    // Multiplying by 1 / s would be cheaper but rounds twice: in double precision 49 · (1 / 49) is
    // slightly below 1, while 49 / 49 is exactly 1.
    const V vs = V::set1 (s);
    map<V> (
        n, [vs] (V a) { return a / vs; }, [s] (T a) { return a / s; }, out, x);
}

// x ≥ 0 (including −0): pos = x, neg = +0. Otherwise (negative or NaN):
// pos = +0, neg = −x (magnitude) or x.
template <typename A, typename T>
inline void vSignSplit (const T* x, T* pos, T* neg, unsigned n, bool magnitude)
{
    using V = VecN<T, A>;
    const V zero = V::zero();
    // XOR with zero changes nothing, so one vector body serves both modes. For x = −3, neg is 3
    // with magnitude set and −3 without it.
    const V flip = magnitude ? V::set1 (T (-0.0)) : zero;
    map2<V> (
        n,
        [zero, flip] (V a) {
            const auto nonNegative = V::ge (a, zero);
            return std::pair<V, V> (V::select (nonNegative, a, zero), V::select (nonNegative, zero, a ^ flip));
        },
        [magnitude] (T a) {
            if (a >= T (0)) return std::pair<T, T> (a, T (0));
            return std::pair<T, T> (T (0), magnitude ? sNeg<A> (a) : a);
        },
        pos, neg, x);
}

template <typename A, typename T>
inline void vsAdd (const T* x, T s, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V vs = V::set1 (s);
    map<V> (
        n, [vs] (V a) { return a + vs; }, [s] (T a) { return a + s; }, out, x);
}

template <typename A, typename T>
inline void vsMul (const T* x, T s, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V vs = V::set1 (s);
    map<V> (
        n, [vs] (V a) { return a * vs; }, [s] (T a) { return a * s; }, out, x);
}

template <typename A, typename T>
inline void vsMulsAdd (const T* x, T s1, T s2, T* out, unsigned n)
{
    using V = VecN<T, A>;
    const V v1 = V::set1 (s1), v2 = V::set1 (s2);
    map<V> (
        n, [v1, v2] (V a) { return vmadd<A> (a, v1, v2); }, [s1, s2] (T a) { return madd<A> (a, s1, s2); }, out, x);
}

// max(|x|, t) with the sign bit of x; a NaN element gives t with its sign bit.
template <typename A, typename T>
inline void vSignedThreshold (const T* x, T t, T* out, unsigned n)
{
    using V = VecN<T, A>;
    // With t = 0.1, the inputs 0.02, −0.02 and −3 give 0.1, −0.1 and −3. vAtanPairGain divides by
    // this result, which a positive t keeps away from zero, and its inline path repeats the same
    // steps, so the two must change together.
    const V sign = V::set1 (T (-0.0)), vt = V::set1 (t);
    map<V> (
        n,
        [sign, vt] (V a) {
            const V m = V::max (V::andnot (sign, a), vt);
            return V::andnot (sign, m) | (a & sign);
        },
        [t] (T a) {
            const T mag = sAbs<A> (a);
            return sCopySign<A> ((mag > t) ? mag : t, a);
        },
        out, x);
}

} // namespace mrv::simd::k
