/*
 * Overwrites arrays with one value, zero or an integer read from memory, leaving the elements
 * between strides untouched.
 */
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vDSP_loops.h"

#include <cstring>

namespace accelerate
{

namespace
{
template <typename T>
void clear (T* c, vDSP_Stride ic, vDSP_Length n)
{
    if (ic == 1)
    {
        // All-zero bytes are +0 in IEEE floating point, so memset replaces the loop.
        if (n > 0) std::memset (c, 0, n * sizeof (T));
        return;
    }
    for (vDSP_Length i = 0; i < n; ++i)
        c[(vDSP_Stride) i * ic] = T (0);
}
} // namespace

void vDSP_vclr (float* C, vDSP_Stride IC, vDSP_Length N) { clear (C, IC, N); }
void vDSP_vclrD (double* C, vDSP_Stride IC, vDSP_Length N) { clear (C, IC, N); }

void vDSP_vfilli (const int* A, int* C, vDSP_Stride IC, vDSP_Length N)
{
    // Read before the loop, so C may overlap A.
    const int value = *A;
    for (vDSP_Length n = 0; n < N; ++n)
        C[(vDSP_Stride) n * IC] = value;
}

} // namespace accelerate
