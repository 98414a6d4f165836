/*
 * Reduces strided arrays to a sum, mean, root mean square or extreme value, and forms running and
 * sliding-window sums. The first three share one summing loop and differ only in the function
 * applied to each element and the final step. The extremes share one search, given a mapping, a
 * comparison and a result for empty input. The exported functions only choose the precision and
 * pass their arguments on.
 */
#include "platform/accelerate/vDSP.h"

#include <cmath>
#include <limits>

namespace accelerate
{

namespace
{
// Sum of f (A[i * IA]) over i < n in four interleaved partial sums, added
// pairwise at the end: faster than one running sum and no less accurate.
template <typename T, typename F>
T sumOf (const T* a, vDSP_Stride ia, vDSP_Length n, F f)
{
    T acc[4] = { T (0), T (0), T (0), T (0) };
    vDSP_Length i = 0;
    // Stops while fewer than four elements remain. For n = 6 it handles elements 0 to 3, and the
    // next loop adds 4 and 5 to partial sums 0 and 1.
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l)
            acc[l] = acc[l] + f (a[(vDSP_Stride) (i + l) * ia]);
    for (; i < n; ++i)
        acc[i % 4] = acc[i % 4] + f (a[(vDSP_Stride) i * ia]);
    // The order of these additions is part of the result, since floating-point addition is not
    // associative; regrouping them can change the last bits.
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

template <typename T>
T identity (T x)
{
    return x;
}

template <typename T>
T square (T x)
{
    return x * x;
}

template <typename T>
T magnitude (T x)
{
    return std::fabs (x);
}

template <typename T>
void sum (const T* a, vDSP_Stride ia, T* c, vDSP_Length n)
{
    *c = sumOf (a, ia, n, identity<T>);
}

// With n = 0 the sum is 0 and the division 0 / 0 gives NaN.
template <typename T>
void mean (const T* a, vDSP_Stride ia, T* c, vDSP_Length n)
{
    *c = sumOf (a, ia, n, identity<T>) / T (n);
}

// The values 3 and 4 give sqrt (25 / 2), about 3.54. An empty input gives NaN, as the mean does.
template <typename T>
void rootMeanSquare (const T* a, vDSP_Stride ia, T* c, vDSP_Length n)
{
    *c = std::sqrt (sumOf (a, ia, n, square<T>) / T (n));
}

// Walks the n elements from A[0] and keeps the first one that `beyond` puts
// past the current pick; reports the value f (x) and the walked count times
// the stride.
template <typename T, typename F, typename Beyond>
void search (const T* a, vDSP_Stride ia, T* c, vDSP_Length* index, vDSP_Length n, T empty, F f, Beyond beyond)
{
    // Must come first, because a[0] is read below. The caller supplies the neutral value, such as
    // minus infinity for a maximum, so an empty block cannot win when results are combined.
    if (n == 0)
    {
        *c = empty;
        if (index != nullptr) *index = 0;
        return;
    }
    T best = f (a[0]);
    vDSP_Length at = 0;
    for (vDSP_Length i = 1; i < n; ++i)
    {
        const T v = f (a[(vDSP_Stride) i * ia]);
        // Both comparisons are strict, so of equal values the first keeps its place. They are also
        // false when either side is NaN: a later NaN is passed over, while one in a[0] stays the
        // pick.
        if (beyond (v, best))
        {
            best = v;
            at = i;
        }
    }
    *c = best;
    // The index counts array elements, not steps: with a stride of 2, a pick at the third step is
    // reported as 4, so A[index] is the element found.
    if (index != nullptr) *index = (vDSP_Length) ((vDSP_Stride) at * ia);
}

template <typename T>
bool greater (T x, T y)
{
    return x > y;
}

template <typename T>
bool less (T x, T y)
{
    return x < y;
}

template <typename T>
void maximum (const T* a, vDSP_Stride ia, T* c, vDSP_Length* index, vDSP_Length n)
{
    search (a, ia, c, index, n, -std::numeric_limits<T>::infinity(), identity<T>, greater<T>);
}

template <typename T>
void minimum (const T* a, vDSP_Stride ia, T* c, vDSP_Length* index, vDSP_Length n)
{
    search (a, ia, c, index, n, std::numeric_limits<T>::infinity(), identity<T>, less<T>);
}

// Reports the absolute value, not the signed element: -5 and 3 give 5 at index 0.
template <typename T>
void maximumMagnitude (const T* a, vDSP_Stride ia, T* c, vDSP_Length* index, vDSP_Length n)
{
    search (a, ia, c, index, n, T (0), magnitude<T>, greater<T>);
}

// The first output is 0 and a[0] is never added. With a = 5, 1, 2 and a scale of 2 the outputs are
// 0, 2, 6.
template <typename T>
void runningSum (const T* a, vDSP_Stride ia, const T* scale, T* c, vDSP_Stride ic, vDSP_Length n)
{
    if (n == 0) return;
    const T s = *scale;
    T acc = T (0);
    c[0] = acc;
    for (vDSP_Length i = 1; i < n; ++i)
    {
        acc = acc + s * a[(vDSP_Stride) i * ia];
        c[(vDSP_Stride) i * ic] = acc;
    }
}

// Slides the window by adding the entering and subtracting the leaving
// element, but sums each P-th window afresh, so rounding drift stays bounded
// and an infinity or NaN that left the window no longer shows.
template <typename T>
void slidingSum (const T* a, vDSP_Stride ia, T* c, vDSP_Stride ic, vDSP_Length n, vDSP_Length p)
{
    T acc = T (0);
    for (vDSP_Length i = 0; i < n; ++i)
    {
        // Testing p == 0 first avoids a remainder by zero; an empty window then gives 0 for every
        // output. The fresh sums cost p additions once in p outputs, so the work per output does
        // not grow with p.
        if (p == 0 || i % p == 0)
        {
            acc = T (0);
            for (vDSP_Length k = 0; k < p; ++k)
                acc = acc + a[(vDSP_Stride) (i + k) * ia];
        }
        else
        {
            // With p = 3, output 1 adds a[3] and drops a[0], and output 3 is summed afresh. The
            // leaving element is read after c[i - 1] was written, so c must not overlap a.
            acc = (acc + a[(vDSP_Stride) (i + p - 1) * ia]) - a[(vDSP_Stride) (i - 1) * ia];
        }
        c[(vDSP_Stride) i * ic] = acc;
    }
}
} // namespace

void vDSP_sve (const float* A, vDSP_Stride IA, float* C, vDSP_Length N) { sum (A, IA, C, N); }
void vDSP_sveD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N) { sum (A, IA, C, N); }
void vDSP_meanv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N) { mean (A, IA, C, N); }
void vDSP_meanvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N) { mean (A, IA, C, N); }
void vDSP_rmsqv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N) { rootMeanSquare (A, IA, C, N); }
void vDSP_rmsqvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N) { rootMeanSquare (A, IA, C, N); }

// The forms without an index pass null, which the search checks before it stores a position.
void vDSP_maxv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N) { maximum (A, IA, C, nullptr, N); }
void vDSP_maxvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N) { maximum (A, IA, C, nullptr, N); }
void vDSP_minv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N) { minimum (A, IA, C, nullptr, N); }
void vDSP_minvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N) { minimum (A, IA, C, nullptr, N); }
void vDSP_maxmgv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N) { maximumMagnitude (A, IA, C, nullptr, N); }
void vDSP_maxmgvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N)
{
    maximumMagnitude (A, IA, C, nullptr, N);
}

void vDSP_maxvi (const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N) { maximum (A, IA, C, I, N); }
void vDSP_maxviD (const double* A, vDSP_Stride IA, double* C, vDSP_Length* I, vDSP_Length N)
{
    maximum (A, IA, C, I, N);
}
void vDSP_minvi (const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N) { minimum (A, IA, C, I, N); }
void vDSP_minviD (const double* A, vDSP_Stride IA, double* C, vDSP_Length* I, vDSP_Length N)
{
    minimum (A, IA, C, I, N);
}
void vDSP_maxmgvi (const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N)
{
    maximumMagnitude (A, IA, C, I, N);
}
void vDSP_maxmgviD (const double* A, vDSP_Stride IA, double* C, vDSP_Length* I, vDSP_Length N)
{
    maximumMagnitude (A, IA, C, I, N);
}

void vDSP_vrsum (const float* A, vDSP_Stride IA, const float* S, float* C, vDSP_Stride IC, vDSP_Length N)
{
    runningSum (A, IA, S, C, IC, N);
}
void vDSP_vrsumD (const double* A, vDSP_Stride IA, const double* S, double* C, vDSP_Stride IC, vDSP_Length N)
{
    runningSum (A, IA, S, C, IC, N);
}

// Reads N + P - 1 elements of A when N and P are above zero, since the last window starts at
// element N - 1.
void vDSP_vswsum (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N, vDSP_Length P)
{
    slidingSum (A, IA, C, IC, N, P);
}
void vDSP_vswsumD (const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N, vDSP_Length P)
{
    slidingSum (A, IA, C, IC, N, P);
}

} // namespace accelerate
