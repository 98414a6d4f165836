// Filter kernels of every build: the FIR kernels against a reference that
// rebuilds each build's order of additions from its lane count, and the
// biquad cascade against a literal transposed direct form II and against a
// long-double simulation of a Butterworth low-pass designed here.

#include "tests/core/vector/KernelTestSupport.h"

#include <complex>

using namespace kt;

namespace
{

// One FIR output. x points at the input element of tap 0, tap p reads x[p]
// and filter[p · stride]. A block output (inBlock) adds tap g + l into lane l
// of a w-lane accumulator over the whole groups of w taps, sums the lanes
// pairwise (folding a 512-bit register first) and adds the other taps one by
// one; any other output adds every tap one by one from 0.
template <typename T>
T refFir (bool fused, bool inBlock, const T* x, const T* filter, int stride, int taps, int w, bool fold)
{
    const auto add = [fused] (T a, T b, T s) { return fused ? std::fma (a, b, s) : s + a * b; };
    T s = 0;
    int p = 0;
    if (inBlock)
    {
        const int q = taps / w * w;
        std::vector<T> lanes (w, T (0));
        for (; p < q; ++p)
            lanes[p % w] = add (x[p], filter[(std::ptrdiff_t) p * stride], lanes[p % w]);
        s = refLaneSum (lanes, fold);
    }
    for (; p < taps; ++p)
        s = add (x[p], filter[(std::ptrdiff_t) p * stride], s);
    return s;
}

// A filter of `taps` values with wide dynamic range (so that the order of the
// additions shows), stored for reading with the given stride; returns the
// pointer to tap 0 (the last stored value for stride −1).
template <typename T>
const T* stridedFilter (std::vector<T>& storage, int taps, int stride, unsigned seed)
{
    const auto v = data<T> ((std::size_t) taps, seed, false, T (-1), T (1));
    const int step = stride < 0 ? -stride : stride;
    storage.assign ((std::size_t) std::max (1, taps * std::max (1, step)), std::numeric_limits<T>::quiet_NaN());
    const T* tap0 = stride < 0 ? storage.data() + (taps - 1) * step : storage.data();
    for (int p = 0; p < taps; ++p)
        const_cast<T*> (tap0)[(std::ptrdiff_t) p * stride] = v[p] * std::pow (T (10), T ((p * 7 % 9) - 4));
    return tap0;
}

class FilterKernels : public PerBuild
{
protected:
    template <typename T>
    void checkConv()
    {
        const int w = lanes256<T>();
        for (int stride : { 1, -1, 3 })
            // 203 taps: outputs past the last block are summed in runs of
            // taps (64 per phase of the step), so a long filter crosses runs.
            for (int taps : { 0, 1, w - 1, w, w + 1, 2 * w + 3, 37, 203 })
                for (unsigned n : lengthsAround (w, w))
                    for (std::size_t offset : { std::size_t (0), std::size_t (1) })
                    {
                        std::vector<T> storage;
                        const T* f = stridedFilter<T> (storage, taps, stride, 5 + (unsigned) taps);
                        const std::size_t inputs = n + (std::size_t) std::max (taps - 1, 0);
                        const auto d = data<T> (inputs, 7, false, T (-1), T (1));
                        Buffer<T> a (inputs, offset), out (n, offset);
                        std::copy (d.begin(), d.end(), a.data());
                        std::fill (out.data(), out.data() + n, std::numeric_limits<T>::quiet_NaN());
                        simd->vConv (a.data(), 1, f, stride, out.data(), 1, n, (unsigned) taps);
                        const unsigned m = n / w * w;
                        for (unsigned i = 0; i < n; ++i)
                            ASSERT_EQ (bitsOf (refFir (fma(), i < m, a.data() + i, f, stride, taps, w, false)),
                                       bitsOf (out[i]))
                                << "vConv stride " << stride << " taps " << taps << " n=" << n << " i=" << i;
                        EXPECT_TRUE (out.guardIntact() && a.guardIntact());
                    }
    }

    template <typename T>
    void checkDownsample()
    {
        const int w = lanes<T>();
        const bool fold = GetParam().align == 64;
        // 16: the clip gain's down-sampler steps by 16; 17: past the largest
        // step whose phases the remainder copies into register rows.
        for (int factor : { 1, 2, 3, 16, 17 })
            // 203 taps: outputs past the last block are summed in runs of
            // taps (64 per phase of the step), so a long filter crosses runs.
            for (int taps : { 0, 1, w - 1, w, w + 1, 2 * w + 3, 37, 203 })
                for (unsigned n : lengthsAround (w, w))
                    for (std::size_t offset : { std::size_t (0), std::size_t (1) })
                    {
                        std::vector<T> storage;
                        const T* f = stridedFilter<T> (storage, taps, 1, 9 + (unsigned) taps);
                        const std::size_t inputs = n == 0 ? 0 : (n - 1) * (std::size_t) factor + (std::size_t) taps;
                        const auto d1 = data<T> (inputs, 3, false, T (-1), T (1)),
                                   d2 = data<T> (inputs, 4, false, T (-1), T (1));
                        Buffer<T> a1 (inputs, offset), a2 (inputs, 1 - offset), out (n, offset), out1 (n, 0),
                            out2 (n, 1);
                        std::copy (d1.begin(), d1.end(), a1.data());
                        std::copy (d2.begin(), d2.end(), a2.data());
                        std::fill (out.data(), out.data() + n, std::numeric_limits<T>::quiet_NaN());
                        simd->vDownsample (a1.data(), factor, f, (unsigned) taps, out.data(), n);
                        simd->vDownsample2 (a1.data(), a2.data(), factor, f, (unsigned) taps, out1.data(), out2.data(),
                                            n);
                        const unsigned m = n / w * w;
                        for (unsigned i = 0; i < n; ++i)
                        {
                            const std::size_t at = i * (std::size_t) factor;
                            ASSERT_EQ (bitsOf (refFir (fma(), i < m, a1.data() + at, f, 1, taps, w, fold)),
                                       bitsOf (out[i]))
                                << "vDownsample factor " << factor << " taps " << taps << " n=" << n << " i=" << i;
                            ASSERT_EQ (bitsOf (refFir (fma(), i < m, a2.data() + at, f, 1, taps, w, fold)),
                                       bitsOf (out2[i]))
                                << "vDownsample2 second input, factor " << factor << " taps " << taps << " n=" << n
                                << " i=" << i;
                        }
                        // The first output of vDownsample2 is vDownsample of its input.
                        EXPECT_TRUE (sameArrays (out.data(), out1.data(), n, true));
                        EXPECT_TRUE (out.guardIntact() && out1.guardIntact() && out2.guardIntact());
                    }
    }

    // Every factor below, at and above each build's lane count (the phases
    // in lanes, or the positions in lanes and the phases interleaved),
    // lengths around the blocks of either path, and inputs on and off the
    // alignment. Each output must be the chain of its rows in order, bit for
    // bit, and nothing past the frames may be written.
    template <typename T>
    void checkUpsample()
    {
        const int w = lanes<T>();
        for (int factor : { 1, 2, 3, w / 2, w - 1, w, w + 3, 2 * w, 16 })
            for (int rows : { 1, 2, 17, 85 })
                for (unsigned frames : lengthsAround (w, 4 * w))
                    for (std::size_t offset : { std::size_t (0), std::size_t (1) })
                    {
                        if (factor < 1) continue;
                        const auto c = (std::size_t) factor;
                        std::vector<T> storage;
                        const T* table = stridedFilter<T> (storage, rows * factor, 1, 11 + (unsigned) rows);
                        const std::size_t inputs = frames + (std::size_t) rows - 1;
                        const auto d = data<T> (inputs, 12, false, T (-1), T (1));
                        Buffer<T> x (inputs, offset), out (frames * c, 1 - offset);
                        std::copy (d.begin(), d.end(), x.data());
                        std::fill (out.data(), out.data() + frames * c, std::numeric_limits<T>::quiet_NaN());
                        simd->vUpsamplePolyphase (x.data(), (unsigned) factor, table, (unsigned) rows, out.data(),
                                                  frames);
                        for (std::size_t j = 0; j < frames; ++j)
                            for (std::size_t p = 0; p < c; ++p)
                            {
                                T s = 0;
                                for (std::size_t r = 0; r < (std::size_t) rows; ++r)
                                    s = refMadd (fma(), x[j + r], table[r * c + p], s);
                                ASSERT_EQ (bitsOf (s), bitsOf (out[j * c + p]))
                                    << "factor " << factor << " rows " << rows << " frames " << frames << " j=" << j
                                    << " p=" << p;
                            }
                        EXPECT_TRUE (out.guardIntact() && x.guardIntact());
                    }
    }
};

TEST_P (FilterKernels, UpsamplePolyphaseIsEachOutputsChainOfRowsFloat) { checkUpsample<float>(); }
TEST_P (FilterKernels, UpsamplePolyphaseIsEachOutputsChainOfRowsDouble) { checkUpsample<double>(); }

TEST_P (FilterKernels, ConvolutionFollowsTheBuildsOrderFloat) { checkConv<float>(); }
TEST_P (FilterKernels, ConvolutionFollowsTheBuildsOrderDouble) { checkConv<double>(); }
TEST_P (FilterKernels, DownsampleFollowsTheBuildsOrderFloat) { checkDownsample<float>(); }
TEST_P (FilterKernels, DownsampleFollowsTheBuildsOrderDouble) { checkDownsample<double>(); }

template <typename T>
void checkFirExamples (const MRVSIMD& k)
{
    // Correlation with f as stored, convolution with f read backwards from its
    // last tap.
    const T a[] = { 1, 0, 0, 0, 0 }, f[] = { 1, 2, 3 };
    T out[3];
    k.vConv (a, 1, f, 1, out, 1, 3, 3);
    EXPECT_EQ ((std::vector<T> { 1, 0, 0 }), (std::vector<T> (out, out + 3)));
    k.vConv (a, 1, f + 2, -1, out, 1, 3, 3);
    EXPECT_EQ ((std::vector<T> { 3, 0, 0 }), (std::vector<T> (out, out + 3)));

    const T x[] = { 1, 3, 5, 7, 9, 11 }, half[] = { T (0.5), T (0.5) };
    k.vDownsample (x, 2, half, 2, out, 3);
    EXPECT_EQ ((std::vector<T> { 2, 6, 10 }), (std::vector<T> (out, out + 3)));
}

TEST_P (FilterKernels, FirWorkedExamples)
{
    checkFirExamples<float> (*simd);
    checkFirExamples<double> (*simd);
}

//------------------------------------------------------------------------------
// The cascade literally: sample by sample, section by section.
template <typename T>
void refBiquad (bool fused, T* data, unsigned n, const T* c, T* state, unsigned sections)
{
    const auto fma = [fused] (T a, T b, T s) { return fused ? std::fma (a, b, s) : a * b + s; };
    for (unsigned i = 0; i < n; ++i)
        for (unsigned k = 0; k < sections; ++k)
        {
            const T* q = c + 6 * k;
            T& s0 = state[2 * k];
            T& s1 = state[2 * k + 1];
            const T x = data[i];
            const T y = fma (q[0], x, s0);
            s0 = fused ? std::fma (-q[4], y, std::fma (q[1], x, s1)) : (q[1] * x + s1) - q[4] * y;
            s1 = fused ? std::fma (q[2], x, -(q[5] * y)) : q[2] * x - q[5] * y;
            data[i] = y;
        }
}

// Stable random sections; the unused fourth value is NaN, so reading it shows.
template <typename T>
std::vector<T> randomSections (unsigned sections, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0), radius (0.3, 0.98), angle (0.05, 3.0);
    std::vector<T> c;
    for (unsigned k = 0; k < sections; ++k)
    {
        const double r = radius (rng), th = angle (rng);
        c.insert (c.end(), { T (u (rng)), T (u (rng)), T (u (rng)), std::numeric_limits<T>::quiet_NaN(),
                             T (-2 * r * std::cos (th)), T (r * r) });
    }
    return c;
}

template <typename T>
void checkBiquadReference (const MRVSIMD& k, bool fused)
{
    for (unsigned sections : { 0u, 1u, 2u, 3u, 4u, 5u, 9u })
        for (unsigned n : { 0u, 1u, 64u, 1037u })
        {
            const auto c = randomSections<T> (sections, 100 + sections);
            const auto x = data<T> (n, 3, false, T (-1), T (1));
            const auto s = data<T> (2 * sections, 4, false, T (-0.5), T (0.5));
            Buffer<T> d (n, 1), state (2 * sections, 0);
            std::copy (x.begin(), x.end(), d.data());
            std::copy (s.begin(), s.end(), state.data());
            std::vector<T> refData = x, refState = s;
            k.vBiquadProcess (d.data(), n, c.data(), state.data(), sections);
            refBiquad (fused, refData.data(), n, c.data(), refState.data(), sections);
            EXPECT_TRUE (sameArrays (refData.data(), d.data(), n, true)) << sections << " sections, n=" << n;
            EXPECT_TRUE (sameArrays (refState.data(), state.data(), 2 * sections, true))
                << sections << " sections, n=" << n;
            EXPECT_TRUE (d.guardIntact() && state.guardIntact());
        }
}

TEST_P (FilterKernels, BiquadIsTransposedDirectFormTwo)
{
    checkBiquadReference<float> (*simd, fma());
    checkBiquadReference<double> (*simd, fma());
}

// Two channels side by side, each with its own sections and state: each
// channel bit for bit the literal cascade, guards intact. Section counts
// cover the runs of two and the odd last section.
template <typename T>
void checkBiquadPairReference (const MRVSIMD& k, bool fused)
{
    for (unsigned sections : { 0u, 1u, 2u, 3u, 4u, 5u })
        for (unsigned n : { 0u, 1u, 7u, 64u, 1037u })
        {
            const auto ca = randomSections<T> (sections, 200 + sections);
            const auto cb = randomSections<T> (sections, 300 + sections);
            const auto xa = data<T> (n, 5, false, T (-1), T (1));
            const auto xb = data<T> (n, 6, false, T (-1), T (1));
            const auto sa = data<T> (2 * sections, 7, false, T (-0.5), T (0.5));
            const auto sb = data<T> (2 * sections, 9, false, T (-0.5), T (0.5));
            Buffer<T> a (n, 1), b (n, 1), stateA (2 * sections, 0), stateB (2 * sections, 0);
            std::copy (xa.begin(), xa.end(), a.data());
            std::copy (xb.begin(), xb.end(), b.data());
            std::copy (sa.begin(), sa.end(), stateA.data());
            std::copy (sb.begin(), sb.end(), stateB.data());
            std::vector<T> refA = xa, refB = xb, refStateA = sa, refStateB = sb;
            k.vBiquadProcessPair (a.data(), b.data(), n, ca.data(), cb.data(), stateA.data(), stateB.data(), sections);
            refBiquad (fused, refA.data(), n, ca.data(), refStateA.data(), sections);
            refBiquad (fused, refB.data(), n, cb.data(), refStateB.data(), sections);
            const auto where = ::testing::Message() << sections << " sections, n=" << n;
            EXPECT_TRUE (sameArrays (refA.data(), a.data(), n, true)) << where;
            EXPECT_TRUE (sameArrays (refB.data(), b.data(), n, true)) << where;
            EXPECT_TRUE (sameArrays (refStateA.data(), stateA.data(), 2 * sections, true)) << where;
            EXPECT_TRUE (sameArrays (refStateB.data(), stateB.data(), 2 * sections, true)) << where;
            EXPECT_TRUE (a.guardIntact() && b.guardIntact() && stateA.guardIntact() && stateB.guardIntact());
        }
}

TEST_P (FilterKernels, BiquadPairIsEachChannelsCascade)
{
    checkBiquadPairReference<float> (*simd, fma());
    checkBiquadPairReference<double> (*simd, fma());
}

template <typename T>
void checkBiquadSplit (const MRVSIMD& k)
{
    const auto c = randomSections<T> (3, 7);
    const auto x = data<T> (64, 8, false, T (-1), T (1));
    std::vector<T> whole = x, halves = x, s1 (6, T (0)), s2 (6, T (0));
    k.vBiquadProcess (whole.data(), 64, c.data(), s1.data(), 3);
    k.vBiquadProcess (halves.data(), 32, c.data(), s2.data(), 3);
    k.vBiquadProcess (halves.data() + 32, 32, c.data(), s2.data(), 3);
    EXPECT_TRUE (sameArrays (whole.data(), halves.data(), 64, true));
    EXPECT_TRUE (sameArrays (s1.data(), s2.data(), 6, true));
}

TEST_P (FilterKernels, BiquadCallsSplitAnywhere)
{
    checkBiquadSplit<float> (*simd);
    checkBiquadSplit<double> (*simd);

    // b0 = 1 passes the data; b0 = 0, b1 = 1 delays it by one sample, the
    // first output being the initial s0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pass[] = { 1, 0, 0, nan, 0, 0 }, delay[] = { 0, 1, 0, nan, 0, 0 };
    double d[] = { 1, 2, 3, 4 }, state[] = { 0, 0 };
    simd->vBiquadProcess (d, 4, pass, state, 1);
    EXPECT_EQ ((std::vector<double> { 1, 2, 3, 4 }), (std::vector<double> (d, d + 4)));
    state[0] = 0.25;
    simd->vBiquadProcess (d, 4, delay, state, 1);
    EXPECT_EQ ((std::vector<double> { 0.25, 1, 2, 3 }), (std::vector<double> (d, d + 4)));
    EXPECT_EQ (4.0, state[0]);
}

// A fourth-order Butterworth low-pass by the bilinear transform: two sections
// with Q = 1 / (2 cos(π/8)) and 1 / (2 cos(3π/8)), K = tan(π fc / fs).
template <typename T>
std::vector<T> butterworth4 (long double fc, long double fs)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double K = std::tan (pi * fc / fs);
    std::vector<T> c;
    for (long double q : { 1 / (2 * std::cos (pi / 8)), 1 / (2 * std::cos (3 * pi / 8)) })
    {
        const long double norm = 1 / (1 + K / q + K * K);
        const long double b0 = K * K * norm;
        c.insert (c.end(),
                  { T (b0), T (2 * b0), T (b0), T (1), T (2 * (K * K - 1) * norm), T ((1 - K / q + K * K) * norm) });
    }
    return c;
}

template <typename T>
void checkButterworth (const MRVSIMD& k, T tolerance)
{
    const long double fs = 48000, fc = 1000;
    const auto c = butterworth4<T> (fc, fs);
    constexpr unsigned n = 4096;
    std::vector<T> h (n, T (0)), state (4, T (0));
    h[0] = 1;
    k.vBiquadProcess (h.data(), 32, c.data(), state.data(), 2); // two calls, to carry the state over
    k.vBiquadProcess (h.data() + 32, n - 32, c.data(), state.data(), 2);

    // The same cascade (its rounded coefficients) multiplied out to one
    // fourth-order difference equation, in long double.
    long double b[5] {}, a[5] {};
    const long double b1[] = { c[0], c[1], c[2] }, a1[] = { 1, c[4], c[5] };
    const long double b2[] = { c[6], c[7], c[8] }, a2[] = { 1, c[10], c[11] };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            b[i + j] += b1[i] * b2[j];
            a[i + j] += a1[i] * a2[j];
        }
    std::vector<long double> ref (n);
    for (unsigned i = 0; i < n; ++i)
    {
        long double y = i == 0 ? b[0] : 0;
        for (unsigned j = 1; j <= 4 && j <= i; ++j)
            y += (i == j ? b[j] : 0) - a[j] * ref[i - j];
        ref[i] = y;
    }
    for (unsigned i = 0; i < n; ++i)
        ASSERT_NEAR ((double) ref[i], (double) h[i], (double) tolerance) << "impulse response sample " << i;

    // And the design itself: |H| against the analogue prototype warped by the
    // bilinear transform, 1 / sqrt(1 + (tan(π f / fs) / K)^8).
    const long double pi = 3.141592653589793238462643383279502884L;
    for (long double f : { 100.0L, 1000.0L, 3000.0L })
    {
        std::complex<long double> H = 0;
        for (unsigned i = 0; i < n; ++i)
            H += (long double) h[i] * std::polar (1.0L, -2 * pi * f / fs * (long double) i);
        const long double ratio = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
        EXPECT_NEAR (1 / std::sqrt (1 + std::pow (ratio, 8.0L)), std::abs (H), 100 * (double) tolerance) << f << " Hz";
    }
}

TEST_P (FilterKernels, ButterworthCascadeMatchesLongDouble)
{
    checkButterworth<float> (*simd, 2e-6f);
    checkButterworth<double> (*simd, 1e-14);
}

INSTANTIATE_TEST_SUITE_P (Builds, FilterKernels, testing::ValuesIn (builds()), buildName);

} // namespace
