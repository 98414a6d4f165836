#pragma once

// vDSP routines of the stand-in layer. Conventions of the original: lengths
// are vDSP_Length, strides vDSP_Stride (in elements, may be negative where a
// routine allows it), scalars are passed by address.

namespace accelerate
{

using vDSP_Length = unsigned long;
using vDSP_Stride = long;

// C[n * IC] = *A for n < N.
void vDSP_vfilli (const int* A, int* C, vDSP_Stride IC, vDSP_Length N);

} // namespace accelerate
