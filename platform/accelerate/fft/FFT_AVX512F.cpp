// The stand-in's own transforms at the AVX512F level, compiled with that level's
// flags and reached only through the set-ups vDSP_fft.cpp creates for a
// processor that runs it.

#if ! defined(__AVX512F__)
#error "FFT_AVX512F.cpp must be compiled with its level's instruction-set flags"
#endif

// GCC 12 warns that the intrinsics' own placeholder (`__Y = __Y` in
// _mm512_undefined_pd) is uninitialised once the 512-bit double transpose
// is inlined into the short transforms under the sanitizers' flags: a false
// alarm of the kind the level's flags already silence in its
// -Wmaybe-uninitialized form. Set before any include, so it covers the
// intrinsics' header.
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "platform/accelerate/fft/FFTLevels.h"

#define FFT_ARCH mrv::simd::ArchAVX512F
#define FFT_NAMESPACE fft_avx512f
#define FFT_WIDEST 512
#include "platform/accelerate/fft/FFTBody.inl"
