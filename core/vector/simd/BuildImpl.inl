// Definitions of one kernel build class: each operation forwards to the one
// kernel template, instantiated for this build's tag. Included by exactly one
// translation unit per build, compiled with that build's instruction-set
// flags, with MRV_BUILD_CLASS and MRV_BUILD_ARCH defined.

namespace
{
using A = MRV_BUILD_ARCH;
using namespace mrv::simd;

// MXCSR: DAZ is bit 6, FTZ bit 15. Two read-modify-write steps, as the
// register's other bits (rounding mode, exception masks) must stay put.
inline void setDAZFTZImpl (bool on)
{
    if (on)
    {
        _mm_setcsr (_mm_getcsr() | 0x0040u);
        _mm_setcsr (_mm_getcsr() | 0x8000u);
    }
    else
    {
        _mm_setcsr (_mm_getcsr() & ~0x0040u);
        _mm_setcsr (_mm_getcsr() & ~0x8000u);
    }
}
} // namespace

void MRV_BUILD_CLASS::vBiquadProcess (double* data, unsigned n, const double* coefficients, double* state,
                                      unsigned sections) const
{
    k::vBiquadProcess<A> (data, n, coefficients, state, sections);
}

void MRV_BUILD_CLASS::vBiquadProcess (float* data, unsigned n, const float* coefficients, float* state,
                                      unsigned sections) const
{
    k::vBiquadProcess<A> (data, n, coefficients, state, sections);
}

int MRV_BUILD_CLASS::getAlignment() const { return A::kAlign; }

bool MRV_BUILD_CLASS::getIsAligned (const float* p) const { return isAligned<A> (p); }

bool MRV_BUILD_CLASS::getIsAligned (const double* p) const { return isAligned<A> (p); }

int MRV_BUILD_CLASS::getNumParallel (const float*) const { return VecN<float, A>::W; }

int MRV_BUILD_CLASS::getNumParallel (const double*) const { return VecN<double, A>::W; }

void MRV_BUILD_CLASS::mean (const float* x, float* out, unsigned n) const { k::mean<A> (x, out, n); }

void MRV_BUILD_CLASS::mean (const double* x, double* out, unsigned n) const { k::mean<A> (x, out, n); }

void MRV_BUILD_CLASS::meanSq (const float* x, float* out, unsigned n) const
{
    sumSq (x, out, n);
    *out = *out / (float) n;
}

void MRV_BUILD_CLASS::meanSq (const double* x, double* out, unsigned n) const
{
    sumSq (x, out, n);
    *out = *out / (double) n;
}

void MRV_BUILD_CLASS::sumSq (const float* x, float* out, unsigned n) const { k::sumSq<A> (x, out, n); }

void MRV_BUILD_CLASS::sumSq (const double* x, double* out, unsigned n) const { k::sumSq<A> (x, out, n); }

void MRV_BUILD_CLASS::svDiv (float s, const float* x, float* out, unsigned n) const { k::svDiv<A> (s, x, out, n); }

void MRV_BUILD_CLASS::svDiv (double s, const double* x, double* out, unsigned n) const { k::svDiv<A> (s, x, out, n); }

void MRV_BUILD_CLASS::vAbs (const float* x, float* out, unsigned n) const { k::vAbs<A> (x, out, n); }

void MRV_BUILD_CLASS::vAbs (const double* x, double* out, unsigned n) const { k::vAbs<A> (x, out, n); }

void MRV_BUILD_CLASS::vAdd (const float* a, float* b, unsigned n) const { k::vAddInPlace<A> (a, b, n); }

void MRV_BUILD_CLASS::vAdd (const double* a, double* b, unsigned n) const { k::vAddInPlace<A> (a, b, n); }

void MRV_BUILD_CLASS::vAdd (const float* a, const float* b, float* out, unsigned n) const { k::vAdd<A> (a, b, out, n); }

void MRV_BUILD_CLASS::vAdd (const double* a, const double* b, double* out, unsigned n) const
{
    k::vAdd<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::vAddMul (const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    k::vAddMul<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vAddMul (const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    k::vAddMul<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vComplexToReal (const float* z, float* re, float* im, unsigned n) const
{
    k::vComplexToReal<A> (z, re, im, n);
}

void MRV_BUILD_CLASS::vComplexToReal (const double* z, double* re, double* im, unsigned n) const
{
    k::vComplexToReal<A> (z, re, im, n);
}

void MRV_BUILD_CLASS::vComplexToReal (const MRVComplex<float>* z, float* re, float* im, unsigned n) const
{
    k::vComplexToReal<A> (reinterpret_cast<const float*> (z), re, im, n);
}

void MRV_BUILD_CLASS::vComplexToReal (const MRVComplex<double>* z, double* re, double* im, unsigned n) const
{
    k::vComplexToReal<A> (reinterpret_cast<const double*> (z), re, im, n);
}

void MRV_BUILD_CLASS::vConv (const float* a, int strideA, const float* f, int strideF, float* out, int strideOut,
                             unsigned n, unsigned taps) const
{
    k::vConv<A> (a, strideA, f, strideF, out, strideOut, n, taps);
}

void MRV_BUILD_CLASS::vConv (const double* a, int strideA, const double* f, int strideF, double* out, int strideOut,
                             unsigned n, unsigned taps) const
{
    k::vConv<A> (a, strideA, f, strideF, out, strideOut, n, taps);
}

void MRV_BUILD_CLASS::vCopySign (const float* a, const float* b, float* out, unsigned n) const
{
    k::vCopySign<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::vCopySign (const double* a, const double* b, double* out, unsigned n) const
{
    k::vCopySign<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::vCrossfade (const float* a, const float* b, const float* t, float* out, unsigned n) const
{
    k::vCrossfade<A> (a, b, t, out, n);
}

void MRV_BUILD_CLASS::vCrossfade (const double* a, const double* b, const double* t, double* out, unsigned n) const
{
    k::vCrossfade<A> (a, b, t, out, n);
}

void MRV_BUILD_CLASS::vDiv (const float* a, const float* b, float* out, unsigned n) const { k::vDiv<A> (a, b, out, n); }

void MRV_BUILD_CLASS::vDiv (const double* a, const double* b, double* out, unsigned n) const
{
    k::vDiv<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::dotProduct (const float* a, const float* b, float* out, unsigned n) const
{
    k::dotProduct<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::dotProduct (const double* a, const double* b, double* out, unsigned n) const
{
    k::dotProduct<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::dotProduct2 (const float* a, const float* b, const float* w, float* out1, float* out2,
                                   unsigned n) const
{
    k::dotProduct2<A> (a, b, w, out1, out2, n);
}

void MRV_BUILD_CLASS::dotProduct2 (const double* a, const double* b, const double* w, double* out1, double* out2,
                                   unsigned n) const
{
    k::dotProduct2<A> (a, b, w, out1, out2, n);
}

long MRV_BUILD_CLASS::getDAZFTZMask() const { return 0x8040; }

long MRV_BUILD_CLASS::getCSR() const { return (long) _mm_getcsr(); }

void MRV_BUILD_CLASS::setCSR (long value) const { _mm_setcsr ((unsigned int) value); }

void MRV_BUILD_CLASS::setDAZFTZ (bool on) const { setDAZFTZImpl (on); }

void MRV_BUILD_CLASS::vClip (const float* x, float lo, float hi, float* out, unsigned n) const
{
    k::vClip<A> (x, lo, hi, out, n);
}

void MRV_BUILD_CLASS::vClip (const double* x, double lo, double hi, double* out, unsigned n) const
{
    k::vClip<A> (x, lo, hi, out, n);
}

void MRV_BUILD_CLASS::vClr (float* x, unsigned n) const { k::vClr<A> (x, n); }

void MRV_BUILD_CLASS::vClr (double* x, unsigned n) const { k::vClr<A> (x, n); }

void MRV_BUILD_CLASS::vDownsample (const float* a, int factor, const float* f, unsigned taps, float* out,
                                   unsigned n) const
{
    k::vDownsample<A> (a, factor, f, taps, out, n);
}

void MRV_BUILD_CLASS::vDownsample (const double* a, int factor, const double* f, unsigned taps, double* out,
                                   unsigned n) const
{
    k::vDownsample<A> (a, factor, f, taps, out, n);
}

void MRV_BUILD_CLASS::vDownsample2 (const float* a1, const float* a2, int factor, const float* f, unsigned taps,
                                    float* out1, float* out2, unsigned n) const
{
    k::vDownsample2<A> (a1, a2, factor, f, taps, out1, out2, n);
}

void MRV_BUILD_CLASS::vDownsample2 (const double* a1, const double* a2, int factor, const double* f, unsigned taps,
                                    double* out1, double* out2, unsigned n) const
{
    k::vDownsample2<A> (a1, a2, factor, f, taps, out1, out2, n);
}

void MRV_BUILD_CLASS::vFill (float* x, float value, unsigned n) const { k::vFill<A> (x, value, n); }

void MRV_BUILD_CLASS::vFill (double* x, double value, unsigned n) const { k::vFill<A> (x, value, n); }

void MRV_BUILD_CLASS::vFloor (const float* x, float* out, unsigned n) const { k::vFloor<A> (x, out, n); }

void MRV_BUILD_CLASS::vFloor (const double* x, double* out, unsigned n) const { k::vFloor<A> (x, out, n); }

void MRV_BUILD_CLASS::vFrac (const float* x, float* out, unsigned n) const { k::vFrac<A> (x, out, n); }

void MRV_BUILD_CLASS::vFrac (const double* x, double* out, unsigned n) const { k::vFrac<A> (x, out, n); }

void MRV_BUILD_CLASS::vInterpQuad (const float* table, const float* pos, float* out, unsigned n) const
{
    k::vInterpQuad<A> (table, pos, out, n);
}

void MRV_BUILD_CLASS::vInterpQuad (const double* table, const double* pos, double* out, unsigned n) const
{
    k::vInterpQuad<A> (table, pos, out, n);
}

void MRV_BUILD_CLASS::vMax (const float* a, const float* b, float* out, unsigned n) const { k::vMax<A> (a, b, out, n); }

void MRV_BUILD_CLASS::vMax (const double* a, const double* b, double* out, unsigned n) const
{
    k::vMax<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::vMaxMag (const float* a, const float* b, float* out, unsigned n) const
{
    k::vMaxMag<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::vMaxMag (const double* a, const double* b, double* out, unsigned n) const
{
    k::vMaxMag<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::vMidSide (const float* a, const float* b, float* sum, float* diff, unsigned n, bool halve) const
{
    k::vMidSide<A> (a, b, sum, diff, n, halve);
}

void MRV_BUILD_CLASS::vMidSide (const double* a, const double* b, double* sum, double* diff, unsigned n,
                                bool halve) const
{
    k::vMidSide<A> (a, b, sum, diff, n, halve);
}

void MRV_BUILD_CLASS::vMul (const float* a, float* b, unsigned n) const { k::vMulInPlace<A> (a, b, n); }

void MRV_BUILD_CLASS::vMul (const double* a, double* b, unsigned n) const { k::vMulInPlace<A> (a, b, n); }

void MRV_BUILD_CLASS::vMul (const float* a, const float* b, float* out, unsigned n) const { k::vMul<A> (a, b, out, n); }

void MRV_BUILD_CLASS::vMul (const double* a, const double* b, double* out, unsigned n) const
{
    k::vMul<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::vMul (const int* a, const float* b, int* out, unsigned n) const { k::vMulInt<A> (a, b, out, n); }

void MRV_BUILD_CLASS::vMul (const int* a, const double* b, int* out, unsigned n) const { k::vMulInt<A> (a, b, out, n); }

void MRV_BUILD_CLASS::vMulAdd (const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    k::vMulAdd<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vMulAdd (const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    k::vMulAdd<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vMulMul (const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    k::vMulMul<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vMulMul (const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    k::vMulMul<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vMulMulAdd (const float* a, const float* b, const float* c, const float* d, float* out,
                                  unsigned n) const
{
    k::vMulMulAdd<A> (a, b, c, d, out, n);
}

void MRV_BUILD_CLASS::vMulMulAdd (const double* a, const double* b, const double* c, const double* d, double* out,
                                  unsigned n) const
{
    k::vMulMulAdd<A> (a, b, c, d, out, n);
}

void MRV_BUILD_CLASS::vMulMulSub (const float* a, const float* b, const float* c, const float* d, float* out,
                                  unsigned n) const
{
    k::vMulMulSub<A> (a, b, c, d, out, n);
}

void MRV_BUILD_CLASS::vMulMulSub (const double* a, const double* b, const double* c, const double* d, double* out,
                                  unsigned n) const
{
    k::vMulMulSub<A> (a, b, c, d, out, n);
}

void MRV_BUILD_CLASS::vMulSub (const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    k::vMulSub<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vMulSub (const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    k::vMulSub<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vNeg (const float* x, float* out, unsigned n) const { k::vNeg<A> (x, out, n); }

void MRV_BUILD_CLASS::vNeg (const double* x, double* out, unsigned n) const { k::vNeg<A> (x, out, n); }

void MRV_BUILD_CLASS::vPoly (const float* x, const float* coefficients, unsigned count, float* out, unsigned n) const
{
    k::vPoly<A> (x, coefficients, count, out, n);
}

void MRV_BUILD_CLASS::vPoly (const double* x, const double* coefficients, unsigned count, double* out, unsigned n) const
{
    k::vPoly<A> (x, coefficients, count, out, n);
}

void MRV_BUILD_CLASS::vRec (const float* x, float* out, unsigned n) const { k::vRec<A> (x, out, n); }

void MRV_BUILD_CLASS::vRec (const double* x, double* out, unsigned n) const { k::vRec<A> (x, out, n); }

void MRV_BUILD_CLASS::vsDiv (const float* x, float s, float* out, unsigned n) const { k::vsDiv<A> (x, s, out, n); }

void MRV_BUILD_CLASS::vsDiv (const double* x, double s, double* out, unsigned n) const { k::vsDiv<A> (x, s, out, n); }

void MRV_BUILD_CLASS::vSignSplit (const float* x, float* pos, float* neg, unsigned n, bool magnitude) const
{
    k::vSignSplit<A> (x, pos, neg, n, magnitude);
}

void MRV_BUILD_CLASS::vSignSplit (const double* x, double* pos, double* neg, unsigned n, bool magnitude) const
{
    k::vSignSplit<A> (x, pos, neg, n, magnitude);
}

void MRV_BUILD_CLASS::vSortIndex (const float* x, int* index, unsigned n, bool ascending) const
{
    k::vSortIndex<A> (x, index, n, ascending);
}

void MRV_BUILD_CLASS::vSortIndex (const double* x, int* index, unsigned n, bool ascending) const
{
    k::vSortIndex<A> (x, index, n, ascending);
}

void MRV_BUILD_CLASS::vSub (const float* a, const float* b, float* out, unsigned n) const { k::vSub<A> (a, b, out, n); }

void MRV_BUILD_CLASS::vSub (const double* a, const double* b, double* out, unsigned n) const
{
    k::vSub<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::vsAdd (const float* x, float s, float* out, unsigned n) const { k::vsAdd<A> (x, s, out, n); }

void MRV_BUILD_CLASS::vsAdd (const double* x, double s, double* out, unsigned n) const { k::vsAdd<A> (x, s, out, n); }

void MRV_BUILD_CLASS::vsAdd (const int* x, int s, int* out, unsigned n) const { k::vsAddInt<A> (x, s, out, n); }

void MRV_BUILD_CLASS::vsMul (const float* x, float s, float* out, unsigned n) const { k::vsMul<A> (x, s, out, n); }

void MRV_BUILD_CLASS::vsMul (const double* x, double s, double* out, unsigned n) const { k::vsMul<A> (x, s, out, n); }

void MRV_BUILD_CLASS::vsMul (const int* x, int s, int* out, unsigned n) const { k::vsMulInt<A> (x, s, out, n); }

void MRV_BUILD_CLASS::vsMulAdd (const float* a, float s, const float* b, float* out, unsigned n) const
{
    k::vsMulAdd<A> (a, s, b, out, n);
}

void MRV_BUILD_CLASS::vsMulAdd (const double* a, double s, const double* b, double* out, unsigned n) const
{
    k::vsMulAdd<A> (a, s, b, out, n);
}

void MRV_BUILD_CLASS::vsMulsAdd (const float* x, float s1, float s2, float* out, unsigned n) const
{
    k::vsMulsAdd<A> (x, s1, s2, out, n);
}

void MRV_BUILD_CLASS::vsMulsAdd (const double* x, double s1, double s2, double* out, unsigned n) const
{
    k::vsMulsAdd<A> (x, s1, s2, out, n);
}

void MRV_BUILD_CLASS::vsMulsMulAdd (const float* a, float s1, const float* b, float s2, float* out, unsigned n) const
{
    k::vsMulsMulAdd<A> (a, s1, b, s2, out, n);
}

void MRV_BUILD_CLASS::vsMulsMulAdd (const double* a, double s1, const double* b, double s2, double* out,
                                    unsigned n) const
{
    k::vsMulsMulAdd<A> (a, s1, b, s2, out, n);
}

void MRV_BUILD_CLASS::vSubMul (const float* a, const float* b, const float* c, float* out, unsigned n) const
{
    k::vSubMul<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vSubMul (const double* a, const double* b, const double* c, double* out, unsigned n) const
{
    k::vSubMul<A> (a, b, c, out, n);
}

void MRV_BUILD_CLASS::vSubsMul (const float* a, const float* b, float s, float* out, unsigned n) const
{
    k::vSubsMul<A> (a, b, s, out, n);
}

void MRV_BUILD_CLASS::vSubsMul (const double* a, const double* b, double s, double* out, unsigned n) const
{
    k::vSubsMul<A> (a, b, s, out, n);
}

void MRV_BUILD_CLASS::vSq (float* x, unsigned n) const { k::vSqInPlace<A> (x, n); }

void MRV_BUILD_CLASS::vSq (double* x, unsigned n) const { k::vSqInPlace<A> (x, n); }

void MRV_BUILD_CLASS::vSq (const float* x, float* out, unsigned n) const { k::vSq<A> (x, out, n); }

void MRV_BUILD_CLASS::vSq (const double* x, double* out, unsigned n) const { k::vSq<A> (x, out, n); }

void MRV_BUILD_CLASS::vSwap (float* a, float* b, unsigned n) const { k::vSwap<A> (a, b, n); }

void MRV_BUILD_CLASS::vSwap (double* a, double* b, unsigned n) const { k::vSwap<A> (a, b, n); }

void MRV_BUILD_CLASS::vTabi (const float* x, float scale, float offset, const float* table, unsigned tableLength,
                             float* out, unsigned n) const
{
    k::vTabi<A> (x, scale, offset, table, tableLength, out, n);
}

void MRV_BUILD_CLASS::vTabi (const double* x, double scale, double offset, const double* table, unsigned tableLength,
                             double* out, unsigned n) const
{
    k::vTabi<A> (x, scale, offset, table, tableLength, out, n);
}

void MRV_BUILD_CLASS::vTabiExtrp (const float* x, float scale, float offset, const float* table, unsigned tableLength,
                                  float* out, unsigned n) const
{
    k::vTabiExtrp<A> (x, scale, offset, table, tableLength, out, n);
}

void MRV_BUILD_CLASS::vTabiExtrp (const double* x, double scale, double offset, const double* table,
                                  unsigned tableLength, double* out, unsigned n) const
{
    k::vTabiExtrp<A> (x, scale, offset, table, tableLength, out, n);
}

void MRV_BUILD_CLASS::vThreshold (const float* x, float t, float* out, unsigned n) const
{
    k::vThreshold<A> (x, t, out, n);
}

void MRV_BUILD_CLASS::vThreshold (const double* x, double t, double* out, unsigned n) const
{
    k::vThreshold<A> (x, t, out, n);
}

void MRV_BUILD_CLASS::vThreshSignedConst (const float* x, float t, float c, float* out, unsigned n) const
{
    k::vThreshSignedConst<A> (x, t, c, out, n);
}

void MRV_BUILD_CLASS::vThreshSignedConst (const double* x, double t, double c, double* out, unsigned n) const
{
    k::vThreshSignedConst<A> (x, t, c, out, n);
}

void MRV_BUILD_CLASS::vSignedThreshold (const float* x, float t, float* out, unsigned n) const
{
    k::vSignedThreshold<A> (x, t, out, n);
}

void MRV_BUILD_CLASS::vSignedThreshold (const double* x, double t, double* out, unsigned n) const
{
    k::vSignedThreshold<A> (x, t, out, n);
}

void MRV_BUILD_CLASS::vTri (const float* x, float a, float b, float* out, unsigned n) const
{
    k::vTri<A> (x, a, b, out, n);
}

void MRV_BUILD_CLASS::vTri (const double* x, double a, double b, double* out, unsigned n) const
{
    k::vTri<A> (x, a, b, out, n);
}

void MRV_BUILD_CLASS::vTriNorm (const float* x, float* out, unsigned n) const { k::vTriNorm<A> (x, out, n); }

void MRV_BUILD_CLASS::vTriNorm (const double* x, double* out, unsigned n) const { k::vTriNorm<A> (x, out, n); }

void MRV_BUILD_CLASS::zvAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                             float* outIm, unsigned n) const
{
    k::zvAdd<A> (aRe, aIm, bRe, bIm, outRe, outIm, n);
}

void MRV_BUILD_CLASS::zvAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe,
                             double* outIm, unsigned n) const
{
    k::zvAdd<A> (aRe, aIm, bRe, bIm, outRe, outIm, n);
}

void MRV_BUILD_CLASS::zvMul (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* out,
                             unsigned n) const
{
    k::zvMul<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::zvMul (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* out,
                             unsigned n) const
{
    k::zvMul<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::zvMul (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b,
                             const MRVSplitComplex<float>* out, unsigned n) const
{
    k::zvMulSplit<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::zvMul (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b,
                             const MRVSplitComplex<double>* out, unsigned n) const
{
    k::zvMulSplit<A> (a, b, out, n);
}

void MRV_BUILD_CLASS::zvMul (MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, unsigned n) const
{
    k::zvMulSplitInPlace<A> (a, b, n);
}

void MRV_BUILD_CLASS::zvMul (MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, unsigned n) const
{
    k::zvMulSplitInPlace<A> (a, b, n);
}

void MRV_BUILD_CLASS::zvMulAdd (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* acc,
                                unsigned n) const
{
    k::zvMulAdd<A> (a, b, acc, n);
}

void MRV_BUILD_CLASS::zvMulAdd (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* acc,
                                unsigned n) const
{
    k::zvMulAdd<A> (a, b, acc, n);
}

void MRV_BUILD_CLASS::zvMulAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* accRe,
                                float* accIm, unsigned n) const
{
    k::zvMulAddSplit<A> (aRe, aIm, bRe, bIm, accRe, accIm, n);
}

void MRV_BUILD_CLASS::zvMulAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                                double* accRe, double* accIm, unsigned n) const
{
    k::zvMulAddSplit<A> (aRe, aIm, bRe, bIm, accRe, accIm, n);
}

void MRV_BUILD_CLASS::zvMulAdd2 (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im,
                                 const float* yRe, const float* yIm, float* acc1Re, float* acc1Im, float* acc2Re,
                                 float* acc2Im, unsigned n) const
{
    k::zvMulAdd2<A> (x1Re, x1Im, x2Re, x2Im, yRe, yIm, acc1Re, acc1Im, acc2Re, acc2Im, n);
}

void MRV_BUILD_CLASS::zvMulAdd2 (const double* x1Re, const double* x1Im, const double* x2Re, const double* x2Im,
                                 const double* yRe, const double* yIm, double* acc1Re, double* acc1Im, double* acc2Re,
                                 double* acc2Im, unsigned n) const
{
    k::zvMulAdd2<A> (x1Re, x1Im, x2Re, x2Im, yRe, yIm, acc1Re, acc1Im, acc2Re, acc2Im, n);
}
