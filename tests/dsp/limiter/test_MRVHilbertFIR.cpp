#include "dsp/limiter/MRVHilbertFIR.h"

#include "tests/dsp/limiter/LimiterReference.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{

using test_limiter::LD;

// Against the convolution with all 2N + 1 long-double taps (zeros included),
// for odd and even half lengths (the taps that are not 0 sit at odd or at
// even positions), uneven blocks, a one-channel input (which writes one
// channel), and in-place use.
TEST (HilbertFIR, EqualsTheFullConvolution)
{
    struct Row
    {
        unsigned halfLength;
        unsigned channels;
        unsigned inputChannels;
        bool inPlace;
    };
    for (const Row row : { Row { 192, 2, 2, false }, Row { 177, 2, 2, true }, Row { 1, 1, 1, false },
                           Row { 2, 2, 1, false }, Row { 354, 3, 3, true }, Row { 192, 2, 1, true } })
    {
        SCOPED_TRACE ("N " + std::to_string (row.halfLength) + ", channels " + std::to_string (row.channels));
        const unsigned block = 64;
        MRVHilbertFIR fir (row.channels, block, row.halfLength, 2.7);
        const auto taps = test_limiter::hilbertTaps (row.halfLength, 2.7L);
        ASSERT_EQ (taps.size(), fir.getNumTaps());
        for (std::size_t i = 0; i < taps.size(); ++i)
            ASSERT_NEAR ((double) taps[i], fir.taps()[i], 1e-15);
        // The filter pairs mirrored samples, which holds only for taps odd
        // about the centre to the last bit (the centre itself 0).
        for (unsigned m = 0; m <= row.halfLength; ++m)
            ASSERT_EQ (fir.taps()[row.halfLength + m], -fir.taps()[row.halfLength - m]) << m;

        std::mt19937 rng (row.halfLength);
        std::normal_distribution<double> d (0.0, 1.0);
        const std::size_t length = 3000;
        std::vector<std::vector<double>> x (row.inputChannels, std::vector<double> (length));
        for (auto& channel : x)
            for (auto& v : channel)
                v = d (rng);

        MRVAudioBuffer<double> in (row.inputChannels, block), out (row.channels, block);
        const unsigned pattern[] = { 64, 1, 37, 2, 63, 17 };
        std::size_t start = 0;
        for (unsigned b = 0; start < length; ++b)
        {
            const auto n = (unsigned) std::min<std::size_t> (pattern[b % 6], length - start);
            for (unsigned c = 0; c < row.inputChannels; ++c)
                std::copy_n (x[c].begin() + (long) start, n, in.getChannel (c));
            if (row.inPlace)
            {
                fir.process (in, in, n);
            }
            else
            {
                fir.process (in, out, n);
            }
            const MRVAudioBuffer<double>& y = row.inPlace ? in : out;
            for (unsigned c = 0; c < std::min ({ row.channels, row.inputChannels, y.getNumChannels() }); ++c)
            {
                const auto& source = x[row.inputChannels == 1 ? 0 : c];
                for (unsigned i = 0; i < n; ++i)
                {
                    const std::size_t k = start + i;
                    LD expected = 0;
                    for (std::size_t t = 0; t < taps.size() && t <= k; ++t)
                        expected += taps[t] * (LD) source[k - t];
                    ASSERT_NEAR ((double) expected, y.getChannel (c)[i], 1e-13) << "k " << k << " channel " << c;
                }
            }
            start += n;
        }
    }
}

// The limiter's transformer at the half lengths its rates and oversampling
// factors give (N = f · ceil(fs · 8 ms / (2f))), long enough to run by
// partitioned FFT convolution, against the long-double convolution within
// 1e-14 (a tenth of the bound above; the errors seen stay below 2e-15):
// random call lengths with 1 and 32 among them, a clearHistory in
// mid-stream (the sum restarts from silence), stereo and in place.
TEST (HilbertFIR, PartitionedFormEqualsTheFullConvolutionAcrossACleared)
{
    struct PartitionedRow
    {
        double rate;
        unsigned factor;
        unsigned block;
        bool inPlace;
    };
    for (const PartitionedRow row : { PartitionedRow { 44100, 1, 32, false }, PartitionedRow { 48000, 1, 512, true },
                                      PartitionedRow { 96000, 2, 128, false }, PartitionedRow { 48000, 4, 64, true },
                                      PartitionedRow { 48000, 8, 512, false } })
    {
        const double rate = row.rate * row.factor;
        const unsigned f = row.factor;
        const auto N = f * (unsigned) std::ceil (rate * 0.008 / (2.0 * f));
        SCOPED_TRACE ("N " + std::to_string (N));
        MRVHilbertFIR fir (2, row.block, N, 2.7);
        ASSERT_TRUE (fir.isPartitioned());
        const auto taps = test_limiter::hilbertTaps (N, 2.7L);

        std::mt19937 rng (N);
        std::normal_distribution<double> d (0.0, 1.0);
        std::uniform_int_distribution<unsigned> any (1, row.block), pick (0, 3);
        const std::size_t length = std::max<std::size_t> (4000, 3 * taps.size());
        std::vector<std::vector<double>> x (2, std::vector<double> (length)), y = x;
        for (auto& channel : x)
            for (auto& v : channel)
                v = d (rng);

        MRVAudioBuffer<double> in (2, row.block), out (2, row.block);
        std::size_t clearedAt = 0;
        for (std::size_t start = 0; start < length;)
        {
            const unsigned choices[] = { 1u, std::min (32u, row.block), row.block, any (rng) };
            const auto n = (unsigned) std::min<std::size_t> (choices[pick (rng)], length - start);
            if (clearedAt == 0 && start >= length / 2)
            {
                fir.clearHistory();
                clearedAt = start;
            }
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n (x[c].begin() + (long) start, n, in.getChannel (c));
            fir.process (in, row.inPlace ? in : out, n);
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n ((row.inPlace ? in : out).getChannel (c), n, y[c].begin() + (long) start);
            start += n;
        }
        for (unsigned c = 0; c < 2; ++c)
            for (std::size_t k = 0; k < length; ++k)
            {
                const std::size_t since = k >= clearedAt ? clearedAt : 0;
                LD expected = 0;
                for (std::size_t t = 0; t < taps.size() && t <= k - since; ++t)
                    expected += taps[t] * (LD) x[c][k - t];
                ASSERT_NEAR ((double) expected, y[c][k], 1e-14) << "k " << k << " channel " << c;
            }
    }
}

TEST (HilbertFIR, ClearedHistoryAndNoAllocation)
{
    MRVHilbertFIR fir (2, 128, 96, 2.7);
    MRVAudioBuffer<double> in (2, 128), out (2, 128);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 128; ++i)
            in.getChannel (c)[i] = 1.0 + i;
    const auto allocations = test_support::allocationsDuring ([&] {
        fir.process (in, out, 128);
        fir.process (in, out, 77);
        fir.clearHistory();
    });
    EXPECT_EQ (0u, allocations);
    // After clearing, silence in gives silence out: nothing of the past.
    in.clear (128);
    fir.process (in, out, 128);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 128; ++i)
            ASSERT_EQ (0.0, out.getChannel (c)[i]);
}

} // namespace
