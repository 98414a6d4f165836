// Kernel build MRVAVXFMA. Compiled with its own instruction-set flags (see
// core/vector/CMakeLists.txt); nothing outside this unit runs its code unless
// the dispatcher chose it.

#if ! defined(__FMA__)
#error "MRVAVXFMA must be compiled with its instruction-set flags"
#endif

#define MRV_BUILD_CLASS MRVAVXFMA
#define MRV_BUILD_ARCH mrv::simd::ArchAVXFMA
#include "core/vector/simd/BuildAll.inl"
