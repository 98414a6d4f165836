// Kernel build MRVAVX. Compiled with its own instruction-set flags (see
// core/vector/CMakeLists.txt); nothing outside this unit runs its code unless
// the dispatcher chose it.

#if ! defined(__AVX__)
#error "MRVAVX must be compiled with its instruction-set flags"
#endif

#define MRV_BUILD_CLASS MRVAVX
#define MRV_BUILD_ARCH mrv::simd::ArchAVX
#include "core/vector/simd/BuildAll.inl"
