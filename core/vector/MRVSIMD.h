#pragma once

#include "core/vector/MRVTypes.h"

// The kernel interface. Every array operation of the system goes through one
// process-wide object implementing it (vMRV_simdInstance), chosen for the
// processor when the library is loaded. The five builds compute the same
// operations; they differ in register width, in the alignment they test for,
// and in whether a product and a sum are fused into one rounding.
//
// The virtual functions are declared in a fixed slot order, one line each in
// MRVSIMDOperations.inl; keep it.
// Conventions: inputs, then scalars, then outputs, then the count. Counts stay
// below 2^31. Outputs of element-wise operations may alias an input exactly.
// Nothing allocates, locks, throws or reports an error.
class MRVSIMD
{
public:
#define MRV_SIMD_OP(result, name, parameters, kernel, arguments) virtual result name parameters const = 0;
#include "core/vector/MRVSIMDOperations.inl"
#undef MRV_SIMD_OP

    // Empty; defined out of line so that the interface's vtable and type
    // information are emitted once, not in every build unit.
    virtual ~MRVSIMD();
};
