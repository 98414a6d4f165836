#pragma once

// BLAS level-1 copies of the stand-in layer.

namespace accelerate
{

// Y[iy] = X[ix] for N elements, with BLAS increments: a positive increment
// walks forward from the pointer; a negative one walks the same elements in
// reverse order (element i sits at (N - 1 - i) * |inc|). An increment of 0
// repeats one element.
void cblas_scopy (int N, const float* X, int incX, float* Y, int incY);
void cblas_dcopy (int N, const double* X, int incX, double* Y, int incY);

} // namespace accelerate
