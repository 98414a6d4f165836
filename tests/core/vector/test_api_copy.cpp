// Copying, moving, clearing, filling, type conversion and the control
// functions of the vector API.

#include "core/vector/vMRV.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace test_api_copy
{

namespace
{

// Returns n consecutive values beginning at start, so iota<float> (4) is 1, 2, 3, 4. The default
// of 1 keeps the data distinct from cleared elements.
template <typename T>
std::vector<T> iota (std::size_t n, T start = T (1))
{
    std::vector<T> v (n);
    std::iota (v.begin(), v.end(), start);
    return v;
}

// One typed test copies, clears and fills every element type the API
// offers for these families.
template <typename T>
class ApiCopyPerType : public ::testing::Test
{};
using CopyTypes = ::testing::Types<float, double, int, unsigned int, unsigned long, short, char, bool>;
TYPED_TEST_SUITE (ApiCopyPerType, CopyTypes);

TYPED_TEST (ApiCopyPerType, CopyClearAndFill)
{
    using T = TypeParam;
    // 37 = 32 + 4 + 1 leaves a remainder for any even vector width, and the two extra zeros in dst
    // reveal a write past the end.
    T src[37], dst[39] = {};
    // The largest odd index is 35 and 3 * 35 = 105 still fits a signed char; for bool every
    // element is true.
    for (std::size_t i = 0; i < 37; ++i)
        src[i] = T (i % 2 == 0 ? 1 : 3 * i);
    vMRV_vCopy (src, dst, 37);
    EXPECT_TRUE (std::equal (src, src + 37, dst));
    EXPECT_EQ (dst[37], T (0)) << "nothing past n";

    // These two types go through the copy only. The branch is discarded for them at compile time,
    // so they need no clear or fill overload.
    if constexpr (! std::is_same_v<T, unsigned long> && ! std::is_same_v<T, bool>)
    {
        vMRV_vClr (dst, 36);
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ (dst[i], T (0));
        // src[36] is 1, so clearing one element too many would show here.
        EXPECT_EQ (dst[36], src[36]);

        const T value = T (-2);
        // The fill starts one element into the array and ends at index 35, between the cleared
        // dst[0] and the copied dst[36], which act as guards.
        vMRV_vFill (dst + 1, value, 35);
        EXPECT_EQ (dst[0], T (0));
        for (int i = 1; i < 36; ++i)
            EXPECT_EQ (dst[i], value);
        EXPECT_EQ (dst[36], src[36]);
    }
}

TEST (ApiCopy, ClearGivesAllBitsZeroAndFillKeepsTheSignOfZero)
{
    // -0.0 == 0.0 holds, so only the sign bit can tell the two zeros apart.
    std::vector<double> x (5, -0.0);
    vMRV_vClr (x.data(), 5);
    for (double v : x)
        EXPECT_FALSE (std::signbit (v));
    vMRV_vFill (x.data(), -0.0, 5);
    for (double v : x)
        EXPECT_TRUE (v == 0 && std::signbit (v));
}

TEST (ApiCopy, StridedCopyAndClearTouchOnlyTheirElements)
{
    const std::vector<float> src = iota<float> (12);
    std::vector<float> dst (12, -1.0f);
    // Reads indices 0, 3, 6, 9 and writes indices 0, 2, 4, 6; the -1 elements between and after
    // them must survive.
    vMRV_vCopy (src.data(), 3u, dst.data(), 2u, 4);
    EXPECT_EQ (dst, (std::vector<float> { 1, -1, 4, -1, 7, -1, 10, -1, -1, -1, -1, -1 }));

    std::vector<double> d = iota<double> (7);
    // Clears indices 0, 3 and 6; the array ends exactly at the last one.
    vMRV_vClr (d.data(), 3, 3);
    EXPECT_EQ (d, (std::vector<double> { 0, 2, 3, 0, 5, 6, 0 }));
}

// vMove allows any overlap, in either direction.
TEST (ApiCopy, MoveHandlesOverlapBothWays)
{
    std::vector<float> x = iota<float> (10);
    // The destination starts inside the source, so a plain ascending loop would reread the 1 and 2
    // it had just written.
    vMRV_vMove (x.data(), x.data() + 2, 6);
    EXPECT_EQ (x, (std::vector<float> { 1, 2, 1, 2, 3, 4, 5, 6, 9, 10 }));
    std::vector<double> y = iota<double> (10);
    // Here the destination lies below the source, where a descending loop would overwrite elements
    // still to be read.
    vMRV_vMove (y.data() + 3, y.data(), 7);
    EXPECT_EQ (y, (std::vector<double> { 4, 5, 6, 7, 8, 9, 10, 8, 9, 10 }));
}

// The rounding mode of the real-to-integer conversions: 0 truncates toward
// zero, any other value rounds to the nearest integer.
TEST (ApiCopy, RealToIntegerConversionsFollowTheRoundingMode)
{
    // 1e10 is too large for both integer types and saturates. -32769 fits an int but lies one
    // below SHRT_MIN, so only the short result is clamped. -0.6 tells the modes apart near zero: 0
    // or -1.
    const double values[] = { 2.7, -2.7, 0.4, -0.6, 1e10, -32769.0 };
    struct
    {
        vMRV_RoundingMode mode;
        int expectedInt[6];
        short expectedShort[6];
    } rows[] = {
        { vMRV_kRoundTowardZero, { 2, -2, 0, 0, INT_MAX, -32769 }, { 2, -2, 0, 0, SHRT_MAX, SHRT_MIN } },
        { vMRV_kRoundToNearest, { 3, -3, 0, -1, INT_MAX, -32769 }, { 3, -3, 0, -1, SHRT_MAX, SHRT_MIN } },
        { (vMRV_RoundingMode) 7, { 3, -3, 0, -1, INT_MAX, -32769 }, { 3, -3, 0, -1, SHRT_MAX, SHRT_MIN } },
    };
    // 1e10 and -32769 are exact in float and the fractions stay on the same side of one half, so
    // one table of expected values serves both source types.
    float asFloat[6];
    for (int i = 0; i < 6; ++i)
        asFloat[i] = (float) values[i];
    for (const auto& r : rows)
    {
        SCOPED_TRACE ((int) r.mode);
        int i32[6];
        short i16[6];
        vMRV_vCopy (values, i32, 6, r.mode);
        EXPECT_TRUE (std::equal (i32, i32 + 6, r.expectedInt));
        vMRV_vCopy (asFloat, i32, 6, r.mode);
        EXPECT_TRUE (std::equal (i32, i32 + 6, r.expectedInt));
        vMRV_vCopy (values, i16, 6, r.mode);
        EXPECT_TRUE (std::equal (i16, i16 + 6, r.expectedShort));
        vMRV_vCopy (asFloat, i16, 6, r.mode);
        EXPECT_TRUE (std::equal (i16, i16 + 6, r.expectedShort));
    }
}

TEST (ApiCopy, IntegerAndPrecisionConversions)
{
    // 16-bit integers keep their value (no scaling to full scale).
    const short s[] = { -32768, 32767, 0, -1 };
    float sf[4];
    double sd[4];
    vMRV_vCopy (s, sf, 4);
    vMRV_vCopy (s, sd, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (sf[i], (float) s[i]);
        EXPECT_EQ (sd[i], (double) s[i]);
    }

    // 2^24 + 1 is the first integer a float cannot hold: it rounds to even.
    const int ints[] = { 16777217, -7, INT_MIN, 0, 5 };
    float f[5];
    double d[5];
    vMRV_vCopy (ints, f, 5);
    vMRV_vCopy (ints, d, 5);
    EXPECT_EQ (f[0], 16777216.0f);
    EXPECT_EQ (d[0], 16777217.0);
    EXPECT_EQ (f[2], -2147483648.0f);

    // Strided: every other integer into every other float.
    float fs[6] = { -1, -1, -1, -1, -1, -1 };
    vMRV_vCopy (ints, 2, fs, 2, 3);
    EXPECT_EQ (std::vector<float> (fs, fs + 6), (std::vector<float> { 16777216.0f, -1, -2147483648.0f, -1, 5, -1 }));
    double ds[3];
    vMRV_vCopy (ints + 1, 1, ds, 1, 3);
    EXPECT_EQ (ds[1], (double) INT_MIN);

    const float reals[] = { 2.9f, -1.5f, 7.0f, -0.2f };
    int back[4] = { 9, 9, 9, 9 };
    // Without a mode argument the conversion truncates: 2.9 gives 2 and -1.5 gives -1. The
    // destination stride of 2 leaves the 9s in place.
    vMRV_vCopy (reals, 1, back, 2, 2);
    EXPECT_EQ (std::vector<int> (back, back + 4), (std::vector<int> { 2, 9, -1, 9 }));
    const double realsD[] = { -3.99, 0, 3.99 };
    vMRV_vCopy (realsD, 2, back, 1, 2);
    EXPECT_EQ (back[0], -3);
    EXPECT_EQ (back[1], 3);

    // 1e40 exceeds the largest float, about 3.4e38, and becomes infinity.
    const double wide[] = { 0.1, 1e40 };
    float narrow[2];
    vMRV_vCopy (wide, narrow, 2);
    EXPECT_EQ (narrow[0], 0.1f);
    EXPECT_EQ (narrow[1], std::numeric_limits<float>::infinity());
    double widened[2];
    vMRV_vCopy (narrow, widened, 1);
    EXPECT_EQ (widened[0], (double) 0.1f);
}

// The control functions, against each kernel build the processor runs.
class ApiControl : public ::testing::Test
{
protected:
    // Runs after each test, even one that stopped at a failed assertion, so a build picked by
    // vMRV_vSSETestInit does not carry over to the next.
    void TearDown() override { ASSERT_TRUE (vMRV_wrapperReset()); }
};

TEST_F (ApiControl, NumParallelIsRaisedToSixteenFloatsAndEightDoubles)
{
    // The SSE4.1 build has 4 float and 2 double lanes.
    ASSERT_TRUE (vMRV_vSSETestInit (5, false));
    // The null pointers only select the float or double overload by their type.
    EXPECT_EQ (vMRV_getNumParallel ((const float*) nullptr), 16u);
    EXPECT_EQ (vMRV_getNumParallel ((const double*) nullptr), 8u);
    ASSERT_TRUE (vMRV_wrapperReset());
    const int kernelFloats = vMRV_simdInstance->getNumParallel ((const float*) nullptr);
    EXPECT_EQ (vMRV_getNumParallel ((const float*) nullptr), (unsigned) std::max (kernelFloats, 16));
}

TEST_F (ApiControl, IsAlignedTestsTheAddressAgainstTheBuildAlignment)
{
    for (int level : { 5, 7, 9 })
    {
        // A level that cannot be initialised is skipped.
        if (! vMRV_vSSETestInit (level, level == 9)) continue;
        const int alignment = vMRV_simdInstance->getAlignment();
        SCOPED_TRACE (alignment);
        alignas (64) static unsigned char block[256];
        EXPECT_TRUE (vMRV_isAligned (block + alignment));
        EXPECT_FALSE (vMRV_isAligned (block + alignment + 4));
        // block + 32 lies halfway between two 64-byte boundaries, so it is aligned for 16 and 32
        // but not for 64.
        EXPECT_EQ (vMRV_isAligned (block + 32), alignment <= 32);
    }
}

TEST_F (ApiControl, SetDAZFTZSwitchesBothBitsOfThisThread)
{
    const long saved = vMRV_simdInstance->getCSR();
    vMRV_setDAZFTZ (true);
    EXPECT_EQ (vMRV_simdInstance->getCSR() & 0x8040, 0x8040);
    vMRV_setDAZFTZ (false);
    EXPECT_EQ (vMRV_simdInstance->getCSR() & 0x8040, 0);
    EXPECT_EQ (vMRV_simdInstance->getCSR() & ~0x8040L, saved & ~0x8040L) << "other bits unchanged";
    // Switching off leaves both bits clear even if they were set on entry, so the saved value is
    // written back.
    vMRV_simdInstance->setCSR (saved);
    vMRV_pause();
    static_assert (vMRV_vsMulsMulAdd<float>() && vMRV_vsMulsMulAdd<double>());
}

} // namespace

} // namespace test_api_copy
