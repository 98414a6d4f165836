#pragma once

// vDSP routines of the stand-in layer on complex vectors: the interleaved
// and split storage types, interleaving, complex products and magnitudes.
// Conventions as in vDSP.h; a split vector's stride applies to both of its
// arrays.

#include "platform/accelerate/vDSP.h"

namespace accelerate
{

struct DSPComplex
{
    float real;
    float imag;
};

struct DSPDoubleComplex
{
    double real;
    double imag;
};

struct DSPSplitComplex
{
    float* realp;
    float* imagp;
};

struct DSPDoubleSplitComplex
{
    double* realp;
    double* imagp;
};

// Split to interleaved: with c the interleaved array read as plain reals,
// c[i * IC] = Z.realp[i * IZ] and c[i * IC + 1] = Z.imagp[i * IZ]; IC counts
// reals, so 2 is contiguous.
void vDSP_ztoc (const DSPSplitComplex* Z, vDSP_Stride IZ, DSPComplex* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_ztocD (const DSPDoubleSplitComplex* Z, vDSP_Stride IZ, DSPDoubleComplex* C, vDSP_Stride IC, vDSP_Length N);

// C = A · B element by element, (aRe·bRe − aIm·bIm) + i(aRe·bIm + aIm·bRe);
// with Conjugate −1 the conjugate of A is taken, any other value multiplies
// as it is. C may be A or B.
void vDSP_zvmul (const DSPSplitComplex* A, vDSP_Stride IA, const DSPSplitComplex* B, vDSP_Stride IB,
                 const DSPSplitComplex* C, vDSP_Stride IC, vDSP_Length N, int Conjugate);
void vDSP_zvmulD (const DSPDoubleSplitComplex* A, vDSP_Stride IA, const DSPDoubleSplitComplex* B, vDSP_Stride IB,
                  const DSPDoubleSplitComplex* C, vDSP_Stride IC, vDSP_Length N, int Conjugate);

// C = sqrt(re² + im²) of A.
void vDSP_zvabs (const DSPSplitComplex* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_zvabsD (const DSPDoubleSplitComplex* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N);

// C = sqrt(A² + B²).
void vDSP_vdist (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
                 vDSP_Length N);
void vDSP_vdistD (const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                  vDSP_Length N);

} // namespace accelerate
