// The vForce routines of every implementation this processor runs, against
// the long double C library: error in ulps over the whole input range
// (random bit patterns, so every exponent is visited) and over each
// function's working interval, special values as the C library gives them,
// every length around the vector width, and outputs that are the input.

#include "platform/accelerate/vForce.h"

#include "platform/cpu/MRVCPUDetect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace test_vForce
{

using namespace accelerate;

namespace
{

// The names serve both as trace labels and as the compared values in the choice test, so a
// mismatch prints a readable name instead of an enumerator's number. A value outside the four
// enumerators gives "?", and two such values would compare equal there.
const char* nameOf (vForceBuild b)
{
    switch (b)
    {
        case vForceBuild::Scalar: return "Scalar";
        case vForceBuild::SSE41: return "SSE41";
        case vForceBuild::AVX2FMA: return "AVX2FMA";
        case vForceBuild::AVX512F: return "AVX512F";
    }
    return "?";
}

// Runs body once per implementation this processor has, restoring the
// processor's best one afterwards.
void forEachBuild (const std::function<void (vForceBuild)>& body)
{
    // Read before the loop, because each successful selection below replaces the active build.
    const vForceBuild best = vForce_activeBuild();
    for (auto b : { vForceBuild::Scalar, vForceBuild::SSE41, vForceBuild::AVX2FMA, vForceBuild::AVX512F })
    {
        // A refused build is reported and passed over rather than failed, so the suite can pass on
        // a processor without the wider instruction sets.
        if (! vForce_selectBuild (b))
        {
            std::printf ("  [vForce build %s not supported here, skipped]\n", nameOf (b));
            continue;
        }
        // Every failure inside body carries the build's name. A fatal ASSERT in body returns from
        // body alone, so the remaining builds still run and the restore after the loop is still
        // reached.
        SCOPED_TRACE (nameOf (b));
        body (b);
    }
    vForce_selectBuild (best);
}

// The level is chosen from the same processor description as the kernel
// builds: a unit never runs where the kernel dispatcher would not run the
// kernel build of that instruction-set level.
TEST (VForceChoice, FollowsTheKernelDispatchersLevelAndFMA)
{
    struct Row
    {
        int level;
        bool fma;
        vForceBuild build;
    };
    // The pairs sit on both sides of each switch. FMA at level 7 is not enough for AVX2FMA, and
    // level 8 needs the flag as well. Level 9 without FMA drops all the way to SSE41, not to
    // AVX2FMA.
    const Row rows[] = {
        { 0, false, vForceBuild::Scalar }, { 4, false, vForceBuild::Scalar }, { 5, false, vForceBuild::SSE41 },
        { 6, false, vForceBuild::SSE41 },  { 7, true, vForceBuild::SSE41 },   { 8, false, vForceBuild::SSE41 },
        { 8, true, vForceBuild::AVX2FMA }, { 9, false, vForceBuild::SSE41 },  { 9, true, vForceBuild::AVX512F },
    };
    for (const Row& r : rows)
        EXPECT_STREQ (nameOf (r.build), nameOf (vForce_bestBuildFor (r.level, r.fma)))
            << "level " << r.level << (r.fma ? " with" : " without") << " FMA3";

    // Now the real processor's values. The active build must equal the best one on entry, so this
    // check relies on any earlier test having restored the selection.
    const vForceBuild here = vForce_bestBuildFor (MRVCPUDetect::instrset_detect(), MRVCPUDetect::hasFMA3());
    EXPECT_STREQ (nameOf (here), nameOf (vForce_activeBuild()));
    for (auto b : { vForceBuild::SSE41, vForceBuild::AVX2FMA, vForceBuild::AVX512F })
    {
        // Compares enumerators by value, so their declaration must stay in ascending order of
        // instruction set. With AVX2FMA as the best, SSE41 and AVX2FMA must be accepted and
        // AVX512F refused.
        const bool runnable = b <= here;
        EXPECT_EQ (runnable, vForce_selectBuild (b)) << nameOf (b);
    }
    // The loop has changed the selection, and later tests expect to start from the best build.
    vForce_selectBuild (here);
}

// Distance of got from the exact value ref in units of T's last place at
// ref's magnitude (the spacing of subnormals below the normal range). A
// reference beyond T's range must come out as the infinity it rounds to.
template <typename T>
long double ulpError (T got, long double ref)
{
    // INFINITY stands for "wrong in kind" and exceeds any finite limit. For a NaN reference any
    // NaN is accepted, whatever its sign or payload.
    if (std::isnan (ref)) return std::isnan (got) ? 0 : INFINITY;
    // Rounding to T decides whether the reference overflows. For float, exp(89) is about 4.5e38,
    // above the largest finite value of about 3.4e38, so only +infinity scores 0 and the largest
    // finite float does not.
    const T rounded = (T) ref;
    if (std::isinf (rounded)) return got == rounded ? 0 : INFINITY;
    if (std::isnan (got) || std::isinf (got)) return INFINITY;
    const long double mag = std::fabs (ref);
    // For float there are 24 digits, so at a reference of 1.5 (ilogb 0) one ulp is 2^-23. The
    // subnormal branch also takes a reference of zero, for which ilogb has no usable exponent.
    const int digits = std::numeric_limits<T>::digits;
    const long double ulp = mag < (long double) std::numeric_limits<T>::min()
                                ? (long double) std::numeric_limits<T>::denorm_min()
                                : std::ldexp (1.0L, std::ilogb (mag) - digits + 1);
    // The reference is not rounded to T first, so even a correctly rounded result can score up to
    // 0.5 ulp.
    return std::fabs ((long double) got - ref) / ulp;
}

// Takes one 64-bit draw per value for either type; float keeps the low 32 bits. Infinities and NaN
// can come out, so callers must filter them. Only 4-byte and 8-byte types fit the two branches.
template <typename T>
T fromBits (std::mt19937_64& rng)
{
    if constexpr (sizeof (T) == 4)
    {
        const auto bits = (std::uint32_t) rng();
        T v;
        // memcpy reinterprets the bits without breaking the aliasing rules, which a pointer cast
        // would do.
        std::memcpy (&v, &bits, 4);
        return v;
    }
    else
    {
        const std::uint64_t bits = rng();
        T v;
        std::memcpy (&v, &bits, 8);
        return v;
    }
}

// Finite values with uniformly random bit patterns: every exponent and both
// signs equally often.
template <typename T>
std::vector<T> wholeRange (std::size_t n, std::uint64_t seed, bool positiveOnly = false)
{
    // A fixed seed makes a failure repeatable from run to run.
    std::mt19937_64 rng (seed);
    std::vector<T> v;
    while (v.size() < n)
    {
        T x = fromBits<T> (rng);
        // Patterns with an all-ones exponent are infinities or NaN: 1 in 256 for float, 1 in 2048
        // for double. They are drawn again rather than counted, so the result holds exactly n
        // values.
        if (! std::isfinite (x)) continue;
        v.push_back (positiveOnly ? std::fabs (x) : x);
    }
    return v;
}

// Spreads samples evenly by value, where wholeRange spreads them evenly by exponent. Random bit
// patterns land mostly on very small or very large magnitudes, so a function's working interval
// would otherwise get few samples.
template <typename T>
std::vector<T> uniform (std::size_t n, std::uint64_t seed, T lo, T hi)
{
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<T> d (lo, hi);
    std::vector<T> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

// The elements of a come first, then those of b. Two-argument cases depend on that order to keep
// their operands paired, half against half.
template <typename T>
std::vector<T> concat (std::vector<T> a, const std::vector<T>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Values within a few thousand ulps of each given point, both signs, the
// points themselves included: where a routine switches between argument
// reductions, an off-by-one in the switch shows as an error there only.
template <typename T>
std::vector<T> around (std::initializer_list<T> points)
{
    // Each point yields 4001 values per sign: itself and 2000 neighbours on either side.
    std::vector<T> v;
    for (const T p : points)
        for (const T sign : { T (1), T (-1) })
        {
            T below = sign * p, above = sign * p;
            v.push_back (below);
            for (int i = 0; i < 2000; ++i)
            {
                // One walk heads for zero and the other for the infinity of the same sign, so the
                // negative pass visits exactly the mirrored magnitudes of the positive one.
                below = std::nextafter (below, T (0));
                above = std::nextafter (above, sign * std::numeric_limits<T>::infinity());
                v.push_back (below);
                v.push_back (above);
            }
        }
    return v;
}

constexpr std::size_t kSamples = 20000;
// The routines promise 1 ulp; the slack covers the long double reference.
constexpr long double kMaxUlp = 1.0L + 1.0L / 256;

// One accuracy case. The reference is a plain function pointer, so the lambdas that fill it must
// not capture anything.
template <typename T>
struct Unary
{
    const char* name;
    void (*routine) (T*, const T*, const int*);
    long double (*reference) (long double);
    std::vector<T> inputs;
};

// Both operand vectors must have the same length, since the test takes the element count from
// first alone.
template <typename T>
struct Binary
{
    const char* name;
    void (*routine) (T*, const T*, const T*, const int*);
    long double (*reference) (long double, long double); // of (first, second) as the routine takes them
    std::vector<T> first, second;
};

// Declared without a body, so instantiating the tests for a type other than the two specialised
// below fails to compile.
template <typename T>
struct Routines;

template <>
struct Routines<float>
{
    static constexpr auto exp = vvexpf;
    static constexpr auto log = vvlogf;
    static constexpr auto pow = vvpowf;
    static constexpr auto sin = vvsinf;
    static constexpr auto cos = vvcosf;
    static constexpr auto sincos = vvsincosf;
    static constexpr auto atan = vvatanf;
    static constexpr auto atan2 = vvatan2f;
    static constexpr auto floor = vvfloorf;
    static constexpr auto nint = vvnintf;
    static constexpr auto sqrt = vvsqrtf;
    static constexpr auto rsqrt = vvrsqrtf;
    static constexpr auto copysign = vvcopysignf;
    // These bounds go slightly past both ends of float's range: exp(-104) is about 6.8e-46, less
    // than half the smallest subnormal, and rounds to 0, while results above about exp(88.72)
    // overflow to infinity.
    static constexpr float expLo = -104.0f, expHi = 89.0f;
};

template <>
struct Routines<double>
{
    static constexpr auto exp = vvexp;
    static constexpr auto log = vvlog;
    static constexpr auto pow = vvpow;
    static constexpr auto sin = vvsin;
    static constexpr auto cos = vvcos;
    static constexpr auto sincos = vvsincos;
    static constexpr auto atan = vvatan;
    static constexpr auto atan2 = vvatan2;
    static constexpr auto floor = vvfloor;
    static constexpr auto nint = vvnint;
    static constexpr auto sqrt = vvsqrt;
    static constexpr auto rsqrt = vvrsqrt;
    static constexpr auto copysign = vvcopysign;
    // These bounds stay just inside double's range: exp(-745) still rounds to the smallest
    // subnormal, and overflow begins near 709.78.
    static constexpr double expLo = -745.0, expHi = 709.7;
};

// Exponents that keep base^exponent inside T's range, so the test measures
// accuracy rather than overflow.
template <typename T>
std::vector<T> exponentsInRange (const std::vector<T>& bases, std::uint64_t seed)
{
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<long double> d (-1, 1);
    // The limit on the result's base-2 exponent: 127 for float, 1023 for double.
    const long double maxLog2 = std::numeric_limits<T>::max_exponent - 1;
    std::vector<T> e (bases.size());
    for (std::size_t i = 0; i < bases.size(); ++i)
    {
        // The result's base-2 exponent is e * log2(base), so |e| is capped at maxLog2 / l2. For a
        // float base of 8, l2 is 3 and |e| stays within about 42.3. Bases within a factor of two
        // of 1 would allow huge exponents, so they are capped at 64. A zero base gives an infinite
        // l2 and therefore a zero exponent.
        const long double l2 = std::fabs (std::log2 ((long double) bases[i]));
        e[i] = (T) (d (rng) * (l2 > 1 ? maxLog2 / l2 : 64));
    }
    return e;
}

template <typename T>
std::vector<Unary<T>> unaryCases()
{
    using R = Routines<T>;
    // These two sample sets are shared by several cases. log, sqrt and rsqrt take the positive
    // one, because negative inputs would only test for NaN.
    const std::vector<T> all = wholeRange<T> (kSamples, 1);
    const std::vector<T> positive = wholeRange<T> (kSamples, 2, true);
    return {
        { "exp", R::exp, [] (long double x) { return std::exp (x); },
          concat (all, uniform<T> (kSamples, 3, R::expLo, R::expHi)) },
        { "log", R::log, [] (long double x) { return std::log (x); },
          concat (positive, uniform<T> (kSamples, 4, T (0.25), T (4))) },
        { "sin", R::sin, [] (long double x) { return std::sin (x); },
          concat (all, uniform<T> (kSamples, 5, T (-20), T (20))) },
        { "cos", R::cos, [] (long double x) { return std::cos (x); },
          concat (all, uniform<T> (kSamples, 6, T (-20), T (20))) },
        { "atan", R::atan, [] (long double x) { return std::atan (x); },
          concat (all, uniform<T> (kSamples, 7, T (-4), T (4))) },
        // The double arc tangent reduces |x| differently below and above
        // 7/16, 11/16, 19/16 and 39/16.
        { "atan, around its reduction points", R::atan, [] (long double x) { return std::atan (x); },
          around<T> ({ T (7) / 16, T (11) / 16, T (19) / 16, T (39) / 16, T (1), T (0.5), T (1.5) }) },
        { "floor", R::floor, [] (long double x) { return std::floor (x); },
          concat (all, uniform<T> (kSamples, 8, T (-100), T (100))) },
        { "nint", R::nint, [] (long double x) { return std::nearbyint (x); },
          concat (all, uniform<T> (kSamples, 9, T (-100), T (100))) },
        { "sqrt", R::sqrt, [] (long double x) { return std::sqrt (x); }, positive },
        { "rsqrt", R::rsqrt, [] (long double x) { return 1.0L / std::sqrt (x); }, positive },
    };
}

template <typename T>
std::vector<Binary<T>> binaryCases()
{
    using R = Routines<T>;
    // Wide-ranging bases come first, then bases from 0 to 4. exponentsInRange returns one exponent
    // per base in the same order, so the two vectors must be passed on together and unshuffled.
    const std::vector<T> bases = concat (wholeRange<T> (kSamples, 10, true), uniform<T> (kSamples, 11, T (0), T (4)));
    // The whole-range pow case also draws negative bases and extreme exponents, so NaN, infinite
    // and vanishing references occur there, which the first pow case is built to avoid. For atan2
    // both operands join their halves in the same order, pairing wide values with wide and
    // moderate with moderate.
    return {
        // vvpow takes the exponent first.
        { "pow", R::pow, [] (long double e, long double b) { return std::pow (b, e); }, exponentsInRange (bases, 12),
          bases },
        { "pow, whole range", R::pow, [] (long double e, long double b) { return std::pow (b, e); },
          wholeRange<T> (kSamples, 13), wholeRange<T> (kSamples, 14) },
        { "atan2", R::atan2, [] (long double a, long double b) { return std::atan2 (a, b); },
          concat (wholeRange<T> (kSamples, 15), uniform<T> (kSamples, 16, T (-2), T (2))),
          concat (wholeRange<T> (kSamples, 17), uniform<T> (kSamples, 18, T (-2), T (2))) },
    };
}

template <typename T>
class VForce : public ::testing::Test
{};

using RealTypes = ::testing::Types<float, double>;
// Each TYPED_TEST below is instantiated once for float and once for double, with TypeParam naming
// the type.
TYPED_TEST_SUITE (VForce, RealTypes);

TYPED_TEST (VForce, WithinOneUlpOverTheWholeRange)
{
    using T = TypeParam;
    const auto unary = unaryCases<T>();
    const auto binary = binaryCases<T>();

    // References once; every build is held against the same ones.
    std::vector<std::vector<long double>> unaryRef, binaryRef;
    // Inputs are already of type T and widen to long double without change, so the reference sees
    // exactly the argument the routine gets.
    for (const auto& c : unary)
    {
        std::vector<long double> r (c.inputs.size());
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = c.reference (c.inputs[i]);
        unaryRef.push_back (r);
    }
    for (const auto& c : binary)
    {
        std::vector<long double> r (c.first.size());
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = c.reference (c.first[i], c.second[i]);
        binaryRef.push_back (r);
    }

    // The build argument is unused because forEachBuild has already selected and traced it.
    forEachBuild ([&] (vForceBuild) {
        for (std::size_t k = 0; k < unary.size(); ++k)
        {
            const auto& c = unary[k];
            std::vector<T> out (c.inputs.size());
            const int n = (int) out.size();
            c.routine (out.data(), c.inputs.data(), &n);
            long double worst = 0;
            // Remembers where the largest error occurred, so a case reports one failure with its
            // worst input instead of thousands of lines.
            std::size_t at = 0;
            for (std::size_t i = 0; i < out.size(); ++i)
                if (const long double e = ulpError (out[i], unaryRef[k][i]); ! (e <= worst)) worst = e, at = i;
            EXPECT_LE (worst, kMaxUlp) << c.name << " of " << c.inputs[at] << " gave " << out[at];
        }
        for (std::size_t k = 0; k < binary.size(); ++k)
        {
            const auto& c = binary[k];
            std::vector<T> out (c.first.size());
            const int n = (int) out.size();
            c.routine (out.data(), c.first.data(), c.second.data(), &n);
            long double worst = 0;
            std::size_t at = 0;
            for (std::size_t i = 0; i < out.size(); ++i)
                if (const long double e = ulpError (out[i], binaryRef[k][i]); ! (e <= worst)) worst = e, at = i;
            EXPECT_LE (worst, kMaxUlp) << c.name << " of " << c.first[at] << ", " << c.second[at] << " gave "
                                       << out[at];
        }

        // sincos gives what sin and cos give on their own.
        const std::vector<T> x = concat (wholeRange<T> (kSamples, 19), uniform<T> (kSamples, 20, T (-7), T (7)));
        std::vector<T> s (x.size()), c (x.size());
        const int n = (int) x.size();
        // The sine output comes first, then the cosine, then the input. Both are held against the
        // long double library, not against the bits of the separate sin and cos routines, so a
        // difference within the limit is allowed.
        Routines<T>::sincos (s.data(), c.data(), x.data(), &n);
        long double worst = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            worst = std::fmax (worst, std::fmax (ulpError (s[i], std::sin ((long double) x[i])),
                                                 ulpError (c[i], std::cos ((long double) x[i]))));
        EXPECT_LE (worst, kMaxUlp) << "sincos";
    });
}

// Exact bit patterns of the C library (signed zeros, infinities, NaN) at the
// special points of each function.
TYPED_TEST (VForce, SpecialValuesAsTheCLibraryGivesThem)
{
    using T = TypeParam;
    using R = Routines<T>;
    using L = std::numeric_limits<T>;
    // Eighteen values. The halves are ties for nint, which nearbyint rounds to even in the default
    // mode: -2.5 gives -2, and -0.5 gives -0, whose sign is checked.
    const std::vector<T> specials = {
        T (0),   T (-0.0), L::infinity(),   -L::infinity(),   L::quiet_NaN(), T (1),    T (-1),    T (0.5), T (-0.5),
        T (1.5), T (-2.5), L::denorm_min(), -L::denorm_min(), L::min(),       L::max(), -L::max(), T (2),   T (-3)
    };
    // == treats 0 and -0 as equal, hence the extra sign test. Any two NaNs match, since == would
    // reject them.
    const auto same = [] (T a, T b) {
        return (std::isnan (a) && std::isnan (b)) || (a == b && std::signbit (a) == std::signbit (b));
    };
    struct U
    {
        const char* name;
        void (*routine) (T*, const T*, const int*);
        T (*c) (T);
    };
    // Expected values come from the C library in T itself, not in long double. For rsqrt of -0
    // that means -infinity, because sqrt(-0) is -0 and the division keeps the sign.
    const U unary[] = {
        { "exp", R::exp, [] (T v) { return std::exp (v); } },
        { "log", R::log, [] (T v) { return std::log (v); } },
        { "sin", R::sin, [] (T v) { return std::sin (v); } },
        { "cos", R::cos, [] (T v) { return std::cos (v); } },
        { "atan", R::atan, [] (T v) { return std::atan (v); } },
        { "floor", R::floor, [] (T v) { return std::floor (v); } },
        { "nint", R::nint, [] (T v) { return std::nearbyint (v); } },
        { "sqrt", R::sqrt, [] (T v) { return std::sqrt (v); } },
        { "rsqrt", R::rsqrt, [] (T v) { return T (1) / std::sqrt (v); } },
    };
    struct B
    {
        const char* name;
        void (*routine) (T*, const T*, const T*, const int*);
        T (*c) (T, T);
    };
    // The pow lambda swaps its parameters because the routine takes the exponent first; the other
    // two pass theirs straight through.
    const B binary[] = {
        { "pow", R::pow, [] (T e, T b) { return std::pow (b, e); } },
        { "atan2", R::atan2, [] (T a, T b) { return std::atan2 (a, b); } },
        { "copysign", R::copysign, [] (T m, T s) { return std::copysign (m, s); } },
    };
    // Every ordered pair of specials, 18 * 18 = 324, so each value meets each other one in both
    // positions.
    std::vector<T> a, b;
    for (T u : specials)
        for (T v : specials)
            a.push_back (u), b.push_back (v);
    const int n = (int) a.size();

    forEachBuild ([&] (vForceBuild) {
        std::vector<T> out (specials.size());
        const int m = (int) specials.size();
        for (const auto& u : unary)
        {
            u.routine (out.data(), specials.data(), &m);
            for (std::size_t i = 0; i < specials.size(); ++i)
            {
                // Zeros, infinities and NaN always reach the exact comparison. A finite nonzero
                // value skips it when within the limit; one further off falls through and fails
                // there.
                const T want = u.c (specials[i]);
                // Values inside the range are held to 1 ulp by the test above;
                // here only the exact special results count.
                if (std::isfinite (want) && want != 0 && ulpError (out[i], (long double) want) <= kMaxUlp) continue;
                EXPECT_TRUE (same (out[i], want))
                    << u.name << " (" << specials[i] << ") gave " << out[i] << ", C library " << want;
            }
        }
        std::vector<T> out2 (a.size());
        for (const auto& f : binary)
        {
            f.routine (out2.data(), a.data(), b.data(), &n);
            for (std::size_t i = 0; i < a.size(); ++i)
            {
                // The same rule for pairs. atan2(0, -1) is pi and may be within the limit, while
                // atan2(-0, 1) must be -0 with its sign.
                const T want = f.c (a[i], b[i]);
                if (std::isfinite (want) && want != 0 && ulpError (out2[i], (long double) want) <= kMaxUlp) continue;
                EXPECT_TRUE (same (out2[i], want))
                    << f.name << " (" << a[i] << ", " << b[i] << ") gave " << out2[i] << ", C library " << want;
            }
        }
    });
}

// Lengths around the widest vector (16 floats) with guard elements on both
// sides, and the output written over the input.
TYPED_TEST (VForce, EveryLengthTouchesExactlyItsElementsAndMayWorkInPlace)
{
    using T = TypeParam;
    using R = Routines<T>;
    // Exactly representable in float, and not a value these routines could produce from the inputs
    // below, so a changed guard shows a stray write.
    const T guard = T (-12345);
    forEachBuild ([&] (vForceBuild) {
        // 37 is two vectors of 16 floats with 5 left over, or four of 8 doubles with 5 left over.
        // A length of 0 must write nothing.
        for (int n = 0; n <= 37; ++n)
        {
            SCOPED_TRACE (n);
            // Slot 0 and slot n + 1 are guards, and the data begins at index 1. At n = 0 the two
            // guards are adjacent.
            std::vector<T> x (n + 2, guard), y (n + 2, guard), z (n + 2, guard);
            for (int i = 0; i < n; ++i)
                x[i + 1] = T (0.1) * T (i + 1);
            // sincos then overwrites y, so exp's values are not checked here; only its writes
            // outside the range would show, in the guard test below.
            R::exp (y.data() + 1, x.data() + 1, &n);
            R::sincos (y.data() + 1, z.data() + 1, x.data() + 1, &n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_LE (ulpError (y[i + 1], std::sin ((long double) x[i + 1])), kMaxUlp);
                ASSERT_LE (ulpError (z[i + 1], std::cos ((long double) x[i + 1])), kMaxUlp);
            }
            for (auto* v : { &y, &z })
            {
                EXPECT_EQ ((*v)[0], guard);
                EXPECT_EQ ((*v)[n + 1], guard);
            }

            // The copy brings the guards along. x stays intact as the exponent and as the source
            // of the reference, so each result should be x to the power x.
            std::vector<T> p = x;
            R::pow (p.data() + 1, x.data() + 1, p.data() + 1, &n); // base overwritten by the result
            for (int i = 0; i < n; ++i)
                ASSERT_LE (ulpError (p[i + 1], std::pow ((long double) x[i + 1], (long double) x[i + 1])), kMaxUlp);
            EXPECT_EQ (p[0], guard);
            EXPECT_EQ (p[n + 1], guard);

            R::log (x.data() + 1, x.data() + 1, &n); // in place
            // The input is gone, so it is rebuilt with the same T arithmetic that filled it. At i
            // = 9 the product rounds to exactly 1 and the reference is 0; ulpError then counts in
            // smallest subnormals, so the result must be practically zero.
            for (int i = 0; i < n; ++i)
                ASSERT_LE (ulpError (x[i + 1], std::log ((long double) (T (0.1) * T (i + 1)))), kMaxUlp);
        }
        // A negative count must behave like an empty one. Only a single element stands behind the
        // pointer, and it must keep its value.
        const int negative = -3;
        T untouched = guard;
        R::exp (&untouched, &untouched, &negative);
        EXPECT_EQ (untouched, guard);
    });
}

} // namespace

} // namespace test_vForce
