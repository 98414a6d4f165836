// Generators, windows, range mapping, table lookup, interpolation, rotation
// and filter responses of the vector API: the worked examples, the formulas
// in long double, and the two errors.

#include "core/vector/vMRV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace test_api_generate
{

namespace
{
using L = long double;

template <typename T>
class APIGenerate : public ::testing::Test
{};

using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (APIGenerate, RealTypes);

// EXPECT_EQ cannot take a bare braced list, so this turns one into a vector. T is given explicitly
// because lists such as { 1, 1.5, 2 } mix int and double and would not deduce.
template <typename T>
std::vector<T> vec (std::initializer_list<T> v)
{
    return v;
}

TYPED_TEST (APIGenerate, RampsAndEvenlySpacedValues)
{
    using T = TypeParam;
    std::vector<T> out (5, T (-9));
    vMRV_vRamp (T (1), T (0.5), out.data(), 3);
    // Values are start + i * step: 1, 1.5 and 2. The two -9 entries show that a count of 3 leaves
    // the rest of the buffer alone.
    EXPECT_EQ (out, vec<T> ({ 1, 1.5, 2, -9, -9 }));

    vMRV_vLinSpace (out.data(), MRVRange<T> { 0, 1 }, 5);
    EXPECT_EQ (out, vec<T> ({ 0, 0.25, 0.5, 0.75, 1 }));
    // One value: the step divides by zero, the value is still the start.
    vMRV_vLinSpace (out.data(), MRVRange<T> { 3, 7 }, 1);
    EXPECT_EQ (out[0], 3);
    // Still the second value of the previous call, so a count of 1 wrote only out[0].
    EXPECT_EQ (out[1], T (0.25));
    // Descending ranges end on the upper bound's value too.
    std::vector<T> down (11);
    vMRV_vLinSpace (down.data(), MRVRange<T> { 2, -3 }, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR (down[i], 2 - 0.5L * i, 4 * std::numeric_limits<T>::epsilon());
}

TYPED_TEST (APIGenerate, HannWindowTypes)
{
    using T = TypeParam;
    std::vector<T> w (4);
    vMRV_vHann (w.data(), 4, vMRV_kHannPeakOne);
    // The period is n and not n - 1: 0.5 (1 - cos (2 pi i / 4)) gives 0, 0.5, 1, 0.5, with no
    // closing 0.
    EXPECT_EQ (w, vec<T> ({ 0, 0.5, 1, 0.5 }));
    vMRV_vHann (w.data(), 4, vMRV_kHannPeakTwo);
    EXPECT_EQ (w, vec<T> ({ 0, 1, 2, 1 }));
    // Any non-zero type keeps peak 1.
    vMRV_vHann (w.data(), 4, vMRV_vHann_Type (5));
    EXPECT_EQ (w[2], 1);

    const unsigned n = 1024;
    std::vector<T> big (n);
    vMRV_vHann (big.data(), n, vMRV_kHannPeakTwo);
    for (unsigned i = 0; i < n; ++i)
    {
        const L s = std::sin (std::numbers::pi_v<L> * i / n); // 0.5 (1 - cos 2a) = sin² a
        ASSERT_NEAR (big[i], 2 * s * s, 2 * std::numeric_limits<T>::epsilon());
    }
}

TYPED_TEST (APIGenerate, ScaleMapsOneRangeOntoAnother)
{
    using T = TypeParam;
    const std::vector<T> x { 5, 0, 10, -5, T (2.5) };
    std::vector<T> out (x.size());
    vMRV_vScale (x.data(), MRVRange<T> { 0, 10 }, out.data(), MRVRange<T> { -1, 1 }, (unsigned) x.size());
    // Nothing is clipped: -5 lies outside the source range and maps to -1 + 2 * (-5 / 10) = -2.
    EXPECT_EQ (out, vec<T> ({ 0, -1, 1, -2, -0.5 }));
    // Reversed target range, in place.
    vMRV_vScale (out.data(), MRVRange<T> { -1, 1 }, out.data(), MRVRange<T> { 8, 0 }, (unsigned) x.size());
    // The slope is now (0 - 8) / 2 = -4, so x becomes 8 - 4 (x + 1); -2 gives 12, again past the
    // end of the range.
    EXPECT_EQ (out, vec<T> ({ 4, 8, 0, 12, 6 }));
}

// The float overloads run the stand-in and the double overloads the kernel;
// both must give the worked values.
TYPED_TEST (APIGenerate, TableLookupHoldsTheEnds)
{
    using T = TypeParam;
    const T table[] = { 0, 10, 20 };
    const std::vector<T> x { T (0.5), -3, 7, 2, T (1.25) };
    std::vector<T> out (x.size());
    // Factor 1 and offset 0 make each x a table position. 1.25 gives 10 + 0.25 * 10 = 12.5, -3 and
    // 7 are held at the end values, and 2 hits the last entry, which has no right neighbour to
    // read.
    vMRV_vTabi (x.data(), T (1), T (0), table, 3, out.data(), (unsigned) x.size());
    EXPECT_EQ (out, vec<T> ({ 5, 0, 20, 20, 12.5 }));

    const T position[] = { T (0.75) };
    T one = 0;
    vMRV_vTabi (position, MRVRange<T> { 0, 1 }, MRVRange<T> { 0, 2 }, table, 3, &one, 1);
    EXPECT_EQ (one, 15);

    // Straight lines continue beyond the ends.
    const T curve[] = { 0, 10, 30 };
    const std::vector<T> far { 7, -1, T (1.5), 2 };
    std::vector<T> ext (far.size());
    vMRV_vTabiExtrp (far.data(), MRVRange<T> { 0, 2 }, MRVRange<T> { 0, 2 }, curve, 3, ext.data(),
                     (unsigned) far.size());
    // The curve's two segments have different slopes, so use of the wrong one shows: 7 gives 30 +
    // 5 * 20 = 130 from the last segment, and -1 gives 0 - 10 = -10 from the first.
    EXPECT_EQ (ext, vec<T> ({ 130, -10, 20, 30 }));
}

TYPED_TEST (APIGenerate, InterpolationLinearQuadraticAndUnsupportedType)
{
    using T = TypeParam;
    const T table[] = { 0, 10, 20, 40, 10 };
    // Both positions are at least 1 because the quadratic formula below also reads table[j - 1].
    const T at[] = { T (1.25), T (2.5) };
    T out[2] = { -1, -1 };
    vMRV_vInterp (table, at, out, 2, 0);
    EXPECT_EQ (out[0], T (12.5));
    EXPECT_EQ (out[1], 30);

    vMRV_vInterp (table, at, out, 2, 1);
    for (int i = 0; i < 2; ++i)
    {
        const int j = (int) at[i];
        const L f = at[i] - j;
        // The parabola through the three points around j. At j = 2, f = 0.5 it gives -1.25 + 15 +
        // 15 = 28.75, against 30 from the straight line.
        const L want = 0.5L * (f * f - f) * table[j - 1] + (1 - f * f) * table[j] + 0.5L * (f * f + f) * table[j + 1];
        EXPECT_NEAR (out[i], (T) want, 1e-5) << at[i];
    }

    // Reset so that the checks after the two throwing calls can tell that neither wrote a result.
    out[0] = out[1] = -1;
    try
    {
        vMRV_vInterp (table, at, out, 2, 2);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "vMRV_vInterp: Unsupported Type");
    }
    EXPECT_THROW (vMRV_vInterp (table, at, out, 2, -1), std::runtime_error);
    EXPECT_EQ (out[0], -1);
    EXPECT_EQ (out[1], -1);
}

// src[i] lands at (i + shift) mod n; with a shift of 2 the first value moves to index 2.
TEST (APIGenerateCircShift, RotatesRightByShiftModuloN)
{
    const int src[] = { 1, 2, 3, 4, 5 };
    struct Row
    {
        // 4000000001 exceeds the range of a 32-bit int, so the type has to stay unsigned. It is 1
        // mod 5, hence { 5, 1, 2, 3, 4 }.
        unsigned shift;
        std::vector<int> dst;
    } rows[] = {
        { 0, { 1, 2, 3, 4, 5 } },
        { 2, { 4, 5, 1, 2, 3 } },
        { 4, { 2, 3, 4, 5, 1 } },
        // A shift of n or more rotates by shift mod n.
        { 5, { 1, 2, 3, 4, 5 } },
        { 7, { 4, 5, 1, 2, 3 } },
        { 4000000001u, { 5, 1, 2, 3, 4 } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.shift);
        std::vector<int> dst (5, 0);
        vMRV_vCircShift (src, r.shift, dst.data(), 5);
        EXPECT_EQ (dst, r.dst);
    }

    std::vector<double> d { 1.5, 2.5 }, e { 0, 0 };
    vMRV_vCircShift (d.data(), 1, e.data(), 2);
    EXPECT_EQ (e, (std::vector<double> { 2.5, 1.5 }));

    // Zero elements: nothing to do, whatever the shift.
    int untouched = 9;
    // shift mod n is undefined for n = 0, so the empty case has to be settled before any such
    // reduction.
    vMRV_vCircShift (src, 3, &untouched, 0);
    EXPECT_EQ (untouched, 9);
}

TEST (APIGenerateCircShift, TheSameArrayForBothThrowsAndWritesNothing)
{
    std::vector<float> x { 1, 2, 3 };
    try
    {
        vMRV_vCircShift (x.data(), 1, x.data(), 3);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Overlapping arrays in vMRV_vCircShift");
    }
    EXPECT_EQ (x, (std::vector<float> { 1, 2, 3 }));
}

TYPED_TEST (APIGenerate, FilterResponsesAtTheCornerAndAgainstTheFormula)
{
    using T = TypeParam;
    const T fc = 1000;
    // At the corner the frequency ratio is 1, so the two responses are 1 / sqrt (1 + 1) and 1 / (1
    // + 1) whatever the order.
    const T invSqrt2 = T (1) / std::sqrt (T (2));
    for (T order : { T (1), T (2), T (3.5), T (8) })
        for (bool highPass : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << "order " << order << (highPass ? " high" : " low"));
            T f = fc, out = 0;
            vMRV_vButterworthResp (fc, order, highPass, &f, &out, 1);
            EXPECT_NEAR (out, invSqrt2, 2 * std::numeric_limits<T>::epsilon());
            vMRV_vLinkwitzRileyResp (fc, order, highPass, &f, &out, 1);
            EXPECT_NEAR (out, T (0.5), 2 * std::numeric_limits<T>::epsilon());

            // Across the band, written over the frequencies themselves.
            std::vector<T> freqs;
            for (int i = 0; i <= 40; ++i)
                freqs.push_back ((T) (10 * std::pow (1.2L, i)));
            // bw starts as a copy of the frequencies and is overwritten by its own result, while
            // freqs stays intact for the expected values below.
            std::vector<T> bw (freqs), lr (freqs.size());
            vMRV_vButterworthResp (fc, order, highPass, bw.data(), bw.data(), (unsigned) bw.size());
            vMRV_vLinkwitzRileyResp (fc, order, highPass, freqs.data(), lr.data(), (unsigned) lr.size());
            for (std::size_t i = 0; i < freqs.size(); ++i)
            {
                const L r = highPass ? (L) fc / freqs[i] : (L) freqs[i] / fc;
                const L wantBw = 1 / std::sqrt (1 + std::pow (r, 2 * (L) order));
                const L wantLr = 1 / (1 + std::pow (r, (L) order));
                // ln r rounded once, then scaled by 2·order inside the exponential.
                const L tol = (8 + 4 * order * std::fabs (std::log (r))) * std::numeric_limits<T>::epsilon();
                // The tolerance is relative to the expected value; adding min() keeps a small
                // allowance where that value is close to zero.
                ASSERT_NEAR (bw[i], wantBw, tol * wantBw + std::numeric_limits<T>::min()) << freqs[i];
                ASSERT_NEAR (lr[i], wantLr, 2 * tol * wantLr + std::numeric_limits<T>::min()) << freqs[i];
            }
        }

    T f = 2 * fc, out = 0;
    vMRV_vButterworthResp (fc, T (2), false, &f, &out, 1);
    EXPECT_NEAR (out, 1 / std::sqrt (T (17)), 4 * std::numeric_limits<T>::epsilon());

    // At f = 0 the low-pass passes and the high-pass stops.
    f = 0;
    vMRV_vButterworthResp (fc, T (2), false, &f, &out, 1);
    EXPECT_EQ (out, 1);
    // fc / f has no finite value here, yet the result must be exactly 0 and not NaN.
    vMRV_vButterworthResp (fc, T (2), true, &f, &out, 1);
    EXPECT_EQ (out, 0);
}

} // namespace

} // namespace test_api_generate
