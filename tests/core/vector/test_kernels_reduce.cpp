// Reductions, polynomial, quadratic interpolation and index sort. The
// references below rebuild each build's order of summation from its lane
// count, so bit-identity with them shows the order is the one intended; data
// on which the order changes the result shows the builds really differ.

#include "tests/core/vector/KernelTestSupport.h"

#include <algorithm>
#include <numeric>

using namespace kt;

namespace
{

// Element i goes to lane i % w, as if whole vectors of w elements were added. The lanes are then
// summed, and the tail is added to that total one element at a time. For n = 11 and w = 4, m is 8:
// each lane takes two elements, and elements 8 to 10 follow singly.
template <typename T>
T refMean (const T* x, unsigned n, int w)
{
    const unsigned m = n / w * w;
    std::vector<T> acc (w, T (0));
    for (unsigned i = 0; i < m; ++i)
        acc[i % w] += x[i];
    T s = refLaneSum (acc, false);
    for (unsigned i = m; i < n; ++i)
        s += x[i];
    return s / (T) n;
}

// Four rows of w lanes stand for four accumulator vectors. The tail differs from refMean's: it has
// its own sum, starting at 0, which is added to the block total in one step.
template <typename T>
T refSumSq (const T* x, unsigned n, int w, bool fma)
{
    const unsigned block = 4 * w, m = n / block * block;
    std::vector<std::vector<T>> acc (4, std::vector<T> (w, T (0)));
    for (unsigned i = 0; i < m; ++i)
    {
        // With w = 8 a block has 32 elements, so element 45 is number 13 of its block and lands in
        // row 1, lane 5.
        const unsigned r = (i % block) / w, lane = i % w;
        acc[r][lane] = refMadd (fma, x[i], x[i], acc[r][lane]);
    }
    std::vector<T> v (w);
    // The rows are joined lane by lane, strictly from left to right, before the lanes are summed.
    // Pairing the rows instead would round differently and break the bit comparison.
    for (int l = 0; l < w; ++l)
        v[l] = ((acc[0][l] + acc[1][l]) + acc[2][l]) + acc[3][l];
    const T s = refLaneSum (v, false);
    T r = 0;
    for (unsigned i = m; i < n; ++i)
        r = refMadd (fma, x[i], x[i], r);
    return s + r;
}

class Reductions : public PerBuild
{};

template <typename T>
void checkReductions (const MRVSIMD& k, int w256, bool fma)
{
    for (unsigned n : lengthsAround (w256, 4 * w256))
        for (std::size_t offset : { std::size_t (0), std::size_t (1) })
        {
            // Wide dynamic range, so that the order of summation shows.
            auto d = data<T> (n, 11 + n, false, T (-1), T (1));
            // The exponent runs through all values from -4 to 6 every 11 elements: i = 0 gives -4,
            // i = 1 gives 0, i = 2 gives 4. The cast to int comes before the subtraction because i
            // is unsigned and 0 - 4 would wrap.
            for (unsigned i = 0; i < n; ++i)
                d[i] *= std::pow (T (10), T ((int) (i * 37 % 11) - 4));
            Buffer<T> x (n, offset);
            std::copy (d.begin(), d.end(), x.data());

            // No expected result for n = 0 is -1, so a kernel that returns early without writing
            // its output fails there.
            T mean = -1, sumSq = -1, meanSq = -1;
            k.mean (x.data(), &mean, n);
            k.sumSq (x.data(), &sumSq, n);
            k.meanSq (x.data(), &meanSq, n);
            // An empty input has the mean 0 / 0, hence NaN, while its sum of squares is plainly 0.
            // NaN never compares equal, so isnan is needed, and the bitwise checks below are
            // skipped.
            if (n == 0)
            {
                EXPECT_TRUE (std::isnan (mean));
                EXPECT_TRUE (std::isnan (meanSq));
                EXPECT_EQ (T (0), sumSq);
                continue;
            }
            EXPECT_EQ (bitsOf (refMean (x.data(), n, w256)), bitsOf (mean)) << "mean n=" << n;
            const T ss = refSumSq (x.data(), n, w256, fma);
            EXPECT_EQ (bitsOf (ss), bitsOf (sumSq)) << "sumSq n=" << n;
            // meanSq must be the sumSq result divided once by n, not a sum of terms that were
            // divided beforehand.
            EXPECT_EQ (bitsOf (T (ss / (T) n)), bitsOf (meanSq)) << "meanSq n=" << n;
        }
}

TEST_P (Reductions, FollowTheBuildsOrderOfSummation)
{
    checkReductions<float> (*simd, lanes256<float>(), fma());
    checkReductions<double> (*simd, lanes256<double>(), fma());
}

TEST_P (Reductions, WorkedExamples)
{
    const float x[] = { 1, 2, 3, 4, 5 };
    float r = 0;
    simd->mean (x, &r, 5);
    EXPECT_EQ (3.0f, r);
    // With four lanes, 17 elements are one block of 16 and a tail of one. With eight lanes the
    // block is 32, so the reference order puts all 17 in the tail.
    std::vector<float> ones (17, 1.0f);
    simd->sumSq (ones.data(), &r, 17);
    EXPECT_EQ (17.0f, r);
}

// Data on which the order of summation changes the float result: the builds
// with 4 and 8 lanes must give different sums, each equal to its own order.
TEST (ReductionOrder, DiffersBetweenFourAndEightLanes)
{
    std::string why;
    // Entries 0 and 1 of builds() have to be the builds that sum in 4 and in 8 lanes, since the
    // references below use those counts. Reordering the list breaks this test.
    auto sse = makeBuild (builds()[0], why);
    auto avx = makeBuild (builds()[1], why);
    if (! sse || ! avx) GTEST_SKIP() << why;
    std::vector<float> x (64);
    // In 4 lanes, lane 0 alternates between 1e8 and 0 and ends at 0, while the others reach 16
    // each: the mean is 48 / 64 = 0.75. In 8 lanes, lanes 0 and 4 grow to 8e8 and -8e8, where
    // floats are 64 apart, so a lane sum of 8 added to either before they cancel is rounded away.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (i % 8 == 0) ? 1.0e8f : ((i % 8 == 4) ? -1.0e8f : 1.0f);
    float m4 = 0, m8 = 0;
    sse->mean (x.data(), &m4, (unsigned) x.size());
    avx->mean (x.data(), &m8, (unsigned) x.size());
    EXPECT_EQ (refMean (x.data(), 64, 4), m4);
    EXPECT_EQ (refMean (x.data(), 64, 8), m8);
    EXPECT_NE (m4, m8) << "the per-build order of summation must show on this data";
}

//------------------------------------------------------------------------------
template <typename T>
void checkPoly (const MRVSIMD& k, int w, bool fma)
{
    // A single coefficient leaves the power loop without a step, so the output is that constant
    // whatever x is. The zeros in the third set leave x² alone.
    const std::vector<std::vector<T>> coefficientSets {
        { T (2) },
        { T (2), T (3) },
        { T (1), T (0), T (0) },
        { T (0.1), T (-0.7), T (1.3), T (-2.1), T (0.25), T (3) },
    };
    for (const auto& c : coefficientSets)
        for (unsigned n : lengthsAround (w, w))
        {
            const auto d = data<T> (n, 21, false, T (-2), T (2));
            Buffer<T> x (n, 1), out (n, 0);
            std::copy (d.begin(), d.end(), x.data());
            k.vPoly (x.data(), c.data(), (unsigned) c.size(), out.data(), n);
            for (unsigned i = 0; i < n; ++i)
            {
                // Lowest power first, powers by repeated multiplication.
                T acc = c.back(), p = x[i];
                // Coefficients are stored from the highest power down: back() is the constant, and
                // c[j] belongs to the power size - 1 - j. Horner's scheme would give the same
                // polynomial with other roundings.
                for (int j = (int) c.size() - 2; j >= 0; --j)
                {
                    acc = refMadd (fma, p, c[j], acc);
                    p = p * x[i];
                }
                ASSERT_EQ (bitsOf (acc), bitsOf (out[i])) << "count " << c.size() << " n=" << n << " i=" << i;
            }
            EXPECT_TRUE (out.guardIntact());
        }
}

TEST_P (Reductions, PolynomialFromLowestPower)
{
    checkPoly<float> (*simd, lanes<float>(), fma());
    checkPoly<double> (*simd, lanes<double>(), fma());

    // c2 is 2x + 3, so x = 5 gives 13. c3 is x², so x = -3 gives 9.
    const double c2[] = { 2, 3 }, c3[] = { 1, 0, 0 }, x[] = { 5, -3 };
    double out[2];
    simd->vPoly (x, c2, 2, out, 2);
    EXPECT_EQ (13.0, out[0]);
    simd->vPoly (x, c3, 3, out, 2);
    EXPECT_EQ (9.0, out[1]);
}

//------------------------------------------------------------------------------
template <typename T>
void checkInterpQuad (const MRVSIMD& k, int w256)
{
    std::vector<T> table (64);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin (T (0.37) * (T) i) * T (3) + T (0.001) * (T) (i * i);
    const int block = 4 * w256;
    for (unsigned n : lengthsAround (w256, block))
    {
        // Positions up to 61.9 give kk at most 61, so table[kk + 1] stays inside the 64 entries.
        // Those below 1 exercise the clamp of kk.
        auto pos = data<T> (n, 31, false, T (-0.9), T (61.9));
        Buffer<T> p (n, 1), out (n, 0);
        std::copy (pos.begin(), pos.end(), p.data());
        k.vInterpQuad (table.data(), p.data(), out.data(), n);
        const unsigned m = n / block * block;
        for (unsigned i = 0; i < n; ++i)
        {
            int kk = (int) std::trunc (p[i]);
            // The centre entry needs a left neighbour, so kk is at least 1. Position 0.5 then has
            // f = -0.5 and is read from the quadratic through entries 0, 1 and 2.
            kk = std::max (kk, 1);
            const T f = p[i] - (T) kk, f2 = f * f;
            const T tm = table[kk - 1], t0 = table[kk], tp = table[kk + 1];
            // Both forms are the same quadratic in exact arithmetic. They differ in the order of
            // the products and in t0 - f2 * t0 against (1 - f2) * t0, so simplifying either one
            // changes the last bits.
            const T expected = i < m ? ((f + f2) * tp + (f2 - f) * tm) * T (0.5) + (t0 - f2 * t0)
                                     : ((f2 - f) * tm + (f + f2) * tp) * T (0.5) + (T (1) - f2) * t0;
            ASSERT_EQ (bitsOf (expected), bitsOf (out[i]))
                << "n=" << n << " i=" << i << (i < m ? " block" : " remainder");
        }
        EXPECT_TRUE (out.guardIntact());
    }
}

TEST_P (Reductions, QuadraticInterpolation)
{
    checkInterpQuad<float> (*simd, lanes256<float>());
    checkInterpQuad<double> (*simd, lanes256<double>());

    // The quadratic through k² reproduces k² exactly at these positions.
    const double table[] = { 0, 1, 4, 9, 16 };
    // At 2.5, kk = 2 and f = 0.5: (0.75 · 9 - 0.25 · 1) / 2 + 0.75 · 4 = 6.25. Position 3.0 uses
    // the last entry as its right neighbour.
    const double pos[] = { 2.5, 1.0, 0.5, 3.0 };
    double out[4];
    simd->vInterpQuad (table, pos, out, 4);
    EXPECT_DOUBLE_EQ (6.25, out[0]);
    EXPECT_DOUBLE_EQ (1.0, out[1]);
    EXPECT_DOUBLE_EQ (0.25, out[2]);
    EXPECT_DOUBLE_EQ (9.0, out[3]);
}

//------------------------------------------------------------------------------
TEST_P (Reductions, SortIndex)
{
    // The output lists source positions in sorted order, not the rank of each element: the
    // smallest value, 1, is at index 1, so idx starts with 1. The last argument selects ascending
    // order.
    const float x[] = { 3, 1, 2 };
    int idx[3];
    simd->vSortIndex (x, idx, 3, true);
    EXPECT_EQ ((std::vector<int> { 1, 2, 0 }), (std::vector<int> (idx, idx + 3)));
    simd->vSortIndex (x, idx, 3, false);
    EXPECT_EQ ((std::vector<int> { 0, 2, 1 }), (std::vector<int> (idx, idx + 3)));

    int untouched[1] = { 42 };
    simd->vSortIndex (x, untouched, 0, true);
    EXPECT_EQ (42, untouched[0]);

    const auto d = data<double> (1000, 41, false);
    std::vector<int> order (1000);
    simd->vSortIndex (d.data(), order.data(), 1000, true);
    auto sorted = order;
    std::sort (sorted.begin(), sorted.end());
    // Sorted, the indices must read 0 to 999, which rules out duplicates and values out of range.
    // This check has to come first, because the loop below uses the indices to read d.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (i, sorted[i]) << "a permutation of the indices";
    // Equal neighbours pass, so no particular order of ties is demanded.
    for (int i = 1; i < 1000; ++i)
        ASSERT_LE (d[order[i - 1]], d[order[i]]);
}

INSTANTIATE_TEST_SUITE_P (Builds, Reductions, testing::ValuesIn (builds()), buildName);

} // namespace
