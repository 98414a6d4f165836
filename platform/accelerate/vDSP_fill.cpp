#include "accelerate/vDSP.h"

namespace accelerate
{

void vDSP_vfilli (const int* A, int* C, vDSP_Stride IC, vDSP_Length N)
{
    const int value = *A;
    for (vDSP_Length n = 0; n < N; ++n)
        C[(vDSP_Stride) n * IC] = value;
}

} // namespace accelerate
