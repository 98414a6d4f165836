#pragma once

// e^x and ln x for per-sample recurrences: loops in which every sample needs
// a few exponentials of values that depend on the previous sample, so the
// work cannot be handed to the block-wise vector functions, and a library
// call per value costs more than the function itself. What counts there is
// the latency of one evaluation, so both are short chains of independent
// steps around a table lookup, without division and without branches.
//
// Every function is written once, as a template over the lane type: a plain
// double, MRVLaneMath::Pair (two doubles in one SSE2 register, the baseline
// x86-64 instruction set) or, in code compiled for AVX2, MRVLaneMath::Quad
// (four doubles), all GCC vector extensions. Each lane goes through exactly
// the operations of the scalar version, so a value computed in any lane
// gives the same result.
//
// A unit compiled for another instruction set (and possibly with fused
// multiply-adds) gets its own copies: the contents sit in an inline
// namespace named after the instruction set, so the copies never stand in
// for one another at link time.
//
// Accuracy, measured against long-double references: exp within 1.5 ulp for
// −708 ≤ x ≤ 709 (0 below, +∞ above); log within 2 ulp for normal x > 0.
// Both propagate NaN and touch neither errno nor the floating-point state.
// The tables come from make_lane_math_tables.py in this folder.

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace MRVLaneMath
{
#if defined(__AVX2__) && defined(__FMA__)
inline namespace avx2fma
{
#else
inline namespace baseline
{
#endif

using Pair = double __attribute__ ((vector_size (16)));
using PairBits = std::uint64_t __attribute__ ((vector_size (16)));
#if defined(__AVX__)
using Quad = double __attribute__ ((vector_size (32)));
using QuadBits = std::uint64_t __attribute__ ((vector_size (32)));
#endif

// The value types the functions are written for.
template <typename V>
concept Lane = std::is_same_v<V, double> || std::is_same_v<V, Pair>
#if defined(__AVX__)
    || std::is_same_v<V, Quad>
#endif
    ;

// --- the few operations whose spelling differs between the two types -------

inline std::uint64_t toBits (double x) { return std::bit_cast<std::uint64_t> (x); }
inline PairBits toBits (Pair x) { return (PairBits) x; }
#if defined(__AVX__)
inline QuadBits toBits (Quad x) { return (QuadBits) x; }
inline Quad fromBits (QuadBits b) { return (Quad) b; }
#endif
inline double fromBits (std::uint64_t b) { return std::bit_cast<double> (b); }
inline Pair fromBits (PairBits b) { return (Pair) b; }

template <typename V>
inline V splat (double x)
{
    if constexpr (std::is_same_v<V, Pair>) return Pair { x, x };
#if defined(__AVX__)
    else if constexpr (std::is_same_v<V, Quad>)
        return Quad { x, x, x, x };
#endif
    else
        return x;
}

// table[index], lane by lane.
template <typename T, typename Bits>
inline auto gather (const T* table, Bits index)
{
    if constexpr (std::is_same_v<Bits, PairBits>)
    {
        if constexpr (std::is_same_v<T, double>)
            return Pair { table[index[0]], table[index[1]] };
        else
            return PairBits { table[index[0]], table[index[1]] };
    }
#if defined(__AVX__)
    else if constexpr (std::is_same_v<Bits, QuadBits>)
    {
        if constexpr (std::is_same_v<T, double>)
            return Quad { table[index[0]], table[index[1]], table[index[2]], table[index[3]] };
        else
            return QuadBits { table[index[0]], table[index[1]], table[index[2]], table[index[3]] };
    }
#endif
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

// True when any, or every, lane of a comparison result is set.
inline bool any (bool m) { return m; }
template <typename M>
inline bool any (M m)
{
    if constexpr (sizeof (M) == 32)
        return (m[0] | m[1] | m[2] | m[3]) != 0;
    else
        return (m[0] | m[1]) != 0;
}
inline bool all (bool m) { return m; }
template <typename M>
inline bool all (M m)
{
    if constexpr (sizeof (M) == 32)
        return (m[0] & m[1] & m[2] & m[3]) != 0;
    else
        return (m[0] & m[1]) != 0;
}

// exp's result outside its working range: 0 below, +∞ above, NaN for NaN.
template <Lane V>
inline V outside (V x)
{
    const V inf = splat<V> (std::numeric_limits<double>::infinity());
    return select (x != x, x, select (x > 0.0, inf, splat<V> (0.0)));
}

// --- e^x ---------------------------------------------------------------------

// For j = 0 … 127 the bits of 2^(j/128) (rounded to nearest) less j << 45:
// adding k << 45 for any step count k = 128m + j gives the bits of
// 2^m · 2^(j/128) in one integer addition.
alignas (64) inline constexpr std::uint64_t kExpTable[128] = {
    0x3ff0000000000000ull, 0x3feff63da9fb3335ull, 0x3fefec9a3e778061ull, 0x3fefe315e86e7f85ull, 0x3fefd9b0d3158574ull,
    0x3fefd06b29ddf6deull, 0x3fefc74518759bc8ull, 0x3fefbe3ecac6f383ull, 0x3fefb5586cf9890full, 0x3fefac922b7247f7ull,
    0x3fefa3ec32d3d1a2ull, 0x3fef9b66affed31bull, 0x3fef9301d0125b51ull, 0x3fef8abdc06c31ccull, 0x3fef829aaea92de0ull,
    0x3fef7a98c8a58e51ull, 0x3fef72b83c7d517bull, 0x3fef6af9388c8deaull, 0x3fef635beb6fcb75ull, 0x3fef5be084045cd4ull,
    0x3fef54873168b9aaull, 0x3fef4d5022fcd91dull, 0x3fef463b88628cd6ull, 0x3fef3f49917ddc96ull, 0x3fef387a6e756238ull,
    0x3fef31ce4fb2a63full, 0x3fef2b4565e27cddull, 0x3fef24dfe1f56381ull, 0x3fef1e9df51fdee1ull, 0x3fef187fd0dad990ull,
    0x3fef1285a6e4030bull, 0x3fef0cafa93e2f56ull, 0x3fef06fe0a31b715ull, 0x3fef0170fc4cd831ull, 0x3feefc08b26416ffull,
    0x3feef6c55f929ff1ull, 0x3feef1a7373aa9cbull, 0x3feeecae6d05d866ull, 0x3feee7db34e59ff7ull, 0x3feee32dc313a8e5ull,
    0x3feedea64c123422ull, 0x3feeda4504ac801cull, 0x3feed60a21f72e2aull, 0x3feed1f5d950a897ull, 0x3feece086061892dull,
    0x3feeca41ed1d0057ull, 0x3feec6a2b5c13cd0ull, 0x3feec32af0d7d3deull, 0x3feebfdad5362a27ull, 0x3feebcb299fddd0dull,
    0x3feeb9b2769d2ca7ull, 0x3feeb6daa2cf6642ull, 0x3feeb42b569d4f82ull, 0x3feeb1a4ca5d920full, 0x3feeaf4736b527daull,
    0x3feead12d497c7fdull, 0x3feeab07dd485429ull, 0x3feea9268a5946b7ull, 0x3feea76f15ad2148ull, 0x3feea5e1b976dc09ull,
    0x3feea47eb03a5585ull, 0x3feea34634ccc320ull, 0x3feea23882552225ull, 0x3feea155d44ca973ull, 0x3feea09e667f3bcdull,
    0x3feea012750bdabfull, 0x3fee9fb23c651a2full, 0x3fee9f7df9519484ull, 0x3fee9f75e8ec5f74ull, 0x3fee9f9a48a58174ull,
    0x3fee9feb564267c9ull, 0x3feea0694fde5d3full, 0x3feea11473eb0187ull, 0x3feea1ed0130c132ull, 0x3feea2f336cf4e62ull,
    0x3feea427543e1a12ull, 0x3feea589994cce13ull, 0x3feea71a4623c7adull, 0x3feea8d99b4492edull, 0x3feeaac7d98a6699ull,
    0x3feeace5422aa0dbull, 0x3feeaf3216b5448cull, 0x3feeb1ae99157736ull, 0x3feeb45b0b91ffc6ull, 0x3feeb737b0cdc5e5ull,
    0x3feeba44cbc8520full, 0x3feebd829fde4e50ull, 0x3feec0f170ca07baull, 0x3feec49182a3f090ull, 0x3feec86319e32323ull,
    0x3feecc667b5de565ull, 0x3feed09bec4a2d33ull, 0x3feed503b23e255dull, 0x3feed99e1330b358ull, 0x3feede6b5579fdbfull,
    0x3feee36bbfd3f37aull, 0x3feee89f995ad3adull, 0x3feeee07298db666ull, 0x3feef3a2b84f15fbull, 0x3feef9728de5593aull,
    0x3feeff76f2fb5e47ull, 0x3fef05b030a1064aull, 0x3fef0c1e904bc1d2ull, 0x3fef12c25bd71e09ull, 0x3fef199bdd85529cull,
    0x3fef20ab5fffd07aull, 0x3fef27f12e57d14bull, 0x3fef2f6d9406e7b5ull, 0x3fef3720dcef9069ull, 0x3fef3f0b555dc3faull,
    0x3fef472d4a07897cull, 0x3fef4f87080d89f2ull, 0x3fef5818dcfba487ull, 0x3fef60e316c98398ull, 0x3fef69e603db3285ull,
    0x3fef7321f301b460ull, 0x3fef7c97337b9b5full, 0x3fef864614f5a129ull, 0x3fef902ee78b3ff6ull, 0x3fef9a51fbc74c83ull,
    0x3fefa4afa2a490daull, 0x3fefaf482d8e67f1ull, 0x3fefba1bee615a27ull, 0x3fefc52b376bba97ull, 0x3fefd0765b6e4540ull,
    0x3fefdbfdad9cbe14ull, 0x3fefe7c1819e90d8ull, 0x3feff3c22b8f71f1ull,
};

// e^x = 2^(k/128) · e^r with k = round(x·128/ln 2), |r| ≤ ln2/256; e^r − 1
// by its Taylor polynomial to r^5 (the remainder is below 2^-60), split so
// that the two halves evaluate side by side.
template <Lane V>
inline V exp (V x)
{
    constexpr double kRound = 0x1.8p52;                 // adding it rounds to an integer in the low mantissa bits
    constexpr double kStepsPerUnit = 184.6649652337873; // 128 / ln 2
    constexpr double kNegStepHigh = -6.93147180369123816490e-01 / 128; // −ln 2 / 128 in two parts: the high
    constexpr double kNegStepLow = -1.90821492927058770002e-10 / 128;  // part has 21 trailing zero bits

    const V shifted = x * kStepsPerUnit + kRound;
    const auto steps = toBits (shifted);
    const V k = shifted - kRound;
    const V r = (x + k * kNegStepHigh) + k * kNegStepLow;
    const V scale = fromBits (gather (kExpTable, steps & 127) + (steps << 45));

    const V r2 = r * r;
    const V q = (r + r2 * (0.5 + r * (1.0 / 6.0))) + (r2 * r2) * (1.0 / 24.0 + r * (1.0 / 120.0));
    const V y = scale + scale * q;
    return select (x >= -708.0 && x <= 709.0, y, outside (x));
}

// e^x for |x| ≤ 2^-7 by its Taylor polynomial to x^6 (the remainder is
// below 2^-61): no range reduction, no table, about a third of exp's latency.
template <Lane V>
inline V expNearZero (V x)
{
    const V x2 = x * x;
    const V low = (1.0 + x) + x2 * (0.5 + x * (1.0 / 6.0));
    const V high = (1.0 / 24.0 + x * (1.0 / 120.0)) + x2 * (1.0 / 720.0);
    return low + (x2 * x2) * high;
}

// --- ln x --------------------------------------------------------------------

// x = 2^k · z with z in [0.6865, 1.3730), split by its bit pattern into 128
// runs; c is the middle of z's run (at most 10 significant bits, so z − c is
// exact), and 1 is the middle of its run, so ln 1 = 0 and values near 1 keep
// their relative accuracy.
struct LogEntry
{
    double c, invC, lnC; // c, 1/c and ln c, each rounded to nearest
};

alignas (64) inline constexpr LogEntry kLogTable[128] = {
    { 0x1.6000000000000p-1, 0x1.745d1745d1746p+0, -0x1.7fafa3bd8151cp-2 },
    { 0x1.6200000000000p-1, 0x1.724287f46debcp+0, -0x1.79e26687cfb3ep-2 },
    { 0x1.6400000000000p-1, 0x1.702e05c0b8170p+0, -0x1.741d876c67bb1p-2 },
    { 0x1.6600000000000p-1, 0x1.6e1f76b4337c7p+0, -0x1.6e60ee6af1972p-2 },
    { 0x1.6800000000000p-1, 0x1.6c16c16c16c17p+0, -0x1.68ac83e9c6a14p-2 },
    { 0x1.6a00000000000p-1, 0x1.6a13cd1537290p+0, -0x1.630030b3aac49p-2 },
    { 0x1.6c00000000000p-1, 0x1.6816816816817p+0, -0x1.5d5bddf595f30p-2 },
    { 0x1.6e00000000000p-1, 0x1.661ec6a5122f9p+0, -0x1.57bf753c8d1fbp-2 },
    { 0x1.7000000000000p-1, 0x1.642c8590b2164p+0, -0x1.522ae0738a3d8p-2 },
    { 0x1.7200000000000p-1, 0x1.623fa77016240p+0, -0x1.4c9e09e172c3cp-2 },
    { 0x1.7400000000000p-1, 0x1.6058160581606p+0, -0x1.4718dc271c41bp-2 },
    { 0x1.7600000000000p-1, 0x1.5e75bb8d015e7p+0, -0x1.419b423d5e8c7p-2 },
    { 0x1.7800000000000p-1, 0x1.5c9882b931057p+0, -0x1.3c25277333184p-2 },
    { 0x1.7a00000000000p-1, 0x1.5ac056b015ac0p+0, -0x1.36b6776be1117p-2 },
    { 0x1.7c00000000000p-1, 0x1.58ed2308158edp+0, -0x1.314f1e1d35ce4p-2 },
    { 0x1.7e00000000000p-1, 0x1.571ed3c506b3ap+0, -0x1.2bef07cdc9354p-2 },
    { 0x1.8000000000000p-1, 0x1.5555555555555p+0, -0x1.269621134db92p-2 },
    { 0x1.8200000000000p-1, 0x1.5390948f40febp+0, -0x1.214456d0eb8d4p-2 },
    { 0x1.8400000000000p-1, 0x1.51d07eae2f815p+0, -0x1.1bf99635a6b95p-2 },
    { 0x1.8600000000000p-1, 0x1.5015015015015p+0, -0x1.16b5ccbacfb73p-2 },
    { 0x1.8800000000000p-1, 0x1.4e5e0a72f0539p+0, -0x1.1178e8227e47cp-2 },
    { 0x1.8a00000000000p-1, 0x1.4cab88725af6ep+0, -0x1.0c42d676162e3p-2 },
    { 0x1.8c00000000000p-1, 0x1.4afd6a052bf5bp+0, -0x1.07138604d5862p-2 },
    { 0x1.8e00000000000p-1, 0x1.49539e3b2d067p+0, -0x1.01eae5626c691p-2 },
    { 0x1.9000000000000p-1, 0x1.47ae147ae147bp+0, -0x1.f991c6cb3b379p-3 },
    { 0x1.9200000000000p-1, 0x1.460cbc7f5cf9ap+0, -0x1.ef5ade4dcffe6p-3 },
    { 0x1.9400000000000p-1, 0x1.446f86562d9fbp+0, -0x1.e530effe71012p-3 },
    { 0x1.9600000000000p-1, 0x1.42d6625d51f87p+0, -0x1.db13db0d48940p-3 },
    { 0x1.9800000000000p-1, 0x1.4141414141414p+0, -0x1.d1037f2655e7bp-3 },
    { 0x1.9a00000000000p-1, 0x1.3fb013fb013fbp+0, -0x1.c6ffbc6f00f71p-3 },
    { 0x1.9c00000000000p-1, 0x1.3e22cbce4a902p+0, -0x1.bd087383bd8adp-3 },
    { 0x1.9e00000000000p-1, 0x1.3c995a47babe7p+0, -0x1.b31d8575bce3dp-3 },
    { 0x1.a000000000000p-1, 0x1.3b13b13b13b14p+0, -0x1.a93ed3c8ad9e3p-3 },
    { 0x1.a200000000000p-1, 0x1.3991c2c187f63p+0, -0x1.9f6c407089664p-3 },
    { 0x1.a400000000000p-1, 0x1.3813813813814p+0, -0x1.95a5adcf7017fp-3 },
    { 0x1.a600000000000p-1, 0x1.3698df3de0748p+0, -0x1.8beafeb38fe8cp-3 },
    { 0x1.a800000000000p-1, 0x1.3521cfb2b78c1p+0, -0x1.823c16551a3c2p-3 },
    { 0x1.aa00000000000p-1, 0x1.33ae45b57bcb2p+0, -0x1.7898d85444c73p-3 },
    { 0x1.ac00000000000p-1, 0x1.323e34a2b10bfp+0, -0x1.6f0128b756abcp-3 },
    { 0x1.ae00000000000p-1, 0x1.30d190130d190p+0, -0x1.6574ebe8c133ap-3 },
    { 0x1.b000000000000p-1, 0x1.2f684bda12f68p+0, -0x1.5bf406b543db2p-3 },
    { 0x1.b200000000000p-1, 0x1.2e025c04b8097p+0, -0x1.527e5e4a1b58dp-3 },
    { 0x1.b400000000000p-1, 0x1.2c9fb4d812ca0p+0, -0x1.4913d8333b561p-3 },
    { 0x1.b600000000000p-1, 0x1.2b404ad012b40p+0, -0x1.3fb45a59928ccp-3 },
    { 0x1.b800000000000p-1, 0x1.29e4129e4129ep+0, -0x1.365fcb0159016p-3 },
    { 0x1.ba00000000000p-1, 0x1.288b01288b013p+0, -0x1.2d1610c86813ap-3 },
    { 0x1.bc00000000000p-1, 0x1.27350b8812735p+0, -0x1.23d712a49c202p-3 },
    { 0x1.be00000000000p-1, 0x1.25e22708092f1p+0, -0x1.1aa2b7e23f72ap-3 },
    { 0x1.c000000000000p-1, 0x1.2492492492492p+0, -0x1.1178e8227e47cp-3 },
    { 0x1.c200000000000p-1, 0x1.23456789abcdfp+0, -0x1.08598b59e3a07p-3 },
    { 0x1.c400000000000p-1, 0x1.21fb78121fb78p+0, -0x1.fe89139dbd566p-4 },
    { 0x1.c600000000000p-1, 0x1.20b470c67c0d9p+0, -0x1.ec739830a1120p-4 },
    { 0x1.c800000000000p-1, 0x1.1f7047dc11f70p+0, -0x1.da727638446a2p-4 },
    { 0x1.ca00000000000p-1, 0x1.1e2ef3b3fb874p+0, -0x1.c885801bc4b23p-4 },
    { 0x1.cc00000000000p-1, 0x1.1cf06ada2811dp+0, -0x1.b6ac88dad5b1cp-4 },
    { 0x1.ce00000000000p-1, 0x1.1bb4a4046ed29p+0, -0x1.a4e7640b1bc38p-4 },
    { 0x1.d000000000000p-1, 0x1.1a7b9611a7b96p+0, -0x1.9335e5d594989p-4 },
    { 0x1.d200000000000p-1, 0x1.19453808ca29cp+0, -0x1.8197e2f40e3f0p-4 },
    { 0x1.d400000000000p-1, 0x1.1811811811812p+0, -0x1.700d30aeac0e1p-4 },
    { 0x1.d600000000000p-1, 0x1.16e0689427379p+0, -0x1.5e95a4d9791cbp-4 },
    { 0x1.d800000000000p-1, 0x1.15b1e5f75270dp+0, -0x1.4d3115d207eacp-4 },
    { 0x1.da00000000000p-1, 0x1.1485f0e0acd3bp+0, -0x1.3bdf5a7d1ee64p-4 },
    { 0x1.dc00000000000p-1, 0x1.135c81135c811p+0, -0x1.2aa04a44717a5p-4 },
    { 0x1.de00000000000p-1, 0x1.12358e75d3033p+0, -0x1.1973bd1465567p-4 },
    { 0x1.e000000000000p-1, 0x1.1111111111111p+0, -0x1.08598b59e3a07p-4 },
    { 0x1.e200000000000p-1, 0x1.0fef010fef011p+0, -0x1.eea31c006b87cp-5 },
    { 0x1.e400000000000p-1, 0x1.0ecf56be69c90p+0, -0x1.ccb73cdddb2ccp-5 },
    { 0x1.e600000000000p-1, 0x1.0db20a88f4696p+0, -0x1.aaef2d0fb10fcp-5 },
    { 0x1.e800000000000p-1, 0x1.0c9714fbcda3bp+0, -0x1.894aa149fb343p-5 },
    { 0x1.ea00000000000p-1, 0x1.0b7e6ec259dc8p+0, -0x1.67c94f2d4bb58p-5 },
    { 0x1.ec00000000000p-1, 0x1.0a6810a6810a7p+0, -0x1.466aed42de3eap-5 },
    { 0x1.ee00000000000p-1, 0x1.0953f39010954p+0, -0x1.252f32f8d183fp-5 },
    { 0x1.f000000000000p-1, 0x1.0842108421084p+0, -0x1.0415d89e74444p-5 },
    { 0x1.f200000000000p-1, 0x1.073260a47f7c6p+0, -0x1.c63d2ec14aaf2p-6 },
    { 0x1.f400000000000p-1, 0x1.0624dd2f1a9fcp+0, -0x1.8492528c8cabfp-6 },
    { 0x1.f600000000000p-1, 0x1.05197f7d73404p+0, -0x1.432a925980cc1p-6 },
    { 0x1.f800000000000p-1, 0x1.0410410410410p+0, -0x1.0205658935847p-6 },
    { 0x1.fa00000000000p-1, 0x1.03091b51f5e1ap+0, -0x1.82448a388a2aap-7 },
    { 0x1.fc00000000000p-1, 0x1.0204081020408p+0, -0x1.010157588de71p-7 },
    { 0x1.fe00000000000p-1, 0x1.0101010101010p+0, -0x1.0080559588b35p-8 },
    { 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x0.0p+0 },
    { 0x1.0200000000000p+0, 0x1.fc07f01fc07f0p-1, 0x1.fe02a6b106789p-8 },
    { 0x1.0400000000000p+0, 0x1.f81f81f81f820p-1, 0x1.fc0a8b0fc03e4p-7 },
    { 0x1.0600000000000p+0, 0x1.f44659e4a4271p-1, 0x1.7b91b07d5b11bp-6 },
    { 0x1.0800000000000p+0, 0x1.f07c1f07c1f08p-1, 0x1.f829b0e783300p-6 },
    { 0x1.0a00000000000p+0, 0x1.ecc07b301ecc0p-1, 0x1.39e87b9febd60p-5 },
    { 0x1.0c00000000000p+0, 0x1.e9131abf0b767p-1, 0x1.77458f632dcfcp-5 },
    { 0x1.0e00000000000p+0, 0x1.e573ac901e574p-1, 0x1.b42dd711971bfp-5 },
    { 0x1.1000000000000p+0, 0x1.e1e1e1e1e1e1ep-1, 0x1.f0a30c01162a6p-5 },
    { 0x1.1200000000000p+0, 0x1.de5d6e3f8868ap-1, 0x1.16536eea37ae1p-4 },
    { 0x1.1400000000000p+0, 0x1.dae6076b981dbp-1, 0x1.341d7961bd1d1p-4 },
    { 0x1.1600000000000p+0, 0x1.d77b654b82c34p-1, 0x1.51b073f06183fp-4 },
    { 0x1.1800000000000p+0, 0x1.d41d41d41d41dp-1, 0x1.6f0d28ae56b4cp-4 },
    { 0x1.1a00000000000p+0, 0x1.d0cb58f6ec074p-1, 0x1.8c345d6319b21p-4 },
    { 0x1.1c00000000000p+0, 0x1.cd85689039b0bp-1, 0x1.a926d3a4ad563p-4 },
    { 0x1.1e00000000000p+0, 0x1.ca4b3055ee191p-1, 0x1.c5e548f5bc743p-4 },
    { 0x1.2000000000000p+0, 0x1.c71c71c71c71cp-1, 0x1.e27076e2af2e6p-4 },
    { 0x1.2200000000000p+0, 0x1.c3f8f01c3f8f0p-1, 0x1.fec9131dbeabbp-4 },
    { 0x1.2400000000000p+0, 0x1.c0e070381c0e0p-1, 0x1.0d77e7cd08e59p-3 },
    { 0x1.2600000000000p+0, 0x1.bdd2b899406f7p-1, 0x1.1b72ad52f67a0p-3 },
    { 0x1.2800000000000p+0, 0x1.bacf914c1bad0p-1, 0x1.29552f81ff523p-3 },
    { 0x1.2a00000000000p+0, 0x1.b7d6c3dda338bp-1, 0x1.371fc201e8f74p-3 },
    { 0x1.2c00000000000p+0, 0x1.b4e81b4e81b4fp-1, 0x1.44d2b6ccb7d1ep-3 },
    { 0x1.2e00000000000p+0, 0x1.b2036406c80d9p-1, 0x1.526e5e3a1b438p-3 },
    { 0x1.3000000000000p+0, 0x1.af286bca1af28p-1, 0x1.5ff3070a793d4p-3 },
    { 0x1.3200000000000p+0, 0x1.ac5701ac5701bp-1, 0x1.6d60fe719d21dp-3 },
    { 0x1.3400000000000p+0, 0x1.a98ef606a63bep-1, 0x1.7ab890210d909p-3 },
    { 0x1.3600000000000p+0, 0x1.a6d01a6d01a6dp-1, 0x1.87fa06520c911p-3 },
    { 0x1.3800000000000p+0, 0x1.a41a41a41a41ap-1, 0x1.9525a9cf456b4p-3 },
    { 0x1.3a00000000000p+0, 0x1.a16d3f97a4b02p-1, 0x1.a23bc1fe2b563p-3 },
    { 0x1.3c00000000000p+0, 0x1.9ec8e951033d9p-1, 0x1.af3c94e80bff3p-3 },
    { 0x1.3e00000000000p+0, 0x1.9c2d14ee4a102p-1, 0x1.bc286742d8cd6p-3 },
    { 0x1.4000000000000p+0, 0x1.999999999999ap-1, 0x1.c8ff7c79a9a22p-3 },
    { 0x1.4200000000000p+0, 0x1.970e4f80cb872p-1, 0x1.d5c216b4fbb91p-3 },
    { 0x1.4400000000000p+0, 0x1.948b0fcd6e9e0p-1, 0x1.e27076e2af2e6p-3 },
    { 0x1.4600000000000p+0, 0x1.920fb49d0e229p-1, 0x1.ef0adcbdc5936p-3 },
    { 0x1.4800000000000p+0, 0x1.8f9c18f9c18fap-1, 0x1.fb9186d5e3e2bp-3 },
    { 0x1.4a00000000000p+0, 0x1.8d3018d3018d3p-1, 0x1.0402594b4d041p-2 },
    { 0x1.4c00000000000p+0, 0x1.8acb90f6bf3aap-1, 0x1.0a324e27390e3p-2 },
    { 0x1.4e00000000000p+0, 0x1.886e5f0abb04ap-1, 0x1.1058bf9ae4ad5p-2 },
    { 0x1.5000000000000p+0, 0x1.8618618618618p-1, 0x1.1675cababa60ep-2 },
    { 0x1.5200000000000p+0, 0x1.83c977ab2beddp-1, 0x1.1c898c16999fbp-2 },
    { 0x1.5400000000000p+0, 0x1.8181818181818p-1, 0x1.22941fbcf7966p-2 },
    { 0x1.5600000000000p+0, 0x1.7f405fd017f40p-1, 0x1.2895a13de86a3p-2 },
    { 0x1.5800000000000p+0, 0x1.7d05f417d05f4p-1, 0x1.2e8e2bae11d31p-2 },
    { 0x1.5a00000000000p+0, 0x1.7ad2208e0ecc3p-1, 0x1.347dd9a987d55p-2 },
    { 0x1.5c00000000000p+0, 0x1.78a4c8178a4c8p-1, 0x1.3a64c556945eap-2 },
    { 0x1.5e00000000000p+0, 0x1.767dce434a9b1p-1, 0x1.404308686a7e4p-2 },
};

// ln x = k·ln 2 + ln c + ln(1 + r), r = (z − c)/c, |r| < 2^-8; ln(1 + r) − r
// by its Taylor polynomial to r^7, the large terms summed high part first.
template <Lane V>
inline V log (V x)
{
    constexpr std::uint64_t kOffset = 0x3fe5f00000000000ull; // 0.6865…, half a run below 0.6875
    constexpr std::uint64_t kTwo52 = 0x4330000000000000ull;  // 2^52
    constexpr double kLn2High = 6.93147180369123816490e-01;
    constexpr double kLn2Low = 1.90821492927058770002e-10;

    const auto bits = toBits (x);
    const auto t = bits - kOffset;
    const auto run = (t >> 45) & 127;
    const V z = fromBits (bits - (t & (0xfffull << 52)));
    // k + 1023 sits in the top bits of t + (1023 << 52), as a double.
    const V k = fromBits (((t + (1023ull << 52)) >> 52) | kTwo52) - (0x1p52 + 1023.0);

    const V c = gather (&kLogTable[0].c, run * 3);
    const V invC = gather (&kLogTable[0].invC, run * 3);
    const V lnC = gather (&kLogTable[0].lnC, run * 3);
    const V r = (z - c) * invC;

    const V w = k * kLn2High + lnC;
    const V high = w + r;
    const V low = ((w - high) + r) + k * kLn2Low;
    const V r2 = r * r;
    const V p = r2 * (-0.5 + r * (1.0 / 3.0)) + (r2 * r2) * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6.0 + r * (1.0 / 7.0)));
    const V y = (low + p) + high;
    return select (x != x, x, y);
}

// ln(1 + x) for |x| ≤ 2^-7 by its Taylor polynomial to x^8 (the remainder is
// below 2^-59 of the result): no table, about a third of log's latency.
template <Lane V>
inline V log1pNearZero (V x)
{
    const V x2 = x * x;
    const V x4 = x2 * x2;
    const V a = x + x2 * (-0.5 + x * (1.0 / 3.0));
    const V b = (-0.25 + x * 0.2) + x2 * (-1.0 / 6.0 + x * (1.0 / 7.0));
    return (a + x4 * b) + (x4 * x4) * (-1.0 / 8.0);
}

} // namespace avx2fma or baseline
} // namespace MRVLaneMath
