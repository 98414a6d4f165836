#pragma once

// Reductions, searches, tests, running operations and index sorting of the
// vector API (conventions in vMRV_copy.h). Reductions write through the
// pointer that follows the inputs; the count comes last. Float and double.
//
// With n = 0: sum, sumSq and the dot products give 0; mean, meanSq and rms
// give NaN (0 / 0); max gives -infinity, min +infinity and maxMag 0; the index
// searches report those values at index 0.

#include "core/vector/api/vMRV_types.h"

// --- Reductions ----------------------------------------------------------------

void vMRV_sum (const float* x, float* out, unsigned int n);
void vMRV_sum (const double* x, double* out, unsigned int n);
// Sum of x².
void vMRV_sumSq (const float* x, float* out, unsigned int n);
void vMRV_sumSq (const double* x, double* out, unsigned int n);
void vMRV_mean (const float* x, float* out, unsigned int n);
void vMRV_mean (const double* x, double* out, unsigned int n);
// Mean of x².
void vMRV_meanSq (const float* x, float* out, unsigned int n);
void vMRV_meanSq (const double* x, double* out, unsigned int n);
void vMRV_rms (const float* x, float* out, unsigned int n);
void vMRV_rms (const double* x, double* out, unsigned int n);
// Extremes. A NaN as the first element is the result; later NaNs are passed
// over.
void vMRV_max (const float* x, float* out, unsigned int n);
void vMRV_max (const double* x, double* out, unsigned int n);
void vMRV_min (const float* x, float* out, unsigned int n);
void vMRV_min (const double* x, double* out, unsigned int n);
void vMRV_maxMag (const float* x, float* out, unsigned int n);
void vMRV_maxMag (const double* x, double* out, unsigned int n);
// *out = sum of a * b.
void vMRV_dotProduct (const float* a, const float* b, float* out, unsigned int n);
void vMRV_dotProduct (const double* a, const double* b, double* out, unsigned int n);
// *out1 = sum of a * c and *out2 = sum of b * c, in one pass.
void vMRV_dotProduct2 (const float* a, const float* b, const float* c, float* out1, float* out2, unsigned int n);
void vMRV_dotProduct2 (const double* a, const double* b, const double* c, double* out1, double* out2, unsigned int n);

// --- Searches with a position ----------------------------------------------------
// The location argument stands before the count: 0 reports the first index
// at which the extreme occurs, any other value the last.

void vMRV_maxIndex (const float* x, float* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n);
void vMRV_maxIndex (const double* x, double* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n);
void vMRV_maxMagIndex (const float* x, float* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n);
void vMRV_maxMagIndex (const double* x, double* outValue, int* outIndex, vMRV_Index_Location where, unsigned int n);
// The smallest value and the first index at which it occurs.
void vMRV_minIndex (const float* x, float* outValue, int* outIndex, unsigned int n);
void vMRV_minIndex (const double* x, double* outValue, int* outIndex, unsigned int n);

// --- Tests (stop at the first element that decides) ----------------------------------

// Every x compares equal to 0 (-0 counts, NaN does not); true for n = 0.
bool vMRV_isZero (const float* x, unsigned int n);
bool vMRV_isZero (const double* x, unsigned int n);
// a[i] == b[i] for every i (a NaN anywhere makes it false); true for n = 0.
bool vMRV_equals (const float* a, const float* b, unsigned int n);
bool vMRV_equals (const double* a, const double* b, unsigned int n);
// Some x is NaN; false for n = 0.
bool vMRV_containsNaN (const float* x, unsigned int n);
bool vMRV_containsNaN (const double* x, unsigned int n);

// --- Running and sliding operations ---------------------------------------------------

// out[0] = 0, out[i] = out[i - 1] + s * x[i] for i >= 1 (x[0] does not enter).
void vMRV_vRunningSum (const float* x, float s, float* out, unsigned int n);
void vMRV_vRunningSum (const double* x, double s, double* out, unsigned int n);
// In place: x[i] = x[0] + ... + x[i]. Fewer than two elements are left as
// they are.
void vMRV_vrsumMod (float* x, unsigned int n);
void vMRV_vrsumMod (double* x, unsigned int n);
// out[i] = the largest of x[0..i] (forward) or of x[i..n-1] (backward). A NaN
// enters only as the starting value. out may be x. n = 0 touches nothing.
void vMRV_vRunningMax (const float* x, float* out, unsigned int n, bool backward);
void vMRV_vRunningMax (const double* x, double* out, unsigned int n, bool backward);
// The same on |x|.
void vMRV_vRunningMaxMag (const float* x, float* out, unsigned int n, bool backward);
void vMRV_vRunningMaxMag (const double* x, double* out, unsigned int n, bool backward);
// out[i] = x[i] + ... + x[i + window - 1]; x holds n + window - 1 values. The
// window length comes after the count.
void vMRV_vSlideWinSum (const float* x, float* out, unsigned int n, unsigned int window);
void vMRV_vSlideWinSum (const double* x, double* out, unsigned int n, unsigned int window);

// --- Sorting ------------------------------------------------------------------------------

// index = 0 .. n-1 ordered by x[index[k]], ascending for order 0, descending
// otherwise; x unchanged, x must hold no NaN, equal values in no set order.
void vMRV_vSortIndex (const float* x, int* index, unsigned int n, vMRV_vSortIndex_Type order);
void vMRV_vSortIndex (const double* x, int* index, unsigned int n, vMRV_vSortIndex_Type order);
