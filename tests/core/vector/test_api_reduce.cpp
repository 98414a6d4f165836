// Reductions, searches, tests, running operations and index sorting of the
// vector API: the worked examples, long double references for the sums, and
// the NaN and empty-input cases.

#include "core/vector/vMRV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using L = long double;

template <typename T>
class ApiReduce : public ::testing::Test
{};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (ApiReduce, RealTypes);

template <typename T>
std::vector<T> v (std::initializer_list<T> values)
{
    return values;
}

TYPED_TEST (ApiReduce, SearchesReportFirstOrLastPosition)
{
    using T = TypeParam;
    struct
    {
        std::vector<T> x;
        bool magnitude;
        // The row with the cast value 9 expects the last position, 3, just as vMRV_kLastIndex
        // does.
        vMRV_Index_Location where;
        T value;
        int index;
    } rows[] = {
        { { 1, 5, 2, 5, 0 }, false, vMRV_kFirstIndex, 5, 1 },
        { { 1, 5, 2, 5, 0 }, false, vMRV_kLastIndex, 5, 3 },
        { { 1, 5, 2, 5, 0 }, false, (vMRV_Index_Location) 9, 5, 3 },
        { { -7, 7 }, true, vMRV_kFirstIndex, 7, 0 },
        { { -7, 7 }, true, vMRV_kLastIndex, 7, 1 },
        { { 4 }, false, vMRV_kLastIndex, 4, 0 },
        { { 3, -9, 2, 9, -9 }, true, vMRV_kLastIndex, 9, 4 },
    };
    for (const auto& r : rows)
    {
        T value = 0;
        int index = -1;
        // The magnitude search returns the absolute value, so in { -7, 7 } both elements tie at 7
        // and the location picks index 0 or 1.
        if (r.magnitude)
            vMRV_maxMagIndex (r.x.data(), &value, &index, r.where, (unsigned) r.x.size());
        else
            vMRV_maxIndex (r.x.data(), &value, &index, r.where, (unsigned) r.x.size());
        EXPECT_EQ (value, r.value);
        EXPECT_EQ (index, r.index) << "row with " << r.x.size() << " values, where " << (int) r.where;
    }

    const std::vector<T> x { 3, 1, 1 };
    T value;
    int index;
    vMRV_minIndex (x.data(), &value, &index, 3);
    EXPECT_EQ (value, 1);
    EXPECT_EQ (index, 1);
}

TYPED_TEST (ApiReduce, RunningAndSlidingOperations)
{
    using T = TypeParam;
    std::vector<T> x { 1, 2, 3, 4 };
    vMRV_vrsumMod (x.data(), 4);
    EXPECT_EQ (x, v<T> ({ 1, 3, 6, 10 }));

    const std::vector<T> in { 5, 1, 2 };
    std::vector<T> out (3);
    // The factor 2 scales each added term: 0, then 0 + 2 * 1 = 2, then 2 + 2 * 2 = 6.
    vMRV_vRunningSum (in.data(), T (2), out.data(), 3);
    EXPECT_EQ (out, v<T> ({ 0, 2, 6 })) << "the first output is 0 and x[0] never enters";

    const std::vector<T> peaks { 1, 3, 2, 0 };
    std::vector<T> running (4);
    vMRV_vRunningMax (peaks.data(), running.data(), 4, false);
    EXPECT_EQ (running, v<T> ({ 1, 3, 3, 3 }));
    // With true the run goes from the last element to the first, so each output is the maximum of
    // the values from its own position to the end.
    vMRV_vRunningMax (peaks.data(), running.data(), 4, true);
    EXPECT_EQ (running, v<T> ({ 3, 3, 2, 0 }));
    const std::vector<T> signedPeaks { -4, 1 };
    vMRV_vRunningMaxMag (signedPeaks.data(), running.data(), 2, false);
    EXPECT_EQ (running[0], 4);
    EXPECT_EQ (running[1], 4);
    std::vector<T> inPlace { -1, -5, 2 };
    vMRV_vRunningMaxMag (inPlace.data(), inPlace.data(), 3, true);
    EXPECT_EQ (inPlace, v<T> ({ 5, 5, 2 }));

    const std::vector<T> windowed { 1, 2, 3, 4 };
    // The count is that of the outputs: 3 windows of 2 need 3 + 2 - 1 = 4 inputs, giving 1 + 2, 2
    // + 3 and 3 + 4.
    vMRV_vSlideWinSum (windowed.data(), out.data(), 3, 2);
    EXPECT_EQ (out, v<T> ({ 3, 5, 7 }));
}

// A NaN enters a running maximum only as its starting value.
TYPED_TEST (ApiReduce, RunningMaxPassesOverLaterNaNs)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const std::vector<T> later { 1, nan, 3, 2 }, first { nan, 1, 3 };
    std::vector<T> out (4);
    vMRV_vRunningMax (later.data(), out.data(), 4, false);
    // Ordered comparisons with NaN are false, so the running 1 is kept at the NaN and replaced
    // only by the 3.
    EXPECT_EQ (out, v<T> ({ 1, 1, 3, 3 }));
    vMRV_vRunningMax (first.data(), out.data(), 3, false);
    // A NaN start is kept by the same rule, as neither 1 nor 3 compares greater than it. isnan is
    // needed since NaN == NaN is false.
    EXPECT_TRUE (std::isnan (out[0]) && std::isnan (out[1]) && std::isnan (out[2]));
    vMRV_vRunningMax (first.data(), out.data(), 3, true);
    EXPECT_EQ (out[0], 3);
}

// Counts below the minimum the operations need touch nothing instead of
// writing past the array, and a single element is its own inclusive sum.
TYPED_TEST (ApiReduce, ShortInputsOfTheRunningOperations)
{
    using T = TypeParam;
    std::vector<T> x { 7, -1 };
    vMRV_vrsumMod (x.data(), 1);
    EXPECT_EQ (x, v<T> ({ 7, -1 }));
    vMRV_vrsumMod (x.data(), 0);
    EXPECT_EQ (x, v<T> ({ 7, -1 }));
    std::vector<T> out { 9, 9 };
    vMRV_vRunningMax (x.data(), out.data(), 0, false);
    // The last element is at n - 1, which wraps to a huge index for an unsigned 0, so a reverse
    // run must catch an empty input first.
    vMRV_vRunningMax (x.data(), out.data(), 0, true);
    vMRV_vRunningMaxMag (x.data(), out.data(), 0, true);
    EXPECT_EQ (out, v<T> ({ 9, 9 }));
}

TYPED_TEST (ApiReduce, SortIndexOrder)
{
    using T = TypeParam;
    const std::vector<T> x { T (0.5), -1, 2 };
    std::vector<int> index (3);
    vMRV_vSortIndex (x.data(), index.data(), 3, vMRV_kSortAscending);
    // index[k] is the position of the k-th value in order: -1 sits at 1, 0.5 at 0 and 2 at 2.
    EXPECT_EQ (index, (std::vector<int> { 1, 0, 2 }));
    vMRV_vSortIndex (x.data(), index.data(), 3, (vMRV_vSortIndex_Type) 1);
    EXPECT_EQ (index, (std::vector<int> { 2, 0, 1 }));
    EXPECT_EQ (x, v<T> ({ T (0.5), -1, 2 })) << "values unchanged";
}

TYPED_TEST (ApiReduce, TestsStopAtTheDecidingElement)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // -0.0 compares equal to 0 and must count as zero, while 1e-30 is tiny but representable in
    // float, so it must not.
    const std::vector<T> zeros { 0, T (-0.0) }, zeroNaN { 0, nan }, nonZero { 0, T (1e-30) };
    EXPECT_TRUE (vMRV_isZero (zeros.data(), 2));
    EXPECT_FALSE (vMRV_isZero (zeroNaN.data(), 2));
    EXPECT_FALSE (vMRV_isZero (nonZero.data(), 2));
    EXPECT_TRUE (vMRV_isZero (nonZero.data(), 0));

    // Both pointers are the same, so a shortcut on equal addresses would wrongly return true.
    EXPECT_FALSE (vMRV_equals (zeroNaN.data(), zeroNaN.data(), 2)) << "NaN equals nothing, not even itself";
    EXPECT_TRUE (vMRV_equals (zeros.data(), zeroNaN.data(), 1)) << "+0 == -0";
    EXPECT_FALSE (vMRV_equals (zeros.data(), nonZero.data(), 2));
    // With no elements there is nothing to differ, so the arrays count as equal; in the same way
    // an empty array counts as zero and holds no NaN.
    EXPECT_TRUE (vMRV_equals (zeroNaN.data(), nonZero.data(), 0));

    EXPECT_TRUE (vMRV_containsNaN (zeroNaN.data(), 2));
    EXPECT_FALSE (vMRV_containsNaN (zeroNaN.data(), 1));
    EXPECT_FALSE (vMRV_containsNaN (zeroNaN.data(), 0));
}

// Every reduction against its long double formula, on data wide enough in
// range that a wrong order of terms or a lost term shows, within the
// rounding error a sum of n terms of the element type may carry.
TYPED_TEST (ApiReduce, ReductionsMatchLongDoubleSums)
{
    using T = TypeParam;
    // 1001 is not a multiple of 2, 4, 8 or 16, so code that works in blocks of such sizes also has
    // to handle a remainder.
    const unsigned n = 1001;
    std::mt19937 rng (5);
    std::uniform_real_distribution<T> dist (-2, 2);
    std::vector<T> a (n), b (n), c (n);
    for (unsigned i = 0; i < n; ++i)
    {
        a[i] = dist (rng);
        b[i] = dist (rng);
        c[i] = dist (rng);
    }
    L sum = 0, sumAbs = 0, sumSq = 0, ac = 0, bc = 0, acAbs = 0, bcAbs = 0, mx = a[0], mn = a[0], mag = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        sum += a[i];
        sumAbs += std::fabs (a[i]);
        // The cast comes before the product, which could otherwise be rounded to T and spoil the
        // reference.
        sumSq += (L) a[i] * a[i];
        ac += (L) a[i] * c[i];
        bc += (L) b[i] * c[i];
        acAbs += std::fabs ((L) a[i] * c[i]);
        bcAbs += std::fabs ((L) b[i] * c[i]);
        mx = std::max<L> (mx, a[i]);
        mn = std::min<L> (mn, a[i]);
        mag = std::max<L> (mag, std::fabs (a[i]));
    }
    // A bound on the rounding error of a sum of n terms of magnitude total.
    const auto near = [] (L expected, T got, L total) {
        // The error is scaled by the sum of magnitudes, since terms of both signs cancel and the
        // sum itself may be close to 0. For float the factor is 2002 * 1.19e-7, about 2.4e-4.
        return std::fabs ((L) got - expected) <= 2 * 1001 * (L) std::numeric_limits<T>::epsilon() * total;
    };
    T out = 0, out2 = 0;
    vMRV_sum (a.data(), &out, n);
    EXPECT_TRUE (near (sum, out, sumAbs));
    vMRV_mean (a.data(), &out, n);
    EXPECT_TRUE (near (sum / n, out, sumAbs / n));
    vMRV_sumSq (a.data(), &out, n);
    EXPECT_TRUE (near (sumSq, out, sumSq));
    vMRV_meanSq (a.data(), &out, n);
    EXPECT_TRUE (near (sumSq / n, out, sumSq / n));
    vMRV_rms (a.data(), &out, n);
    EXPECT_TRUE (near (std::sqrt (sumSq / n), out, std::sqrt (sumSq / n)));
    vMRV_dotProduct (a.data(), c.data(), &out, n);
    EXPECT_TRUE (near (ac, out, acAbs));
    vMRV_dotProduct2 (a.data(), b.data(), c.data(), &out, &out2, n);
    EXPECT_TRUE (near (ac, out, acAbs));
    EXPECT_TRUE (near (bc, out2, bcAbs));
    vMRV_max (a.data(), &out, n);
    // Exact, unlike the sums: the result is one of the inputs, and converting it to long double
    // and back loses nothing.
    EXPECT_EQ (out, (T) mx);
    vMRV_min (a.data(), &out, n);
    EXPECT_EQ (out, (T) mn);
    vMRV_maxMag (a.data(), &out, n);
    EXPECT_EQ (out, (T) mag);
}

// What each reduction gives for no input.
TYPED_TEST (ApiReduce, EmptyInputs)
{
    using T = TypeParam;
    const T x[] = { 1 };
    const T inf = std::numeric_limits<T>::infinity();
    // Preset to 5 so that an output left unwritten shows; even an empty reduction has to store its
    // result.
    T out = 5, out2 = 5;
    vMRV_sum (x, &out, 0);
    EXPECT_EQ (out, 0);
    vMRV_sumSq (x, &out, 0);
    EXPECT_EQ (out, 0);
    vMRV_dotProduct2 (x, x, x, &out, &out2, 0);
    EXPECT_TRUE (out == 0 && out2 == 0);
    // The + turns each lambda into a plain function pointer; three different closure types could
    // not form one list for the loop.
    for (auto f : { +[] (const T*p, T*o, unsigned n) { vMRV_mean (p, o, n); },
                    +[] (const T*p, T*o, unsigned n) { vMRV_meanSq (p, o, n); },
                    +[] (const T*p, T*o, unsigned n) { vMRV_rms (p, o, n); } })
    {
        out = 5;
        f (x, &out, 0);
        EXPECT_TRUE (std::isnan (out));
    }
    vMRV_max (x, &out, 0);
    // Each result is the neutral element of its operation: -inf for max, inf for min and 0 for
    // magnitudes.
    EXPECT_EQ (out, -inf);
    vMRV_min (x, &out, 0);
    EXPECT_EQ (out, inf);
    vMRV_maxMag (x, &out, 0);
    EXPECT_EQ (out, 0);
    int index = 7;
    vMRV_maxIndex (x, &out, &index, vMRV_kLastIndex, 0);
    EXPECT_EQ (out, -inf);
    // An empty input also reports index 0, so a caller must check the count and not the index.
    EXPECT_EQ (index, 0);
}

} // namespace
