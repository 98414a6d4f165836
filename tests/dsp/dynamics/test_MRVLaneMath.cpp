/*
 * Checks the scalar and two-lane exp and log by feeding both the same random values. The scalar
 * result is measured against long double in ulps and the worst case is kept for a final bound. The
 * lanes must equal the scalar exactly, so that bound covers them too.
 */
#include "dsp/dynamics/MRVLaneMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace test_MRVLaneMath
{

namespace
{

using MRVLaneMath::Pair;

// |a − ref| in units of the last place of ref (as a double).
double ulpsFrom (double a, long double ref)
{
    const double r = (double) ref;
    // The spacing is taken upward from |r|, while the error uses the unrounded reference, so even
    // a correctly rounded result can score up to 0.5.
    const double ulp = std::nextafter (std::fabs (r), std::numeric_limits<double>::infinity()) - std::fabs (r);
    return (double) (std::fabs ((long double) a - ref) / (long double) ulp);
}

// Against long double over the whole working range and near 0, and the two
// lanes of a Pair exactly like the scalar.
TEST (LaneMath, ExpIsWithinOneAndAHalfUlp)
{
    std::mt19937_64 rng (1);
    std::uniform_real_distribution<double> wide (-708, 709), narrow (-1, 1);
    double worst = 0;
    for (int i = 0; i < 400000; ++i)
    {
        // y has the opposite sign to x, so the two lanes hold different values and a swapped lane
        // would show.
        const double x = i % 2 ? wide (rng) : narrow (rng), y = -0.37 * x;
        const double e = MRVLaneMath::exp (x);
        worst = std::max (worst, ulpsFrom (e, std::exp ((long double) x)));
        const Pair p = MRVLaneMath::exp (Pair { x, y });
        ASSERT_EQ (e, p[0]);
        ASSERT_EQ (MRVLaneMath::exp (y), p[1]);
    }
    EXPECT_LT (worst, 1.5);
}

TEST (LaneMath, LogIsWithinTwoUlpForNormalNumbers)
{
    std::mt19937_64 rng (2);
    // Near 1 the logarithm approaches 0 and its ulp shrinks with it, so a small absolute error
    // already counts as many ulps.
    std::uniform_real_distribution<double> exponent (-700, 700), near1 (0.9, 1.1);
    double worst = 0;
    for (int i = 0; i < 400000; ++i)
    {
        const double x = i % 2 ? std::exp (exponent (rng)) : near1 (rng), y = x * 3.7;
        const double l = MRVLaneMath::log (x);
        if (x != 1.0) worst = std::max (worst, ulpsFrom (l, std::log ((long double) x)));
        const Pair p = MRVLaneMath::log (Pair { x, y });
        ASSERT_EQ (l, p[0]);
        ASSERT_EQ (MRVLaneMath::log (y), p[1]);
    }
    EXPECT_LT (worst, 2.0);
}

TEST (LaneMath, EdgesOfTheRange)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        double x, exp;
    };
    // exp(-709) is about 1.2e-308, below the smallest normal double (2.2e-308), and is expected as
    // 0; exp(-708), about 3.3e-308, must stay positive.
    const Row rows[] = { { 0.0, 1.0 }, { -709.0, 0.0 }, { -1e300, 0.0 }, { -inf, 0.0 }, { 710.0, inf }, { inf, inf } };
    for (const auto& r : rows)
    {
        EXPECT_EQ (r.exp, MRVLaneMath::exp (r.x)) << r.x;
        EXPECT_EQ (r.exp, MRVLaneMath::exp (Pair { r.x, 0.0 })[0]) << r.x;
    }
    EXPECT_GT (MRVLaneMath::exp (-708.0), 0.0);
    EXPECT_TRUE (std::isnan (MRVLaneMath::exp (nan)));
    EXPECT_TRUE (std::isnan (MRVLaneMath::log (nan)));
    EXPECT_EQ (0.0, MRVLaneMath::log (1.0));
    EXPECT_EQ (std::log (0.5), MRVLaneMath::log (0.5));
}

} // namespace

} // namespace test_MRVLaneMath
