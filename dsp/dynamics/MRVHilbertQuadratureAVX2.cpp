// MRVHilbert's quadrature filter built for AVX2 with fused multiply-adds;
// used only where the processor has both.
#include "dsp/dynamics/MRVHilbertQuadrature.h"

void hilbertEnvelopeAVX2FMA (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                             unsigned n)
{
    hilbert::envelope<__m256d> (x, c, terms, N, p, y, n);
}

void hilbertHeadAVX2FMA (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail,
                         const double* p, double* y, unsigned n)
{
    hilbert::head<__m256d> (x, g, terms, k0, tail, p, y, n);
}

void hilbertSpectralSumAVX2FMA (const double* h, const double* x, unsigned slots, unsigned bins, double* accRe,
                                double* accIm)
{
    hilbert::spectralSum<__m256d> (h, x, slots, bins, accRe, accIm);
}
