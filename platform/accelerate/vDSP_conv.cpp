#include "platform/accelerate/vDSP.h"

#include <algorithm>

namespace accelerate
{

namespace
{
template <typename T>
void correlate (const T* a, vDSP_Stride ia, const T* f, vDSP_Stride iF, T* c, vDSP_Stride ic, vDSP_Length n,
                vDSP_Length p)
{
    if (ia == 1 && ic == 1)
    {
        // Tap-major over a block of outputs that stays in the first-level
        // cache: every output still adds its taps in the order p = 0, 1, ...,
        // so the result is that of the plain formula, but the inner loop runs
        // over independent outputs and vectorises.
        constexpr vDSP_Length kBlock = 256;
        for (vDSP_Length start = 0; start < n; start += kBlock)
        {
            const vDSP_Length count = std::min (kBlock, n - start);
            T* out = c + start;
            const T* in = a + start;
            std::fill (out, out + count, T (0));
            for (vDSP_Length k = 0; k < p; ++k)
            {
                const T tap = f[(vDSP_Stride) k * iF];
                const T* x = in + k;
                for (vDSP_Length i = 0; i < count; ++i)
                    out[i] = out[i] + x[i] * tap;
            }
        }
        return;
    }
    for (vDSP_Length i = 0; i < n; ++i)
    {
        T s = T (0);
        for (vDSP_Length k = 0; k < p; ++k)
            s = s + a[(vDSP_Stride) (i + k) * ia] * f[(vDSP_Stride) k * iF];
        c[(vDSP_Stride) i * ic] = s;
    }
}
} // namespace

void vDSP_conv (const float* A, vDSP_Stride IA, const float* F, vDSP_Stride IF, float* C, vDSP_Stride IC, vDSP_Length N,
                vDSP_Length P)
{
    correlate (A, IA, F, IF, C, IC, N, P);
}

void vDSP_convD (const double* A, vDSP_Stride IA, const double* F, vDSP_Stride IF, double* C, vDSP_Stride IC,
                 vDSP_Length N, vDSP_Length P)
{
    correlate (A, IA, F, IF, C, IC, N, P);
}

} // namespace accelerate
