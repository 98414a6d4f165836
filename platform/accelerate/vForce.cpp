#include "platform/accelerate/vForce.h"

#include "platform/accelerate/vforce/VForceTable.h"

#include "platform/cpu/MRVCPUDetect.h"

#include <atomic>
#include <cmath>
#include <type_traits>

namespace accelerate
{
namespace
{

// Level 9 (AVX-512F, with the opmask and ZMM state saved by the operating
// system) and level 8 (AVX2) units also use FMA3 and AVX2 instructions, as
// the kernel builds of those levels do; their units hold nothing beyond that
// (the instruction-set test checks it), so no further AVX-512 extension is
// needed.
bool levelCanRun (vForceBuild build, int level, bool fma)
{
    switch (build)
    {
        case vForceBuild::Scalar: return true;
        case vForceBuild::SSE41: return level >= 5;
        case vForceBuild::AVX2FMA: return level >= 8 && fma;
        case vForceBuild::AVX512F: return level >= 9 && fma;
    }
    return false;
}

// The C library, one element at a time: the fallback for processors without
// SSE4.1 and the yardstick the vector builds are compared with.
template <typename T, typename Op>
void each (T* y, const T* x, int n, Op op)
{
    for (int i = 0; i < n; ++i)
        y[i] = op (x[i]);
}

template <typename T, typename Op>
void each2 (T* y, const T* a, const T* b, int n, Op op)
{
    for (int i = 0; i < n; ++i)
        y[i] = op (a[i], b[i]);
}

// The C library's float exp, log, pow, sin and cos are within an ulp; its
// float arc tangents are not quite, so those are computed in double and
// rounded once.
template <typename T>
using Wide = std::conditional_t<std::is_same_v<T, float>, double, long double>;

template <typename T>
struct Scalar
{
    using W = std::conditional_t<std::is_same_v<T, float>, double, T>;
    static void exp (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return std::exp (v); });
    }
    static void log (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return std::log (v); });
    }
    static void pow (T* y, const T* e, const T* b, int n)
    {
        each2 (y, b, e, n, [] (T v, T p) { return std::pow (v, p); });
    }
    static void sin (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return std::sin (v); });
    }
    static void cos (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return std::cos (v); });
    }
    static void sincos (T* s, T* c, const T* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const T v = x[i];
            s[i] = std::sin (v);
            c[i] = std::cos (v);
        }
    }
    static void atan (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return (T) std::atan ((W) v); });
    }
    static void atan2 (T* y, const T* a, const T* b, int n)
    {
        each2 (y, a, b, n, [] (T u, T v) { return (T) std::atan2 ((W) u, (W) v); });
    }
    static void floor (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return std::floor (v); });
    }
    static void nint (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return std::nearbyint (v); });
    }
    static void sqrt (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return std::sqrt (v); });
    }
    // One rounding of a wider quotient instead of two roundings in T.
    static void rsqrt (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return (T) (Wide<T> (1) / std::sqrt ((Wide<T>) v)); });
    }
    static void copysign (T* y, const T* m, const T* s, int n)
    {
        each2 (y, m, s, n, [] (T u, T v) { return std::copysign (u, v); });
    }
    static void frac (T* y, const T* x, int n)
    {
        each (y, x, n, [] (T v) { return v - std::trunc (v); });
    }
    static void interleave (const T* re, const T* im, T s, T* z, int n)
    {
        for (int k = 0; k < n; ++k)
        {
            z[2 * k] = re[k] * s;
            z[2 * k + 1] = im[k] * s;
        }
    }
    static void deinterleave (const T* z, T s, T* re, T* im, int n)
    {
        for (int k = 0; k < n; ++k)
        {
            const T r = z[2 * k], i = z[2 * k + 1];
            re[k] = r * s;
            im[k] = i * s;
        }
    }
};

using SF = Scalar<float>;
using SD = Scalar<double>;

const VForceTable kScalarTable {
    SF::exp,        SD::exp,        SF::log,          SD::log,          SF::pow,      SD::pow,  SF::sin,
    SD::sin,        SF::cos,        SD::cos,          SF::sincos,       SD::sincos,   SF::atan, SD::atan,
    SF::atan2,      SD::atan2,      SF::floor,        SD::floor,        SF::nint,     SD::nint, SF::sqrt,
    SD::sqrt,       SF::rsqrt,      SD::rsqrt,        SF::copysign,     SD::copysign, SF::frac, SD::frac,
    SF::interleave, SD::interleave, SF::deinterleave, SD::deinterleave,
};

// The processor as the kernel dispatcher sees it: one detection decides every
// instruction-set choice of the process.
bool supports (vForceBuild build)
{
    return levelCanRun (build, MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3());
}

// Where a vector routine is slower than the C library on its level (measured
// with bench_elementary), that level takes the C library's: without fused
// multiply-add the logarithm, the power and the double arc tangents, and on
// AVX2 the float power.
const VForceTable& sse41Table()
{
    static const VForceTable t = [] {
        VForceTable mixed = vforce_sse41::table();
        mixed.logf = kScalarTable.logf;
        mixed.log = kScalarTable.log;
        mixed.powf = kScalarTable.powf;
        mixed.pow = kScalarTable.pow;
        mixed.atan = kScalarTable.atan;
        mixed.atan2 = kScalarTable.atan2;
        return mixed;
    }();
    return t;
}

const VForceTable& avx2Table()
{
    static const VForceTable t = [] {
        VForceTable mixed = vforce_avx2fma::table();
        mixed.powf = kScalarTable.powf;
        return mixed;
    }();
    return t;
}

const VForceTable& tableOf (vForceBuild build)
{
    switch (build)
    {
        case vForceBuild::SSE41: return sse41Table();
        case vForceBuild::AVX2FMA: return avx2Table();
        case vForceBuild::AVX512F: return vforce_avx512f::table();
        case vForceBuild::Scalar: break;
    }
    return kScalarTable;
}

vForceBuild bestBuild() { return vForce_bestBuildFor (MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3()); }

// Chosen on first use rather than during static initialisation, so routines
// called from other libraries' static constructors work too. Two threads
// racing on the first call store the same choice.
std::atomic<int> gBuild { -1 };
std::atomic<const VForceTable*> gTable { nullptr };

const VForceTable& table()
{
    if (const VForceTable* t = gTable.load (std::memory_order_acquire)) return *t;
    const vForceBuild b = bestBuild();
    const VForceTable* t = &tableOf (b);
    gBuild.store ((int) b, std::memory_order_relaxed);
    gTable.store (t, std::memory_order_release);
    return *t;
}

} // namespace

const VForceTable& vForceTable() { return table(); }

vForceBuild vForce_bestBuildFor (int level, bool fma)
{
    for (auto b : { vForceBuild::AVX512F, vForceBuild::AVX2FMA, vForceBuild::SSE41 })
        if (levelCanRun (b, level, fma)) return b;
    return vForceBuild::Scalar;
}

vForceBuild vForce_activeBuild()
{
    table();
    return (vForceBuild) gBuild.load (std::memory_order_relaxed);
}

bool vForce_selectBuild (vForceBuild build)
{
    if (! supports (build)) return false;
    gBuild.store ((int) build, std::memory_order_relaxed);
    gTable.store (&tableOf (build), std::memory_order_release);
    return true;
}

// A count of zero or below touches nothing.
#define ACCELERATE_VFORCE_1(name, field, T)    \
    void name (T* y, const T* x, const int* n) \
    {                                          \
        if (*n > 0) table().field (y, x, *n);  \
    }

#define ACCELERATE_VFORCE_2(name, field, T, a, b)          \
    void name (T* y, const T* a, const T* b, const int* n) \
    {                                                      \
        if (*n > 0) table().field (y, a, b, *n);           \
    }

ACCELERATE_VFORCE_1 (vvexpf, expf, float)
ACCELERATE_VFORCE_1 (vvexp, exp, double)
ACCELERATE_VFORCE_1 (vvlogf, logf, float)
ACCELERATE_VFORCE_1 (vvlog, log, double)
ACCELERATE_VFORCE_2 (vvpowf, powf, float, exponent, base)
ACCELERATE_VFORCE_2 (vvpow, pow, double, exponent, base)
ACCELERATE_VFORCE_1 (vvsinf, sinf, float)
ACCELERATE_VFORCE_1 (vvsin, sin, double)
ACCELERATE_VFORCE_1 (vvcosf, cosf, float)
ACCELERATE_VFORCE_1 (vvcos, cos, double)
ACCELERATE_VFORCE_1 (vvatanf, atanf, float)
ACCELERATE_VFORCE_1 (vvatan, atan, double)
ACCELERATE_VFORCE_2 (vvatan2f, atan2f, float, a, b)
ACCELERATE_VFORCE_2 (vvatan2, atan2, double, a, b)
ACCELERATE_VFORCE_1 (vvfloorf, floorf, float)
ACCELERATE_VFORCE_1 (vvfloor, floor, double)
ACCELERATE_VFORCE_1 (vvnintf, nintf, float)
ACCELERATE_VFORCE_1 (vvnint, nint, double)
ACCELERATE_VFORCE_1 (vvsqrtf, sqrtf, float)
ACCELERATE_VFORCE_1 (vvsqrt, sqrt, double)
ACCELERATE_VFORCE_1 (vvrsqrtf, rsqrtf, float)
ACCELERATE_VFORCE_1 (vvrsqrt, rsqrt, double)
ACCELERATE_VFORCE_2 (vvcopysignf, copysignf, float, magnitude, sign)
ACCELERATE_VFORCE_2 (vvcopysign, copysign, double, magnitude, sign)

#undef ACCELERATE_VFORCE_1
#undef ACCELERATE_VFORCE_2

void vvsincosf (float* sinOut, float* cosOut, const float* x, const int* n)
{
    if (*n > 0) table().sincosf (sinOut, cosOut, x, *n);
}

void vvsincos (double* sinOut, double* cosOut, const double* x, const int* n)
{
    if (*n > 0) table().sincos (sinOut, cosOut, x, *n);
}

} // namespace accelerate
