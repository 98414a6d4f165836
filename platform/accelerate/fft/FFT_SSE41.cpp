// The stand-in's own transforms at the SSE41 level, compiled with that level's
// flags and reached only through the set-ups vDSP_fft.cpp creates for a
// processor that runs it.

#if ! defined(__SSE4_1__)
#error "FFT_SSE41.cpp must be compiled with its level's instruction-set flags"
#endif

#include "platform/accelerate/fft/FFTLevels.h"

#define FFT_ARCH mrv::simd::ArchSSE41
#define FFT_NAMESPACE fft_sse41
#define FFT_WIDEST 128
#include "platform/accelerate/fft/FFTBody.inl"
