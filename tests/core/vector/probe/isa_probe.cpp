// A deliberately faulty instruction-set unit for the test of the unit check
// itself: compiled with AVX-512DQ, it holds a DQ instruction, and it defines a
// weak code symbol whose name carries no unit tag.

#include <immintrin.h>

inline __attribute__ ((noinline)) void probeUpperPair (const double* in, double* out)
{
    _mm_storeu_pd (out, _mm512_extractf64x2_pd (_mm512_loadu_pd (in), 3));
}

void probeEntry (const double* in, double* out) { probeUpperPair (in, out); }
