#pragma once

// The quadrature filter of MRVHilbert, private to it. The Hilbert kernel is
// zero at even offsets from its centre and odd-symmetric about it, so of its
// 2N + 1 taps only the (N + 1)/2 values c_t = h[N − m] at the odd offsets
// m = 2t + 1 are needed:
//   y[i] = Σ_t c_t · (x[i + N + m] − x[i + N − m]),
// x being the channel's history: 2N samples before the block, then the
// block; the envelope sqrt(p[i]² + y[i]²) of the in-phase part p follows at
// once. Outputs are formed in runs of several registers at a time, each
// accumulating over t in ascending order. Built for the baseline instruction
// set and for AVX2 with fused multiply-adds.

#include <immintrin.h>

namespace
{
namespace hilbert
{

inline __m128d squareRoot (__m128d v) { return _mm_sqrt_pd (v); }
#if defined(__AVX__)
inline __m256d squareRoot (__m256d v) { return _mm256_sqrt_pd (v); }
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

template <typename V>
void envelope (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y, unsigned n)
{
    constexpr unsigned W = sizeof (V) / sizeof (double);
    constexpr unsigned kRun = 4 * W;
    unsigned i = 0;
    for (; i + kRun <= n; i += kRun)
    {
        const double* const centre = x + i + N;
        V acc[4] = {};
        for (unsigned t = 0; t < terms; ++t)
        {
            const unsigned m = 2 * t + 1;
            V ct;
            for (unsigned l = 0; l < W; ++l)
                ct[l] = c[t];
            for (unsigned k = 0; k < 4; ++k)
                acc[k] = acc[k] + ct * (loadUnaligned<V> (centre + m + k * W) - loadUnaligned<V> (centre - m + k * W));
        }
        for (unsigned k = 0; k < 4; ++k)
        {
            const V ip = loadUnaligned<V> (p + i + k * W);
            storeUnaligned (y + i + k * W, (V) squareRoot (ip * ip + acc[k] * acc[k]));
        }
    }
    for (; i < n; ++i)
    {
        const double* const centre = x + i + N;
        double acc = 0.0;
        for (unsigned t = 0; t < terms; ++t)
        {
            const unsigned m = 2 * t + 1;
            acc = acc + c[t] * (centre[m] - centre[-(int) m]);
        }
        y[i] = __builtin_sqrt (p[i] * p[i] + acc * acc);
    }
}

} // namespace hilbert
} // namespace

void hilbertEnvelopeBaseline (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                              unsigned n);
// Only on processors with AVX2 and FMA3.
void hilbertEnvelopeAVX2FMA (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                             unsigned n);
