// Kernel build MRVSSE41. Compiled with its own instruction-set flags (see
// core/vector/CMakeLists.txt); nothing outside this unit runs its code unless
// the dispatcher chose it.

#if ! defined(__SSE4_1__)
#error "MRVSSE41 must be compiled with its instruction-set flags"
#endif

#define MRV_BUILD_CLASS MRVSSE41
#define MRV_BUILD_ARCH mrv::simd::ArchSSE41
#include "core/vector/simd/BuildAll.inl"
