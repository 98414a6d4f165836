/*
 * Converts vectors between integers and floating point and between the two floating-point
 * precisions. Conversions to int or short first drop or round the fraction in double and then
 * clamp, so the final cast only sees values that fit. The exported functions choose the element
 * types through their pointer arguments, and the templates hand loops::unary one lambda per
 * element.
 */
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vDSP_loops.h"

#include <cmath>
#include <limits>

namespace accelerate
{

namespace
{
// An integral value (already truncated or rounded, in double, which holds
// every float and every value near the integer limits exactly) saturated to
// the range of I; NaN gives 0.
template <typename I>
I saturate (double r)
{
    constexpr double lo = std::numeric_limits<I>::min(), hi = std::numeric_limits<I>::max();
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (r != r) return I (0);
    if (r <= lo) return std::numeric_limits<I>::min();
    if (r >= hi) return std::numeric_limits<I>::max();
    return I (r);
}

template <typename I, typename R>
void truncate (const R* a, vDSP_Stride ia, I* c, vDSP_Stride ic, vDSP_Length n)
{
    // Drops the fraction towards zero, so -2.7 gives -2.
    loops::unary (a, ia, c, ic, n, [] (R x) { return saturate<I> (std::trunc (double (x))); });
}

// Nearest integer, halves away from zero.
template <typename I, typename R>
void round (const R* a, vDSP_Stride ia, I* c, vDSP_Stride ic, vDSP_Length n)
{
    // 2.5 gives 3 and -2.5 gives -3, whatever the current rounding mode. Rounding comes before the
    // clamp: for short, 32767.5 becomes 32768 and is then stored as 32767.
    loops::unary (a, ia, c, ic, n, [] (R x) { return saturate<I> (std::round (double (x))); });
}

template <typename From, typename To>
void convert (const From* a, vDSP_Stride ia, To* c, vDSP_Stride ic, vDSP_Length n)
{
    // A plain cast without clamping; int to float is inexact beyond 2^24, so 16777217 becomes
    // 16777216 in the default rounding mode.
    loops::unary (a, ia, c, ic, n, [] (From x) { return To (x); });
}
} // namespace

void vDSP_vflt32 (const int* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) { convert (A, IA, C, IC, N); }
void vDSP_vflt32D (const int* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N)
{
    convert (A, IA, C, IC, N);
}

void vDSP_vfix32 (const float* A, vDSP_Stride IA, int* C, vDSP_Stride IC, vDSP_Length N) { truncate (A, IA, C, IC, N); }
void vDSP_vfix32D (const double* A, vDSP_Stride IA, int* C, vDSP_Stride IC, vDSP_Length N)
{
    truncate (A, IA, C, IC, N);
}
void vDSP_vfixr32 (const float* A, vDSP_Stride IA, int* C, vDSP_Stride IC, vDSP_Length N) { round (A, IA, C, IC, N); }
void vDSP_vfixr32D (const double* A, vDSP_Stride IA, int* C, vDSP_Stride IC, vDSP_Length N) { round (A, IA, C, IC, N); }
void vDSP_vfix16 (const float* A, vDSP_Stride IA, short* C, vDSP_Stride IC, vDSP_Length N)
{
    truncate (A, IA, C, IC, N);
}
void vDSP_vfix16D (const double* A, vDSP_Stride IA, short* C, vDSP_Stride IC, vDSP_Length N)
{
    truncate (A, IA, C, IC, N);
}
void vDSP_vfixr16 (const float* A, vDSP_Stride IA, short* C, vDSP_Stride IC, vDSP_Length N) { round (A, IA, C, IC, N); }
void vDSP_vfixr16D (const double* A, vDSP_Stride IA, short* C, vDSP_Stride IC, vDSP_Length N)
{
    round (A, IA, C, IC, N);
}

void vDSP_vdpsp (const double* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N)
{
    convert (A, IA, C, IC, N);
}
void vDSP_vspdp (const float* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N)
{
    convert (A, IA, C, IC, N);
}

} // namespace accelerate
