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
        // A scalar operand: one broadcast (filling the lanes one by one
        // compiled to eight masked broadcasts per term).
        const double ct = c[t];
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
    // (four leave the arithmetic units waiting half of the time). What is
    // left goes in runs of four, two and one register: a block of 32 in
    // eight-lane registers, one register at a time, would keep a single sum
    // in flight and cost four times as much per sample as a block of 512.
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

// The direct head of the partitioned convolution (MRVQuadratureConvolver):
//   y[i] = (Σ_t g_t · x[i − k0 − 2t]) + tail[i],
// then sqrt(p[i]² + y[i]²) when p is not null, for i = 0 … n − 1. Every
// output is formed in a full register, the last partial one through local
// copies, so an output rounds the same whatever call and run it falls in:
// a stream cut into any calls gives the output of one long call to the bit.
// x and tail must be readable up to n rounded up to whole registers.
template <typename V, unsigned R>
inline void headRun (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail, const double* p,
                     double* y, unsigned i)
{
    constexpr unsigned W = sizeof (V) / sizeof (double);
    const double* const centre = x + i - k0;
    V acc[R] = {};
    for (unsigned t = 0; t < terms; ++t)
    {
        // A scalar operand: one broadcast (filling the lanes one by one
        // compiled to eight masked broadcasts per term).
        const double gt = g[t];
        for (unsigned k = 0; k < R; ++k)
            acc[k] = acc[k] + gt * loadUnaligned<V> (centre - 2 * t + k * W);
    }
    for (unsigned k = 0; k < R; ++k)
    {
        const V q = acc[k] + loadUnaligned<V> (tail + i + k * W);
        if (p == nullptr)
        {
            storeUnaligned (y + i + k * W, q);
            continue;
        }
        const V ip = loadUnaligned<V> (p + i + k * W);
        storeUnaligned (y + i + k * W, (V) squareRoot (ip * ip + q * q));
    }
}

template <typename V>
void head (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail, const double* p,
           double* y, unsigned n)
{
    constexpr unsigned W = sizeof (V) / sizeof (double);
    unsigned i = 0;
    for (; i + 4 * W <= n; i += 4 * W)
        headRun<V, 4> (x, g, terms, k0, tail, p, y, i);
    for (; i + W <= n; i += W)
        headRun<V, 1> (x, g, terms, k0, tail, p, y, i);
    if (i == n) return;
    // The last partial register: the in-phase part and the result go
    // through local copies so that nothing past n is read from p or written
    // to y; x and tail are padded by their owner.
    double pl[W] = {}, yl[W];
    for (unsigned l = 0; l < n - i; ++l)
        pl[l] = p == nullptr ? 0.0 : p[i + l];
    headRun<V, 1> (x + i, g, terms, k0, tail + i, p == nullptr ? nullptr : pl, yl, 0);
    for (unsigned l = 0; l < n - i; ++l)
        y[i + l] = yl[l];
}

// The tail of the partitioned convolution in the frequency domain:
//   acc = Σ_q H_q · X_q,  q = 0 … slots − 1,
// over packed spectra of `bins` values (re[0] DC, im[0] Nyquist, both real,
// multiplied on their own), each slot `bins` real parts then `bins`
// imaginary ones. bins is a multiple of 2W. Each bin sums over q in
// ascending order.
template <typename V>
void spectralSum (const double* h, const double* x, unsigned slots, unsigned bins, double* accRe, double* accIm)
{
    constexpr unsigned W = sizeof (V) / sizeof (double);
    const unsigned stride = 2 * bins;
    for (unsigned b = 0; b < bins; b += 2 * W)
    {
        V re0 = {}, im0 = {}, re1 = {}, im1 = {};
        for (unsigned q = 0; q < slots; ++q)
        {
            const double* const hq = h + q * stride + b;
            const double* const xq = x + q * stride + b;
            const V hr0 = loadUnaligned<V> (hq), hi0 = loadUnaligned<V> (hq + bins);
            const V hr1 = loadUnaligned<V> (hq + W), hi1 = loadUnaligned<V> (hq + bins + W);
            const V xr0 = loadUnaligned<V> (xq), xi0 = loadUnaligned<V> (xq + bins);
            const V xr1 = loadUnaligned<V> (xq + W), xi1 = loadUnaligned<V> (xq + bins + W);
            re0 = re0 + hr0 * xr0;
            re0 = re0 - hi0 * xi0;
            im0 = im0 + hr0 * xi0;
            im0 = im0 + hi0 * xr0;
            re1 = re1 + hr1 * xr1;
            re1 = re1 - hi1 * xi1;
            im1 = im1 + hr1 * xi1;
            im1 = im1 + hi1 * xr1;
        }
        storeUnaligned (accRe + b, re0);
        storeUnaligned (accIm + b, im0);
        storeUnaligned (accRe + b + W, re1);
        storeUnaligned (accIm + b + W, im1);
    }
    double dc = 0.0, nyquist = 0.0;
    for (unsigned q = 0; q < slots; ++q)
    {
        dc = dc + h[q * stride] * x[q * stride];
        nyquist = nyquist + h[q * stride + bins] * x[q * stride + bins];
    }
    accRe[0] = dc;
    accIm[0] = nyquist;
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

// The head and the frequency-domain tail of MRVQuadratureConvolver in the
// same three builds (hilbert::head and hilbert::spectralSum above).
struct HilbertPartitionKernels
{
    void (*head) (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail, const double* p,
                  double* y, unsigned n);
    void (*spectralSum) (const double* h, const double* x, unsigned slots, unsigned bins, double* accRe, double* accIm);
};
void hilbertHeadBaseline (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail,
                          const double* p, double* y, unsigned n);
void hilbertSpectralSumBaseline (const double* h, const double* x, unsigned slots, unsigned bins, double* accRe,
                                 double* accIm);
void hilbertHeadAVX2FMA (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail,
                         const double* p, double* y, unsigned n);
void hilbertSpectralSumAVX2FMA (const double* h, const double* x, unsigned slots, unsigned bins, double* accRe,
                                double* accIm);
void hilbertHeadAVX512F (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail,
                         const double* p, double* y, unsigned n);
void hilbertSpectralSumAVX512F (const double* h, const double* x, unsigned slots, unsigned bins, double* accRe,
                                double* accIm);
HilbertPartitionKernels hilbertPartitionKernels();
