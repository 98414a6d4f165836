/*
 * Computes the element-wise arithmetic, extremes, clipping, reversal and table lookup of the vDSP
 * layer. Each formula is written once, mostly as a template in the unnamed namespace that hands a
 * small lambda and the strides to a loop from vDSP_loops.h. Apart from vDSP_vaddi and vDSP_vthrsc,
 * the exported float and double routines only forward to those templates. Scalars arrive by
 * address and are read once before the loop, so an output that overlaps a scalar cannot change it
 * midway.
 */
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vDSP_loops.h"

#include <cmath>
#include <utility>

namespace accelerate
{

namespace
{
template <typename T>
void add (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, T* c, vDSP_Stride ic, vDSP_Length n)
{
    loops::binary (a, ia, b, ib, c, ic, n, [] (T x, T y) { return x + y; });
}

// Takes the divisor first, as vDSP_vdiv does, but passes the dividend first to the loop, so x is
// the dividend: divisor 2 and dividend 6 give 3.
template <typename T>
void divide (const T* divisor, vDSP_Stride ib, const T* dividend, vDSP_Stride ia, T* c, vDSP_Stride ic, vDSP_Length n)
{
    loops::binary (dividend, ia, divisor, ib, c, ic, n, [] (T x, T y) { return x / y; });
}

template <typename T>
void scalarDivide (const T* a, vDSP_Stride ia, const T* s, T* c, vDSP_Stride ic, vDSP_Length n)
{
    const T d = *s;
    // Divides each element rather than multiplying by 1 / d, which would round twice: in double,
    // 49 / 49 is exactly 1 but 49 * (1 / 49) falls just below it.
    loops::unary (a, ia, c, ic, n, [d] (T x) { return x / d; });
}

template <typename T>
void addScalarMultiply (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, const T* s, T* d, vDSP_Stride id,
                        vDSP_Length n)
{
    const T k = *s;
    // The sum is formed before the multiplication; spreading k over both terms would round
    // differently.
    loops::binary (a, ia, b, ib, d, id, n, [k] (T x, T y) { return (x + y) * k; });
}

template <typename T>
void scalarMultiplyScalarAdd (const T* a, vDSP_Stride ia, const T* s1, const T* s2, T* d, vDSP_Stride id, vDSP_Length n)
{
    const T m = *s1, k = *s2;
    // The first scalar multiplies and the second is added: x = 3 with scalars 2 and 1 gives 7.
    loops::unary (a, ia, d, id, n, [m, k] (T x) { return x * m + k; });
}

template <typename T>
void multiplySubtract (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, const T* c, vDSP_Stride ic, T* d,
                       vDSP_Stride id, vDSP_Length n)
{
    loops::ternary (a, ia, b, ib, c, ic, d, id, n, [] (T x, T y, T z) { return x * y - z; });
}

template <typename T>
void interpolate (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, const T* s, T* d, vDSP_Stride id,
                  vDSP_Length n)
{
    const T t = *s;
    // With x = 2, y = 6 and t = 0.25 this gives 2 + 0.25 * 4 = 3. t is not limited to 0 … 1, so t
    // = 2 extrapolates to 10.
    loops::binary (a, ia, b, ib, d, id, n, [t] (T x, T y) { return x + t * (y - x); });
}

template <typename T>
void negate (const T* a, vDSP_Stride ia, T* c, vDSP_Stride ic, vDSP_Length n)
{
    // Unary minus, not 0 - x: the subtraction would turn +0 into +0 instead of -0.
    loops::unary (a, ia, c, ic, n, [] (T x) { return -x; });
}

template <typename T>
void absolute (const T* a, vDSP_Stride ia, T* c, vDSP_Stride ic, vDSP_Length n)
{
    loops::unary (a, ia, c, ic, n, [] (T x) { return std::fabs (x); });
}

template <typename T>
void maximum (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, T* c, vDSP_Stride ic, vDSP_Length n)
{
    // The operand order matters: equal values and any NaN select y. So x = NaN, y = 1 gives 1,
    // while x = 1, y = NaN gives NaN, and std::max or swapped operands would not always agree.
    loops::binary (a, ia, b, ib, c, ic, n, [] (T x, T y) { return x > y ? x : y; });
}

template <typename T>
void minimum (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, T* c, vDSP_Stride ic, vDSP_Length n)
{
    // Like maximum, a tie or a NaN selects y, so the second operand decides which zero or NaN
    // comes out.
    loops::binary (a, ia, b, ib, c, ic, n, [] (T x, T y) { return x < y ? x : y; });
}

template <typename T>
void maximumMagnitude (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, T* c, vDSP_Stride ic, vDSP_Length n)
{
    loops::binary (a, ia, b, ib, c, ic, n, [] (T x, T y) {
        // Both magnitudes are taken before comparing and the larger magnitude is returned, so the
        // original sign is lost: -5 and 3 give 5, not -5.
        const T mx = std::fabs (x), my = std::fabs (y);
        return mx > my ? mx : my;
    });
}

template <typename T>
void threshold (const T* a, vDSP_Stride ia, const T* s, T* c, vDSP_Stride ic, vDSP_Length n)
{
    const T t = *s;
    // Written with >= so that a NaN fails the test and becomes t; testing x < t first would let
    // the NaN through.
    loops::unary (a, ia, c, ic, n, [t] (T x) { return x >= t ? x : t; });
}

template <typename T>
void thresholdToZero (const T* a, vDSP_Stride ia, const T* s, T* c, vDSP_Stride ic, vDSP_Length n)
{
    const T t = *s;
    // Differs from threshold only in what replaces a low value: with t = 2, an input of 1 gives 0
    // here and 2 there. An element equal to t is kept, and a NaN gives 0.
    loops::unary (a, ia, c, ic, n, [t] (T x) { return x >= t ? x : T (0); });
}

template <typename T>
void clip (const T* a, vDSP_Stride ia, const T* lo, const T* hi, T* d, vDSP_Stride id, vDSP_Length n)
{
    const T l = *lo, h = *hi;
    loops::unary (a, ia, d, id, n, [l, h] (T x) {
        // The lower limit is applied first, which settles two cases. A NaN becomes l here and is
        // then limited by h. With l = 2 and h = 1, every v is at least 2, so the next line returns
        // 1 for all inputs; applying h first would give 2 instead.
        const T v = x > l ? x : l;
        return v < h ? v : h;
    });
}

template <typename T>
void reverse (T* c, vDSP_Stride ic, vDSP_Length n)
{
    // j is one past the last element not yet swapped. For n = 5 the swaps are 0 with 4 and 1 with
    // 3, then 3 < 3 stops the loop and the middle element stays. Comparing i + 1 with j, rather
    // than computing n - 1, keeps the unsigned arithmetic from wrapping when n is 0.
    for (vDSP_Length i = 0, j = n; i + 1 < j; ++i)
    {
        --j;
        // The indices are made signed before multiplying, so a negative stride yields negative
        // offsets from c.
        std::swap (c[(vDSP_Stride) i * ic], c[(vDSP_Stride) j * ic]);
    }
}

template <typename T>
void index (const T* table, const T* b, vDSP_Stride ib, T* c, vDSP_Stride ic, vDSP_Length n)
{
    // The cast drops the fraction toward zero, so 2.9 reads entry 2 and -0.5 reads entry 0. There
    // is no range check: the caller must keep each index inside the table. The table itself is
    // read at stride 1; ib applies only to the index vector.
    loops::unary (b, ib, c, ic, n, [table] (T x) { return table[(long) x]; });
}
} // namespace

void vDSP_vadd (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N)
{
    add (A, IA, B, IB, C, IC, N);
}
void vDSP_vaddD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                 vDSP_Length N)
{
    add (A, IA, B, IB, C, IC, N);
}

// Has its own lambda instead of using add, whose plain x + y on int would be signed overflow; here
// INT_MAX + 1 wraps to INT_MIN.
void vDSP_vaddi (const int* A, vDSP_Stride IA, const int* B, vDSP_Stride IB, int* C, vDSP_Stride IC, vDSP_Length N)
{
    // Two's-complement wrap, as the processor adds; signed overflow itself
    // would be undefined.
    loops::binary (A, IA, B, IB, C, IC, N, [] (int x, int y) { return int (unsigned (x) + unsigned (y)); });
}

// B is the divisor although it comes first; divide expects the same order, so the arguments pass
// straight through.
void vDSP_vdiv (const float* B, vDSP_Stride IB, const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N)
{
    divide (B, IB, A, IA, C, IC, N);
}
void vDSP_vdivD (const double* B, vDSP_Stride IB, const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC,
                 vDSP_Length N)
{
    divide (B, IB, A, IA, C, IC, N);
}

void vDSP_vsdiv (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N)
{
    scalarDivide (A, IA, B, C, IC, N);
}
void vDSP_vsdivD (const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC, vDSP_Length N)
{
    scalarDivide (A, IA, B, C, IC, N);
}

// Here C is the address of the scalar factor and D the output, unlike the two-vector routines
// above where C is the output.
void vDSP_vasm (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, float* D,
                vDSP_Stride ID, vDSP_Length N)
{
    addScalarMultiply (A, IA, B, IB, C, D, ID, N);
}
void vDSP_vasmD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, const double* C, double* D,
                 vDSP_Stride ID, vDSP_Length N)
{
    addScalarMultiply (A, IA, B, IB, C, D, ID, N);
}

void vDSP_vsmsa (const float* A, vDSP_Stride IA, const float* B, const float* C, float* D, vDSP_Stride ID,
                 vDSP_Length N)
{
    scalarMultiplyScalarAdd (A, IA, B, C, D, ID, N);
}
void vDSP_vsmsaD (const double* A, vDSP_Stride IA, const double* B, const double* C, double* D, vDSP_Stride ID,
                  vDSP_Length N)
{
    scalarMultiplyScalarAdd (A, IA, B, C, D, ID, N);
}

void vDSP_vmsb (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, vDSP_Stride IC,
                float* D, vDSP_Stride ID, vDSP_Length N)
{
    multiplySubtract (A, IA, B, IB, C, IC, D, ID, N);
}
void vDSP_vmsbD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, const double* C, vDSP_Stride IC,
                 double* D, vDSP_Stride ID, vDSP_Length N)
{
    multiplySubtract (A, IA, B, IB, C, IC, D, ID, N);
}

// C points at the single interpolation fraction used for the whole vector, not at one fraction per
// element.
void vDSP_vintb (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, float* D,
                 vDSP_Stride ID, vDSP_Length N)
{
    interpolate (A, IA, B, IB, C, D, ID, N);
}
void vDSP_vintbD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, const double* C, double* D,
                  vDSP_Stride ID, vDSP_Length N)
{
    interpolate (A, IA, B, IB, C, D, ID, N);
}

void vDSP_vneg (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) { negate (A, IA, C, IC, N); }
void vDSP_vnegD (const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N)
{
    negate (A, IA, C, IC, N);
}
void vDSP_vabs (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) { absolute (A, IA, C, IC, N); }
void vDSP_vabsD (const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N)
{
    absolute (A, IA, C, IC, N);
}

void vDSP_vmax (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N)
{
    maximum (A, IA, B, IB, C, IC, N);
}
void vDSP_vmaxD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                 vDSP_Length N)
{
    maximum (A, IA, B, IB, C, IC, N);
}
void vDSP_vmin (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N)
{
    minimum (A, IA, B, IB, C, IC, N);
}
void vDSP_vminD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                 vDSP_Length N)
{
    minimum (A, IA, B, IB, C, IC, N);
}
void vDSP_vmaxmg (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
                  vDSP_Length N)
{
    maximumMagnitude (A, IA, B, IB, C, IC, N);
}
void vDSP_vmaxmgD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                   vDSP_Length N)
{
    maximumMagnitude (A, IA, B, IB, C, IC, N);
}

void vDSP_vthr (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N)
{
    threshold (A, IA, B, C, IC, N);
}
void vDSP_vthrD (const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC, vDSP_Length N)
{
    threshold (A, IA, B, C, IC, N);
}
void vDSP_vthres (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N)
{
    thresholdToZero (A, IA, B, C, IC, N);
}
void vDSP_vthresD (const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC, vDSP_Length N)
{
    thresholdToZero (A, IA, B, C, IC, N);
}

// Only a float form exists, so the formula sits here directly. The result depends on x only
// through the comparison: with B = 0 and C = 1, an input of 0 gives 1 and -0.1 gives -1. A NaN
// fails the test and gives -c.
void vDSP_vthrsc (const float* A, vDSP_Stride IA, const float* B, const float* C, float* D, vDSP_Stride ID,
                  vDSP_Length N)
{
    const float t = *B, c = *C;
    loops::unary (A, IA, D, ID, N, [t, c] (float x) { return x >= t ? c : -c; });
}

// B is the lower limit and C the upper one; clip relies on that order.
void vDSP_vclip (const float* A, vDSP_Stride IA, const float* B, const float* C, float* D, vDSP_Stride ID,
                 vDSP_Length N)
{
    clip (A, IA, B, C, D, ID, N);
}
void vDSP_vclipD (const double* A, vDSP_Stride IA, const double* B, const double* C, double* D, vDSP_Stride ID,
                  vDSP_Length N)
{
    clip (A, IA, B, C, D, ID, N);
}

void vDSP_vrvrs (float* C, vDSP_Stride IC, vDSP_Length N) { reverse (C, IC, N); }
void vDSP_vrvrsD (double* C, vDSP_Stride IC, vDSP_Length N) { reverse (C, IC, N); }

// B supplies the positions and A the values, so N counts the elements of B and C, not the size of
// the table A.
void vDSP_vindex (const float* A, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N)
{
    index (A, B, IB, C, IC, N);
}
void vDSP_vindexD (const double* A, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC, vDSP_Length N)
{
    index (A, B, IB, C, IC, N);
}

} // namespace accelerate
