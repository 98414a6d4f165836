// Kernel build MRVAVX512F. Compiled with its own instruction-set flags (see
// core/vector/CMakeLists.txt); nothing outside this unit runs its code unless
// the dispatcher chose it.

#if ! defined(__AVX512F__)
#error "MRVAVX512F must be compiled with its instruction-set flags"
#endif

#define MRV_BUILD_CLASS MRVAVX512F
#define MRV_BUILD_ARCH mrv::simd::ArchAVX512F
#include "core/vector/simd/BuildAll.inl"
