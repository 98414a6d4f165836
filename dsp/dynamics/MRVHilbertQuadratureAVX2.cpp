// MRVHilbert's quadrature filter built for AVX2 with fused multiply-adds;
// used only where the processor has both.
#include "dsp/dynamics/MRVHilbertQuadrature.h"

void hilbertEnvelopeAVX2FMA (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                             unsigned n)
{
    hilbert::envelope<__m256d> (x, c, terms, N, p, y, n);
}
