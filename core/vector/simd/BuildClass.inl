// Declaration of one kernel build class. Included by MRVSIMDBuilds.h once per
// build with MRV_BUILD_CLASS set to the class name; every build overrides
// every operation of the interface and has no data of its own.

class MRV_BUILD_CLASS final : public MRVSIMD
{
public:
#define MRV_SIMD_OP(result, name, parameters, kernel, arguments) result name parameters const override;
#include "core/vector/MRVSIMDOperations.inl"
#undef MRV_SIMD_OP
};
