/*
 * Checks a sliding maximum, in which output i is the largest of the W samples starting at input i.
 * Random input is compared with a scan of each window, ramps give results known in advance, and a
 * last test counts allocations while processing. Object sizes are fixed at construction, and the
 * window may then change from call to call.
 */
#include "dsp/delay/MRVConsecMax.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

template <typename T>
class ConsecMax : public testing::Test
{};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE (ConsecMax, SampleTypes);

// Against the maximum of each window by a plain scan, for windows from 1 to
// the largest allowed, blocks shorter and longer than the window and blocks
// that are not a whole number of windows.
TYPED_TEST (ConsecMax, EqualsTheMaximumOfEveryWindow)
{
    using T = TypeParam;
    const unsigned blockSize = 64, maxWindow = 40;
    MRVConsecMax<T> consec (blockSize, maxWindow);
    std::mt19937 rng (3);
    std::uniform_real_distribution<T> sample (-10, 10);
    // The largest window is one more than the 40 given to the constructor: a reach of 40 samples
    // spans 41.
    const unsigned windows[] = { 1, 2, 3, 7, 16, 39, 40, 41 };
    const unsigned blocks[] = { 1, 5, 16, 63, 64 };
    for (unsigned W : windows)
        for (unsigned n : blocks)
        {
            // The last window starts at n − 1 and needs W samples, so n = 64 with W = 41 takes 104
            // inputs.
            std::vector<T> input (n + W - 1);
            for (auto& x : input)
                x = sample (rng);
            consec.process (input.data(), W, n);
            for (unsigned i = 0; i < n; ++i)
            {
                T m = input[i];
                for (unsigned j = 1; j < W; ++j)
                    m = std::max (m, input[i + j]);
                ASSERT_EQ (m, consec.getOutput()[i]) << "W " << W << ", n " << n << ", i " << i;
            }
        }
}

TYPED_TEST (ConsecMax, RampsGiveTheLastOrFirstSampleOfEachWindow)
{
    using T = TypeParam;
    const unsigned W = 10, n = 32;
    MRVConsecMax<T> consec (n, W);
    std::vector<T> rising (n + W - 1), falling (n + W - 1);
    for (unsigned i = 0; i < rising.size(); ++i)
    {
        rising[i] = (T) i;
        falling[i] = -(T) i;
    }
    // With W = 10, output i is i + 9 on the rising ramp and -i on the falling one.
    consec.process (rising.data(), W, n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ (rising[i + W - 1], consec.getOutput()[i]);
    consec.process (falling.data(), W, n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ (falling[i], consec.getOutput()[i]);
}

TEST (ConsecMax, ProcessingAllocatesNothing)
{
    MRVConsecMax<double> consec (512, 480);
    // 992 samples are exactly what the largest window below needs: 512 + 481 − 1.
    std::vector<double> input (512 + 480, 1.0);
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (unsigned W : { 1u, 64u, 481u })
                       consec.process (input.data(), W, 512);
               }));
}

} // namespace
