// MRVHilbert's quadrature filter built for AVX-512F; used only where the
// processor has it (and FMA3). Each output sums the same terms in the same
// order as the other builds, so all three give the same bits.
#include "dsp/dynamics/MRVHilbertQuadrature.h"

void hilbertEnvelopeAVX512F (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                             unsigned n)
{
    hilbert::envelope<__m512d> (x, c, terms, N, p, y, n);
}

void hilbertHeadAVX512F (const double* x, const double* g, unsigned terms, unsigned k0, const double* tail,
                         const double* p, double* y, unsigned n)
{
    hilbert::head<__m512d> (x, g, terms, k0, tail, p, y, n);
}

void hilbertSpectralSumAVX512F (const double* h, const double* x, unsigned slots, unsigned bins, double* accRe,
                                double* accIm)
{
    hilbert::spectralSum<__m512d> (h, x, slots, bins, accRe, accIm);
}
