// Element-wise kernels of every build against scalar references written from
// each operation's formula, at lengths around the lane count and the block
// length, aligned and misaligned, out of place and in place.

#include "KernelTestSupport.h"

#include <functional>

using namespace kt;

namespace
{

template <typename T>
struct Case
{
    const char* name;
    int inputs;  // input arrays
    int outputs; // output arrays (1 or 2)
    bool exactBits;
    std::function<void (const MRVSIMD&, const T* const*, T* const*, unsigned)> run;
    // Element i of the outputs from element i of the inputs; fma tells
    // whether the build fuses the rows that fuse.
    std::function<void (bool fma, const T* in, T* out)> ref;
};

template <typename T>
std::vector<Case<T>> cases()
{
    const T s = T (1.5), s2 = T (-0.75), lo = T (-1), hi = T (2), t = T (0.001);
    using S = const MRVSIMD&;
    using I = const T* const*;
    using O = T* const*;
    return {
        { "svDiv", 1, 1, false, [=] (S k, I a, O o, unsigned n) { k.svDiv (s, a[0], o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = s / x[0]; } },
        { "vAbs", 1, 1, true, [] (S k, I a, O o, unsigned n) { k.vAbs (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = std::copysign (x[0], T (1)); } },
        { "vAdd(a,b,out)", 2, 1, false, [] (S k, I a, O o, unsigned n) { k.vAdd (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] + x[1]; } },
        { "vCopySign", 2, 1, true, [] (S k, I a, O o, unsigned n) { k.vCopySign (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = std::copysign (x[0], x[1]); } },
        { "vDiv", 2, 1, false, [] (S k, I a, O o, unsigned n) { k.vDiv (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] / x[1]; } },
        { "vClip", 1, 1, false, [=] (S k, I a, O o, unsigned n) { k.vClip (a[0], lo, hi, o[0], n); },
          [=] (bool, const T* x, T* r) {
              const T v = (x[0] > lo) ? x[0] : lo;
              r[0] = (v < hi) ? v : hi;
          } },
        { "vFloor", 1, 1, false, [] (S k, I a, O o, unsigned n) { k.vFloor (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = std::floor (x[0]); } },
        { "vFrac", 1, 1, false, [] (S k, I a, O o, unsigned n) { k.vFrac (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] - std::trunc (x[0]); } },
        { "vMax", 2, 1, true, [] (S k, I a, O o, unsigned n) { k.vMax (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = (x[0] > x[1]) ? x[0] : x[1]; } },
        { "vMaxMag", 2, 1, true, [] (S k, I a, O o, unsigned n) { k.vMaxMag (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) {
              const T p = std::fabs (x[0]), q = std::fabs (x[1]);
              r[0] = (p > q) ? p : q;
          } },
        { "vMidSide", 2, 2, false, [] (S k, I a, O o, unsigned n) { k.vMidSide (a[0], a[1], o[0], o[1], n, false); },
          [] (bool, const T* x, T* r) {
              r[0] = x[0] + x[1];
              r[1] = x[0] - x[1];
          } },
        { "vMidSide(halve)", 2, 2, false,
          [] (S k, I a, O o, unsigned n) { k.vMidSide (a[0], a[1], o[0], o[1], n, true); },
          [] (bool, const T* x, T* r) {
              r[0] = (x[0] + x[1]) * T (0.5);
              r[1] = (x[0] - x[1]) * T (0.5);
          } },
        { "vMul(a,b,out)", 2, 1, false, [] (S k, I a, O o, unsigned n) { k.vMul (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] * x[1]; } },
        { "vMulAdd", 3, 1, false, [] (S k, I a, O o, unsigned n) { k.vMulAdd (a[0], a[1], a[2], o[0], n); },
          [] (bool f, const T* x, T* r) { r[0] = refMadd (f, x[0], x[1], x[2]); } },
        { "vMulMulSub", 4, 1, false, [] (S k, I a, O o, unsigned n) { k.vMulMulSub (a[0], a[1], a[2], a[3], o[0], n); },
          [] (bool f, const T* x, T* r) {
              const T cd = x[2] * x[3];
              r[0] = f ? std::fma (x[0], x[1], -cd) : x[0] * x[1] - cd;
          } },
        { "vMulSub", 3, 1, false, [] (S k, I a, O o, unsigned n) { k.vMulSub (a[0], a[1], a[2], o[0], n); },
          [] (bool f, const T* x, T* r) { r[0] = f ? std::fma (x[0], x[1], -x[2]) : x[0] * x[1] - x[2]; } },
        { "vNeg", 1, 1, true, [] (S k, I a, O o, unsigned n) { k.vNeg (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = std::copysign (x[0], std::signbit (x[0]) ? T (1) : T (-1)); } },
        { "vRec", 1, 1, false, [] (S k, I a, O o, unsigned n) { k.vRec (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = T (1) / x[0]; } },
        { "vsDiv", 1, 1, false, [=] (S k, I a, O o, unsigned n) { k.vsDiv (a[0], T (3), o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] / T (3); } },
        { "vSignSplit(magnitude)", 1, 2, false,
          [] (S k, I a, O o, unsigned n) { k.vSignSplit (a[0], o[0], o[1], n, true); },
          [] (bool, const T* x, T* r) {
              r[0] = (x[0] >= 0) ? x[0] : T (0);
              r[1] = (x[0] >= 0) ? T (0) : -x[0];
          } },
        { "vSignSplit", 1, 2, false, [] (S k, I a, O o, unsigned n) { k.vSignSplit (a[0], o[0], o[1], n, false); },
          [] (bool, const T* x, T* r) {
              r[0] = (x[0] >= 0) ? x[0] : T (0);
              r[1] = (x[0] >= 0) ? T (0) : x[0];
          } },
        { "vsAdd", 1, 1, false, [=] (S k, I a, O o, unsigned n) { k.vsAdd (a[0], s, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = x[0] + s; } },
        { "vsMul", 1, 1, false, [=] (S k, I a, O o, unsigned n) { k.vsMul (a[0], s, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = x[0] * s; } },
        { "vsMulsAdd", 1, 1, false, [=] (S k, I a, O o, unsigned n) { k.vsMulsAdd (a[0], s, s2, o[0], n); },
          [=] (bool f, const T* x, T* r) { r[0] = refMadd (f, x[0], s, s2); } },
        { "vSignedThreshold", 1, 1, false, [=] (S k, I a, O o, unsigned n) { k.vSignedThreshold (a[0], t, o[0], n); },
          [=] (bool, const T* x, T* r) {
              const T m = std::fabs (x[0]);
              r[0] = std::copysign ((m > t) ? m : t, x[0]);
          } },
        { "vComplexToReal", 2, 2, false, nullptr, nullptr }, // own test below
    };
}

template <typename T>
void checkCase (const Case<T>& c, const MRVSIMD& k, bool fma, unsigned n, std::size_t offset, unsigned seed)
{
    std::vector<Buffer<T>> in, out;
    for (int j = 0; j < c.inputs; ++j)
    {
        in.emplace_back (n, offset);
        const auto d = data<T> (n, seed + 17 * j);
        std::copy (d.begin(), d.end(), in.back().data());
    }
    for (int j = 0; j < c.outputs; ++j)
        out.emplace_back (n, (offset + j) % 3);

    const T* ip[4] {};
    T* op[2] {};
    for (int j = 0; j < c.inputs; ++j)
        ip[j] = in[j].data();
    for (int j = 0; j < c.outputs; ++j)
        op[j] = out[j].data();
    c.run (k, ip, op, n);

    std::vector<T> expected (2 * (std::size_t) n + 2);
    for (unsigned i = 0; i < n; ++i)
    {
        T xi[4], ri[2];
        for (int j = 0; j < c.inputs; ++j)
            xi[j] = in[j][i];
        c.ref (fma, xi, ri);
        for (int j = 0; j < c.outputs; ++j)
            expected[j * (std::size_t) n + i] = ri[j];
    }
    for (int j = 0; j < c.outputs; ++j)
    {
        EXPECT_TRUE (sameArrays (expected.data() + j * (std::size_t) n, out[j].data(), n, c.exactBits))
            << c.name << " output " << j << " n=" << n << " offset=" << offset;
        EXPECT_TRUE (out[j].guardIntact()) << c.name << " wrote outside [0, n) n=" << n;
    }
    for (auto& b : in)
        EXPECT_TRUE (b.guardIntact());

    // In place: the first output is the first input.
    if (c.outputs == 1)
    {
        Buffer<T> inplace (n, offset);
        std::copy (in[0].data(), in[0].data() + n, inplace.data());
        ip[0] = inplace.data();
        op[0] = inplace.data();
        c.run (k, ip, op, n);
        EXPECT_TRUE (sameArrays (out[0].data(), inplace.data(), n, c.exactBits)) << c.name << " in place, n=" << n;
    }
}

template <typename T>
void runAll (const MRVSIMD& k, int w, bool fma)
{
    for (const auto& c : cases<T>())
    {
        if (! c.run) continue;
        unsigned seed = 1;
        for (unsigned n : lengthsAround (w, 4 * w))
            for (std::size_t offset : { std::size_t (0), std::size_t (1) })
                checkCase (c, k, fma, n, offset, seed++);
    }
}

class ElementwiseKernels : public PerBuild
{};

TEST_P (ElementwiseKernels, MatchScalarReferenceFloat) { runAll<float> (*simd, lanes<float>(), fma()); }
TEST_P (ElementwiseKernels, MatchScalarReferenceDouble) { runAll<double> (*simd, lanes<double>(), fma()); }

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
        std::vector<int> a (n), out (n + 1, 12345);
        const auto b = data<T> (n, 5, false);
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
            for (unsigned i = 0; i < n; ++i)
                ASSERT_TRUE (std::signbit (x[i]) && x[i] == 0) << "vFill keeps the sign of -0";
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

    T a1[] = { nan, 1, T (0) }, b1[] = { 1, nan, T (-0.0) };
    k.vMax (a1, b1, out, 3);
    EXPECT_EQ (1, out[0]);
    EXPECT_TRUE (std::isnan (out[1]));
    EXPECT_TRUE (std::signbit (out[2])) << "vMax(+0, -0) gives -0";

    T x1[] = { T (0.5), nan, T (5) };
    k.vClip (x1, T (1), T (-1), out, 3);
    for (T v : out)
        EXPECT_EQ (T (-1), v) << "lo > hi gives hi everywhere";
    k.vClip (x1, T (-1), T (1), out, 3);
    EXPECT_EQ (T (-1), out[1]) << "NaN clips to lo";

    T x2[] = { T (-1.25), T (3.0), T (1.75) };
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

    T ma[] = { 1 }, mb[] = { 3 };
    k.vMidSide (ma, mb, out, out2, 1, false);
    EXPECT_EQ (T (4), out[0]);
    EXPECT_EQ (T (-2), out2[0]);
    k.vMidSide (ma, mb, out, out2, 1, true);
    EXPECT_EQ (T (2), out[0]);
    EXPECT_EQ (T (-1), out2[0]);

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
    ASSERT_GE (x.size(), 20u);
    std::vector<float> out (x.size());
    simd->vsDiv (x.data(), 3.0f, out.data(), (unsigned) x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (x[i] / 3.0f, out[i]);
}

TEST_P (ElementwiseKernels, ZeroCountTouchesNothing)
{
    Buffer<float> x (0, 0), y (0, 1);
    simd->vAdd (x.data(), x.data(), y.data(), 0);
    simd->vFill (y.data(), 1.0f, 0);
    simd->vClr (y.data(), 0);
    simd->vMidSide (x.data(), x.data(), y.data(), y.data(), 0, true);
    EXPECT_TRUE (x.guardIntact() && y.guardIntact());
}

INSTANTIATE_TEST_SUITE_P (Builds, ElementwiseKernels, testing::ValuesIn (builds()), buildName);

} // namespace
