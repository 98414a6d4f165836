/*
 * Compares a convolver that switches between direct correlation and FFT blocks with a plain double
 * loop in long double. A kernel is loaded first, which makes the threshold available, and a run
 * then picks its path by the number of outputs. Counts on both sides of the threshold and around
 * the block length exercise both paths.
 */
#include "dsp/convolution/MRVFastConvolver.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

using test_support::noise;

// out[i] = Σ_k in[i + k] · h[K − 1 − k], in long double.
template <typename T>
std::vector<long double> reference (const std::vector<T>& in, const std::vector<T>& h, unsigned n)
{
    // The input must hold n + K − 1 samples, since the last output reads up to in[n + K − 2].
    // Reversing the taps makes h[0] meet the newest sample, in[i + K − 1], so the correlation is
    // an ordinary FIR filter.
    const unsigned K = (unsigned) h.size();
    std::vector<long double> out (n);
    for (unsigned i = 0; i < n; ++i)
        for (unsigned k = 0; k < K; ++k)
            out[i] += (long double) in[i + k] * h[K - 1 - k];
    return out;
}

TEST (FastConvolver, ThresholdsFollowKernelLengthAndPrecision)
{
    struct Row
    {
        unsigned K;
        int doubleThreshold, floatThreshold;
    };
    // The threshold is not monotonic in K: 169 taps switch sooner than either 133 or 261.
    for (const Row r : { Row { 261, 779, 518 }, Row { 169, 623, 414 }, Row { 133, 948, 630 } })
    {
        MRVFastConvolver<double> d (r.K);
        MRVFastConvolver<float> f (r.K);
        const std::vector<double> hd (r.K, 0.5);
        const std::vector<float> hf (r.K, 0.5f);
        d.load (hd.data(), r.K, false);
        f.load (hf.data(), r.K, false);
        EXPECT_EQ (r.doubleThreshold, d.getThreshold()) << "K = " << r.K;
        EXPECT_EQ (r.floatThreshold, f.getThreshold()) << "K = " << r.K;
    }
    MRVFastConvolver<double> c (261);
    EXPECT_EQ (1024u, c.getFFTLength());
    EXPECT_EQ (512u, c.getBlockLength());
}

// Block counts around the FFT block length B and thresholds on both sides:
// short kernels (divisor of the threshold negative) always take the FFT,
// the 261-tap kernel takes direct correlation below 779 outputs (518 in
// single precision) and the FFT from there on.
template <typename T>
void checkAgainstReference (double tolerance)
{
    struct Row
    {
        unsigned K;
        std::vector<unsigned> counts;
    };
    const Row rows[] = {
        { 1, { 1, 2, 5 } },                 // B = 1, no leading zeros
        { 7, { 1, 7, 8, 9, 16, 17, 100 } }, // B = 8
        { 64, { 1, 127, 128, 129, 300 } },  // B = 128, P = 64
        { 261, { 1, 300, 517, 518, 778, 779, 1024, 1537 } },
    };
    for (const auto& r : rows)
    {
        const auto h = noise<T> (r.K, r.K);
        MRVFastConvolver<T> conv (r.K);
        conv.load (h.data(), r.K, false);
        for (const unsigned n : r.counts)
        {
            const auto in = noise<T> (n + r.K - 1, n);
            // One element more than requested holds a marker, so a block-wise path that writes a
            // whole block past n is caught.
            std::vector<T> out (n + 1, T (-7));
            conv.run (in.data(), out.data(), n);
            const auto expected = reference (in, h, n);
            // Used only to name the path in a failure message; the expected values are the same
            // for both.
            const bool fft = (long long) n >= conv.getThreshold();
            // The allowed error grows with the square root of the tap count, as accumulated
            // rounding typically does: 261 taps in double get about 16 × 1e-14.
            for (unsigned i = 0; i < n; ++i)
                ASSERT_NEAR ((double) expected[i], (double) out[i], tolerance * std::sqrt ((double) r.K))
                    << "K = " << r.K << ", n = " << n << (fft ? " (FFT)" : " (direct)") << ", i = " << i;
            ASSERT_EQ (T (-7), out[n]) << "wrote past n";
        }
    }
}

TEST (FastConvolver, DirectAndFFTGiveTheCorrelationInDouble) { checkAgainstReference<double> (1e-14); }
TEST (FastConvolver, DirectAndFFTGiveTheCorrelationInFloat) { checkAgainstReference<float> (2e-6); }

TEST (FastConvolver, ReversedAndNaturalTapsLoadTheSameFilter)
{
    const unsigned K = 133;
    auto h = noise<double> (K, 3);
    std::vector<double> reversed (h.rbegin(), h.rend());
    MRVFastConvolver<double> natural (K), backwards (K);
    // Both end up with identical stored taps, which is why the results are compared exactly and
    // not within a tolerance.
    natural.load (h.data(), K, false);
    backwards.load (reversed.data(), K, true);
    for (const unsigned n : { 100u, 2000u }) // direct, then FFT
    {
        const auto in = noise<double> (n + K - 1, 9);
        std::vector<double> a (n), b (n);
        natural.run (in.data(), a.data(), n);
        backwards.run (in.data(), b.data(), n);
        EXPECT_EQ (a, b) << "n = " << n;
    }
}

TEST (FastConvolver, RunAllocatesNothing)
{
    const unsigned K = 169, n = 2048;
    const auto h = noise<float> (K, 1);
    const auto in = noise<float> (n + K - 1, 2);
    std::vector<float> out (n);
    MRVFastConvolver<float> conv (K);
    conv.load (h.data(), K, true);
    // With 169 taps in single precision the threshold is 414, so 100 outputs take the direct path
    // and 2048 the FFT. Loading stays outside the measured part.
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   conv.run (in.data(), out.data(), 100);
                   conv.run (in.data(), out.data(), n);
               }));
}

} // namespace
