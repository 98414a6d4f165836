#pragma once

// Strided element loops shared by the vDSP stand-ins. Each routine states its
// formula once as a lambda; these loops walk the strides, with a separate
// unit-stride path the compiler can vectorise.

#include "platform/accelerate/vDSP.h"

namespace accelerate::loops
{

// C[i * IC] = f (A[i * IA]).
template <typename A, typename C, typename F>
inline void unary (const A* a, vDSP_Stride ia, C* c, vDSP_Stride ic, vDSP_Length n, F f)
{
    if (ia == 1 && ic == 1)
    {
        for (vDSP_Length i = 0; i < n; ++i)
            c[i] = f (a[i]);
        return;
    }
    for (vDSP_Length i = 0; i < n; ++i)
        c[(vDSP_Stride) i * ic] = f (a[(vDSP_Stride) i * ia]);
}

// C[i * IC] = f (A[i * IA], B[i * IB]).
template <typename T, typename C, typename F>
inline void binary (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, C* c, vDSP_Stride ic, vDSP_Length n, F f)
{
    if (ia == 1 && ib == 1 && ic == 1)
    {
        for (vDSP_Length i = 0; i < n; ++i)
            c[i] = f (a[i], b[i]);
        return;
    }
    for (vDSP_Length i = 0; i < n; ++i)
        c[(vDSP_Stride) i * ic] = f (a[(vDSP_Stride) i * ia], b[(vDSP_Stride) i * ib]);
}

// D[i * ID] = f (A[i * IA], B[i * IB], C[i * IC]).
template <typename T, typename F>
inline void ternary (const T* a, vDSP_Stride ia, const T* b, vDSP_Stride ib, const T* c, vDSP_Stride ic, T* d,
                     vDSP_Stride id, vDSP_Length n, F f)
{
    for (vDSP_Length i = 0; i < n; ++i)
        d[(vDSP_Stride) i * id] = f (a[(vDSP_Stride) i * ia], b[(vDSP_Stride) i * ib], c[(vDSP_Stride) i * ic]);
}

} // namespace accelerate::loops
