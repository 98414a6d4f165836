#include "dsp/loudness/MRVQuantileSummary.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double kEpsilon = 0.005;
constexpr unsigned kLimit = 1000;
constexpr double kNoFloor = -std::numeric_limits<double>::infinity();

// The rank (counting from 0) that the summary is asked for, among the sorted
// values at or above the floor.
std::size_t wantedRank (const std::vector<double>& sortedAboveFloor, double q)
{
    return (std::size_t) std::floor (q * (double) (sortedAboveFloor.size() - 1) + 0.5);
}

// How many ranks v lies away from rank r of the sorted values (0 when some
// copy of v sits at r).
double rankError (const std::vector<double>& sorted, double v, std::size_t r)
{
    const auto lo = (std::size_t) (std::lower_bound (sorted.begin(), sorted.end(), v) - sorted.begin());
    const auto hi = (std::size_t) (std::upper_bound (sorted.begin(), sorted.end(), v) - sorted.begin());
    if (hi == lo) return std::numeric_limits<double>::infinity(); // not one of the values
    if (r < lo) return (double) (lo - r);
    if (r >= hi) return (double) (r - hi + 1);
    return 0;
}

std::vector<double> stream (const std::string& kind, std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> normal (-23, 4);
    std::vector<double> x (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (kind == "normal")
            x[i] = normal (rng);
        else if (kind == "ascending")
            x[i] = (double) i;
        else if (kind == "descending")
            x[i] = (double) (n - i);
        else if (kind == "tenths") // loudness values as shown: many ties
            x[i] = std::round (normal (rng) * 10) / 10;
        else // sawtooth with a drift
            x[i] = (double) (i % 977) + 1e-4 * (double) i;
    }
    return x;
}

TEST (QuantileSummary, ExactWhileNothingIsMerged)
{
    MRVQuantileSummary s (kEpsilon, kLimit, 2 * kLimit);
    auto x = stream ("normal", kLimit, 1);
    for (double v : x)
        s.insert (v);
    EXPECT_EQ (kLimit, s.size());
    std::sort (x.begin(), x.end());
    for (double q : { 0.0, 0.1, 0.25, 0.5, 0.95, 1.0 })
    {
        double v = 0;
        ASSERT_TRUE (s.quantile (q, kNoFloor, v));
        EXPECT_EQ (x[wantedRank (x, q)], v) << q;
    }
}

// Long streams of every shape: the list stays bounded and every quantile
// lies within ε·n ranks of the exact one; among the values above a floor
// within 2ε·n (where the floor falls between merged values is known only to
// ε·n), and never below the floor.
TEST (QuantileSummary, BoundedAndWithinEpsilonOnLongStreams)
{
    for (const std::string kind : { "normal", "ascending", "descending", "tenths", "sawtooth" })
    {
        SCOPED_TRACE (kind);
        MRVQuantileSummary s (kEpsilon, kLimit, 2 * kLimit);
        auto x = stream (kind, 200000, 2);
        unsigned largest = 0;
        for (double v : x)
        {
            s.insert (v);
            largest = std::max (largest, s.size());
        }
        EXPECT_EQ (x.size(), s.count());
        EXPECT_LE (largest, kLimit + 1) << "merging keeps the list at the limit";

        std::sort (x.begin(), x.end());
        for (double floorAt : { 0.0, 0.3, 0.8 }) // the floor at these fractions of the sorted values
        {
            const double floor = floorAt == 0 ? kNoFloor : x[(std::size_t) (floorAt * (double) x.size())];
            const std::vector<double> above (std::lower_bound (x.begin(), x.end(), floor), x.end());
            for (double q : { 0.1, 0.5, 0.95 })
            {
                double v = 0;
                ASSERT_TRUE (s.quantile (q, floor, v));
                EXPECT_GE (v, floor);
                const double bound = (floorAt == 0 ? 1 : 2) * kEpsilon * (double) x.size() + 1;
                EXPECT_LE (rankError (above, v, wantedRank (above, q)), bound) << "floor at " << floorAt << ", q " << q;
            }
        }
    }
}

TEST (QuantileSummary, EdgesNaNAndClear)
{
    MRVQuantileSummary s (kEpsilon, kLimit, 2 * kLimit);
    double v = 7;
    EXPECT_FALSE (s.quantile (0.5, kNoFloor, v)) << "empty";
    EXPECT_EQ (7, v);

    s.insert (std::nan (""));
    EXPECT_EQ (0u, s.count());
    s.insert (-20);
    ASSERT_TRUE (s.quantile (0.1, kNoFloor, v));
    EXPECT_EQ (-20, v) << "one value is every quantile";
    EXPECT_FALSE (s.quantile (0.1, -19.5, v)) << "nothing at or above the floor";
    ASSERT_TRUE (s.quantile (0.9, -20, v)) << "the floor itself counts";

    s.clear();
    EXPECT_EQ (0u, s.size());
    EXPECT_EQ (0u, s.count());
    EXPECT_FALSE (s.quantile (0.5, kNoFloor, v));
}

// A pool too small for what merging leaves: the cheapest neighbours are
// merged anyway, so insertion goes on within the pool.
TEST (QuantileSummary, AFullPoolMergesRatherThanGrows)
{
    MRVQuantileSummary s (kEpsilon, 100000, 64); // merging never triggers by itself
    auto x = stream ("normal", 5000, 3);
    for (double v : x)
        s.insert (v);
    EXPECT_LE (s.size(), 64u);
    EXPECT_EQ (5000u, s.count());
    std::sort (x.begin(), x.end());
    double v = 0;
    ASSERT_TRUE (s.quantile (0.5, kNoFloor, v));
    EXPECT_LE (rankError (x, v, wantedRank (x, 0.5)), 0.05 * 5000);
}

TEST (QuantileSummary, InsertQueryAndClearAllocateNothing)
{
    MRVQuantileSummary s (kEpsilon, kLimit, 2 * kLimit);
    const auto x = stream ("normal", 20000, 4);
    double v = 0;
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (double value : x)
                   {
                       s.insert (value);
                       s.quantile (0.95, -30, v);
                   }
                   s.clear();
               }));
}

} // namespace
