// The FFT classes against independent transforms: a direct DFT in long
// double for small lengths and a textbook radix-2 FFT in long double (itself
// checked against the DFT) for every length up to 65536; the scale and
// packing contract, round trips, the worked examples, overlapping and
// misaligned arrays, and construction errors.
//
// Error bound: every output value Y[k] of a transform of x must lie within
// 4 · log2(N) · eps · ||x||₂ · scale of the exact value, eps being the
// element type's machine epsilon. A wrong twiddle, sign, packing or scale
// gives errors of the order of ||x||₂ itself.

#include "core/vector/MRVDispatch.h"
#include "core/vector/fft/vMRV_FFT.h"

#include "platform/accelerate/vForce.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vMRV_FFT;

namespace
{

using CL = std::complex<long double>;

// X[k] = sum over n of x[n]·e^(sign·2πikn/N), term by term.
std::vector<CL> directDFT (const std::vector<CL>& x, int sign)
{
    const std::size_t n = x.size();
    std::vector<CL> y (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        CL sum = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // The product k·j is reduced modulo n in integers, which is exact, so the angle stays
            // within one turn and keeps its precision. For n = 64 and k = j = 63, 3969 % 64 = 1.
            const long double angle =
                sign * 2 * std::numbers::pi_v<long double> * (long double) ((k * j) % n) / (long double) n;
            sum += x[j] * CL (std::cos (angle), std::sin (angle));
        }
        y[k] = sum;
    }
    return y;
}

// Iterative radix-2 decimation in time, twiddles from the long double sine
// and cosine of each angle (no recurrences).
std::vector<CL> textbookFFT (std::vector<CL> a, int sign)
{
    const std::size_t n = a.size();
    // Puts the input in bit-reversed order. j is the mirror image of i, counted up by carrying
    // from the top bit downwards: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7. This needs n to be a
    // power of two.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Each pair comes up twice, once from either side; the test swaps it once, as a second
        // swap would undo the first. For n = 8 the swaps are 1 with 4 and 3 with 6.
        if (i < j) std::swap (a[i], a[j]);
    }
    // Half a turn of twiddles is enough, because the other half differs only in sign, which the
    // butterfly covers by subtracting.
    std::vector<CL> w (n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
    {
        const long double angle = sign * 2 * std::numbers::pi_v<long double> * (long double) k / (long double) n;
        w[k] = CL (std::cos (angle), std::sin (angle));
    }
    // Joins transforms of len / 2 points into transforms of len points. One table serves all
    // stages through the stride n / len: for n = 8, the stage with len = 4 uses w[0] and w[2].
    for (std::size_t len = 2; len <= n; len <<= 1)
        for (std::size_t start = 0; start < n; start += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const CL u = a[start + k];
                const CL v = a[start + k + len / 2] * w[k * (n / len)];
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
            }
    return a;
}

// The direct sum costs n² terms, 65536 at n = 256 but over four thousand million at n = 65536,
// hence the switch. Above 256 the length must be a power of two.
std::vector<CL> reference (const std::vector<CL>& x, int sign)
{
    return x.size() <= 256 ? directDFT (x, sign) : textbookFFT (x, sign);
}

// std::norm gives the squared magnitude, so a single root at the end yields the Euclidean norm.
long double norm2 (const std::vector<CL>& x)
{
    long double s = 0;
    for (const auto& v : x)
        s += std::norm (v);
    return std::sqrt (s);
}

// The floor of 1 under log2(N) keeps the bound from dropping to zero at N = 1. For float and N =
// 1024 the factor before the norm is 4 · 10 · 1.19e-7, about 4.8e-6.
template <typename T>
long double bound (std::size_t n, long double normX, long double scale)
{
    const long double log2n = std::max (1.0L, std::log2 ((long double) n));
    return 4 * log2n * std::numeric_limits<T>::epsilon() * normX * scale;
}

// Starts at 2, since a real signal of length 1 has no packed spectrum; that length has a test of
// its own further down.
std::vector<unsigned> allLengths()
{
    std::vector<unsigned> v;
    for (unsigned n = 2; n <= 65536; n *= 2)
        v.push_back (n);
    return v;
}

// An empty fixture that only carries the element type, so each TYPED_TEST runs once in float and
// once in double.
template <typename T>
class FFT : public ::testing::Test
{};

using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (FFT, RealTypes);

// Supports the use of textbookFFT as the reference for long transforms. The limit of 1e-15 lies
// below the tightest factor it has to serve: for double at N = 512, 4 · 9 · 2.2e-16 is about 8e-15
// before the norm is multiplied in.
TEST (FFTReference, TextbookTransformAgreesWithTheDirectDFT)
{
    const auto x = test_support::noise<long double> (128, 1);
    std::vector<CL> z (64);
    // Neighbouring noise values become the real and imaginary part of one point, so 128 values
    // make 64 points.
    for (int k = 0; k < 64; ++k)
        z[k] = CL (x[2 * k], x[2 * k + 1]);
    for (int sign : { -1, 1 })
    {
        const auto a = directDFT (z, sign), b = textbookFFT (z, sign);
        for (int k = 0; k < 64; ++k)
            ASSERT_LT (std::abs (a[k] - b[k]), 1e-15L);
    }
}

// Only execute is held against the reference with a tolerance. The other forms are compared with
// execute bit for bit, which shows that they differ from it by an exact factor and by nothing
// else.
TYPED_TEST (FFT, RealForwardGivesThePackedDFTInEveryScale)
{
    using T = TypeParam;
    for (unsigned n : allLengths())
    {
        SCOPED_TRACE (n);
        const auto x = test_support::noise<T> (n, n);
        std::vector<CL> xc (x.begin(), x.end());
        const auto X = reference (xc, -1);
        const long double tol = bound<T> (n, norm2 (xc), 1);

        Fwd_RtoC<T> fft (n);
        std::vector<T> re (n / 2), im (n / 2), reT (n / 2), imT (n / 2), reRaw (n / 2), imRaw (n / 2);
        fft.execute (x.data(), re.data(), im.data());
        fft.executeTrue (x.data(), reT.data(), imT.data());
        fft.executeRaw (x.data(), reRaw.data(), imRaw.data());

        // DC and Nyquist share element 0; both are real.
        EXPECT_NEAR (re[0], X[0].real(), tol);
        EXPECT_NEAR (im[0], X[n / 2].real(), tol);
        // Element 0 is left out because its im holds the Nyquist value and not an imaginary part.
        // At n = 2 the loop is empty: DC and Nyquist are then the whole spectrum.
        for (unsigned k = 1; k < n / 2; ++k)
        {
            ASSERT_NEAR (re[k], X[k].real(), tol) << k;
            ASSERT_NEAR (im[k], X[k].imag(), tol) << k;
        }
        for (unsigned k = 0; k < n / 2; ++k)
        {
            ASSERT_EQ (reRaw[k], re[k]);
            ASSERT_EQ (imRaw[k], im[k]);
            // 1/N is a power of two: executeTrue is execute scaled exactly.
            ASSERT_EQ (reT[k], re[k] / (T) n);
            ASSERT_EQ (imT[k], im[k] / (T) n);
        }

        // The one-argument form leaves twice the packed spectrum in the
        // object's split buffer.
        fft.execute (x.data());
        const auto split = fft.getData()->getSplit();
        for (unsigned k = 0; k < n / 2; ++k)
        {
            // Doubling is exact in binary floating point, so equality can be asked for.
            ASSERT_EQ (split.re[k], 2 * re[k]);
            ASSERT_EQ (split.im[k], 2 * im[k]);
        }
    }
}

TYPED_TEST (FFT, RealInverseFromThePackedSpectrum)
{
    using T = TypeParam;
    for (unsigned n : allLengths())
    {
        SCOPED_TRACE (n);
        // A random Hermitian spectrum in packed form.
        const auto re = test_support::noise<T> (n / 2, 3 * n), im = test_support::noise<T> (n / 2, 5 * n);
        // Unpacks the spectrum to its full length. im[0] is the Nyquist value and goes to X[n / 2]
        // as a real number; the upper half mirrors the lower one as conjugates. That symmetry
        // makes the signal real, so only real parts are compared below.
        std::vector<CL> X (n);
        X[0] = re[0];
        X[n / 2] = im[0];
        for (unsigned k = 1; k < n / 2; ++k)
        {
            X[k] = CL (re[k], im[k]);
            X[n - k] = std::conj (X[k]);
        }
        const auto x = reference (X, +1); // N times the signal
        const long double tol = bound<T> (n, norm2 (X), 1);

        Inv_CtoR<T> ifft (n);
        std::vector<T> out (n), outRaw (n), outTrue (n);
        // For the inverse the two scaled forms trade places: execute divides by N, while
        // executeTrue equals executeRaw and gives N times the signal.
        ifft.execute (re.data(), im.data(), out.data());
        ifft.executeRaw (re.data(), im.data(), outRaw.data());
        ifft.executeTrue (re.data(), im.data(), outTrue.data());
        for (unsigned j = 0; j < n; ++j)
        {
            ASSERT_NEAR (outRaw[j], x[j].real(), tol) << j;
            ASSERT_EQ (outTrue[j], outRaw[j]);
            ASSERT_EQ (out[j], outRaw[j] / (T) n);
        }
    }
}

TYPED_TEST (FFT, ComplexForwardAndInverseInEveryScale)
{
    using T = TypeParam;
    for (unsigned n : allLengths())
    {
        SCOPED_TRACE (n);
        const auto xr = test_support::noise<T> (n, 7 * n), xi = test_support::noise<T> (n, 11 * n);
        std::vector<CL> x (n);
        for (unsigned j = 0; j < n; ++j)
            x[j] = CL (xr[j], xi[j]);
        // One bound serves both directions, since it depends on the norm of the input and both
        // transform the same input.
        const long double tol = bound<T> (n, norm2 (x), 1);

        Fwd_CtoC<T> fwd (n);
        Inv_CtoC<T> inv (n);
        // The sign of the exponent selects the direction: -1 runs the forward object, +1 the
        // inverse one, and the reference takes the same sign.
        for (int sign : { -1, +1 })
        {
            const auto X = reference (x, sign);
            std::vector<T> re (n), im (n), reRaw (n), imRaw (n), reTrue (n), imTrue (n);
            if (sign < 0)
            {
                fwd.execute (xr.data(), xi.data(), re.data(), im.data());
                fwd.executeRaw (xr.data(), xi.data(), reRaw.data(), imRaw.data());
                fwd.executeTrue (xr.data(), xi.data(), reTrue.data(), imTrue.data());
            }
            else
            {
                inv.execute (xr.data(), xi.data(), re.data(), im.data());
                inv.executeRaw (xr.data(), xi.data(), reRaw.data(), imRaw.data());
                inv.executeTrue (xr.data(), xi.data(), reTrue.data(), imTrue.data());
            }
            for (unsigned k = 0; k < n; ++k)
            {
                // Only the raw output needs a tolerance; the scaled outputs are then derived from
                // it exactly, as N is a power of two.
                ASSERT_NEAR (reRaw[k], X[k].real(), tol) << k;
                ASSERT_NEAR (imRaw[k], X[k].imag(), tol) << k;
                // Forward: execute is raw, executeTrue divides by N.
                // Inverse: execute divides by N, executeTrue is raw.
                const T scaledRe = reRaw[k] / (T) n, scaledIm = imRaw[k] / (T) n;
                ASSERT_EQ (re[k], sign < 0 ? reRaw[k] : scaledRe);
                ASSERT_EQ (im[k], sign < 0 ? imRaw[k] : scaledIm);
                ASSERT_EQ (reTrue[k], sign < 0 ? scaledRe : reRaw[k]);
                ASSERT_EQ (imTrue[k], sign < 0 ? scaledIm : imRaw[k]);
            }
        }
    }
}

// execute pairs and executeTrue pairs give the signal back; the raw real
// inverse gives N times it.
TYPED_TEST (FFT, ForwardThenInverseGivesTheInputBack)
{
    using T = TypeParam;
    const T eps = std::numeric_limits<T>::epsilon();
    for (unsigned n : allLengths())
    {
        SCOPED_TRACE (n);
        // Twice the factor used in bound(), which leaves room for the errors of two transforms in
        // a row. For float and n = 1024 it is 8 · 10 · 1.19e-7, about 9.5e-6.
        const T tol = 8 * std::log2 ((T) n) * eps;
        const auto x = test_support::noise<T> (n, 13 * n), y = test_support::noise<T> (n, 17 * n);
        Fwd_RtoC<T> rf (n);
        Inv_CtoR<T> ri (n);
        std::vector<T> re (n / 2), im (n / 2), back (n), backTrue (n), raw (n);
        rf.execute (x.data(), re.data(), im.data());
        ri.execute (re.data(), im.data(), back.data());
        ri.executeRaw (re.data(), im.data(), raw.data());
        // Overwrites re and im with the spectrum divided by N, so both inverses that expect the
        // unscaled spectrum have to run before this line.
        rf.executeTrue (x.data(), re.data(), im.data());
        ri.executeTrue (re.data(), im.data(), backTrue.data());
        for (unsigned j = 0; j < n; ++j)
        {
            ASSERT_NEAR (back[j], x[j], tol);
            ASSERT_NEAR (backTrue[j], x[j], tol);
            // The raw inverse returns values N times as large, so its tolerance grows by the same
            // factor.
            ASSERT_NEAR (raw[j], (T) n * x[j], (T) n * tol);
        }

        Fwd_CtoC<T> cf (n);
        Inv_CtoC<T> ci (n);
        std::vector<T> zr (n), zi (n), br (n), bi (n);
        cf.execute (x.data(), y.data(), zr.data(), zi.data());
        ci.execute (zr.data(), zi.data(), br.data(), bi.data());
        for (unsigned j = 0; j < n; ++j)
        {
            ASSERT_NEAR (br[j], x[j], tol);
            ASSERT_NEAR (bi[j], y[j], tol);
        }
        cf.executeTrue (x.data(), y.data(), zr.data(), zi.data());
        ci.executeTrue (zr.data(), zi.data(), br.data(), bi.data());
        for (unsigned j = 0; j < n; ++j)
        {
            ASSERT_NEAR (br[j], x[j], tol);
            ASSERT_NEAR (bi[j], y[j], tol);
        }
    }
}

// Small cases that can be done by hand at N = 8. Eight ones sum to 8 at DC and cancel at Nyquist.
// The alternating signal cancels at DC and sums to 8 at Nyquist, which is found in im[0].
TYPED_TEST (FFT, WorkedScaleAndPackingExamples)
{
    using T = TypeParam;
    Fwd_RtoC<T> fft (8);
    const std::vector<T> ones (8, T (1));
    const std::vector<T> alternating { 1, -1, 1, -1, 1, -1, 1, -1 };
    struct Row
    {
        const char* name;
        // A reference, so the vectors have to outlive the table; both are declared before it.
        const std::vector<T>& in;
        bool executeTrue;
        T re0, im0;
    } rows[] = {
        { "ones, execute", ones, false, 8, 0 },
        { "ones, executeTrue", ones, true, 1, 0 },
        { "alternating, execute", alternating, false, 0, 8 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        // Filled with 99 so that an element the transform failed to write would show up.
        std::vector<T> re (4, T (99)), im (4, T (99));
        if (r.executeTrue)
            fft.executeTrue (r.in.data(), re.data(), im.data());
        else
            fft.execute (r.in.data(), re.data(), im.data());
        EXPECT_EQ (re[0], r.re0);
        EXPECT_EQ (im[0], r.im0);
        for (int k = 1; k < 4; ++k)
        {
            EXPECT_NEAR (re[k], 0, 1e-6);
            EXPECT_NEAR (im[k], 0, 1e-6);
        }
    }

    fft.execute (ones.data());
    EXPECT_EQ (fft.getData()->getSplit().re[0], 16); // 2X

    // getScale(1) is the scale of execute, any other value that of executeTrue.
    EXPECT_EQ (Fwd_RtoC<T> (8).getScale (ScaleOfExecute), 1);
    // 0.125 is 1/N for N = 8.
    EXPECT_EQ (Fwd_RtoC<T> (8).getScale (ScaleOfExecuteTrue), T (0.125));
    EXPECT_EQ (Fwd_CtoC<T> (8).getScale (Scaling (1)), 1);
    EXPECT_EQ (Fwd_CtoC<T> (8).getScale (Scaling (0)), T (0.125));
    // The inverse classes swap the two factors: Scaling (1) gives 1/N here but 1 in the forward
    // classes. The 7 on the next line shows that values other than 0 and 1 count as executeTrue.
    EXPECT_EQ (Inv_CtoC<T> (8).getScale (Scaling (1)), T (0.125));
    EXPECT_EQ (Inv_CtoC<T> (8).getScale (Scaling (7)), 1);
    EXPECT_EQ (Inv_CtoR<T> (8).getScale (Scaling (1)), T (0.125));
    EXPECT_EQ (Inv_CtoR<T> (8).getScale (Scaling (0)), 1);
}

TYPED_TEST (FFT, FreeFunctionsBehaveLikeTheMembers)
{
    using T = TypeParam;
    const unsigned n = 64;
    const auto x = test_support::noise<T> (n, 19);
    Fwd_RtoC<T> fwd (n);
    Inv_CtoR<T> inv (n);
    // One data object serves a forward and then an inverse transform, so neither may rely on what
    // the other left in its buffers.
    FFTData<RealData, T> shared (n);
    std::vector<T> re1 (n / 2), im1 (n / 2), re2 (n / 2), im2 (n / 2), out1 (n), out2 (n);
    fwd.execute (x.data(), re1.data(), im1.data());
    Fwd_RtoC_execute (&shared, x.data(), re2.data(), im2.data());
    EXPECT_EQ (re1, re2);
    EXPECT_EQ (im1, im2);
    inv.executeRaw (re1.data(), im1.data(), out1.data());
    // The free inverse matches executeRaw and not execute, so it leaves the factor N in: a round
    // trip through the two free functions gives N times the input.
    Inv_CtoR_execute (&shared, re1.data(), im1.data(), out2.data());
    EXPECT_EQ (out1, out2);
}

// Misaligned arrays take other plans and outputs may overlap inputs; the
// values must not change.
TYPED_TEST (FFT, MisalignedAndOverlappingArraysGiveTheSameValues)
{
    using T = TypeParam;
    // The shortest real transform, a small one and a long one; the comparisons are exact because a
    // change of plan must not change a single bit.
    for (unsigned n : { 2u, 16u, 1024u })
    {
        SCOPED_TRACE (n);
        const auto x = test_support::noise<T> (n, 23 * n), y = test_support::noise<T> (n, 29 * n);
        Fwd_RtoC<T> rf (n);
        Inv_CtoR<T> ri (n);
        std::vector<T> re (n / 2), im (n / 2), back (n);
        rf.execute (x.data(), re.data(), im.data());
        ri.execute (re.data(), im.data(), back.data());

        // One element off every alignment the plans were made for.
        std::vector<T> xs (n + 1), res (n / 2 + 1), ims (n / 2 + 1), backs (n + 1);
        // The copies have one element more than needed, so a full signal still fits after a start
        // at index 1.
        std::copy (x.begin(), x.end(), xs.begin() + 1);
        rf.execute (xs.data() + 1, res.data() + 1, ims.data() + 1);
        ri.execute (res.data() + 1, ims.data() + 1, backs.data() + 1);
        EXPECT_TRUE (std::equal (re.begin(), re.end(), res.begin() + 1));
        EXPECT_TRUE (std::equal (im.begin(), im.end(), ims.begin() + 1));
        EXPECT_TRUE (std::equal (back.begin(), back.end(), backs.begin() + 1));

        // The spectrum written over the first half of the signal, and the
        // signal back over the spectrum's real array.
        std::vector<T> buffer (x);
        std::vector<T> imag (n / 2);
        // The input is also the real output: n / 2 values land on the first half of the signal, so
        // the transform must not write there while it still needs those samples.
        rf.execute (buffer.data(), buffer.data(), imag.data());
        EXPECT_TRUE (std::equal (re.begin(), re.end(), buffer.begin()));
        // Has n elements although the spectrum fills only n / 2, because the whole signal is
        // written back into it.
        std::vector<T> spectrum (n);
        std::copy (re.begin(), re.end(), spectrum.begin());
        ri.execute (spectrum.data(), im.data(), spectrum.data());
        EXPECT_EQ (spectrum, back);

        // Complex in place.
        Fwd_CtoC<T> cf (n);
        // pr and pi start as copies of x and y, so the in-place call may destroy them without
        // touching the inputs of the call it is compared with.
        std::vector<T> zr (n), zi (n), pr (x), pi (y);
        cf.execute (x.data(), y.data(), zr.data(), zi.data());
        cf.execute (pr.data(), pi.data(), pr.data(), pi.data());
        EXPECT_EQ (pr, zr);
        EXPECT_EQ (pi, zi);
    }
}

// The transforms do not depend on which vector build of the elementary
// functions is installed: the copy passes around FFTW run in it but are
// exact, and the stand-in's own transforms do not use it; every build gives
// the same bits.
TYPED_TEST (FFT, EveryVectorBuildGivesTheSameValues)
{
    using T = TypeParam;
    using accelerate::vForceBuild;
    const auto best = accelerate::vForce_activeBuild();
    for (unsigned n : { 2u, 8u, 64u, 128u })
    {
        SCOPED_TRACE (n);
        const auto x = test_support::noise<T> (n, 37 * n), y = test_support::noise<T> (n, 41 * n);
        // Builds its transforms afresh on each call, so the selected build is in force while they
        // are set up as well as while they run.
        const auto run = [&] {
            Fwd_RtoC<T> rf (n);
            Inv_CtoR<T> ri (n);
            Fwd_CtoC<T> cf (n);
            std::vector<T> re (n / 2), im (n / 2), back (n), zr (n), zi (n);
            rf.executeTrue (x.data(), re.data(), im.data());
            ri.executeTrue (re.data(), im.data(), back.data());
            cf.executeTrue (x.data(), y.data(), zr.data(), zi.data());
            return std::vector<std::vector<T>> { re, im, back, zr, zi };
        };
        const auto reference = run();
        for (auto b : { vForceBuild::Scalar, vForceBuild::SSE41, vForceBuild::AVX2FMA, vForceBuild::AVX512F })
        {
            // A false return means the build could not be selected, so it is skipped and not
            // counted as a failure.
            if (! accelerate::vForce_selectBuild (b)) continue;
            EXPECT_EQ (run(), reference) << "build " << (int) b;
        }
        // The selection outlasts this test, so it is put back here, also before the baseline of
        // the next length is taken. The EXPECT above does not leave the loop on failure, so this
        // line is still reached.
        accelerate::vForce_selectBuild (best);
    }
}

// Beyond 65536 points the scratch pair cannot hold the signal and the
// complex transforms run in place.
TEST (FFTLong, ComplexTransformsBeyondTheScratchLength)
{
    // Twice 65536, and so the first power of two past the limit.
    const unsigned n = 131072;
    const auto xr = test_support::noise<double> (n, 43), xi = test_support::noise<double> (n, 47);
    std::vector<CL> x (n);
    for (unsigned j = 0; j < n; ++j)
        x[j] = CL (xr[j], xi[j]);
    const auto X = textbookFFT (x, -1);
    const long double tol = bound<double> (n, norm2 (x), 1);
    Fwd_CtoC<double> fwd (n);
    Inv_CtoC<double> inv (n);
    std::vector<double> re (n), im (n), br (n), bi (n);
    fwd.execute (xr.data(), xi.data(), re.data(), im.data());
    for (unsigned k = 0; k < n; ++k)
    {
        ASSERT_NEAR (re[k], X[k].real(), tol) << k;
        ASSERT_NEAR (im[k], X[k].imag(), tol) << k;
    }
    inv.execute (re.data(), im.data(), br.data(), bi.data());
    for (unsigned j = 0; j < n; ++j)
    {
        // Wider than 8 · 17 · 2.2e-16, about 3e-14, which the round-trip formula above would give
        // for this length.
        ASSERT_NEAR (br[j], xr[j], 1e-13);
        ASSERT_NEAR (bi[j], xi[j], 1e-13);
    }
}

TEST (FFTData, RejectsLengthsThatAreNotPowersOfTwo)
{
    // Zero needs a check of its own, as the usual test n & (n - 1) == 0 lets it through. 1023 and
    // 1025 sit on either side of a valid length, and the last two have the top bit set.
    for (unsigned n : { 0u, 3u, 6u, 1000u, 1023u, 1025u, 0x80000001u, 0xffffffffu })
    {
        SCOPED_TRACE (n);
        try
        {
            Fwd_RtoC<float> f (n);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "vMRV_FFT: FFT length is not a power of two");
        }
        // The data class must refuse by itself, not only through a transform. The extra
        // parentheses keep the comma between the template arguments from splitting the macro's
        // arguments.
        EXPECT_THROW ((FFTData<ComplexData, float> (n)), std::runtime_error);
    }
}

TEST (FFTData, BuffersHaveTheirLengthsAndTheWorkArrayIsZeroAndAligned)
{
    struct Row
    {
        // The split length is 2 · (n / 2 + 1) in integer division: 2 for n = 1, 4 for 2, 1026 for
        // 1024. The scratch length is 4n, held at 65536 from n = 16384 on.
        unsigned n, log2n, split, scratch;
    } rows[] = {
        { 1, 0, 2, 4 },
        { 2, 1, 4, 8 },
        { 1024, 10, 1026, 4096 },
        { 16384, 14, 16386, 65536 },
        { 32768, 15, 32770, 65536 },
        { 65536, 16, 65538, 65536 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.n);
        FFTData<RealData, double> d (r.n);
        EXPECT_EQ (d.getLength(), r.n);
        EXPECT_EQ (d.getLog2Length(), r.log2n);
        EXPECT_EQ ((FFTData<RealData, double>::splitLength (r.n)), r.split);
        EXPECT_EQ ((FFTData<RealData, double>::scratchLength (r.n)), r.scratch);
        // The distance from re to im shows the room each real part has. The split pair may have
        // padding between its halves; in the scratch pair, im starts exactly where re ends.
        EXPECT_GE (d.getSplit().im - d.getSplit().re, (std::ptrdiff_t) r.split);
        EXPECT_EQ (d.getScratch().im - d.getScratch().re, (std::ptrdiff_t) r.scratch);
        ASSERT_EQ (d.getWork().size(), r.n);
        // The required alignment is that of the installed build, so it varies with the processor,
        // and an instance has to be installed when this runs.
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (d.getWork().data()) % (unsigned) vMRV_simdInstance->getAlignment(),
                   0u);
        for (unsigned i = 0; i < r.n; ++i)
            ASSERT_EQ (d.getWork()[i], 0.0);
        EXPECT_NE (d.getSetup(), nullptr);
        // A new set-up of the same length replaces the old one; another
        // length would not fit the buffers.
        EXPECT_NE (d.init (r.log2n), nullptr);
        // init takes the logarithm and not the length: for 1024 points the valid argument is 10,
        // and 11 would ask for 2048.
        EXPECT_THROW (d.init (r.log2n + 1), std::runtime_error);
    }
}

TEST (FFTData, LengthOneHasNoPackedSpectrumButAnIdentityComplexTransform)
{
    Fwd_RtoC<float> rf (1);
    Inv_CtoR<float> ri (1);
    const float x = 3;
    float untouched = 99, out = 99;
    // The packed form has n / 2 elements, which is none at n = 1, so nothing may be written and
    // the 99 must survive.
    rf.execute (&x, &untouched, &untouched);
    EXPECT_EQ (untouched, 99);
    // The inverse does write its single sample. The inputs hold 99, so a result of 0 shows that
    // they were not passed through.
    ri.execute (&untouched, &untouched, &out);
    EXPECT_EQ (out, 0);

    // A complex transform of one point is the identity: the only twiddle is 1 and so is the scale
    // 1/N.
    Fwd_CtoC<double> cf (1);
    const double re = 2, im = -5;
    double oRe = 0, oIm = 0;
    cf.execute (&re, &im, &oRe, &oIm);
    EXPECT_EQ (oRe, 2);
    EXPECT_EQ (oIm, -5);
}

// Every transform, aligned or not, in place or not, runs without touching
// the heap (FFTW's buffered plans would allocate while they run).
TEST (FFTData, TransformsAllocateNothing)
{
    // FFTW allocates through the C library, which a sanitizer keeps to itself.
    if (! test_support::countsCAllocations()) GTEST_SKIP() << "C library allocations are not counted under a sanitizer";
    const auto count = [] (auto&& work) { return test_support::allocationsDuring (work); };
    // The counter itself sees an allocation.
    ASSERT_GT (count ([] { delete new Fwd_RtoC<float> (16); }), 0u);

    // The range takes in length 1, the lengths served by the scratch pair, and 131072, where the
    // complex transforms work in place.
    for (unsigned n = 1; n <= 131072; n *= 2)
    {
        SCOPED_TRACE (n);
        Fwd_RtoC<float> rf (n);
        Inv_CtoR<float> ri (n);
        Fwd_CtoC<double> cf (n);
        Inv_CtoC<double> ci (n);
        // The extra elements leave room for the calls that start one element in. Vectors and
        // transforms are made before counting starts, so only the execute calls are measured.
        std::vector<float> x (n + 1, 1), re (n / 2 + 2), im (n / 2 + 2), y (n + 1);
        std::vector<double> zr (n + 1), zi (n + 1);
        EXPECT_EQ (count ([&] {
                       rf.execute (x.data(), re.data(), im.data());
                       rf.executeTrue (x.data() + 1, re.data() + 1, im.data());
                       rf.execute (x.data());
                       ri.execute (re.data(), im.data(), y.data());
                       ri.executeRaw (re.data(), im.data(), y.data() + 1);
                       cf.execute (zr.data(), zi.data(), zr.data(), zi.data());
                       // Here zr is read from element 1 and written from element 0, so input and
                       // output overlap with a shift, which differs from the exact in-place call
                       // before it.
                       ci.executeTrue (zr.data() + 1, zi.data(), zr.data(), zi.data() + 1);
                   }),
                   0u);
    }
}

// Plans are made under one lock while other threads build and run their own
// transforms.
TEST (FFTData, TransformsBuiltOnSeveralThreadsAtOnceAgree)
{
    const auto x = test_support::noise<float> (4096, 31);
    // Sized before the threads start, and each thread writes only its own slot, so the results
    // need no lock.
    std::vector<std::vector<float>> results (4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            for (unsigned n = 2; n <= 4096; n *= 2)
            {
                Fwd_RtoC<float> f (n);
                // Made only for its construction: double plans are then being created while other
                // threads create and run float ones.
                Inv_CtoC<double> unused (n);
                std::vector<float> re (n / 2), im (n / 2);
                f.execute (x.data(), re.data(), im.data());
                // Only the longest transform is kept for the comparison; the shorter ones keep
                // construction and execution overlapping between threads.
                if (n == 4096) results[t] = re;
            }
        });
    // All threads must be joined before results is read below, where thread 0 serves as the
    // baseline for the others.
    for (auto& th : threads)
        th.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ (results[t], results[0]);
}

} // namespace
