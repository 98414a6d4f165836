// The stand-in's own transforms at the AVX2FMA level, compiled with that level's
// flags and reached only through the set-ups vDSP_fft.cpp creates for a
// processor that runs it.

#if ! defined(__AVX2__)
#error "FFT_AVX2FMA.cpp must be compiled with its level's instruction-set flags"
#endif

#include "platform/accelerate/fft/FFTLevels.h"

#define FFT_ARCH mrv::simd::ArchAVX2FMA
#define FFT_NAMESPACE fft_avx2fma
#define FFT_WIDEST 256
#include "platform/accelerate/fft/FFTBody.inl"
