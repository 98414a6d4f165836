// Body of one vForce instruction-set unit, on the kernels' register layer
// (platform/cpu/Vec.h). The including unit defines VFORCE_ARCH, its
// build tag, VFORCE_NAMESPACE, its own namespace for the table, and, in an
// anonymous namespace, the function sets F (float) and D (double): T, V (the
// register type Vec<T, VFORCE_ARCH>), the vectorised elementary functions on
// V (exp, log, pow, sin, cos, sincos, atan, atan2) and rsqrt. Everything
// else (loads and stores, rounding, square roots, sign bits, lane tests,
// interleaving) comes from the register layer.
//
// Everything here has internal linkage or carries the build tag, except the
// table function, so no code compiled for this unit's instruction set can be
// merged with another unit's copy by the linker.

#include "platform/cpu/Vec.h"

#include <limits>

namespace
{

// Lane tests and sign operations on a register.
template <typename L>
struct Lanes
{
    using V = typename L::V;
    using T = typename L::T;
    static V signBit() { return V::set1 (T (-0.0)); }
    static V abs (V v) { return V::andnot (signBit(), v); }
    static V copysign (V m, V s) { return V::andnot (signBit(), m) | (signBit() & s); }
    static unsigned infinite (V v)
    {
        return V::laneBits (V::eq (abs (v), V::set1 (std::numeric_limits<T>::infinity())));
    }
    static unsigned finite (V v) { return V::laneBits (V::lt (abs (v), V::set1 (std::numeric_limits<T>::infinity()))); }
    // Non-zero and below `limit` in magnitude.
    static unsigned tiny (V v, T limit)
    {
        const V a = abs (v);
        return V::laneBits (V::lt (a, V::set1 (limit))) & V::laneBits (V::gt (a, V::zero()));
    }
};

// Applies op to full vectors, then to the remainder through a padded local
// vector so that no element past n is read or written. Each output element
// is stored after its inputs were loaded, so outputs may alias inputs.
template <typename L, typename Op>
inline void map1 (typename L::T* y, const typename L::T* x, int n, Op op)
{
    using T = typename L::T;
    using V = typename L::V;
    int i = 0;
    for (; i + V::W <= n; i += V::W)
        op (V::loadu (x + i)).storeu (y + i);
    if (i < n)
    {
        alignas (64) T a[V::W] = {};
        alignas (64) T r[V::W];
        const int rest = n - i;
        for (int k = 0; k < rest; ++k)
            a[k] = x[i + k];
        op (V::loadu (a)).storeu (r);
        for (int k = 0; k < rest; ++k)
            y[i + k] = r[k];
    }
}

template <typename L, typename Op>
inline void map2 (typename L::T* y, const typename L::T* x1, const typename L::T* x2, int n, Op op)
{
    using T = typename L::T;
    using V = typename L::V;
    int i = 0;
    for (; i + V::W <= n; i += V::W)
        op (V::loadu (x1 + i), V::loadu (x2 + i)).storeu (y + i);
    if (i < n)
    {
        alignas (64) T a[V::W] = {};
        alignas (64) T b[V::W] = {};
        alignas (64) T r[V::W];
        const int rest = n - i;
        for (int k = 0; k < rest; ++k)
        {
            a[k] = x1[i + k];
            b[k] = x2[i + k];
        }
        op (V::loadu (a), V::loadu (b)).storeu (r);
        for (int k = 0; k < rest; ++k)
            y[i + k] = r[k];
    }
}

template <typename L>
inline void sinCos (typename L::T* s, typename L::T* c, const typename L::T* x, int n)
{
    using T = typename L::T;
    using V = typename L::V;
    int i = 0;
    for (; i + V::W <= n; i += V::W)
    {
        V vs, vc;
        L::sincos (V::loadu (x + i), vs, vc);
        vs.storeu (s + i);
        vc.storeu (c + i);
    }
    if (i < n)
    {
        alignas (64) T a[V::W] = {};
        alignas (64) T rs[V::W];
        alignas (64) T rc[V::W];
        const int rest = n - i;
        for (int k = 0; k < rest; ++k)
            a[k] = x[i + k];
        V vs, vc;
        L::sincos (V::loadu (a), vs, vc);
        vs.storeu (rs);
        vc.storeu (rc);
        for (int k = 0; k < rest; ++k)
        {
            s[i + k] = rs[k];
            c[i + k] = rc[k];
        }
    }
}

// Lanes flagged in mask are computed again by the C library in double
// precision (exact enough for both element types). The vector functions are
// within 1 ulp everywhere except at rare edges: a double power whose result
// lies in the last 1e-7 of the finite range comes out infinite, and an arc
// tangent whose result is close to or below the smallest normal value loses
// bits.
template <typename L, typename Op>
inline typename L::V redoLanes (typename L::V r, typename L::V a, typename L::V b, unsigned mask, Op exact)
{
    using T = typename L::T;
    alignas (64) T va[L::V::W];
    alignas (64) T vb[L::V::W];
    alignas (64) T vr[L::V::W];
    a.storeu (va);
    b.storeu (vb);
    r.storeu (vr);
    // The lanes are read back from memory one by one. The empty statement
    // hides the stores' values from the optimiser, which would otherwise read
    // the lanes with extract instructions; under -mavx512f alone GCC 12 picks
    // extract forms that need AVX-512DQ or VL, which the AVX-512F level must
    // not assume.
    __asm__ volatile("" : : "r"(va), "r"(vb), "r"(vr) : "memory");
    for (int k = 0; k < L::V::W; ++k)
        if ((mask >> k) & 1u) vr[k] = (T) exact ((double) va[k], (double) vb[k]);
    return L::V::loadu (vr);
}

template <typename L>
inline void interleaveScaled (const typename L::T* re, const typename L::T* im, typename L::T s, typename L::T* z,
                              int n)
{
    using V = typename L::V;
    const V vs = V::set1 (s);
    int k = 0;
    for (; k + V::W <= n; k += V::W)
        V::interleave (V::loadu (re + k) * vs, V::loadu (im + k) * vs, z + 2 * k);
    for (; k < n; ++k)
    {
        z[2 * k] = re[k] * s;
        z[2 * k + 1] = im[k] * s;
    }
}

template <typename L>
inline void deinterleaveScaled (const typename L::T* z, typename L::T s, typename L::T* re, typename L::T* im, int n)
{
    using V = typename L::V;
    const V vs = V::set1 (s);
    int k = 0;
    for (; k + V::W <= n; k += V::W)
    {
        V r, i;
        V::deinterleave (z + 2 * k, r, i);
        (r * vs).storeu (re + k);
        (i * vs).storeu (im + k);
    }
    for (; k < n; ++k)
    {
        const typename L::T r = z[2 * k], i = z[2 * k + 1];
        re[k] = r * s;
        im[k] = i * s;
    }
}

template <typename L>
struct Routines
{
    using T = typename L::T;
    using V = typename L::V;

    static void exp (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::exp (v); });
    }
    static void log (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::log (v); });
    }
    static void pow (T* y, const T* e, const T* b, int n)
    {
        map2<L> (y, b, e, n, [] (V base, V ex) {
            const V r = L::pow (base, ex);
            const unsigned overflowed = Lanes<L>::infinite (r) & Lanes<L>::finite (base) & Lanes<L>::finite (ex);
            return overflowed == 0
                       ? r
                       : redoLanes<L> (r, base, ex, overflowed, [] (double u, double v) { return ::pow (u, v); });
        });
    }
    static void sin (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::sin (v); });
    }
    static void cos (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::cos (v); });
    }
    static void sincos (T* s, T* c, const T* x, int n) { sinCos<L> (s, c, x, n); }
    static void atan (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::atan (v); });
    }
    static void atan2 (T* y, const T* a, const T* b, int n)
    {
        map2<L> (y, a, b, n, [] (V va, V vb) {
            const V r = L::atan2 (va, vb);
            const unsigned tiny = Lanes<L>::tiny (r, L::kTinyAngle);
            return tiny == 0 ? r : redoLanes<L> (r, va, vb, tiny, [] (double u, double v) { return ::atan2 (u, v); });
        });
    }
    static void floor (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return V::floor (v); });
    }
    static void nint (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return V::nearest (v); });
    }
    static void frac (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return v - V::trunc (v); });
    }
    static void sqrt (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return V::sqrt (v); });
    }
    static void rsqrt (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::rsqrt (v); });
    }
    static void copysign (T* y, const T* m, const T* s, int n)
    {
        map2<L> (y, m, s, n, [] (V vm, V vs) { return Lanes<L>::copysign (vm, vs); });
    }
};

using RF = Routines<F>;
using RD = Routines<D>;

} // namespace

namespace accelerate::VFORCE_NAMESPACE
{

const VForceTable& table()
{
    static const VForceTable t {
        RF::exp,
        RD::exp,
        RF::log,
        RD::log,
        RF::pow,
        RD::pow,
        RF::sin,
        RD::sin,
        RF::cos,
        RD::cos,
        RF::sincos,
        RD::sincos,
        RF::atan,
        RD::atan,
        RF::atan2,
        RD::atan2,
        RF::floor,
        RD::floor,
        RF::nint,
        RD::nint,
        RF::sqrt,
        RD::sqrt,
        RF::rsqrt,
        RD::rsqrt,
        RF::copysign,
        RD::copysign,
        RF::frac,
        RD::frac,
        interleaveScaled<F>,
        interleaveScaled<D>,
        deinterleaveScaled<F>,
        deinterleaveScaled<D>,
    };
    return t;
}

} // namespace accelerate::VFORCE_NAMESPACE
