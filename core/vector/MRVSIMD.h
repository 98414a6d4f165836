#pragma once

#include "MRVTypes.h"

// The kernel interface. Every array operation of the system goes through one
// process-wide object implementing it (vMRV_simdInstance), chosen for the
// processor when the library is loaded. The five builds compute the same
// operations; they differ in register width, in the alignment they test for,
// and in whether a product and a sum are fused into one rounding.
//
// The virtual functions are declared in a fixed slot order; keep it.
// Conventions: inputs, then scalars, then outputs, then the count. Counts stay
// below 2^31. Outputs of element-wise operations may alias an input exactly.
// Nothing allocates, locks, throws or reports an error.
class MRVSIMD
{
public:
    virtual void vBiquadProcess (double* data, unsigned n, const double* coefficients, double* state,
                                 unsigned sections) const = 0;
    virtual void vBiquadProcess (float* data, unsigned n, const float* coefficients, float* state,
                                 unsigned sections) const = 0;

    virtual int getAlignment() const = 0;

    virtual bool getIsAligned (const float* p) const = 0;
    virtual bool getIsAligned (const double* p) const = 0;

    virtual int getNumParallel (const float* typeSelector) const = 0;
    virtual int getNumParallel (const double* typeSelector) const = 0;

    virtual void mean (const float* x, float* out, unsigned n) const = 0;
    virtual void mean (const double* x, double* out, unsigned n) const = 0;

    virtual void meanSq (const float* x, float* out, unsigned n) const = 0;
    virtual void meanSq (const double* x, double* out, unsigned n) const = 0;

    virtual void sumSq (const float* x, float* out, unsigned n) const = 0;
    virtual void sumSq (const double* x, double* out, unsigned n) const = 0;

    virtual void svDiv (float s, const float* x, float* out, unsigned n) const = 0;
    virtual void svDiv (double s, const double* x, double* out, unsigned n) const = 0;

    virtual void vAbs (const float* x, float* out, unsigned n) const = 0;
    virtual void vAbs (const double* x, double* out, unsigned n) const = 0;

    virtual void vAdd (const float* a, float* b, unsigned n) const = 0;
    virtual void vAdd (const double* a, double* b, unsigned n) const = 0;

    virtual void vAdd (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vAdd (const double* a, const double* b, double* out, unsigned n) const = 0;

    virtual void vAddMul (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vAddMul (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;

    virtual void vComplexToReal (const float* z, float* re, float* im, unsigned n) const = 0;
    virtual void vComplexToReal (const double* z, double* re, double* im, unsigned n) const = 0;

    virtual void vComplexToReal (const MRVComplex<float>* z, float* re, float* im, unsigned n) const = 0;
    virtual void vComplexToReal (const MRVComplex<double>* z, double* re, double* im, unsigned n) const = 0;

    virtual void vConv (const float* a, int strideA, const float* f, int strideF, float* out, int strideOut, unsigned n,
                        unsigned taps) const = 0;
    virtual void vConv (const double* a, int strideA, const double* f, int strideF, double* out, int strideOut,
                        unsigned n, unsigned taps) const = 0;

    virtual void vCopySign (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vCopySign (const double* a, const double* b, double* out, unsigned n) const = 0;

    virtual void vCrossfade (const float* a, const float* b, const float* t, float* out, unsigned n) const = 0;
    virtual void vCrossfade (const double* a, const double* b, const double* t, double* out, unsigned n) const = 0;

    virtual void vDiv (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vDiv (const double* a, const double* b, double* out, unsigned n) const = 0;

    virtual void dotProduct (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void dotProduct (const double* a, const double* b, double* out, unsigned n) const = 0;

    virtual void dotProduct2 (const float* a, const float* b, const float* w, float* out1, float* out2,
                              unsigned n) const = 0;
    virtual void dotProduct2 (const double* a, const double* b, const double* w, double* out1, double* out2,
                              unsigned n) const = 0;

    virtual long getDAZFTZMask() const = 0;
    virtual long getCSR() const = 0;
    virtual void setCSR (long value) const = 0;
    virtual void setDAZFTZ (bool on) const = 0;

    virtual void vClip (const float* x, float lo, float hi, float* out, unsigned n) const = 0;
    virtual void vClip (const double* x, double lo, double hi, double* out, unsigned n) const = 0;

    virtual void vClr (float* x, unsigned n) const = 0;
    virtual void vClr (double* x, unsigned n) const = 0;

    virtual void vDownsample (const float* a, int factor, const float* f, unsigned taps, float* out,
                              unsigned n) const = 0;
    virtual void vDownsample (const double* a, int factor, const double* f, unsigned taps, double* out,
                              unsigned n) const = 0;

    virtual void vDownsample2 (const float* a1, const float* a2, int factor, const float* f, unsigned taps, float* out1,
                               float* out2, unsigned n) const = 0;
    virtual void vDownsample2 (const double* a1, const double* a2, int factor, const double* f, unsigned taps,
                               double* out1, double* out2, unsigned n) const = 0;

    virtual void vFill (float* x, float value, unsigned n) const = 0;
    virtual void vFill (double* x, double value, unsigned n) const = 0;

    virtual void vFloor (const float* x, float* out, unsigned n) const = 0;
    virtual void vFloor (const double* x, double* out, unsigned n) const = 0;

    virtual void vFrac (const float* x, float* out, unsigned n) const = 0;
    virtual void vFrac (const double* x, double* out, unsigned n) const = 0;

    virtual void vInterpQuad (const float* table, const float* pos, float* out, unsigned n) const = 0;
    virtual void vInterpQuad (const double* table, const double* pos, double* out, unsigned n) const = 0;

    virtual void vMax (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vMax (const double* a, const double* b, double* out, unsigned n) const = 0;

    virtual void vMaxMag (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vMaxMag (const double* a, const double* b, double* out, unsigned n) const = 0;

    virtual void vMidSide (const float* a, const float* b, float* sum, float* diff, unsigned n, bool halve) const = 0;
    virtual void vMidSide (const double* a, const double* b, double* sum, double* diff, unsigned n,
                           bool halve) const = 0;

    virtual void vMul (const float* a, float* b, unsigned n) const = 0;
    virtual void vMul (const double* a, double* b, unsigned n) const = 0;

    virtual void vMul (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vMul (const double* a, const double* b, double* out, unsigned n) const = 0;

    virtual void vMul (const int* a, const float* b, int* out, unsigned n) const = 0;
    virtual void vMul (const int* a, const double* b, int* out, unsigned n) const = 0;

    virtual void vMulAdd (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vMulAdd (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;

    virtual void vMulMul (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vMulMul (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;

    virtual void vMulMulAdd (const float* a, const float* b, const float* c, const float* d, float* out,
                             unsigned n) const = 0;
    virtual void vMulMulAdd (const double* a, const double* b, const double* c, const double* d, double* out,
                             unsigned n) const = 0;

    virtual void vMulMulSub (const float* a, const float* b, const float* c, const float* d, float* out,
                             unsigned n) const = 0;
    virtual void vMulMulSub (const double* a, const double* b, const double* c, const double* d, double* out,
                             unsigned n) const = 0;

    virtual void vMulSub (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vMulSub (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;

    virtual void vNeg (const float* x, float* out, unsigned n) const = 0;
    virtual void vNeg (const double* x, double* out, unsigned n) const = 0;

    virtual void vPoly (const float* x, const float* coefficients, unsigned count, float* out, unsigned n) const = 0;
    virtual void vPoly (const double* x, const double* coefficients, unsigned count, double* out, unsigned n) const = 0;

    virtual void vRec (const float* x, float* out, unsigned n) const = 0;
    virtual void vRec (const double* x, double* out, unsigned n) const = 0;

    virtual void vsDiv (const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vsDiv (const double* x, double s, double* out, unsigned n) const = 0;

    virtual void vSignSplit (const float* x, float* pos, float* neg, unsigned n, bool magnitude) const = 0;
    virtual void vSignSplit (const double* x, double* pos, double* neg, unsigned n, bool magnitude) const = 0;

    virtual void vSortIndex (const float* x, int* index, unsigned n, bool ascending) const = 0;
    virtual void vSortIndex (const double* x, int* index, unsigned n, bool ascending) const = 0;

    virtual void vSub (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vSub (const double* a, const double* b, double* out, unsigned n) const = 0;

    virtual void vsAdd (const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vsAdd (const double* x, double s, double* out, unsigned n) const = 0;
    virtual void vsAdd (const int* x, int s, int* out, unsigned n) const = 0;

    virtual void vsMul (const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vsMul (const double* x, double s, double* out, unsigned n) const = 0;
    virtual void vsMul (const int* x, int s, int* out, unsigned n) const = 0;

    virtual void vsMulAdd (const float* a, float s, const float* b, float* out, unsigned n) const = 0;
    virtual void vsMulAdd (const double* a, double s, const double* b, double* out, unsigned n) const = 0;

    virtual void vsMulsAdd (const float* x, float s1, float s2, float* out, unsigned n) const = 0;
    virtual void vsMulsAdd (const double* x, double s1, double s2, double* out, unsigned n) const = 0;

    virtual void vsMulsMulAdd (const float* a, float s1, const float* b, float s2, float* out, unsigned n) const = 0;
    virtual void vsMulsMulAdd (const double* a, double s1, const double* b, double s2, double* out,
                               unsigned n) const = 0;

    virtual void vSubMul (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vSubMul (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;

    virtual void vSubsMul (const float* a, const float* b, float s, float* out, unsigned n) const = 0;
    virtual void vSubsMul (const double* a, const double* b, double s, double* out, unsigned n) const = 0;

    virtual void vSq (float* x, unsigned n) const = 0;
    virtual void vSq (double* x, unsigned n) const = 0;

    virtual void vSq (const float* x, float* out, unsigned n) const = 0;
    virtual void vSq (const double* x, double* out, unsigned n) const = 0;

    virtual void vSwap (float* a, float* b, unsigned n) const = 0;
    virtual void vSwap (double* a, double* b, unsigned n) const = 0;

    virtual void vTabi (const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out,
                        unsigned n) const = 0;
    virtual void vTabi (const double* x, double scale, double offset, const double* table, unsigned tableLength,
                        double* out, unsigned n) const = 0;

    virtual void vTabiExtrp (const float* x, float scale, float offset, const float* table, unsigned tableLength,
                             float* out, unsigned n) const = 0;
    virtual void vTabiExtrp (const double* x, double scale, double offset, const double* table, unsigned tableLength,
                             double* out, unsigned n) const = 0;

    virtual void vThreshold (const float* x, float t, float* out, unsigned n) const = 0;
    virtual void vThreshold (const double* x, double t, double* out, unsigned n) const = 0;

    virtual void vThreshSignedConst (const float* x, float t, float c, float* out, unsigned n) const = 0;
    virtual void vThreshSignedConst (const double* x, double t, double c, double* out, unsigned n) const = 0;

    virtual void vSignedThreshold (const float* x, float t, float* out, unsigned n) const = 0;
    virtual void vSignedThreshold (const double* x, double t, double* out, unsigned n) const = 0;

    virtual void vTri (const float* x, float a, float b, float* out, unsigned n) const = 0;
    virtual void vTri (const double* x, double a, double b, double* out, unsigned n) const = 0;

    virtual void vTriNorm (const float* x, float* out, unsigned n) const = 0;
    virtual void vTriNorm (const double* x, double* out, unsigned n) const = 0;

    virtual void zvAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                        float* outIm, unsigned n) const = 0;
    virtual void zvAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe,
                        double* outIm, unsigned n) const = 0;

    virtual void zvMul (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* out,
                        unsigned n) const = 0;
    virtual void zvMul (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* out,
                        unsigned n) const = 0;

    virtual void zvMul (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b,
                        const MRVSplitComplex<float>* out, unsigned n) const = 0;
    virtual void zvMul (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b,
                        const MRVSplitComplex<double>* out, unsigned n) const = 0;

    virtual void zvMul (MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, unsigned n) const = 0;
    virtual void zvMul (MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, unsigned n) const = 0;

    virtual void zvMulAdd (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* acc,
                           unsigned n) const = 0;
    virtual void zvMulAdd (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* acc,
                           unsigned n) const = 0;

    virtual void zvMulAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* accRe,
                           float* accIm, unsigned n) const = 0;
    virtual void zvMulAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* accRe,
                           double* accIm, unsigned n) const = 0;

    virtual void zvMulAdd2 (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im,
                            const float* yRe, const float* yIm, float* acc1Re, float* acc1Im, float* acc2Re,
                            float* acc2Im, unsigned n) const = 0;
    virtual void zvMulAdd2 (const double* x1Re, const double* x1Im, const double* x2Re, const double* x2Im,
                            const double* yRe, const double* yIm, double* acc1Re, double* acc1Im, double* acc2Re,
                            double* acc2Im, unsigned n) const = 0;

    virtual ~MRVSIMD() = default;
};
