#include "dsp/fir/MRVFAMEQ.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Blocks.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr unsigned kFade = 3600;            // 75 ms at 48 kHz
const double kPlus6 = std::pow (10.0, 0.3); // +6 dB as a gain, 1.9953

using test_support::noise;
using Signal = test_support::Signal<double>;

Signal constant (unsigned channels, std::size_t frames, double v)
{
    return Signal (channels, std::vector<double> (frames, v));
}

struct Run
{
    Signal y;
    std::vector<bool> changed; // process's result per block
};

// Feeds x through the native overload in blocks of the given lengths (the
// last repeats); before each block, atBlock (t) may change the curve.
template <typename T>
Run run (
    MRVFAMEQ<T>& eq, const Signal& x, std::vector<unsigned> blocks,
    const std::function<void (std::size_t)>& atBlock = [] (std::size_t) {})
{
    const unsigned M = (unsigned) x.size();
    unsigned largest = 0;
    for (unsigned n : blocks)
        largest = std::max (largest, n);
    MRVAudioBuffer<T> buffer (M, largest);
    Run result { Signal (M, std::vector<double> (x[0].size())), {} };
    test_support::forEachBlock (x[0].size(), blocks, test_support::AfterLast::repeatLast,
                                [&] (std::size_t t, unsigned n) {
                                    atBlock (t);
                                    test_support::loadFrames (x, t, n, buffer);
                                    result.changed.push_back (eq.process (buffer, n));
                                    test_support::storeFrames (buffer, n, result.y, t);
                                });
    return result;
}

std::vector<double> flat (unsigned points, double dB) { return std::vector<double> (points, dB); }

template <typename T>
class FAMEQ : public testing::Test
{};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE (FAMEQ, SampleTypes);

struct Shape
{
    unsigned N;
    bool linearPhase;

    // Keeps the Kaiser shape at β = 15 (half window) or 7.5 (full window),
    // the products' shape at 4096 taps, whatever N.
    double windowFactor() const { return N / 4096.0; }

    template <typename T>
    void setup (MRVFAMEQ<T>& eq, unsigned blockSize, unsigned channels) const
    {
        eq.setup ({ .blockSize = blockSize, .sampleRate = kFs, .channelCount = channels }, N, linearPhase,
                  windowFactor());
    }

    std::string name() const { return "N " + std::to_string (N) + (linearPhase ? " linear" : " minimum"); }

    // A flat curve of gain g designs to an impulse of g at tap 0 (minimum
    // phase: the half window is 1 there) or at tap N/2 (linear phase: the
    // full window of N points peaks half a sample earlier, so tap N/2 gets
    // I0(β·√(1 − (2i/m − 1)²)) / I0(β) of it, with m = N − 1, i = N/2).
    double peak (double g) const
    {
        if (! linearPhase) return g;
        const long double beta = 30720.0L * windowFactor() / N;
        const long double m = N - 1, x = 2.0L * (N / 2) / m - 1;
        return (double) (g * std::cyl_bessel_i (0.0L, beta * std::sqrt (1 - x * x)) / std::cyl_bessel_i (0.0L, beta));
    }
};
// Direct engine (N ≤ 256) and FFT engine, in both phase modes.
const Shape kShapes[] = { { 128, false }, { 128, true }, { 1024, false }, { 1024, true } };

// Before any curve the equaliser is the identity: minimum phase leaves the
// buffers alone and says so; linear phase delays by N/2. A curve that comes
// back to flat (all zeros) is the exact identity again.
TYPED_TEST (FAMEQ, StartsAndReturnsToTheIdentity)
{
    using T = TypeParam;
    for (const auto& s : kShapes)
    {
        SCOPED_TRACE (s.name());
        MRVFAMEQ<T> eq;
        s.setup (eq, 512, 2);
        const Signal x = noise (2, 4 * 512, 1);
        const Run before = run (eq, x, { 512 });

        const std::size_t back = 9 * 512; // a block boundary after the first fade
        const std::size_t settle = back + kFade + 512 + s.N;
        const Signal x2 = noise (2, settle + 2048, 2);
        const Run after = run (eq, x2, { 512 }, [&] (std::size_t t) {
            if (t == 0) eq.setMagnitudesDb (flat (s.N / 2, 6.0).data());
            if (t == back) eq.setMagnitudesDb (flat (s.N / 2, 0.0).data());
        });

        const double tol = s.N > 256 ? 16 * std::numeric_limits<T>::epsilon() : 0.0;
        for (unsigned c = 0; c < 2; ++c)
        {
            for (std::size_t t = 0; t < x[c].size(); ++t)
            {
                const double expected =
                    s.linearPhase ? (t >= s.N / 2 ? (double) (T) x[c][t - s.N / 2] : 0.0) : (double) (T) x[c][t];
                ASSERT_NEAR (expected, before.y[c][t], tol) << "t " << t;
            }
            for (std::size_t t = settle; t < x2[c].size(); ++t)
            {
                const double expected = (double) (T) x2[c][s.linearPhase ? t - s.N / 2 : t];
                ASSERT_NEAR (expected, after.y[c][t], tol) << "t " << t;
            }
        }
        for (bool changed : before.changed)
            EXPECT_EQ (s.linearPhase, changed);
        EXPECT_EQ (s.linearPhase, after.changed.back());
    }
}

// A flat +6 dB curve designs to a pure gain of 10^(6/20): the impulse
// response, once the fade is over, is 1.9953 at tap 0 (minimum phase) or at
// tap N/2 (linear phase, scaled by the window there, see Shape::peak) and
// nothing elsewhere.
TYPED_TEST (FAMEQ, FlatPlusSixDecibelsIsAPureGain)
{
    using T = TypeParam;
    for (const auto& s : kShapes)
    {
        SCOPED_TRACE (s.name());
        MRVFAMEQ<T> eq;
        s.setup (eq, 256, 1);
        const std::size_t settle = kFade + s.N + 512;
        Signal x = constant (1, settle + s.N, 0.0);
        x[0][settle] = 1.0;
        const Run r = run (eq, x, { 256 }, [&] (std::size_t t) {
            if (t == 256) eq.setMagnitudesDb (flat (s.N / 2, 6.0).data());
        });
        const unsigned peak = s.linearPhase ? s.N / 2 : 0;
        for (unsigned j = 0; j < s.N; ++j)
        {
            const double h = r.y[0][settle + j];
            if (j == peak)
                EXPECT_NEAR (s.peak (kPlus6), h, 1e-6);
            else
                ASSERT_NEAR (0.0, h, 1e-6) << "tap " << j;
        }
    }
}

// A smooth curve in log frequency (a tilt with a bell), designed for 4096
// taps at 48 kHz, is met within 0.01 dB from 100 Hz to 20 kHz, measured by a
// long double DFT of the impulse response.
TYPED_TEST (FAMEQ, DesignedCurveIsMet)
{
    using T = TypeParam;
    constexpr unsigned N = 4096;
    const auto curve = [] (double f) {
        const double o = std::log2 (std::max (f, 1.0) / 1000.0);
        return 4.0 * std::tanh (o) + 3.0 * std::exp (-2.0 * (o - 1.5) * (o - 1.5));
    };
    std::vector<double> dB (N / 2);
    for (unsigned k = 0; k < N / 2; ++k)
        dB[k] = curve (k * kFs / N);

    for (bool linearPhase : { false, true })
    {
        SCOPED_TRACE (linearPhase ? "linear" : "minimum");
        MRVFAMEQ<T> eq;
        eq.setup ({ .blockSize = 512, .sampleRate = kFs, .channelCount = 1 }, N, linearPhase, 1.0);
        eq.setMagnitudesDb (dB.data()); // before the first block: loaded without a fade
        Signal x = constant (1, N, 0.0);
        x[0][0] = 1.0;
        const Run r = run (eq, x, { 512 });

        for (double f = 100.0; f < 20000.0; f *= 1.17)
        {
            std::complex<long double> H = 0;
            for (unsigned n = 0; n < N; ++n)
                H += (long double) r.y[0][n]
                     * std::polar (1.0L, -2.0L * 3.14159265358979323846L * (long double) f * n / (long double) kFs);
            EXPECT_NEAR (curve (f), 20.0 * std::log10 ((double) std::abs (H)), 0.01) << f << " Hz";
        }
    }
}

// A curve change crossfades over 75 ms: with a steady input of 1 and a
// change from flat to +6 dB, the output is 1 + (g − 1)·r with r rising from
// 0 to 1, half-way at 37.5 ms and complete at 75 ms after the block that
// follows the change; in linear phase the whole fade comes N/2 later.
TYPED_TEST (FAMEQ, CurveChangeCrossfadesOver75Milliseconds)
{
    using T = TypeParam;
    for (const auto& s : kShapes)
    {
        SCOPED_TRACE (s.name());
        MRVFAMEQ<T> eq;
        s.setup (eq, 512, 2);
        const std::size_t start = 4096; // a block boundary, steady by then
        const Run run1 = run (eq, constant (2, start + kFade + 2 * s.N + 1024, 1.0), { 512 }, [&] (std::size_t t) {
            if (t == start) eq.setMagnitudesDb (flat (s.N / 2, 6.0).data());
        });
        const double g = s.peak (kPlus6); // the outgoing identity is exact
        const auto r = [&] (std::size_t t) {
            return (run1.y[1][t + start + (s.linearPhase ? s.N / 2 : 0)] - 1.0) / (g - 1.0);
        };

        const double tol = 2e-5;
        EXPECT_NEAR (0.0, r (0), 1e-3);
        EXPECT_NEAR (0.0, r (-1), tol);
        EXPECT_NEAR (0.5, r (kFade / 2 - 1), 2e-3);
        EXPECT_LT (r (kFade - 20), 1.0 - 1e-6);
        for (std::size_t t = kFade; t < kFade + s.N; ++t)
            ASSERT_NEAR (1.0, r (t), tol) << t;
        for (std::size_t t = 1; t < kFade; ++t)
            ASSERT_GE (r (t), r (t - 1) - tol) << t;
    }
}

// A curve set during a fade waits for it: the first fade runs its full
// 75 ms, and only then does the second one fade in, again over 75 ms.
TYPED_TEST (FAMEQ, CurveDuringAFadeWaitsForIt)
{
    using T = TypeParam;
    MRVFAMEQ<T> eq;
    eq.setup ({ .blockSize = 240, .sampleRate = kFs, .channelCount = 1 }, 1024, false, 1.0);
    const double minus6 = 1.0 / kPlus6;
    const std::size_t start = 480;
    const Run r = run (eq, constant (1, 12480, 1.0), { 240 }, [&] (std::size_t t) {
        if (t == start) eq.setMagnitudesDb (flat (512, 6.0).data());
        if (t == start + 480) // 10 ms later
            eq.setMagnitudesDb (flat (512, -6.0).data());
    });
    const std::vector<double> y (r.y[0].begin() + start, r.y[0].end());
    EXPECT_NEAR ((1.0 + kPlus6) / 2, y[kFade / 2 - 1], 2e-3);
    EXPECT_NEAR (kPlus6, y[kFade], 2e-5);
    // The second fade starts at a block boundary within two blocks of the end
    // of the first and then takes 75 ms.
    std::size_t halfway = 0;
    for (std::size_t t = kFade; t < y.size() && ! halfway; ++t)
        if (y[t] < (kPlus6 + minus6) / 2) halfway = t;
    EXPECT_GE (halfway, kFade + kFade / 2);
    EXPECT_LE (halfway, kFade + 2 * 240 + kFade / 2);
    EXPECT_NEAR (minus6, y[halfway + kFade / 2 + 1], 2e-5);
    EXPECT_NEAR (minus6, y.back(), 2e-5);
}

// With a fade time of 0 the next curve is fully in place within the block
// that follows it (minimum phase), and the fade is over after that block.
TYPED_TEST (FAMEQ, ZeroFadeTimeSwapsWithinOneBlock)
{
    using T = TypeParam;
    for (unsigned N : { 128u, 1024u })
    {
        MRVFAMEQ<T> eq;
        eq.setup ({ .blockSize = 300, .sampleRate = kFs, .channelCount = 1 }, N, false, 1.0);
        eq.setFadeTime (0.0);
        const Run r = run (eq, constant (1, 1200, 1.0), { 300 }, [&] (std::size_t t) {
            if (t == 300) eq.setMagnitudesDb (flat (N / 2, 6.0).data());
        });
        EXPECT_FALSE (eq.isFading());
        for (std::size_t t = 300; t < 1200; ++t)
            ASSERT_NEAR (kPlus6, r.y[0][t], 1e-5) << "N " << N << " t " << t;
    }
}

// setResponse samples the caller's curve, interpolated in log frequency, at
// the design's own points k·fs/N: the same design as setMagnitudesDb with
// those values worked out here. Frequencies are clipped in place to
// [1, fs/2]. The bin frequencies are k·fs/N.
TEST (FAMEQResponse, ResamplesAtTheBinFrequencies)
{
    for (unsigned N : { 64u, 1024u })
    {
        SCOPED_TRACE (testing::Message() << "N " << N);
        std::vector<double> f = { 0.5, 200.0, 1000.0, 5000.0, 30000.0 };
        const std::vector<double> dB = { -3.0, 4.0, 0.0, 6.0, -2.0 };
        const std::vector<long double> clipped = { 1.0L, 200.0L, 1000.0L, 5000.0L, 24000.0L };

        std::vector<double> expected (N / 2);
        for (unsigned k = 0; k < N / 2; ++k)
        {
            const long double g = std::max (k * (long double) kFs / N, 1.0L);
            long double v = dB.back();
            if (g <= clipped[0])
                v = dB[0];
            else
                for (std::size_t j = 1; j < clipped.size(); ++j)
                    if (g <= clipped[j])
                    {
                        const long double u = std::log (g / clipped[j - 1]) / std::log (clipped[j] / clipped[j - 1]);
                        v = u * dB[j] + (1 - u) * dB[j - 1];
                        break;
                    }
            expected[k] = (double) v;
        }

        MRVFAMEQ<double> byResponse, byMagnitudes;
        byResponse.setup ({ .blockSize = 64, .sampleRate = kFs, .channelCount = 1 }, N, false, 1.0);
        byMagnitudes.setup ({ .blockSize = 64, .sampleRate = kFs, .channelCount = 1 }, N, false, 1.0);
        byResponse.setResponse (f.data(), dB.data(), (unsigned) f.size());
        byMagnitudes.setMagnitudesDb (expected.data());
        EXPECT_EQ (1.0, f[0]);
        EXPECT_EQ (24000.0, f[4]);
        for (unsigned i = 0; i < N; ++i)
            ASSERT_NEAR (byMagnitudes.getKernel().taps[i], byResponse.getKernel().taps[i], 1e-12) << "tap " << i;
    }

    MRVFAMEQ<float> eq;
    eq.setup ({ .blockSize = 64, .sampleRate = kFs, .channelCount = 1 }, 4096, false, 1.0);
    ASSERT_EQ (2048u, eq.getNumBins());
    std::vector<double> bins (2048);
    eq.getBinFrequencies (bins.data());
    EXPECT_EQ (0.0, bins[0]);
    EXPECT_EQ (11.71875, bins[1]);
    EXPECT_EQ (23988.28125, bins[2047]);
}

// In FFT mode, blocks of any length up to the block size give the same
// output to rounding, whether the convolvers get them whole or cut at their
// partition boundaries; a curve change at a shared boundary fades alike.
TYPED_TEST (FAMEQ, BlockLengthsDoNotChangeTheOutput)
{
    using T = TypeParam;
    std::vector<double> dB (512);
    for (unsigned k = 0; k < 512; ++k)
        dB[k] = 5.0 * std::sin (k / 40.0);
    std::vector<double> dB2 (512);
    for (unsigned k = 0; k < 512; ++k)
        dB2[k] = -4.0 * std::cos (k / 25.0);

    for (bool linearPhase : { false, true })
    {
        const Signal x = noise (2, 12288, 4);
        std::vector<Signal> outputs;
        for (const std::vector<unsigned>& blocks : { std::vector<unsigned> { 128 }, std::vector<unsigned> { 512 },
                                                     std::vector<unsigned> { 300, 77, 512, 1, 129, 247, 270 } })
        {
            MRVFAMEQ<T> eq;
            eq.setup ({ .blockSize = 512, .sampleRate = kFs, .channelCount = 2 }, 1024, linearPhase, 1.0);
            eq.setMagnitudesDb (dB.data());
            outputs.push_back (run (eq, x, blocks, [&] (std::size_t t) {
                                   if (t == 1536) eq.setMagnitudesDb (dB2.data());
                               }).y);
        }
        for (std::size_t v = 1; v < outputs.size(); ++v)
            for (unsigned c = 0; c < 2; ++c)
                for (std::size_t t = 0; t < x[c].size(); ++t)
                    ASSERT_NEAR (outputs[0][c][t], outputs[v][c][t], 1e3 * std::numeric_limits<T>::epsilon())
                        << "variant " << v << " c " << c << " t " << t;
    }
}

// The overload of the other sample type: a mono caller buffer feeds both
// channels of a two-channel equaliser and gets channel 0 back; a wider one
// has its first two channels filtered and the rest left alone; a
// minimum-phase identity leaves the caller's samples bit for bit.
TEST (FAMEQConversion, OtherSampleTypeFollowsTheChannelRule)
{
    std::vector<double> dB (64);
    for (unsigned k = 0; k < 64; ++k)
        dB[k] = -0.1 * k;
    const Signal x = noise (3, 256, 6);

    MRVFAMEQ<double> reference;
    reference.setup ({ .blockSize = 256, .sampleRate = kFs, .channelCount = 1 }, 128, false, 1.0);
    reference.setMagnitudesDb (dB.data());
    Signal monoIn (1, std::vector<double> (x[0].begin(), x[0].end()));
    for (auto& v : monoIn[0])
        v = (double) (float) v;
    const auto expected = run (reference, monoIn, { 256 }).y[0];

    MRVFAMEQ<double> eq;
    eq.setup ({ .blockSize = 256, .sampleRate = kFs, .channelCount = 2 }, 128, false, 1.0);
    eq.setMagnitudesDb (dB.data());
    MRVAudioBuffer<float> mono (1, 256);
    for (unsigned i = 0; i < 256; ++i)
        mono.getChannel (0)[i] = (float) x[0][i];
    EXPECT_TRUE (eq.process (mono, 256));
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_EQ ((float) expected[i], mono.getChannel (0)[i]) << i;

    MRVFAMEQ<float> eqFloat;
    eqFloat.setup ({ .blockSize = 256, .sampleRate = kFs, .channelCount = 2 }, 128, false, 1.0);
    eqFloat.setMagnitudesDb (dB.data());
    MRVAudioBuffer<double> wide (3, 256);
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned i = 0; i < 256; ++i)
            wide.getChannel (c)[i] = x[c][i];
    EXPECT_TRUE (eqFloat.process (wide, 256));
    for (unsigned i = 0; i < 256; ++i)
    {
        EXPECT_NEAR (expected[i], wide.getChannel (0)[i], 1e-5) << i; // filtered in float
        ASSERT_EQ (x[2][i], wide.getChannel (2)[i]) << i;
    }

    MRVFAMEQ<float> identity;
    identity.setup ({ .blockSize = 256, .sampleRate = kFs, .channelCount = 2 }, 1024, false, 1.0);
    MRVAudioBuffer<double> untouched (2, 256);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 256; ++i)
            untouched.getChannel (c)[i] = x[c][i];
    EXPECT_FALSE (identity.process (untouched, 256));
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 256; ++i)
            ASSERT_EQ (x[c][i], untouched.getChannel (c)[i]);
}

// reset() loads a waiting design at once (no fade) and silences every
// engine, also the one fading in while a crossfade runs.
TYPED_TEST (FAMEQ, ResetSilencesAndAppliesAWaitingDesign)
{
    using T = TypeParam;
    for (const auto& s : kShapes)
    {
        SCOPED_TRACE (s.name());
        std::vector<double> dB (s.N / 2);
        for (unsigned k = 0; k < s.N / 2; ++k)
            dB[k] = 3.0 * std::sin (k * 0.3);
        MRVFAMEQ<T> eq;
        s.setup (eq, 256, 2);
        run (eq, noise (2, 2048, 7), { 256 });
        eq.setMagnitudesDb (dB.data());
        run (eq, noise (2, 1024, 8), { 256 }); // the fade is running
        ASSERT_TRUE (eq.isFading());
        eq.reset();
        const Run silent = run (eq, constant (2, 2 * s.N + 256, 0.0), { 256 });
        for (unsigned c = 0; c < 2; ++c)
            for (double v : silent.y[c])
                ASSERT_EQ (0.0, v);

        // A design waiting at reset() is in place in the very next block.
        MRVFAMEQ<T> eq2;
        s.setup (eq2, 256, 1);
        run (eq2, noise (1, 512, 9), { 256 });
        eq2.setMagnitudesDb (flat (s.N / 2, 6.0).data());
        eq2.reset();
        const Run r = run (eq2, constant (1, 2 * s.N, 1.0), { 256 });
        EXPECT_FALSE (eq2.isFading());
        EXPECT_NEAR (s.peak (kPlus6), r.y[0].back(), 1e-5);
        EXPECT_NEAR (s.linearPhase ? 0.0 : kPlus6, r.y[0][0], 1e-5);

        // After a reset with nothing waiting, the next design has nothing to
        // fade from: it too is in place in the next block.
        MRVFAMEQ<T> eq3;
        s.setup (eq3, 256, 1);
        run (eq3, noise (1, 512, 10), { 256 });
        eq3.reset();
        eq3.setMagnitudesDb (flat (s.N / 2, 6.0).data());
        const Run r3 = run (eq3, constant (1, 2 * s.N, 1.0), { 256 });
        EXPECT_FALSE (eq3.isFading());
        EXPECT_NEAR (s.peak (kPlus6), r3.y[0].back(), 1e-5);
        EXPECT_NEAR (s.linearPhase ? 0.0 : kPlus6, r3.y[0][0], 1e-5);
    }
}

// Designing, resampling a response, processing in either sample type,
// fading and resetting allocate nothing.
TEST (FAMEQAllocation, ProcessingAndDesignAllocateNothing)
{
    for (const auto& s : kShapes)
    {
        SCOPED_TRACE (s.name());
        MRVFAMEQ<float> eq;
        s.setup (eq, 512, 2);
        MRVAudioBuffer<float> f (2, 512);
        MRVAudioBuffer<double> d (1, 512);
        std::vector<double> dB (s.N / 2, 2.0), freqs = { 100.0, 1000.0, 10000.0 }, response = { 3.0, -3.0, 1.0 };
        const std::size_t allocations = test_support::allocationsDuring ([&] {
            eq.process (f, 512);
            eq.setMagnitudesDb (dB.data());
            for (int i = 0; i < 12; ++i)
            {
                eq.process (f, 300);
                eq.process (d, 512);
            }
            eq.setResponse (freqs.data(), response.data(), 3);
            eq.reset();
            eq.process (f, 512);
        });
        EXPECT_EQ (0u, allocations);
    }

    MRVFFTConvolver<double> conv (2, 4096);
    MRVDirectFIR<double> fir ({ .blockSize = 128, .channelCount = 2 }, 64);
    MRVAudioBuffer<double> buffer (2, 128);
    std::vector<double> taps (4096, 0.5);
    const std::size_t allocations = test_support::allocationsDuring ([&] {
        conv.loadKernel (taps.data());
        for (unsigned n : { 128u, 100u, 28u, 128u, 7u })
            conv.process (buffer, buffer, n, 0);
        conv.reset();
        firFilterBlock (fir, buffer, buffer, 128);
    });
    EXPECT_EQ (0u, allocations);
}

} // namespace
