/*
 * Turns the float and double entry points of the vector API into calls on three kinds of worker:
 * vDSP routines at stride 1, the dispatched kernel object, and the small templates at the top. The
 * templates hold what both precisions share, and those for index searches and inclusive sums take
 * the vDSP routine of the right precision as an argument. No state is kept between calls. The
 * kernel is looked up again on each use, so the instance has to be set before the first function
 * that needs it.
 */
#include "core/vector/api/vMRV_reduce.h"

#include "core/vector/MRVDispatch.h"

#include "platform/accelerate/vDSP.h"

#include <cmath>

using namespace accelerate;

namespace
{
// Dereferences the instance without a test, so it must already point at a kernel; a replaced
// instance takes effect at the next call.
const MRVSIMD& kernel() { return *vMRV_simdInstance; }

// The routine walks from x + start at the given stride and reports where it
// first met the extreme as (walked count × stride), so the walk backwards
// from the last element finds the last occurrence, at start + position.
template <typename T, typename Search>
void indexSearch (const T* x, T* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n, Search search)
{
    // The n > 0 test keeps n - 1 from wrapping to 4294967295 on empty input; the search then
    // starts at x itself and the reported index stays 0.
    const bool last = where != 0 && n > 0;
    const vDSP_Length start = last ? n - 1 : 0;
    vDSP_Length position = 0;
    // For {3, 7, 7, 1} and the last location, start is 3 and the walk meets 7 after one step of
    // -1, so position is -1 and the index 3 - 1 = 2; the forward walk gives 1. In an unsigned
    // length type the -1 is a wrapped value, and the addition below wraps it back.
    search (x + start, last ? -1 : 1, outValue, &position, n);
    *outIndex = (int) (start + position);
}

template <typename T>
bool allZero (const T* x, unsigned int n)
{
    // Compares values, not bits: -0 has its sign bit set and would fail a bytewise test against
    // zero.
    for (unsigned int i = 0; i < n; ++i)
        if (! (x[i] == T (0))) return false;
    return true;
}

template <typename T>
bool allEqual (const T* a, const T* b, unsigned int n)
{
    // A memory compare would give other answers: 0 and -0 differ in bits but are equal here, and
    // an array holding a NaN is not equal even to itself.
    for (unsigned int i = 0; i < n; ++i)
        if (! (a[i] == b[i])) return false;
    return true;
}

template <typename T>
bool anyNaN (const T* x, unsigned int n)
{
    // Infinities are not NaN and do not end the loop.
    for (unsigned int i = 0; i < n; ++i)
        if (std::isnan (x[i])) return true;
    return false;
}

// Inclusive running sum from the exclusive routine (whose first output is 0):
// folding x[0] into x[1] first makes every later partial sum include it, and
// x[0] itself is put back afterwards.
template <typename T, typename RunningSum>
void inclusiveRunningSum (T* x, unsigned int n, RunningSum runningSum)
{
    // With one element x[1] would lie past the end, and a single value is already its own running
    // sum.
    if (n < 2) return;
    // Saved because the routine overwrites x[0] with 0.
    const T first = x[0];
    x[1] = x[1] + first;
    const T one = T (1);
    // Traced on {1, 2, 3, 4}: the fold makes x[1] 3, the routine writes 0, 3, 6, 10, and restoring
    // x[0] gives 1, 3, 6, 10. The weight goes in by address, and 1 leaves the terms unscaled.
    runningSum (x, 1, &one, x, 1, n);
    x[0] = first;
}

// out[i] = the largest of f (x[0..i]) (forward) or of f (x[i..n-1])
// (backward); a value replaces the running maximum only when it compares
// greater, so a NaN enters only as the starting value.
template <typename T, typename F>
void runningMax (const T* x, T* out, unsigned int n, bool backward, F f)
{
    // Both branches read a starting element before their loop, and the backward one would also
    // wrap n - 1.
    if (n == 0) return;
    if (! backward)
    {
        T m = f (x[0]);
        out[0] = m;
        for (unsigned int i = 1; i < n; ++i)
        {
            // Reading x[i] before out[i] is written is what lets out be the same array as x, in
            // either direction.
            const T v = f (x[i]);
            // With a NaN already in m no comparison succeeds, so a NaN starting value fills the
            // whole output.
            m = v > m ? v : m;
            out[i] = m;
        }
        return;
    }
    T m = f (x[n - 1]);
    out[n - 1] = m;
    // The test looks at i before the decrement, so for n = 3 the body sees 1, then 0, and stops;
    // an unsigned i >= 0 would never become false. {1, 5, 2} gives {5, 5, 2} backward and {1, 5,
    // 5} forward.
    for (unsigned int i = n - 1; i-- > 0;)
    {
        const T v = f (x[i]);
        m = v > m ? v : m;
        out[i] = m;
    }
}

// The identity, passed as f so that the plain maximum shares its loop with the magnitude version.
template <typename T>
T same (T v)
{
    return v;
}

template <typename T>
T magnitude (T v)
{
    return std::fabs (v);
}
} // namespace

// --- Reductions ----------------------------------------------------------------

void vMRV_sum (const float* x, float* out, unsigned int n) { vDSP_sve (x, 1, out, n); }
void vMRV_sum (const double* x, double* out, unsigned int n) { vDSP_sveD (x, 1, out, n); }
void vMRV_sumSq (const float* x, float* out, unsigned int n) { kernel().sumSq (x, out, n); }
void vMRV_sumSq (const double* x, double* out, unsigned int n) { kernel().sumSq (x, out, n); }
void vMRV_mean (const float* x, float* out, unsigned int n) { vDSP_meanv (x, 1, out, n); }
void vMRV_mean (const double* x, double* out, unsigned int n) { vDSP_meanvD (x, 1, out, n); }
void vMRV_meanSq (const float* x, float* out, unsigned int n) { kernel().meanSq (x, out, n); }
void vMRV_meanSq (const double* x, double* out, unsigned int n) { kernel().meanSq (x, out, n); }
// Root of the mean of squares: {3, 4} gives sqrt (12.5), about 3.54.
void vMRV_rms (const float* x, float* out, unsigned int n) { vDSP_rmsqv (x, 1, out, n); }
void vMRV_rms (const double* x, double* out, unsigned int n) { vDSP_rmsqvD (x, 1, out, n); }
void vMRV_max (const float* x, float* out, unsigned int n) { vDSP_maxv (x, 1, out, n); }
void vMRV_max (const double* x, double* out, unsigned int n) { vDSP_maxvD (x, 1, out, n); }
void vMRV_min (const float* x, float* out, unsigned int n) { vDSP_minv (x, 1, out, n); }
void vMRV_min (const double* x, double* out, unsigned int n) { vDSP_minvD (x, 1, out, n); }
// The result is the magnitude, not the signed element: {-5, 3} gives 5.
void vMRV_maxMag (const float* x, float* out, unsigned int n) { vDSP_maxmgv (x, 1, out, n); }
void vMRV_maxMag (const double* x, double* out, unsigned int n) { vDSP_maxmgvD (x, 1, out, n); }
void vMRV_dotProduct (const float* a, const float* b, float* out, unsigned int n)
{
    kernel().dotProduct (a, b, out, n);
}
void vMRV_dotProduct (const double* a, const double* b, double* out, unsigned int n)
{
    kernel().dotProduct (a, b, out, n);
}

void vMRV_dotProduct2 (const float* a, const float* b, const float* c, float* out1, float* out2, unsigned int n)
{
    // The third array is the shared factor: a = {1, 2}, b = {3, 4}, c = {5, 6} give 17 and 39.
    kernel().dotProduct2 (a, b, c, out1, out2, n);
}
void vMRV_dotProduct2 (const double* a, const double* b, const double* c, double* out1, double* out2, unsigned int n)
{
    kernel().dotProduct2 (a, b, c, out1, out2, n);
}

// --- Searches with a position ----------------------------------------------------

void vMRV_maxIndex (const float* x, float* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n)
{
    indexSearch (x, outValue, outIndex, where, n, vDSP_maxvi);
}
void vMRV_maxIndex (const double* x, double* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n)
{
    indexSearch (x, outValue, outIndex, where, n, vDSP_maxviD);
}
void vMRV_maxMagIndex (const float* x, float* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n)
{
    indexSearch (x, outValue, outIndex, where, n, vDSP_maxmgvi);
}
void vMRV_maxMagIndex (const double* x, double* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n)
{
    indexSearch (x, outValue, outIndex, where, n, vDSP_maxmgviD);
}
void vMRV_minIndex (const float* x, float* outValue, int* outIndex, unsigned int n)
{
    // Fixing the location at the zero enumerator keeps the walk forward, so {2, 1, 1} reports
    // index 1.
    indexSearch (x, outValue, outIndex, vMRV_kFirstIndex, n, vDSP_minvi);
}
void vMRV_minIndex (const double* x, double* outValue, int* outIndex, unsigned int n)
{
    indexSearch (x, outValue, outIndex, vMRV_kFirstIndex, n, vDSP_minviD);
}

// --- Tests ---------------------------------------------------------------------------

bool vMRV_isZero (const float* x, unsigned int n) { return allZero (x, n); }
bool vMRV_isZero (const double* x, unsigned int n) { return allZero (x, n); }
bool vMRV_equals (const float* a, const float* b, unsigned int n) { return allEqual (a, b, n); }
bool vMRV_equals (const double* a, const double* b, unsigned int n) { return allEqual (a, b, n); }
bool vMRV_containsNaN (const float* x, unsigned int n) { return anyNaN (x, n); }
bool vMRV_containsNaN (const double* x, unsigned int n) { return anyNaN (x, n); }

// --- Running and sliding operations ---------------------------------------------------

void vMRV_vRunningSum (const float* x, float s, float* out, unsigned int n) { vDSP_vrsum (x, 1, &s, out, 1, n); }
// The routine takes its weight by address, here that of the by-value parameter. For x = {5, 1, 2}
// and s = 2 the output is 0, 2, 6.
void vMRV_vRunningSum (const double* x, double s, double* out, unsigned int n) { vDSP_vrsumD (x, 1, &s, out, 1, n); }
void vMRV_vrsumMod (float* x, unsigned int n) { inclusiveRunningSum (x, n, vDSP_vrsum); }
void vMRV_vrsumMod (double* x, unsigned int n) { inclusiveRunningSum (x, n, vDSP_vrsumD); }
void vMRV_vRunningMax (const float* x, float* out, unsigned int n, bool backward)
{
    runningMax (x, out, n, backward, same<float>);
}
void vMRV_vRunningMax (const double* x, double* out, unsigned int n, bool backward)
{
    runningMax (x, out, n, backward, same<double>);
}
void vMRV_vRunningMaxMag (const float* x, float* out, unsigned int n, bool backward)
{
    runningMax (x, out, n, backward, magnitude<float>);
}
void vMRV_vRunningMaxMag (const double* x, double* out, unsigned int n, bool backward)
{
    runningMax (x, out, n, backward, magnitude<double>);
}
void vMRV_vSlideWinSum (const float* x, float* out, unsigned int n, unsigned int window)
{
    // With n = 4 and a window of 3 the last output sums x[3] to x[5], so six inputs are read.
    vDSP_vswsum (x, 1, out, 1, n, window);
}
void vMRV_vSlideWinSum (const double* x, double* out, unsigned int n, unsigned int window)
{
    vDSP_vswsumD (x, 1, out, 1, n, window);
}

// --- Sorting ------------------------------------------------------------------------------

void vMRV_vSortIndex (const float* x, int* index, unsigned int n, vMRV_vSortIndex_Type order)
{
    // The kernel takes a flag for ascending order, so any non-zero order sorts descending. {30,
    // 10, 20} gives {1, 2, 0} ascending and {0, 2, 1} descending.
    kernel().vSortIndex (x, index, n, order == 0);
}
void vMRV_vSortIndex (const double* x, int* index, unsigned int n, vMRV_vSortIndex_Type order)
{
    kernel().vSortIndex (x, index, n, order == 0);
}
