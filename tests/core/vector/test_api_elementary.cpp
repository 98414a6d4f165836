// Elementary functions, level conversions, wrapping and waveshapes of the
// vector API against their formulas in long double, with an error bound per
// function from how its steps round (the vForce routines themselves are held
// to 1 ulp over their whole range in the stand-in's tests); then the worked
// examples and a zero count.

#include "core/vector/vMRV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace test_api_elementary
{

namespace
{
using L = long double;
constexpr L pi = std::numbers::pi_v<L>;

// Common shape for all tested functions. Functions with one input ignore y, which lets a single
// loop drive the whole table.
template <typename T>
using Call = std::function<void (const T* x, const T* y, T* out, unsigned int n)>;

// Allowed error of a result y of the formula at x (and y2), with eps the
// element type's machine epsilon.
using Bound = std::function<L (L x, L x2, L y, L eps)>;

// One tested function with its reference. The bound does two jobs: it limits the error, and a
// bound of zero also tells the formula test to draw inputs from the 1/64 grid.
struct Row
{
    const char* name;
    Call<float> f;
    Call<double> d;
    std::function<L (L x, L x2)> formula;
    L lo, hi, lo2, hi2; // input ranges of x and of the second input
    Bound bound;
};

// The one lambda is stored as both the float and the double call, so its parameters must be auto
// and its body must compile for either type. The default second range of 0 to 1 is for functions
// that ignore that input; values are drawn for it all the same.
template <typename Lambda>
Row row (const char* name, Lambda call, std::function<L (L, L)> formula, L lo, L hi, Bound bound, L lo2 = 0, L hi2 = 1)
{
    return { name, call, call, std::move (formula), lo, hi, lo2, hi2, std::move (bound) };
}

// Element type behind a pointer parameter, used inside the generic lambdas for constants and
// scratch buffers. The pointer has to come off first: const float* becomes const float and then
// float, whereas removing const first would leave it in place.
template <typename P>
using E = std::remove_const_t<std::remove_pointer_t<P>>;

// Relative bounds of k roundings, and of a result e^u whose exponent u was
// rounded once (an absolute error eps·|u| in u is a relative one in e^u).
Bound relative (L k)
{
    // y is the formula's value, not the computed one. With k = 3 and y = 20 the allowed error is
    // 60 eps.
    return [k] (L, L, L y, L eps) { return k * eps * std::fabs (y); };
}
Bound exponential (std::function<L (L x, L x2)> exponent)
{
    // The allowance grows with the exponent: 2 to the power 100 has u = 100 ln 2, about 69.3,
    // which permits about 71.3 eps relative to the result. The exponent function is captured by
    // value because the bound outlives this call.
    return [exponent] (L x, L x2, L y, L eps) { return (2 + std::fabs (exponent (x, x2))) * eps * std::fabs (y); };
}
Bound exact()
{
    // Any difference at all fails, so this bound suits only rows whose steps do not round on grid
    // inputs.
    return [] (L, L, L, L) { return L (0); };
}

// Follows the current floating-point rounding mode, which is to nearest even by default: 0.5 gives
// 0, 1.5 gives 2. std::round would send 0.5 to 1 and disagree at such halves.
L nearest (L v)
{
    return std::nearbyint (v); // halves to even, as the routines round
}

// The table is built on the first call and shared by both element types and both tests that loop
// over it. Ranges are chosen per row so that the formula is defined and the result fits a float as
// well: e to the power 80 is about 5.5e34, below the float limit. A new row needs a range with the
// same property. Formulas based on trunc or fmod keep the sign of x, so -1.25 has the fraction
// -0.25, while floor-based ones do not.
const std::vector<Row>& rows()
{
    static const std::vector<Row> r {
        row (
            "vExp", [] (auto x, auto, auto o, unsigned n) { vMRV_vExp (x, o, n); },
            [] (L x, L) { return std::exp (x); }, -80, 80, relative (1)),
        row (
            "vLog", [] (auto x, auto, auto o, unsigned n) { vMRV_vLog (x, o, n); },
            [] (L x, L) { return std::log (x); }, 1e-3L, 1e3L, relative (1)),
        // a raised to b: the base is the first array.
        row (
            "vPow", [] (auto a, auto b, auto o, unsigned n) { vMRV_vPow (a, b, o, n); },
            [] (L a, L b) { return std::pow (a, b); }, 0.1L, 10, relative (1), -5, 5),
        row (
            "vSin", [] (auto x, auto, auto o, unsigned n) { vMRV_vSin (x, o, n); },
            [] (L x, L) { return std::sin (x); }, -10, 10, relative (1)),
        row (
            "vCos", [] (auto x, auto, auto o, unsigned n) { vMRV_vCos (x, o, n); },
            [] (L x, L) { return std::cos (x); }, -10, 10, relative (1)),
        row (
            "vSinCos sine",
            [] (auto x, auto, auto o, unsigned n) {
                // The cosine goes to a scratch buffer, since a row can check only one output.
                std::vector<E<decltype (o)>> c (n);
                vMRV_vSinCos (x, o, c.data(), n);
            },
            [] (L x, L) { return std::sin (x); }, -10, 10, relative (1)),
        row (
            "vSinCos cosine",
            [] (auto x, auto, auto o, unsigned n) {
                // The mirror case: the sine is discarded and the cosine lands in o.
                std::vector<E<decltype (o)>> s (n);
                vMRV_vSinCos (x, s.data(), o, n);
            },
            [] (L x, L) { return std::cos (x); }, -10, 10, relative (1)),
        row (
            "vAtan", [] (auto x, auto, auto o, unsigned n) { vMRV_vAtan (x, o, n); },
            [] (L x, L) { return std::atan (x); }, -10, 10, relative (1)),
        // atan2(a, b): the angle of the point (b, a).
        row (
            "vAtan2", [] (auto a, auto b, auto o, unsigned n) { vMRV_vAtan2 (a, b, o, n); },
            [] (L a, L b) { return std::atan2 (a, b); }, -2, 2, relative (1), -2, 2),
        row (
            "vFloor", [] (auto x, auto, auto o, unsigned n) { vMRV_vFloor (x, o, n); },
            [] (L x, L) { return std::floor (x); }, -50, 50, exact()),
        row (
            "vRound", [] (auto x, auto, auto o, unsigned n) { vMRV_vRound (x, o, n); },
            [] (L x, L) { return nearest (x); }, -50, 50, exact()),
        row (
            "vFrac", [] (auto x, auto, auto o, unsigned n) { vMRV_vFrac (x, o, n); },
            [] (L x, L) { return x - std::trunc (x); }, -50, 50, exact()),
        row (
            "vClipWrapI", [] (auto x, auto, auto o, unsigned n) { vMRV_vClipWrapI (x, o, n); },
            [] (L x, L) { return x - std::trunc (x); }, -50, 50, exact()),
        // ln x / ln 2: the logarithm, the constant and the quotient round.
        row (
            "vLog2", [] (auto x, auto, auto o, unsigned n) { vMRV_vLog2 (x, o, n); },
            [] (L x, L) { return std::log2 (x); }, 1e-3L, 1e3L, relative (3)),
        row (
            "vExp2", [] (auto x, auto, auto o, unsigned n) { vMRV_vExp2 (x, o, n); },
            [] (L x, L) { return std::exp2 (x); }, -100, 100,
            exponential ([] (L x, L) { return x * std::numbers::ln2_v<L>; })),
        row (
            "vExpConstBase 10",
            [] (auto x, auto, auto o, unsigned n) { vMRV_vExpConstBase (E<decltype (o)> (10), x, o, n); },
            [] (L x, L) { return std::pow (10.0L, x); }, -30, 30,
            exponential ([] (L x, L) { return x * std::log (10.0L); })),
        row (
            "vConstantPow 2.5",
            [] (auto x, auto, auto o, unsigned n) { vMRV_vConstantPow (x, E<decltype (o)> (2.5), o, n); },
            [] (L x, L) { return std::pow (x, 2.5L); }, 1e-3L, 1e3L,
            exponential ([] (L x, L) { return 2.5L * std::log (x); })),
        row (
            "vRad2Deg", [] (auto x, auto, auto o, unsigned n) { vMRV_vRad2Deg (x, o, n); },
            [] (L x, L) { return x * 180 / pi; }, -10, 10, relative (2)),
        row (
            "vAmpToDecibels", [] (auto x, auto, auto o, unsigned n) { vMRV_vAmpToDecibels (x, o, n); },
            [] (L x, L) { return 20 * std::log10 (x); }, 1e-6L, 1e3L, relative (3)),
        row (
            "vDecibelsToAmp", [] (auto x, auto, auto o, unsigned n) { vMRV_vDecibelsToAmp (x, o, n); },
            [] (L x, L) { return std::pow (10.0L, x / 20); }, -120, 20,
            exponential ([] (L x, L) { return x * std::log (10.0L) / 20; })),
        // With a power-of-two period every step is exact.
        row (
            "vPhaseWrap 2", [] (auto x, auto, auto o, unsigned n) { vMRV_vPhaseWrap (x, E<decltype (o)> (2), o, n); },
            [] (L x, L) { return std::fmod (x, 2.0L); }, -100, 100, exact()),
        row (
            "vConstantMod 0.5",
            [] (auto x, auto, auto o, unsigned n) { vMRV_vConstantMod (x, E<decltype (o)> (0.5), o, n); },
            [] (L x, L) { return std::fmod (x, 0.5L); }, -100, 100, exact()),
        row (
            "vClipWrapII", [] (auto x, auto, auto o, unsigned n) { vMRV_vClipWrapII (x, o, n); },
            [] (L x, L) { return x - 2 * nearest (x / 2); }, -20, 20, exact()),
        row (
            "vClipMirror", [] (auto x, auto, auto o, unsigned n) { vMRV_vClipMirror (x, o, n); },
            [] (L x, L) { return std::copysign (std::fabs (x - 2 * nearest (x / 2)), x); }, -20, 20, exact()),
        row (
            "vTri",
            [] (auto x, auto, auto o, unsigned n) { vMRV_vTri (x, E<decltype (o)> (1.5), E<decltype (o)> (2), o, n); },
            [] (L x, L) { return 3 * std::fabs (std::round (2 * x) - 2 * x); }, -8, 8, exact()),
        row (
            "vTriNorm", [] (auto x, auto, auto o, unsigned n) { vMRV_vTriNorm (x, o, n); },
            [] (L x, L) { return std::fabs (2 * (x - std::floor (x + 0.5L))); }, -8, 8, exact()),
        row (
            "vSquareNorm", [] (auto x, auto, auto o, unsigned n) { vMRV_vSquareNorm (x, o, n); },
            [] (L x, L) {
                // Because trunc keeps the sign, negative phases do not mirror positive ones. x =
                // 0.5 gives f = 0.75 and the result 1, while x = -1 gives f = -0.75 and the result
                // -1. At x = 0.25, f is exactly 0.5 and rounds to even, giving 0.
                const L f = x + 0.25L - std::trunc (x + 0.25L);
                return nearest (f);
            },
            -8, 8, exact()),
        row (
            "vSineNorm", [] (auto x, auto, auto o, unsigned n) { vMRV_vSineNorm (x, o, n); },
            [] (L x, L) { return 0.5L - 0.5L * std::cos (2 * pi * x); }, -4, 4,
            [] (L x, L, L, L eps) { return (4 + 2 * pi * std::fabs (x)) * eps; }),
        row (
            "vSincD",
            [] (auto x, auto, auto o, unsigned n) {
                // vSincD writes to its input array, and x is const here, so it works on a copy.
                std::vector<E<decltype (o)>> c (x, x + n);
                vMRV_vSincD (c.data(), o, n);
            },
            [] (L x, L) { return x == 0 ? 1 : std::sin (pi * x) / (pi * x); }, -6, 6,
            [] (L, L, L, L eps) { return 8 * eps; }),
    };
    return r;
}

// Multiples of 1/64: the exact rows stay exact in both precisions, and the
// halves where rounding direction matters are among them.
template <typename T>
std::vector<T> inputs (L lo, L hi, unsigned seed, bool grid)
{
    // A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<L> d (lo, hi);
    // 301 = 18 * 16 + 13, so a remainder is left over after full vectors of 2, 4, 8 or 16 lanes.
    std::vector<T> v (301);
    for (auto& x : v)
    {
        const L u = d (rng);
        // On the grid 1.3 becomes 83 / 64 = 1.296875, since 1.3 * 64 = 83.2 rounds to 83. Off the
        // grid the value is only rounded to T.
        x = grid ? (T) (std::round (u * 64) / 64) : (T) u;
    }
    return v;
}

template <typename T>
class APIElementary : public ::testing::Test
{};

using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (APIElementary, RealTypes);

TYPED_TEST (APIElementary, EveryFunctionFollowsItsFormula)
{
    using T = TypeParam;
    const L eps = std::numeric_limits<T>::epsilon();
    // Each row takes two seeds, so a row's inputs depend on its position: inserting a row changes
    // the numbers drawn for those after it.
    unsigned seed = 1;
    for (const auto& r : rows())
    {
        SCOPED_TRACE (r.name);
        // Probes the bound with ones. The relative, exponential and absolute bounds all come out
        // above zero there, so only exact() selects the grid.
        const bool grid = r.bound (1, 1, 1, 1) == 0;
        const auto x = inputs<T> (r.lo, r.hi, seed++, grid);
        const auto y = inputs<T> (r.lo2, r.hi2, seed++, grid);
        std::vector<T> out (x.size());
        // The vectors hold T, so the call for the other type would not compile; if constexpr
        // discards it.
        if constexpr (std::is_same_v<T, float>)
            r.f (x.data(), y.data(), out.data(), (unsigned) x.size());
        else
            r.d (x.data(), y.data(), out.data(), (unsigned) x.size());
        // The formula is evaluated at the stored x[i], already rounded to T, so rounding the input
        // does not count as error. The first failed element ends the test for this type, and later
        // rows do not run.
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const L want = r.formula (x[i], y[i]);
            ASSERT_LE (std::fabs ((L) out[i] - want), r.bound (x[i], y[i], want, eps))
                << "at " << x[i] << ", " << y[i] << ": got " << out[i] << ", formula " << (double) want;
        }
    }
}

// Each output element next to its input, and every function with the output
// written over the input where that is allowed.
TYPED_TEST (APIElementary, OutputMayBeTheInput)
{
    using T = TypeParam;
    // One positive range serves every row, whatever its own limits. Negative values would give the
    // logarithms and powers NaN, which never compares equal to itself and would fail the
    // comparison below.
    const auto x = inputs<T> (0.125, 4, 99, true);
    for (const auto& r : rows())
    {
        // The skips go by row name, and the prefix test catches both vSinCos rows. Renaming a row
        // in the table can therefore bring it back into this test.
        const std::string name = r.name;
        // Two outputs; the input changed by design; steps that read x again
        // after writing out.
        if (name.rfind ("vSinCos", 0) == 0 || name == "vSincD" || name == "vClipWrapII" || name == "vClipMirror")
            continue;
        SCOPED_TRACE (r.name);
        // inPlace starts as a copy of x, so both calls see the same numbers and differ only in
        // where they write. The second input y is never overwritten.
        std::vector<T> apart (x.size()), inPlace (x);
        const auto y = inputs<T> (0.5, 2, 98, true);
        if constexpr (std::is_same_v<T, float>)
        {
            r.f (x.data(), y.data(), apart.data(), (unsigned) x.size());
            r.f (inPlace.data(), y.data(), inPlace.data(), (unsigned) x.size());
        }
        else
        {
            r.d (x.data(), y.data(), apart.data(), (unsigned) x.size());
            r.d (inPlace.data(), y.data(), inPlace.data(), (unsigned) x.size());
        }
        // No tolerance is applied: aliasing must not change any result, not even by one rounding.
        EXPECT_EQ (apart, inPlace);
    }
}

TYPED_TEST (APIElementary, WorkedExamples)
{
    using T = TypeParam;
    using F = void (*) (const T*, T*, unsigned int);
    const T inf = std::numeric_limits<T>::infinity();
    // The function pointer type F selects the overload for T. The wrapping examples follow x - 2 *
    // nearest (x / 2): 3.2 gives 3.2 - 2 * 2 = -0.8. Mirroring takes the magnitude of that and the
    // sign of x, so -1.5 wraps to 0.5 and comes out as -0.5.
    struct Example
    {
        const char* name;
        F f;
        T in, out;
        T tolerance;
    } examples[] = {
        { "vAmpToDecibels", vMRV_vAmpToDecibels, 1, 0, 0 },
        { "vAmpToDecibels", vMRV_vAmpToDecibels, 10, 20, T (2e-5) },
        { "vAmpToDecibels", vMRV_vAmpToDecibels, 0, -inf, 0 },
        { "vDecibelsToAmp", vMRV_vDecibelsToAmp, 20, 10, T (1e-5) },
        { "vDecibelsToAmp", vMRV_vDecibelsToAmp, 0, 1, 0 },
        { "vClipWrapII", vMRV_vClipWrapII, T (1.5), T (-0.5), 0 },
        { "vClipWrapII", vMRV_vClipWrapII, T (0.9), T (0.9), T (1e-6) },
        { "vClipWrapII", vMRV_vClipWrapII, T (3.2), T (-0.8), T (1e-6) },
        { "vClipMirror", vMRV_vClipMirror, T (1.5), T (0.5), 0 },
        { "vClipMirror", vMRV_vClipMirror, T (-1.5), T (-0.5), 0 },
        { "vClipMirror", vMRV_vClipMirror, T (2.5), T (0.5), 0 },
        { "vClipMirror", vMRV_vClipMirror, T (0.5), T (0.5), 0 },
        { "vSineNorm", vMRV_vSineNorm, 0, 0, 0 },
        { "vSineNorm", vMRV_vSineNorm, T (0.25), T (0.5), T (1e-7) },
        { "vSineNorm", vMRV_vSineNorm, T (0.5), 1, 0 },
        { "vSquareNorm", vMRV_vSquareNorm, T (0.1), 0, 0 },
        { "vSquareNorm", vMRV_vSquareNorm, T (0.5), 1, 0 },
        { "vSquareNorm", vMRV_vSquareNorm, T (0.8), 0, 0 },
        { "vTriNorm", vMRV_vTriNorm, 0, 0, 0 },
        { "vTriNorm", vMRV_vTriNorm, T (0.25), T (0.5), 0 },
        { "vTriNorm", vMRV_vTriNorm, T (0.5), 1, 0 },
        { "vLog2", vMRV_vLog2, 8, 3, T (1e-6) },
        { "vExp2", vMRV_vExp2, 3, 8, T (1e-5) },
    };
    for (const auto& e : examples)
    {
        SCOPED_TRACE (::testing::Message() << e.name << " (" << e.in << ")");
        // No example expects 99, so a function that writes nothing fails.
        T out = 99;
        e.f (&e.in, &out, 1);
        // Zero tolerance means equality, which also covers the row that expects minus infinity.
        if (e.tolerance == 0)
            EXPECT_EQ (out, e.out);
        else
            EXPECT_NEAR (out, e.out, e.tolerance);
    }

    T out[3];
    const T phases[] = { T (7.5), T (-7.5), T (0.25) };
    // Only the first two phases are wrapped: 7.5 - 3 * 2 = 1.5, and -7.5 keeps its sign. The third
    // is kept for the triangle below.
    vMRV_vPhaseWrap (phases, T (2), out, 2);
    EXPECT_EQ (out[0], T (1.5));
    EXPECT_EQ (out[1], T (-1.5));
    const T two = 2;
    vMRV_vExpConstBase (T (10), &two, out, 1);
    EXPECT_NEAR (out[0], 100, 1e-4);
    // A triangle of peak 1 and rate 1 is the unit triangle.
    vMRV_vTri (phases + 2, T (1), T (1), out, 1);
    // By the formula in the table, 2 * |round (0.25) - 0.25| = 0.5.
    EXPECT_EQ (out[0], T (0.5));

    // Sinc leaves π·x in x, and 1 where x was 0.
    T sx[] = { 0, T (0.5), 1 };
    vMRV_vSincD (sx, out, 3);
    EXPECT_EQ (out[0], 1);
    EXPECT_EQ (sx[0], 1);
    EXPECT_NEAR (out[1], 2 / std::numbers::pi_v<T>, 1e-6);
    // π rounded to T is not exactly π, so its sine is only close to zero and a tolerance is
    // needed.
    EXPECT_NEAR (out[2], 0, 1e-6);
    EXPECT_EQ (sx[1], T (0.5) * T (std::numbers::pi));

    // Pulses: bias 1 keeps the triangle's halfway split; a larger bias narrows
    // the pulse around the triangle's peak.
    const T x[] = { T (0.2), T (0.3), T (0.5), T (0.7) };
    // The unit triangle at these x is 0.4, 0.6, 1 and 0.6. Bias 1 splits between 0.4 and 0.6; with
    // bias 4 the two 0.6 points drop out and only the peak remains.
    const T bias1[] = { 1, 1, 1, 1 }, bias4[] = { 4, 4, 4, 4 };
    T pulse[4];
    vMRV_vSquareNormBiased (x, pulse, bias1, 4);
    EXPECT_EQ (std::vector<T> (pulse, pulse + 4), (std::vector<T> { 0, 1, 1, 1 }));
    vMRV_vSquareNormBiased (x, pulse, bias4, 4);
    EXPECT_EQ (std::vector<T> (pulse, pulse + 4), (std::vector<T> { 0, 0, 1, 0 }));
}

TEST (APIElementaryDouble, WaveshapeAtanHasSlopeOneAndLimitK)
{
    const double k = 1.5;
    // The tiny inputs probe the slope at the origin, the large ones the approach to k, and both
    // signs appear.
    const std::vector<double> x { 1e-9, -1e-9, 0.3, -2, 1000, -1e6 };
    std::vector<double> out (x.size());
    vMRV_vWaveshapeAtan (x.data(), k, out.data(), (unsigned) x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const L want = 2 * k / pi * std::atan (pi * x[i] / (2 * k));
        EXPECT_NEAR (out[i], (double) want, 4e-16 * std::fabs ((double) want)) << x[i];
        EXPECT_LT (std::fabs (out[i]), k);
    }
    // At 1e-9 the cubic term of the curve is below 1e-27, so the result must match x itself to
    // about 1e-15 relative.
    EXPECT_NEAR (out[0], 1e-9, 1e-24);
    // Input and output are the same variable here. With k = 1 the value is about 1 - 0.0004, just
    // under the limit.
    double one = 1000;
    vMRV_vWaveshapeAtan (&one, 1, &one, 1);
    EXPECT_LT (one, 1);
    EXPECT_GT (one, 0.999);
}

TYPED_TEST (APIElementary, WrapGreaterThanChangesItsInputAndScalars)
{
    using T = TypeParam;
    // With t = 0.5 and c = 1, the input 0.2 has m = 0.5, giving out = 0.2 + 1 - 1 = 0.2 and x =
    // -0.3. The input 0.8 has m = 0.8, giving out = 0.8 + 1 - 1.6 = 0.2 and x = 0.
    T x[] = { T (0.2), T (0.8) };
    T t = T (0.5), c = 1;
    T out[2];
    vMRV_vWrapGreaterThan (x, &t, &c, out, 2);
    EXPECT_NEAR (out[0], T (0.2), 1e-7);
    EXPECT_NEAR (out[1], T (0.2), 1e-7);
    EXPECT_NEAR (x[0], T (-0.3), 1e-7);
    EXPECT_EQ (x[1], 0);
    // c comes back negated while t is unchanged, so a caller that reuses c must set it again; the
    // second half uses fresh scalars.
    EXPECT_EQ (c, -1);
    EXPECT_EQ (t, T (0.5));

    // In general: out = x0 + c - 2m and x = x0 - m with m = max(x0, t).
    const auto x0 = inputs<T> (-4, 4, 7, true);
    // x0 is kept as the reference because the call overwrites xs. Inputs in steps of 1/64 with
    // 0.25 and 1.5 make each sum exact, which is what permits equality below.
    std::vector<T> xs (x0), o (x0.size());
    T tt = T (0.25), cc = T (1.5);
    vMRV_vWrapGreaterThan (xs.data(), &tt, &cc, o.data(), (unsigned) x0.size());
    for (std::size_t i = 0; i < x0.size(); ++i)
    {
        const L m = std::max<L> (x0[i], 0.25L);
        ASSERT_EQ ((L) o[i], x0[i] + 1.5L - 2 * m);
        ASSERT_EQ ((L) xs[i], x0[i] - m);
    }
    EXPECT_EQ (cc, T (-1.5));
}

TYPED_TEST (APIElementary, ZeroCountWritesNothing)
{
    using T = TypeParam;
    const T sentinel = T (-77);
    // The inputs hold the sentinel too and are checked at the end, since vSincD writes to its
    // input as well as its output.
    std::vector<T> a (4, sentinel), b (4, sentinel), c (4, sentinel);
    vMRV_vExp (a.data(), b.data(), 0);
    vMRV_vSinCos (a.data(), b.data(), c.data(), 0);
    vMRV_vAtan2 (a.data(), b.data(), c.data(), 0);
    vMRV_vClipMirror (a.data(), b.data(), 0);
    vMRV_vSquareNormBiased (a.data(), b.data(), c.data(), 0);
    vMRV_vSincD (a.data(), b.data(), 0);
    for (const auto* v : { &a, &b, &c })
        EXPECT_EQ (*v, std::vector<T> (4, sentinel));
}

} // namespace

} // namespace test_api_elementary
