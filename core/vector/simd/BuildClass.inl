// Declaration of one kernel build class. Included by MRVSIMDBuilds.h once per
// build with MRV_BUILD_CLASS set to the class name; every build overrides
// every operation of the interface and has no data of its own.

class MRV_BUILD_CLASS final : public MRVSIMD
{
public:
    void vBiquadProcess (double* data, unsigned n, const double* coefficients, double* state,
                         unsigned sections) const override;
    void vBiquadProcess (float* data, unsigned n, const float* coefficients, float* state,
                         unsigned sections) const override;

    int getAlignment() const override;

    bool getIsAligned (const float* p) const override;
    bool getIsAligned (const double* p) const override;

    int getNumParallel (const float* typeSelector) const override;
    int getNumParallel (const double* typeSelector) const override;

    void mean (const float* x, float* out, unsigned n) const override;
    void mean (const double* x, double* out, unsigned n) const override;

    void meanSq (const float* x, float* out, unsigned n) const override;
    void meanSq (const double* x, double* out, unsigned n) const override;

    void sumSq (const float* x, float* out, unsigned n) const override;
    void sumSq (const double* x, double* out, unsigned n) const override;

    void svDiv (float s, const float* x, float* out, unsigned n) const override;
    void svDiv (double s, const double* x, double* out, unsigned n) const override;

    void vAbs (const float* x, float* out, unsigned n) const override;
    void vAbs (const double* x, double* out, unsigned n) const override;

    void vAdd (const float* a, float* b, unsigned n) const override;
    void vAdd (const double* a, double* b, unsigned n) const override;

    void vAdd (const float* a, const float* b, float* out, unsigned n) const override;
    void vAdd (const double* a, const double* b, double* out, unsigned n) const override;

    void vAddMul (const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vAddMul (const double* a, const double* b, const double* c, double* out, unsigned n) const override;

    void vComplexToReal (const float* z, float* re, float* im, unsigned n) const override;
    void vComplexToReal (const double* z, double* re, double* im, unsigned n) const override;

    void vComplexToReal (const MRVComplex<float>* z, float* re, float* im, unsigned n) const override;
    void vComplexToReal (const MRVComplex<double>* z, double* re, double* im, unsigned n) const override;

    void vConv (const float* a, int strideA, const float* f, int strideF, float* out, int strideOut, unsigned n,
                unsigned taps) const override;
    void vConv (const double* a, int strideA, const double* f, int strideF, double* out, int strideOut, unsigned n,
                unsigned taps) const override;

    void vCopySign (const float* a, const float* b, float* out, unsigned n) const override;
    void vCopySign (const double* a, const double* b, double* out, unsigned n) const override;

    void vCrossfade (const float* a, const float* b, const float* t, float* out, unsigned n) const override;
    void vCrossfade (const double* a, const double* b, const double* t, double* out, unsigned n) const override;

    void vDiv (const float* a, const float* b, float* out, unsigned n) const override;
    void vDiv (const double* a, const double* b, double* out, unsigned n) const override;

    void dotProduct (const float* a, const float* b, float* out, unsigned n) const override;
    void dotProduct (const double* a, const double* b, double* out, unsigned n) const override;

    void dotProduct2 (const float* a, const float* b, const float* w, float* out1, float* out2,
                      unsigned n) const override;
    void dotProduct2 (const double* a, const double* b, const double* w, double* out1, double* out2,
                      unsigned n) const override;

    long getDAZFTZMask() const override;
    long getCSR() const override;
    void setCSR (long value) const override;
    void setDAZFTZ (bool on) const override;

    void vClip (const float* x, float lo, float hi, float* out, unsigned n) const override;
    void vClip (const double* x, double lo, double hi, double* out, unsigned n) const override;

    void vClr (float* x, unsigned n) const override;
    void vClr (double* x, unsigned n) const override;

    void vDownsample (const float* a, int factor, const float* f, unsigned taps, float* out, unsigned n) const override;
    void vDownsample (const double* a, int factor, const double* f, unsigned taps, double* out,
                      unsigned n) const override;

    void vDownsample2 (const float* a1, const float* a2, int factor, const float* f, unsigned taps, float* out1,
                       float* out2, unsigned n) const override;
    void vDownsample2 (const double* a1, const double* a2, int factor, const double* f, unsigned taps, double* out1,
                       double* out2, unsigned n) const override;

    void vFill (float* x, float value, unsigned n) const override;
    void vFill (double* x, double value, unsigned n) const override;

    void vFloor (const float* x, float* out, unsigned n) const override;
    void vFloor (const double* x, double* out, unsigned n) const override;

    void vFrac (const float* x, float* out, unsigned n) const override;
    void vFrac (const double* x, double* out, unsigned n) const override;

    void vInterpQuad (const float* table, const float* pos, float* out, unsigned n) const override;
    void vInterpQuad (const double* table, const double* pos, double* out, unsigned n) const override;

    void vMax (const float* a, const float* b, float* out, unsigned n) const override;
    void vMax (const double* a, const double* b, double* out, unsigned n) const override;

    void vMaxMag (const float* a, const float* b, float* out, unsigned n) const override;
    void vMaxMag (const double* a, const double* b, double* out, unsigned n) const override;

    void vMidSide (const float* a, const float* b, float* sum, float* diff, unsigned n, bool halve) const override;
    void vMidSide (const double* a, const double* b, double* sum, double* diff, unsigned n, bool halve) const override;

    void vMul (const float* a, float* b, unsigned n) const override;
    void vMul (const double* a, double* b, unsigned n) const override;

    void vMul (const float* a, const float* b, float* out, unsigned n) const override;
    void vMul (const double* a, const double* b, double* out, unsigned n) const override;

    void vMul (const int* a, const float* b, int* out, unsigned n) const override;
    void vMul (const int* a, const double* b, int* out, unsigned n) const override;

    void vMulAdd (const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vMulAdd (const double* a, const double* b, const double* c, double* out, unsigned n) const override;

    void vMulMul (const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vMulMul (const double* a, const double* b, const double* c, double* out, unsigned n) const override;

    void vMulMulAdd (const float* a, const float* b, const float* c, const float* d, float* out,
                     unsigned n) const override;
    void vMulMulAdd (const double* a, const double* b, const double* c, const double* d, double* out,
                     unsigned n) const override;

    void vMulMulSub (const float* a, const float* b, const float* c, const float* d, float* out,
                     unsigned n) const override;
    void vMulMulSub (const double* a, const double* b, const double* c, const double* d, double* out,
                     unsigned n) const override;

    void vMulSub (const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vMulSub (const double* a, const double* b, const double* c, double* out, unsigned n) const override;

    void vNeg (const float* x, float* out, unsigned n) const override;
    void vNeg (const double* x, double* out, unsigned n) const override;

    void vPoly (const float* x, const float* coefficients, unsigned count, float* out, unsigned n) const override;
    void vPoly (const double* x, const double* coefficients, unsigned count, double* out, unsigned n) const override;

    void vRec (const float* x, float* out, unsigned n) const override;
    void vRec (const double* x, double* out, unsigned n) const override;

    void vsDiv (const float* x, float s, float* out, unsigned n) const override;
    void vsDiv (const double* x, double s, double* out, unsigned n) const override;

    void vSignSplit (const float* x, float* pos, float* neg, unsigned n, bool magnitude) const override;
    void vSignSplit (const double* x, double* pos, double* neg, unsigned n, bool magnitude) const override;

    void vSortIndex (const float* x, int* index, unsigned n, bool ascending) const override;
    void vSortIndex (const double* x, int* index, unsigned n, bool ascending) const override;

    void vSub (const float* a, const float* b, float* out, unsigned n) const override;
    void vSub (const double* a, const double* b, double* out, unsigned n) const override;

    void vsAdd (const float* x, float s, float* out, unsigned n) const override;
    void vsAdd (const double* x, double s, double* out, unsigned n) const override;
    void vsAdd (const int* x, int s, int* out, unsigned n) const override;

    void vsMul (const float* x, float s, float* out, unsigned n) const override;
    void vsMul (const double* x, double s, double* out, unsigned n) const override;
    void vsMul (const int* x, int s, int* out, unsigned n) const override;

    void vsMulAdd (const float* a, float s, const float* b, float* out, unsigned n) const override;
    void vsMulAdd (const double* a, double s, const double* b, double* out, unsigned n) const override;

    void vsMulsAdd (const float* x, float s1, float s2, float* out, unsigned n) const override;
    void vsMulsAdd (const double* x, double s1, double s2, double* out, unsigned n) const override;

    void vsMulsMulAdd (const float* a, float s1, const float* b, float s2, float* out, unsigned n) const override;
    void vsMulsMulAdd (const double* a, double s1, const double* b, double s2, double* out, unsigned n) const override;

    void vSubMul (const float* a, const float* b, const float* c, float* out, unsigned n) const override;
    void vSubMul (const double* a, const double* b, const double* c, double* out, unsigned n) const override;

    void vSubsMul (const float* a, const float* b, float s, float* out, unsigned n) const override;
    void vSubsMul (const double* a, const double* b, double s, double* out, unsigned n) const override;

    void vSq (float* x, unsigned n) const override;
    void vSq (double* x, unsigned n) const override;

    void vSq (const float* x, float* out, unsigned n) const override;
    void vSq (const double* x, double* out, unsigned n) const override;

    void vSwap (float* a, float* b, unsigned n) const override;
    void vSwap (double* a, double* b, unsigned n) const override;

    void vTabi (const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out,
                unsigned n) const override;
    void vTabi (const double* x, double scale, double offset, const double* table, unsigned tableLength, double* out,
                unsigned n) const override;

    void vTabiExtrp (const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out,
                     unsigned n) const override;
    void vTabiExtrp (const double* x, double scale, double offset, const double* table, unsigned tableLength,
                     double* out, unsigned n) const override;

    void vThreshold (const float* x, float t, float* out, unsigned n) const override;
    void vThreshold (const double* x, double t, double* out, unsigned n) const override;

    void vThreshSignedConst (const float* x, float t, float c, float* out, unsigned n) const override;
    void vThreshSignedConst (const double* x, double t, double c, double* out, unsigned n) const override;

    void vSignedThreshold (const float* x, float t, float* out, unsigned n) const override;
    void vSignedThreshold (const double* x, double t, double* out, unsigned n) const override;

    void vTri (const float* x, float a, float b, float* out, unsigned n) const override;
    void vTri (const double* x, double a, double b, double* out, unsigned n) const override;

    void vTriNorm (const float* x, float* out, unsigned n) const override;
    void vTriNorm (const double* x, double* out, unsigned n) const override;

    void zvAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe, float* outIm,
                unsigned n) const override;
    void zvAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe,
                double* outIm, unsigned n) const override;

    void zvMul (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* out,
                unsigned n) const override;
    void zvMul (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* out,
                unsigned n) const override;

    void zvMul (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, const MRVSplitComplex<float>* out,
                unsigned n) const override;
    void zvMul (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, const MRVSplitComplex<double>* out,
                unsigned n) const override;

    void zvMul (MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, unsigned n) const override;
    void zvMul (MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, unsigned n) const override;

    void zvMulAdd (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* acc,
                   unsigned n) const override;
    void zvMulAdd (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* acc,
                   unsigned n) const override;

    void zvMulAdd (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* accRe, float* accIm,
                   unsigned n) const override;
    void zvMulAdd (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* accRe,
                   double* accIm, unsigned n) const override;

    void zvMulAdd2 (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im, const float* yRe,
                    const float* yIm, float* acc1Re, float* acc1Im, float* acc2Re, float* acc2Im,
                    unsigned n) const override;
    void zvMulAdd2 (const double* x1Re, const double* x1Im, const double* x2Re, const double* x2Im, const double* yRe,
                    const double* yIm, double* acc1Re, double* acc1Im, double* acc2Re, double* acc2Im,
                    unsigned n) const override;
};
