#pragma once

// vDSP routines of the stand-in layer. Conventions of the original: lengths
// are vDSP_Length, strides vDSP_Stride (in elements, may be negative where a
// routine allows it: the walk then goes backwards from the pointer given),
// scalars are passed by address. Element i of a strided vector A is
// A[i * IA].
//
// Comparisons are written out as formulas, which fixes what a NaN does: a
// comparison with a NaN is false, so the routine takes the other operand of
// the formula given beside it.

namespace accelerate
{

using vDSP_Length = unsigned long;
using vDSP_Stride = long;

// --- Clearing and filling ---------------------------------------------------

// C[i * IC] = 0.
void vDSP_vclr (float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vclrD (double* C, vDSP_Stride IC, vDSP_Length N);

// C[n * IC] = *A for n < N.
void vDSP_vfilli (const int* A, int* C, vDSP_Stride IC, vDSP_Length N);

// --- Conversion -------------------------------------------------------------

// Integers to reals: C[i * IC] = A[i * IA].
void vDSP_vflt32 (const int* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vflt32D (const int* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N);

// Reals to integers. vfix* truncate toward zero, vfixr* round to the nearest
// integer with halves away from zero. Values beyond the integer type's range
// saturate to its limits and a NaN gives 0, so no input has undefined
// behaviour.
void vDSP_vfix32 (const float* A, vDSP_Stride IA, int* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfix32D (const double* A, vDSP_Stride IA, int* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfixr32 (const float* A, vDSP_Stride IA, int* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfixr32D (const double* A, vDSP_Stride IA, int* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfix16 (const float* A, vDSP_Stride IA, short* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfix16D (const double* A, vDSP_Stride IA, short* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfixr16 (const float* A, vDSP_Stride IA, short* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfixr16D (const double* A, vDSP_Stride IA, short* C, vDSP_Stride IC, vDSP_Length N);

// Precision changes: C[i * IC] = A[i * IA] rounded to nearest (narrowing) or
// exactly (widening).
void vDSP_vdpsp (const double* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vspdp (const float* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N);

// --- Element-wise arithmetic ------------------------------------------------
// Each product and each sum is rounded on its own (nothing is fused).

// C = A + B.
void vDSP_vadd (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
                vDSP_Length N);
void vDSP_vaddD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                 vDSP_Length N);
// Integer sum, wrapping on overflow.
void vDSP_vaddi (const int* A, vDSP_Stride IA, const int* B, vDSP_Stride IB, int* C, vDSP_Stride IC, vDSP_Length N);

// C = A / B. Note the order: the divisor B comes first.
void vDSP_vdiv (const float* B, vDSP_Stride IB, const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC,
                vDSP_Length N);
void vDSP_vdivD (const double* B, vDSP_Stride IB, const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC,
                 vDSP_Length N);

// C = A / *B, a true division for every element.
void vDSP_vsdiv (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vsdivD (const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC, vDSP_Length N);

// D = (A + B) * *C.
void vDSP_vasm (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, float* D,
                vDSP_Stride ID, vDSP_Length N);
void vDSP_vasmD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, const double* C, double* D,
                 vDSP_Stride ID, vDSP_Length N);

// D = A * *B + *C.
void vDSP_vsmsa (const float* A, vDSP_Stride IA, const float* B, const float* C, float* D, vDSP_Stride ID,
                 vDSP_Length N);
void vDSP_vsmsaD (const double* A, vDSP_Stride IA, const double* B, const double* C, double* D, vDSP_Stride ID,
                  vDSP_Length N);

// D = A * B - C.
void vDSP_vmsb (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, vDSP_Stride IC,
                float* D, vDSP_Stride ID, vDSP_Length N);
void vDSP_vmsbD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, const double* C, vDSP_Stride IC,
                 double* D, vDSP_Stride ID, vDSP_Length N);

// D = A + *C * (B - A): linear interpolation from A (at 0) to B (at 1).
void vDSP_vintb (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, float* D,
                 vDSP_Stride ID, vDSP_Length N);
void vDSP_vintbD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, const double* C, double* D,
                  vDSP_Stride ID, vDSP_Length N);

// C = -A and C = |A|, on the sign bit only (-0 from +0, NaN payloads kept).
void vDSP_vneg (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vnegD (const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vabs (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vabsD (const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N);

// --- Extremes, clipping and thresholds ----------------------------------------

// C = A > B ? A : B (a NaN in A, or in both, gives B).
void vDSP_vmax (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
                vDSP_Length N);
void vDSP_vmaxD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                 vDSP_Length N);
// C = A < B ? A : B.
void vDSP_vmin (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
                vDSP_Length N);
void vDSP_vminD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                 vDSP_Length N);
// C = |A| > |B| ? |A| : |B|.
void vDSP_vmaxmg (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
                  vDSP_Length N);
void vDSP_vmaxmgD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                   vDSP_Length N);

// C = A >= *B ? A : *B.
void vDSP_vthr (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vthrD (const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC, vDSP_Length N);
// C = A >= *B ? A : 0.
void vDSP_vthres (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vthresD (const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC, vDSP_Length N);
// D = A >= *B ? *C : -*C.
void vDSP_vthrsc (const float* A, vDSP_Stride IA, const float* B, const float* C, float* D, vDSP_Stride ID,
                  vDSP_Length N);

// v = A > *B ? A : *B; D = v < *C ? v : *C. A NaN gives *B limited by *C;
// with *B > *C every element gives *C.
void vDSP_vclip (const float* A, vDSP_Stride IA, const float* B, const float* C, float* D, vDSP_Stride ID,
                 vDSP_Length N);
void vDSP_vclipD (const double* A, vDSP_Stride IA, const double* B, const double* C, double* D, vDSP_Stride ID,
                  vDSP_Length N);

// --- Reordering and indexing ---------------------------------------------------

// Reverses the N elements C[0], C[IC], ... in place.
void vDSP_vrvrs (float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vrvrsD (double* C, vDSP_Stride IC, vDSP_Length N);

// C[i * IC] = A[trunc(B[i * IB])]; every truncated index must lie in A.
void vDSP_vindex (const float* A, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vindexD (const double* A, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC, vDSP_Length N);

// --- Filtering -----------------------------------------------------------------

// Correlation: C[n * IC] = sum over p < P of A[(n + p) * IA] * F[p * IF], the
// taps added in order p = 0, 1, ... . With IF negative and F pointing at the
// last tap the filter is read backwards, which is convolution. A must hold
// N + P - 1 elements at its stride and must not overlap C.
void vDSP_conv (const float* A, vDSP_Stride IA, const float* F, vDSP_Stride IF, float* C, vDSP_Stride IC, vDSP_Length N,
                vDSP_Length P);
void vDSP_convD (const double* A, vDSP_Stride IA, const double* F, vDSP_Stride IF, double* C, vDSP_Stride IC,
                 vDSP_Length N, vDSP_Length P);

// --- Reductions ------------------------------------------------------------------
// For N = 0 each follows its formula: a sum is 0, a mean or root mean square
// 0 / 0 (NaN); maxima give -infinity, minima +infinity, the largest
// magnitude 0, and index searches report index 0.

// *C = sum of A.
void vDSP_sve (const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
void vDSP_sveD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N);
// *C = (sum of A) / N.
void vDSP_meanv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
void vDSP_meanvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N);
// *C = sqrt ((sum of A²) / N).
void vDSP_rmsqv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
void vDSP_rmsqvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N);

// Extremes, walking from A[0]: the running extreme starts at the first
// element and is replaced only by an element that compares beyond it, so a
// NaN at the start stays and a NaN later on is passed over.
void vDSP_maxv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
void vDSP_maxvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N);
void vDSP_minv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
void vDSP_minvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N);
void vDSP_maxmgv (const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
void vDSP_maxmgvD (const double* A, vDSP_Stride IA, double* C, vDSP_Length N);

// The same, also reporting where the walk first met the extreme: *I = that
// element's count i times the stride IA. For a negative stride that product
// is negative and is stored modulo 2^64 in the unsigned *I, so adding it to
// a starting offset in unsigned or two's-complement arithmetic lands on the
// element.
void vDSP_maxvi (const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N);
void vDSP_maxviD (const double* A, vDSP_Stride IA, double* C, vDSP_Length* I, vDSP_Length N);
void vDSP_minvi (const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N);
void vDSP_minviD (const double* A, vDSP_Stride IA, double* C, vDSP_Length* I, vDSP_Length N);
void vDSP_maxmgvi (const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N);
void vDSP_maxmgviD (const double* A, vDSP_Stride IA, double* C, vDSP_Length* I, vDSP_Length N);

// --- Running and sliding sums ---------------------------------------------------------

// Running sum whose first output is 0: C[0] = 0, C[i] = C[i - 1] + *S * A[i]
// for i >= 1 (A[0] never enters). C may be A itself.
void vDSP_vrsum (const float* A, vDSP_Stride IA, const float* S, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vrsumD (const double* A, vDSP_Stride IA, const double* S, double* C, vDSP_Stride IC, vDSP_Length N);

// Sliding window sum: C[i] = A[i] + A[i + 1] + ... + A[i + P - 1] (elements
// counted at stride IA) for i < N; A holds N + P - 1 elements.
void vDSP_vswsum (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N, vDSP_Length P);
void vDSP_vswsumD (const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N, vDSP_Length P);

} // namespace accelerate
