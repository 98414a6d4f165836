// Definitions of one kernel build class: each operation forwards to the one
// kernel template, instantiated for this build's tag. Included by exactly one
// translation unit per build, compiled with that build's instruction-set
// flags, with MRV_BUILD_CLASS and MRV_BUILD_ARCH defined.

namespace
{
using A = MRV_BUILD_ARCH;
using namespace mrv::simd;
} // namespace

#define MRV_SIMD_OP(result, name, parameters, kernel, arguments) \
    result MRV_BUILD_CLASS::name parameters const { return kernel<A> arguments; }
#include "core/vector/MRVSIMDOperations.inl"
#undef MRV_SIMD_OP
