#pragma once

// Filter kernels: FIR correlation/convolution, decimating FIR filters and the
// biquad cascade.
//
// The FIR kernels share one scheme. Outputs come in blocks of W (the lane
// count of the kernel's register); each block output has its own accumulator
// whose lane l collects the products of taps g + l over the whole groups of W
// taps, then the lanes are summed pairwise and the leftover taps added one by
// one. Outputs past the last block are summed tap by tap from zero. The order
// of additions therefore follows W, and results differ between builds in the
// last bits.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Drivers.h"

#include <algorithm>
#include <cstddef>

namespace mrv::simd::k
{

// How the W filter values of a tap group are read: forwards (stride 1),
// backwards from the last tap (stride −1, convolution), or stepping by any
// other stride.
enum class FilterRead
{
    forwards,
    backwards,
    strided
};

template <typename A, typename V, FilterRead Read, typename T>
inline V filterGroup (const T* f, int strideF, int g)
{
    constexpr int W = V::W;
    if constexpr (Read == FilterRead::forwards)
        return V::loadu (f + g);
    else if constexpr (Read == FilterRead::backwards)
        return V::reverse (V::loadu (f - g - (W - 1)));
    else
    {
        alignas (64) T lanes[W];
        for (int l = 0; l < W; ++l)
            lanes[l] = f[(std::ptrdiff_t) (g + l) * strideF];
        return V::load (lanes);
    }
}

// R consecutive block outputs of NIn inputs that share one filter: output j
// of input c reads src[c] + j · step onwards. Each filter group is loaded once
// for all R · NIn accumulators.
template <typename A, typename V, int R, int NIn, FilterRead Read, typename T>
inline void firOutputs (const T* const (&src)[NIn], std::ptrdiff_t step, const T* f, int strideF, int q, int taps,
                        T* const (&dst)[NIn])
{
    V acc[NIn][R];
    for (auto& row : acc)
        for (auto& v : row)
            v = V::zero();
    for (int g = 0; g < q; g += V::W)
    {
        const V h = filterGroup<A, V, Read> (f, strideF, g);
#pragma GCC unroll 16
        for (int c = 0; c < NIn; ++c)
#pragma GCC unroll 16
            for (int j = 0; j < R; ++j)
                acc[c][j] = mulAdd<A> (V::loadu (src[c] + j * step + g), h, acc[c][j]);
    }
    for (int c = 0; c < NIn; ++c)
    {
        T sums[R];
        if constexpr (R % 4 == 0)
            for (int j = 0; j < R; j += 4)
                V::sum4 (acc[c][j], acc[c][j + 1], acc[c][j + 2], acc[c][j + 3], sums + j);
        else
            for (int j = 0; j < R; ++j)
                sums[j] = acc[c][j].sum();
        for (int j = 0; j < R; ++j)
        {
            const T* x = src[c] + j * step;
            T s = sums[j];
            for (int p = q; p < taps; ++p)
                s = madd<A> (x[p], f[(std::ptrdiff_t) p * strideF], s);
            dst[c][j] = s;
        }
    }
}

// One output summed tap by tap from zero (the outputs past the last block).
template <typename A, typename T>
inline T firSequential (const T* x, const T* f, int strideF, int taps)
{
    T s = 0;
    for (int p = 0; p < taps; ++p)
        s = madd<A> (x[p], f[(std::ptrdiff_t) p * strideF], s);
    return s;
}

// The outputs past the last block, for NIn inputs: each summed tap by tap
// from zero as firSequential sums it, but up to kTailChains of them advance
// together, one tap at a time. Every output keeps its own chain of
// multiply-adds in tap order, so the results are those of firSequential to
// the bit; the chains are independent, and the processor overlaps them
// where one after the other each output would wait out the latency of every
// multiply-add.
template <typename A, int NIn, typename T>
inline void firTailChains (const T* const (&src)[NIn], std::ptrdiff_t step, const T* f, int strideF,
                           T* const (&dst)[NIn], int first, int n, int taps)
{
    constexpr int kTailChains = 16;
    for (int i = first; i < n; i += kTailChains)
    {
        const int r = std::min (kTailChains, n - i);
        T s[NIn][kTailChains];
        for (int c = 0; c < NIn; ++c)
            for (int j = 0; j < kTailChains; ++j)
                s[c][j] = T (0);
        for (int p = 0; p < taps; ++p)
        {
            const T h = f[(std::ptrdiff_t) p * strideF];
            for (int c = 0; c < NIn; ++c)
            {
                const T* x = src[c] + i * step + p;
                for (int j = 0; j < r; ++j)
                    s[c][j] = madd<A> (x[j * step], h, s[c][j]);
            }
        }
        for (int c = 0; c < NIn; ++c)
            for (int j = 0; j < r; ++j)
                dst[c][i + j] = s[c][j];
    }
}

// The same r < W outputs (first … n − 1) with output first + j in lane j of
// one register per input: lane j runs output first + j's chain, tap after
// tap, the very operations firSequential does, so every output keeps its
// bits. Tap p = step·q + φ of output first + j reads
// src[(first + j + q)·step + φ], element j + q of phase φ's sequence; the
// phases are copied, a run of kSpan taps per phase at a time, into local
// rows from which one unaligned load gives the tap's W lanes. Lanes at or
// past r read copied values (or zeros past the inputs' end) and are not
// stored. The inputs' chains are interleaved. A short tail of a down-sampler
// (up to 15 outputs in single precision on 512-bit registers) would
// otherwise take longer than the whole block before it.
template <typename A, typename V, int NIn, typename T>
inline void firTail (const T* const (&src)[NIn], std::ptrdiff_t step, const T* f, int strideF, T* const (&dst)[NIn],
                     int first, int n, int taps)
{
    constexpr int W = V::W;
    constexpr int kMaxStep = 16;
    constexpr int kSpan = 32;
    const int r = n - first;
    if (step < 1 || step > kMaxStep || r <= 0 || r >= W)
    {
        firTailChains<A, NIn> (src, step, f, strideF, dst, first, n, taps);
        return;
    }
    const int s = (int) step;
    const std::ptrdiff_t inputs = (std::ptrdiff_t) (n - 1) * s + taps; // readable elements of each input
    V acc[NIn];
    for (auto& a : acc)
        a = V::zero();
    alignas (64) T rows[NIn][kMaxStep][kSpan + W];
    for (int q0 = 0; q0 * s < taps; q0 += kSpan)
    {
        const int qs = std::min (kSpan, (taps - q0 * s + s - 1) / s);
        const int length = qs + W - 1;
        for (int phase = 0; phase < s; ++phase)
        {
            // Elements at or past the inputs' end feed only unstored lanes.
            const std::ptrdiff_t start = (std::ptrdiff_t) (first + q0) * s + phase;
            const std::ptrdiff_t available = start < inputs ? (inputs - start + s - 1) / s : 0;
            const int valid = (int) std::min<std::ptrdiff_t> (length, available);
            for (int c = 0; c < NIn; ++c)
            {
                const T* from = src[c] + start;
                T* row = rows[c][phase];
                for (int k = 0; k < valid; ++k)
                    row[k] = from[(std::ptrdiff_t) k * s];
                for (int k = valid; k < length; ++k)
                    row[k] = T (0);
            }
        }
        for (int q = 0; q < qs; ++q)
            for (int phase = 0; phase < s; ++phase)
            {
                const int p = (q0 + q) * s + phase;
                if (p >= taps) break;
                const V h = V::set1 (f[(std::ptrdiff_t) p * strideF]);
                for (int c = 0; c < NIn; ++c)
                    acc[c] = mulAdd<A> (V::loadu (rows[c][phase] + q), h, acc[c]);
            }
    }
    for (int c = 0; c < NIn; ++c)
    {
        alignas (64) T lanes[W];
        acc[c].storeu (lanes);
        for (int j = 0; j < r; ++j)
            dst[c][first + j] = lanes[j];
    }
}

// out_c[i] = Σ_p src_c[i · step + p] · f[p · strideF] for NIn inputs.
template <typename A, typename V, int NIn, FilterRead Read, typename T>
inline void firRun (const T* const (&src)[NIn], std::ptrdiff_t step, const T* f, int strideF, T* const (&dst)[NIn],
                    unsigned count, unsigned tapCount)
{
    constexpr int W = V::W;
    constexpr int R = 4; // outputs computed side by side; does not change any result
    const int n = (int) count, taps = (int) tapCount;
    const int q = (taps / W) * W;
    const int m = (n / W) * W;

    int i = 0;
    for (; i + R <= m; i += R)
    {
        const T* s[NIn];
        T* d[NIn];
        for (int c = 0; c < NIn; ++c)
        {
            s[c] = src[c] + i * step;
            d[c] = dst[c] + i;
        }
        firOutputs<A, V, R, NIn, Read> (s, step, f, strideF, q, taps, d);
    }
    for (; i < m; ++i)
    {
        const T* s[NIn];
        T* d[NIn];
        for (int c = 0; c < NIn; ++c)
        {
            s[c] = src[c] + i * step;
            d[c] = dst[c] + i;
        }
        firOutputs<A, V, 1, NIn, Read> (s, step, f, strideF, q, taps, d);
    }
    if (i < n) firTail<A, V, NIn> (src, step, f, strideF, dst, i, n, taps);
}

// The block outputs of vConv two blocks of W at a time on 512-bit registers,
// with the 256-bit lanes' results to the bit: one 512-bit load at a + j + g
// holds group g of output j in its lower half and of output j + W in its
// upper half, and the filter group sits in both halves, so every lane does
// the very multiply-add of the 256-bit kernel. The halves are then summed as
// the 256-bit registers are (the same groups of four outputs), the leftover
// taps added one by one as there. Half the multiply-adds issue: a 256-tap
// filter run directly on every output (the zero-latency convolver's head,
// whenever a call is shorter than its partition) otherwise costs more than
// the rest of an equaliser. Returns the outputs done, a multiple of 2W from
// the first (0 for filters longer than it keeps a copy of).
template <typename A, typename T>
inline unsigned convPairedBlocks (const T* a, const T* f, int strideF, T* out, unsigned count, unsigned tapCount)
{
    using H = Vec256<T, A>;
    using V = Vec<T, A, 512>;
    constexpr int W = H::W;
    constexpr int R = 4;
    constexpr int kMaxTaps = 512;
    static_assert (V::W == 2 * W && W % R == 0);
    const int n = (int) count, taps = (int) tapCount;
    const int q = (taps / W) * W;
    const int m = (n / W) * W;
    const int paired = (m / (2 * W)) * (2 * W);
    if (paired == 0 || q == 0 || taps > kMaxTaps) return 0;

    // Group g's W values, twice: lane l of either half is f[(g + l) · strideF].
    alignas (64) T doubled[2 * kMaxTaps];
    for (int g = 0; g < q; g += W)
        for (int l = 0; l < W; ++l)
            doubled[2 * g + l] = doubled[2 * g + W + l] = f[(std::ptrdiff_t) (g + l) * strideF];

    for (int i = 0; i < paired; i += 2 * W)
        for (int j = i; j < i + W; j += R)
        {
            V acc[R];
            for (auto& v : acc)
                v = V::zero();
            for (int g = 0; g < q; g += W)
            {
                const V h = V::load (doubled + 2 * g);
#pragma GCC unroll 4
                for (int k = 0; k < R; ++k)
                    acc[k] = mulAdd<A> (V::loadu (a + j + k + g), h, acc[k]);
            }
            alignas (64) T lanes[R][2 * W];
            for (int k = 0; k < R; ++k)
                acc[k].store (lanes[k]);
            for (int half = 0; half < 2; ++half)
            {
                const int o = half * W;
                T sums[R];
                H::sum4 (H::load (lanes[0] + o), H::load (lanes[1] + o), H::load (lanes[2] + o), H::load (lanes[3] + o),
                         sums);
                for (int k = 0; k < R; ++k)
                {
                    const T* x = a + j + o + k;
                    T s = sums[k];
                    for (int p = q; p < taps; ++p)
                        s = madd<A> (x[p], f[(std::ptrdiff_t) p * strideF], s);
                    out[j + o + k] = s;
                }
            }
        }
    return (unsigned) paired;
}

// Correlation (strideF = 1) or convolution (strideF = −1, f pointing at the
// last tap): out[i] = Σ_p a[i + p] · f[p · strideF]. Any other filter stride
// is read the same way, tap p at f[p · strideF], in the blocks as in the
// remainder. strideA and strideOut are not read: a and out are contiguous.
// Lanes of 256 bits at most, in the AVX-512F build too.
template <typename A, typename T>
inline void vConv (const T* a, int, const T* f, int strideF, T* out, int, unsigned n, unsigned taps)
{
    using V = Vec256<T, A>;
    unsigned done = 0;
    if constexpr (A::kBits >= 512) done = convPairedBlocks<A> (a, f, strideF, out, n, taps);
    const T* const src[1] = { a + done };
    T* const dst[1] = { out + done };
    n -= done;
    if (strideF == 1)
        firRun<A, V, 1, FilterRead::forwards> (src, 1, f, strideF, dst, n, taps);
    else if (strideF == -1)
        firRun<A, V, 1, FilterRead::backwards> (src, 1, f, strideF, dst, n, taps);
    else
        firRun<A, V, 1, FilterRead::strided> (src, 1, f, strideF, dst, n, taps);
}

// out[i] = Σ_p a[i · factor + p] · f[p], native register width.
template <typename A, typename T>
inline void vDownsample (const T* a, int factor, const T* f, unsigned taps, T* out, unsigned n)
{
    const T* const src[1] = { a };
    T* const dst[1] = { out };
    firRun<A, VecN<T, A>, 1, FilterRead::forwards> (src, factor, f, 1, dst, n, taps);
}

// vDownsample of two inputs with one filter, each filter group loaded once.
template <typename A, typename T>
inline void vDownsample2 (const T* a1, const T* a2, int factor, const T* f, unsigned taps, T* out1, T* out2, unsigned n)
{
    const T* const src[2] = { a1, a2 };
    T* const dst[2] = { out1, out2 };
    firRun<A, VecN<T, A>, 2, FilterRead::forwards> (src, factor, f, 1, dst, n, taps);
}

//------------------------------------------------------------------------------
// Polyphase interpolation by an integer factor c:
//   out[j·c + p] = Σ_{r < rows} x[j + r] · table[r·c + p],  j < frames, p < c,
// each output one chain of products added in the order r = 0, 1, … (fused
// where the build fuses), so every output rounds the same whichever of the
// paths below computes it, and the builds that fuse agree bit for bit.
//
// Zero-stuffing the input and filtering it spends c − 1 of every c products
// on zeros; here each output takes only the rows of its own phase. With at
// least a register of phases the lanes are the phases of one input position
// (a broadcast input sample times a row of the table); with fewer, the lanes
// are consecutive input positions, one register per phase, and the phases
// are interleaved into the output in registers.

// Outputs of one phase p, j < frames, summed one by one.
template <typename A, typename T>
inline void upsampleSequential (const T* x, int c, const T* table, int rows, T* out, int j, int frames, int p0,
                                int p1)
{
    for (; j < frames; ++j)
        for (int p = p0; p < p1; ++p)
        {
            T s = 0;
            for (int r = 0; r < rows; ++r)
                s = madd<A> (x[j + r], table[r * c + p], s);
            out[j * c + p] = s;
        }
}

// c ≥ W: lanes are phases; J input positions side by side share each row.
template <typename A, typename V, typename T>
inline void upsampleByPhaseLanes (const T* x, int c, const T* table, int rows, T* out, int frames)
{
    constexpr int W = V::W;
    constexpr int J = 8;
    const int wholeLanes = c / W * W;
    for (int p = 0; p < wholeLanes; p += W)
    {
        const T* t = table + p;
        int j = 0;
        for (; j + J <= frames; j += J)
        {
            V acc[J];
            for (auto& v : acc)
                v = V::zero();
            for (int r = 0; r < rows; ++r)
            {
                const V h = V::loadu (t + r * c);
#pragma GCC unroll 8
                for (int u = 0; u < J; ++u)
                    acc[u] = vmadd<A> (V::set1 (x[j + u + r]), h, acc[u]);
            }
            for (int u = 0; u < J; ++u)
                acc[u].storeu (out + (j + u) * c + p);
        }
        for (; j < frames; ++j)
        {
            V acc = V::zero();
            for (int r = 0; r < rows; ++r)
                acc = vmadd<A> (V::set1 (x[j + r]), V::loadu (t + r * c), acc);
            acc.storeu (out + j * c + p);
        }
    }
    upsampleSequential<A> (x, c, table, rows, out, 0, frames, wholeLanes, c);
}

// All C phases of W positions, each input register shared by the C phases;
// the C × W block is transposed (padded to W × W) so that row u holds the C
// outputs of position j + u. Row u is stored whole at out + (j + u)·C: its
// W − C padding lanes land where the next rows are stored after it. Only
// where that padding would pass the end of the output does a block go
// through a buffer. Returns the first position left (fewer than W remain).
template <typename A, int C, typename T>
inline int upsampleTransposed (const T* x, const T* table, int rows, T* out, int frames)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    int j = 0;
    for (; j + W <= frames; j += W)
    {
        V acc[W];
        for (auto& v : acc)
            v = V::zero();
        for (int r = 0; r < rows; ++r)
        {
            const V v = V::loadu (x + j + r);
            const T* t = table + r * C;
#pragma GCC unroll 16
            for (int p = 0; p < C; ++p)
                acc[p] = vmadd<A> (v, V::set1 (t[p]), acc[p]);
        }
        V::transpose (acc);
        if ((j + W - 1) * C + W <= frames * C)
            for (int u = 0; u < W; ++u)
                acc[u].storeu (out + (j + u) * C);
        else
        {
            alignas (64) T block[W * C + W];
            for (int u = 0; u < W; ++u)
                acc[u].storeu (block + u * C);
            std::copy (block, block + W * C, out + j * C);
        }
    }
    return j;
}

// upsampleTransposed for the factor c, tried from C up to W − 1 (0 positions
// done for any other), so that the C accumulators stay in registers.
template <typename A, int C, typename T>
inline int upsampleTransposedFor (const T* x, int c, const T* table, int rows, T* out, int frames)
{
    if constexpr (C >= VecN<T, A>::W)
        return 0;
    else if (c == C)
        return upsampleTransposed<A, C> (x, table, rows, out, frames);
    else
        return upsampleTransposedFor<A, C + 1> (x, c, table, rows, out, frames);
}

// Factor 2: G registers of positions from j on, both phases at once,
// interleaved in registers. Returns the first position left.
template <typename A, int G, typename T>
inline int upsampleHalves (const T* x, const T* table, int rows, T* out, int j, int frames)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    for (; j + G * W <= frames; j += G * W)
    {
        V even[G], odd[G];
        for (int g = 0; g < G; ++g)
            even[g] = odd[g] = V::zero();
        for (int r = 0; r < rows; ++r)
        {
            const V h0 = V::set1 (table[2 * r]), h1 = V::set1 (table[2 * r + 1]);
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
            {
                const V v = V::loadu (x + j + g * W + r);
                even[g] = vmadd<A> (v, h0, even[g]);
                odd[g] = vmadd<A> (v, h1, odd[g]);
            }
        }
        for (int g = 0; g < G; ++g)
            V::interleave (even[g], odd[g], out + 2 * (j + g * W));
    }
    return j;
}

// c < W: lanes are consecutive input positions, one register per phase.
template <typename A, typename T>
inline void upsampleByPositionLanes (const T* x, int c, const T* table, int rows, T* out, int frames)
{
    int j = 0;
    if (c == 2)
    {
        j = upsampleHalves<A, 4> (x, table, rows, out, 0, frames);
        j = upsampleHalves<A, 1> (x, table, rows, out, j, frames);
    }
    else
        j = upsampleTransposedFor<A, 3> (x, c, table, rows, out, frames);
    upsampleSequential<A> (x, c, table, rows, out, j, frames, 0, c);
}

template <typename A, typename T>
inline void vUpsamplePolyphase (const T* x, unsigned factor, const T* table, unsigned rows, T* out, unsigned frames)
{
    const int c = (int) factor, n = (int) frames, r = (int) rows;
    if (c <= 0 || n <= 0) return;
    if (c >= VecN<T, A>::W)
        upsampleByPhaseLanes<A, VecN<T, A>> (x, c, table, r, out, n);
    else
        upsampleByPositionLanes<A> (x, c, table, r, out, n);
}

//------------------------------------------------------------------------------
// Biquad cascade, transposed direct form II, one sample at a time.
//
// Per section (coefficients b0, b1, b2, unused, a1, a2; state s0, s1):
//   y = b0·x + s0;  s0 = (b1·x + s1) − a1·y;  s1 = b2·x − a2·y
// The fusing builds compute y = fma(b0, x, s0), s0 = fma(−a1, y, fma(b1, x, s1))
// and s1 = fma(b2, x, −(a2·y)).

template <typename A, typename T>
inline T biquadSection (T x, const T* c, T& s0, T& s1)
{
    const T y = madd<A> (c[0], x, s0);
    s0 = nmadd<A> (c[4], y, madd<A> (c[1], x, s1));
    s1 = msub<A> (c[2], x, c[5] * y);
    return y;
}

// S sections over all n samples, state and coefficients held in locals so the
// recursion runs in registers.
template <typename A, int S, typename T>
inline void biquadSections (T* data, int n, const T* coefficients, T* state)
{
    T c[6 * S], s[2 * S];
    for (int j = 0; j < 6 * S; ++j)
        c[j] = coefficients[j];
    for (int j = 0; j < 2 * S; ++j)
        s[j] = state[j];
    for (int i = 0; i < n; ++i)
    {
        T x = data[i];
#pragma GCC unroll 4
        for (int k = 0; k < S; ++k)
            x = biquadSection<A> (x, c + 6 * k, s[2 * k], s[2 * k + 1]);
        data[i] = x;
    }
    for (int j = 0; j < 2 * S; ++j)
        state[j] = s[j];
}

// Every sample passes through all sections in order. A section's output
// depends only on its own input sequence, so running the cascade four sections
// at a time over the whole block gives the same values as running every
// section per sample, with fewer loads and stores of the state.
template <typename A, typename T>
inline void vBiquadProcess (T* data, unsigned count, const T* coefficients, T* state, unsigned sections)
{
    const int n = (int) count;
    if (n <= 0) return;
    int k = 0;
    for (; k + 4 <= (int) sections; k += 4)
        biquadSections<A, 4> (data, n, coefficients + 6 * k, state + 2 * k);
    switch ((int) sections - k)
    {
        case 3: biquadSections<A, 3> (data, n, coefficients + 6 * k, state + 2 * k); break;
        case 2: biquadSections<A, 2> (data, n, coefficients + 6 * k, state + 2 * k); break;
        case 1: biquadSections<A, 1> (data, n, coefficients + 6 * k, state + 2 * k); break;
        default: break;
    }
}

// Two channels' cascades side by side: each sample of a passes through a's
// sections and each of b through b's, by the same operations in the same
// order as vBiquadProcess on each alone, so every output keeps its bits. The
// recursions wait on their own multiply-adds; two independent ones in one
// loop let the processor run the second while the first waits (a stereo pair
// costs about what one channel did). Two sections at a time keep both
// channels' coefficients and states in registers.
template <typename A, int S, typename T>
inline void biquadSectionsPair (T* a, T* b, int n, const T* coefficientsA, const T* coefficientsB, T* stateA,
                                T* stateB)
{
    T ca[6 * S], cb[6 * S], sa[2 * S], sb[2 * S];
    for (int j = 0; j < 6 * S; ++j)
    {
        ca[j] = coefficientsA[j];
        cb[j] = coefficientsB[j];
    }
    for (int j = 0; j < 2 * S; ++j)
    {
        sa[j] = stateA[j];
        sb[j] = stateB[j];
    }
    for (int i = 0; i < n; ++i)
    {
        T x = a[i], y = b[i];
#pragma GCC unroll 2
        for (int k = 0; k < S; ++k)
        {
            x = biquadSection<A> (x, ca + 6 * k, sa[2 * k], sa[2 * k + 1]);
            y = biquadSection<A> (y, cb + 6 * k, sb[2 * k], sb[2 * k + 1]);
        }
        a[i] = x;
        b[i] = y;
    }
    for (int j = 0; j < 2 * S; ++j)
    {
        stateA[j] = sa[j];
        stateB[j] = sb[j];
    }
}

template <typename A, typename T>
inline void vBiquadProcessPair (T* a, T* b, unsigned count, const T* coefficientsA, const T* coefficientsB,
                                T* stateA, T* stateB, unsigned sections)
{
    const int n = (int) count;
    if (n <= 0) return;
    int k = 0;
    for (; k + 2 <= (int) sections; k += 2)
        biquadSectionsPair<A, 2> (a, b, n, coefficientsA + 6 * k, coefficientsB + 6 * k, stateA + 2 * k,
                                  stateB + 2 * k);
    if (k < (int) sections)
        biquadSectionsPair<A, 1> (a, b, n, coefficientsA + 6 * k, coefficientsB + 6 * k, stateA + 2 * k,
                                  stateB + 2 * k);
}

} // namespace mrv::simd::k
