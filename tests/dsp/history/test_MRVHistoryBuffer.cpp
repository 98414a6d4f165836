/*
 * Checks a multichannel history ring with a running mean, and a series-based exponential, against
 * straightforward references. The history tests push blocks, then compare the mean written for
 * each frame and the frames still held with values recomputed from a record of all input. The ring
 * carries state from push to push, so block order matters and every block is checked straight
 * after its push. The exponential is compared with long double std::exp, then with the limits of
 * e^x for NaN, infinite and out-of-range arguments.
 */
#include "dsp/history/MRVHistoryBuffer.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using LD = long double;

// The mean of all channels over the last W frames, zeros before the start,
// and the frames the ring keeps, from a plain record of everything pushed.
TEST (HistoryBuffer, RunningMeanAndOldestFramesMatchThePushedSignal)
{
    const unsigned channels = 3, length = 16, window = 5;
    MRVHistoryBuffer h;
    initHistoryBuffer (h, channels, length, window);
    // Must hold before the next line may index the vector; the pointers stay null until a push
    // sets them.
    ASSERT_EQ (channels, h.oldestFrames.size());
    EXPECT_EQ (nullptr, h.oldestFrames[0]);
    const unsigned capacity = length + window;

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> d (0, 1);
    std::vector<std::vector<float>> pushed (channels);
    std::vector<std::vector<float>> block (channels, std::vector<float> (length));
    std::vector<float*> pointers (channels);
    std::vector<float> out (length);
    // No block exceeds length (16). The 88 frames in total pass through the 21-frame capacity
    // several times, so blocks meet the wrap at different positions.
    const unsigned sizes[] = { 1, 16, 3, 7, 1, 16, 16, 2, 5, 11, 1, 9 };
    for (unsigned n : sizes)
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            for (unsigned i = 0; i < n; ++i)
                pushed[c].push_back (block[c][i] = d (rng));
            pointers[c] = block[c].data();
        }
        h.pushDelayedChannels (pointers.data(), out.data(), n);

        const long total = (long) pushed[0].size();
        // The index is signed because windows reach back before the first frame, where the history
        // counts as zeros.
        auto at = [&] (unsigned c, long t) { return t < 0 ? 0.0L : (LD) pushed[c][(std::size_t) t]; };
        for (unsigned i = 0; i < n; ++i)
        {
            // For the second block total is 17 and n is 16, so i = 0 gives t = 1. The window then
            // covers k = -3 to 1: three zeros and two real frames, still divided by the full 15.
            const long t = total - n + i;
            LD sum = 0;
            for (unsigned c = 0; c < channels; ++c)
                for (long k = t - window + 1; k <= t; ++k)
                    sum += at (c, k);
            ASSERT_NEAR ((double) (sum / (channels * window)), out[i], 1e-6) << "block of " << n << ", i " << i;
        }
        // Each pointer must give capacity frames in time order, newest at j = 20. Samples are
        // stored, not computed, so equality is exact.
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned j = 0; j < capacity; ++j)
                ASSERT_EQ ((float) at (c, total - capacity + j), h.oldestFrames[c][j]) << "c " << c << " j " << j;
    }
}

TEST (HistoryBuffer, ConstantInputRisesOverOneWindow)
{
    const unsigned window = 8;
    MRVHistoryBuffer h;
    initHistoryBuffer (h, 2, 4, window);
    std::vector<float> a (4, 0.75f), b (4, 0.75f), out (4);
    float* channels[] = { a.data(), b.data() };
    std::vector<float> means;
    for (int k = 0; k < 5; ++k)
    {
        h.pushDelayedChannels (channels, out.data(), 4);
        means.insert (means.end(), out.begin(), out.end());
    }
    // With window 8, the mean is 0.75 / 8 = 0.09375 at t = 0 and reaches 0.75 at t = 7.
    for (unsigned t = 0; t < means.size(); ++t)
        EXPECT_FLOAT_EQ (0.75f * (float) std::min (t + 1, window) / (float) window, means[t]) << t;
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] { h.pushDelayedChannels (channels, out.data(), 4); }));
}

TEST (SeriesExp, AgreesWithTheExponential)
{
    // Turns decibels into an exponent: e^(dB · ln10/20) = 10^(dB/20).
    const LD ln10over20 = std::log (10.0L) / 20;
    EXPECT_EQ (1.0, seriesExp (0.0));
    struct Row
    {
        double x;
        int ulps;
    };
    const Row rows[] = {
        // Within the plain series: a few units in the last place.
        { 1.0, 4 },
        { -0.05 * 0.11512925464970228, 4 },
        { -0.01 * 0.11512925464970228, 4 },
        { 0.5, 4 },
        { -5.0, 4 },
        { 1e-20, 1 },
        { 10.0, 4 },
        { 31.9, 4 },
        // Halved and squared, or divided by e step by step: the error grows
        // with the number of steps.
        { 32.1, 8 },
        { 40.0, 8 },
        { 300.0, 32 },
        { 709.0, 256 },
        { -700.0, 320 },
    };
    for (const auto& r : rows)
    {
        const LD ref = std::exp ((LD) r.x);
        // Scaling by ref makes the bound relative, so one table serves results from about 1e-304
        // to 1e308.
        EXPECT_NEAR ((double) ref, seriesExp (r.x), (double) (ref * r.ulps * std::numeric_limits<double>::epsilon()))
            << r.x;
    }
    EXPECT_NEAR ((double) std::pow (10.0L, -0.05L / 20), seriesExp (-0.05 * (double) ln10over20), 4e-16);

    // Arguments the series cannot sum end, with the limits of e^x.
    EXPECT_TRUE (std::isnan (seriesExp (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (std::numeric_limits<double>::infinity(), seriesExp (std::numeric_limits<double>::infinity()));
    EXPECT_EQ (std::numeric_limits<double>::infinity(), seriesExp (1e300));
    // Finite, but past the double range: e^x overflows above about 709.8 and rounds to zero below
    // about -745.
    EXPECT_EQ (std::numeric_limits<double>::infinity(), seriesExp (720.0));
    EXPECT_EQ (0.0, seriesExp (-std::numeric_limits<double>::infinity()));
    EXPECT_EQ (0.0, seriesExp (-1e300));
    EXPECT_EQ (0.0, seriesExp (-760.0));
}

} // namespace
