// The generator, table, fractional-part and complex stand-ins against their
// formulas in long double, at unit, gapped and backward strides, with the
// values where the formula's wording decides (table ends, NaN positions,
// whole and infinite numbers, conjugation).

#include "platform/accelerate/vDSP_complex.h"
#include "platform/accelerate/vDSP_generate.h"
#include "platform/accelerate/vForce.h"

#include "tests/platform/accelerate/StridedVector.h"

#include <numbers>

using namespace accelerate;
using namespace standin;

namespace
{
using L = long double;

// The fixture holds no data. It only lets each test body run once per element type, so the tests
// share nothing and each builds its own inputs and outputs.
template <typename T>
class VDSPGenerate : public ::testing::Test
{};

using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (VDSPGenerate, RealTypes);

// Maps an element type to its routines, so one test body serves both precisions. The primary
// template is left undefined, which makes a type without a specialisation a compile error.
template <typename T>
struct R;

template <>
struct R<float>
{
    static constexpr auto vramp = vDSP_vramp;
    static constexpr auto hann = vDSP_hann_window;
    static constexpr auto vtabi = vDSP_vtabi;
    static constexpr auto vlint = vDSP_vlint;
    static constexpr auto vqint = vDSP_vqint;
    static constexpr auto vfrac = vDSP_vfrac;
    static constexpr auto ztoc = vDSP_ztoc;
    static constexpr auto zvmul = vDSP_zvmul;
    static constexpr auto zvabs = vDSP_zvabs;
    static constexpr auto vdist = vDSP_vdist;
    using Split = DSPSplitComplex;
    using Complex = DSPComplex;
};

// The member names must match those of the float specialisation, because the test bodies reach the
// routines only as R<T>::name.
template <>
struct R<double>
{
    static constexpr auto vramp = vDSP_vrampD;
    static constexpr auto hann = vDSP_hann_windowD;
    static constexpr auto vtabi = vDSP_vtabiD;
    static constexpr auto vlint = vDSP_vlintD;
    static constexpr auto vqint = vDSP_vqintD;
    static constexpr auto vfrac = vDSP_vfracD;
    static constexpr auto ztoc = vDSP_ztocD;
    static constexpr auto zvmul = vDSP_zvmulD;
    static constexpr auto zvabs = vDSP_zvabsD;
    static constexpr auto vdist = vDSP_vdistD;
    using Split = DSPDoubleSplitComplex;
    using Complex = DSPDoubleComplex;
};

TYPED_TEST (VDSPGenerate, RampsFormEachElementFromItsIndex)
{
    using T = TypeParam;
    for (const auto& s : strideSets())
    {
        StridedVector<T> out (9, s.c);
        // Both constants are multiples of 1/8, so each expected value is exact in float and can be
        // compared with EXPECT_EQ: element 8 is -1.25 + 8 · 0.375 = 1.75.
        const T start = T (-1.25), step = T (0.375);
        R<T>::vramp (&start, &step, out.pointer(), s.c, 9);
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_EQ (out[i], start + T (i) * step);
        EXPECT_TRUE (out.gapsUntouched());
    }
    // The first value is the start itself even for an infinite step.
    T one[1];
    // Evaluating start + 0 · step with an infinite step would give NaN, so this passes only if
    // element 0 does not go through that product.
    const T start = 2, inf = std::numeric_limits<T>::infinity();
    R<T>::vramp (&start, &inf, one, 1, 1);
    EXPECT_EQ (one[0], 2);
}

TYPED_TEST (VDSPGenerate, HannWindowIsThePeriodicFormulaAndExactlySymmetric)
{
    using T = TypeParam;
    for (vDSP_Length n : { 1ul, 2ul, 4ul, 7ul, 64ul, 1000ul })
    {
        SCOPED_TRACE (n);
        // The extra element past the window is a guard. It must still hold 77 afterwards, which
        // shows that exactly n values were written.
        std::vector<T> w (n + 1, T (77));
        R<T>::hann (w.data(), n, 0);
        for (vDSP_Length i = 0; i < n; ++i)
        {
            // 0.5 (1 - cos 2a) = sin² a; the cosine form would lose the
            // reference's own bits near the ends.
            const L s = std::sin (std::numbers::pi_v<L> * (L) i / (L) n);
            EXPECT_TRUE (withinUlp<T> (s * s, w[i])) << i;
            if (i > 0)
            {
                // The mirror of element i is n - i, as the period is n: for n = 4 the window is 0,
                // 0.5, 1, 0.5. Element 0 is left out because its mirror would be w[n], the guard.
                // Equality is exact here, although the values themselves are only checked to a
                // tolerance.
                EXPECT_EQ (w[i], w[n - i]);
            }
        }
        EXPECT_EQ (w[n], T (77));
    }
    // A length of zero must write nothing, not even the first element.
    T untouched = 77;
    R<T>::hann (&untouched, 0, 0);
    EXPECT_EQ (untouched, 77);
}

TYPED_TEST (VDSPGenerate, TableLookupClampsToTheEnds)
{
    using T = TypeParam;
    // A position between two entries blends them linearly: x = 1.25 gives position 1.5, so 10 +
    // 0.5 · (30 - 10) = 20. Positions below 0 take the first entry and those from 3 on take the
    // last: x = -4 gives -9 and so 0, x = 9 gives 17 and so 70.
    const T table[] = { 0, 10, 30, 70 };
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // (x, expected) with scale 2 and offset -1: position 2x - 1.
    const std::vector<std::pair<T, T>> rows { { T (0.75), 5 }, { T (1.25), 20 }, { T (-4), 0 },   { T (0.5), 0 },
                                              { T (2), 70 },   { T (9), 70 },    { T (1.75), 50 } };
    for (const auto& s : strideSets())
    {
        StridedVector<T> x (rows.size(), s.a), out (rows.size(), s.c);
        for (std::size_t i = 0; i < rows.size(); ++i)
            x[i] = rows[i].first;
        const T scale = 2, offset = -1;
        R<T>::vtabi (x.pointer(), s.a, &scale, &offset, table, 4, out.pointer(), s.c, rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ (out[i], rows[i].second) << rows[i].first;
        EXPECT_TRUE (out.gapsUntouched());
    }
    // A one-entry table gives its entry everywhere; a NaN position gives NaN.
    const T in[] = { -1, 0, 5, nan };
    T out[4];
    const T one = 1, zero = 0;
    // The table starts at its third entry with length 1, so positions -1, 0 and 5 must all give
    // 30. Reading a neighbour would bring in 10 or 70.
    R<T>::vtabi (in, 1, &one, &zero, table + 2, 1, out, 1, 3);
    EXPECT_EQ (std::vector<T> (out, out + 3), std::vector<T> (3, 30));
    R<T>::vtabi (in + 3, 1, &one, &zero, table, 4, out, 1, 1);
    EXPECT_TRUE (std::isnan (out[0]));
}

TYPED_TEST (VDSPGenerate, LinearAndQuadraticInterpolationFollowTheirFormulas)
{
    using T = TypeParam;
    const T table[] = { 1, 4, -2, 8, 16 };
    // No position is below 1, because the quadratic form also reads the entry before the whole
    // part. The largest, 3.75, reads up to entry 4, the last one.
    const std::vector<T> positions { T (1), T (1.25), T (2.5), T (3.75), T (1.5) };
    for (const auto& s : strideSets())
    {
        StridedVector<T> p (positions.size(), s.b), lin (positions.size(), s.c), quad (positions.size(), s.c);
        for (std::size_t i = 0; i < positions.size(); ++i)
            p[i] = positions[i];
        R<T>::vlint (table, p.pointer(), s.b, lin.pointer(), s.c, positions.size(), 5);
        R<T>::vqint (table, p.pointer(), s.b, quad.pointer(), s.c, positions.size(), 5);
        for (std::size_t i = 0; i < positions.size(); ++i)
        {
            // The positions are positive, so the cast rounds down and f lies in [0, 1). For 2.5, j
            // is 2 and f is 0.5: the linear value is -2 + 0.5 · 10 = 3, the quadratic one -0.5 -
            // 1.5 + 3 = 1.
            const auto j = (std::size_t) positions[i];
            const L f = (L) positions[i] - (L) j;
            EXPECT_TRUE (withinUlp<T> (table[j] + f * (table[j + 1] - table[j]), lin[i]));
            const L q = 0.5L * (f * f - f) * table[j - 1] + (1 - f * f) * table[j] + 0.5L * (f * f + f) * table[j + 1];
            EXPECT_TRUE (withinUlp<T> (q, quad[i], 2));
        }
        EXPECT_TRUE (lin.gapsUntouched());
        EXPECT_TRUE (quad.gapsUntouched());
    }
    // At and beyond the last entry the linear form holds it.
    const T atEnd[] = { 4, 6.5 };
    T out[2];
    R<T>::vlint (table, atEnd, 1, out, 1, 2, 5);
    EXPECT_EQ (out[0], 16);
    EXPECT_EQ (out[1], 16);
}

// The unit-stride path runs the vectorised vForce builds; every build this
// processor has must give x - trunc(x) exactly.
TYPED_TEST (VDSPGenerate, FractionalPartInEveryBuildAndAtEveryStride)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity();
    // -3 and -0.0 must both give +0, the infinities give NaN (inf - inf), and 1e30 is whole but
    // far beyond the integer types. The 18 values leave two over after full groups of 4, 8 or 16,
    // so a remainder is covered too.
    const std::vector<T> values { T (2.75),
                                  T (-2.75),
                                  T (-3),
                                  T (0),
                                  T (-0.0),
                                  T (1e30),
                                  T (-0.5),
                                  T (7.125),
                                  inf,
                                  -inf,
                                  std::numeric_limits<T>::denorm_min(),
                                  T (1) / T (3),
                                  T (-1e-20),
                                  T (4096.5),
                                  T (-8191.25),
                                  std::numeric_limits<T>::quiet_NaN(),
                                  T (0.999),
                                  T (123456.75) };
    // NaN never equals itself and +0 equals -0, so plain equality is not enough: NaN is matched by
    // kind and zeros by their sign bit as well.
    const auto check = [&] (const T* out, std::size_t i) {
        const T x = values[i];
        const T want = x - std::trunc (x);
        if (std::isnan (want)) return std::isnan (out[i]);
        return out[i] == want && std::signbit (out[i]) == std::signbit (want);
    };
    // The selected build outlives this test, so it is saved here and put back after the loop. The
    // checks in between are EXPECT, since a failing ASSERT would return before the restore.
    const vForceBuild best = vForce_activeBuild();
    for (auto b : { vForceBuild::Scalar, vForceBuild::SSE41, vForceBuild::AVX2FMA, vForceBuild::AVX512F })
    {
        // After a refused selection the run would not exercise build b, and its results would be
        // reported under the wrong name.
        if (! vForce_selectBuild (b)) continue;
        std::vector<T> out (values.size());
        R<T>::vfrac (values.data(), 1, out.data(), 1, values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE (check (out.data(), i)) << "build " << (int) b << ": frac(" << values[i] << ") gave " << out[i];
    }
    vForce_selectBuild (best);

    for (const auto& s : strideSets())
    {
        StridedVector<T> x (values.size(), s.a), out (values.size(), s.c);
        for (std::size_t i = 0; i < values.size(); ++i)
            x[i] = values[i];
        R<T>::vfrac (x.pointer(), s.a, out.pointer(), s.c, values.size());
        // check indexes a plain array, so the strided results are first gathered into walk order.
        std::vector<T> flat (values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            flat[i] = out[i];
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE (check (flat.data(), i)) << values[i];
        EXPECT_TRUE (out.gapsUntouched());
    }
}

TYPED_TEST (VDSPGenerate, ComplexRoutinesFollowTheirFormulas)
{
    using T = TypeParam;
    using Split = typename R<T>::Split;
    const std::size_t n = 7;
    for (const auto& s : strideSets())
    {
        auto ar = exactData<T> (n, s.a, 1), ai = exactData<T> (n, s.a, 2);
        auto br = exactData<T> (n, s.b, 3), bi = exactData<T> (n, s.b, 4);
        StridedVector<T> cr (n, s.c), ci (n, s.c), dr (n, s.c), di (n, s.c), mag (n, s.c), dist (n, s.c);
        const Split a { ar.pointer(), ai.pointer() }, b { br.pointer(), bi.pointer() };
        const Split c { cr.pointer(), ci.pointer() }, d { dr.pointer(), di.pointer() };
        // The last argument chooses the product: 1 gives a · b, -1 gives conj(a) · b. For a = 1 +
        // 2i and b = 3 + 4i these are -5 + 10i and 11 - 2i.
        R<T>::zvmul (&a, s.a, &b, s.b, &c, s.c, n, 1);
        R<T>::zvmul (&a, s.a, &b, s.b, &d, s.c, n, -1);
        for (std::size_t i = 0; i < n; ++i)
        {
            // Products of multiples of 1/64 are exact in both types.
            EXPECT_EQ (cr[i], (T) ((L) ar[i] * br[i] - (L) ai[i] * bi[i]));
            EXPECT_EQ (ci[i], (T) ((L) ar[i] * bi[i] + (L) ai[i] * br[i]));
            EXPECT_EQ (dr[i], (T) ((L) ar[i] * br[i] + (L) ai[i] * bi[i]));
            EXPECT_EQ (di[i], (T) ((L) ar[i] * bi[i] - (L) ai[i] * br[i]));
        }
        EXPECT_TRUE (cr.gapsUntouched() && ci.gapsUntouched());
        R<T>::zvabs (&a, s.a, mag.pointer(), s.c, n);
        // vdist takes two real inputs, here the real parts of a and the imaginary parts of b, so
        // that they walk at different strides s.a and s.b.
        R<T>::vdist (ar.pointer(), s.a, bi.pointer(), s.b, dist.pointer(), s.c, n);
        for (std::size_t i = 0; i < n; ++i)
        {
            EXPECT_TRUE (withinUlp<T> (std::sqrt ((L) ar[i] * ar[i] + (L) ai[i] * ai[i]), mag[i]));
            EXPECT_TRUE (withinUlp<T> (std::sqrt ((L) ar[i] * ar[i] + (L) bi[i] * bi[i]), dist[i]));
        }
        EXPECT_TRUE (mag.gapsUntouched());
        EXPECT_TRUE (dist.gapsUntouched());

        // Interleaving at a stride counted in reals (2 = contiguous).
        const vDSP_Stride ic = 2 * s.c;
        StridedVector<T> inter (2 * n, s.c);
        T* base = inter.pointer();
        R<T>::ztoc (&a, s.a, reinterpret_cast<typename R<T>::Complex*> (base), ic, n);
        for (std::size_t i = 0; i < n; ++i)
        {
            // Pair i starts i · ic reals from base and its imaginary part is the very next real,
            // whatever the stride. With s.c = 2 the pairs start at 0, 4, 8 and the imaginary parts
            // fall on 1, 5, 9, between the elements of inter, so a gap check would not fit here.
            EXPECT_EQ (base[(vDSP_Stride) i * ic], ar[i]);
            EXPECT_EQ (base[(vDSP_Stride) i * ic + 1], ai[i]);
        }
    }
}

} // namespace
