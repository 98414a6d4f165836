// The kernel interface, one line per virtual function in slot order (keep
// the order: it is the interface's layout). Included with MRV_SIMD_OP defined
// as what the includer needs of each operation:
//
//   MRV_SIMD_OP (result, name, (parameters), kernel, (arguments))
//
// MRVSIMD.h declares each as a pure virtual const member, every build class
// overrides it, and each build's definition forwards to kernel<Arch>
// (arguments), the one kernel template instantiated for that build's tag. A
// new operation is one line here plus its kernel template.
//
// A row stands for one operation; float and double overloads are separate
// rows, float first except for vBiquadProcess.

MRV_SIMD_OP (void, vBiquadProcess,
             (double* data, unsigned n, const double* coefficients, double* state, unsigned sections),
             k::vBiquadProcess, (data, n, coefficients, state, sections))
MRV_SIMD_OP (void, vBiquadProcess,
             (float* data, unsigned n, const float* coefficients, float* state, unsigned sections), k::vBiquadProcess,
             (data, n, coefficients, state, sections))

MRV_SIMD_OP (int, getAlignment, (), k::alignment, ())

MRV_SIMD_OP (bool, getIsAligned, (const float* p), k::isAlignedTo, (p))
MRV_SIMD_OP (bool, getIsAligned, (const double* p), k::isAlignedTo, (p))

MRV_SIMD_OP (int, getNumParallel, (const float* typeSelector), k::lanes, (typeSelector))
MRV_SIMD_OP (int, getNumParallel, (const double* typeSelector), k::lanes, (typeSelector))

MRV_SIMD_OP (void, mean, (const float* x, float* out, unsigned n), k::mean, (x, out, n))
MRV_SIMD_OP (void, mean, (const double* x, double* out, unsigned n), k::mean, (x, out, n))

MRV_SIMD_OP (void, meanSq, (const float* x, float* out, unsigned n), k::meanSq, (x, out, n))
MRV_SIMD_OP (void, meanSq, (const double* x, double* out, unsigned n), k::meanSq, (x, out, n))

MRV_SIMD_OP (void, sumSq, (const float* x, float* out, unsigned n), k::sumSq, (x, out, n))
MRV_SIMD_OP (void, sumSq, (const double* x, double* out, unsigned n), k::sumSq, (x, out, n))

MRV_SIMD_OP (void, svDiv, (float s, const float* x, float* out, unsigned n), k::svDiv, (s, x, out, n))
MRV_SIMD_OP (void, svDiv, (double s, const double* x, double* out, unsigned n), k::svDiv, (s, x, out, n))

MRV_SIMD_OP (void, vAbs, (const float* x, float* out, unsigned n), k::vAbs, (x, out, n))
MRV_SIMD_OP (void, vAbs, (const double* x, double* out, unsigned n), k::vAbs, (x, out, n))

MRV_SIMD_OP (void, vAdd, (const float* a, float* b, unsigned n), k::vAddInPlace, (a, b, n))
MRV_SIMD_OP (void, vAdd, (const double* a, double* b, unsigned n), k::vAddInPlace, (a, b, n))

MRV_SIMD_OP (void, vAdd, (const float* a, const float* b, float* out, unsigned n), k::vAdd, (a, b, out, n))
MRV_SIMD_OP (void, vAdd, (const double* a, const double* b, double* out, unsigned n), k::vAdd, (a, b, out, n))

MRV_SIMD_OP (void, vAddMul, (const float* a, const float* b, const float* c, float* out, unsigned n), k::vAddMul,
             (a, b, c, out, n))
MRV_SIMD_OP (void, vAddMul, (const double* a, const double* b, const double* c, double* out, unsigned n), k::vAddMul,
             (a, b, c, out, n))

MRV_SIMD_OP (void, vComplexToReal, (const float* z, float* re, float* im, unsigned n), k::vComplexToReal,
             (z, re, im, n))
MRV_SIMD_OP (void, vComplexToReal, (const double* z, double* re, double* im, unsigned n), k::vComplexToReal,
             (z, re, im, n))

MRV_SIMD_OP (void, vComplexToReal, (const MRVComplex<float>* z, float* re, float* im, unsigned n), k::vComplexToReal,
             (reinterpret_cast<const float*> (z), re, im, n))
MRV_SIMD_OP (void, vComplexToReal, (const MRVComplex<double>* z, double* re, double* im, unsigned n), k::vComplexToReal,
             (reinterpret_cast<const double*> (z), re, im, n))

MRV_SIMD_OP (void, vConv,
             (const float* a, int strideA, const float* f, int strideF, float* out, int strideOut, unsigned n,
              unsigned taps),
             k::vConv, (a, strideA, f, strideF, out, strideOut, n, taps))
MRV_SIMD_OP (void, vConv,
             (const double* a, int strideA, const double* f, int strideF, double* out, int strideOut, unsigned n,
              unsigned taps),
             k::vConv, (a, strideA, f, strideF, out, strideOut, n, taps))

MRV_SIMD_OP (void, vCopySign, (const float* a, const float* b, float* out, unsigned n), k::vCopySign, (a, b, out, n))
MRV_SIMD_OP (void, vCopySign, (const double* a, const double* b, double* out, unsigned n), k::vCopySign, (a, b, out, n))

MRV_SIMD_OP (void, vCrossfade, (const float* a, const float* b, const float* t, float* out, unsigned n), k::vCrossfade,
             (a, b, t, out, n))
MRV_SIMD_OP (void, vCrossfade, (const double* a, const double* b, const double* t, double* out, unsigned n),
             k::vCrossfade, (a, b, t, out, n))

MRV_SIMD_OP (void, vDiv, (const float* a, const float* b, float* out, unsigned n), k::vDiv, (a, b, out, n))
MRV_SIMD_OP (void, vDiv, (const double* a, const double* b, double* out, unsigned n), k::vDiv, (a, b, out, n))

MRV_SIMD_OP (void, dotProduct, (const float* a, const float* b, float* out, unsigned n), k::dotProduct, (a, b, out, n))
MRV_SIMD_OP (void, dotProduct, (const double* a, const double* b, double* out, unsigned n), k::dotProduct,
             (a, b, out, n))

MRV_SIMD_OP (void, dotProduct2, (const float* a, const float* b, const float* w, float* out1, float* out2, unsigned n),
             k::dotProduct2, (a, b, w, out1, out2, n))
MRV_SIMD_OP (void, dotProduct2,
             (const double* a, const double* b, const double* w, double* out1, double* out2, unsigned n),
             k::dotProduct2, (a, b, w, out1, out2, n))

MRV_SIMD_OP (long, getDAZFTZMask, (), k::dazftzMask, ())
MRV_SIMD_OP (long, getCSR, (), k::getCSR, ())
MRV_SIMD_OP (void, setCSR, (long value), k::setCSR, (value))
MRV_SIMD_OP (void, setDAZFTZ, (bool on), k::setDAZFTZ, (on))

MRV_SIMD_OP (void, vClip, (const float* x, float lo, float hi, float* out, unsigned n), k::vClip, (x, lo, hi, out, n))
MRV_SIMD_OP (void, vClip, (const double* x, double lo, double hi, double* out, unsigned n), k::vClip,
             (x, lo, hi, out, n))

MRV_SIMD_OP (void, vClr, (float* x, unsigned n), k::vClr, (x, n))
MRV_SIMD_OP (void, vClr, (double* x, unsigned n), k::vClr, (x, n))

MRV_SIMD_OP (void, vDownsample, (const float* a, int factor, const float* f, unsigned taps, float* out, unsigned n),
             k::vDownsample, (a, factor, f, taps, out, n))
MRV_SIMD_OP (void, vDownsample, (const double* a, int factor, const double* f, unsigned taps, double* out, unsigned n),
             k::vDownsample, (a, factor, f, taps, out, n))

MRV_SIMD_OP (void, vDownsample2,
             (const float* a1, const float* a2, int factor, const float* f, unsigned taps, float* out1, float* out2,
              unsigned n),
             k::vDownsample2, (a1, a2, factor, f, taps, out1, out2, n))
MRV_SIMD_OP (void, vDownsample2,
             (const double* a1, const double* a2, int factor, const double* f, unsigned taps, double* out1,
              double* out2, unsigned n),
             k::vDownsample2, (a1, a2, factor, f, taps, out1, out2, n))

MRV_SIMD_OP (void, vUpsamplePolyphase,
             (const float* x, unsigned factor, const float* table, unsigned rows, float* out, unsigned frames),
             k::vUpsamplePolyphase, (x, factor, table, rows, out, frames))
MRV_SIMD_OP (void, vUpsamplePolyphase,
             (const double* x, unsigned factor, const double* table, unsigned rows, double* out, unsigned frames),
             k::vUpsamplePolyphase, (x, factor, table, rows, out, frames))

MRV_SIMD_OP (void, vFill, (float* x, float value, unsigned n), k::vFill, (x, value, n))
MRV_SIMD_OP (void, vFill, (double* x, double value, unsigned n), k::vFill, (x, value, n))

MRV_SIMD_OP (void, vFloor, (const float* x, float* out, unsigned n), k::vFloor, (x, out, n))
MRV_SIMD_OP (void, vFloor, (const double* x, double* out, unsigned n), k::vFloor, (x, out, n))

MRV_SIMD_OP (void, vFrac, (const float* x, float* out, unsigned n), k::vFrac, (x, out, n))
MRV_SIMD_OP (void, vFrac, (const double* x, double* out, unsigned n), k::vFrac, (x, out, n))

MRV_SIMD_OP (void, vInterpQuad, (const float* table, const float* pos, float* out, unsigned n), k::vInterpQuad,
             (table, pos, out, n))
MRV_SIMD_OP (void, vInterpQuad, (const double* table, const double* pos, double* out, unsigned n), k::vInterpQuad,
             (table, pos, out, n))

MRV_SIMD_OP (void, vMax, (const float* a, const float* b, float* out, unsigned n), k::vMax, (a, b, out, n))
MRV_SIMD_OP (void, vMax, (const double* a, const double* b, double* out, unsigned n), k::vMax, (a, b, out, n))

MRV_SIMD_OP (void, vMaxMag, (const float* a, const float* b, float* out, unsigned n), k::vMaxMag, (a, b, out, n))
MRV_SIMD_OP (void, vMaxMag, (const double* a, const double* b, double* out, unsigned n), k::vMaxMag, (a, b, out, n))

MRV_SIMD_OP (void, vMidSide, (const float* a, const float* b, float* sum, float* diff, unsigned n, bool halve),
             k::vMidSide, (a, b, sum, diff, n, halve))
MRV_SIMD_OP (void, vMidSide, (const double* a, const double* b, double* sum, double* diff, unsigned n, bool halve),
             k::vMidSide, (a, b, sum, diff, n, halve))

MRV_SIMD_OP (void, vMul, (const float* a, float* b, unsigned n), k::vMulInPlace, (a, b, n))
MRV_SIMD_OP (void, vMul, (const double* a, double* b, unsigned n), k::vMulInPlace, (a, b, n))

MRV_SIMD_OP (void, vMul, (const float* a, const float* b, float* out, unsigned n), k::vMul, (a, b, out, n))
MRV_SIMD_OP (void, vMul, (const double* a, const double* b, double* out, unsigned n), k::vMul, (a, b, out, n))

MRV_SIMD_OP (void, vMul, (const int* a, const float* b, int* out, unsigned n), k::vMulInt, (a, b, out, n))
MRV_SIMD_OP (void, vMul, (const int* a, const double* b, int* out, unsigned n), k::vMulInt, (a, b, out, n))

MRV_SIMD_OP (void, vMulAdd, (const float* a, const float* b, const float* c, float* out, unsigned n), k::vMulAdd,
             (a, b, c, out, n))
MRV_SIMD_OP (void, vMulAdd, (const double* a, const double* b, const double* c, double* out, unsigned n), k::vMulAdd,
             (a, b, c, out, n))

MRV_SIMD_OP (void, vMulMul, (const float* a, const float* b, const float* c, float* out, unsigned n), k::vMulMul,
             (a, b, c, out, n))
MRV_SIMD_OP (void, vMulMul, (const double* a, const double* b, const double* c, double* out, unsigned n), k::vMulMul,
             (a, b, c, out, n))

MRV_SIMD_OP (void, vMulMulAdd, (const float* a, const float* b, const float* c, const float* d, float* out, unsigned n),
             k::vMulMulAdd, (a, b, c, d, out, n))
MRV_SIMD_OP (void, vMulMulAdd,
             (const double* a, const double* b, const double* c, const double* d, double* out, unsigned n),
             k::vMulMulAdd, (a, b, c, d, out, n))

MRV_SIMD_OP (void, vMulMulSub, (const float* a, const float* b, const float* c, const float* d, float* out, unsigned n),
             k::vMulMulSub, (a, b, c, d, out, n))
MRV_SIMD_OP (void, vMulMulSub,
             (const double* a, const double* b, const double* c, const double* d, double* out, unsigned n),
             k::vMulMulSub, (a, b, c, d, out, n))

MRV_SIMD_OP (void, vMulSub, (const float* a, const float* b, const float* c, float* out, unsigned n), k::vMulSub,
             (a, b, c, out, n))
MRV_SIMD_OP (void, vMulSub, (const double* a, const double* b, const double* c, double* out, unsigned n), k::vMulSub,
             (a, b, c, out, n))

MRV_SIMD_OP (void, vNeg, (const float* x, float* out, unsigned n), k::vNeg, (x, out, n))
MRV_SIMD_OP (void, vNeg, (const double* x, double* out, unsigned n), k::vNeg, (x, out, n))

MRV_SIMD_OP (void, vPoly, (const float* x, const float* coefficients, unsigned count, float* out, unsigned n), k::vPoly,
             (x, coefficients, count, out, n))
MRV_SIMD_OP (void, vPoly, (const double* x, const double* coefficients, unsigned count, double* out, unsigned n),
             k::vPoly, (x, coefficients, count, out, n))

MRV_SIMD_OP (void, vRec, (const float* x, float* out, unsigned n), k::vRec, (x, out, n))
MRV_SIMD_OP (void, vRec, (const double* x, double* out, unsigned n), k::vRec, (x, out, n))

MRV_SIMD_OP (void, vsDiv, (const float* x, float s, float* out, unsigned n), k::vsDiv, (x, s, out, n))
MRV_SIMD_OP (void, vsDiv, (const double* x, double s, double* out, unsigned n), k::vsDiv, (x, s, out, n))

MRV_SIMD_OP (void, vSignSplit, (const float* x, float* pos, float* neg, unsigned n, bool magnitude), k::vSignSplit,
             (x, pos, neg, n, magnitude))
MRV_SIMD_OP (void, vSignSplit, (const double* x, double* pos, double* neg, unsigned n, bool magnitude), k::vSignSplit,
             (x, pos, neg, n, magnitude))

MRV_SIMD_OP (void, vSortIndex, (const float* x, int* index, unsigned n, bool ascending), k::vSortIndex,
             (x, index, n, ascending))
MRV_SIMD_OP (void, vSortIndex, (const double* x, int* index, unsigned n, bool ascending), k::vSortIndex,
             (x, index, n, ascending))

MRV_SIMD_OP (void, vSub, (const float* a, const float* b, float* out, unsigned n), k::vSub, (a, b, out, n))
MRV_SIMD_OP (void, vSub, (const double* a, const double* b, double* out, unsigned n), k::vSub, (a, b, out, n))

MRV_SIMD_OP (void, vsAdd, (const float* x, float s, float* out, unsigned n), k::vsAdd, (x, s, out, n))
MRV_SIMD_OP (void, vsAdd, (const double* x, double s, double* out, unsigned n), k::vsAdd, (x, s, out, n))
MRV_SIMD_OP (void, vsAdd, (const int* x, int s, int* out, unsigned n), k::vsAddInt, (x, s, out, n))

MRV_SIMD_OP (void, vsMul, (const float* x, float s, float* out, unsigned n), k::vsMul, (x, s, out, n))
MRV_SIMD_OP (void, vsMul, (const double* x, double s, double* out, unsigned n), k::vsMul, (x, s, out, n))
MRV_SIMD_OP (void, vsMul, (const int* x, int s, int* out, unsigned n), k::vsMulInt, (x, s, out, n))

MRV_SIMD_OP (void, vsMulAdd, (const float* a, float s, const float* b, float* out, unsigned n), k::vsMulAdd,
             (a, s, b, out, n))
MRV_SIMD_OP (void, vsMulAdd, (const double* a, double s, const double* b, double* out, unsigned n), k::vsMulAdd,
             (a, s, b, out, n))

MRV_SIMD_OP (void, vsMulsAdd, (const float* x, float s1, float s2, float* out, unsigned n), k::vsMulsAdd,
             (x, s1, s2, out, n))
MRV_SIMD_OP (void, vsMulsAdd, (const double* x, double s1, double s2, double* out, unsigned n), k::vsMulsAdd,
             (x, s1, s2, out, n))

MRV_SIMD_OP (void, vsMulsMulAdd, (const float* a, float s1, const float* b, float s2, float* out, unsigned n),
             k::vsMulsMulAdd, (a, s1, b, s2, out, n))
MRV_SIMD_OP (void, vsMulsMulAdd, (const double* a, double s1, const double* b, double s2, double* out, unsigned n),
             k::vsMulsMulAdd, (a, s1, b, s2, out, n))

MRV_SIMD_OP (void, vSubMul, (const float* a, const float* b, const float* c, float* out, unsigned n), k::vSubMul,
             (a, b, c, out, n))
MRV_SIMD_OP (void, vSubMul, (const double* a, const double* b, const double* c, double* out, unsigned n), k::vSubMul,
             (a, b, c, out, n))

MRV_SIMD_OP (void, vSubsMul, (const float* a, const float* b, float s, float* out, unsigned n), k::vSubsMul,
             (a, b, s, out, n))
MRV_SIMD_OP (void, vSubsMul, (const double* a, const double* b, double s, double* out, unsigned n), k::vSubsMul,
             (a, b, s, out, n))

MRV_SIMD_OP (void, vSq, (float* x, unsigned n), k::vSqInPlace, (x, n))
MRV_SIMD_OP (void, vSq, (double* x, unsigned n), k::vSqInPlace, (x, n))

MRV_SIMD_OP (void, vSq, (const float* x, float* out, unsigned n), k::vSq, (x, out, n))
MRV_SIMD_OP (void, vSq, (const double* x, double* out, unsigned n), k::vSq, (x, out, n))

MRV_SIMD_OP (void, vSwap, (float* a, float* b, unsigned n), k::vSwap, (a, b, n))
MRV_SIMD_OP (void, vSwap, (double* a, double* b, unsigned n), k::vSwap, (a, b, n))

MRV_SIMD_OP (void, vTabi,
             (const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out,
              unsigned n),
             k::vTabi, (x, scale, offset, table, tableLength, out, n))
MRV_SIMD_OP (void, vTabi,
             (const double* x, double scale, double offset, const double* table, unsigned tableLength, double* out,
              unsigned n),
             k::vTabi, (x, scale, offset, table, tableLength, out, n))

MRV_SIMD_OP (void, vTabiExtrp,
             (const float* x, float scale, float offset, const float* table, unsigned tableLength, float* out,
              unsigned n),
             k::vTabiExtrp, (x, scale, offset, table, tableLength, out, n))
MRV_SIMD_OP (void, vTabiExtrp,
             (const double* x, double scale, double offset, const double* table, unsigned tableLength, double* out,
              unsigned n),
             k::vTabiExtrp, (x, scale, offset, table, tableLength, out, n))

MRV_SIMD_OP (void, vThreshold, (const float* x, float t, float* out, unsigned n), k::vThreshold, (x, t, out, n))
MRV_SIMD_OP (void, vThreshold, (const double* x, double t, double* out, unsigned n), k::vThreshold, (x, t, out, n))

MRV_SIMD_OP (void, vThreshSignedConst, (const float* x, float t, float c, float* out, unsigned n),
             k::vThreshSignedConst, (x, t, c, out, n))
MRV_SIMD_OP (void, vThreshSignedConst, (const double* x, double t, double c, double* out, unsigned n),
             k::vThreshSignedConst, (x, t, c, out, n))

MRV_SIMD_OP (void, vSignedThreshold, (const float* x, float t, float* out, unsigned n), k::vSignedThreshold,
             (x, t, out, n))
MRV_SIMD_OP (void, vSignedThreshold, (const double* x, double t, double* out, unsigned n), k::vSignedThreshold,
             (x, t, out, n))

MRV_SIMD_OP (void, vTri, (const float* x, float a, float b, float* out, unsigned n), k::vTri, (x, a, b, out, n))
MRV_SIMD_OP (void, vTri, (const double* x, double a, double b, double* out, unsigned n), k::vTri, (x, a, b, out, n))

MRV_SIMD_OP (void, vTriNorm, (const float* x, float* out, unsigned n), k::vTriNorm, (x, out, n))
MRV_SIMD_OP (void, vTriNorm, (const double* x, double* out, unsigned n), k::vTriNorm, (x, out, n))

MRV_SIMD_OP (void, zvAdd,
             (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe, float* outIm,
              unsigned n),
             k::zvAdd, (aRe, aIm, bRe, bIm, outRe, outIm, n))
MRV_SIMD_OP (void, zvAdd,
             (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe, double* outIm,
              unsigned n),
             k::zvAdd, (aRe, aIm, bRe, bIm, outRe, outIm, n))

MRV_SIMD_OP (void, zvMul, (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* out, unsigned n),
             k::zvMul, (a, b, out, n))
MRV_SIMD_OP (void, zvMul,
             (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* out, unsigned n), k::zvMul,
             (a, b, out, n))

MRV_SIMD_OP (void, zvMul,
             (const MRVSplitComplex<float>* a, const MRVSplitComplex<float>* b, const MRVSplitComplex<float>* out,
              unsigned n),
             k::zvMulSplit, (a, b, out, n))
MRV_SIMD_OP (void, zvMul,
             (const MRVSplitComplex<double>* a, const MRVSplitComplex<double>* b, const MRVSplitComplex<double>* out,
              unsigned n),
             k::zvMulSplit, (a, b, out, n))

MRV_SIMD_OP (void, zvMul, (MRVSplitComplex<float> * a, const MRVSplitComplex<float>* b, unsigned n),
             k::zvMulSplitInPlace, (a, b, n))
MRV_SIMD_OP (void, zvMul, (MRVSplitComplex<double> * a, const MRVSplitComplex<double>* b, unsigned n),
             k::zvMulSplitInPlace, (a, b, n))

MRV_SIMD_OP (void, zvMulAdd,
             (const MRVComplex<float>* a, const MRVComplex<float>* b, MRVComplex<float>* acc, unsigned n), k::zvMulAdd,
             (a, b, acc, n))
MRV_SIMD_OP (void, zvMulAdd,
             (const MRVComplex<double>* a, const MRVComplex<double>* b, MRVComplex<double>* acc, unsigned n),
             k::zvMulAdd, (a, b, acc, n))

MRV_SIMD_OP (void, zvMulAdd,
             (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* accRe, float* accIm,
              unsigned n),
             k::zvMulAddSplit, (aRe, aIm, bRe, bIm, accRe, accIm, n))
MRV_SIMD_OP (void, zvMulAdd,
             (const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* accRe, double* accIm,
              unsigned n),
             k::zvMulAddSplit, (aRe, aIm, bRe, bIm, accRe, accIm, n))

MRV_SIMD_OP (void, zvMulAdd2,
             (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im, const float* yRe,
              const float* yIm, float* acc1Re, float* acc1Im, float* acc2Re, float* acc2Im, unsigned n),
             k::zvMulAdd2, (x1Re, x1Im, x2Re, x2Im, yRe, yIm, acc1Re, acc1Im, acc2Re, acc2Im, n))
MRV_SIMD_OP (void, zvMulAdd2,
             (const double* x1Re, const double* x1Im, const double* x2Re, const double* x2Im, const double* yRe,
              const double* yIm, double* acc1Re, double* acc1Im, double* acc2Re, double* acc2Im, unsigned n),
             k::zvMulAdd2, (x1Re, x1Im, x2Re, x2Im, yRe, yIm, acc1Re, acc1Im, acc2Re, acc2Im, n))

MRV_SIMD_OP (void, vAtanPairGain, (const double* x, const MRVAtanPairCurve* curve, double* out, unsigned n),
             k::vAtanPairGain, (x, curve, out, n))

MRV_SIMD_OP (void, vBiquadProcessPair,
             (float* a, float* b, unsigned n, const float* coefficientsA, const float* coefficientsB, float* stateA,
              float* stateB, unsigned sections),
             k::vBiquadProcessPair, (a, b, n, coefficientsA, coefficientsB, stateA, stateB, sections))
MRV_SIMD_OP (void, vBiquadProcessPair,
             (double* a, double* b, unsigned n, const double* coefficientsA, const double* coefficientsB,
              double* stateA, double* stateB, unsigned sections),
             k::vBiquadProcessPair, (a, b, n, coefficientsA, coefficientsB, stateA, stateB, sections))
