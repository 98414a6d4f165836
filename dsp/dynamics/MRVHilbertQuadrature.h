#pragma once

// The quadrature filter of MRVHilbert and of the limiter's MRVHilbertFIR.
// The Hilbert kernel is
// zero at even offsets from its centre and odd-symmetric about it, so of its
// 2N + 1 taps only the (N + 1)/2 values c_t = h[N − m] at the odd offsets
// m = 2t + 1 are needed:
//   y[i] = Σ_t c_t · (x[i + N + m] − x[i + N − m]),
// x being the channel's history: 2N samples before the block, then the
// block; the envelope sqrt(p[i]² + y[i]²) of the in-phase part p follows at
// once, or, when p is null, y[i] itself is written. Outputs are formed in
// runs of several registers at a time, each accumulating over t in ascending
// order. Built for the baseline instruction set, for AVX2 with fused
// multiply-adds and for AVX-512F.

#include <immintrin.h>

namespace
{
namespace hilbert
{

inline __m128d squareRoot (__m128d v) { return _mm_sqrt_pd (v); }
#if defined(__AVX__)
inline __m256d squareRoot (__m256d v) { return _mm256_sqrt_pd (v); }
#endif
#if defined(__AVX512F__)
inline __m512d squareRoot (__m512d v) { return _mm512_sqrt_pd (v); }
#endif

template <typename V>
inline V loadUnaligned (const double* p)
{
    V v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
inline void storeUnaligned (double* p, V v)
{
    __builtin_memcpy (p, &v, sizeof v);
}

// Outputs i … i + R·W − 1, R registers of W lanes, each accumulating over t
// in ascending order. Every output rounds the same whatever run it falls in.
template <typename V, unsigned R>
inline void run (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y, unsigned i)
{
    constexpr unsigned W = sizeof (V) / sizeof (double);
    const double* const centre = x + i + N;
    V acc[R] = {};
    for (unsigned t = 0; t < terms; ++t)
    {
        const unsigned m = 2 * t + 1;
        V ct;
        for (unsigned l = 0; l < W; ++l)
            ct[l] = c[t];
        for (unsigned k = 0; k < R; ++k)
            acc[k] = acc[k] + ct * (loadUnaligned<V> (centre + m + k * W) - loadUnaligned<V> (centre - m + k * W));
    }
    for (unsigned k = 0; k < R; ++k)
    {
        if (p == nullptr)
        {
            storeUnaligned (y + i + k * W, acc[k]);
            continue;
        }
        const V ip = loadUnaligned<V> (p + i + k * W);
        storeUnaligned (y + i + k * W, (V) squareRoot (ip * ip + acc[k] * acc[k]));
    }
}

template <typename V>
void envelope (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y, unsigned n)
{
    constexpr unsigned W = sizeof (V) / sizeof (double);
    // Eight independent sums in flight hide the latency of the multiply-adds
    // (four left the arithmetic units waiting half of the time). What is
    // left goes in runs of four, two and one register: a block of 32 in
    // eight-lane registers, one register at a time, kept a single sum in
    // flight and cost four times as much per sample as a block of 512.
    constexpr unsigned kRun = 8 * W;
    unsigned i = 0;
    for (; i + kRun <= n; i += kRun)
        run<V, 8> (x, c, terms, N, p, y, i);
    if (i + 4 * W <= n)
    {
        run<V, 4> (x, c, terms, N, p, y, i);
        i += 4 * W;
    }
    if (i + 2 * W <= n)
    {
        run<V, 2> (x, c, terms, N, p, y, i);
        i += 2 * W;
    }
    for (; i + W <= n; i += W)
        run<V, 1> (x, c, terms, N, p, y, i);
    for (; i < n; ++i)
    {
        const double* const centre = x + i + N;
        double acc = 0.0;
        for (unsigned t = 0; t < terms; ++t)
        {
            const unsigned m = 2 * t + 1;
            acc = acc + c[t] * (centre[m] - centre[-(int) m]);
        }
        y[i] = p == nullptr ? acc : __builtin_sqrt (p[i] * p[i] + acc * acc);
    }
}

} // namespace hilbert
} // namespace

void hilbertEnvelopeBaseline (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                              unsigned n);
// Only on processors with AVX2 and FMA3.
void hilbertEnvelopeAVX2FMA (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                             unsigned n);
// Only on processors with AVX-512F and FMA3.
void hilbertEnvelopeAVX512F (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                             unsigned n);

// The best of the builds above that this processor runs.
using HilbertEnvelopeKernel = void (*) (const double*, const double*, unsigned, unsigned, const double*, double*,
                                        unsigned);
HilbertEnvelopeKernel hilbertEnvelopeKernel();
