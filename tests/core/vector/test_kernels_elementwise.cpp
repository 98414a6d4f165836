// Element-wise kernels of every build against scalar references written from
// each operation's formula, at lengths around the lane count and the block
// length, aligned and misaligned, out of place and in place.

#include "tests/core/vector/KernelTestSupport.h"

#include <functional>

using namespace kt;

namespace
{

// Element i of the outputs from element i of the inputs, by each
// operation's formula, the same in the block loop and the remainder (block
// 0); fused tells whether the build fuses the rows that fuse. Output j may be
// input j in every row.
template <typename T>
std::vector<ElementCase<T>> cases (bool fused)
{
    // The clip bounds keep lo below hi, so the vClip row covers only ordinary bounds;
    // checkExamples takes the swapped pair. The rows capture each constant already rounded to T,
    // so kernel and reference work with the same value of t even though 0.001 has no exact binary
    // form.
    const T s = T (1.5), s2 = T (-0.75), lo = T (-1), hi = T (2), t = T (0.001);
    using S = const MRVSIMD&;
    using I = const T* const*;
    using O = T* const*;
    // Each row pairs a kernel call with its formula for one element: x[k] is the value from input
    // k and r[j] the value expected in output j. The lambdas capture by value because the rows
    // outlive this function; a reference to s or lo would dangle by the time they run.
    return {
        { "svDiv", 1, 1, 0, [=] (S k, I a, O o, unsigned n) { k.svDiv (s, a[0], o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = s / x[0]; }, true, false },
        { "vAbs", 1, 1, 0, [] (S k, I a, O o, unsigned n) { k.vAbs (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = std::copysign (x[0], T (1)); }, true, true },
        { "vAdd(a,b,out)", 2, 1, 0, [] (S k, I a, O o, unsigned n) { k.vAdd (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] + x[1]; }, true, false },
        { "vCopySign", 2, 1, 0, [] (S k, I a, O o, unsigned n) { k.vCopySign (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = std::copysign (x[0], x[1]); }, true, true },
        { "vDiv", 2, 1, 0, [] (S k, I a, O o, unsigned n) { k.vDiv (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] / x[1]; }, true, false },
        { "vClip", 1, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vClip (a[0], lo, hi, o[0], n); },
          [=] (bool, const T* x, T* r) {
              // The order of the two comparisons fixes the edge cases. With bounds -1 and 2, an
              // input of 5 passes the first and becomes 2 in the second, while NaN fails x > lo
              // and therefore becomes -1.
              const T v = (x[0] > lo) ? x[0] : lo;
              r[0] = (v < hi) ? v : hi;
          },
          true, false },
        { "vFloor", 1, 1, 0, [] (S k, I a, O o, unsigned n) { k.vFloor (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = std::floor (x[0]); }, true, false },
        { "vFrac", 1, 1, 0, [] (S k, I a, O o, unsigned n) { k.vFrac (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] - std::trunc (x[0]); }, true, false },
        { "vMax", 2, 1, 0, [] (S k, I a, O o, unsigned n) { k.vMax (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = (x[0] > x[1]) ? x[0] : x[1]; }, true, true },
        { "vMaxMag", 2, 1, 0, [] (S k, I a, O o, unsigned n) { k.vMaxMag (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) {
              // As the comparison is false for NaN, a NaN in the first input yields the magnitude
              // of the second, and a NaN in the second input is passed on. Swapping p and q would
              // change both results.
              const T p = std::fabs (x[0]), q = std::fabs (x[1]);
              r[0] = (p > q) ? p : q;
          },
          true, true },
        { "vMidSide", 2, 2, 0, [] (S k, I a, O o, unsigned n) { k.vMidSide (a[0], a[1], o[0], o[1], n, false); },
          [] (bool, const T* x, T* r) {
              // Both results need both inputs, so a kernel running in place must load the pair
              // before it stores the sum over x[0].
              r[0] = x[0] + x[1];
              r[1] = x[0] - x[1];
          },
          true, false },
        { "vMidSide(halve)", 2, 2, 0, [] (S k, I a, O o, unsigned n) { k.vMidSide (a[0], a[1], o[0], o[1], n, true); },
          [] (bool, const T* x, T* r) {
              // The halving comes after the addition, so a sum that overflows stays infinite;
              // halving the inputs first would give a finite value there.
              r[0] = (x[0] + x[1]) * T (0.5);
              r[1] = (x[0] - x[1]) * T (0.5);
          },
          true, false },
        { "vMul(a,b,out)", 2, 1, 0, [] (S k, I a, O o, unsigned n) { k.vMul (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] * x[1]; }, true, false },
        { "vMulAdd", 3, 1, 0, [] (S k, I a, O o, unsigned n) { k.vMulAdd (a[0], a[1], a[2], o[0], n); },
          [fused] (bool, const T* x, T* r) { r[0] = refMadd (fused, x[0], x[1], x[2]); }, true, false },
        { "vMulMulSub", 4, 1, 0, [] (S k, I a, O o, unsigned n) { k.vMulMulSub (a[0], a[1], a[2], a[3], o[0], n); },
          [fused] (bool, const T* x, T* r) {
              // The product of the last two inputs is rounded first in either build. Only the
              // first product can be fused with the subtraction, so fusing the other one instead
              // may change the last bit.
              const T cd = x[2] * x[3];
              r[0] = fused ? std::fma (x[0], x[1], -cd) : x[0] * x[1] - cd;
          },
          true, false },
        { "vMulSub", 3, 1, 0, [] (S k, I a, O o, unsigned n) { k.vMulSub (a[0], a[1], a[2], o[0], n); },
          [fused] (bool, const T* x, T* r) { r[0] = fused ? std::fma (x[0], x[1], -x[2]) : x[0] * x[1] - x[2]; }, true,
          false },
        { "vNeg", 1, 1, 0, [] (S k, I a, O o, unsigned n) { k.vNeg (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = std::copysign (x[0], std::signbit (x[0]) ? T (1) : T (-1)); }, true,
          true },
        { "vRec", 1, 1, 0, [] (S k, I a, O o, unsigned n) { k.vRec (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = T (1) / x[0]; }, true, false },
        { "vsDiv", 1, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vsDiv (a[0], T (3), o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] / T (3); }, true, false },
        { "vSignSplit(magnitude)", 1, 2, 0,
          [] (S k, I a, O o, unsigned n) { k.vSignSplit (a[0], o[0], o[1], n, true); },
          [] (bool, const T* x, T* r) {
              // The test is >= 0, so -0 goes to the first output with its sign kept. NaN fails the
              // test and lands in the second output, leaving 0 in the first.
              r[0] = (x[0] >= 0) ? x[0] : T (0);
              r[1] = (x[0] >= 0) ? T (0) : -x[0];
          },
          true, false },
        { "vSignSplit", 1, 2, 0, [] (S k, I a, O o, unsigned n) { k.vSignSplit (a[0], o[0], o[1], n, false); },
          [] (bool, const T* x, T* r) {
              // Same split, but the negative part keeps its sign: -3 gives 0 and -3 here, against
              // 0 and 3 in the magnitude form.
              r[0] = (x[0] >= 0) ? x[0] : T (0);
              r[1] = (x[0] >= 0) ? T (0) : x[0];
          },
          true, false },
        { "vsAdd", 1, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vsAdd (a[0], s, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = x[0] + s; }, true, false },
        { "vsMul", 1, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vsMul (a[0], s, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = x[0] * s; }, true, false },
        { "vsMulsAdd", 1, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vsMulsAdd (a[0], s, s2, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = refMadd (fused, x[0], s, s2); }, true, false },
        { "vSignedThreshold", 1, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vSignedThreshold (a[0], t, o[0], n); },
          [=] (bool, const T* x, T* r) {
              // Writing the test as m > t sends NaN to the threshold along with the small values,
              // and the sign is taken from the input afterwards, so -0.0001 becomes -0.001.
              const T m = std::fabs (x[0]);
              r[0] = std::copysign ((m > t) ? m : t, x[0]);
          },
          true, false },
    };
}

// Adds nothing to PerBuild; a type of its own gives these tests a suite name that can be
// instantiated over the builds at the end.
class ElementwiseKernels : public PerBuild
{};

TEST_P (ElementwiseKernels, MatchScalarReferenceFloat)
{
    // fma() has to describe the build under test, since it selects the fused or the twice-rounded
    // formula in the multiply-add rows, and the two can differ in the last bit.
    checkElementCases (cases<float> (fma()), *simd, lanes<float>());
}
TEST_P (ElementwiseKernels, MatchScalarReferenceDouble)
{
    checkElementCases (cases<double> (fma()), *simd, lanes<double>());
}

// The two-argument overloads read their destination as an operand, so b0 is kept untouched as the
// source of the expected values while the kernels overwrite copies of it.
template <typename T>
void checkInPlaceForms (const MRVSIMD& k, int w)
{
    for (unsigned n : lengthsAround (w, 4 * w))
    {
        const auto a = data<T> (n, 3), b0 = data<T> (n, 4);
        // vAdd(a, b): b = b + a;  vMul(a, b): b = b · a.
        Buffer<T> b (n, 1), m (n, 0);
        std::copy (b0.begin(), b0.end(), b.data());
        std::copy (b0.begin(), b0.end(), m.data());
        k.vAdd (a.data(), b.data(), n);
        k.vMul (a.data(), m.data(), n);
        std::vector<T> eAdd (n), eMul (n);
        for (unsigned i = 0; i < n; ++i)
        {
            eAdd[i] = b0[i] + a[i];
            eMul[i] = b0[i] * a[i];
        }
        EXPECT_TRUE (sameArrays (eAdd.data(), b.data(), n)) << "vAdd(a,b) n=" << n;
        EXPECT_TRUE (sameArrays (eMul.data(), m.data(), n)) << "vMul(a,b) n=" << n;
        EXPECT_TRUE (b.guardIntact() && m.guardIntact());

        // vAdd(a, b) with a == b doubles b.
        Buffer<T> d (n, 0);
        // Source and destination are the same array here, so each element must be read as both
        // operands before its sum is stored.
        std::copy (b0.begin(), b0.end(), d.data());
        k.vAdd (d.data(), d.data(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_TRUE (sameValue (T (b0[i] + b0[i]), d[i]));
    }
}

TEST_P (ElementwiseKernels, TwoArgumentFormsAccumulateIntoSecondArray)
{
    checkInPlaceForms<float> (*simd, lanes<float>());
    checkInPlaceForms<double> (*simd, lanes<double>());
}

// Runs both overloads, the one taking a plain array of 2n reals and the one taking n complex
// values, over the same memory and expects identical halves from each.
template <typename T>
void checkComplexToReal (const MRVSIMD& k, int w)
{
    for (unsigned n : lengthsAround (w, 4 * w))
    {
        const auto z = data<T> (2 * (std::size_t) n, 9);
        Buffer<T> re (n, 1), im (n, 0), re2 (n, 0), im2 (n, 1);
        k.vComplexToReal (z.data(), re.data(), im.data(), n);
        k.vComplexToReal (reinterpret_cast<const MRVComplex<T>*> (z.data()), re2.data(), im2.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            // Comparing bits rather than values lets a NaN match itself and tells +0 from -0,
            // which a plain equality would not do.
            ASSERT_EQ (bitsOf (z[2 * i]), bitsOf (re[i])) << i;
            ASSERT_EQ (bitsOf (z[2 * i + 1]), bitsOf (im[i])) << i;
            ASSERT_EQ (bitsOf (z[2 * i]), bitsOf (re2[i])) << i;
            ASSERT_EQ (bitsOf (z[2 * i + 1]), bitsOf (im2[i])) << i;
        }
        EXPECT_TRUE (re.guardIntact() && im.guardIntact() && re2.guardIntact() && im2.guardIntact());
    }
}

TEST_P (ElementwiseKernels, ComplexToRealSplitsInterleavedValues)
{
    checkComplexToReal<float> (*simd, lanes<float>());
    checkComplexToReal<double> (*simd, lanes<double>());
}

template <typename T>
void checkIntMul (const MRVSIMD& k, int w)
{
    for (unsigned n : lengthsAround (w, 4 * w))
    {
        // The extra last element is a sentinel: a store past n would replace 12345, which is
        // checked after the results.
        std::vector<int> a (n), out (n + 1, 12345);
        const auto b = data<T> (n, 5, false);
        // The remainder lies in 0 to 20000, so the factors span -10000 to 10000 with both signs: i
        // = 0 gives -10000, i = 1 gives -2081 and i = 2 gives 5838. The cast to int must precede
        // the subtraction, or negative values would wrap as unsigned.
        for (unsigned i = 0; i < n; ++i)
            a[i] = (int) (i * 7919u % 20001u) - 10000;
        k.vMul (a.data(), b.data(), out.data(), n);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ ((int) ((T) a[i] * b[i]), out[i]) << i;
        EXPECT_EQ (12345, out[n]);
    }
}

TEST_P (ElementwiseKernels, IntegerTimesRealTruncates)
{
    checkIntMul<float> (*simd, lanes<float>());
    checkIntMul<double> (*simd, lanes<double>());
}

template <typename T>
void checkFillAndClear (const MRVSIMD& k, int w)
{
    for (unsigned n : lengthsAround (w, 4 * w))
        for (std::size_t offset : { std::size_t (0), std::size_t (3) })
        {
            Buffer<T> x (n, offset);
            k.vFill (x.data(), T (-0.0), n);
            // -0 compares equal to 0, so the sign bit has to be tested separately to notice a fill
            // that loses it.
            for (unsigned i = 0; i < n; ++i)
                ASSERT_TRUE (std::signbit (x[i]) && x[i] == 0) << "vFill keeps the sign of -0";
            // The array still holds -0 from the fill, so an element that vClr skipped would show
            // up in the bit comparison with +0.
            k.vClr (x.data(), n);
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (T (0)), bitsOf (x[i]));
            EXPECT_TRUE (x.guardIntact());
        }
}

TEST_P (ElementwiseKernels, FillAndClear)
{
    checkFillAndClear<float> (*simd, lanes<float>());
    checkFillAndClear<double> (*simd, lanes<double>());
}

// The worked examples of the element-wise operations.
template <typename T>
void checkExamples (const MRVSIMD& k)
{
    const T nan = std::numeric_limits<T>::quiet_NaN();
    T out[3], out2[3];

    // The rule is a > b ? a : b, so a false comparison picks the second operand. NaN against 1
    // gives 1, 1 against NaN gives NaN, and +0 against -0 gives -0, because the zeros compare
    // equal.
    T a1[] = { nan, 1, T (0) }, b1[] = { 1, nan, T (-0.0) };
    k.vMax (a1, b1, out, 3);
    EXPECT_EQ (1, out[0]);
    EXPECT_TRUE (std::isnan (out[1]));
    EXPECT_TRUE (std::signbit (out[2])) << "vMax(+0, -0) gives -0";

    T x1[] = { T (0.5), nan, T (5) };
    // With lo = 1 and hi = -1, the value 0.5 is first raised to 1, which is not below -1, so the
    // result is hi; NaN and 5 end the same way.
    k.vClip (x1, T (1), T (-1), out, 3);
    for (T v : out)
        EXPECT_EQ (T (-1), v) << "lo > hi gives hi everywhere";
    k.vClip (x1, T (-1), T (1), out, 3);
    EXPECT_EQ (T (-1), out[1]) << "NaN clips to lo";

    T x2[] = { T (-1.25), T (3.0), T (1.75) };
    // The fraction is taken from truncation towards zero, so -1.25 leaves -0.25 with the sign of
    // the input. vFloor rounds the same value down to -2, so the two kernels do not share a
    // rounding direction.
    k.vFrac (x2, out, 3);
    EXPECT_EQ (T (-0.25), out[0]);
    EXPECT_EQ (T (0), out[1]);
    EXPECT_EQ (T (0.75), out[2]);
    k.vFloor (x2, out, 3);
    EXPECT_EQ (T (-2), out[0]);

    T x3[] = { 2, -3, 0 };
    k.vSignSplit (x3, out, out2, 3, true);
    EXPECT_EQ ((std::vector<T> { 2, 0, 0 }), (std::vector<T> (out, out + 3)));
    EXPECT_EQ ((std::vector<T> { 0, 3, 0 }), (std::vector<T> (out2, out2 + 3)));
    k.vSignSplit (x3, out, out2, 3, false);
    EXPECT_EQ ((std::vector<T> { 0, -3, 0 }), (std::vector<T> (out2, out2 + 3)));
    T negZero[] = { T (-0.0) };
    k.vSignSplit (negZero, out, out2, 1, true);
    EXPECT_TRUE (std::signbit (out[0]) && ! std::signbit (out2[0])) << "-0 counts as not negative";

    // The difference is first minus second, so 1 and 3 give 4 and -2; the negative result would
    // expose swapped operands.
    T ma[] = { 1 }, mb[] = { 3 };
    k.vMidSide (ma, mb, out, out2, 1, false);
    EXPECT_EQ (T (4), out[0]);
    EXPECT_EQ (T (-2), out2[0]);
    k.vMidSide (ma, mb, out, out2, 1, true);
    EXPECT_EQ (T (2), out[0]);
    EXPECT_EQ (T (-1), out2[0]);

    // The products are 3.5 and -3.5. The negative one separates truncation, which gives -3, from
    // rounding down, which would give -4.
    int ia[] = { 7, -7 }, io[2];
    T ib[] = { T (0.5), T (0.5) };
    k.vMul (ia, ib, io, 2);
    EXPECT_EQ (3, io[0]);
    EXPECT_EQ (-3, io[1]);

    T st[] = { T (0.5), T (-0.0001), T (0), T (-0.0) };
    T so[4];
    k.vSignedThreshold (st, T (0.001), so, 4);
    EXPECT_EQ (T (0.5), so[0]);
    EXPECT_EQ (T (-0.001), so[1]);
    EXPECT_EQ (T (0.001), so[2]);
    EXPECT_EQ (T (-0.001), so[3]);
    T sn[] = { -nan };
    k.vSignedThreshold (sn, T (0.001), so, 1);
    EXPECT_EQ (T (-0.001), so[0]) << "NaN gives t with the NaN's sign";

    // A negation computed as 0 - x would return +0 here, so the kernel has to flip the sign bit
    // instead.
    T zero[] = { T (0) };
    k.vNeg (zero, out, 1);
    EXPECT_TRUE (std::signbit (out[0]));
}

TEST_P (ElementwiseKernels, WorkedExamples)
{
    checkExamples<float> (*simd);
    checkExamples<double> (*simd);
}

TEST_P (ElementwiseKernels, ScalarDivisionIsATrueDivision)
{
    // Find inputs where x / 3 and x · round(1/3) differ; vsDiv must give the quotient.
    std::vector<float> x;
    for (int i = 1; i < 10000 && x.size() < 40; ++i)
    {
        const float v = 1.0f + (float) i * 0.000731f;
        if (v / 3.0f != v * (1.0f / 3.0f)) x.push_back (v);
    }
    // Guards against an empty proof: with too few distinguishing inputs, a kernel that multiplies
    // by the rounded reciprocal could pass.
    ASSERT_GE (x.size(), 20u);
    std::vector<float> out (x.size());
    simd->vsDiv (x.data(), 3.0f, out.data(), (unsigned) x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (x[i] / 3.0f, out[i]);
}

TEST_P (ElementwiseKernels, ZeroCountTouchesNothing)
{
    // Neither buffer has any elements, so any store at all falls outside the data. Passing y as
    // both outputs of vMidSide is harmless for the same reason.
    Buffer<float> x (0, 0), y (0, 1);
    simd->vAdd (x.data(), x.data(), y.data(), 0);
    simd->vFill (y.data(), 1.0f, 0);
    simd->vClr (y.data(), 0);
    simd->vMidSide (x.data(), x.data(), y.data(), y.data(), 0, true);
    EXPECT_TRUE (x.guardIntact() && y.guardIntact());
}

// Runs every test of this suite once for each entry of builds(), with buildName supplying the
// suffix of the test name.
INSTANTIATE_TEST_SUITE_P (Builds, ElementwiseKernels, testing::ValuesIn (builds()), buildName);

} // namespace
