#pragma once

// Shared fixtures for the kernel tests: the five builds with their lane
// counts, buffers at chosen alignments, input data with the awkward values
// (NaN, signed zeros, infinities, subnormals), and bit-exact comparison.

#include "core/vector/MRVDispatch.h"
#include "core/vector/MRVSIMDBuilds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kt
{

struct BuildInfo
{
    const char* name;
    int level;
    bool fma;
    int align;
    int wFloat, wDouble;       // native lanes
    int w256Float, w256Double; // lanes of the at-most-256-bit scheme
};

inline const std::vector<BuildInfo>& builds()
{
    static const std::vector<BuildInfo> b {
        { "SSE41", 5, false, 16, 4, 2, 4, 2 },   { "AVX", 7, false, 32, 8, 4, 8, 4 },
        { "AVXFMA", 7, true, 32, 8, 4, 8, 4 },   { "AVX2FMA", 8, true, 32, 8, 4, 8, 4 },
        { "AVX512F", 9, true, 64, 16, 8, 8, 4 },
    };
    return b;
}

inline std::string buildName (const testing::TestParamInfo<BuildInfo>& info) { return info.param.name; }

// The build object, or null with the reason when this processor lacks it.
inline std::unique_ptr<MRVSIMD> makeBuild (const BuildInfo& b, std::string& whyNot)
{
    const int level = MRVCPUDetect::instrset_detect();
    if (level < b.level)
    {
        whyNot = std::string ("processor level ") + std::to_string (level) + " is below " + b.name + "'s level "
                 + std::to_string (b.level);
        return nullptr;
    }
    if (b.fma && ! MRVCPUDetect::hasFMA3())
    {
        whyNot = std::string ("processor has no FMA3, which ") + b.name + " needs";
        return nullptr;
    }
    return std::unique_ptr<MRVSIMD> (GetSIMDFor (b.level, b.fma));
}

// Parameterised over the five builds; skips (with the reason printed) the
// builds this processor cannot run.
class PerBuild : public testing::TestWithParam<BuildInfo>
{
protected:
    void SetUp() override
    {
        std::string why;
        simd = makeBuild (GetParam(), why);
        if (! simd) GTEST_SKIP() << why;
    }

    template <typename T>
    int lanes() const
    {
        return std::is_same_v<T, float> ? GetParam().wFloat : GetParam().wDouble;
    }
    template <typename T>
    int lanes256() const
    {
        return std::is_same_v<T, float> ? GetParam().w256Float : GetParam().w256Double;
    }
    bool fma() const { return GetParam().fma; }

    std::unique_ptr<MRVSIMD> simd;
};

// Lengths around a block length B: 0, 1, B−1, B, B+1, 2B+3 and a large one.
inline std::vector<unsigned> lengthsAround (int w, int block)
{
    std::vector<unsigned> n { 0u,
                              1u,
                              (unsigned) w - 1,
                              (unsigned) w,
                              (unsigned) block - 1,
                              (unsigned) block,
                              (unsigned) block + 1,
                              2u * block + 3,
                              1037u };
    return n;
}

// A buffer whose first element sits `offset` elements past a 64-byte boundary,
// with guard elements on both sides to catch writes outside [0, n).
template <typename T>
class Buffer
{
public:
    static constexpr std::size_t kGuard = 64;

    Buffer (std::size_t n, std::size_t offset) : mN (n)
    {
        mStorage.resize (n + offset + 2 * kGuard + 64 / sizeof (T));
        auto base = reinterpret_cast<std::uintptr_t> (mStorage.data());
        const auto aligned = (base + 63) & ~std::uintptr_t (63);
        mBegin = reinterpret_cast<T*> (aligned) + kGuard + offset;
        fillGuard();
    }

    T* data() { return mBegin; }
    const T* data() const { return mBegin; }
    T& operator[] (std::size_t i) { return mBegin[i]; }
    const T& operator[] (std::size_t i) const { return mBegin[i]; }
    std::size_t size() const { return mN; }

    void fillGuard()
    {
        for (std::size_t i = 1; i <= kGuard; ++i)
        {
            std::memset (mBegin - i, 0x5A, sizeof (T));
            std::memset (mBegin + mN + i - 1, 0x5A, sizeof (T));
        }
    }

    bool guardIntact() const
    {
        unsigned char pattern[sizeof (T)];
        std::memset (pattern, 0x5A, sizeof (T));
        for (std::size_t i = 1; i <= kGuard; ++i)
            if (std::memcmp (mBegin - i, pattern, sizeof (T)) != 0
                || std::memcmp (mBegin + mN + i - 1, pattern, sizeof (T)) != 0)
                return false;
        return true;
    }

private:
    std::vector<T> mStorage;
    T* mBegin;
    std::size_t mN;
};

// Random values with the awkward ones mixed in.
template <typename T>
std::vector<T> data (std::size_t n, unsigned seed, bool specials = true, T lo = T (-4), T hi = T (4))
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<T> dist (lo, hi);
    std::vector<T> v (n);
    for (auto& x : v)
        x = dist (rng);
    if (specials)
    {
        const T special[] = { std::numeric_limits<T>::quiet_NaN(),
                              -std::numeric_limits<T>::quiet_NaN(),
                              T (0),
                              T (-0.0),
                              std::numeric_limits<T>::infinity(),
                              -std::numeric_limits<T>::infinity(),
                              std::numeric_limits<T>::denorm_min(),
                              -std::numeric_limits<T>::denorm_min() * 3,
                              T (1),
                              T (-1),
                              T (1e30),
                              T (-1e-30) };
        for (std::size_t i = 0; i < n; i += 7)
            v[i] = special[(i / 7 + seed) % (sizeof (special) / sizeof (special[0]))];
    }
    return v;
}

template <typename T>
auto bitsOf (T x)
{
    if constexpr (sizeof (T) == 4)
    {
        std::uint32_t u;
        std::memcpy (&u, &x, 4);
        return u;
    }
    else
    {
        std::uint64_t u;
        std::memcpy (&u, &x, 8);
        return u;
    }
}

// Equal bit patterns, except that any two NaNs are equal (the payload of a
// NaN produced by arithmetic is not part of any kernel's contract).
template <typename T>
bool sameValue (T a, T b)
{
    if (std::isnan (a) && std::isnan (b)) return true;
    return bitsOf (a) == bitsOf (b);
}

template <typename T>
::testing::AssertionResult sameArrays (const T* expected, const T* actual, std::size_t n, bool exactBits = false)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const bool ok = exactBits ? bitsOf (expected[i]) == bitsOf (actual[i]) : sameValue (expected[i], actual[i]);
        if (! ok)
            return ::testing::AssertionFailure()
                   << "element " << i << " of " << n << ": expected " << expected[i] << " got " << actual[i];
    }
    return ::testing::AssertionSuccess();
}

// Scalar multiply-add the way a build computes it.
template <typename T>
T refMadd (bool fused, T a, T b, T c)
{
    return fused ? std::fma (a, b, c) : a * b + c;
}

// Pairwise sum of the lanes of one register; a 512-bit register (fold) is
// first folded, lane i plus lane i + w/2.
template <typename T>
T refLaneSum (std::vector<T> l, bool fold)
{
    std::size_t w = l.size();
    if (fold)
    {
        w /= 2;
        for (std::size_t i = 0; i < w; ++i)
            l[i] = l[i] + l[i + w];
    }
    while (w > 1)
    {
        w /= 2;
        for (std::size_t i = 0; i < w; ++i)
            l[i] = l[2 * i] + l[2 * i + 1];
    }
    return l[0];
}

// An element-wise kernel with a reference for one element. The reference is
// told whether the element falls in the kernel's block loop, for the kernels
// whose block loop and remainder round differently (block > 0 is then the
// build's block length; 0 means one formula everywhere). Inputs and outputs
// are arrays of n elements; run calls the kernel.
template <typename T>
struct ElementCase
{
    static constexpr int kMaxIn = 10, kMaxOut = 4;
    using Run = std::function<void (const MRVSIMD&, const T* const*, T* const*, unsigned)>;
    using Ref = std::function<void (bool inBlock, const T* in, T* out)>;

    const char* name;
    int inputs;
    int outputs;
    int block;
    Run run;
    Ref ref;
    bool inPlace = true;       // output j may be input j (j below both counts)
    bool exactBits = false;    // compare NaN payloads too
    T lo = T (-4), hi = T (4); // range of the random inputs
    bool specials = true;      // mix NaN, ±0, ±inf, subnormals into the inputs
};

// Runs one case at one length and offset (0: every array aligned; otherwise
// the arrays sit at assorted misalignments), against the reference, with
// guards around every array, then again in place.
template <typename T>
void checkElementCase (const ElementCase<T>& c, const MRVSIMD& k, unsigned n, std::size_t offset, unsigned seed)
{
    std::vector<Buffer<T>> in, out;
    for (int j = 0; j < c.inputs; ++j)
    {
        in.emplace_back (n, offset == 0 ? 0 : offset + (std::size_t) j % 3);
        const auto d = data<T> (n, seed + 17 * j, c.specials, c.lo, c.hi);
        std::copy (d.begin(), d.end(), in.back().data());
    }
    for (int j = 0; j < c.outputs; ++j)
        out.emplace_back (n, offset == 0 ? 0 : 1 + (std::size_t) j % 2);

    const T* ip[ElementCase<T>::kMaxIn] {};
    T* op[ElementCase<T>::kMaxOut] {};
    for (int j = 0; j < c.inputs; ++j)
        ip[j] = in[j].data();
    for (int j = 0; j < c.outputs; ++j)
        op[j] = out[j].data();
    c.run (k, ip, op, n);

    const unsigned m = c.block > 0 ? n / (unsigned) c.block * (unsigned) c.block : n;
    std::vector<std::vector<T>> expected (c.outputs, std::vector<T> (n));
    for (unsigned i = 0; i < n; ++i)
    {
        T xi[ElementCase<T>::kMaxIn], ri[ElementCase<T>::kMaxOut];
        for (int j = 0; j < c.inputs; ++j)
            xi[j] = in[j][i];
        c.ref (i < m, xi, ri);
        for (int j = 0; j < c.outputs; ++j)
            expected[j][i] = ri[j];
    }
    for (int j = 0; j < c.outputs; ++j)
    {
        EXPECT_TRUE (sameArrays (expected[j].data(), out[j].data(), n, c.exactBits))
            << c.name << " output " << j << " n=" << n << " offset=" << offset;
        EXPECT_TRUE (out[j].guardIntact()) << c.name << " wrote outside [0, n), n=" << n;
    }
    for (auto& b : in)
        EXPECT_TRUE (b.guardIntact()) << c.name << " wrote to an input, n=" << n;

    // In place: output j takes the place of input j, for as many as there are
    // of both.
    if (! c.inPlace) return;
    const int aliased = std::min (c.inputs, c.outputs);
    for (int j = 0; j < aliased; ++j)
    {
        std::copy (in[j].data(), in[j].data() + n, out[j].data());
        ip[j] = out[j].data();
    }
    c.run (k, ip, op, n);
    for (int j = 0; j < c.outputs; ++j)
        EXPECT_TRUE (sameArrays (expected[j].data(), out[j].data(), n, c.exactBits))
            << c.name << " in place, output " << j << " n=" << n << " offset=" << offset;
}

// Every case at the lengths around its block (or four registers) and at both
// alignments.
template <typename T>
void checkElementCases (const std::vector<ElementCase<T>>& cases, const MRVSIMD& k, int lanes)
{
    for (const auto& c : cases)
    {
        unsigned seed = 1;
        for (unsigned n : lengthsAround (lanes, c.block > 0 ? c.block : 4 * lanes))
            for (std::size_t offset : { std::size_t (0), std::size_t (1) })
                checkElementCase (c, k, n, offset, seed++);
    }
}

} // namespace kt
