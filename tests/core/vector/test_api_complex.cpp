// Complex and polar operations of the vector API: every storage form of the
// product, the packed DC/Nyquist multiply-accumulate, polar conversions with
// their aliasing path, and storage conversions, against long double formulas
// and the worked examples.

#include "core/vector/vMRV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace test_api_complex
{

namespace
{
using L = long double;

template <typename T>
class APIComplex : public ::testing::Test
{};

using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (APIComplex, RealTypes);

// Multiples of 1/64 in [-4, 4]: products and sums of two products are exact.
template <typename T>
std::vector<T> exactData (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> k (-256, 256);
    std::vector<T> v (n);
    for (auto& x : v)
        x = T (k (rng)) / T (64);
    return v;
}

TYPED_TEST (APIComplex, ProductInEveryStorageForm)
{
    using T = TypeParam;
    // (1 + 2i)(3 + 4i) = -5 + 10i, at element 0 of arrays long enough for
    // the kernels' vector loops.
    const std::size_t n = 37;
    auto aRe = exactData<T> (n, 1), aIm = exactData<T> (n, 2), bRe = exactData<T> (n, 3), bIm = exactData<T> (n, 4);
    aRe[0] = 1, aIm[0] = 2, bRe[0] = 3, bIm[0] = 4;
    // The reference for the forms below, from std::complex in long double. Exact inputs make it
    // exact, so the checks use equality instead of a tolerance.
    std::vector<std::complex<L>> want (n);
    for (std::size_t i = 0; i < n; ++i)
        want[i] = std::complex<L> (aRe[i], aIm[i]) * std::complex<L> (bRe[i], bIm[i]);
    ASSERT_EQ (want[0], std::complex<L> (-5, 10));

    // Reads a result through separate pointers to real and imaginary parts: step is 1 for split
    // arrays and 2 for interleaved pairs, where element i of one part lies 2 * i values further
    // on.
    const auto check = [&] (const char* form, const T* re, const T* im, std::size_t step) {
        for (std::size_t i = 0; i < n; ++i)
        {
            ASSERT_EQ ((L) re[i * step], want[i].real()) << form << " at " << i;
            ASSERT_EQ ((L) im[i * step], want[i].imag()) << form << " at " << i;
        }
    };

    std::vector<T> cRe (n), cIm (n);
    vMRV_zvMul (aRe.data(), aIm.data(), bRe.data(), bIm.data(), cRe.data(), cIm.data(), (unsigned) n);
    check ("split arrays", cRe.data(), cIm.data(), 1);

    // Views built from pointers into the vectors, so the vectors must outlive them and must not be
    // reallocated while they are in use.
    MRVSplitComplex<T> a { aRe.data(), aIm.data() }, b { bRe.data(), bIm.data() };
    std::vector<T> dRe (n), dIm (n);
    const MRVSplitComplex<T> d { dRe.data(), dIm.data() };
    vMRV_zvMul (&a, &b, &d, (unsigned) n);
    check ("split pairs", dRe.data(), dIm.data(), 1);

    // Copies, because e is both factor and result; aRe and aIm are needed again for the
    // interleaved form.
    std::vector<T> eRe (aRe), eIm (aIm);
    MRVSplitComplex<T> e { eRe.data(), eIm.data() };
    vMRV_zvMul (&e, &b, (unsigned) n);
    check ("split pairs in place", eRe.data(), eIm.data(), 1);

    std::vector<MRVComplex<T>> ai (n), bi (n), ci (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        ai[i] = { aRe[i], aIm[i] };
        bi[i] = { bRe[i], bIm[i] };
    }
    vMRV_zvMul (ai.data(), bi.data(), ci.data(), (unsigned) n);
    // Treats the pairs as one run of values re, im, re, im, which holds when MRVComplex has the
    // two parts side by side without padding.
    check ("interleaved", &ci[0].re, &ci[0].im, 2);

    std::vector<T> sRe (n), sIm (n);
    vMRV_zvAdd (aRe.data(), aIm.data(), bRe.data(), bIm.data(), sRe.data(), sIm.data(), (unsigned) n);
    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_EQ (sRe[i], aRe[i] + bRe[i]);
        ASSERT_EQ (sIm[i], aIm[i] + bIm[i]);
    }
}

// Element 0 of a packed spectrum holds DC and Nyquist, which multiply as
// separate reals; every other element is an ordinary complex
// multiply-accumulate.
TYPED_TEST (APIComplex, PackedAndUnpackedMultiplyAccumulate)
{
    using T = TypeParam;
    const std::size_t n = 21;
    auto aRe = exactData<T> (n, 5), aIm = exactData<T> (n, 6), bRe = exactData<T> (n, 7), bIm = exactData<T> (n, 8);
    auto xRe = exactData<T> (n, 9), xIm = exactData<T> (n, 10);
    // Starting values other than zero, kept const and copied for each call, so a function that
    // overwrites the accumulator instead of adding to it fails.
    const auto acc0Re = exactData<T> (n, 11), acc0Im = exactData<T> (n, 12);
    aRe[0] = 2, aIm[0] = 3, bRe[0] = 5, bIm[0] = 7;

    for (bool packed : { true, false })
    {
        SCOPED_TRACE (packed ? "packed" : "unpacked");
        // Takes the factors as arguments because the double form multiplies two pairs, a with x
        // and b with x; the starting accumulator is the same for both.
        const auto expected = [&] (const std::vector<T>& pRe, const std::vector<T>& pIm, const std::vector<T>& qRe,
                                   const std::vector<T>& qIm, std::size_t i) {
            // For packed element 0 the parts do not mix: (2, 3) and (5, 7) add 2 * 5 = 10 to the
            // real and 3 * 7 = 21 to the imaginary accumulator.
            if (packed && i == 0)
                return std::complex<L> ((L) acc0Re[0] + (L) pRe[0] * qRe[0], (L) acc0Im[0] + (L) pIm[0] * qIm[0]);
            return std::complex<L> (acc0Re[i], acc0Im[i])
                   + std::complex<L> (pRe[i], pIm[i]) * std::complex<L> (qRe[i], qIm[i]);
        };

        std::vector<T> accRe (acc0Re), accIm (acc0Im);
        vMRV_zvMulAdd (aRe.data(), aIm.data(), bRe.data(), bIm.data(), accRe.data(), accIm.data(), (unsigned) n,
                       packed);
        for (std::size_t i = 0; i < n; ++i)
        {
            ASSERT_EQ ((L) accRe[i], expected (aRe, aIm, bRe, bIm, i).real()) << i;
            ASSERT_EQ ((L) accIm[i], expected (aRe, aIm, bRe, bIm, i).imag()) << i;
        }

        // accRe and accIm have been checked above, so the split-pair overload is compared with
        // them directly.
        std::vector<T> pairRe (acc0Re), pairIm (acc0Im);
        const MRVSplitComplex<T> a { aRe.data(), aIm.data() }, b { bRe.data(), bIm.data() };
        MRVSplitComplex<T> acc { pairRe.data(), pairIm.data() };
        vMRV_zvMulAdd (&a, &b, &acc, (unsigned) n, packed);
        EXPECT_EQ (pairRe, accRe);
        EXPECT_EQ (pairIm, accIm);

        std::vector<T> a1Re (acc0Re), a1Im (acc0Im), a2Re (acc0Re), a2Im (acc0Im);
        vMRV_zvMulAdd2 (aRe.data(), aIm.data(), bRe.data(), bIm.data(), xRe.data(), xIm.data(), a1Re.data(),
                        a1Im.data(), a2Re.data(), a2Im.data(), (unsigned) n, packed);
        for (std::size_t i = 0; i < n; ++i)
        {
            ASSERT_EQ ((L) a1Re[i], expected (aRe, aIm, xRe, xIm, i).real()) << i;
            ASSERT_EQ ((L) a1Im[i], expected (aRe, aIm, xRe, xIm, i).imag()) << i;
            ASSERT_EQ ((L) a2Re[i], expected (bRe, bIm, xRe, xIm, i).real()) << i;
            ASSERT_EQ ((L) a2Im[i], expected (bRe, bIm, xRe, xIm, i).imag()) << i;
        }
    }

    // The worked example: acc = 0, a[0] = (2, 3), b[0] = (5, 7).
    T re = 0, im = 0;
    vMRV_zvMulAdd (&aRe[0], &aIm[0], &bRe[0], &bIm[0], &re, &im, 1, true);
    EXPECT_EQ (re, 10);
    EXPECT_EQ (im, 21);
    re = im = 0;
    // Unpacked, the same pair is a complex product: 2 * 5 - 3 * 7 = -11 and 2 * 7 + 3 * 5 = 29.
    vMRV_zvMulAdd (&aRe[0], &aIm[0], &bRe[0], &bIm[0], &re, &im, 1, false);
    EXPECT_EQ (re, -11);
    EXPECT_EQ (im, 29);

    std::vector<MRVComplex<T>> ai { { 2, 3 } }, bi { { 5, 7 } }, acci { { 1, 1 } };
    // The interleaved form is called without a packed flag and adds the ordinary product: 1 - 11 =
    // -10 and 1 + 29 = 30.
    vMRV_zvMulAdd (ai.data(), bi.data(), acci.data(), 1);
    EXPECT_EQ (acci[0].re, -10);
    EXPECT_EQ (acci[0].im, 30);

    // No element: nothing read, not even element 0 of the packed pair.
    vMRV_zvMulAdd ((const T*) nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, true);
    // The first null carries a cast because a bare nullptr has no element type from which to
    // choose float or double.
    vMRV_zvMulAdd2 ((const T*) nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    0, true);
}

TYPED_TEST (APIComplex, PolarForms)
{
    using T = TypeParam;
    const T eps = std::numeric_limits<T>::epsilon();
    const std::size_t n = 40;
    std::mt19937 rng (3);
    std::uniform_real_distribution<T> d (-3, 3);
    std::vector<T> re (n), im (n);
    for (std::size_t i = 0; i < n; ++i)
        re[i] = d (rng), im[i] = d (rng);
    // Two fixed points: the origin, where magnitude and phase have to be exactly 0, and i, with
    // magnitude 1 and phase pi / 2.
    re[0] = 0, im[0] = 0;
    re[1] = 0, im[1] = 1;

    std::vector<T> mag (n), phase (n);
    vMRV_vCartToPolar (re.data(), im.data(), mag.data(), phase.data(), (unsigned) n);
    std::vector<T> magIn (re), phaseIn (n); // magnitude written over re: the per-element path
    vMRV_vCartToPolar (magIn.data(), im.data(), magIn.data(), phaseIn.data(), (unsigned) n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const L m = std::hypot ((L) re[i], (L) im[i]);
        const L p = std::atan2 ((L) im[i], (L) re[i]);
        for (const auto& [mm, pp] : { std::pair { mag[i], phase[i] }, std::pair { magIn[i], phaseIn[i] } })
        {
            // The tolerances scale with the reference, so at the origin they shrink to 0 and
            // demand an exact result.
            ASSERT_NEAR (mm, m, 2 * eps * m) << i;
            ASSERT_NEAR (pp, p, 2 * eps * std::fabs (p)) << i;
        }
    }
    EXPECT_EQ (mag[0], 0);
    EXPECT_EQ (phase[0], 0);
    EXPECT_EQ (phaseIn[0], 0);
    EXPECT_EQ (mag[1], 1);
    EXPECT_NEAR (phase[1], std::numbers::pi_v<T> / 2, eps);
    if constexpr (std::is_same_v<T, float>)
    {
        std::vector<T> fm (n), fp (n);
        vMRV_vCartToPolarFast (re.data(), im.data(), fm.data(), fp.data(), (unsigned) n);
        // The fast form is held to the very same values as the standard one, not to a tolerance.
        EXPECT_EQ (fm, mag);
        EXPECT_EQ (fp, phase);
    }

    // Back to cartesian, phase written over im.
    std::vector<T> backRe (n), backIm (phase);
    // backIm enters as the phases and leaves as the imaginary parts. The bound below is wider than
    // above because the rounding of magnitude and phase adds to that of the conversion, and it
    // grows with the magnitude, since an angle error moves the point in proportion to its radius.
    vMRV_vPolarToCart (mag.data(), backIm.data(), backRe.data(), backIm.data(), (unsigned) n);
    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_NEAR (backRe[i], re[i], 8 * eps * mag[i]) << i;
        ASSERT_NEAR (backIm[i], im[i], 8 * eps * mag[i]) << i;
    }
    const T two = 2, half = std::numbers::pi_v<T>;
    T x = 0, y = 0;
    // Length 2 at angle pi is the point (-2, 0). pi is rounded in T, so its sine is not exactly 0
    // and y needs a tolerance.
    vMRV_vPolarToCart (&two, &half, &x, &y, 1);
    EXPECT_NEAR (x, -2, 2 * eps);
    EXPECT_NEAR (y, 0, 2 * eps);
    vMRV_vRect (&two, &half, &x, &y, 1);
    EXPECT_NEAR (x, -2, 2 * eps);
    if constexpr (std::is_same_v<T, float>)
    {
        vMRV_vRectFast (&two, &half, &x, &y, 1);
        EXPECT_NEAR (x, -2, 2 * eps);
    }

    // e^(re + i·im) with e^re left in mag.
    const T zero = 0, quarter = std::numbers::pi_v<T> / 2;
    T m = 0;
    // e^(0 + i pi / 2) = i: the magnitude must be exactly 1, while the real part is merely near 0.
    vMRV_vExpComplex (&zero, &quarter, &m, &x, &y, 1);
    EXPECT_EQ (m, 1);
    EXPECT_NEAR (x, 0, eps);
    EXPECT_NEAR (y, 1, eps);
    std::vector<T> em (n), er (n), ei (n);
    vMRV_vExpComplex (re.data(), im.data(), em.data(), er.data(), ei.data(), (unsigned) n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Real parts reach 3, so magnitudes go up to about 20; scaling the bound by |z| keeps it
        // relative, even where one part is close to 0.
        const std::complex<L> z = std::exp (std::complex<L> (re[i], im[i]));
        ASSERT_NEAR (er[i], z.real(), 4 * eps * std::abs (z)) << i;
        ASSERT_NEAR (ei[i], z.imag(), 4 * eps * std::abs (z)) << i;
    }

    // Magnitudes: 3-4-5.
    const T a[] = { 3, -6 }, b[] = { 4, 8 };
    T out[2];
    // Signs drop out: -6 and 8 give the square root of 36 + 64, which is 10.
    vMRV_vDist (a, b, out, 2);
    EXPECT_EQ (out[0], 5);
    EXPECT_EQ (out[1], 10);
    vMRV_zvAbs (a, b, out, 2);
    EXPECT_EQ (out[0], 5);
    EXPECT_EQ (out[1], 10);
}

TYPED_TEST (APIComplex, StorageConversions)
{
    using T = TypeParam;
    const T interleaved[] = { 1, 2, 3, 4 };
    T re[2], im[2];
    vMRV_vComplexToReal (interleaved, re, im, 2);
    EXPECT_EQ (std::vector<T> (re, re + 2), (std::vector<T> { 1, 3 }));
    EXPECT_EQ (std::vector<T> (im, im + 2), (std::vector<T> { 2, 4 }));

    std::vector<MRVComplex<T>> z (2);
    vMRV_vRealToComplex (re, im, z.data(), 2);
    // Comparing bytes rather than members also proves the layout: re before im, with no padding.
    EXPECT_EQ (std::memcmp (z.data(), interleaved, sizeof (interleaved)), 0);

    // Longer arrays through the kernels' vector loops, both overloads.
    const std::size_t n = 37;
    const auto sr = exactData<T> (n, 21), si = exactData<T> (n, 22);
    std::vector<MRVComplex<T>> c (n);
    vMRV_vRealToComplex (sr.data(), si.data(), c.data(), (unsigned) n);
    std::vector<T> r1 (n), i1 (n), r2 (n), i2 (n);
    vMRV_vComplexToReal (c.data(), r1.data(), i1.data(), (unsigned) n);
    MRVSplitComplex<T> split { r2.data(), i2.data() };
    // split points into r2 and i2, so both overloads read the same c and must return the original
    // parts.
    vMRV_vComplexToReal (c.data(), &split, (unsigned) n);
    EXPECT_EQ (r1, sr);
    EXPECT_EQ (i1, si);
    EXPECT_EQ (r2, sr);
    EXPECT_EQ (i2, si);
}

} // namespace

} // namespace test_api_complex
