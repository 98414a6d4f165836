#include "dsp/design/MRVKaiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// The textbook Kaiser window, w[i] = I0(β·√(1 − (2i/m − 1)²)) / I0(β), with
// the standard library's Bessel function in long double.
long double referenceKaiser (unsigned i, unsigned n, double beta)
{
    const long double m = n - 1;
    const long double r = 2.0L * i / m - 1.0L;
    return std::cyl_bessel_il (0.0L, beta * std::sqrt (std::max (0.0L, 1.0L - r * r)))
           / std::cyl_bessel_il (0.0L, (long double) beta);
}

// Up to the largest β in use (21.5: preset 5 in minimum phase) the 33 terms
// of the series are enough.
TEST (Kaiser, BesselSeriesMatchesTheLibraryBesselFunction)
{
    for (double x = 0.0; x <= 21.5; x += 0.37)
    {
        const long double expected = std::cyl_bessel_il (0.0L, (long double) x);
        EXPECT_NEAR (1.0, (double) (besselI0 (x) / expected), x < 15.0 ? 2e-16 : 1e-14) << "x = " << x;
    }
}

TEST (Kaiser, FullWindowMatchesTheTextbookFormula)
{
    struct Row
    {
        unsigned n;
        double beta;
    };
    // Window lengths and shapes of the designs in use: the resampler's
    // (β from 10 to 21.5), the compressor's and the product DSP's.
    const Row rows[] = { { 2, 8.0 }, { 3, 2.7 }, { 16, 3.45 }, { 261, 13.58766 }, { 769, 20.2 }, { 1000, 21.5 } };
    for (const auto& r : rows)
    {
        std::vector<double> w (r.n);
        makeKaiserWindow (w.data(), r.n, false, r.beta);
        for (unsigned i = 0; i < r.n; ++i)
            ASSERT_NEAR (1.0, w[i] / (double) referenceKaiser (i, r.n, r.beta), 1e-13)
                << "n = " << r.n << ", beta = " << r.beta << ", i = " << i;
        for (unsigned i = 0; i < r.n; ++i)
            ASSERT_EQ (w[i], w[r.n - 1 - i]) << "symmetry, i = " << i;
    }
}

TEST (Kaiser, EdgeShapes)
{
    std::vector<double> w (2);
    makeKaiserWindow (w.data(), 2, false, 8.0);
    const double ends = (double) (1.0L / std::cyl_bessel_il (0.0L, 8.0L));
    EXPECT_NEAR (ends, w[0], 1e-15 * ends);
    EXPECT_NEAR (ends, w[1], 1e-15 * ends);

    std::vector<double> flat (9);
    makeKaiserWindow (flat.data(), 9, false, 0.0);
    for (double v : flat)
        EXPECT_EQ (1.0, v);

    std::vector<double> untouched (1, -5.0);
    makeKaiserWindow (untouched.data(), 0, false, 4.0);
    EXPECT_EQ (-5.0, untouched[0]);
}

TEST (Kaiser, HalfWindowIsTheFullWindowFromItsCentre)
{
    for (const unsigned n : { 2u, 5u, 64u, 129u })
    {
        const double beta = 7.5;
        std::vector<double> half (n), full (2 * n - 1);
        makeKaiserWindow (half.data(), n, true, beta);
        makeKaiserWindow (full.data(), 2 * n - 1, false, beta);
        EXPECT_NEAR (1.0, half[0], 1e-15);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_NEAR (full[n - 1 + i], half[i], 1e-15) << "n = " << n << ", i = " << i;
    }
}

} // namespace
