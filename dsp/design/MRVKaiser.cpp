/*
 * Evaluates Kaiser windows point by point as a ratio of Bessel series, with the divisor I0(beta)
 * computed once per window.
 */
#include "dsp/design/MRVKaiser.h"

#include <array>
#include <cmath>

namespace
{
constexpr std::array<long double, 33> factorials = [] {
    std::array<long double, 33> f {};
    f[0] = 1.0L;
    for (unsigned k = 1; k < f.size(); ++k)
        f[k] = f[k - 1] * (long double) k;
    return f;
}();

// One window value: I0((2β/m) · √(m·x − x²)) / I0(β), x in [0, m].
double kaiserValue (double x, double m, double beta, long double d)
{
    // r is 0 at both ends and m²/4 at x = m/2, where arg becomes beta and the value 1; the clamp
    // below keeps a negative rounding error out of the root.
    const double r = m * x - x * x;
    const double arg = (2.0 * beta / m) * std::sqrt (r > 0.0 ? r : 0.0);
    return (double) (besselI0 (arg) / d);
}
} // namespace

long double besselI0 (double x)
{
    const long double half = (long double) x / 2.0L;
    long double power = 1.0L;
    long double sum = 0.0L;
    for (unsigned k = 0; k < factorials.size(); ++k)
    {
        const long double term = power / factorials[k];
        sum += term * term;
        power *= half;
    }
    return sum;
}

void makeKaiserWindow (double* out, unsigned n, bool half, double beta)
{
    if (n == 0) return;
    if (n == 1)
    {
        out[0] = 1.0;
        return;
    }
    const double m = (double) (n - 1);
    const long double d = besselI0 (beta);
    for (unsigned i = 0; i < n; ++i)
    {
        // Half steps cover only x = 0 … m/2 and are stored backwards: for n = 5, m is 4, so i = 4
        // gives x = 2, the centre, in out[0].
        if (half)
            out[n - 1 - i] = kaiserValue ((double) i / 2.0, m, beta, d);
        else
            out[i] = kaiserValue ((double) i, m, beta, d);
    }
}
