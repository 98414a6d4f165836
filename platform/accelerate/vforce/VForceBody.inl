// Body of one vForce instruction-set unit. The including unit defines, in an
// anonymous namespace, the lane types F (float) and D (double) with the
// vector type V, its width W, unaligned load and store, and the operations
// used below; and VFORCE_NAMESPACE, the unit's own namespace for its table.
//
// Everything here has internal linkage except the table function, so no
// code compiled for this unit's instruction set can be merged with another
// unit's copy by the linker.

namespace
{

// Applies op to full vectors, then to the remainder through a padded local
// vector so that no element past n is read or written. Each output element
// is stored after its inputs were loaded, so outputs may alias inputs.
template <typename L, typename Op>
inline void map1 (typename L::T* y, const typename L::T* x, int n, Op op)
{
    using T = typename L::T;
    int i = 0;
    for (; i + L::W <= n; i += L::W)
        L::store (y + i, op (L::load (x + i)));
    if (i < n)
    {
        alignas (64) T a[L::W] = {};
        alignas (64) T r[L::W];
        const int rest = n - i;
        for (int k = 0; k < rest; ++k)
            a[k] = x[i + k];
        L::store (r, op (L::load (a)));
        for (int k = 0; k < rest; ++k)
            y[i + k] = r[k];
    }
}

template <typename L, typename Op>
inline void map2 (typename L::T* y, const typename L::T* x1, const typename L::T* x2, int n, Op op)
{
    using T = typename L::T;
    int i = 0;
    for (; i + L::W <= n; i += L::W)
        L::store (y + i, op (L::load (x1 + i), L::load (x2 + i)));
    if (i < n)
    {
        alignas (64) T a[L::W] = {};
        alignas (64) T b[L::W] = {};
        alignas (64) T r[L::W];
        const int rest = n - i;
        for (int k = 0; k < rest; ++k)
        {
            a[k] = x1[i + k];
            b[k] = x2[i + k];
        }
        L::store (r, op (L::load (a), L::load (b)));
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
    for (; i + L::W <= n; i += L::W)
    {
        V vs, vc;
        L::sincos (L::load (x + i), vs, vc);
        L::store (s + i, vs);
        L::store (c + i, vc);
    }
    if (i < n)
    {
        alignas (64) T a[L::W] = {};
        alignas (64) T rs[L::W];
        alignas (64) T rc[L::W];
        const int rest = n - i;
        for (int k = 0; k < rest; ++k)
            a[k] = x[i + k];
        V vs, vc;
        L::sincos (L::load (a), vs, vc);
        L::store (rs, vs);
        L::store (rc, vc);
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
    alignas (64) T va[L::W];
    alignas (64) T vb[L::W];
    alignas (64) T vr[L::W];
    L::store (va, a);
    L::store (vb, b);
    L::store (vr, r);
    // The lanes are read back from memory one by one. The empty statement
    // hides the stores' values from the optimiser, which would otherwise read
    // the lanes with extract instructions; under -mavx512f alone GCC 12 picks
    // extract forms that need AVX-512DQ or VL, which the AVX-512F level must
    // not assume.
    __asm__ volatile("" : : "r"(va), "r"(vb), "r"(vr) : "memory");
    for (int k = 0; k < L::W; ++k)
        if ((mask >> k) & 1u) vr[k] = (T) exact ((double) va[k], (double) vb[k]);
    return L::load (vr);
}

template <typename L>
inline void interleaveScaled (const typename L::T* re, const typename L::T* im, typename L::T s, typename L::T* z,
                              int n)
{
    using V = typename L::V;
    const V vs = L::set1 (s);
    int k = 0;
    for (; k + L::W <= n; k += L::W)
    {
        V lo, hi;
        L::interleave (L::mul (L::load (re + k), vs), L::mul (L::load (im + k), vs), lo, hi);
        L::store (z + 2 * k, lo);
        L::store (z + 2 * k + L::W, hi);
    }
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
    const V vs = L::set1 (s);
    int k = 0;
    for (; k + L::W <= n; k += L::W)
    {
        V r, i;
        L::deinterleave (L::load (z + 2 * k), L::load (z + 2 * k + L::W), r, i);
        L::store (re + k, L::mul (r, vs));
        L::store (im + k, L::mul (i, vs));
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
            const unsigned overflowed = L::infiniteLanes (r) & L::finiteLanes (base) & L::finiteLanes (ex);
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
            const unsigned tiny = L::tinyLanes (r);
            return tiny == 0 ? r : redoLanes<L> (r, va, vb, tiny, [] (double u, double v) { return ::atan2 (u, v); });
        });
    }
    static void floor (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::floor (v); });
    }
    static void nint (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::nint (v); });
    }
    static void frac (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::sub (v, L::trunc (v)); });
    }
    static void sqrt (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::sqrt (v); });
    }
    static void rsqrt (T* y, const T* x, int n)
    {
        map1<L> (y, x, n, [] (V v) { return L::rsqrt (v); });
    }
    static void copysign (T* y, const T* m, const T* s, int n)
    {
        map2<L> (y, m, s, n, [] (V vm, V vs) { return L::copysign (vm, vs); });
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
