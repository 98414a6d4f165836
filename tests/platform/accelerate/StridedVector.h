#pragma once

// Test helpers for the stand-in routines: vectors laid out at a stride
// (negative strides walk backwards from the pointer handed to the routine),
// with every element the routine must not touch set to a sentinel, and data
// made of small multiples of 1/64, on which sums and products of a few terms
// are exact in float, so a long double reference rounds to the same value.

#include "platform/accelerate/vDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace standin
{

using accelerate::vDSP_Length;
using accelerate::vDSP_Stride;

template <typename T>
constexpr T sentinel()
{
    return T (77);
}

template <typename T>
class StridedVector
{
public:
    StridedVector (std::size_t n, vDSP_Stride stride)
        : mN (n), mStride (stride), mStorage (n == 0 ? 8 : (n - 1) * std::labs (stride) + 1 + 8, sentinel<T>())
    {}

    // What the routine receives: element i sits at pointer()[i * stride].
    T* pointer() { return mStorage.data() + 4 + (mStride < 0 && mN > 0 ? (mN - 1) * std::labs (mStride) : 0); }
    T& operator[] (std::size_t i) { return pointer()[(vDSP_Stride) i * mStride]; }
    vDSP_Stride stride() const { return mStride; }
    std::size_t size() const { return mN; }

    // Every storage slot that is not one of the n elements still holds the
    // sentinel.
    bool gapsUntouched()
    {
        std::vector<bool> used (mStorage.size(), false);
        for (std::size_t i = 0; i < mN; ++i)
            used[&(*this)[i] - mStorage.data()] = true;
        for (std::size_t k = 0; k < mStorage.size(); ++k)
            if (! used[k] && mStorage[k] != sentinel<T>()) return false;
        return true;
    }

private:
    std::size_t mN;
    vDSP_Stride mStride;
    std::vector<T> mStorage;
};

// Multiples of 1/64 in [-8, 8]; never 0 when nonZero is set.
template <typename T>
StridedVector<T> exactData (std::size_t n, vDSP_Stride stride, unsigned seed, bool nonZero = false)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> k (-512, 512);
    StridedVector<T> v (n, stride);
    for (std::size_t i = 0; i < n; ++i)
    {
        int m = k (rng);
        if (nonZero && m == 0) m = 1;
        v[i] = T (m) / T (64);
    }
    return v;
}

// Within one unit in the last place of the long double reference rounded to
// T (double rounding through long double can be off by one for a division).
template <typename T>
::testing::AssertionResult withinUlp (long double reference, T actual, int ulps = 1)
{
    const T r = (T) reference;
    if (std::isnan (r) && std::isnan (actual)) return ::testing::AssertionSuccess();
    if (r == actual) return ::testing::AssertionSuccess();
    const T ulp = std::nextafter (std::fabs (r), std::numeric_limits<T>::infinity()) - std::fabs (r);
    if (std::fabs ((long double) actual - reference) <= (long double) ulps * ulp) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << (double) reference << ", got " << actual;
}

// The stride sets every strided routine runs with: unit, positive gaps, and
// backwards walks.
struct Strides
{
    vDSP_Stride a, b, c;
};

inline const std::vector<Strides>& strideSets()
{
    static const std::vector<Strides> s { { 1, 1, 1 }, { 2, 3, 1 }, { -1, 2, -2 }, { 3, -1, 2 } };
    return s;
}

} // namespace standin
