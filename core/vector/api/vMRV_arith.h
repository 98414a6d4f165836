#pragma once

// Element-wise arithmetic, comparisons, reordering and filtering of the
// vector API (conventions in vMRV_copy.h). i runs over 0 <= i < n; every
// function exists for float and double unless noted.

#include "core/vector/api/vMRV_types.h"

// --- Sums, differences, products, quotients -----------------------------------

// out = a + b.
void vMRV_vAdd (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vAdd (const double* a, const double* b, double* out, unsigned int n);
void vMRV_vAdd (const int* a, const int* b, int* out, unsigned int n);
// b = b + a, in place.
void vMRV_vAdd (const float* a, float* b, unsigned int n);
void vMRV_vAdd (const double* a, double* b, unsigned int n);
// out[i * outStride] = a[i * aStride] + b[i * bStride].
void vMRV_vAdd (const float* a, int aStride, const float* b, int bStride, float* out, int outStride, unsigned int n);
void vMRV_vAdd (const double* a, int aStride, const double* b, int bStride, double* out, int outStride, unsigned int n);

// out = a - b.
void vMRV_vSub (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vSub (const double* a, const double* b, double* out, unsigned int n);

// out = a * b.
void vMRV_vMul (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vMul (const double* a, const double* b, double* out, unsigned int n);
// b = a * b, in place.
void vMRV_vMul (const float* a, float* b, unsigned int n);
void vMRV_vMul (const double* a, double* b, unsigned int n);
// out = (a converted to the real type) * b, truncated toward zero.
void vMRV_vMul (const int* a, const float* b, int* out, unsigned int n);
void vMRV_vMul (const int* a, const double* b, int* out, unsigned int n);

// out = a / b.
void vMRV_vDiv (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vDiv (const double* a, const double* b, double* out, unsigned int n);

// out = x + s.
void vMRV_vsAdd (const float* x, float s, float* out, unsigned int n);
void vMRV_vsAdd (const double* x, double s, double* out, unsigned int n);
void vMRV_vsAdd (const int* x, int s, int* out, unsigned int n);

// out = x * s.
void vMRV_vsMul (const float* x, float s, float* out, unsigned int n);
void vMRV_vsMul (const double* x, double s, double* out, unsigned int n);
void vMRV_vsMul (const int* x, int s, int* out, unsigned int n);

// out = x / s, a true division per element.
void vMRV_vsDiv (const float* x, float s, float* out, unsigned int n);
void vMRV_vsDiv (const double* x, double s, double* out, unsigned int n);

// out = s / x (scalar first).
void vMRV_svDiv (float s, const float* x, float* out, unsigned int n);
void vMRV_svDiv (double s, const double* x, double* out, unsigned int n);

// --- Fused forms -------------------------------------------------------------------

// (a + b) * c.
void vMRV_vAddMul (const float* a, const float* b, const float* c, float* out, unsigned int n);
void vMRV_vAddMul (const double* a, const double* b, const double* c, double* out, unsigned int n);
// (a - b) * c.
void vMRV_vSubMul (const float* a, const float* b, const float* c, float* out, unsigned int n);
void vMRV_vSubMul (const double* a, const double* b, const double* c, double* out, unsigned int n);
// (a - b) * s.
void vMRV_vSubsMul (const float* a, const float* b, float s, float* out, unsigned int n);
void vMRV_vSubsMul (const double* a, const double* b, double s, double* out, unsigned int n);
// (a + b) * s.
void vMRV_vAddsMul (const float* a, const float* b, float s, float* out, unsigned int n);
void vMRV_vAddsMul (const double* a, const double* b, double s, double* out, unsigned int n);
// a * b + c.
void vMRV_vMulAdd (const float* a, const float* b, const float* c, float* out, unsigned int n);
void vMRV_vMulAdd (const double* a, const double* b, const double* c, double* out, unsigned int n);
// a * b - c.
void vMRV_vMulSub (const float* a, const float* b, const float* c, float* out, unsigned int n);
void vMRV_vMulSub (const double* a, const double* b, const double* c, double* out, unsigned int n);
// a * b * c.
void vMRV_vMulMul (const float* a, const float* b, const float* c, float* out, unsigned int n);
void vMRV_vMulMul (const double* a, const double* b, const double* c, double* out, unsigned int n);
// a * b + c * d.
void vMRV_vMulMulAdd (const float* a, const float* b, const float* c, const float* d, float* out, unsigned int n);
void vMRV_vMulMulAdd (const double* a, const double* b, const double* c, const double* d, double* out, unsigned int n);
// a * b - c * d.
void vMRV_vMulMulSub (const float* a, const float* b, const float* c, const float* d, float* out, unsigned int n);
void vMRV_vMulMulSub (const double* a, const double* b, const double* c, const double* d, double* out, unsigned int n);
// a * s + b.
void vMRV_vsMulAdd (const float* a, float s, const float* b, float* out, unsigned int n);
void vMRV_vsMulAdd (const double* a, double s, const double* b, double* out, unsigned int n);
// a * s1 + s2.
void vMRV_vsMulsAdd (const float* a, float s1, float s2, float* out, unsigned int n);
void vMRV_vsMulsAdd (const double* a, double s1, double s2, double* out, unsigned int n);
// a * s1 + b * s2.
void vMRV_vsMulsMulAdd (const float* a, float s1, const float* b, float s2, float* out, unsigned int n);
void vMRV_vsMulsMulAdd (const double* a, double s1, const double* b, double s2, double* out, unsigned int n);
// a * (1 - b), formed as -(a * b - a).
void vMRV_vMulOneMinus (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vMulOneMinus (const double* a, const double* b, double* out, unsigned int n);
// 1 - x, formed as x * (-1) + 1.
void vMRV_vOneMinus (const float* x, float* out, unsigned int n);
void vMRV_vOneMinus (const double* x, double* out, unsigned int n);

// --- Crossfades and mid/side ---------------------------------------------------------

// b + t * (a - b): t = 1 gives a, t = 0 gives b.
void vMRV_vCrossfade (const float* a, const float* b, const float* t, float* out, unsigned int n);
void vMRV_vCrossfade (const double* a, const double* b, const double* t, double* out, unsigned int n);
// b + s * (a - b).
void vMRV_vsCrossfade (const float* a, const float* b, float s, float* out, unsigned int n);
void vMRV_vsCrossfade (const double* a, const double* b, double s, double* out, unsigned int n);
// sum = a + b, diff = a - b, both halved when mode is 0.
void vMRV_vMidSide (const float* a, const float* b, float* sum, float* diff, unsigned int n, vMRV_vMidSide_Mode mode);
void vMRV_vMidSide (const double* a, const double* b, double* sum, double* diff, unsigned int n,
                    vMRV_vMidSide_Mode mode);

// --- Unary operations -----------------------------------------------------------------

void vMRV_vNeg (const float* x, float* out, unsigned int n);
void vMRV_vNeg (const double* x, double* out, unsigned int n);
void vMRV_vAbs (const float* x, float* out, unsigned int n);
void vMRV_vAbs (const double* x, double* out, unsigned int n);
// |a| with the sign of b.
void vMRV_vCopySign (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vCopySign (const double* a, const double* b, double* out, unsigned int n);
// x = x², in place, and out = x².
void vMRV_vSq (float* x, unsigned int n);
void vMRV_vSq (double* x, unsigned int n);
void vMRV_vSq (const float* x, float* out, unsigned int n);
void vMRV_vSq (const double* x, double* out, unsigned int n);
void vMRV_vSqrt (const float* x, float* out, unsigned int n);
void vMRV_vSqrt (const double* x, double* out, unsigned int n);
// 1 / sqrt (x).
void vMRV_vInvSqrt (const float* x, float* out, unsigned int n);
void vMRV_vInvSqrt (const double* x, double* out, unsigned int n);
// 1 / x.
void vMRV_vRec (const float* x, float* out, unsigned int n);
void vMRV_vRec (const double* x, double* out, unsigned int n);
// +0 for zeros of either sign and for subnormals; every other value (NaN and
// infinities too) passes unchanged.
void vMRV_vUndenormalize (const float* x, float* out, unsigned int n);
void vMRV_vUndenormalize (const double* x, double* out, unsigned int n);

// --- Minimum, maximum, clipping, thresholds ------------------------------------------
// Comparisons are taken literally: where one is false (a NaN is involved) the
// other operand of the formula is the result.

// a > b ? a : b.
void vMRV_vMax (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vMax (const double* a, const double* b, double* out, unsigned int n);
// a < b ? a : b.
void vMRV_vMin (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vMin (const double* a, const double* b, double* out, unsigned int n);
// The larger of |a| and |b|.
void vMRV_vMaxMag (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vMaxMag (const double* a, const double* b, double* out, unsigned int n);
// x >= s ? x : s.
void vMRV_vsMax (const float* x, float s, float* out, unsigned int n);
void vMRV_vsMax (const double* x, double s, double* out, unsigned int n);
// x < s ? x : s (a NaN gives s).
void vMRV_vsMin (const float* x, float s, float* out, unsigned int n);
void vMRV_vsMin (const double* x, double s, double* out, unsigned int n);
// x limited to [lo, hi], and to [-1, 1].
void vMRV_vClip (const float* x, float lo, float hi, float* out, unsigned int n);
void vMRV_vClip (const double* x, double lo, double hi, double* out, unsigned int n);
void vMRV_vClip (const float* x, float* out, unsigned int n);
void vMRV_vClip (const double* x, double* out, unsigned int n);
// x >= t ? x : (zeroBelow ? 0 : t).
void vMRV_vThreshold (const float* x, float t, float* out, unsigned int n, bool zeroBelow);
void vMRV_vThreshold (const double* x, double t, double* out, unsigned int n, bool zeroBelow);
// Sign of x times max (|x|, t).
void vMRV_vSignedThreshold (const float* x, float t, float* out, unsigned int n);
void vMRV_vSignedThreshold (const double* x, double t, double* out, unsigned int n);
// x >= t ? c : -c.
void vMRV_vThreshSignedConst (const float* x, float t, float c, float* out, unsigned int n);
void vMRV_vThreshSignedConst (const double* x, double t, double c, double* out, unsigned int n);
// pos = x >= 0 ? x : 0; neg = x - pos (<= 0), or pos - x (>= 0) with magnitude.
void vMRV_vSignSplit (const float* x, float* pos, float* neg, unsigned int n, bool magnitude);
void vMRV_vSignSplit (const double* x, double* pos, double* neg, unsigned int n, bool magnitude);

// --- Reordering and indexing ------------------------------------------------------------

// Exchanges the contents of a and b.
void vMRV_vSwap (float* a, float* b, unsigned int n);
void vMRV_vSwap (double* a, double* b, unsigned int n);
// Reverses x in place.
void vMRV_vReverse (float* x, unsigned int n);
void vMRV_vReverse (double* x, unsigned int n);
// out = table[trunc (index)].
void vMRV_vIndex (const float* table, const float* index, float* out, unsigned int n);
void vMRV_vIndex (const double* table, const double* index, double* out, unsigned int n);

// --- Filtering --------------------------------------------------------------------------

// out[i * outStride] = sum over j < nH of x[(i + j) * xStride] * h[j * hStride],
// i < nOut. A negative hStride with h at the last tap convolves. x holds
// nOut + nH - 1 samples at its stride and must not overlap out.
void vMRV_vConv (const float* x, int xStride, const float* h, int hStride, float* out, int outStride, unsigned int nOut,
                 unsigned int nH);
void vMRV_vConv (const double* x, int xStride, const double* h, int hStride, double* out, int outStride,
                 unsigned int nOut, unsigned int nH);

// out[i] = sum over j < nH of x[i * step + j] * h[j]; x holds
// (n - 1) * step + nH samples.
void vMRV_vDownsample (const float* x, int step, const float* h, unsigned int nH, float* out, unsigned int n);
void vMRV_vDownsample (const double* x, int step, const double* h, unsigned int nH, double* out, unsigned int n);
// The same for two inputs sharing one filter.
void vMRV_vDownsample2 (const float* x1, const float* x2, int step, const float* h, unsigned int nH, float* out1,
                        float* out2, unsigned int n);
void vMRV_vDownsample2 (const double* x1, const double* x2, int step, const double* h, unsigned int nH, double* out1,
                        double* out2, unsigned int n);
// Interpolation by an integer factor from a polyphase table of rows × factor
// values: out[j * factor + p] = sum over r < rows of x[j + r] *
// table[r * factor + p], for j < frames and p < factor, each output summed in
// the order of r. x holds frames + rows - 1 samples.
void vMRV_vUpsamplePolyphase (const float* x, unsigned int factor, const float* table, unsigned int rows, float* out,
                              unsigned int frames);
void vMRV_vUpsamplePolyphase (const double* x, unsigned int factor, const double* table, unsigned int rows,
                              double* out, unsigned int frames);

// Polynomial of nCoeff (1 to 64) coefficients at each x, the first for the
// highest power, the last the constant term.
void vMRV_vPoly (const float* x, const float* coeff, unsigned int nCoeff, float* out, unsigned int n);
void vMRV_vPoly (const double* x, const double* coeff, unsigned int nCoeff, double* out, unsigned int n);

// vMRV_vBiquadProcess is declared with the biquad engines
// (core/vector/biquad/vMRV_biquad.h).
