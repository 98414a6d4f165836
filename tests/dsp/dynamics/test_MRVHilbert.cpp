#include "dsp/dynamics/MRVHilbert.h"

#include "core/vector/MRVDispatch.h"
#include "dsp/dynamics/MRVHilbertQuadrature.h"

#include "tests/dsp/dynamics/HilbertKernelReference.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace test_MRVHilbert
{

namespace
{

using LD = long double;

MRVAudioSetup setupFor (double rate, unsigned block, unsigned channels)
{
    return MRVAudioSetup { block, rate, std::make_shared<MRVResetter>(), channels };
}

// Runs a whole signal (one vector per channel) through the detector in
// blocks of the given lengths, repeated; returns the envelopes.
std::vector<std::vector<double>> envelopeOf (MRVHilbert<double>& h, const std::vector<std::vector<double>>& x,
                                             std::vector<unsigned> blocks)
{
    const unsigned channels = (unsigned) x.size();
    const std::size_t total = x[0].size();
    MRVAudioBuffer<double> in (channels, h.getBlockSize()), out (h.getChannelCount(), h.getBlockSize());
    std::vector<std::vector<double>> y (h.getChannelCount());
    for (std::size_t pos = 0, b = 0; pos < total; ++b)
    {
        const unsigned n = (unsigned) std::min<std::size_t> (blocks[b % blocks.size()], total - pos);
        for (unsigned c = 0; c < channels; ++c)
            std::copy (x[c].begin() + (long) pos, x[c].begin() + (long) (pos + n), in.getChannel (c));
        h.process (in, out, n);
        for (unsigned c = 0; c < h.getChannelCount(); ++c)
            y[c].insert (y[c].end(), out.getChannel (c), out.getChannel (c) + n);
        pos += n;
    }
    return y;
}

// |H(f)| of a kernel, from its taps, in long double.
LD magnitudeAt (const double* taps, unsigned length, LD f, LD fs)
{
    std::complex<LD> sum = 0;
    for (unsigned k = 0; k < length; ++k)
        sum += (LD) taps[k] * std::polar<LD> (1, -2 * std::numbers::pi_v<LD> * f / fs * (LD) k);
    return std::abs (sum);
}

TEST (Hilbert, HalfLengthIsTheDesignTimeInWholeMultiplesOfTheFactor)
{
    struct Row
    {
        double rate;
        unsigned factor;
        unsigned N;
    };
    // N = f · ceil(fs · 0.00245 / 2f); 40 kHz shows why the design time is
    // one step above 0.00245: 49.000000000000007 rounds up to 50.
    const Row rows[] = { { 44100, 0, 55 },  { 48000, 0, 59 }, { 96000, 0, 118 }, { 96000, 2, 118 },
                         { 88200, 2, 110 }, { 40000, 0, 50 }, { 192000, 2, 236 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.rate);
        EXPECT_EQ (r.N,
                   MRVHilbert<double>::halfLengthFor (r.rate, r.factor, MRVHilbert<double>::kCompressorDesignTime));
        MRVHilbert<double> h (setupFor (r.rate, 64, 1), r.factor, MRVHilbert<double>::kCompressorDesignTime);
        EXPECT_EQ (r.N, h.getHalfLength());
        EXPECT_EQ (2 * r.N + 1, h.getNumTaps());
        EXPECT_EQ (std::max (1u, r.factor), h.getOversamplingFactor());
    }
    // The limiter's 8 ms at 48 kHz.
    EXPECT_EQ (192u, MRVHilbert<double>::halfLengthFor (48000, 0, 0.008));
}

TEST (Hilbert, KernelMatchesNumpyKaiserTimesTwoOverPiM)
{
    for (const auto& ref :
         { hilbert_reference::kCompressor44k, hilbert_reference::kCompressor48k, hilbert_reference::kLimiter48k })
    {
        SCOPED_TRACE (ref.halfLength);
        const unsigned L = 2 * ref.halfLength + 1;
        std::vector<double> taps (L);
        MRVHilbert<double>::designKernel (taps.data(), ref.halfLength, ref.beta);
        unsigned oddTaps = 0;
        for (unsigned k = 0; k < L; ++k)
        {
            ASSERT_NEAR (ref.taps[k], taps[k], 1e-15) << k;
            // Odd symmetry about the centre, exact zeros at even offsets.
            ASSERT_EQ (taps[k], -taps[L - 1 - k]) << k;
            if ((ref.halfLength + k) % 2 == 0)
                ASSERT_EQ (0.0, taps[k]) << k;
            else
                ++oddTaps;
        }
        EXPECT_EQ (ref.halfLength + (ref.halfLength % 2), oddTaps);
    }

    // The object loads the same taps for the compressor's design time.
    MRVHilbert<double> h (setupFor (44100, 32, 2), 0, MRVHilbert<double>::kCompressorDesignTime);
    ASSERT_EQ (111u, h.kernel().length);
    EXPECT_FALSE (h.kernel().identity);
    for (unsigned k = 0; k < 111; ++k)
        ASSERT_NEAR (hilbert_reference::kCompressor44k.taps[k], h.kernel().taps[k], 1e-15) << k;
}

// A steady sine reads its amplitude, within the kernel's own gain at that
// frequency: sqrt(sin² + |H|² cos²) lies between min(1, |H|) and max(1, |H|).
TEST (Hilbert, EnvelopeOfASineIsItsAmplitude)
{
    struct Row
    {
        double rate, hz, amplitude;
        const hilbert_reference::Kernel* ref;
        double low, high; // bounds stated for the product, × amplitude
    };
    const Row rows[] = {
        { 44100, 1000, 0.5, &hilbert_reference::kCompressor44k, 0.992, 1.0 },
        { 48000, 1000, 1.0, &hilbert_reference::kCompressor48k, 0.99, 1.0 },
        { 48000, 5000, 0.25, &hilbert_reference::kCompressor48k, 0.99, 1.01 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.hz);
        MRVHilbert<double> h (setupFor (r.rate, 512, 1), 0, MRVHilbert<double>::kCompressorDesignTime);
        const unsigned N = h.getHalfLength();
        std::vector<std::vector<double>> x (1, std::vector<double> (20000));
        for (std::size_t i = 0; i < x[0].size(); ++i)
            x[0][i] = r.amplitude * std::sin (2 * std::numbers::pi * r.hz / r.rate * (double) i + 0.3);
        const auto e = envelopeOf (h, x, { 512, 100, 7 })[0];

        const LD H = magnitudeAt (r.ref->taps, 2 * N + 1, (LD) r.hz, (LD) r.rate);
        const double lo = (double) std::min<LD> (1, H) * r.amplitude, hi = (double) std::max<LD> (1, H) * r.amplitude;
        // Once the transformer's window holds only the sine (2N + 1 samples).
        double seenLo = 1e9, seenHi = 0;
        for (std::size_t i = 2 * N + 1; i < e.size(); ++i)
        {
            ASSERT_GE (e[i], lo - 1e-12) << i;
            ASSERT_LE (e[i], hi + 1e-12) << i;
            ASSERT_GE (e[i], r.low * r.amplitude) << i;
            ASSERT_LE (e[i], r.high * r.amplitude) << i;
            seenLo = std::min (seenLo, e[i]);
            seenHi = std::max (seenHi, e[i]);
        }
        // The bounds are reached: the test exercises the whole ripple.
        EXPECT_NEAR (lo, seenLo, 1e-4 * r.amplitude);
        EXPECT_NEAR (hi, seenHi, 1e-4 * r.amplitude);
    }
}

// An impulse comes out of the in-phase part exactly N samples later; around
// it the envelope is the magnitude of the taps.
TEST (Hilbert, ImpulseResponseIsDelayedByTheHalfLength)
{
    MRVHilbert<double> h (setupFor (48000, 64, 1), 0, MRVHilbert<double>::kCompressorDesignTime);
    const unsigned N = h.getHalfLength();
    std::vector<std::vector<double>> x (1, std::vector<double> (3 * N, 0.0));
    x[0][0] = 1.0;
    const auto e = envelopeOf (h, x, { 64, 13 })[0];
    const auto& ref = hilbert_reference::kCompressor48k;
    for (unsigned i = 0; i < e.size(); ++i)
    {
        const double expected = i == N ? 1.0 : (i < 2 * N + 1 ? std::fabs (ref.taps[i]) : 0.0);
        ASSERT_NEAR (expected, e[i], 1e-15) << i;
    }
}

// The quadrature part, seen through the envelope of a signal whose in-phase
// part is known, equals the direct convolution with the designed kernel, in
// long double, for odd and even half lengths (the kernel's non-zero taps sit
// at even or odd indices), across block lengths.
TEST (Hilbert, QuadratureEqualsTheDirectConvolution)
{
    struct Row
    {
        double rate;
        unsigned factor;
        double designTime, beta;
        unsigned N;
    };
    const Row rows[] = { { 44100, 0, MRVHilbert<double>::kCompressorDesignTime, 3.45, 55 },
                         { 96000, 0, MRVHilbert<double>::kCompressorDesignTime, 3.45, 118 },
                         { 88200, 2, MRVHilbert<double>::kCompressorDesignTime, 3.45, 110 },
                         { 48000, 0, 0.008, 2.7, 192 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.N);
        MRVHilbert<double> h (setupFor (r.rate, 300, 1), r.factor, r.designTime, r.beta);
        ASSERT_EQ (r.N, h.getHalfLength());
        std::vector<double> taps (2 * r.N + 1);
        MRVHilbert<double>::designKernel (taps.data(), r.N, r.beta);

        // A positive input keeps the in-phase part positive, so the
        // quadrature part q follows from the envelope: q² = e² − x[i − N]².
        // Its sign is lost; compare magnitudes.
        std::mt19937 rng (r.N);
        std::uniform_real_distribution<double> level (0.5, 1.0);
        std::vector<std::vector<double>> x (1, std::vector<double> (3000));
        for (auto& v : x[0])
            v = level (rng);
        const auto e = envelopeOf (h, x, { 300, 1, 77, 2, 255 });
        for (std::size_t i = r.N; i < e[0].size(); ++i)
        {
            LD q = 0;
            for (std::size_t k = 0; k < taps.size() && k <= i; ++k)
                q += (LD) taps[k] * (LD) x[0][i - k];
            const LD inPhase = x[0][i - r.N];
            const LD expected = std::sqrt (inPhase * inPhase + q * q);
            ASSERT_NEAR ((double) expected, e[0][i], 1e-13) << i;
        }
    }
}

// Block lengths do not matter, and a mono input feeds every channel.
TEST (Hilbert, BlockLengthsAndChannelRule)
{
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0, 0.3);
    std::vector<std::vector<double>> stereo (2, std::vector<double> (6000));
    for (auto& ch : stereo)
        for (auto& v : ch)
            v = noise (rng);

    MRVHilbert<double> a (setupFor (44100, 256, 2), 0, MRVHilbert<double>::kCompressorDesignTime);
    MRVHilbert<double> b (setupFor (44100, 256, 2), 0, MRVHilbert<double>::kCompressorDesignTime);
    const auto ya = envelopeOf (a, stereo, { 256 });
    const auto yb = envelopeOf (b, stereo, { 1, 255, 17, 64, 200 });
    for (unsigned c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < ya[c].size(); ++i)
            ASSERT_NEAR (ya[c][i], yb[c][i], 1e-15) << c << " " << i;

    MRVHilbert<double> m (setupFor (44100, 256, 2), 0, MRVHilbert<double>::kCompressorDesignTime);
    const auto ym = envelopeOf (m, { stereo[0] }, { 256 });
    for (std::size_t i = 0; i < ym[0].size(); ++i)
    {
        ASSERT_EQ (ya[0][i], ym[0][i]) << i;
        ASSERT_EQ (ya[0][i], ym[1][i]) << i;
    }
}

// A reset silences the transformer's history but not the in-phase delay:
// right after it the quadrature part starts from silence while the delayed
// input still carries the samples from before.
TEST (Hilbert, ResetClearsTheQuadratureHistoryOnly)
{
    auto setup = setupFor (48000, 64, 1);
    MRVHilbert<double> h (setup, 0, MRVHilbert<double>::kCompressorDesignTime);
    ASSERT_EQ (1u, setup.resetter->entries().size());
    const unsigned N = h.getHalfLength();
    MRVAudioBuffer<double> in (1, 64), out (1, 64);

    for (unsigned i = 0; i < 64; ++i)
        in.getChannel (0)[i] = i == 10 ? 1.0 : 0.0;
    h.process (in, out, 64);
    setup.resetter->resetAll();

    // The impulse sits at 10 + N = 69 in-phase; the quadrature would show
    // taps around it, but its history is gone.
    in.clear (64);
    h.process (in, out, 64);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (64 + i == 10 + N ? 1.0 : 0.0, out.getChannel (0)[i]) << i;
}

TEST (Hilbert, ProcessAllocatesNothing)
{
    MRVHilbert<double> h (setupFor (96000, 512, 6), 2, MRVHilbert<double>::kCompressorDesignTime);
    MRVAudioBuffer<double> in (6, 512), mono (1, 512), out (6, 512);
    for (unsigned c = 0; c < 6; ++c)
        for (unsigned i = 0; i < 512; ++i)
            in.getChannel (c)[i] = std::sin (0.01 * (i + c));
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int b = 0; b < 20; ++b)
                   {
                       h.process (b % 3 ? in : mono, out, 512 - (unsigned) b);
                       h.process (in, in, 100);
                       h.reset();
                   }
               }));
}

} // namespace

// Every build of the envelope kernel this processor runs (baseline, AVX2
// with fused multiply-adds, AVX-512F) against the direct long-double
// convolution with the whole kernel, for run lengths that leave every
// possible tail; without an in-phase part (the limiter's transformer) they
// write the quadrature part itself. The two fusing builds sum the same
// terms in the same order, so they agree to the bit.
TEST (Hilbert, EveryBuildOfTheEnvelopeKernelMatchesTheDirectForm)
{
    struct Build
    {
        const char* name;
        HilbertEnvelopeKernel kernel;
    };
    const int level = MRVCPUDetect::instrset_detect();
    const bool fma = MRVCPUDetect::hasFMA3();
    std::vector<Build> builds { { "baseline", hilbertEnvelopeBaseline } };
    if (level >= 8 && fma) builds.push_back ({ "AVX2FMA", hilbertEnvelopeAVX2FMA });
    if (level >= 9 && fma) builds.push_back ({ "AVX512F", hilbertEnvelopeAVX512F });

    for (const bool quadratureOnly : { false, true })
        for (unsigned N : { 55u, 59u, 118u })
        {
            std::vector<double> taps (2 * N + 1), odd ((N + 1) / 2);
            MRVHilbert<double>::designKernel (taps.data(), N, 3.45);
            for (unsigned t = 0; t < odd.size(); ++t)
                odd[t] = taps[N - (2 * t + 1)];
            std::mt19937 rng (N);
            std::normal_distribution<double> d (0, 0.5);
            // With 4 and 8 lanes: runs of 8, 4, 2 and 1 registers in every
            // combination, and scalar tails.
            for (unsigned n : { 1u, 7u, 8u, 16u, 17u, 32u, 48u, 59u, 120u, 300u })
            {
                std::vector<double> history (2 * N + n), inPhase (n), first (n), y (n); // first: the AVX2 build's
                for (auto& v : history)
                    v = d (rng);
                for (auto& v : inPhase)
                    v = d (rng);
                const double* p = quadratureOnly ? nullptr : inPhase.data();
                for (std::size_t b = 0; b < builds.size(); ++b)
                {
                    const Build& build = builds[b];
                    SCOPED_TRACE (testing::Message() << build.name << ", N " << N << ", n " << n
                                                     << (quadratureOnly ? ", quadrature" : ""));
                    build.kernel (history.data(), odd.data(), (unsigned) odd.size(), N, p, y.data(), n);
                    for (unsigned i = 0; i < n; ++i)
                    {
                        LD q = 0;
                        for (unsigned k = 0; k <= 2 * N; ++k)
                            q += (LD) taps[k] * (LD) history[2 * N + i - k];
                        const LD e = quadratureOnly ? q : std::sqrt ((LD) inPhase[i] * inPhase[i] + q * q);
                        ASSERT_NEAR ((double) e, y[i], 1e-15) << i;
                    }
                    if (b == 1)
                    {
                        first = y;
                    }
                    else if (b == 2)
                    {
                        ASSERT_EQ (first, y);
                    }
                }
            }
        }
}

} // namespace test_MRVHilbert
