#pragma once

// The kernel of the blur: three running-sum box passes over interleaved
// lanes, written once over a vector type so the baseline (SSE) and the AVX
// unit (BlurAVX.cpp, compiled with AVX enabled) share it.
//
// A running sum is a chain of dependent additions, so the lanes' sums run
// side by side in vector registers. `in` holds `length` samples of every lane
// with `pad` = k + 1 samples of margin on both sides; `out` is a buffer of
// the same size. Returns the one holding the result.
//
// Both widths do the same additions and multiplications in the same order
// and never fuse a multiply with an add (the AVX unit has no FMA), so they
// give the same bits: a picture blurs alike on every processor.

#include "platform/gfx/detail/Blur.h"

#include <array>
#include <utility>

#include <immintrin.h>

namespace gfx::detail
{

float* boxLanes8AVX (float* in, float* out, int length, int pad, const std::array<BoxPass, 3>& passes, bool clamp);
float* boxLanes16AVX (float* in, float* out, int length, int pad, const std::array<BoxPass, 3>& passes, bool clamp);

// Internal to every unit that includes this: a copy compiled for AVX must
// never be merged with the baseline's.
namespace
{

struct SSELanes
{
    using type = __m128;
    static constexpr int width = 4;
    static type zero() { return _mm_setzero_ps(); }
    static type splat (float v) { return _mm_set1_ps (v); }
    static type load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, type v) { _mm_storeu_ps (p, v); }
    static type add (type a, type b) { return _mm_add_ps (a, b); }
    static type sub (type a, type b) { return _mm_sub_ps (a, b); }
    static type mul (type a, type b) { return _mm_mul_ps (a, b); }
};

#ifdef __AVX__
struct AVXLanes
{
    using type = __m256;
    static constexpr int width = 8;
    static type zero() { return _mm256_setzero_ps(); }
    static type splat (float v) { return _mm256_set1_ps (v); }
    static type load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, type v) { _mm256_storeu_ps (p, v); }
    static type add (type a, type b) { return _mm256_add_ps (a, b); }
    static type sub (type a, type b) { return _mm256_sub_ps (a, b); }
    static type mul (type a, type b) { return _mm256_mul_ps (a, b); }
};
#endif

template <int Lanes, typename Vec>
float* boxLanesWith (float* in, float* out, int length, int pad, const std::array<BoxPass, 3>& passes, bool clamp)
{
    constexpr int regs = Lanes / Vec::width;
    for (const BoxPass& p : passes)
    {
        const int k = p.radius;
        for (int j = 0; j < pad; ++j)
            for (int l = 0; l < Lanes; ++l)
            {
                in[j * Lanes + l] = clamp ? in[pad * Lanes + l] : 0.0f;
                in[(pad + length + j) * Lanes + l] = clamp ? in[(pad + length - 1) * Lanes + l] : 0.0f;
            }

        typename Vec::type sum[regs];
        for (int r = 0; r < regs; ++r)
            sum[r] = Vec::zero();
        for (int j = pad - k; j <= pad + k; ++j)
            for (int r = 0; r < regs; ++r)
                sum[r] = Vec::add (sum[r], Vec::load (in + j * Lanes + Vec::width * r));
        const auto vTail = Vec::splat (static_cast<float> (p.tail)), vNorm = Vec::splat (static_cast<float> (p.norm));
        const float* lead = in + (pad + k + 1) * Lanes;   // enters the window next
        const float* trail = in + (pad - k) * Lanes;      // leaves the window next
        const float* before = in + (pad - k - 1) * Lanes; // the near tail tap
        float* o = out + pad * Lanes;
        for (int i = 0; i < length; ++i)
        {
            for (int r = 0; r < regs; ++r)
            {
                const auto entering = Vec::load (lead + Vec::width * r);
                const auto ends = Vec::add (Vec::load (before + Vec::width * r), entering);
                Vec::store (o + Vec::width * r, Vec::mul (Vec::add (sum[r], Vec::mul (vTail, ends)), vNorm));
                sum[r] = Vec::add (sum[r], Vec::sub (entering, Vec::load (trail + Vec::width * r)));
            }
            o += Lanes, lead += Lanes, trail += Lanes, before += Lanes;
        }
        std::swap (in, out);
    }
    return in;
}

} // namespace

} // namespace gfx::detail
