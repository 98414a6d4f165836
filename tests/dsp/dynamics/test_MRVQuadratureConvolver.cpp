#include "core/vector/MRVDispatch.h"
#include "dsp/dynamics/MRVHilbert.h"
#include "dsp/dynamics/MRVHilbertQuadrature.h"
#include "dsp/dynamics/MRVQuadratureConvolver.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using LD = long double;

// The largest error allowed against the long-double direct convolution, for
// inputs of unit variance: a tenth of the direct odd-symmetric form's bound
// in the older tests. The transforms round each 2B-point sum over log2(2B)
// stages; the largest errors seen were 1.1e-15 … 2.0e-15 (the worst_error
// properties of the table test).
constexpr double kBound = 1e-14;

// Random call lengths over the whole range, with 1 and 32 (the smallest and
// the products' short block) and the block size itself often among them.
std::vector<unsigned> callLengths (std::mt19937& rng, unsigned blockSize, std::size_t total)
{
    std::uniform_int_distribution<unsigned> any (1, blockSize), pick (0, 4);
    std::vector<unsigned> lengths;
    for (std::size_t sum = 0; sum < total;)
    {
        const unsigned choices[] = { 1u, 32u, blockSize, 7u, any (rng) };
        const unsigned n = std::min<unsigned> (std::min (choices[pick (rng)], blockSize), (unsigned) (total - sum));
        lengths.push_back (n);
        sum += n;
    }
    return lengths;
}

// q[i] = Σ_k h_k · x[i − k] over the samples since the last reset before or
// at i (resets[j] is the index of the first sample after a reset).
std::vector<LD> referenceQuadrature (const std::vector<double>& taps, const std::vector<double>& x,
                                     const std::vector<std::size_t>& resets)
{
    std::vector<LD> q (x.size());
    std::size_t since = 0, r = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        while (r < resets.size() && resets[r] <= i)
            since = resets[r++];
        LD sum = 0;
        for (std::size_t k = 0; k < taps.size() && k <= i - since; ++k)
            sum += (LD) taps[k] * (LD) x[i - k];
        q[i] = sum;
    }
    return q;
}

// The partitioned convolution against the long-double direct one: the
// half lengths the products use (the detector's 2.45 ms and the limiter's
// 8 ms at 44.1, 48 and 96 kHz, oversampled by 1 to 8) and the partition
// sizes at and around the one picked; random call lengths, a clear in the
// middle of the stream, two channels fed different signals. A second
// convolver fed the same stream in one call per block matches the first to
// the bit: how the stream is cut into calls does not change any output.
TEST (QuadratureConvolver, EqualsTheLongDoubleConvolutionWhateverTheCalls)
{
    struct ConvolverRow
    {
        double rate;
        unsigned factor;
        double designTime, beta;
        unsigned partition; // 0: the one picked
    };
    const double detector = MRVHilbert<double>::kCompressorDesignTime;
    const ConvolverRow rows[] = {
        { 48000, 2, detector, 3.45, 0 }, { 96000, 1, detector, 3.45, 0 }, { 44100, 4, detector, 3.45, 0 },
        { 48000, 8, detector, 3.45, 0 }, { 44100, 1, 0.008, 2.7, 0 },     { 48000, 1, 0.008, 2.7, 0 },
        { 48000, 1, 0.008, 2.7, 16 },    { 48000, 1, 0.008, 2.7, 128 },   { 96000, 2, 0.008, 2.7, 0 },
        { 48000, 4, 0.008, 2.7, 0 },     { 48000, 8, 0.008, 2.7, 256 },   { 48000, 1, 0.0005, 2.7, 64 },
    };
    const unsigned blockSize = 512;
    for (const auto& r : rows)
    {
        const unsigned N = MRVHilbert<double>::halfLengthFor (r.rate * r.factor, r.factor, r.designTime);
        std::vector<double> taps (2 * N + 1);
        MRVHilbert<double>::designKernel (taps.data(), N, r.beta);
        MRVQuadratureConvolver a (2, taps.data(), (unsigned) taps.size(), r.partition);
        MRVQuadratureConvolver b (2, taps.data(), (unsigned) taps.size(), r.partition);
        SCOPED_TRACE ("N " + std::to_string (N) + ", partition " + std::to_string (a.getPartitionSize()));

        std::mt19937 rng (N + r.partition);
        std::normal_distribution<double> d (0, 1);
        const std::size_t total = std::max<std::size_t> (4000, 3 * taps.size());
        std::vector<std::vector<double>> x (2, std::vector<double> (total));
        for (auto& ch : x)
            for (auto& v : ch)
                v = d (rng);
        // Cleared after a call ending at about 40 % of the stream.
        const auto lengths = callLengths (rng, blockSize, total);
        std::vector<std::vector<double>> ya (2, std::vector<double> (total)), yb = ya;
        std::size_t clearedAt = 0;
        for (std::size_t pos = 0, j = 0; j < lengths.size(); pos += lengths[j++])
        {
            if (clearedAt == 0 && pos >= total * 2 / 5)
            {
                a.clear();
                clearedAt = pos;
            }
            for (unsigned c = 0; c < 2; ++c)
                a.process (c, x[c].data() + pos, nullptr, ya[c].data() + pos, lengths[j]);
        }
        ASSERT_GT (clearedAt, 0u);
        for (std::size_t pos = 0; pos < total; pos += blockSize)
        {
            if (pos == (clearedAt / blockSize) * blockSize && clearedAt % blockSize != 0)
            {
                // b is cleared at the same sample: its calls are cut there.
                const auto head = (unsigned) (clearedAt - pos);
                for (unsigned c = 0; c < 2; ++c)
                    b.process (c, x[c].data() + pos, nullptr, yb[c].data() + pos, head);
                b.clear();
                const auto rest = (unsigned) std::min<std::size_t> (blockSize - head, total - clearedAt);
                for (unsigned c = 0; c < 2; ++c)
                    b.process (c, x[c].data() + clearedAt, nullptr, yb[c].data() + clearedAt, rest);
                continue;
            }
            if (pos == clearedAt) b.clear();
            const auto n = (unsigned) std::min<std::size_t> (blockSize, total - pos);
            for (unsigned c = 0; c < 2; ++c)
                b.process (c, x[c].data() + pos, nullptr, yb[c].data() + pos, n);
        }

        double worst = 0;
        for (unsigned c = 0; c < 2; ++c)
        {
            const auto q = referenceQuadrature (taps, x[c], { clearedAt });
            for (std::size_t i = 0; i < total; ++i)
            {
                ASSERT_NEAR ((double) q[i], ya[c][i], kBound) << "channel " << c << " sample " << i;
                ASSERT_EQ (ya[c][i], yb[c][i]) << "channel " << c << " sample " << i;
                worst = std::max (worst, (double) std::fabs (q[i] - (LD) ya[c][i]));
            }
        }
        RecordProperty ("worst_error_N" + std::to_string (N) + "_B" + std::to_string (a.getPartitionSize()), [&] {
            char text[32];
            std::snprintf (text, sizeof text, "%.3g", worst);
            return std::string (text);
        }());
    }
}

// The envelope through the detector as the compressor runs it, oversampled
// so that the partitioned form is used: sqrt(inPhase² + q²) in long double,
// with a reset through the setup's resetter in mid-stream (the in-phase
// delay keeps its contents, the quadrature part restarts from silence).
TEST (QuadratureConvolver, DetectorEnvelopeEqualsTheLongDoubleFormAcrossAReset)
{
    struct DetectorRow
    {
        double rate;
        unsigned factor;
        unsigned block;
    };
    for (const DetectorRow r : { DetectorRow { 96000, 2, 64 }, DetectorRow { 88200, 2, 512 },
                                 DetectorRow { 192000, 4, 32 }, DetectorRow { 384000, 8, 256 } })
    {
        auto setup = MRVAudioSetup { r.block, r.rate, std::make_shared<MRVResetter>(), 1 };
        MRVHilbert<double> h (setup, r.factor, MRVHilbert<double>::kCompressorDesignTime);
        const unsigned N = h.getHalfLength();
        SCOPED_TRACE ("N " + std::to_string (N));
        ASSERT_TRUE (h.isPartitioned());
        std::vector<double> taps (2 * N + 1);
        MRVHilbert<double>::designKernel (taps.data(), N, MRVHilbert<double>::kCompressorKaiserBeta);

        std::mt19937 rng (N);
        std::normal_distribution<double> d (0, 1);
        const std::size_t total = 5000;
        std::vector<double> x (total), e (total);
        for (auto& v : x)
            v = d (rng);
        const auto lengths = callLengths (rng, r.block, total);
        MRVAudioBuffer<double> in (1, r.block), out (1, r.block);
        std::size_t resetAt = 0;
        for (std::size_t pos = 0, j = 0; j < lengths.size(); pos += lengths[j++])
        {
            if (resetAt == 0 && pos >= total / 2)
            {
                setup.resetter->resetAll();
                resetAt = pos;
            }
            std::copy_n (x.begin() + (long) pos, lengths[j], in.getChannel (0));
            h.process (in, out, lengths[j]);
            std::copy_n (out.getChannel (0), lengths[j], e.begin() + (long) pos);
        }
        const auto q = referenceQuadrature (taps, x, { resetAt });
        for (std::size_t i = 0; i < total; ++i)
        {
            const LD inPhase = i >= N ? (LD) x[i - N] : 0;
            const LD expected = std::sqrt (inPhase * inPhase + q[i] * q[i]);
            ASSERT_NEAR ((double) expected, e[i], kBound) << i;
        }
    }
}

// The partitioned form takes over from the direct one only from the half
// length where it was measured faster, and the partitions are the sizes
// that measured fastest.
TEST (QuadratureConvolver, ThresholdAndPartitionSizes)
{
    EXPECT_FALSE (MRVQuadratureConvolver::worthwhileFor (59)); // the detector at 48 kHz
    EXPECT_TRUE (MRVQuadratureConvolver::worthwhileFor (118)); // … at 96 kHz
    EXPECT_TRUE (MRVQuadratureConvolver::worthwhileFor (384)); // the limiter at 48 kHz
    EXPECT_EQ (64u, MRVQuadratureConvolver::partitionFor (237));
    EXPECT_EQ (64u, MRVQuadratureConvolver::partitionFor (769));
    EXPECT_EQ (128u, MRVQuadratureConvolver::partitionFor (1537));
    EXPECT_EQ (128u, MRVQuadratureConvolver::partitionFor (3073));
    EXPECT_EQ (256u, MRVQuadratureConvolver::partitionFor (6145));
}

TEST (QuadratureConvolver, ProcessAndClearAllocateNothing)
{
    std::vector<double> taps (769);
    MRVHilbert<double>::designKernel (taps.data(), 384, 2.7);
    MRVQuadratureConvolver q (2, taps.data(), 769);
    std::vector<double> x (1000, 0.25), p (1000, 0.5), y (1000);
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (unsigned n : { 1u, 32u, 999u, 64u, 7u })
                   {
                       q.process (0, x.data(), nullptr, y.data(), n);
                       q.process (1, x.data(), p.data(), y.data(), n);
                   }
                   q.clear();
               }));
}

// Every build of the head and of the spectral sum this processor runs
// (baseline, AVX2 with fused multiply-adds, AVX-512F), not only the one the
// dispatcher picks here, against their formulas in long double: the head for
// both parities of its first tap, with and without an in-phase part, and for
// lengths that leave every partial register; the sum over 1 … 24 slots with
// DC and Nyquist multiplied on their own.
TEST (QuadratureConvolver, EveryBuildOfItsKernelsMatchesItsFormula)
{
    struct KernelBuild
    {
        const char* name;
        HilbertPartitionKernels kernels;
    };
    const int level = MRVCPUDetect::instrset_detect();
    const bool fma = MRVCPUDetect::hasFMA3();
    std::vector<KernelBuild> builds { { "baseline", { hilbertHeadBaseline, hilbertSpectralSumBaseline } } };
    if (level >= 8 && fma) builds.push_back ({ "AVX2FMA", { hilbertHeadAVX2FMA, hilbertSpectralSumAVX2FMA } });
    if (level >= 9 && fma) builds.push_back ({ "AVX512F", { hilbertHeadAVX512F, hilbertSpectralSumAVX512F } });

    std::mt19937 rng (5);
    std::normal_distribution<double> d (0, 1);
    for (const auto& build : builds)
    {
        SCOPED_TRACE (build.name);
        for (const unsigned k0 : { 0u, 1u })
            for (const bool withInPhase : { false, true })
                for (const unsigned n : { 1u, 3u, 8u, 13u, 16u, 31u, 32u, 33u, 64u })
                {
                    const unsigned terms = 32, past = 2 * terms + 1, pad = 8;
                    std::vector<double> x (past + n + pad), g (terms), tail (n + pad), p (n), y (n);
                    for (auto* v : { &x, &g, &tail, &p })
                        for (auto& e : *v)
                            e = d (rng);
                    build.kernels.head (x.data() + past, g.data(), terms, k0, tail.data(),
                                        withInPhase ? p.data() : nullptr, y.data(), n);
                    for (unsigned i = 0; i < n; ++i)
                    {
                        LD q = tail[i];
                        for (unsigned t = 0; t < terms; ++t)
                            q += (LD) g[t] * (LD) x[past + i - k0 - 2 * t];
                        const LD expected = withInPhase ? std::sqrt ((LD) p[i] * p[i] + q * q) : q;
                        ASSERT_NEAR ((double) expected, y[i], 1e-13) << "k0 " << k0 << " n " << n << " i " << i;
                    }
                }
        for (const unsigned bins : { 16u, 32u, 128u })
            for (const unsigned slots : { 1u, 6u, 24u })
            {
                std::vector<double> h (slots * 2 * bins), x (slots * 2 * bins), re (bins), im (bins);
                for (auto* v : { &h, &x })
                    for (auto& e : *v)
                        e = d (rng);
                build.kernels.spectralSum (h.data(), x.data(), slots, bins, re.data(), im.data());
                for (unsigned b = 0; b < bins; ++b)
                {
                    std::complex<LD> sum = 0;
                    LD dc = 0, nyquist = 0;
                    for (unsigned q = 0; q < slots; ++q)
                    {
                        const double* hq = h.data() + q * 2 * bins;
                        const double* xq = x.data() + q * 2 * bins;
                        sum += std::complex<LD> (hq[b], hq[bins + b]) * std::complex<LD> (xq[b], xq[bins + b]);
                        dc += (LD) hq[0] * xq[0];
                        nyquist += (LD) hq[bins] * xq[bins];
                    }
                    ASSERT_NEAR ((double) (b == 0 ? dc : sum.real()), re[b], 1e-13) << bins << " " << slots << " " << b;
                    ASSERT_NEAR ((double) (b == 0 ? nyquist : sum.imag()), im[b], 1e-13)
                        << bins << " " << slots << " " << b;
                }
            }
    }
}

} // namespace
