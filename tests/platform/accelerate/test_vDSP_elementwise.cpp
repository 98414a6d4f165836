// Element-wise vDSP stand-ins, each against its formula in long double, at
// unit, gapped and backward strides, and on the values (NaN, signed zeros,
// out-of-range numbers) where the formula's exact wording decides.

#include "tests/platform/accelerate/StridedVector.h"

#include <climits>
#include <functional>
#include <limits>

using namespace accelerate;
using namespace standin;

namespace
{
using L = long double;
using S = vDSP_Stride;

// The aliases below differ in their parameter lists, and that difference alone selects a call()
// overload. A stride follows each vector, scalars go in by address without a stride, and the count
// comes last.
template <typename T>
using Binary = void (*) (const T*, S, const T*, S, T*, S, vDSP_Length);
template <typename T>
using Unary = void (*) (const T*, S, T*, S, vDSP_Length);
template <typename T>
using UnaryScalar = void (*) (const T*, S, const T*, T*, S, vDSP_Length);
template <typename T>
using UnaryTwoScalars = void (*) (const T*, S, const T*, const T*, T*, S, vDSP_Length);
template <typename T>
using BinaryScalar = void (*) (const T*, S, const T*, S, const T*, T*, S, vDSP_Length);
template <typename T>
using Ternary = void (*) (const T*, S, const T*, S, const T*, S, T*, S, vDSP_Length);

// Every routine shape behind one call: vectors x, y, z at their strides,
// the output, the count, and two scalars passed by address where the
// routine takes scalars.
template <typename T>
using Call = std::function<void (const T*, S, const T*, S, const T*, S, T*, S, vDSP_Length, T, T)>;

// Each overload of call() wraps one routine shape in the common Call signature. T is deduced from
// the function pointer, so a float routine yields a Call<float> and its D twin a Call<double>. Two
// shapes with the same parameter list would make the call ambiguous.
template <typename T>
Call<T> call (Binary<T> f)
{
    // The third vector and both scalars stay unnamed because this shape has no place for them. The
    // test still passes them, so that one call expression fits every routine.
    return [f] (const T* x, S sx, const T* y, S sy, const T*, S, T* o, S so, vDSP_Length n, T, T) {
        f (x, sx, y, sy, o, so, n);
    };
}
template <typename T>
Call<T> call (Unary<T> f)
{
    return [f] (const T* x, S sx, const T*, S, const T*, S, T* o, S so, vDSP_Length n, T, T) { f (x, sx, o, so, n); };
}
template <typename T>
Call<T> call (UnaryScalar<T> f)
{
    // s1 is the lambda's own by-value parameter, so its address stays valid until the routine
    // returns.
    return [f] (const T* x, S sx, const T*, S, const T*, S, T* o, S so, vDSP_Length n, T s1, T) {
        f (x, sx, &s1, o, so, n);
    };
}
template <typename T>
Call<T> call (UnaryTwoScalars<T> f)
{
    // The order of the scalars carries meaning: vsmsa takes the multiplier and then the addend,
    // vclip the lower and then the upper bound. Swapping them here would break both rows.
    return [f] (const T* x, S sx, const T*, S, const T*, S, T* o, S so, vDSP_Length n, T s1, T s2) {
        f (x, sx, &s1, &s2, o, so, n);
    };
}
template <typename T>
Call<T> call (BinaryScalar<T> f)
{
    return [f] (const T* x, S sx, const T* y, S sy, const T*, S, T* o, S so, vDSP_Length n, T s1, T) {
        f (x, sx, y, sy, &s1, o, so, n);
    };
}
template <typename T>
Call<T> call (Ternary<T> f)
{
    return [f] (const T* x, S sx, const T* y, S sy, const T* z, S sz, T* o, S so, vDSP_Length n, T, T) {
        f (x, sx, y, sy, z, sz, o, so, n);
    };
}

// One row of the table: a routine in both precisions beside the single formula that judges them.
// Keeping both in one row lets a typed test walk the same table for float and for double.
struct Case
{
    const char* name;
    Call<float> f;
    Call<double> d;
    // Takes all the inputs so that every row has the same type; a formula leaves the ones it does
    // not need unnamed. Working in long double keeps its rounding error well below that of the
    // routine being checked on platforms where that type is wider than double.
    std::function<L (L x, L y, L z, L s1, L s2)> formula;
    // Makes the test draw x without zeros, as vdiv divides by its first vector. vsdiv does not
    // need it, because its divisor is the scalar s1 = -1.5.
    bool firstIsDivisor = false;
};

template <typename T>
const Call<T>& routine (const Case& c)
{
    // The choice has to be made at compile time: the branch for the other precision returns a
    // different std::function type, which could not bind to the declared return type.
    if constexpr (std::is_same_v<T, float>)
        return c.f;
    else
        return c.d;
}

const std::vector<Case>& cases()
{
    // Built once, on the first call, and kept until the program ends, so the references that
    // routine() returns into it stay valid. With s1 = -1.5 the vintb row extrapolates instead of
    // interpolating: x = 1 and y = 2 give 1 - 1.5 * 1 = -0.5.
    static const std::vector<Case> c {
        { "vadd", call (vDSP_vadd), call (vDSP_vaddD), [] (L x, L y, L, L, L) { return x + y; } },
        // The divisor comes first: the routine's first vector divides the second.
        { "vdiv", call (vDSP_vdiv), call (vDSP_vdivD), [] (L x, L y, L, L, L) { return y / x; }, true },
        { "vsdiv", call (vDSP_vsdiv), call (vDSP_vsdivD), [] (L x, L, L, L s, L) { return x / s; } },
        { "vasm", call (vDSP_vasm), call (vDSP_vasmD), [] (L x, L y, L, L s, L) { return (x + y) * s; } },
        { "vsmsa", call (vDSP_vsmsa), call (vDSP_vsmsaD), [] (L x, L, L, L s1, L s2) { return x * s1 + s2; } },
        { "vmsb", call (vDSP_vmsb), call (vDSP_vmsbD), [] (L x, L y, L z, L, L) { return x * y - z; } },
        { "vintb", call (vDSP_vintb), call (vDSP_vintbD), [] (L x, L y, L, L s, L) { return x + s * (y - x); } },
        { "vneg", call (vDSP_vneg), call (vDSP_vnegD), [] (L x, L, L, L, L) { return -x; } },
        { "vabs", call (vDSP_vabs), call (vDSP_vabsD), [] (L x, L, L, L, L) { return std::fabs (x); } },
        { "vmax", call (vDSP_vmax), call (vDSP_vmaxD), [] (L x, L y, L, L, L) { return std::max (x, y); } },
        { "vmin", call (vDSP_vmin), call (vDSP_vminD), [] (L x, L y, L, L, L) { return std::min (x, y); } },
        { "vmaxmg", call (vDSP_vmaxmg), call (vDSP_vmaxmgD),
          [] (L x, L y, L, L, L) { return std::max (std::fabs (x), std::fabs (y)); } },
        { "vthr", call (vDSP_vthr), call (vDSP_vthrD), [] (L x, L, L, L s, L) { return x >= s ? x : s; } },
        { "vthres", call (vDSP_vthres), call (vDSP_vthresD), [] (L x, L, L, L s, L) { return x >= s ? x : 0; } },
        { "vclip", call (vDSP_vclip), call (vDSP_vclipD),
          [] (L x, L, L, L lo, L hi) { return std::min (std::max (x, lo), hi); } },
    };
    return c;
}
} // namespace

template <typename T>
class VDSPElementwise : public ::testing::Test
{};
using RealTypes = ::testing::Types<float, double>;
// Instantiates each TYPED_TEST of this suite once for float and once for double. Inside a test
// TypeParam names the current one.
TYPED_TEST_SUITE (VDSPElementwise, RealTypes);

TYPED_TEST (VDSPElementwise, EveryRoutineFollowsItsFormulaAtEveryStride)
{
    using T = TypeParam;
    // Scalars that keep the formulas exact except for divisions; as a clip
    // range they are (lo, hi) = (-1.5, 0.75).
    const T s1 = T (-1.5), s2 = T (0.75);
    for (const Case& c : cases())
    {
        // A count of 0 skips the element loop below, which leaves gapsUntouched() to show that the
        // routine wrote nothing at all.
        for (const Strides& st : strideSets())
            for (std::size_t n : { 0u, 1u, 7u, 300u })
            {
                SCOPED_TRACE (::testing::Message()
                              << c.name << " n=" << n << " strides " << st.a << "," << st.b << "," << st.c);
                // The seeds differ between x, y and z so that mixed-up operands show in the
                // result, and they are fixed so that a failure repeats. The data stays exact even
                // for vmsb: products are multiples of 1/4096 and the result is at most 72 in
                // magnitude, so 72 * 4096 = 294912 fits easily in a float's 24 bits.
                auto x = exactData<T> (n, st.a, 1 + (unsigned) n, c.firstIsDivisor);
                auto y = exactData<T> (n, st.b, 2 + (unsigned) n);
                // Strides holds two input strides and one output stride, so the third input is
                // laid out at stride 1 in every run.
                auto z = exactData<T> (n, 1, 3 + (unsigned) n);
                // Elements and gaps both start at the sentinel 77, so an output the routine skips
                // shows up as 77 in the comparison.
                StridedVector<T> out (n, st.c);
                routine<T> (c) (x.pointer(), st.a, y.pointer(), st.b, z.pointer(), 1, out.pointer(), st.c, n, s1, s2);
                // The assertion leaves the whole test at the first wrong element, so one broken
                // routine does not print hundreds of lines. It also means that the cases after it
                // do not run. withinUlp compares with ==, so the sign of a zero is not checked
                // here but in the next test.
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_TRUE (withinUlp<T> (c.formula (x[i], y[i], z[i], s1, s2), out[i])) << "element " << i;
                EXPECT_TRUE (out.gapsUntouched());
            }
    }
}

// Where a NaN or a signed zero meets a comparison, the routine's formula
// (not a library min/max) decides which operand comes out.
TEST (VDSPElementwise, ComparisonsTakeTheFormulasOperandOnNaNAndSignedZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Runs a two-vector routine on a single element, which gives each row below a plain value to
    // compare.
    auto one = [] (auto f, float a, float b) {
        float out = 0;
        f (&a, 1, &b, 1, &out, 1, 1);
        return out;
    };
    // Passes two scalars in the order given. For vclip they are the bounds, for vthrsc the
    // threshold and then the magnitude c.
    auto withScalars = [] (auto f, float a, float lo, float hi) {
        float out = 0;
        f (&a, 1, &lo, &hi, &out, 1, 1);
        return out;
    };
    auto withScalar = [] (auto f, float a, float s) {
        float out = 0;
        f (&a, 1, &s, &out, 1, 1);
        return out;
    };
    // The vmax rows fit a > b ? a : b, where a comparison with NaN or between equal zeros is false
    // and the second operand comes out. For the inverted vclip range, max (0.5, 1) = 1 and then
    // min (1, -1) = -1, so the order of the two steps decides the result.
    struct
    {
        const char* what;
        float got, expected;
    } rows[] = {
        { "vmax (NaN, 1) gives the second", one (vDSP_vmax, nan, 1), 1 },
        { "vmax (1, NaN) gives the second", one (vDSP_vmax, 1, nan), nan },
        { "vmin (NaN, 1)", one (vDSP_vmin, nan, 1), 1 },
        { "vmax (+0, -0) gives -0", one (vDSP_vmax, 0.0f, -0.0f), -0.0f },
        { "vmaxmg (-3, 2)", one (vDSP_vmaxmg, -3, 2), 3 },
        { "vmaxmg (NaN, -2)", one (vDSP_vmaxmg, nan, -2), 2 },
        { "vclip NaN gives lo", withScalars (vDSP_vclip, nan, -1, 1), -1 },
        { "vclip with lo > hi gives hi", withScalars (vDSP_vclip, 0.5f, 1, -1), -1 },
        { "vthr NaN gives the threshold", withScalar (vDSP_vthr, nan, 0.5f), 0.5f },
        { "vthres below gives 0", withScalar (vDSP_vthres, 0.4f, 0.5f), 0 },
        { "vthres at the threshold keeps it", withScalar (vDSP_vthres, 0.5f, 0.5f), 0.5f },
        { "vthrsc at the threshold gives +c", withScalars (vDSP_vthrsc, 0.5f, 0.5f, 2), 2 },
        { "vthrsc below gives -c", withScalars (vDSP_vthrsc, 0.4f, 0.5f, 2), -2 },
        { "vthrsc NaN gives -c", withScalars (vDSP_vthrsc, nan, 0.5f, 2), -2 },
    };
    for (const auto& r : rows)
    {
        // NaN never equals itself and therefore needs its own branch. The other branch also
        // compares sign bits, because +0 == -0 is true and would hide a wrong zero.
        if (std::isnan (r.expected))
            EXPECT_TRUE (std::isnan (r.got)) << r.what;
        else
            EXPECT_TRUE (r.got == r.expected && std::signbit (r.got) == std::signbit (r.expected))
                << r.what << ": got " << r.got;
    }

    // Negation and magnitude act on the sign bit alone.
    const float in[] = { 0.0f, -0.0f, -nan };
    // Computing 0 - x would not pass: it turns +0 into +0, while the checks want the sign bit of
    // neg[0] set. The third input is a NaN with a sign, which both routines have to clear.
    float neg[3], mag[3];
    vDSP_vneg (in, 1, neg, 1, 3);
    vDSP_vabs (in, 1, mag, 1, 3);
    EXPECT_TRUE (std::signbit (neg[0]) && ! std::signbit (neg[1]) && ! std::signbit (neg[2]));
    EXPECT_TRUE (! std::signbit (mag[1]) && ! std::signbit (mag[2]) && std::isnan (mag[2]));
}

TEST (VDSPElementwise, IntegerSumWrapsInsteadOfOverflowing)
{
    // The middle pair goes one past the top, INT_MAX + 1, and must come out as INT_MIN. Signed
    // overflow is undefined in C++, so a plain int addition does not guarantee that.
    const int a[] = { 1, INT_MAX, -5 }, b[] = { 2, 1, 5 };
    int out[3];
    vDSP_vaddi (a, 1, b, 1, out, 1, 3);
    EXPECT_EQ (out[0], 3);
    EXPECT_EQ (out[1], INT_MIN);
    EXPECT_EQ (out[2], 0);
}

// Truncation, rounding (halves away from zero) and saturation of the
// real-to-integer conversions, in both precisions and both widths.
TEST (VDSPConversion, RealToIntegerTruncatesRoundsAndSaturates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The row -32768.75 separates the cases: truncated it is -32768, which still fits in a short,
    // but rounded it is -32769, which fits only in an int and saturates to SHRT_MIN in 16 bits.
    // NaN has no nearest integer and is expected to give 0.
    struct
    {
        double x;
        int trunc32, round32;
        short trunc16, round16;
    } rows[] = {
        { 2.7, 2, 3, 2, 3 },
        { -2.7, -2, -3, -2, -3 },
        { 2.5, 2, 3, 2, 3 },
        { -2.5, -2, -3, -2, -3 },
        { 0.25, 0, 0, 0, 0 },
        { 40000.0, 40000, 40000, SHRT_MAX, SHRT_MAX },
        { -32768.75, -32768, -32769, SHRT_MIN, SHRT_MIN },
        { 1e10, INT_MAX, INT_MAX, SHRT_MAX, SHRT_MAX },
        { -1e10, INT_MIN, INT_MIN, SHRT_MIN, SHRT_MIN },
        { std::numeric_limits<double>::infinity(), INT_MAX, INT_MAX, SHRT_MAX, SHRT_MAX },
        { nan, 0, 0, 0, 0 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.x);
        // Slots 0 and 1 take the double routines' truncated and rounded results, slots 2 and 3
        // those of the float routines.
        int i32[4];
        short i16[4];
        const double d = r.x;
        vDSP_vfix32D (&d, 1, &i32[0], 1, 1);
        vDSP_vfixr32D (&d, 1, &i32[1], 1, 1);
        vDSP_vfix16D (&d, 1, &i16[0], 1, 1);
        vDSP_vfixr16D (&d, 1, &i16[1], 1, 1);
        EXPECT_EQ (i32[0], r.trunc32);
        EXPECT_EQ (i32[1], r.round32);
        EXPECT_EQ (i16[0], r.trunc16);
        EXPECT_EQ (i16[1], r.round16);

        // The float routines agree wherever the value is a float (-32768.75
        // and 2.7 are not exact, but round the same way).
        const float f = (float) r.x;
        vDSP_vfix32 (&f, 1, &i32[2], 1, 1);
        vDSP_vfixr32 (&f, 1, &i32[3], 1, 1);
        vDSP_vfix16 (&f, 1, &i16[2], 1, 1);
        vDSP_vfixr16 (&f, 1, &i16[3], 1, 1);
        EXPECT_EQ (i32[2], r.trunc32);
        EXPECT_EQ (i32[3], r.round32);
        EXPECT_EQ (i16[2], r.trunc16);
        EXPECT_EQ (i16[3], r.round16);
    }
}

TEST (VDSPConversion, StridedConversionsAndPrecisionChanges)
{
    const std::size_t n = 9;
    StridedVector<int> ints (n, -2);
    // The values run from -4000000 to 4000024, all below 2^24 in magnitude, so each converts to
    // float exactly and the way back to int returns the same number.
    for (std::size_t i = 0; i < n; ++i)
        ints[i] = (int) (i * 1000003) - 4000000;
    StridedVector<double> asDouble (n, 3);
    vDSP_vflt32D (ints.pointer(), -2, asDouble.pointer(), 3, n);
    StridedVector<float> asFloat (n, 2);
    vDSP_vflt32 (ints.pointer(), -2, asFloat.pointer(), 2, n);
    StridedVector<int> back (n, -1);
    vDSP_vfix32 (asFloat.pointer(), 2, back.pointer(), -1, n);
    for (std::size_t i = 0; i < n; ++i)
    {
        EXPECT_EQ (asDouble[i], (double) ints[i]);
        EXPECT_EQ (asFloat[i], (float) (long double) ints[i]);
        EXPECT_EQ (back[i], (int) asFloat[i]);
    }
    EXPECT_TRUE (asDouble.gapsUntouched() && asFloat.gapsUntouched() && back.gapsUntouched());

    // Narrowing rounds to nearest and overflows to infinity; widening is exact.
    const double wide[] = { 1.0 / 3.0, 1e300, -1e-300 };
    // The three inputs cover ordinary rounding, overflow and underflow: 1e300 is beyond the float
    // range, and -1e-300 is too small for any float and becomes a zero that keeps its minus sign.
    float narrow[3];
    vDSP_vdpsp (wide, 1, narrow, 1, 3);
    EXPECT_EQ (narrow[0], (float) (1.0L / 3.0L));
    EXPECT_EQ (narrow[1], std::numeric_limits<float>::infinity());
    EXPECT_TRUE (narrow[2] == 0.0f && std::signbit (narrow[2]));
    double again[3];
    // Converts one element only, so just again[0] is set and may be read.
    vDSP_vspdp (narrow, 1, again, 1, 1);
    EXPECT_EQ (again[0], (double) narrow[0]);
}

TEST (VDSPReorder, ClearReverseAndIndexWalkTheirStrides)
{
    for (S stride : { 1L, 3L, -2L })
        for (std::size_t n : { 0u, 4u, 5u })
        {
            SCOPED_TRACE (::testing::Message() << "stride " << stride << " n " << n);
            auto x = exactData<float> (n, stride, 5);
            // The copy owns its storage and must be taken before the call, since vDSP_vrvrs
            // reverses x in place. Counts 4 and 5 cover a reversal with and without a middle
            // element that stays put.
            auto original = x;
            vDSP_vrvrs (x.pointer(), stride, n);
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_EQ (x[i], original[n - 1 - i]);
            EXPECT_TRUE (x.gapsUntouched());

            auto d = exactData<double> (n, stride, 6);
            vDSP_vclrD (d.pointer(), stride, n);
            // -0.0 == 0.0 holds as well, so the sign bit is checked to make sure that the cleared
            // value is +0.
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_TRUE (d[i] == 0.0 && ! std::signbit (d[i]));
            EXPECT_TRUE (d.gapsUntouched());
        }

    // Indexes are truncated toward zero.
    const double table[] = { 10, 20, 30, 40 };
    // The indexes lie at stride 2 and the results at stride -1. Index 1.9 becomes 1 and picks
    // table[1] = 20, and 2.2 picks table[2] = 30.
    StridedVector<double> index (4, 2);
    const double at[] = { 0, 1.9, 3, 2.2 };
    for (int i = 0; i < 4; ++i)
        index[i] = at[i];
    StridedVector<double> out (4, -1);
    vDSP_vindexD (table, index.pointer(), 2, out.pointer(), -1, 4);
    EXPECT_EQ (out[0], 10);
    EXPECT_EQ (out[1], 20);
    EXPECT_EQ (out[2], 40);
    EXPECT_EQ (out[3], 30);
}

// Correlation against the long double sum, with the filter read forwards
// and backwards (convolution), through the blocked unit-stride path (more
// than one block of outputs) and the general strided one.
TYPED_TEST (VDSPElementwise, ConvCorrelatesAndConvolvesAgainstTheLongDoubleSum)
{
    using T = TypeParam;
    // Only the branch for T is compiled, as vDSP_conv takes float pointers and vDSP_convD double
    // ones.
    auto conv = [] (auto... args) {
        if constexpr (std::is_same_v<T, float>)
            vDSP_conv (args...);
        else
            vDSP_convD (args...);
    };
    for (S inStride : { 1L, 2L })
        for (S outStride : { 1L, 3L })
            for (S filterStride : { 1L, -1L })
                for (std::size_t n : { 1u, 5u, 300u })
                    for (std::size_t p : { 0u, 1u, 7u })
                    {
                        SCOPED_TRACE (::testing::Message() << "strides " << inStride << "," << filterStride << ","
                                                           << outStride << " n " << n << " taps " << p);
                        // n outputs with p taps read n + p - 1 inputs: with n = 5 and p = 7 the
                        // last output reads a[4] to a[10], so 11 are needed. The added (p == 0)
                        // keeps the length at n when there are no taps, instead of n - 1.
                        auto a = exactData<T> (n + p - 1 + (p == 0), inStride, 7 + (unsigned) (n + p));
                        auto f = exactData<T> (p, filterStride, 8 + (unsigned) p);
                        StridedVector<T> c (n, outStride);
                        conv (a.pointer(), inStride, f.pointer(), filterStride, c.pointer(), outStride, n, p);
                        for (std::size_t i = 0; i < n; ++i)
                        {
                            // f[k] follows the filter's stride, so the same sum serves both filter
                            // directions. Without taps it stays 0, and the routine must write that
                            // 0 over the sentinel. Seven products of at most 64 in steps of 1/4096
                            // add up exactly in float, so the order in which the routine adds them
                            // does not matter.
                            L s = 0;
                            for (std::size_t k = 0; k < p; ++k)
                                s += (L) a[i + k] * (L) f[k];
                            ASSERT_TRUE (withinUlp<T> (s, c[i])) << "output " << i;
                        }
                        EXPECT_TRUE (c.gapsUntouched());
                    }

    // A unit impulse shows the direction: correlation gives the taps in
    // order of the lag, convolution (filter pointer at the last tap, stride
    // -1) the reversed taps.
    const T x[] = { 1, 0, 0, 0, 0 }, h[] = { 1, 2, 3 };
    // Three outputs with three taps use all five inputs. Only output 0 sees the impulse at x[0],
    // which meets h[0] = 1 when the filter is read forwards and h[2] = 3 when it is read from its
    // last tap.
    T out[3];
    conv (x, 1, h, 1, out, 1, 3, 3);
    EXPECT_EQ (out[0], 1);
    EXPECT_EQ (out[1], 0);
    conv (x, 1, h + 2, -1, out, 1, 3, 3);
    EXPECT_EQ (out[0], 3);
    EXPECT_EQ (out[2], 0);
}
