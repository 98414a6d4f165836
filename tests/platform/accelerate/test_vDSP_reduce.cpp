// Reductions, index searches and running sums of the vDSP stand-in against
// long double sums and the standard library's searches, at unit, gapped and
// backward strides.

#include "tests/platform/accelerate/StridedVector.h"

#include <algorithm>
#include <limits>

using namespace accelerate;
using namespace standin;

namespace
{
using L = long double;

template <typename T>
class VDSPReduce : public ::testing::Test
{};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (VDSPReduce, RealTypes);

template <typename T>
struct Routines;

template <>
struct Routines<float>
{
    static constexpr auto sve = vDSP_sve, meanv = vDSP_meanv, rmsqv = vDSP_rmsqv;
    static constexpr auto maxv = vDSP_maxv, minv = vDSP_minv, maxmgv = vDSP_maxmgv;
    static constexpr auto maxvi = vDSP_maxvi, minvi = vDSP_minvi, maxmgvi = vDSP_maxmgvi;
    static constexpr auto vrsum = vDSP_vrsum;
    static constexpr auto vswsum = vDSP_vswsum;
};

template <>
struct Routines<double>
{
    static constexpr auto sve = vDSP_sveD, meanv = vDSP_meanvD, rmsqv = vDSP_rmsqvD;
    static constexpr auto maxv = vDSP_maxvD, minv = vDSP_minvD, maxmgv = vDSP_maxmgvD;
    static constexpr auto maxvi = vDSP_maxviD, minvi = vDSP_minviD, maxmgvi = vDSP_maxmgviD;
    static constexpr auto vrsum = vDSP_vrsumD;
    static constexpr auto vswsum = vDSP_vswsumD;
};
} // namespace

TYPED_TEST (VDSPReduce, SumMeanAndRmsMatchTheLongDoubleFormulas)
{
    using T = TypeParam;
    using R = Routines<T>;
    for (vDSP_Stride stride : { 1L, 2L, -1L })
        for (std::size_t n : { 1u, 5u, 1000u })
        {
            SCOPED_TRACE (::testing::Message() << "stride " << stride << " n " << n);
            // Multiples of 1/8 up to 8: every sum and sum of squares here is
            // exact in float, so only the final division and root round.
            auto x = exactData<T> (n, stride, 20 + (unsigned) n);
            for (std::size_t i = 0; i < n; ++i)
                x[i] = std::round (x[i] * 8) / 8;
            L sum = 0, sumSq = 0;
            for (std::size_t i = 0; i < n; ++i)
            {
                sum += x[i];
                sumSq += (L) x[i] * x[i];
            }
            T out;
            R::sve (x.pointer(), stride, &out, n);
            EXPECT_TRUE (withinUlp<T> (sum, out));
            R::meanv (x.pointer(), stride, &out, n);
            EXPECT_TRUE (withinUlp<T> (sum / n, out));
            R::rmsqv (x.pointer(), stride, &out, n);
            EXPECT_TRUE (withinUlp<T> (std::sqrt (sumSq / n), out, 2));
        }
}

// Each search reports the first extreme of its own walk and where it met it
// as (walked count x stride), so a backward walk finds the last occurrence
// in memory at a negative offset.
TYPED_TEST (VDSPReduce, SearchesReportTheFirstExtremeOfTheWalkTimesTheStride)
{
    using T = TypeParam;
    using R = Routines<T>;
    const T values[] = { 2, -7, 7, 1, -7, 7, 0 };
    const std::size_t n = std::size (values);
    for (vDSP_Stride stride : { 1L, 3L, -1L, -2L })
    {
        SCOPED_TRACE (::testing::Message() << "stride " << stride);
        StridedVector<T> x (n, stride);
        std::vector<T> walked (values, values + n);
        std::vector<T> magnitudes;
        for (std::size_t i = 0; i < n; ++i)
        {
            x[i] = values[i];
            magnitudes.push_back (std::fabs (values[i]));
        }
        const auto firstMax = std::max_element (walked.begin(), walked.end()) - walked.begin();
        const auto firstMin = std::min_element (walked.begin(), walked.end()) - walked.begin();
        const auto firstMag = std::max_element (magnitudes.begin(), magnitudes.end()) - magnitudes.begin();

        T value;
        vDSP_Length index;
        R::maxvi (x.pointer(), stride, &value, &index, n);
        EXPECT_EQ (value, 7);
        EXPECT_EQ ((vDSP_Stride) index, firstMax * stride);
        R::minvi (x.pointer(), stride, &value, &index, n);
        EXPECT_EQ (value, -7);
        EXPECT_EQ ((vDSP_Stride) index, firstMin * stride);
        R::maxmgvi (x.pointer(), stride, &value, &index, n);
        EXPECT_EQ (value, 7);
        EXPECT_EQ ((vDSP_Stride) index, firstMag * stride);

        R::maxv (x.pointer(), stride, &value, n);
        EXPECT_EQ (value, 7);
        R::minv (x.pointer(), stride, &value, n);
        EXPECT_EQ (value, -7);
        R::maxmgv (x.pointer(), stride, &value, n);
        EXPECT_EQ (value, 7);
    }
}

TYPED_TEST (VDSPReduce, NaNAndEmptyInputs)
{
    using T = TypeParam;
    using R = Routines<T>;
    const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();

    // A NaN is passed over once the walk has a value, but stays when it is
    // where the walk starts.
    const T later[] = { 1, nan, 3 }, first[] = { nan, 1, 3 };
    T value;
    vDSP_Length index;
    R::maxvi (later, 1, &value, &index, 3);
    EXPECT_EQ (value, 3);
    EXPECT_EQ (index, 2u);
    R::minv (later, 1, &value, 3);
    EXPECT_EQ (value, 1);
    R::maxv (first, 1, &value, 3);
    EXPECT_TRUE (std::isnan (value));

    // Empty inputs follow the formulas: a sum of nothing is 0, a mean 0 / 0.
    const T* none = later;
    R::sve (none, 1, &value, 0);
    EXPECT_EQ (value, 0);
    R::meanv (none, 1, &value, 0);
    EXPECT_TRUE (std::isnan (value));
    R::rmsqv (none, 1, &value, 0);
    EXPECT_TRUE (std::isnan (value));
    index = 99;
    R::maxvi (none, 1, &value, &index, 0);
    EXPECT_EQ (value, -inf);
    EXPECT_EQ (index, 0u);
    R::minvi (none, 1, &value, &index, 0);
    EXPECT_EQ (value, inf);
    R::maxmgvi (none, 1, &value, &index, 0);
    EXPECT_EQ (value, 0);
}

// The running sum's first output is 0 and x[0] never enters; it may run in
// place.
TYPED_TEST (VDSPReduce, RunningSumStartsAtZeroAndSkipsTheFirstInput)
{
    using T = TypeParam;
    using R = Routines<T>;
    const T scale = T (0.5);
    for (vDSP_Stride inStride : { 1L, 2L, -1L })
        for (vDSP_Stride outStride : { 1L, -3L })
            for (std::size_t n : { 0u, 1u, 40u })
            {
                SCOPED_TRACE (::testing::Message() << "strides " << inStride << "," << outStride << " n " << n);
                auto x = exactData<T> (n, inStride, 30 + (unsigned) n);
                StridedVector<T> out (n, outStride);
                R::vrsum (x.pointer(), inStride, &scale, out.pointer(), outStride, n);
                L acc = 0;
                for (std::size_t i = 0; i < n; ++i)
                {
                    if (i > 0) acc += scale * (L) x[i];
                    ASSERT_TRUE (withinUlp<T> (acc, out[i])) << "element " << i;
                }
                EXPECT_TRUE (out.gapsUntouched());
            }

    T inPlace[] = { 5, 1, 2 };
    const T two = 2;
    R::vrsum (inPlace, 1, &two, inPlace, 1, 3);
    EXPECT_EQ (inPlace[0], 0);
    EXPECT_EQ (inPlace[1], 2);
    EXPECT_EQ (inPlace[2], 6);
}

TYPED_TEST (VDSPReduce, SlidingWindowSumMatchesEachWindowsOwnSum)
{
    using T = TypeParam;
    using R = Routines<T>;
    for (vDSP_Stride inStride : { 1L, 2L })
        for (std::size_t window : { 1u, 3u, 8u })
            for (std::size_t n : { 0u, 1u, 50u })
            {
                SCOPED_TRACE (::testing::Message() << "stride " << inStride << " window " << window << " n " << n);
                auto x = exactData<T> (n + window - 1, inStride, 40 + (unsigned) (n + window));
                StridedVector<T> out (n, 1);
                R::vswsum (x.pointer(), inStride, out.pointer(), 1, n, window);
                for (std::size_t i = 0; i < n; ++i)
                {
                    L s = 0;
                    for (std::size_t k = 0; k < window; ++k)
                        s += x[i + k];
                    ASSERT_TRUE (withinUlp<T> (s, out[i])) << "window at " << i;
                }
                EXPECT_TRUE (out.gapsUntouched());
            }

    // An infinity that has left the window no longer shows (a sum kept only
    // by adding and subtracting would stay at inf - inf = NaN for good).
    std::vector<T> x (22, T (1));
    x[2] = std::numeric_limits<T>::infinity();
    std::vector<T> out (20);
    R::vswsum (x.data(), 1, out.data(), 1, 20, 3);
    EXPECT_EQ (out[0], std::numeric_limits<T>::infinity());
    for (std::size_t i = 3; i < 20; ++i)
        EXPECT_EQ (out[i], 3) << "window at " << i;
}
