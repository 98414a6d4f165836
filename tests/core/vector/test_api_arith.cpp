// Element-wise arithmetic, comparisons, reordering and filtering of the
// vector API. Every function is checked against its formula in long double
// on data where the formula is exact (multiples of 1/64), which catches a
// wrong route or a swapped argument whatever the kernel build; then the
// worked examples and the NaN and signed-zero cases the formulas decide.

#include "core/vector/vMRV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace test_api_arith
{

namespace
{
using L = long double;

enum class Domain
{
    any,
    nonZeroB,  // b is a divisor
    positiveA, // a under a root or a divisor
};

// One signature with four inputs and an output lets a single loop drive functions of different
// arity; a row ignores the operands it does not need. The inputs are const, so an in-place form
// copies one of them into out first.
template <typename T>
using Call = std::function<void (const T* a, const T* b, const T* c, const T* d, T* out, unsigned int n)>;

// A test case: the same call in both precisions beside the formula for one element. The formula
// sees the operands of a single index, so reordering and filtering have tests of their own.
struct Row
{
    const char* name;
    Call<float> f;
    Call<double> d;
    std::function<L (L a, L b, L c, L d)> formula;
    Domain domain = Domain::any;
    int ulps = 1; // a root and then a division round twice
};

// One generic lambda serves both precisions.
template <typename Lambda>
Row row (const char* name, Lambda call, std::function<L (L, L, L, L)> formula, Domain domain = Domain::any,
         int ulps = 1)
{
    // The lambda is copied into both std::function members, and each instantiates its auto
    // parameters with its own pointer types; that in turn selects the float or double overload.
    return { name, call, call, std::move (formula), domain, ulps };
}

// Scalars of the rows; exact in both precisions.
template <typename P>
using E = std::remove_const_t<std::remove_pointer_t<P>>;
// All three lie inside the data range of -8 to 8, so thresholds and clips can see values on both
// sides. s1 must stay below s, because the vClip row passes them as low and high bound and
// std::clamp is undefined for a reversed range.
constexpr L s = 0.75L, s1 = -1.5L, s2 = 0.25L;

// Reads the sign bit rather than comparing with zero, so +0 counts as positive and -0 as negative.
// An input of +0 in the vSignedThreshold row thus gives 0.75, not 0.
L sign (L x) { return std::signbit (x) ? -1 : 1; }

// Built on the first call and kept for the life of the program, so the float and double runs walk
// the same table. To cover another element-wise function, add a row; the test loop needs no
// change.
const std::vector<Row>& rows()
{
    static const std::vector<Row> r {
        row (
            "vAdd", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vAdd (a, b, o, n); },
            [] (L a, L b, L, L) { return a + b; }),
        row (
            "vAdd in place",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) {
                // out arrives filled with -99, so b is copied there first; the two-operand form
                // then adds a on top of it.
                vMRV_vCopy (b, o, n);
                vMRV_vAdd (a, o, n);
            },
            [] (L a, L b, L, L) { return a + b; }),
        row (
            "vAdd strided", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vAdd (a, 1, b, 1, o, 1, n); },
            [] (L a, L b, L, L) { return a + b; }),
        row (
            "vSub", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vSub (a, b, o, n); },
            [] (L a, L b, L, L) { return a - b; }),
        row (
            "vMul", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vMul (a, b, o, n); },
            [] (L a, L b, L, L) { return a * b; }),
        row (
            "vMul in place",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) {
                vMRV_vCopy (b, o, n);
                vMRV_vMul (a, o, n);
            },
            [] (L a, L b, L, L) { return a * b; }),
        row (
            "vDiv", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vDiv (a, b, o, n); },
            [] (L a, L b, L, L) { return a / b; }, Domain::nonZeroB),
        row (
            "vsAdd", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vsAdd (a, E<decltype (o)> (s), o, n); },
            [] (L a, L, L, L) { return a + s; }),
        row (
            "vsMul", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vsMul (a, E<decltype (o)> (s), o, n); },
            [] (L a, L, L, L) { return a * s; }),
        row (
            "vsDiv", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vsDiv (a, E<decltype (o)> (s), o, n); },
            [] (L a, L, L, L) { return a / s; }),
        row (
            "svDiv", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_svDiv (E<decltype (o)> (s), a, o, n); },
            [] (L a, L, L, L) { return s / a; }, Domain::positiveA),
        row (
            "vAddMul", [] (auto a, auto b, auto c, auto, auto o, unsigned n) { vMRV_vAddMul (a, b, c, o, n); },
            [] (L a, L b, L c, L) { return (a + b) * c; }),
        row (
            "vSubMul", [] (auto a, auto b, auto c, auto, auto o, unsigned n) { vMRV_vSubMul (a, b, c, o, n); },
            [] (L a, L b, L c, L) { return (a - b) * c; }),
        row (
            "vSubsMul",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vSubsMul (a, b, E<decltype (o)> (s), o, n); },
            [] (L a, L b, L, L) { return (a - b) * s; }),
        row (
            "vAddsMul",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vAddsMul (a, b, E<decltype (o)> (s), o, n); },
            [] (L a, L b, L, L) { return (a + b) * s; }),
        row (
            "vMulAdd", [] (auto a, auto b, auto c, auto, auto o, unsigned n) { vMRV_vMulAdd (a, b, c, o, n); },
            [] (L a, L b, L c, L) { return a * b + c; }),
        row (
            "vMulSub", [] (auto a, auto b, auto c, auto, auto o, unsigned n) { vMRV_vMulSub (a, b, c, o, n); },
            [] (L a, L b, L c, L) { return a * b - c; }),
        row (
            "vMulMul", [] (auto a, auto b, auto c, auto, auto o, unsigned n) { vMRV_vMulMul (a, b, c, o, n); },
            [] (L a, L b, L c, L) { return a * b * c; }),
        row (
            "vMulMulAdd",
            [] (auto a, auto b, auto c, auto d, auto o, unsigned n) { vMRV_vMulMulAdd (a, b, c, d, o, n); },
            [] (L a, L b, L c, L d) { return a * b + c * d; }),
        row (
            "vMulMulSub",
            [] (auto a, auto b, auto c, auto d, auto o, unsigned n) { vMRV_vMulMulSub (a, b, c, d, o, n); },
            [] (L a, L b, L c, L d) { return a * b - c * d; }),
        row (
            "vsMulAdd",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vsMulAdd (a, E<decltype (o)> (s), b, o, n); },
            [] (L a, L b, L, L) { return a * s + b; }),
        row (
            "vsMulsAdd",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                // decltype (o) is a pointer, from which E takes the bare element type; the casts
                // keep the scalars in the precision of the arrays. For a = 2 the result is 2 *
                // -1.5 + 0.25 = -2.75.
                vMRV_vsMulsAdd (a, E<decltype (o)> (s1), E<decltype (o)> (s2), o, n);
            },
            [] (L a, L, L, L) { return a * s1 + s2; }),
        row (
            "vsMulsMulAdd",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) {
                vMRV_vsMulsMulAdd (a, E<decltype (o)> (s1), b, E<decltype (o)> (s2), o, n);
            },
            [] (L a, L b, L, L) { return a * s1 + b * s2; }),
        row (
            "vMulOneMinus", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vMulOneMinus (a, b, o, n); },
            [] (L a, L b, L, L) { return a * (1 - b); }),
        row (
            "vOneMinus", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vOneMinus (a, o, n); },
            [] (L a, L, L, L) { return 1 - a; }),
        row (
            "vCrossfade", [] (auto a, auto b, auto c, auto, auto o, unsigned n) { vMRV_vCrossfade (a, b, c, o, n); },
            [] (L a, L b, L t, L) { return b + t * (a - b); }),
        row (
            "vsCrossfade",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vsCrossfade (a, b, E<decltype (o)> (s), o, n); },
            [] (L a, L b, L, L) { return b + s * (a - b); }),
        row (
            "vMidSide halved sum",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) {
                // The function writes two outputs but a row checks one, so the difference goes to
                // a scratch array of full length n.
                std::vector<E<decltype (o)>> diff (n);
                vMRV_vMidSide (a, b, o, diff.data(), n, vMRV_kMidSideHalved);
            },
            [] (L a, L b, L, L) { return (a + b) / 2; }),
        row (
            "vMidSide unscaled difference",
            [] (auto a, auto b, auto, auto, auto o, unsigned n) {
                std::vector<E<decltype (o)>> sum (n);
                vMRV_vMidSide (a, b, sum.data(), o, n, vMRV_kMidSideUnscaled);
            },
            [] (L a, L b, L, L) { return a - b; }),
        row (
            "vNeg", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vNeg (a, o, n); },
            [] (L a, L, L, L) { return -a; }),
        row (
            "vAbs", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vAbs (a, o, n); },
            [] (L a, L, L, L) { return std::fabs (a); }),
        row (
            "vCopySign", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vCopySign (a, b, o, n); },
            [] (L a, L b, L, L) { return std::fabs (a) * sign (b); }),
        row (
            "vSq", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vSq (a, o, n); },
            [] (L a, L, L, L) { return a * a; }),
        row (
            "vSq in place",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                vMRV_vCopy (a, o, n);
                vMRV_vSq (o, n);
            },
            [] (L a, L, L, L) { return a * a; }),
        row (
            "vSqrt", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vSqrt (a, o, n); },
            [] (L a, L, L, L) { return std::sqrt (a); }, Domain::positiveA),
        row (
            "vInvSqrt", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vInvSqrt (a, o, n); },
            [] (L a, L, L, L) { return 1 / std::sqrt (a); }, Domain::positiveA, 2),
        row (
            "vRec", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vRec (a, o, n); },
            [] (L a, L, L, L) { return 1 / a; }, Domain::positiveA),
        row (
            "vMax", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vMax (a, b, o, n); },
            [] (L a, L b, L, L) { return std::max (a, b); }),
        row (
            "vMin", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vMin (a, b, o, n); },
            [] (L a, L b, L, L) { return std::min (a, b); }),
        row (
            "vMaxMag", [] (auto a, auto b, auto, auto, auto o, unsigned n) { vMRV_vMaxMag (a, b, o, n); },
            [] (L a, L b, L, L) { return std::max (std::fabs (a), std::fabs (b)); }),
        row (
            "vsMax", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vsMax (a, E<decltype (o)> (s), o, n); },
            [] (L a, L, L, L) { return std::max (a, s); }),
        row (
            "vsMin", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vsMin (a, E<decltype (o)> (s), o, n); },
            [] (L a, L, L, L) { return std::min (a, s); }),
        row (
            "vClip",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                vMRV_vClip (a, E<decltype (o)> (s1), E<decltype (o)> (s), o, n);
            },
            [] (L a, L, L, L) { return std::clamp (a, s1, s); }),
        row (
            "vClip to one", [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vClip (a, o, n); },
            [] (L a, L, L, L) { return std::clamp (a, -1.0L, 1.0L); }),
        row (
            "vThreshold",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                // The flag chooses what replaces a value below 0.25: the threshold itself with
                // false, zero with true in the next row. A value equal to the threshold passes in
                // both.
                vMRV_vThreshold (a, E<decltype (o)> (s2), o, n, false);
            },
            [] (L a, L, L, L) { return a >= s2 ? a : s2; }),
        row (
            "vThreshold to zero",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                vMRV_vThreshold (a, E<decltype (o)> (s2), o, n, true);
            },
            [] (L a, L, L, L) { return a >= s2 ? a : 0; }),
        row (
            "vSignedThreshold",
            [] (auto a, auto, auto, auto, auto o, unsigned n) { vMRV_vSignedThreshold (a, E<decltype (o)> (s), o, n); },
            [] (L a, L, L, L) { return sign (a) * std::max (std::fabs (a), s); }),
        row (
            "vThreshSignedConst",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                // The input decides the sign alone: from 0.25 upwards the output is 0.75, below it
                // -0.75, so an input of 0.125 gives -0.75.
                vMRV_vThreshSignedConst (a, E<decltype (o)> (s2), E<decltype (o)> (s), o, n);
            },
            [] (L a, L, L, L) { return a >= s2 ? s : -s; }),
        row (
            "vSignSplit positive part",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                std::vector<E<decltype (o)>> neg (n);
                vMRV_vSignSplit (a, o, neg.data(), n, false);
            },
            [] (L a, L, L, L) { return a >= 0 ? a : 0; }),
        row (
            "vSignSplit negative part",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                // With the flag false the negative part keeps its sign: -3 stays -3, and inputs
                // from zero upwards give 0. The next row sets the flag and expects 3 instead.
                std::vector<E<decltype (o)>> pos (n);
                vMRV_vSignSplit (a, pos.data(), o, n, false);
            },
            [] (L a, L, L, L) { return a >= 0 ? 0 : a; }),
        row (
            "vSignSplit negative magnitude",
            [] (auto a, auto, auto, auto, auto o, unsigned n) {
                std::vector<E<decltype (o)>> pos (n);
                vMRV_vSignSplit (a, pos.data(), o, n, true);
            },
            [] (L a, L, L, L) { return a >= 0 ? 0 : -a; }),
    };
    return r;
}

// Gives multiples of 1/64 from -8 to 8, at most nine significant bits, which float and double hold
// without rounding. The seed fixes the sequence, so a failing element can be reproduced and both
// precisions get the same values.
template <typename T>
std::vector<T> exactData (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> k (-512, 512);
    std::vector<T> v (n);
    for (auto& x : v)
        x = T (k (rng)) / T (64);
    return v;
}

// Accepts a result equal to the rounded reference, or one whose distance from the unrounded
// reference is at most ulps units in the last place. A NaN on either side fails both comparisons
// and so counts as a mismatch.
template <typename T>
::testing::AssertionResult withinUlp (L reference, T actual, int ulps)
{
    const T r = (T) reference;
    // +0 and -0 compare equal here, so the rows do not judge the sign of a zero.
    if (r == actual) return ::testing::AssertionSuccess();
    // The unit is the gap to the next larger magnitude: for a float reference of 1 it is 2^-23.
    // For a reference of 0 it is the smallest subnormal, so next to nothing but an exact zero
    // passes.
    const T ulp = std::nextafter (std::fabs (r), std::numeric_limits<T>::infinity()) - std::fabs (r);
    if (std::fabs ((L) actual - reference) <= ulps * (L) ulp) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << (double) reference << ", got " << actual;
}

template <typename T>
class ApiArith : public ::testing::Test
{};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (ApiArith, RealTypes);

// 67 elements run through the block part and the remainder of every build.
TYPED_TEST (ApiArith, EveryFunctionComputesItsFormula)
{
    using T = TypeParam;
    const unsigned n = 67;
    for (const Row& r : rows())
    {
        SCOPED_TRACE (r.name);
        // Fresh data for each row, because the domain adjustment below changes a or b. The seeds
        // differ so that the operands differ, and a swapped argument can change the result.
        auto a = exactData<T> (n, 1), b = exactData<T> (n, 2), c = exactData<T> (n, 3), d = exactData<T> (n, 4);
        for (unsigned i = 0; i < n; ++i)
        {
            // Moves a into the range 1/64 to 8 + 1/64, so roots stay real and a divisor is at
            // least 1/64, which keeps 1 / a at 64 or less.
            if (r.domain == Domain::positiveA) a[i] = std::fabs (a[i]) + T (1) / T (64);
            // Zeros alone are replaced; negative values of b remain valid divisors.
            if (r.domain == Domain::nonZeroB && b[i] == 0) b[i] = T (1) / T (64);
        }
        // An element past n shows any write beyond the count.
        std::vector<T> out (n + 1, T (-99));
        // The choice must be made at compile time: r.f takes float pointers, and the double
        // instantiation would not compile if that branch were kept.
        if constexpr (std::is_same_v<T, float>)
            r.f (a.data(), b.data(), c.data(), d.data(), out.data(), n);
        else
            r.d (a.data(), b.data(), c.data(), d.data(), out.data(), n);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_TRUE (withinUlp<T> (r.formula (a[i], b[i], c[i], d[i]), out[i], r.ulps)) << "element " << i;
        EXPECT_EQ (out[n], T (-99));
    }
}

TYPED_TEST (ApiArith, WorkedExamples)
{
    using T = TypeParam;
    T out[2], other[2];

    const T a[] = { 4 }, b[] = { 8 };
    // The result is b + t * (a - b): t = 1 selects a, t = 0 selects b, and t = 0.25 gives 8 - 1 =
    // 7.
    vMRV_vsCrossfade (a, b, T (1), out, 1);
    EXPECT_EQ (out[0], 4);
    vMRV_vsCrossfade (a, b, T (0), out, 1);
    EXPECT_EQ (out[0], 8);
    vMRV_vsCrossfade (a, b, T (0.25), out, 1);
    EXPECT_EQ (out[0], 0.75 * 8 + 0.25 * 4);

    const T one[] = { 1 }, zero[] = { 0 };
    vMRV_vMidSide (one, zero, out, other, 1, vMRV_kMidSideHalved);
    EXPECT_TRUE (out[0] == T (0.5) && other[0] == T (0.5));
    // The mode is given as a plain number cast to the enumeration; the outputs must be the
    // unscaled 1 + 0 and 1 - 0.
    vMRV_vMidSide (one, zero, out, other, 1, (vMRV_vMidSide_Mode) 3);
    EXPECT_TRUE (out[0] == 1 && other[0] == 1);

    const T x[] = { -3, 2 };
    vMRV_vSignSplit (x, out, other, 2, false);
    EXPECT_TRUE (out[0] == 0 && other[0] == -3 && out[1] == 2 && other[1] == 0);
    vMRV_vSignSplit (x, out, other, 2, true);
    EXPECT_TRUE (other[0] == 3 && other[1] == 0);

    const int ints[] = { 3, -7 };
    const T scale[] = { T (0.9), T (0.5) };
    int products[2];
    // Integer inputs with real factors: the products 2.7 and -3.5 are truncated towards zero to 2
    // and -3, where rounding down would give -4.
    vMRV_vMul (ints, scale, products, 2);
    EXPECT_EQ (products[0], 2);
    EXPECT_EQ (products[1], -3);

    const T t[] = { T (0.4), T (0.6) };
    vMRV_vThreshold (t, T (0.5), out, 2, true);
    EXPECT_TRUE (out[0] == 0 && out[1] == T (0.6));
    vMRV_vThreshold (t, T (0.5), out, 2, false);
    EXPECT_TRUE (out[0] == T (0.5) && out[1] == T (0.6));
}

// Which operand a comparison with a NaN yields is fixed by each formula.
TYPED_TEST (ApiArith, NaNOrderOfTheComparisons)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T withNaN[] = { nan, 1 }, plain[] = { 1, nan };
    T out[2];
    // The expected results are those of a > b ? a : b: a comparison with a NaN is false, and the
    // second operand then wins. std::max in the table would return the first, which does not
    // matter there because the random data holds no NaN.
    vMRV_vMax (withNaN, plain, out, 2);
    EXPECT_EQ (out[0], 1) << "a NaN first gives the second";
    EXPECT_TRUE (std::isnan (out[1])) << "a NaN second is the result";
    vMRV_vMin (withNaN, plain, out, 2);
    EXPECT_EQ (out[0], 1);
    EXPECT_TRUE (std::isnan (out[1]));
    vMRV_vsMin (withNaN, T (0), out, 1);
    EXPECT_EQ (out[0], 0);
    vMRV_vsMax (withNaN, T (0.5), out, 1);
    EXPECT_EQ (out[0], T (0.5));
    // Clipping applies the lower bound first: the NaN becomes -1, which the upper bound of 1
    // leaves alone.
    vMRV_vClip (withNaN, T (-1), T (1), out, 1);
    EXPECT_EQ (out[0], -1);
    // With low 1 and high -1 the upper bound, applied last, decides the result.
    vMRV_vClip (withNaN + 1, T (1), T (-1), out, 1);
    EXPECT_EQ (out[0], -1) << "an empty range gives hi";
}

// Zeros of either sign and subnormals become +0; NaN, infinities and the
// smallest normals pass. In place and into another array, past the eight
// values a block holds.
TYPED_TEST (ApiArith, UndenormalizeClearsZerosAndSubnormalsOnly)
{
    using T = TypeParam;
    using Lim = std::numeric_limits<T>;
    const T subnormal = Lim::min() / T (1024), smallestNormal = Lim::min();
    const std::vector<T> in {
        T (-0.0),        subnormal,        -subnormal,     Lim::denorm_min(),         Lim::quiet_NaN(),
        Lim::infinity(), -Lim::infinity(), smallestNormal, -smallestNormal * T (1.5), T (1),
        T (-2.5),        T (0.0)
    };
    std::vector<T> x;
    // Three copies of 12 values make 36 elements. As 12 is not a multiple of eight, the value at
    // position 0 returns at 12, the fifth slot of a block of eight, and is tried in more than one
    // slot.
    for (int repeat = 0; repeat < 3; ++repeat)
        x.insert (x.end(), in.begin(), in.end());
    std::vector<T> out (x.size());
    vMRV_vUndenormalize (x.data(), out.data(), (unsigned) x.size());
    auto inPlace = x;
    vMRV_vUndenormalize (inPlace.data(), inPlace.data(), (unsigned) x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const T v = x[i];
        const bool cleared = v == 0 || (std::isfinite (v) && std::fabs (v) < smallestNormal);
        for (T got : { out[i], inPlace[i] })
        {
            // A NaN has to be caught before the equality check, which it would fail even when
            // passed through unchanged.
            if (cleared)
                EXPECT_TRUE (got == 0 && ! std::signbit (got)) << "element " << i;
            else if (std::isnan (v))
                EXPECT_TRUE (std::isnan (got));
            else
                EXPECT_EQ (got, v) << "element " << i;
        }
    }
    // The float values the examples name.
    const float named[] = { -0.0f, 1e-40f, 1.2e-38f };
    float namedOut[3];
    // The smallest normal float is about 1.175e-38, so 1e-40 is cleared and 1.2e-38 passes. These
    // values are float in the double run as well.
    vMRV_vUndenormalize (named, namedOut, 3);
    EXPECT_TRUE (namedOut[0] == 0 && ! std::signbit (namedOut[0]) && namedOut[1] == 0 && namedOut[2] == 1.2e-38f);
}

TYPED_TEST (ApiArith, ReorderingAndIndexing)
{
    using T = TypeParam;
    std::vector<T> a { 1, 2, 3, 4, 5 }, b { 6, 7, 8, 9, 10 };
    // The count is 4 of 5: the last element of each array has to stay where it is.
    vMRV_vSwap (a.data(), b.data(), 4);
    EXPECT_EQ (a, (std::vector<T> { 6, 7, 8, 9, 5 }));
    EXPECT_EQ (b, (std::vector<T> { 1, 2, 3, 4, 10 }));
    vMRV_vReverse (a.data(), 4);
    EXPECT_EQ (a, (std::vector<T> { 9, 8, 7, 6, 5 }));
    const T table[] = { 10, 20, 30 }, index[] = { T (2.9), 0, T (1.2) };
    T out[3];
    // A fractional index is truncated: 2.9 reads entry 2, which is 30, while rounding to 3 would
    // read past the table of three.
    vMRV_vIndex (table, index, out, 3);
    EXPECT_TRUE (out[0] == 30 && out[1] == 10 && out[2] == 20);
}

TYPED_TEST (ApiArith, FilteringFunctionsPassTheirArgumentsThrough)
{
    using T = TypeParam;
    // Correlation, and convolution with the filter pointer at the last tap;
    // the output stride is passed through too.
    const T x[] = { 1, 0, 0, 0, 0 }, h[] = { 1, 2, 3 };
    T out[6] = { -1, -1, -1, -1, -1, -1 };
    // Three outputs with three taps read five inputs, the full length of x. The impulse at x[0]
    // meets h[0] in the first output alone, giving 1, 0, 0; stride 2 puts them in slots 0, 2 and
    // 4, and the filler -1 stays between them.
    vMRV_vConv (x, 1, h, 1, out, 2, 3, 3);
    EXPECT_EQ (std::vector<T> (out, out + 6), (std::vector<T> { 1, -1, 0, -1, 0, -1 }));
    // Walking back from h[2] pairs the impulse with the last tap, hence 3.
    vMRV_vConv (x, 1, h + 2, -1, out, 1, 3, 3);
    EXPECT_EQ (out[0], 3);

    const T signal[] = { 1, 3, 5, 7, 9, 11 }, halves[] = { T (0.5), T (0.5) }, doubled[] = { 2, 6, 10, 14, 18, 22 };
    T out1[3], out2[3];
    // Each output advances the input by two and averages two samples: (1 + 3) / 2 = 2, then 6 and
    // 10. The last one reads signal[4] and signal[5], so six inputs are needed.
    vMRV_vDownsample (signal, 2, halves, 2, out1, 3);
    EXPECT_EQ (std::vector<T> (out1, out1 + 3), (std::vector<T> { 2, 6, 10 }));
    vMRV_vDownsample2 (signal, doubled, 2, halves, 2, out1, out2, 3);
    EXPECT_EQ (std::vector<T> (out2, out2 + 3), (std::vector<T> { 4, 12, 20 }));

    // The first coefficient belongs to the highest power.
    const T at[] = { 5, -1 }, c[] = { 2, 3 };
    // 2 * 5 + 3 = 13 and 2 * -1 + 3 = 1; with the coefficients reversed the first would be 17.
    vMRV_vPoly (at, c, 2, out, 2);
    EXPECT_TRUE (out[0] == 13 && out[1] == 1);
}

// A plain test, as the typed suite covers real types alone; integer results are compared for
// equality.
TEST (ApiArith, IntegerForms)
{
    const int a[] = { 1, -4, 100 }, b[] = { 2, 4, -1 };
    int out[3];
    vMRV_vAdd (a, b, out, 3);
    EXPECT_EQ (std::vector<int> (out, out + 3), (std::vector<int> { 3, 0, 99 }));
    vMRV_vsAdd (a, 5, out, 3);
    EXPECT_EQ (std::vector<int> (out, out + 3), (std::vector<int> { 6, 1, 105 }));
    vMRV_vsMul (a, -3, out, 3);
    EXPECT_EQ (std::vector<int> (out, out + 3), (std::vector<int> { -3, 12, -300 }));
}

} // namespace

} // namespace test_api_arith
