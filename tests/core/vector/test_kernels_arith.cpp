// Element-wise arithmetic, crossfade and threshold kernels of every build
// against references written from each formula (fused with std::fma exactly
// where the fusing builds fuse), at lengths around the block length, aligned
// and misaligned, out of place and in place.

#include "tests/core/vector/KernelTestSupport.h"

using namespace kt;

namespace
{

// Each case pairs a call of one kernel with a per-element formula, so a kernel is added by adding
// a row. The numbers after the name are the count of input arrays, the count of output arrays and
// the block length, with 0 for a kernel whose blocks and remainder share one formula. The fixture
// below supplies the build's fusing flag and crossfade block, and its tests pass the table to the
// shared checker. The remaining tests call the kernels directly for what a formula per element
// cannot show: rounding at the block boundary, NaN, integer wrap, swapping and empty arrays.
template <typename T>
std::vector<ElementCase<T>> arithCases (bool f, int crossfadeBlock)
{
    // All five values are exact in binary, so float and double cases use the same constants with
    // no rounding of their own.
    const T s = T (1.25), s1 = T (-0.375), s2 = T (2.5), t = T (0.5), c = T (0.75);
    using S = const MRVSIMD&;
    using I = const T* const*;
    using O = T* const*;
    // Lambdas capture the constants and the flag by value because the table outlives this call. In
    // the fused references with two products, the second product is rounded first and the first
    // one is fused onto it; swapping those roles can change the last bit.
    std::vector<ElementCase<T>> cases {
        { "vSub", 2, 1, 0, [] (S k, I a, O o, unsigned n) { k.vSub (a[0], a[1], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] - x[1]; } },
        { "vSubMul", 3, 1, 0, [] (S k, I a, O o, unsigned n) { k.vSubMul (a[0], a[1], a[2], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = (x[0] - x[1]) * x[2]; } },
        { "vSubsMul", 2, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vSubsMul (a[0], a[1], s, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = (x[0] - x[1]) * s; } },
        { "vSq", 1, 1, 0, [] (S k, I a, O o, unsigned n) { k.vSq (a[0], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = x[0] * x[0]; } },
        { "vSq(x)", 1, 1, 0,
          [] (S k, I a, O o, unsigned n) {
              // The one-array overload squares in place while the inputs are const, so the input
              // is copied to the output and squared there.
              std::copy (a[0], a[0] + n, o[0]);
              k.vSq (o[0], n);
          },
          [] (bool, const T* x, T* r) { r[0] = x[0] * x[0]; } },
        { "vAddMul", 3, 1, 0, [] (S k, I a, O o, unsigned n) { k.vAddMul (a[0], a[1], a[2], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = (x[0] + x[1]) * x[2]; } },
        { "vMulMul", 3, 1, 0, [] (S k, I a, O o, unsigned n) { k.vMulMul (a[0], a[1], a[2], o[0], n); },
          [] (bool, const T* x, T* r) { r[0] = (x[0] * x[1]) * x[2]; } },
        { "vMulMulAdd", 4, 1, 0, [] (S k, I a, O o, unsigned n) { k.vMulMulAdd (a[0], a[1], a[2], a[3], o[0], n); },
          [f] (bool, const T* x, T* r) { r[0] = f ? std::fma (x[0], x[1], x[2] * x[3]) : x[0] * x[1] + x[2] * x[3]; } },
        { "vsMulAdd", 2, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vsMulAdd (a[0], s, a[1], o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = f ? std::fma (s, x[0], x[1]) : x[0] * s + x[1]; } },
        { "vsMulsMulAdd", 2, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vsMulsMulAdd (a[0], s1, a[1], s2, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = f ? std::fma (s1, x[0], s2 * x[1]) : x[0] * s1 + x[1] * s2; } },
        { "vCrossfade", 3, 1, crossfadeBlock,
          [] (S k, I a, O o, unsigned n) { k.vCrossfade (a[0], a[1], a[2], o[0], n); },
          [f] (bool inBlock, const T* x, T* r) {
              // The block form adds b before subtracting b·w, the remainder form takes the
              // difference first. In float with a = b = 3 and w = 0.5 + 2^-22, the sum 4.5 +
              // 3·2^-22 is a tie that rounds up to 4.5 + 2^-20, so the block form gives 3 + 2^-22
              // while the remainder form gives exactly 3.
              const T a = x[0], b = x[1], w = x[2];
              if (inBlock)
                  r[0] = f ? std::fma (-b, w, std::fma (a, w, b)) : ((a * w) + b) - (b * w);
              else
                  r[0] = f ? b + std::fma (w, a, -(w * b)) : ((w * a) - (w * b)) + b;
          } },
        { "vThreshold", 1, 1, 0, [=] (S k, I a, O o, unsigned n) { k.vThreshold (a[0], t, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = (x[0] >= t) ? x[0] : t; } },
        { "vThreshSignedConst", 1, 1, 0,
          [=] (S k, I a, O o, unsigned n) { k.vThreshSignedConst (a[0], t, c, o[0], n); },
          [=] (bool, const T* x, T* r) { r[0] = (x[0] >= t) ? c : -c; } },
    };
    // The crossfade's weights lie in [0, 1], where the two roundings matter.
    for (auto& k : cases)
        if (k.block > 0) k.specials = false;
    return cases;
}

// The kernels under test, the fusing flag and the lane counts come from the base class, for the
// build the test is currently run with.
class ArithKernels : public PerBuild
{
protected:
    // Blocks of 8 float / 4 double in the SSE4.1 build, 16 / 8 in the others.
    template <typename T>
    int crossfadeBlock() const
    {
        // Based on the 256-bit lane count rather than lanes<T>(), because the block length does
        // not simply follow the build's register width.
        return 2 * lanes256<T>();
    }
};

TEST_P (ArithKernels, MatchScalarReferenceFloat)
{
    checkElementCases (arithCases<float> (fma(), crossfadeBlock<float>()), *simd, lanes<float>());
}

TEST_P (ArithKernels, MatchScalarReferenceDouble)
{
    checkElementCases (arithCases<double> (fma(), crossfadeBlock<double>()), *simd, lanes<double>());
}

// On data where the two roundings disagree, the elements of the blocks follow
// the block form and the rest the remainder form; the forms must really differ
// here, or the case above would not tell them apart.
TEST_P (ArithKernels, CrossfadeRoundsBlocksAndRemainderApart)
{
    const int block = crossfadeBlock<float>();
    // Two full blocks and the longest possible remainder: a block of 8 gives n = 23, with elements
    // 0 to 15 in blocks and 16 to 22 after them.
    const unsigned n = (unsigned) (3 * block - 1);
    const auto a = data<float> (n, 5, false, -3.0f, 3.0f), b = data<float> (n, 6, false, -3.0f, 3.0f);
    const auto t = data<float> (n, 7, false, 0.0f, 1.0f);
    std::vector<float> out (n);
    simd->vCrossfade (a.data(), b.data(), t.data(), out.data(), n);
    int differing = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        const float blockForm =
            fma() ? std::fma (-b[i], t[i], std::fma (a[i], t[i], b[i])) : ((a[i] * t[i]) + b[i]) - (b[i] * t[i]);
        const float restForm =
            fma() ? b[i] + std::fma (t[i], a[i], -(t[i] * b[i])) : ((t[i] * a[i]) - (t[i] * b[i])) + b[i];
        // Both forms are evaluated at every index, so the count covers the whole data and not just
        // the form expected there.
        differing += blockForm != restForm;
        EXPECT_EQ (i < (unsigned) (2 * block) ? blockForm : restForm, out[i]) << i;
    }
    EXPECT_GT (differing, 0);

    // t = 0 gives b exactly in both loops; t = 1 gives (a + b) − b in the blocks.
    std::vector<float> zeros (n, 0.0f), ones (n, 1.0f);
    // The zero weight cancels a only because the data is finite; an infinite a times 0 would be
    // NaN.
    simd->vCrossfade (a.data(), b.data(), zeros.data(), out.data(), n);
    EXPECT_TRUE (sameArrays (b.data(), out.data(), n));
    simd->vCrossfade (a.data(), b.data(), ones.data(), out.data(), n);
    // Element 0 is certain to lie in a block, since n spans two of them. The sum a + b is rounded
    // before b is taken off, so the result need not equal a.
    EXPECT_EQ ((a[0] + b[0]) - b[0], out[0]);
}

TEST_P (ArithKernels, ThresholdsAtTheThresholdAndForNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Long enough that some elements fall in blocks and some in the remainder.
    std::vector<float> x (37, 0.5f), out (37);
    x[3] = nan;
    // The last index of an odd count lies outside blocks of any even length, so this NaN reaches
    // the remainder loop while the one at 3 sits near the start.
    x[36] = nan;
    // The other elements equal the threshold, which counts as reached and gives +2. A comparison
    // with NaN is false, so NaN gives −2.
    simd->vThreshSignedConst (x.data(), 0.5f, 2.0f, out.data(), 37);
    for (unsigned i = 0; i < 37; ++i)
        EXPECT_EQ (i == 3 || i == 36 ? -2.0f : 2.0f, out[i]) << i;
    // NaN fails the comparison here too and is replaced by the threshold instead of passing
    // through.
    simd->vThreshold (x.data(), 0.25f, out.data(), 37);
    EXPECT_EQ (0.25f, out[3]);
    EXPECT_EQ (0.25f, out[36]);
    EXPECT_EQ (0.5f, out[0]);
}

TEST_P (ArithKernels, IntegerAddAndMultiplyWrap)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    // Modulo 2^32 in 64-bit arithmetic, then back to the signed range.
    const auto wrap = [] (long long v) { return (int) (std::int32_t) (std::uint32_t) (std::uint64_t) v; };
    for (unsigned n : lengthsAround (16, 16))
        for (std::size_t offset : { std::size_t (0), std::size_t (1) })
        {
            // The product starts two elements further along than the input, so source and
            // destination offsets differ.
            Buffer<int> x (n, offset), sum (n, offset), product (n, offset + 2);
            // Every fifth element, starting with index 0, is the largest int, which the check of
            // sum[0] relies on. The others come from an unsigned product that wraps, giving large
            // values of both signs.
            for (unsigned i = 0; i < n; ++i)
                x[i] = (i % 5 == 0) ? kMax : (int) (i * 2654435761u);
            simd->vsAdd (x.data(), 1, sum.data(), n);
            simd->vsMul (x.data(), 40503, product.data(), n);
            for (unsigned i = 0; i < n; ++i)
            {
                ASSERT_EQ (wrap ((long long) x[i] + 1), sum[i]) << i;
                // Widening before multiplying keeps the exact product within 64 bits. For the
                // largest int, (2^31 − 1)·40503 reduces to 2^31 − 40503 = 2147443145.
                ASSERT_EQ (wrap ((long long) x[i] * 40503), product[i]) << i;
            }
            EXPECT_TRUE (sum.guardIntact() && product.guardIntact());
            // With no elements, sum[0] would not be an element of the array.
            if (n > 0)
            {
                EXPECT_EQ (kMin, sum[0]) << "the largest int plus 1 wraps to the smallest";
            }

            // In place.
            simd->vsAdd (x.data(), -7, x.data(), n);
            // The input has been overwritten, so the expectation starts from sum, which is x + 1:
            // x − 7 equals sum − 8 modulo 2^32. For element 0, the smallest int minus 8 wraps to
            // 2147483640.
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ (wrap ((long long) (sum[i]) - 8), x[i]) << i;
        }
}

TEST_P (ArithKernels, SwapExchangesAndLeavesOneArrayAlone)
{
    for (unsigned n : { 0u, 1u, 7u, 64u, 1037u })
    {
        // Separate copies serve as the expected values, because the swap overwrites both arrays.
        const auto a0 = data<double> (n, 1), b0 = data<double> (n, 2);
        // Different offsets keep the two arrays from sharing the same alignment.
        Buffer<double> a (n, 1), b (n, 0);
        std::copy (a0.begin(), a0.end(), a.data());
        std::copy (b0.begin(), b0.end(), b.data());
        simd->vSwap (a.data(), b.data(), n);
        EXPECT_TRUE (sameArrays (b0.data(), a.data(), n, true));
        EXPECT_TRUE (sameArrays (a0.data(), b.data(), n, true));
        // By now a holds the original b, so that is what the swap with itself must leave behind.
        simd->vSwap (a.data(), a.data(), n);
        EXPECT_TRUE (sameArrays (b0.data(), a.data(), n, true)) << "swapping an array with itself";
        EXPECT_TRUE (a.guardIntact() && b.guardIntact());
    }
}

// A count of 0 reads and writes nothing: null arrays are never touched (a
// kernel that touched one would end the run), and arrays of no elements,
// whose first element would be their guard, keep every guard as it was.
TEST_P (ArithKernels, ZeroCountTouchesNoArrayNotEvenANullOne)
{
    float* none = nullptr;
    simd->vSub (none, none, none, 0);
    simd->vCrossfade (none, none, none, none, 0);
    simd->vsMulsMulAdd (none, 1.0f, none, 2.0f, none, 0);
    simd->vSq (none, 0);
    simd->vSwap (none, none, 0);
    simd->vThreshSignedConst (none, 0.0f, 1.0f, none, 0);
    // The casts give the null pointers the int element type, so the integer kernel is the one
    // called.
    simd->vsAdd ((const int*) nullptr, 1, (int*) nullptr, 0);
    simd->vTabi (none, 1.0f, 0.0f, none, 0, none, 0);
    simd->vTabiExtrp (none, 1.0f, 0.0f, none, 0, none, 0);

    // Each buffer gets its own offset, so the empty arrays start at differing alignments.
    Buffer<float> a (0, 0), b (0, 1), c (0, 2), d (0, 3);
    Buffer<int> i (0, 1), j (0, 2);
    simd->vSub (a.data(), b.data(), c.data(), 0);
    simd->vCrossfade (a.data(), b.data(), c.data(), d.data(), 0);
    simd->vsMulsMulAdd (a.data(), 1.0f, b.data(), 2.0f, c.data(), 0);
    simd->vSq (d.data(), 0);
    simd->vSwap (a.data(), b.data(), 0);
    simd->vThreshSignedConst (c.data(), 0.0f, 1.0f, d.data(), 0);
    simd->vsAdd (i.data(), 1, j.data(), 0);
    simd->vTabi (a.data(), 1.0f, 0.0f, b.data(), 0, c.data(), 0);
    simd->vTabiExtrp (b.data(), 1.0f, 0.0f, c.data(), 0, d.data(), 0);
    EXPECT_TRUE (a.guardIntact());
    EXPECT_TRUE (b.guardIntact());
    EXPECT_TRUE (c.guardIntact());
    EXPECT_TRUE (d.guardIntact());
    EXPECT_TRUE (i.guardIntact());
    EXPECT_TRUE (j.guardIntact());
}

// Every test of the fixture runs once for each value that builds() returns, with buildName
// supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P (Builds, ArithKernels, testing::ValuesIn (builds()), buildName);

} // namespace
