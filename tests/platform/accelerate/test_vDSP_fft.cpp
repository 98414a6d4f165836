// The stand-in's transforms at every instruction-set level this processor
// runs, against FFTW in long double: complex forward and inverse with and
// without the second work buffer, in place and out of place; real forward
// into separate arrays and into the set-up's own split layout in the work
// buffer; real inverse. Lengths cover every register width of every level
// and both parities of the pass count, plus the FFTW lengths at either end.
// Then: the same bits on every run and at every alignment, and the level
// choice.
//
// Error bound: every output value must lie within 4 · log2(N) · eps · ||x||₂
// · |scale| of the exact value (eps of the element type). A wrong twiddle,
// lane, pass or scale gives errors of the order of ||x||₂ itself.

#include "platform/accelerate/vDSP_fft.h"
#include "platform/accelerate/vForce.h"

#include "platform/cpu/MRVCPUDetect.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace test_vDSP_fft
{

using namespace accelerate;

namespace
{

using CL = std::complex<long double>;

// FFTW's long double transform: X[k] = Σ x[n]·e^(sign·2πikn/N).
std::vector<CL> referenceDFT (const std::vector<CL>& x, int sign)
{
    const int n = (int) x.size();
    std::vector<CL> y (x.size());
    auto* in = reinterpret_cast<fftwl_complex*> (const_cast<CL*> (x.data()));
    auto* out = reinterpret_cast<fftwl_complex*> (y.data());
    const fftwl_plan p =
        fftwl_plan_dft_1d (n, in, out, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    fftwl_execute_dft (p, in, out);
    fftwl_destroy_plan (p);
    return y;
}

long double norm2 (const std::vector<CL>& x)
{
    long double s = 0;
    for (const auto& v : x)
        s += std::norm (v);
    return std::sqrt (s);
}

template <typename T>
long double bound (std::size_t n, long double normX, long double scale)
{
    return 4 * std::max (1.0L, std::log2 ((long double) n)) * std::numeric_limits<T>::epsilon() * normX
           * std::fabs (scale);
}

template <typename T>
std::vector<T> randomSignal (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<T> d (-1, 1);
    std::vector<T> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

const char* nameOf (vForceBuild b)
{
    switch (b)
    {
        case vForceBuild::Scalar: return "FFTW only";
        case vForceBuild::SSE41: return "SSE41";
        case vForceBuild::AVX2FMA: return "AVX2FMA";
        case vForceBuild::AVX512F: return "AVX512F";
    }
    return "?";
}

// Runs body at every level this processor has, restoring the default.
void forEachLevel (const std::function<void (vForceBuild)>& body)
{
    const vForceBuild best = vDSP_fft_activeBuild();
    for (auto b : { vForceBuild::Scalar, vForceBuild::SSE41, vForceBuild::AVX2FMA, vForceBuild::AVX512F })
    {
        if (! vDSP_fft_selectBuild (b))
        {
            std::printf ("  [level %s not supported here, skipped]\n", nameOf (b));
            continue;
        }
        SCOPED_TRACE (nameOf (b));
        body (b);
    }
    vDSP_fft_selectBuild (best);
}

// One precision of the stand-in's interface.
template <typename T>
struct Api;

template <>
struct Api<float>
{
    using Setup = FFTSetup;
    using Split = DSPSplitComplex;
    static Setup create (unsigned log2n) { return vDSP_create_fftsetup (log2n, kFFTRadix2); }
    static void destroy (Setup s) { vDSP_destroy_fftsetup (s); }
    static constexpr auto forward = vDSP_fft_packedForward;
    static constexpr auto inverse = vDSP_fft_packedInverse;
    static constexpr auto complex = vDSP_fft_complex;
};

template <>
struct Api<double>
{
    using Setup = FFTSetupD;
    using Split = DSPDoubleSplitComplex;
    static Setup create (unsigned log2n) { return vDSP_create_fftsetupD (log2n, kFFTRadix2); }
    static void destroy (Setup s) { vDSP_destroy_fftsetupD (s); }
    static constexpr auto forward = vDSP_fft_packedForwardD;
    static constexpr auto inverse = vDSP_fft_packedInverseD;
    static constexpr auto complex = vDSP_fft_complexD;
};

template <typename T>
using SetupPtr = std::unique_ptr<std::remove_pointer_t<typename Api<T>::Setup>, void (*) (typename Api<T>::Setup)>;

template <typename T>
SetupPtr<T> makeSetup (unsigned log2n)
{
    return SetupPtr<T> (Api<T>::create (log2n), Api<T>::destroy);
}

// Work buffers as the stand-in asks for them (16-byte aligned).
template <typename T>
struct Work
{
    explicit Work (std::size_t n) : storage (n + 16) {}
    T* data()
    {
        auto p = reinterpret_cast<std::uintptr_t> (storage.data());
        return reinterpret_cast<T*> ((p + 63) & ~std::uintptr_t (63));
    }
    std::vector<T> storage;
};

std::vector<unsigned> log2Lengths()
{
    std::vector<unsigned> v;
    for (unsigned l = 1; l <= 15; ++l)
        v.push_back (l);
    return v;
}

template <typename T>
class StandInFFT : public ::testing::Test
{};

using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (StandInFFT, RealTypes);

TYPED_TEST (StandInFFT, ComplexTransformsMatchLongDoubleFFTWAtEveryLevel)
{
    using T = TypeParam;
    using S = typename Api<T>::Split;
    forEachLevel ([] (vForceBuild) {
        for (unsigned log2n : log2Lengths())
        {
            const unsigned n = 1u << log2n;
            SCOPED_TRACE (testing::Message() << "N " << n);
            const auto xr = randomSignal<T> (n, 3 * n + 1), xi = randomSignal<T> (n, 5 * n + 2);
            std::vector<CL> x (n);
            for (unsigned j = 0; j < n; ++j)
                x[j] = CL (xr[j], xi[j]);
            const auto setup = makeSetup<T> (log2n);
            ASSERT_NE (setup, nullptr);
            Work<T> work (vDSP_fft_workLength (log2n, true)), work2 (vDSP_fft_workLength (log2n, true));

            for (int sign : { -1, +1 })
            {
                const auto X = referenceDFT (x, sign);
                const T scale = sign < 0 ? T (1) : T (0.25);
                const long double tol = bound<T> (n, norm2 (x), scale);
                const FFTDirection direction = sign < 0 ? kFFTDirection_Forward : kFFTDirection_Inverse;
                // Second work buffer, none, none in place.
                for (int variant = 0; variant < 3; ++variant)
                {
                    SCOPED_TRACE (testing::Message() << "direction " << sign << " variant " << variant);
                    std::vector<T> outRe (n), outIm (n), inRe (xr), inIm (xi);
                    const S a { inRe.data(), inIm.data() };
                    const S c = variant == 2 ? a : S { outRe.data(), outIm.data() };
                    Api<T>::complex (setup.get(), &a, &c, scale, direction, work.data(),
                                     variant == 0 ? work2.data() : nullptr);
                    for (unsigned k = 0; k < n; ++k)
                    {
                        ASSERT_NEAR (c.realp[k], (long double) scale * X[k].real(), tol) << k;
                        ASSERT_NEAR (c.imagp[k], (long double) scale * X[k].imag(), tol) << k;
                    }
                }
            }
        }
    });
}

TYPED_TEST (StandInFFT, RealTransformsMatchLongDoubleFFTWAtEveryLevel)
{
    using T = TypeParam;
    using S = typename Api<T>::Split;
    forEachLevel ([] (vForceBuild) {
        for (unsigned log2n : log2Lengths())
        {
            const unsigned n = 1u << log2n, half = n / 2;
            SCOPED_TRACE (testing::Message() << "N " << n);
            const auto setup = makeSetup<T> (log2n);
            ASSERT_NE (setup, nullptr);
            const vDSP_Length staging = vDSP_fft_stagingOffset (log2n);
            Work<T> work (vDSP_fft_workLength (log2n, false));

            // Forward, into separate arrays and into the split layout that
            // starts at the work buffer itself.
            const auto x = randomSignal<T> (n, 7 * n + 3);
            const std::vector<CL> xc (x.begin(), x.end());
            const auto X = referenceDFT (xc, -1);
            const T scale = T (0.5);
            const long double tol = bound<T> (n, norm2 (xc), scale);
            std::vector<T> re (half), im (half);
            const S separate { re.data(), im.data() };
            Api<T>::forward (setup.get(), x.data(), scale, &separate, work.data());
            EXPECT_NEAR (re[0], scale * X[0].real(), tol);
            EXPECT_NEAR (im[0], scale * X[half].real(), tol);
            for (unsigned k = 1; k < half; ++k)
            {
                ASSERT_NEAR (re[k], scale * X[k].real(), tol) << k;
                ASSERT_NEAR (im[k], scale * X[k].imag(), tol) << k;
            }
            const S inWork { work.data(), work.data() + staging };
            Api<T>::forward (setup.get(), x.data(), scale, &inWork, work.data());
            for (unsigned k = 0; k < half; ++k)
            {
                ASSERT_EQ (inWork.realp[k], re[k]) << k;
                ASSERT_EQ (inWork.imagp[k], im[k]) << k;
            }

            // Inverse of a random Hermitian spectrum in packed form.
            const auto sr = randomSignal<T> (half, 11 * n), si = randomSignal<T> (half, 13 * n);
            std::vector<CL> spectrum (n);
            spectrum[0] = sr[0];
            spectrum[half] = si[0];
            for (unsigned k = 1; k < half; ++k)
            {
                spectrum[k] = CL (sr[k], si[k]);
                spectrum[n - k] = std::conj (spectrum[k]);
            }
            const auto y = referenceDFT (spectrum, +1);
            const T inverseScale = T (0.125);
            const long double inverseTol = bound<T> (n, norm2 (spectrum), inverseScale);
            std::vector<T> out (n);
            const S packed { const_cast<T*> (sr.data()), const_cast<T*> (si.data()) };
            Api<T>::inverse (setup.get(), &packed, inverseScale, out.data(), work.data());
            for (unsigned j = 0; j < n; ++j)
                ASSERT_NEAR (out[j], inverseScale * y[j].real(), inverseTol) << j;
        }
    });
}

// No plan depends on timing or on where the data lies: two set-ups made
// apart, arrays at other alignments, the same bits.
TYPED_TEST (StandInFFT, SameBitsOnEveryRunAndAtEveryAlignment)
{
    using T = TypeParam;
    using S = typename Api<T>::Split;
    forEachLevel ([] (vForceBuild) {
        for (unsigned log2n : { 5u, 8u, 11u, 14u })
        {
            const unsigned n = 1u << log2n;
            SCOPED_TRACE (testing::Message() << "N " << n);
            const auto x = randomSignal<T> (n, n), y = randomSignal<T> (n, n + 1);
            // Every array holds its values from element `shift` on.
            const auto run = [&] (std::size_t shift) {
                const auto setup = makeSetup<T> (log2n);
                Work<T> work (vDSP_fft_workLength (log2n, false)), cw (vDSP_fft_workLength (log2n, true)),
                    cw2 (vDSP_fft_workLength (log2n, true));
                std::vector<T> xs (n + 3), ys (n + 3), re (n / 2 + 3), im (n / 2 + 3), back (n + 3), zr (n + 3),
                    zi (n + 3);
                std::copy (x.begin(), x.end(), xs.begin() + (std::ptrdiff_t) shift);
                std::copy (y.begin(), y.end(), ys.begin() + (std::ptrdiff_t) shift);
                const S spectrum { re.data() + shift, im.data() + shift };
                Api<T>::forward (setup.get(), xs.data() + shift, T (1), &spectrum, work.data());
                Api<T>::inverse (setup.get(), &spectrum, T (1), back.data() + shift, work.data());
                const S a { xs.data() + shift, ys.data() + shift }, c { zr.data() + shift, zi.data() + shift };
                Api<T>::complex (setup.get(), &a, &c, T (1), kFFTDirection_Forward, cw.data(), cw2.data());
                std::vector<std::vector<T>> result;
                for (const auto* v : { &re, &im, &back, &zr, &zi })
                    result.emplace_back (v->begin() + (std::ptrdiff_t) shift, v->end() - 3 + (std::ptrdiff_t) shift);
                return result;
            };
            const auto first = run (0);
            EXPECT_EQ (first, run (0)) << "second run";
            EXPECT_EQ (first, run (1)) << "misaligned by one element";
            EXPECT_EQ (first, run (3)) << "misaligned by three elements";
        }
    });
}

// The default level follows the kernel dispatcher's processor detection;
// levels above it are refused.
TEST (StandInFFTLevel, DefaultIsTheProcessorsBestAndHigherLevelsAreRefused)
{
    const vForceBuild best = vForce_bestBuildFor (MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3());
    EXPECT_STREQ (nameOf (best), nameOf (vDSP_fft_activeBuild()));
    for (auto b : { vForceBuild::Scalar, vForceBuild::SSE41, vForceBuild::AVX2FMA, vForceBuild::AVX512F })
    {
        EXPECT_EQ (b <= best, vDSP_fft_selectBuild (b)) << nameOf (b);
        if (b <= best)
        {
            EXPECT_STREQ (nameOf (b), nameOf (vDSP_fft_activeBuild()));
        }
    }
    vDSP_fft_selectBuild (best);
}

} // namespace

} // namespace test_vDSP_fft
