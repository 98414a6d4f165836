/*
 * Scalar loops over the C++ library's square root and copysign; the one-input routines share one
 * loop template.
 */
#include "accelerate/vForce.h"

#include <cmath>

namespace accelerate
{

namespace
{
template <typename T, typename F>
void each (T* y, const T* x, const int* n, F f)
{
    // The count is reread on each pass; zero or a negative count writes nothing.
    for (int i = 0; i < *n; ++i)
        y[i] = f (x[i]);
}
} // namespace

void vvsqrtf (float* y, const float* x, const int* n) { each (y, x, n, [] (float v) { return std::sqrt (v); }); }
void vvsqrt (double* y, const double* x, const int* n) { each (y, x, n, [] (double v) { return std::sqrt (v); }); }
// Zero gives an infinity of the same sign.
void vvrsqrtf (float* y, const float* x, const int* n) { each (y, x, n, [] (float v) { return 1.0f / std::sqrt (v); }); }
void vvrsqrt (double* y, const double* x, const int* n) { each (y, x, n, [] (double v) { return 1.0 / std::sqrt (v); }); }

// Magnitude comes second, sign third: 3 and -0.0 give -3.
void vvcopysignf (float* z, const float* y, const float* x, const int* n)
{
    for (int i = 0; i < *n; ++i)
        z[i] = std::copysign (y[i], x[i]);
}

void vvcopysign (double* z, const double* y, const double* x, const int* n)
{
    for (int i = 0; i < *n; ++i)
        z[i] = std::copysign (y[i], x[i]);
}

} // namespace accelerate
