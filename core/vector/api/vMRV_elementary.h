#pragma once

// Elementary functions, level conversions, wrapping and waveshaping of the
// vector API (conventions in vMRV_copy.h). Every function exists for float
// and double unless noted; out may be the input array except where noted.
//
// The elementary functions themselves are accurate to 1 ulp over their whole
// domain. The composite ones (log2, exp2, level conversions, wrapping) chain
// a scaling step and one such function, so they carry the rounding of both:
// vMRV_vExp2 of large arguments, for one, is only as exact as x · ln 2.

#include "core/vector/MRVTypes.h"

// --- Elementary functions -------------------------------------------------------

// out = e^x.
void vMRV_vExp (const float* x, float* out, unsigned int n);
void vMRV_vExp (const double* x, double* out, unsigned int n);

// out = ln x.
void vMRV_vLog (const float* x, float* out, unsigned int n);
void vMRV_vLog (const double* x, double* out, unsigned int n);

// out = a raised to b.
void vMRV_vPow (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vPow (const double* a, const double* b, double* out, unsigned int n);

// Sine, cosine (radians), both in one pass, arc tangent.
void vMRV_vSin (const float* x, float* out, unsigned int n);
void vMRV_vSin (const double* x, double* out, unsigned int n);
void vMRV_vCos (const float* x, float* out, unsigned int n);
void vMRV_vCos (const double* x, double* out, unsigned int n);
void vMRV_vSinCos (const float* x, float* sinOut, float* cosOut, unsigned int n);
void vMRV_vSinCos (const double* x, double* sinOut, double* cosOut, unsigned int n);
void vMRV_vAtan (const float* x, float* out, unsigned int n);
void vMRV_vAtan (const double* x, double* out, unsigned int n);

// A gain curve of two offset arc tangents, in one pass over the block:
//   u = sign(x) · max(|scale · x|, floor),
//   out = (w1 · (k1 · atan((u + o1) · (1/k1)) + d1)
//          + w2 · (k2 · atan((u + o2) · (1/k2)) + d2)) / u,
// with the constants of `curve`, rounded exactly as that chain of vector
// operations (vsMul, vSignedThreshold, vsAdd, vsMul, vAtan, vsMul, vsAdd,
// vsMul, vsMulAdd, vDiv) would round it. out may be x.
void vMRV_vAtanPairGain (const double* x, const MRVAtanPairCurve& curve, double* out, unsigned int n);

// out = atan2(a, b): the angle of the point (b, a).
void vMRV_vAtan2 (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vAtan2 (const double* a, const double* b, double* out, unsigned int n);

// Largest integer not above x; nearest integer (halves to the even one).
void vMRV_vFloor (const float* x, float* out, unsigned int n);
void vMRV_vFloor (const double* x, double* out, unsigned int n);
void vMRV_vRound (const float* x, float* out, unsigned int n);
void vMRV_vRound (const double* x, double* out, unsigned int n);

// out = x - trunc(x): the fractional part with the sign of x.
void vMRV_vFrac (const float* x, float* out, unsigned int n);
void vMRV_vFrac (const double* x, double* out, unsigned int n);

// --- Composite elementary functions and level conversion --------------------------

// out = log2 x, as ln x / ln 2.
void vMRV_vLog2 (const float* x, float* out, unsigned int n);
void vMRV_vLog2 (const double* x, double* out, unsigned int n);

// out = 2^x, as e^(x · ln 2).
void vMRV_vExp2 (const float* x, float* out, unsigned int n);
void vMRV_vExp2 (const double* x, double* out, unsigned int n);

// out = base^x, as e^(x · ln base) (scalar first).
void vMRV_vExpConstBase (float base, const float* x, float* out, unsigned int n);
void vMRV_vExpConstBase (double base, const double* x, double* out, unsigned int n);

// out = x^p for x > 0, as e^(p · ln x).
void vMRV_vConstantPow (const float* x, float p, float* out, unsigned int n);
void vMRV_vConstantPow (const double* x, double p, double* out, unsigned int n);

// Degrees from radians.
void vMRV_vRad2Deg (const float* x, float* out, unsigned int n);
void vMRV_vRad2Deg (const double* x, double* out, unsigned int n);

// out = 20 · log10 x (0 gives -infinity) and its inverse 10^(x / 20).
void vMRV_vAmpToDecibels (const float* x, float* out, unsigned int n);
void vMRV_vAmpToDecibels (const double* x, double* out, unsigned int n);
void vMRV_vDecibelsToAmp (const float* x, float* out, unsigned int n);
void vMRV_vDecibelsToAmp (const double* x, double* out, unsigned int n);

// --- Wrapping and folding -------------------------------------------------------------

// Remainder of x / p with the sign of x (truncating modulo), formed as
// frac(x · (1/p)) · p; vMRV_vConstantMod is the same with p = m.
void vMRV_vPhaseWrap (const float* x, float p, float* out, unsigned int n);
void vMRV_vPhaseWrap (const double* x, double p, double* out, unsigned int n);
void vMRV_vConstantMod (const float* x, float m, float* out, unsigned int n);
void vMRV_vConstantMod (const double* x, double m, double* out, unsigned int n);

// x - trunc(x), in (-1, 1); the same as vMRV_vFrac.
void vMRV_vClipWrapI (const float* x, float* out, unsigned int n);
void vMRV_vClipWrapI (const double* x, double* out, unsigned int n);

// x - 2 · nearest(x / 2), in [-1, 1]. out must not be x.
void vMRV_vClipWrapII (const float* x, float* out, unsigned int n);
void vMRV_vClipWrapII (const double* x, double* out, unsigned int n);

// abs(x - 2 · nearest(x / 2)) with the sign of x: x folded back and forth
// into [-1, 1]. out must not be x.
void vMRV_vClipMirror (const float* x, float* out, unsigned int n);
void vMRV_vClipMirror (const double* x, double* out, unsigned int n);

// With x0 the input and m = max(x0, *t): out = x0 + *c - 2m; x is left holding
// x0 - m (0 where x0 >= *t, otherwise x0 - *t); *c is negated; *t unchanged.
void vMRV_vWrapGreaterThan (float* x, float* t, float* c, float* out, unsigned int n);
void vMRV_vWrapGreaterThan (double* x, double* t, double* c, double* out, unsigned int n);

// --- Waveshapes of a phase in cycles -----------------------------------------------

// 2a · abs(nearest(b·x) - b·x): a triangle of period 1/b between 0 and a.
void vMRV_vTri (const float* x, float a, float b, float* out, unsigned int n);
void vMRV_vTri (const double* x, double a, double b, double* out, unsigned int n);

// abs(2 · (x - floor(x + 0.5))): 0 at whole numbers, 1 halfway between.
void vMRV_vTriNorm (const float* x, float* out, unsigned int n);
void vMRV_vTriNorm (const double* x, double* out, unsigned int n);

// nearest(frac(x + 0.25)): 1 for x in (0.25, 0.75) of each cycle, 0 for the
// rest of a cycle at x >= 0.
void vMRV_vSquareNorm (const float* x, float* out, unsigned int n);
void vMRV_vSquareNorm (const double* x, double* out, unsigned int n);

// nearest(triNorm(x)^bias[i]): a pulse whose width each bias sets. bias must
// not be out.
void vMRV_vSquareNormBiased (const float* x, float* out, const float* bias, unsigned int n);
void vMRV_vSquareNormBiased (const double* x, double* out, const double* bias, unsigned int n);

// 0.5 - 0.5 · cos(2π·x): 0 at whole numbers, 1 halfway between.
void vMRV_vSineNorm (const float* x, float* out, unsigned int n);
void vMRV_vSineNorm (const double* x, double* out, unsigned int n);

// Normalised sinc sin(πx) / (πx), 1 where πx is 0. Leaves π·x in x, with 1
// in place of zeros. out must not be x.
void vMRV_vSincD (float* x, float* out, unsigned int n);
void vMRV_vSincD (double* x, double* out, unsigned int n);

// Soft saturation (2k/π) · atan(π·x / (2k)): slope 1 at 0, limits ±k. Double
// only.
void vMRV_vWaveshapeAtan (const double* x, double k, double* out, unsigned int n);
