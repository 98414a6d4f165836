// Complex-vector kernels and dot products of every build against references
// written from their formulas. The multiply-accumulates round differently in
// their blocks and their remainder, and the dot products sum in an order that
// follows the build's registers; the references rebuild both per build.

#include "tests/core/vector/KernelTestSupport.h"

using namespace kt;

namespace
{

template <typename T>
void refProduct (bool f, T ar, T ai, T br, T bi, T& re, T& im)
{
    re = f ? std::fma (ar, br, -(ai * bi)) : ar * br - ai * bi;
    im = f ? std::fma (ar, bi, ai * br) : ar * bi + ai * br;
}

// acc + a·b in the block form or the remainder form.
template <typename T>
void refMulAdd (bool f, bool inBlock, T ar, T ai, T br, T bi, T& accRe, T& accIm)
{
    if (inBlock)
    {
        accRe = f ? std::fma (ar, br, std::fma (-ai, bi, accRe)) : ar * br + (accRe - ai * bi);
        accIm = f ? std::fma (ar, bi, std::fma (ai, br, accIm)) : ar * bi + (ai * br + accIm);
    }
    else
    {
        accRe = f ? std::fma (-ai, bi, std::fma (ar, br, accRe)) : (ar * br + accRe) - ai * bi;
        accIm = f ? std::fma (ar, bi, ai * br) + accIm : (ar * bi + ai * br) + accIm;
    }
}

template <typename T>
std::vector<ElementCase<T>> splitCases (bool f, int splitMulAddBlock, int mulAdd2Block)
{
    using S = const MRVSIMD&;
    using I = const T* const*;
    using O = T* const*;
    const auto split = [] (const T* re, const T* im) {
        return MRVSplitComplex<T> { const_cast<T*> (re), const_cast<T*> (im) };
    };
    std::vector<ElementCase<T>> cases {
        { "zvAdd", 4, 2, 0, [] (S k, I x, O o, unsigned n) { k.zvAdd (x[0], x[1], x[2], x[3], o[0], o[1], n); },
          [] (bool, const T* x, T* r) {
              r[0] = x[0] + x[2];
              r[1] = x[1] + x[3];
          } },
        { "zvMul(split)", 4, 2, 0,
          [=] (S k, I x, O o, unsigned n) {
              const auto a = split (x[0], x[1]), b = split (x[2], x[3]), c = split (o[0], o[1]);
              k.zvMul (&a, &b, &c, n);
          },
          [f] (bool, const T* x, T* r) { refProduct (f, x[0], x[1], x[2], x[3], r[0], r[1]); } },
        { "zvMul(split, in place)", 4, 2, 0,
          [=] (S k, I x, O o, unsigned n) {
              std::copy (x[0], x[0] + n, o[0]);
              std::copy (x[1], x[1] + n, o[1]);
              auto a = split (o[0], o[1]);
              const auto b = split (x[2], x[3]);
              k.zvMul (&a, &b, n);
          },
          [f] (bool, const T* x, T* r) { refProduct (f, x[0], x[1], x[2], x[3], r[0], r[1]); }, false },
        { "zvMulAdd(split)", 6, 2, splitMulAddBlock,
          [] (S k, I x, O o, unsigned n) {
              std::copy (x[4], x[4] + n, o[0]);
              std::copy (x[5], x[5] + n, o[1]);
              k.zvMulAdd (x[0], x[1], x[2], x[3], o[0], o[1], n);
          },
          [f] (bool inBlock, const T* x, T* r) {
              r[0] = x[4];
              r[1] = x[5];
              refMulAdd (f, inBlock, x[0], x[1], x[2], x[3], r[0], r[1]);
          },
          false },
        { "zvMulAdd2", 10, 4, mulAdd2Block,
          [] (S k, I x, O o, unsigned n) {
              for (int j = 0; j < 4; ++j)
                  std::copy (x[6 + j], x[6 + j] + n, o[j]);
              k.zvMulAdd2 (x[0], x[1], x[2], x[3], x[4], x[5], o[0], o[1], o[2], o[3], n);
          },
          [f] (bool inBlock, const T* x, T* r) {
              for (int j = 0; j < 4; ++j)
                  r[j] = x[6 + j];
              refMulAdd (f, inBlock, x[0], x[1], x[4], x[5], r[0], r[1]);
              refMulAdd (f, inBlock, x[2], x[3], x[4], x[5], r[2], r[3]);
          },
          false },
    };
    // The accumulating forms round apart only on ordinary numbers.
    for (auto& c : cases)
        c.specials = c.block == 0;
    return cases;
}

class ComplexKernels : public PerBuild
{
protected:
    template <typename T>
    void checkSplit()
    {
        // Split zvMulAdd: the build's float lane count of complex values for
        // either type; zvMulAdd2: one register.
        checkElementCases (splitCases<T> (fma(), lanes<float>(), lanes<T>()), *simd, lanes<T>());
    }

    // Interleaved zvMul (out of place and in place) and zvMulAdd, whose
    // blocks hold one 256-bit register's lane count of complex values.
    template <typename T>
    void checkInterleaved()
    {
        const int block = lanes256<T>();
        for (unsigned n : lengthsAround (lanes<T>() / 2, block))
            for (std::size_t offset : { std::size_t (0), std::size_t (1) })
            {
                const auto a = data<T> (2 * (std::size_t) n, 3, false), b = data<T> (2 * (std::size_t) n, 4, false);
                const auto acc0 = data<T> (2 * (std::size_t) n, 5, false);
                Buffer<T> pa (2 * n, offset), pb (2 * n, offset), product (2 * n, 0), acc (2 * n, offset);
                std::copy (a.begin(), a.end(), pa.data());
                std::copy (b.begin(), b.end(), pb.data());
                std::copy (acc0.begin(), acc0.end(), acc.data());
                const auto za = reinterpret_cast<MRVComplex<T>*> (pa.data());
                const auto zb = reinterpret_cast<const MRVComplex<T>*> (pb.data());
                simd->zvMul (za, zb, reinterpret_cast<MRVComplex<T>*> (product.data()), n);
                simd->zvMulAdd (za, zb, reinterpret_cast<MRVComplex<T>*> (acc.data()), n);
                const unsigned m = n / block * block;
                for (unsigned i = 0; i < n; ++i)
                {
                    T re, im, accRe = acc0[2 * i], accIm = acc0[2 * i + 1];
                    refProduct (fma(), a[2 * i], a[2 * i + 1], b[2 * i], b[2 * i + 1], re, im);
                    ASSERT_EQ (bitsOf (re), bitsOf (product[2 * i])) << "zvMul n=" << n << " i=" << i;
                    ASSERT_EQ (bitsOf (im), bitsOf (product[2 * i + 1])) << "zvMul n=" << n << " i=" << i;
                    if (i < m)
                    {
                        // The block adds the rounded product part by part.
                        accRe = accRe + re;
                        accIm = accIm + im;
                    }
                    else
                        refMulAdd (fma(), false, a[2 * i], a[2 * i + 1], b[2 * i], b[2 * i + 1], accRe, accIm);
                    ASSERT_EQ (bitsOf (accRe), bitsOf (acc[2 * i])) << "zvMulAdd n=" << n << " i=" << i;
                    ASSERT_EQ (bitsOf (accIm), bitsOf (acc[2 * i + 1])) << "zvMulAdd n=" << n << " i=" << i;
                }
                // In place: c = a.
                simd->zvMul (za, zb, za, n);
                EXPECT_TRUE (sameArrays (product.data(), pa.data(), 2 * n, true)) << "zvMul in place n=" << n;
                EXPECT_TRUE (pa.guardIntact() && product.guardIntact() && acc.guardIntact());
            }
    }
};

TEST_P (ComplexKernels, SplitMatchScalarReferenceFloat) { checkSplit<float>(); }
TEST_P (ComplexKernels, SplitMatchScalarReferenceDouble) { checkSplit<double>(); }
TEST_P (ComplexKernels, InterleavedMatchScalarReferenceFloat) { checkInterleaved<float>(); }
TEST_P (ComplexKernels, InterleavedMatchScalarReferenceDouble) { checkInterleaved<double>(); }

// (1 + 2i)(3 + 4i) = −5 + 10i, and added to 1 + i gives −4 + 11i, in every
// overload and in the blocks and the remainder alike.
template <typename T>
void checkComplexExamples (const MRVSIMD& k)
{
    constexpr unsigned n = 37; // blocks and a remainder in every build
    const std::vector<MRVComplex<T>> a (n, { 1, 2 }), b (n, { 3, 4 });
    std::vector<MRVComplex<T>> c (n), acc (n, { 1, 1 });
    k.zvMul (a.data(), b.data(), c.data(), n);
    k.zvMulAdd (a.data(), b.data(), acc.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        ASSERT_TRUE (c[i].re == -5 && c[i].im == 10) << i;
        ASSERT_TRUE (acc[i].re == -4 && acc[i].im == 11) << i;
    }

    std::vector<T> ar (n, 1), ai (n, 2), br (n, 3), bi (n, 4), cr (n), ci (n);
    std::vector<T> acc1r (n, 1), acc1i (n, 1), acc2r (n, 1), acc2i (n, 1);
    MRVSplitComplex<T> sa { ar.data(), ai.data() }, sb { br.data(), bi.data() }, sc { cr.data(), ci.data() };
    k.zvMul (&sa, &sb, &sc, n);
    // x1 = x2: both accumulators get the same update.
    k.zvMulAdd2 (ar.data(), ai.data(), ar.data(), ai.data(), br.data(), bi.data(), acc1r.data(), acc1i.data(),
                 acc2r.data(), acc2i.data(), n);
    k.zvMul (&sa, &sb, n);
    for (unsigned i = 0; i < n; ++i)
    {
        ASSERT_TRUE (cr[i] == -5 && ci[i] == 10) << i;
        ASSERT_TRUE (ar[i] == -5 && ai[i] == 10) << "in place, " << i;
        ASSERT_TRUE (acc1r[i] == -4 && acc1i[i] == 11 && acc2r[i] == -4 && acc2i[i] == 11) << i;
    }
}

TEST_P (ComplexKernels, WorkedExamples)
{
    checkComplexExamples<float> (*simd);
    checkComplexExamples<double> (*simd);
}

//------------------------------------------------------------------------------
// Dot products: R partial registers of w lanes (R = 2 for float, 4 for
// double), element i of a block going to register (i mod R·w) / w, lane
// i mod w; then ((p0 + p1) + p2) + p3 lane by lane, the halves of a register
// wider than 128 bits added down to 128 bits, float lanes (u2 + u3) + (u0 + u1)
// and double lanes u1 + u0; the remainder summed apart from 0 and added last.
template <typename T>
T refDot (const T* a, const T* b, unsigned n, int w, bool f)
{
    const int registers = sizeof (T) == 4 ? 2 : 4;
    const unsigned block = (unsigned) (registers * w), m = n / block * block;
    std::vector<std::vector<T>> p (registers, std::vector<T> (w, T (0)));
    for (unsigned i = 0; i < m; ++i)
    {
        T& lane = p[(i % block) / w][i % w];
        lane = f ? std::fma (a[i], b[i], lane) : lane + a[i] * b[i];
    }
    std::vector<T> u = p[0];
    for (int j = 1; j < registers; ++j)
        for (int l = 0; l < w; ++l)
            u[l] = u[l] + p[j][l];
    for (int half = w / 2; half >= (int) (16 / sizeof (T)); half /= 2)
        for (int l = 0; l < half; ++l)
            u[l] = u[l] + u[l + half];
    const T s = sizeof (T) == 4 ? (u[2] + u[3]) + (u[0] + u[1]) : u[1] + u[0];
    T r = 0;
    for (unsigned i = m; i < n; ++i)
        r = f ? std::fma (a[i], b[i], r) : r + a[i] * b[i];
    return s + r;
}

template <typename T>
void checkDotProducts (const MRVSIMD& k, int w, bool f)
{
    const int block = (sizeof (T) == 4 ? 2 : 4) * w;
    for (unsigned n : lengthsAround (w, block))
        for (std::size_t offset : { std::size_t (0), std::size_t (1) })
        {
            // Wide dynamic range, so that the order of summation shows.
            auto a = data<T> (n, 11 + n, false, T (-1), T (1));
            for (unsigned i = 0; i < n; ++i)
                a[i] *= std::pow (T (10), T ((int) (i * 37 % 11) - 4));
            const auto b = data<T> (n, 12, false), c = data<T> (n, 13, false);
            Buffer<T> pa (n, offset), pb (n, offset), pw (n, offset);
            std::copy (a.begin(), a.end(), pa.data());
            std::copy (b.begin(), b.end(), pb.data());
            std::copy (c.begin(), c.end(), pw.data());
            T dot = -1, dot1 = -1, dot2 = -1;
            k.dotProduct (pa.data(), pb.data(), &dot, n);
            k.dotProduct2 (pa.data(), pb.data(), pw.data(), &dot1, &dot2, n);
            EXPECT_EQ (bitsOf (refDot (a.data(), b.data(), n, w, f)), bitsOf (dot)) << "dotProduct n=" << n;
            EXPECT_EQ (bitsOf (refDot (a.data(), c.data(), n, w, f)), bitsOf (dot1)) << "dotProduct2 first n=" << n;
            EXPECT_EQ (bitsOf (refDot (b.data(), c.data(), n, w, f)), bitsOf (dot2)) << "dotProduct2 second n=" << n;
        }

    // +big and −big one block apart meet in one lane and cancel before a 1
    // arrives there; with twice the lanes they sit in different lanes and the
    // 1 is lost against +big first. The sum tells the lane counts apart.
    const T big = sizeof (T) == 4 ? T (1e8) : T (1e17);
    std::vector<T> x (4 * (std::size_t) block, T (0)), ones (x.size(), T (1));
    x[0] = big;
    x[block] = -big;
    x[2 * block] = T (1);
    T dot = 0;
    k.dotProduct (x.data(), ones.data(), &dot, (unsigned) x.size());
    EXPECT_EQ (T (1), dot);
    EXPECT_EQ (T (0), refDot (x.data(), ones.data(), (unsigned) x.size(), 2 * w, f)) << "the order of twice the lanes";
}

TEST_P (ComplexKernels, DotProductsFollowTheBuildsOrder)
{
    checkDotProducts<float> (*simd, lanes<float>(), fma());
    checkDotProducts<double> (*simd, lanes<double>(), fma());
}

TEST_P (ComplexKernels, DotProductWorkedExamples)
{
    // n = 0 writes 0 to each output.
    float out = 1, out2 = 1;
    simd->dotProduct ((const float*) nullptr, nullptr, &out, 0);
    simd->dotProduct2 ((const float*) nullptr, nullptr, nullptr, &out, &out2, 0);
    EXPECT_TRUE (out == 0 && out2 == 0);

    // Three elements all fall in the remainder: ((0 + a0·b0) + a1·b1) + a2·b2.
    const double a[] = { 1e16, 1.0, -1e16 }, b[] = { 1.0, 1.0, 1.0 };
    double d = 0;
    simd->dotProduct (a, b, &d, 3);
    EXPECT_EQ (0.0, d) << "1 is lost against 1e16 when summed in index order";
}

INSTANTIATE_TEST_SUITE_P (Builds, ComplexKernels, testing::ValuesIn (builds()), buildName);

} // namespace
