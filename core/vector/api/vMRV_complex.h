#pragma once

// Complex and polar operations of the vector API (conventions in
// vMRV_copy.h). Every function exists for float and double unless noted.
//
// Storage: interleaved (re0, im0, re1, im1, ... as plain T or as
// MRVComplex<T>), split (separate real and imaginary arrays), or an
// MRVSplitComplex<T> pair of such arrays passed by pointer; a pointer to a
// const pair only keeps the pair itself unchanged, its arrays may be written.
//
// Packed form: element 0 of a spectrum from the real FFT holds two real
// values, the DC term as its real part and the Nyquist term as its imaginary
// part. The multiply-accumulates take a flag saying whether element 0 is
// packed; the products are then DC·DC and Nyquist·Nyquist.

#include "core/vector/MRVTypes.h"

// --- Storage conversion ------------------------------------------------------------

// re[i] = in[2i], im[i] = in[2i + 1].
void vMRV_vComplexToReal (const float* in, float* re, float* im, unsigned int n);
void vMRV_vComplexToReal (const double* in, double* re, double* im, unsigned int n);
void vMRV_vComplexToReal (const MRVComplex<float>* in, float* re, float* im, unsigned int n);
void vMRV_vComplexToReal (const MRVComplex<double>* in, double* re, double* im, unsigned int n);
void vMRV_vComplexToReal (const MRVComplex<float>* in, MRVSplitComplex<float>* out, unsigned int n);
void vMRV_vComplexToReal (const MRVComplex<double>* in, MRVSplitComplex<double>* out, unsigned int n);

// out[i] = (re[i], im[i]).
void vMRV_vRealToComplex (const float* re, const float* im, MRVComplex<float>* out, unsigned int n);
void vMRV_vRealToComplex (const double* re, const double* im, MRVComplex<double>* out, unsigned int n);

// --- Products and sums ---------------------------------------------------------------
// a · b = (aRe·bRe − aIm·bIm) + i(aRe·bIm + aIm·bRe).

// c = a · b, interleaved.
void vMRV_zvMul (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* c, unsigned int n);
void vMRV_zvMul (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* c, unsigned int n);

// c = a · b over split pairs.
void vMRV_zvMul (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, const MRVSplitComplex<float>* c,
                 unsigned int n);
void vMRV_zvMul (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, const MRVSplitComplex<double>* c,
                 unsigned int n);

// a = a · b, in place.
void vMRV_zvMul (MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, unsigned int n);
void vMRV_zvMul (MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, unsigned int n);

// c = a · b over split arrays.
void vMRV_zvMul (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* cRe, float* cIm,
                 unsigned int n);
void vMRV_zvMul (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* cRe, double* cIm,
                 unsigned int n);

// c = a + b over split arrays.
void vMRV_zvAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* cRe, float* cIm,
                 unsigned int n);
void vMRV_zvAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* cRe, double* cIm,
                 unsigned int n);

// --- Multiply-accumulate -------------------------------------------------------------

// acc = acc + a · b, interleaved.
void vMRV_zvMulAdd (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* acc, unsigned int n);
void vMRV_zvMulAdd (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* acc, unsigned int n);

// acc = acc + a · b over split arrays; with packed true, element 0 takes
// accRe[0] += aRe[0]·bRe[0] and accIm[0] += aIm[0]·bIm[0].
void vMRV_zvMulAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* accRe, float* accIm,
                    unsigned int n, bool packed);
void vMRV_zvMulAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* accRe,
                    double* accIm, unsigned int n, bool packed);
void vMRV_zvMulAdd (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, MRVSplitComplex<float>* acc,
                    unsigned int n, bool packed);
void vMRV_zvMulAdd (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, MRVSplitComplex<double>* acc,
                    unsigned int n, bool packed);

// acc1 = acc1 + a · x and acc2 = acc2 + b · x in one pass (x shared); packed
// as above for both accumulators.
void vMRV_zvMulAdd2 (const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* xRe,
                     const float* xIm, float* acc1Re, float* acc1Im, float* acc2Re, float* acc2Im, unsigned int n,
                     bool packed);
void vMRV_zvMulAdd2 (const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* xRe,
                     const double* xIm, double* acc1Re, double* acc1Im, double* acc2Re, double* acc2Im, unsigned int n,
                     bool packed);

// --- Magnitude and polar form -----------------------------------------------------------

// out = sqrt(a² + b²).
void vMRV_vDist (const float* a, const float* b, float* out, unsigned int n);
void vMRV_vDist (const double* a, const double* b, double* out, unsigned int n);

// out = sqrt(re² + im²).
void vMRV_zvAbs (const float* re, const float* im, float* out, unsigned int n);
void vMRV_zvAbs (const double* re, const double* im, double* out, unsigned int n);

// mag = sqrt(re² + im²), phase = atan2(im, re); mag may be re or im (then
// the phase of (0, 0) is 0).
void vMRV_vCartToPolar (const float* re, const float* im, float* mag, float* phase, unsigned int n);
void vMRV_vCartToPolar (const double* re, const double* im, double* mag, double* phase, unsigned int n);
void vMRV_vCartToPolarFast (const float* re, const float* im, float* mag, float* phase, unsigned int n);

// re = mag · cos(phase), im = mag · sin(phase); re and im must not be mag.
// vMRV_vRect and vMRV_vRectFast are the same.
void vMRV_vPolarToCart (const float* mag, const float* phase, float* re, float* im, unsigned int n);
void vMRV_vPolarToCart (const double* mag, const double* phase, double* re, double* im, unsigned int n);
void vMRV_vRect (const float* mag, const float* phase, float* re, float* im, unsigned int n);
void vMRV_vRect (const double* mag, const double* phase, double* re, double* im, unsigned int n);
void vMRV_vRectFast (const float* mag, const float* phase, float* re, float* im, unsigned int n);

// outRe + i·outIm = e^(re + i·im), with e^re left in mag; outRe and outIm must
// not be mag.
void vMRV_vExpComplex (const float* re, const float* im, float* mag, float* outRe, float* outIm, unsigned int n);
void vMRV_vExpComplex (const double* re, const double* im, double* mag, double* outRe, double* outIm, unsigned int n);
