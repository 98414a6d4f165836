#pragma once

// e^x and ln x for per-sample recurrences: loops in which every sample needs
// a few exponentials of values that depend on the previous sample, so the
// work cannot be handed to the block-wise vector functions, and a library
// call per value costs more than the function itself.
//
// Every function is written once for a plain double and once, through the
// same template, for MRVLaneMath::Pair, two doubles in one SSE2 register
// (GCC vector extensions; the baseline x86-64 instruction set). Each lane of
// a Pair goes through exactly the operations of the scalar version, so a
// channel computed alone or next to another gives identical results.
//
// Accuracy, measured against long-double references: exp within 1.5 ulp for
// −708 ≤ x ≤ 709 (0 below, +∞ above); log within 1 ulp for normal x > 0.
// Both propagate NaN. Neither touches errno or the floating-point state.

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace MRVLaneMath
{

using Pair = double __attribute__ ((vector_size (16)));
using PairBits = std::uint64_t __attribute__ ((vector_size (16)));

// The two value types the functions are written for.
template <typename V>
concept Lane = std::is_same_v<V, double> || std::is_same_v<V, Pair>;

// --- the few operations whose spelling differs between the two types -------

inline std::uint64_t toBits (double x) { return std::bit_cast<std::uint64_t> (x); }
inline PairBits toBits (Pair x) { return (PairBits) x; }
inline double fromBits (std::uint64_t b) { return std::bit_cast<double> (b); }
inline Pair fromBits (PairBits b) { return (Pair) b; }

template <typename V>
inline V splat (double x)
{
    if constexpr (std::is_same_v<V, Pair>)
        return Pair { x, x };
    else
        return x;
}

template <typename V, typename Bits>
inline V gather (const double* table, Bits index)
{
    if constexpr (std::is_same_v<V, Pair>)
        return Pair { table[index[0]], table[index[1]] };
    else
        return table[index];
}

// m ? a : b, lane by lane; m is a comparison result of the same type family.
template <typename M, typename V>
inline V select (M m, V a, V b)
{
    return m ? a : b;
}

template <typename V>
inline V min (V a, V b)
{
    return a < b ? a : b;
}

template <typename V>
inline V max (V a, V b)
{
    return a > b ? a : b;
}

// True when any lane of a comparison result is set.
inline bool any (bool m) { return m; }
template <typename M>
inline bool any (M m)
{
    return (m[0] | m[1]) != 0;
}

// --- e^x ---------------------------------------------------------------------

// 2^(j/64), j = 0 … 63, each rounded to the nearest double.
alignas (64) inline constexpr double kExp2Sixtyfourths[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0, 0x1.0b5586cf9890fp+0,
    0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0, 0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0,
    0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0, 0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0,
    0x1.2d285a6e4030bp+0, 0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0, 0x1.4bfdad5362a27p+0,
    0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0, 0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0,
    0x1.6247eb03a5585p+0, 0x1.6623882552225p+0, 0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0,
    0x1.75feb564267c9p+0, 0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0, 0x1.9c49182a3f090p+0,
    0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0, 0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0,
    0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0, 0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0,
    0x1.d072d4a07897cp+0, 0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
};

// e^x = 2^m · 2^(j/64) · e^r with x = (64m + j)·ln2/64 + r, |r| ≤ ln2/128:
// the table gives 2^(j/64), a degree-5 Taylor polynomial e^r (its remainder
// r^6/720 is below 2^-54), the exponent field 2^m. No division and no
// branch, so two exponentials in a row cost little more than one latency.
template <Lane V>
inline V exp (V x)
{
    constexpr double kLowest = -708.0; // e^-708 is still a normal double
    constexpr double kHighest = 709.0;
    constexpr double kRound = 0x1.8p52;                 // adding it rounds to an integer in the low mantissa bits
    constexpr double kStepsPerUnit = 92.33248261689366; // 64 / ln 2
    constexpr double kStepHigh = 6.93147180369123816490e-01 / 64; // ln 2 / 64 in two parts: the high
    constexpr double kStepLow = 1.90821492927058770002e-10 / 64;  // part has 21 trailing zero bits
    constexpr std::uint64_t kBias = 1023 * 64;                    // keeps the step count positive down to x = −708

    const V clamped = min (max (x, splat<V> (kLowest)), splat<V> (kHighest));
    const V shifted = clamped * kStepsPerUnit + kRound;
    const V steps = shifted - kRound;
    const V r = (clamped - steps * kStepHigh) - steps * kStepLow;
    const auto biased = toBits (shifted) - toBits (splat<V> (kRound)) + kBias;
    const V scale = fromBits ((biased >> 6) << 52);
    const V table = gather<V> (kExp2Sixtyfourths, biased & 63);

    // e^r − 1, added to the table value last so that its rounding stays small.
    const V r2 = r * r;
    const V q = r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0 + r * (1.0 / 120.0)));
    V y = (table + table * q) * scale;
    y = select (x < kLowest, splat<V> (0.0), y);
    y = select (x > kHighest, splat<V> (std::numeric_limits<double>::infinity()), y);
    return select (x != x, x, y);
}

// --- ln x --------------------------------------------------------------------

// ln x = k·ln 2 + ln m with m in [√½, √2): ln m from s = f/(2 + f), f = m − 1,
// through the odd series of ln((1 + s)/(1 − s)) as a minimax polynomial in
// s² (the coefficients of the long-standing freely distributable C library
// logarithm), the k·ln 2 term added in two parts.
template <Lane V>
inline V log (V x)
{
    constexpr double kLn2High = 6.93147180369123816490e-01;
    constexpr double kLn2Low = 1.90821492927058770002e-10;
    constexpr double kLg1 = 6.666666666666735130e-01, kLg2 = 3.999999999940941908e-01, kLg3 = 2.857142874366239149e-01,
                     kLg4 = 2.222219843214978396e-01, kLg5 = 1.818357216161805012e-01, kLg6 = 1.531383769920937332e-01,
                     kLg7 = 1.479819860511658591e-01;
    constexpr std::uint64_t kMantissa = 0x000fffffffffffffull;
    constexpr std::uint64_t kOne = 0x3ff0000000000000ull;   // 1.0
    constexpr std::uint64_t kTwo52 = 0x4330000000000000ull; // 2^52

    const auto bits = toBits (x);
    // The biased exponent e as a double: the bits of 2^52 + e, less 2^52.
    V k = fromBits ((bits >> 52) | kTwo52) - (0x1p52 + 1023.0);
    V m = fromBits ((bits & kMantissa) | kOne);
    const auto big = m > 1.4142135623730951;
    m = select (big, m * 0.5, m);
    k = select (big, k + 1.0, k);

    const V f = m - 1.0;
    const V s = f / (2.0 + f);
    const V z = s * s;
    const V w = z * z;
    const V t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
    const V t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
    const V R = t2 + t1;
    const V halfSquare = 0.5 * f * f;
    const V y = k * kLn2High - ((halfSquare - (s * (halfSquare + R) + k * kLn2Low)) - f);
    return select (x != x, x, y);
}

} // namespace MRVLaneMath
