/*
 * Turns split complex vectors into interleaved ones, multiplies them element by element and takes
 * magnitudes, in float and double. The exported functions only fix the precision and forward:
 * interleaving and products go to the two templates below, while magnitudes and distances share
 * one scalar function handed to loops::binary. No state is kept between calls.
 */
#include "platform/accelerate/vDSP_complex.h"

#include "platform/accelerate/vDSP_loops.h"

#include <cmath>

namespace accelerate
{
namespace
{

template <typename T, typename Split>
void ztoc (const Split* z, vDSP_Stride iz, T* c, vDSP_Stride ic, vDSP_Length n)
{
    const T* re = z->realp;
    const T* im = z->imagp;
    // Gives the same result as the general loop below, but with strides fixed in the code, which
    // is easier for the compiler to vectorise.
    if (iz == 1 && ic == 2)
    {
        for (vDSP_Length i = 0; i < n; ++i)
        {
            c[2 * i] = re[i];
            c[2 * i + 1] = im[i];
        }
        return;
    }
    for (vDSP_Length i = 0; i < n; ++i)
    {
        // The stride counts reals, not pairs: with ic = 4, element 3 lands in c[12] and c[13].
        c[(vDSP_Stride) i * ic] = re[(vDSP_Stride) i * iz];
        c[(vDSP_Stride) i * ic + 1] = im[(vDSP_Stride) i * iz];
    }
}

template <typename T, typename Split>
void zvmul (const Split* a, vDSP_Stride ia, const Split* b, vDSP_Stride ib, const Split* c, vDSP_Stride ic,
            vDSP_Length n, int conjugate)
{
    // For a = 1 + 2i and b = 3 + 4i the product is -5 + 10i; with conjugate -1 it is 11 - 2i.
    const T sign = conjugate == -1 ? T (-1) : T (1);
    for (vDSP_Length i = 0; i < n; ++i)
    {
        const vDSP_Stride ka = (vDSP_Stride) i * ia, kb = (vDSP_Stride) i * ib, kc = (vDSP_Stride) i * ic;
        // All four parts are read before either result is stored, otherwise writing realp would
        // spoil the imaginary part when c is a or b.
        const T ar = a->realp[ka], ai = sign * a->imagp[ka];
        const T br = b->realp[kb], bi = b->imagp[kb];
        c->realp[kc] = ar * br - ai * bi;
        c->imagp[kc] = ar * bi + ai * br;
    }
}

template <typename T>
T dist (T x, T y)
{
    return std::sqrt (x * x + y * y);
}

} // namespace

void vDSP_ztoc (const DSPSplitComplex* Z, vDSP_Stride IZ, DSPComplex* C, vDSP_Stride IC, vDSP_Length N)
{
    ztoc (Z, IZ, reinterpret_cast<float*> (C), IC, N);
}

void vDSP_ztocD (const DSPDoubleSplitComplex* Z, vDSP_Stride IZ, DSPDoubleComplex* C, vDSP_Stride IC, vDSP_Length N)
{
    ztoc (Z, IZ, reinterpret_cast<double*> (C), IC, N);
}

void vDSP_zvmul (const DSPSplitComplex* A, vDSP_Stride IA, const DSPSplitComplex* B, vDSP_Stride IB,
                 const DSPSplitComplex* C, vDSP_Stride IC, vDSP_Length N, int Conjugate)
{
    // T appears in no parameter, so it can't be deduced and must be named here.
    zvmul<float> (A, IA, B, IB, C, IC, N, Conjugate);
}

void vDSP_zvmulD (const DSPDoubleSplitComplex* A, vDSP_Stride IA, const DSPDoubleSplitComplex* B, vDSP_Stride IB,
                  const DSPDoubleSplitComplex* C, vDSP_Stride IC, vDSP_Length N, int Conjugate)
{
    zvmul<double> (A, IA, B, IB, C, IC, N, Conjugate);
}

void vDSP_zvabs (const DSPSplitComplex* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N)
{
    loops::binary (A->realp, IA, A->imagp, IA, C, IC, N, dist<float>);
}

void vDSP_zvabsD (const DSPDoubleSplitComplex* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N)
{
    loops::binary (A->realp, IA, A->imagp, IA, C, IC, N, dist<double>);
}

void vDSP_vdist (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
                 vDSP_Length N)
{
    loops::binary (A, IA, B, IB, C, IC, N, dist<float>);
}

void vDSP_vdistD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                  vDSP_Length N)
{
    loops::binary (A, IA, B, IB, C, IC, N, dist<double>);
}

} // namespace accelerate
