#pragma once

// vDSP routines of the stand-in layer behind the generators, windows, table
// lookups and phase wrapping: ramps, the Hann window, interpolating table
// lookups and the fractional part. Conventions as in vDSP.h.

#include "platform/accelerate/vDSP.h"

namespace accelerate
{

// C[i * IC] = *A + i * *B, each element formed from its index (no running
// sum, so no error builds up along the ramp); C[0] is *A itself, whatever
// the step (even an infinite one).
void vDSP_vramp (const float* A, const float* B, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vrampD (const double* A, const double* B, double* C, vDSP_Stride IC, vDSP_Length N);

// The periodic Hann window C[i] = 0.5 * (1 - cos(2 pi i / N)) for i < N, peak 1
// at i = N / 2, exactly symmetric (C[i] = C[N - i]). Only the full,
// unnormalised window (Flag 0) is provided, the one the vector functions use.
void vDSP_hann_window (float* C, vDSP_Length N, int Flag);
void vDSP_hann_windowD (double* C, vDSP_Length N, int Flag);

// Table lookup with linear interpolation, clamped to the table: with
// q = *F * A[i * IA] + *G, q below 0 gives C[0], q at or above M - 1 gives
// C[M - 1], otherwise with j = trunc(q) and f = q - j,
// D[i * ID] = C[j] + f * (C[j + 1] - C[j]). A NaN position gives NaN.
// M must be at least 1.
void vDSP_vtabi (const float* A, vDSP_Stride IA, const float* F, const float* G, const float* C, vDSP_Length M,
                 float* D, vDSP_Stride ID, vDSP_Length N);
void vDSP_vtabiD (const double* A, vDSP_Stride IA, const double* F, const double* G, const double* C, vDSP_Length M,
                  double* D, vDSP_Stride ID, vDSP_Length N);

// Linear interpolation in the table A of M entries at the positions B: with
// j = trunc(B[i * IB]) and f = B[i * IB] - j, C[i * IC] = A[j] + f * (A[j + 1] - A[j]).
// Positions at or above M - 1 give A[M - 1]; positions must not be negative.
void vDSP_vlint (const float* A, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N,
                 vDSP_Length M);
void vDSP_vlintD (const double* A, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC, vDSP_Length N,
                  vDSP_Length M);

// Three-point quadratic interpolation at the positions B: with j and f as for
// vDSP_vlint, C[i * IC] = (f² - f) / 2 * A[j - 1] + (1 - f²) * A[j] + (f² + f) / 2 * A[j + 1].
// The caller keeps every j within 1 ... M - 2.
void vDSP_vqint (const float* A, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N,
                 vDSP_Length M);
void vDSP_vqintD (const double* A, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC, vDSP_Length N,
                  vDSP_Length M);

// C[i * IC] = A[i * IA] - trunc(A[i * IA]): the fractional part with the sign
// of the input (+0 for whole numbers; infinities give NaN).
void vDSP_vfrac (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfracD (const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N);

} // namespace accelerate
