#pragma once

#include "accelerate/vDSP.h"

namespace accelerate
{

// Square roots and sign transfer (vForce conventions: output first, the count
// by address). Defined in vForce_roots.cpp.

// y[i] = sqrt (x[i]).
void vvsqrtf (float* y, const float* x, const int* n);
void vvsqrt (double* y, const double* x, const int* n);
// y[i] = 1 / sqrt (x[i]), a true division of the rounded root.
void vvrsqrtf (float* y, const float* x, const int* n);
void vvrsqrt (double* y, const double* x, const int* n);
// z[i] = |y[i]| with the sign bit of x[i].
void vvcopysignf (float* z, const float* y, const float* x, const int* n);
void vvcopysign (double* z, const double* y, const double* x, const int* n);
} // namespace accelerate
