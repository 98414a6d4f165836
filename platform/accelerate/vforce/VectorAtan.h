#pragma once

// The double arc tangent of the fused-multiply-add levels, on any register
// V = Vec<double, Arch> that has fmadd/fmsub.
//
// The general-purpose library's version carries its reduced argument in two
// doubles throughout, which costs several times what a clipper running at a
// 16× rate can afford for each of its two curves. This one reduces |x| into
// five intervals, each with a point c whose arc tangent is tabulated in two
// parts, and one division t = (|x| − c)/(1 + c·|x|) (t = |x| below 7/16,
// t = −1/|x| from 39/16 on), so |t| ≤ 7/16 and
//
//   atan|x| = atan(c) + t − t·z·P(z),  z = t²,
//
// with P a degree-11 fit whose own error (4e-18) is far below a rounding.
// The numerators are exact (Sterbenz), the sum is formed as
// hi − ((t·s − lo) − t), so the result stays within 1 ulp of the true value
// over the whole range, both zeros, infinities (±π/2) and NaN included.
// tools/dsp/fit_atan.py computes the constants.

#include <bit>

namespace vforce_atan
{

// Always inlined: a caller that needs several arc tangents per register
// (the clip curve takes two) lets their divisions and polynomials overlap.
template <typename V>
[[gnu::always_inline]] inline V atanD (V x)
{
    using T = double;
    const V sign = V::set1 (T (-0.0));
    const V a = x & V::set1 (std::bit_cast<T> (0x7fffffffffffffffull));

    // Interval by |x|: 0 below 7/16; then c = 1/2, 1, 3/2, and ∞.
    const auto m1 = V::ge (a, V::set1 (0x1.cp-2)); // 7/16
    const auto m2 = V::ge (a, V::set1 (0x1.6p-1)); // 11/16
    const auto m3 = V::ge (a, V::set1 (0x1.3p0));  // 19/16
    const auto m4 = V::ge (a, V::set1 (0x1.38p1)); // 39/16
    const V one = V::set1 (T (1));

    // Numerator and denominator of t.
    V num = a, den = one, hi = V::zero(), lo = V::zero();
    num = V::select (m1, V::fmsub (a, V::set1 (T (2)), one), num); // 2a − 1
    den = V::select (m1, a + V::set1 (T (2)), den);                // 2 + a
    hi = V::select (m1, V::set1 (0x1.dac670561bb4fp-2), hi);
    lo = V::select (m1, V::set1 (0x1.a2b7f222f65e2p-56), lo);
    num = V::select (m2, a - one, num); // a − 1
    den = V::select (m2, a + one, den); // a + 1
    hi = V::select (m2, V::set1 (0x1.921fb54442d18p-1), hi);
    lo = V::select (m2, V::set1 (0x1.1a62633145c07p-55), lo);
    num = V::select (m3, a - V::set1 (T (1.5)), num);                // a − 3/2
    den = V::select (m3, V::fmadd (a, V::set1 (T (1.5)), one), den); // 1 + 3a/2
    hi = V::select (m3, V::set1 (0x1.f730bd281f69bp-1), hi);
    lo = V::select (m3, V::set1 (0x1.007887af0cbbdp-56), lo);
    num = V::select (m4, V::set1 (T (-1)), num); // −1/a
    den = V::select (m4, a, den);
    hi = V::select (m4, V::set1 (0x1.921fb54442d18p0), hi);
    lo = V::select (m4, V::set1 (0x1.1a62633145c07p-54), lo);

    const V t = num / den;
    const V z = t * t;
    const V w = z * z;
    // P(z) split into even and odd powers of z, two chains in parallel.
    V pe = V::set1 (0x1.0f62bba6a2558p-5);
    pe = V::fmadd (pe, w, V::set1 (0x1.ab59b417b2d3fp-5));
    pe = V::fmadd (pe, w, V::set1 (0x1.110c9ce7b0572p-4));
    pe = V::fmadd (pe, w, V::set1 (0x1.745d154c84f7ap-4));
    pe = V::fmadd (pe, w, V::set1 (0x1.2492492485503p-3));
    pe = V::fmadd (pe, w, V::set1 (0x1.5555555555555p-2));
    V po = V::set1 (-0x1.e4167464d3de8p-7);
    po = V::fmadd (po, w, V::set1 (-0x1.7001816fd063fp-5));
    po = V::fmadd (po, w, V::set1 (-0x1.e170800a46210p-5));
    po = V::fmadd (po, w, V::set1 (-0x1.3b1375ce5bdc6p-4));
    po = V::fmadd (po, w, V::set1 (-0x1.c71c71bd2b8bcp-4));
    po = V::fmadd (po, w, V::set1 (-0x1.99999999998c5p-3));
    const V s = z * V::fmadd (po, z, pe);

    const V r = hi - (V::fmsub (t, s, lo) - t);
    // r ≥ 0 (NaN passes through every step); the sign of x, a zero's
    // included, returns.
    return r | (sign & x);
}

} // namespace vforce_atan
