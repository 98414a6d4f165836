/*
 * Generates ramps and Hann windows, looks positions up in tables by linear or quadratic
 * interpolation, and takes fractional parts. The exported functions only read their scalar
 * arguments through the pointers and pass on to one template per routine, which serves float and
 * double alike. The lookups and the strided fractional part hand a lambda to the shared unary
 * loop, which walks the strides.
 */
#include "platform/accelerate/vDSP_generate.h"

#include "platform/accelerate/vDSP_loops.h"
#include "platform/accelerate/vforce/VForceTable.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace accelerate
{
namespace
{

template <typename T>
void ramp (T start, T step, T* c, vDSP_Stride ic, vDSP_Length n)
{
    if (n == 0) return;
    c[0] = start;
    // Starts at 1 because 0 times an infinite step would put NaN into the first element.
    for (vDSP_Length i = 1; i < n; ++i)
        c[(vDSP_Stride) i * ic] = start + (T) i * step;
}

// 0.5 (1 - cos 2x) written as sin² x, which keeps its relative accuracy near
// the window's ends where the cosine form cancels. Computed in a wider type
// and rounded once; the second half mirrors the first, so the window is
// exactly symmetric.
template <typename T>
void hann (T* c, vDSP_Length n)
{
    using W = std::conditional_t<std::is_same_v<T, float>, double, long double>;
    if (n == 0) return;
    const W piOverN = std::numbers::pi_v<long double> / (long double) n;
    // For n = 4 the angles 0, π/4 and π/2 give 0, 0.5 and 1, and the mirror fills c[3] with 0.5.
    for (vDSP_Length i = 0; i <= n / 2; ++i)
    {
        const W s = std::sin ((W) i * piOverN);
        c[i] = (T) (s * s);
        // At i = 0 the mirror would be c[n], one past the end.
        if (i > 0) c[n - i] = c[i];
    }
}

template <typename T>
void tabi (const T* a, vDSP_Stride ia, T scale, T offset, const T* table, vDSP_Length m, T* d, vDSP_Stride id,
           vDSP_Length n)
{
    const T top = (T) (m - 1);
    loops::unary (a, ia, d, id, n, [=] (T x) {
        const T q = scale * x + offset;
        // The tests must come before the conversion to an integer, which is undefined for NaN and
        // for values out of range. NaN fails both clamps and is caught by the third test.
        if (q < 0) return table[0];
        if (q >= top) return table[m - 1];
        if (! (q >= 0)) return q; // NaN
        const auto j = (vDSP_Length) q;
        const T f = q - (T) j;
        // With the table 0, 10, 20 and q = 1.25, j = 1 and f = 0.25 give 12.5. Since q is below m
        // - 1 here, j + 1 stays inside the table.
        return table[j] + f * (table[j + 1] - table[j]);
    });
}

template <typename T>
void lint (const T* a, const T* b, vDSP_Stride ib, T* c, vDSP_Stride ic, vDSP_Length n, vDSP_Length m)
{
    const T top = (T) (m - 1);
    loops::unary (b, ib, c, ic, n, [=] (T p) {
        // Returning early keeps a[j + 1] from being read past the last entry.
        if (p >= top) return a[m - 1];
        const auto j = (vDSP_Length) p;
        const T f = p - (T) j;
        return a[j] + f * (a[j + 1] - a[j]);
    });
}

template <typename T>
void qint (const T* a, const T* b, vDSP_Stride ib, T* c, vDSP_Stride ic, vDSP_Length n)
{
    loops::unary (b, ib, c, ic, n, [=] (T p) {
        const auto j = (vDSP_Length) p;
        const T f = p - (T) j;
        const T f2 = f * f;
        // The three weights sum to 1: f = 0.5 gives -0.125, 0.75 and 0.375. At f = 0 only a[j]
        // counts, yet both neighbours are still read.
        return (T) 0.5 * (f2 - f) * a[j - 1] + ((T) 1 - f2) * a[j] + (T) 0.5 * (f2 + f) * a[j + 1];
    });
}

// Unit strides (the common case) run the vectorised fractional part of the
// vForce implementation; other strides a plain loop.
template <typename T>
void frac (const T* a, vDSP_Stride ia, T* c, vDSP_Stride ic, vDSP_Length n)
{
    // The table's routines take an int count, so longer arrays go to the plain loop.
    if (ia == 1 && ic == 1 && n <= (vDSP_Length) std::numeric_limits<int>::max())
    {
        if (n == 0) return;
        if constexpr (std::is_same_v<T, float>)
            vForceTable().fracf (c, a, (int) n);
        else
            vForceTable().frac (c, a, (int) n);
        return;
    }
    loops::unary (a, ia, c, ic, n, [] (T x) { return x - std::trunc (x); });
}

} // namespace

void vDSP_vramp (const float* A, const float* B, float* C, vDSP_Stride IC, vDSP_Length N) { ramp (*A, *B, C, IC, N); }
void vDSP_vrampD (const double* A, const double* B, double* C, vDSP_Stride IC, vDSP_Length N)
{
    ramp (*A, *B, C, IC, N);
}

void vDSP_hann_window (float* C, vDSP_Length N, int) { hann (C, N); }
void vDSP_hann_windowD (double* C, vDSP_Length N, int) { hann (C, N); }

void vDSP_vtabi (const float* A, vDSP_Stride IA, const float* F, const float* G, const float* C, vDSP_Length M,
                 float* D, vDSP_Stride ID, vDSP_Length N)
{
    tabi (A, IA, *F, *G, C, M, D, ID, N);
}

void vDSP_vtabiD (const double* A, vDSP_Stride IA, const double* F, const double* G, const double* C, vDSP_Length M,
                  double* D, vDSP_Stride ID, vDSP_Length N)
{
    tabi (A, IA, *F, *G, C, M, D, ID, N);
}

void vDSP_vlint (const float* A, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N, vDSP_Length M)
{
    lint (A, B, IB, C, IC, N, M);
}

void vDSP_vlintD (const double* A, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC, vDSP_Length N,
                  vDSP_Length M)
{
    lint (A, B, IB, C, IC, N, M);
}

// The table length is accepted but not used, so positions are not clamped here.
void vDSP_vqint (const float* A, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N, vDSP_Length)
{
    qint (A, B, IB, C, IC, N);
}

void vDSP_vqintD (const double* A, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC, vDSP_Length N,
                  vDSP_Length)
{
    qint (A, B, IB, C, IC, N);
}

void vDSP_vfrac (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) { frac (A, IA, C, IC, N); }
void vDSP_vfracD (const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N) { frac (A, IA, C, IC, N); }

} // namespace accelerate
