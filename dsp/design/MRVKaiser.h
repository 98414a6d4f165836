#pragma once

// Kaiser windows, built at setup time only.

// I0(x), the modified Bessel function of the first kind of order 0, as the
// power series sum over k = 0 … 32 of ((x/2)^k / k!)^2: always 33 terms,
// accumulated in extended precision. The truncated series is exact to double
// precision up to |x| = 15 and to 1e-14 up to 21.5, the largest shape in use.
long double besselI0 (double x);

// Writes n values of a Kaiser window of shape beta.
// half false: the whole symmetric window of n points, 1/I0(beta) at both ends.
// half true: the half from the centre outward of a window of 2n − 1 points,
//            out[0] = 1 (its centre) falling to out[n − 1] = 1/I0(beta).
// A one-point window is its own centre: 1.
void makeKaiserWindow (double* out, unsigned n, bool half, double beta);
