#pragma once

// Loop drivers shared by the element-wise kernels.
//
// An element-wise kernel is given as a vector body and a scalar body. The
// driver runs the vector body over whole registers (four at a time, then one
// at a time) and the scalar body over the rest, in index order. Element-wise
// results do not depend on where the block part ends, because both bodies
// compute the same formula with the same roundings.
//
// When every streamed array is aligned to the register width the driver uses
// aligned loads and stores; the results are the same either way.

#include "platform/cpu/Vec.h"

#include <type_traits>
#include <utility>

namespace mrv::simd
{

// The vector type of build A at its native width, and at most 256 bits (the
// scheme the AVX-512 build keeps for some kernels).
template <typename T, typename A>
using VecN = Vec<T, A, A::kBits>;

template <typename T, typename A>
using Vec256 = Vec<T, A, (A::kBits > 256 ? 256 : A::kBits)>;

template <typename V, typename T>
inline bool regAligned (const T* p)
{
    return (reinterpret_cast<std::uintptr_t> (p) % (sizeof (T) * V::W)) == 0;
}

template <typename V, typename... P>
inline bool allRegAligned (const P*... p)
{
    return (regAligned<V> (p) && ...);
}

// Registers per unrolled step: enough independent work to keep the load and
// store ports busy (eight 128/256-bit or four 512-bit registers).
template <typename V, typename T>
constexpr int unrollOf()
{
    return V::W * (int) sizeof (T) >= 64 ? 4 : 8;
}

// out[i] = f(in0[i], in1[i], ...)
template <typename V, bool Aligned, typename T, typename FV, typename FS, typename... In>
inline void mapBody (int n, FV& fv, FS& fs, T* out, const In*... in)
{
    constexpr int W = V::W;
    constexpr int U = unrollOf<V, T>();
    int i = 0;
    for (; i + U * W <= n; i += U * W)
    {
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u)
            fv (V::template ld<Aligned> (in + i + u * W)...).template st<Aligned> (out + i + u * W);
    }
    for (; i + W <= n; i += W)
        fv (V::template ld<Aligned> (in + i)...).template st<Aligned> (out + i);
    for (; i < n; ++i)
        out[i] = fs (in[i]...);
}

template <typename V, typename T, typename FV, typename FS, typename... In>
inline void map (unsigned count, FV fv, FS fs, T* out, const In*... in)
{
    const int n = (int) count;
    if (n <= 0) return;
    if (allRegAligned<V> (out, in...))
        mapBody<V, true> (n, fv, fs, out, in...);
    else
        mapBody<V, false> (n, fv, fs, out, in...);
}

// Two outputs: fv returns a pair of registers, fs a pair of scalars.
template <typename V, bool Aligned, typename T, typename FV, typename FS, typename... In>
inline void map2Body (int n, FV& fv, FS& fs, T* o1, T* o2, const In*... in)
{
    constexpr int W = V::W;
    int i = 0;
    for (; i + 2 * W <= n; i += 2 * W)
    {
        const auto r0 = fv (V::template ld<Aligned> (in + i)...);
        const auto r1 = fv (V::template ld<Aligned> (in + i + W)...);
        r0.first.template st<Aligned> (o1 + i);
        r0.second.template st<Aligned> (o2 + i);
        r1.first.template st<Aligned> (o1 + i + W);
        r1.second.template st<Aligned> (o2 + i + W);
    }
    for (; i + W <= n; i += W)
    {
        const auto r = fv (V::template ld<Aligned> (in + i)...);
        r.first.template st<Aligned> (o1 + i);
        r.second.template st<Aligned> (o2 + i);
    }
    for (; i < n; ++i)
    {
        const auto r = fs (in[i]...);
        o1[i] = r.first;
        o2[i] = r.second;
    }
}

template <typename V, typename T, typename FV, typename FS, typename... In>
inline void map2 (unsigned count, FV fv, FS fs, T* o1, T* o2, const In*... in)
{
    const int n = (int) count;
    if (n <= 0) return;
    if (allRegAligned<V> (o1, o2, in...))
        map2Body<V, true> (n, fv, fs, o1, o2, in...);
    else
        map2Body<V, false> (n, fv, fs, o1, o2, in...);
}

// For kernels whose block loop and remainder loop round differently (or that
// are not simple maps): vbody (i, aligned) handles the B items [i, i + B) in
// registers, with aligned set to std::true_type when every streamed array is
// aligned to the register width; sbody (i) handles item i alone. The blocks
// cover [0, floor(n / B) · B), the remainder follows in index order. An item
// is an element, or a complex value of an interleaved array.
template <typename V, int B, typename FV, typename FS, typename... P>
inline void blocks (unsigned count, FV vbody, FS sbody, const P*... streamed)
{
    const int n = (int) count;
    const int m = (n / B) * B;
    if (allRegAligned<V> (streamed...))
        for (int i = 0; i < m; i += B)
            vbody (i, std::true_type {});
    else
        for (int i = 0; i < m; i += B)
            vbody (i, std::false_type {});
    for (int i = m; i < n; ++i)
        sbody (i);
}

} // namespace mrv::simd
