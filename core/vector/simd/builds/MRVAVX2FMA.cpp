// Kernel build MRVAVX2FMA. Compiled with its own instruction-set flags (see
// core/vector/CMakeLists.txt); nothing outside this unit runs its code unless
// the dispatcher chose it.

#if ! defined(__AVX2__)
#error "MRVAVX2FMA must be compiled with its instruction-set flags"
#endif

#define MRV_BUILD_CLASS MRVAVX2FMA
#define MRV_BUILD_ARCH mrv::simd::ArchAVX2FMA
#include "core/vector/simd/BuildAll.inl"
