/*
 * Complex arithmetic on float and double arrays: conversion between interleaved and split storage,
 * products, sums, multiply-accumulate, and conversion to and from polar form. The public overloads
 * hold no logic of their own; each passes its pointers to a kernel or vector routine, or to a
 * template in the unnamed namespace where the multi-step work is done. Those templates write their
 * outputs in stages, so the order of the stages decides which arrays may share memory. Only the
 * split multiply-accumulates know about a packed element 0, and they repair it around an ordinary
 * kernel call.
 */
#include "core/vector/api/vMRV_complex.h"

#include "core/vector/api/AccelerateByType.h"

#include <cmath>

using namespace mrv::api;

namespace
{

// Float pairs go through vDSP, double pairs through the kernel object. vDSP wants its own pair
// struct, so the pointers are rewrapped; no samples are copied and the result lands directly in
// c's arrays.
void splitMul (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, const MRVSplitComplex<float>* c,
               unsigned int n)
{
    const accelerate::DSPSplitComplex za { a->re, a->im }, zb { b->re, b->im }, zc { c->re, c->im };
    // The 1 after each pair is its stride. The last 1 selects the plain product; −1 would
    // conjugate a, turning (2 + 3i)(5 + 7i) = −11 + 29i into (2 − 3i)(5 + 7i) = 31 − i.
    accelerate::vDSP_zvmul (&za, 1, &zb, 1, &zc, 1, n, 1);
}

void splitMul (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, const MRVSplitComplex<double>* c,
               unsigned int n)
{
    kernel().zvMul (a, b, c, n);
}

template <typename T>
void splitMul (const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* cRe, T* cIm, unsigned int n)
{
    // The pair type holds non-const pointers even for inputs, hence the casts. They hold up only
    // as long as the product writes through c alone.
    const MRVSplitComplex<T> a { const_cast<T*> (aRe), const_cast<T*> (aIm) };
    const MRVSplitComplex<T> b { const_cast<T*> (bRe), const_cast<T*> (bIm) };
    const MRVSplitComplex<T> c { cRe, cIm };
    // T picks the overload here: vDSP for float, the kernel for double.
    splitMul (&a, &b, &c, n);
}

// The kernel treats element 0 as an ordinary complex number; in a packed
// spectrum it holds two reals. Taking p = aIm[0]·bIm[0] before the kernel
// runs, adding p back to the real part cancels the kernel's −aIm·bIm and
// leaves DC·DC, and the imaginary part becomes the old one plus p
// (Nyquist·Nyquist). Nothing is read for n = 0.
template <typename T>
void mulAdd (const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* accRe, T* accIm, unsigned int n, bool packed)
{
    const bool fix = packed && n > 0;
    const T p = fix ? aIm[0] * bIm[0] : T (0);
    // The old accIm[0] must be read now, because the kernel overwrites it with cross terms that
    // have no meaning for two packed reals.
    const T q = fix ? accIm[0] + p : T (0);
    kernel().zvMulAdd (aRe, aIm, bRe, bIm, accRe, accIm, n);
    if (fix)
    {
        // With a = (2, 3), b = (5, 7) and acc = (1, 1), p is 21 and q is 22. The kernel leaves (1
        // + 10 − 21, 1 + 14 + 15) = (−10, 30); the repair gives (11, 22), which is 1 + 2·5 and 1 +
        // 3·7.
        accRe[0] = accRe[0] + p;
        accIm[0] = q;
    }
}

// Same repair as mulAdd, done once per accumulator. Both corrections use the shared xIm[0], so p1
// belongs to a and acc1, p2 to b and acc2.
template <typename T>
void mulAdd2 (const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* xRe, const T* xIm, T* acc1Re, T* acc1Im,
              T* acc2Re, T* acc2Im, unsigned int n, bool packed)
{
    const bool fix = packed && n > 0;
    const T p1 = fix ? aIm[0] * xIm[0] : T (0);
    const T p2 = fix ? bIm[0] * xIm[0] : T (0);
    // The old imaginary parts are saved before the kernel call, which replaces them; the packed
    // sums are built from these copies afterwards.
    const T im1 = fix ? acc1Im[0] : T (0);
    const T im2 = fix ? acc2Im[0] : T (0);
    kernel().zvMulAdd2 (aRe, aIm, bRe, bIm, xRe, xIm, acc1Re, acc1Im, acc2Re, acc2Im, n);
    if (fix)
    {
        // With a = (2, 3), b = (1, 4), x = (5, 7) and both accumulators zero, p1 = 21 and p2 = 28.
        // The real parts go from −11 to 10 and from −23 to 5; the imaginary parts become 21 and
        // 28.
        acc1Re[0] = acc1Re[0] + p1;
        acc1Im[0] = im1 + p1;
        acc2Re[0] = acc2Re[0] + p2;
        acc2Im[0] = im2 + p2;
    }
}

// When mag is one of the inputs, each element's inputs are read before its
// outputs are written, so the in-place use works; atan2 of (0, 0) is then 0
// whatever the zeros' signs.
template <typename T>
void cartToPolar (const T* re, const T* im, T* mag, T* phase, unsigned int n)
{
    // The two-pass route finishes mag before atan2 reads re and im. With mag equal to re, (3, 4)
    // would first become 5 in re, and the phase would come out as atan2(4, 5) ≈ 0.675 instead of
    // atan2(4, 3) ≈ 0.927.
    if (mag != re && mag != im)
    {
        vdist (re, im, mag, n);
        vvatan2 (im, re, phase, n);
        return;
    }
    for (unsigned int i = 0; i < n; ++i)
    {
        const T a = re[i];
        const T b = im[i];
        // Without the zero test, atan2 would return π or −π for a zero imaginary part over a
        // negative zero real part.
        phase[i] = (a == 0 && b == 0) ? T (0) : std::atan2 (b, a);
        mag[i] = std::sqrt (b * b + a * a);
    }
}

template <typename T>
void polarToCart (const T* mag, const T* phase, T* re, T* im, unsigned int n)
{
    // Sines go to im and cosines to re, as unit vectors that the two multiplications then scale in
    // place. mag is still needed for both, which is why neither output may be mag. Magnitude 2 at
    // phase π/2 gives im = 1, then 2, while re stays near 0.
    vvsincos (phase, im, re, n);
    kernel().vMul (mag, re, n);
    kernel().vMul (mag, im, n);
}

template <typename T>
void expComplex (const T* re, const T* im, T* mag, T* outRe, T* outIm, unsigned int n)
{
    // mag is written before im is read for the angles, so mag must not be im. It may be re, which
    // is not needed after this step.
    vvexp (re, mag, n);
    vvsincos (im, outIm, outRe, n);
    kernel().vMul (mag, outRe, n);
    kernel().vMul (mag, outIm, n);
}

} // namespace

// --- Storage conversion ------------------------------------------------------------

void vMRV_vComplexToReal (const float* in, float* re, float* im, unsigned int n)
{
    kernel().vComplexToReal (in, re, im, n);
}
// n counts complex values, so 2n doubles are read from in.
void vMRV_vComplexToReal (const double* in, double* re, double* im, unsigned int n)
{
    kernel().vComplexToReal (in, re, im, n);
}
void vMRV_vComplexToReal (const MRVComplex<float>* in, float* re, float* im, unsigned int n)
{
    kernel().vComplexToReal (in, re, im, n);
}
void vMRV_vComplexToReal (const MRVComplex<double>* in, double* re, double* im, unsigned int n)
{
    kernel().vComplexToReal (in, re, im, n);
}
// Only the arrays behind out are filled; its two pointers must already refer to room for n values
// each.
void vMRV_vComplexToReal (const MRVComplex<float>* in, MRVSplitComplex<float>* out, unsigned int n)
{
    kernel().vComplexToReal (in, out->re, out->im, n);
}
void vMRV_vComplexToReal (const MRVComplex<double>* in, MRVSplitComplex<double>* out, unsigned int n)
{
    kernel().vComplexToReal (in, out->re, out->im, n);
}

void vMRV_vRealToComplex (const float* re, const float* im, MRVComplex<float>* out, unsigned int n)
{
    ztoc (re, im, out, n);
}
void vMRV_vRealToComplex (const double* re, const double* im, MRVComplex<double>* out, unsigned int n)
{
    ztoc (re, im, out, n);
}

// --- Products and sums ---------------------------------------------------------------

void vMRV_zvMul (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* c, unsigned int n)
{
    kernel().zvMul (a, b, c, n);
}
void vMRV_zvMul (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* c, unsigned int n)
{
    kernel().zvMul (a, b, c, n);
}

// There is no packed option for plain products. On a packed spectrum, element 0 would mix its two
// reals: (2, 3) times (5, 7) gives (−11, 29), not (10, 21).
void vMRV_zvMul (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, const MRVSplitComplex<float>* c,
                 unsigned int n)
{
    splitMul (a, b, c, n);
}

void vMRV_zvMul (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, const MRVSplitComplex<double>* c,
                 unsigned int n)
{
    splitMul (a, b, c, n);
}

// The two-operand form uses the kernel for float as well, unlike the three-operand split form
// above.
void vMRV_zvMul (MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, unsigned int n)
{
    kernel().zvMul (a, b, n);
}
void vMRV_zvMul (MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, unsigned int n)
{
    kernel().zvMul (a, b, n);
}

void vMRV_zvMul (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* cRe, float* cIm,
                 unsigned int n)
{
    splitMul (aRe, aIm, bRe, bIm, cRe, cIm, n);
}

void vMRV_zvMul (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* cRe, double* cIm,
                 unsigned int n)
{
    splitMul (aRe, aIm, bRe, bIm, cRe, cIm, n);
}

// Addition never mixes real and imaginary parts, so a packed element 0 needs no special handling
// here.
void vMRV_zvAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* cRe, float* cIm,
                 unsigned int n)
{
    kernel().zvAdd (aRe, aIm, bRe, bIm, cRe, cIm, n);
}

void vMRV_zvAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* cRe, double* cIm,
                 unsigned int n)
{
    kernel().zvAdd (aRe, aIm, bRe, bIm, cRe, cIm, n);
}

// --- Multiply-accumulate -------------------------------------------------------------

void vMRV_zvMulAdd (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* acc, unsigned int n)
{
    kernel().zvMulAdd (a, b, acc, n);
}

void vMRV_zvMulAdd (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* acc, unsigned int n)
{
    kernel().zvMulAdd (a, b, acc, n);
}

void vMRV_zvMulAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* accRe, float* accIm,
                    unsigned int n, bool packed)
{
    mulAdd (aRe, aIm, bRe, bIm, accRe, accIm, n, packed);
}

// The repair touches index 0 of the pointers passed in. When a spectrum is processed in blocks,
// packed may be true only for the block that starts at its first element.
void vMRV_zvMulAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* accRe,
                    double* accIm, unsigned int n, bool packed)
{
    mulAdd (aRe, aIm, bRe, bIm, accRe, accIm, n, packed);
}

void vMRV_zvMulAdd (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, MRVSplitComplex<float>* acc,
                    unsigned int n, bool packed)
{
    mulAdd<float> (a->re, a->im, b->re, b->im, acc->re, acc->im, n, packed);
}

void vMRV_zvMulAdd (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, MRVSplitComplex<double>* acc,
                    unsigned int n, bool packed)
{
    mulAdd<double> (a->re, a->im, b->re, b->im, acc->re, acc->im, n, packed);
}

void vMRV_zvMulAdd2 (const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* xRe,
                     const float* xIm, float* acc1Re, float* acc1Im, float* acc2Re, float* acc2Im, unsigned int n,
                     bool packed)
{
    mulAdd2 (aRe, aIm, bRe, bIm, xRe, xIm, acc1Re, acc1Im, acc2Re, acc2Im, n, packed);
}

void vMRV_zvMulAdd2 (const double* aRe, const double* aIm, const double* bRe, const double* bIm, const double* xRe,
                     const double* xIm, double* acc1Re, double* acc1Im, double* acc2Re, double* acc2Im, unsigned int n,
                     bool packed)
{
    mulAdd2 (aRe, aIm, bRe, bIm, xRe, xIm, acc1Re, acc1Im, acc2Re, acc2Im, n, packed);
}

// --- Magnitude and polar form -----------------------------------------------------------

void vMRV_vDist (const float* a, const float* b, float* out, unsigned int n) { vdist (a, b, out, n); }
void vMRV_vDist (const double* a, const double* b, double* out, unsigned int n) { vdist (a, b, out, n); }
void vMRV_zvAbs (const float* re, const float* im, float* out, unsigned int n) { zvabs (re, im, out, n); }
void vMRV_zvAbs (const double* re, const double* im, double* out, unsigned int n) { zvabs (re, im, out, n); }

void vMRV_vCartToPolar (const float* re, const float* im, float* mag, float* phase, unsigned int n)
{
    cartToPolar (re, im, mag, phase, n);
}
void vMRV_vCartToPolar (const double* re, const double* im, double* mag, double* phase, unsigned int n)
{
    cartToPolar (re, im, mag, phase, n);
}
// Takes the same path as vMRV_vCartToPolar, so results and aliasing rules are identical.
void vMRV_vCartToPolarFast (const float* re, const float* im, float* mag, float* phase, unsigned int n)
{
    cartToPolar (re, im, mag, phase, n);
}

void vMRV_vPolarToCart (const float* mag, const float* phase, float* re, float* im, unsigned int n)
{
    polarToCart (mag, phase, re, im, n);
}
void vMRV_vPolarToCart (const double* mag, const double* phase, double* re, double* im, unsigned int n)
{
    polarToCart (mag, phase, re, im, n);
}
void vMRV_vRect (const float* mag, const float* phase, float* re, float* im, unsigned int n)
{
    polarToCart (mag, phase, re, im, n);
}
void vMRV_vRect (const double* mag, const double* phase, double* re, double* im, unsigned int n)
{
    polarToCart (mag, phase, re, im, n);
}
void vMRV_vRectFast (const float* mag, const float* phase, float* re, float* im, unsigned int n)
{
    polarToCart (mag, phase, re, im, n);
}

void vMRV_vExpComplex (const float* re, const float* im, float* mag, float* outRe, float* outIm, unsigned int n)
{
    expComplex (re, im, mag, outRe, outIm, n);
}

// For re = 0 and im = π, mag becomes 1, outRe −1 and outIm nearly 0.
void vMRV_vExpComplex (const double* re, const double* im, double* mag, double* outRe, double* outIm, unsigned int n)
{
    expComplex (re, im, mag, outRe, outIm, n);
}
