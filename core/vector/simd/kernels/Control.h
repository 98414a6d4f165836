#pragma once

// The interface's operations that are not array kernels: what a build
// reports about itself, the mean of squares on top of the sum of squares,
// and the floating-point control register (MXCSR), which is the same in
// every build.

#include "core/vector/simd/kernels/Drivers.h"
#include "core/vector/simd/kernels/Reduce.h"

#include <immintrin.h>

namespace mrv::simd::k
{

template <typename A>
inline int alignment()
{
    return A::kAlign;
}

template <typename A, typename T>
inline bool isAlignedTo (const T* p)
{
    return isAligned<A> (p);
}

// The pointer only selects the element type.
template <typename A, typename T>
inline int lanes (const T*)
{
    return VecN<T, A>::W;
}

template <typename A, typename T>
inline void meanSq (const T* x, T* out, unsigned n)
{
    sumSq<A> (x, out, n);
    *out = *out / (T) n;
}

// DAZ is bit 6 of MXCSR, FTZ bit 15.
template <typename A>
inline long dazftzMask()
{
    return 0x8040;
}

template <typename A>
inline long getCSR()
{
    return (long) _mm_getcsr();
}

template <typename A>
inline void setCSR (long value)
{
    _mm_setcsr ((unsigned int) value);
}

// Two read-modify-write steps, as the register's other bits (rounding mode,
// exception masks) must stay put.
template <typename A>
inline void setDAZFTZ (bool on)
{
    if (on)
    {
        _mm_setcsr (_mm_getcsr() | 0x0040u);
        _mm_setcsr (_mm_getcsr() | 0x8000u);
    }
    else
    {
        _mm_setcsr (_mm_getcsr() & ~0x0040u);
        _mm_setcsr (_mm_getcsr() & ~0x8000u);
    }
}

} // namespace mrv::simd::k
