#include "platform/accelerate/cblas.h"

namespace accelerate
{

namespace
{
// Offset of element i of an n-element BLAS vector with increment inc.
inline long blasOffset (long i, long n, long inc) { return inc >= 0 ? i * inc : (i - (n - 1)) * inc; }

template <typename T>
void copy (int n, const T* x, int incX, T* y, int incY)
{
    for (long i = 0; i < n; ++i)
        y[blasOffset (i, n, incY)] = x[blasOffset (i, n, incX)];
}
} // namespace

void cblas_scopy (int N, const float* X, int incX, float* Y, int incY) { copy (N, X, incX, Y, incY); }
void cblas_dcopy (int N, const double* X, int incX, double* Y, int incY) { copy (N, X, incX, Y, incY); }

} // namespace accelerate
