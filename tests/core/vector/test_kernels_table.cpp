// Table lookup and triangle-wave kernels of every build against references
// written from their formulas: the block loop and the remainder interpolate
// with different roundings, so each element is checked against the form of
// the loop it falls in.

#include "tests/core/vector/KernelTestSupport.h"

#include <sys/mman.h>
#include <unistd.h>

using namespace kt;

namespace
{

// Lookup at p = x·scale + offset (fused in the fusing builds) in the table t,
// as the block loop (inBlock) or the remainder computes it.
template <typename T>
T refLookup (bool extrapolate, bool fused, bool inBlock, const std::vector<T>& t, T x, T scale, T offset)
{
    // When extrapolating, the end slopes read t[1] and t[last - 1], so the table needs at least
    // two entries. Clamping works with one.
    const int last = (int) t.size() - 1;
    const T top = (T) last;
    const T p = fused ? std::fma (x, scale, offset) : x * scale + offset;
    const T s0 = extrapolate ? t[1] - t[0] : T (0), s1 = extrapolate ? t[last] - t[last - 1] : T (0);
    if (inBlock)
    {
        const T q = std::min (std::max (p, T (0)), top);
        const int k = (int) q;
        const T f = q - (T) k;
        // At the top k equals last and there is no next entry. The zero difference avoids reading
        // t[last + 1].
        const T d = k < last ? t[k + 1] - t[k] : T (0);
        // The top returns the entry itself because adding the product d * f = +0 to an entry of -0
        // would give +0 and lose the sign.
        if (! extrapolate) return q >= top ? t[last] : (fused ? std::fma (f, d, t[k]) : t[k] + d * f);
        // Without a branch, one of these is the distance past an end and the other 0; inside the
        // table both are 0. For the table 0, 10, 30 at p = 7, above is 5 and s1 is 20, so 100 is
        // added to the last entry and gives 130. At p = -1, below is -1 and s0 is 10, which gives
        // -10.
        const T below = p - std::max (p, T (0)), above = p - std::min (p, top);
        return fused ? std::fma (d, f, std::fma (above, s1, below * s0) + t[k])
                     : (((below * s0) + (above * s1)) + t[k]) + d * f;
    }
    // The remainder chooses by comparison instead of clamping. A NaN position fails both p < 0 and
    // p < top and so reaches the last return.
    if (p < 0) return extrapolate ? (fused ? std::fma (s0, p, t[0]) : p * s0 + t[0]) : t[0];
    if (p < top)
    {
        const int k = (int) p;
        const T f = p - (T) k;
        // Here the two entries are weighted by 1 - f and f, while the block adds f times their
        // difference to the lower one. In the fused form only the product with t[k] escapes
        // rounding; f * t[k + 1] is rounded first.
        return fused ? std::fma (T (1) - f, t[k], f * t[k + 1]) : (T (1) - f) * t[k] + f * t[k + 1];
    }
    return extrapolate ? (fused ? std::fma (s1, p - top, t[last]) : (p - top) * s1 + t[last]) : t[last];
}

template <typename T>
std::vector<ElementCase<T>> tableCases (bool fused, int tableBlock, int triNormBlock, const std::vector<T>& table)
{
    const T scale = T (0.75), offset = T (1.5), a = T (1.5), b = T (0.37);
    const unsigned length = (unsigned) table.size();
    using S = const MRVSIMD&;
    using I = const T* const*;
    using O = T* const*;
    // Each case pairs a kernel call with the reference for one element. The [=] lambdas capture
    // the vector behind the table reference by value, so the cases remain usable after the
    // caller's table is gone. vTri has block 0 and ignores inBlock, as one formula serves all its
    // elements.
    std::vector<ElementCase<T>> cases {
        { "vTabi", 1, 1, tableBlock,
          [=] (S k, I x, O o, unsigned n) { k.vTabi (x[0], scale, offset, table.data(), length, o[0], n); },
          [=] (bool inBlock, const T* x, T* r) {
              r[0] = refLookup (false, fused, inBlock, table, x[0], scale, offset);
          } },
        { "vTabiExtrp", 1, 1, tableBlock,
          [=] (S k, I x, O o, unsigned n) { k.vTabiExtrp (x[0], scale, offset, table.data(), length, o[0], n); },
          [=] (bool inBlock, const T* x, T* r) {
              r[0] = refLookup (true, fused, inBlock, table, x[0], scale, offset);
          } },
        { "vTri", 1, 1, 0, [=] (S k, I x, O o, unsigned n) { k.vTri (x[0], a, b, o[0], n); },
          [=] (bool, const T* x, T* r) {
              const T h = x[0] * b;
              // The distance from h to the nearest integer is at most 0.5, so the factor 2a makes
              // the peak a. For a = b = 1, x = 0.25 gives 0.5.
              r[0] = (a + a) * std::fabs (std::round (h) - h);
          } },
        { "vTriNorm", 1, 1, triNormBlock, [] (S k, I x, O o, unsigned n) { k.vTriNorm (x[0], o[0], n); },
          [] (bool inBlock, const T* x, T* r) {
              r[0] = inBlock ? std::fabs (T (2) * (x[0] - std::floor (x[0] + T (0.5))))
                             : std::fabs (T (2) * (std::round (x[0]) - x[0]));
          } },
    };
    // Positions from below the table to past its end (p from −4.5 to about
    // 40.5); phases near zero, where x + 0.5 rounds and the two triangle forms
    // differ.
    for (auto& c : cases)
    {
        c.specials = false;
        // vTriNorm is recognised by its block length alone. triNormBlock must therefore differ
        // from tableBlock and from vTri's 0, or other cases would get the narrow range.
        c.lo = c.block == triNormBlock ? T (-1.5) : T (-8);
        c.hi = c.block == triNormBlock ? T (1.5) : T (52);
    }
    return cases;
}

class TableKernels : public PerBuild
{
protected:
    // 16 / 8 in the SSE4.1 build, 32 / 16 in the AVX builds, 32 / 32 in AVX-512F.
    template <typename T>
    int tableBlock() const
    {
        // An alignment of 64 marks the AVX-512F build, whose table loop takes 32 elements for
        // either type. Four vectors per block, the rule for the other builds, would be wrong there
        // for float.
        return GetParam().align == 64 ? 32 : 4 * lanes<T>();
    }

    template <typename T>
    void checkAgainstReference()
    {
        // With 37 entries the last index is 36, so positions reaching about 40.5 run past the end
        // as well as below the start.
        std::vector<T> table = data<T> (37, 99, false, T (-2), T (2));
        checkElementCases (tableCases<T> (fma(), tableBlock<T>(), lanes256<T>(), table), *simd, lanes<T>());
    }
};

TEST_P (TableKernels, MatchScalarReferenceFloat) { checkAgainstReference<float>(); }
TEST_P (TableKernels, MatchScalarReferenceDouble) { checkAgainstReference<double>(); }

// A table whose last entry ends a readable page: reading past it faults.
template <typename T>
class TableAtPageEnd
{
public:
    // The values are placed so that their end meets the page boundary: with 4096-byte pages, three
    // floats start at offset 4084. They must fit in one page, since the table grows backwards from
    // the boundary. The start is aligned for T because the boundary is, and the distance is a
    // whole number of elements.
    explicit TableAtPageEnd (const std::vector<T>& values)
    {
        const std::size_t page = (std::size_t) sysconf (_SC_PAGESIZE);
        mMemory = mmap (nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mSize = 2 * page;
        char* second = static_cast<char*> (mMemory) + page;
        // Only the second page loses its access rights, so the copy into the first one still works
        // after this call.
        mprotect (second, page, PROT_NONE);
        mTable = reinterpret_cast<T*> (second) - values.size();
        std::copy (values.begin(), values.end(), mTable);
    }
    ~TableAtPageEnd() { munmap (mMemory, mSize); }
    const T* data() const { return mTable; }

private:
    void* mMemory;
    std::size_t mSize;
    T* mTable;
};

// Repeats the values until n elements are filled. The list must not be empty, because its size is
// the divisor.
template <typename T>
std::vector<T> cycled (std::initializer_list<T> values, unsigned n)
{
    std::vector<T> v (n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = values.begin()[i % values.size()];
    return v;
}

template <typename T>
void checkTableExamples (const MRVSIMD& k, unsigned n)
{
    // Each position recurs in the blocks and in the remainder.
    const TableAtPageEnd<T> table ({ T (0), T (10), T (30) });
    // 1.5 lies midway between 10 and 30 and gives 20; 2 is the top. At 7 the clamped result stays
    // 30, while extrapolation adds five steps of 20 to reach 130. At -1 it goes one step of 10
    // below 0.
    const auto x = cycled<T> ({ T (1.5), T (2), T (7), T (-1) }, n);
    std::vector<T> clamped (n), extrapolated (n);
    k.vTabi (x.data(), T (1), T (0), table.data(), 3, clamped.data(), n);
    k.vTabiExtrp (x.data(), T (1), T (0), table.data(), 3, extrapolated.data(), n);
    const T wantClamped[] = { 20, 30, 30, 0 }, wantExtrapolated[] = { 20, 30, 130, -10 };
    for (unsigned i = 0; i < n; ++i)
    {
        ASSERT_EQ (wantClamped[i % 4], clamped[i]) << "vTabi at " << x[i] << ", index " << i;
        ASSERT_EQ (wantExtrapolated[i % 4], extrapolated[i]) << "vTabiExtrp at " << x[i] << ", index " << i;
    }

    // A position exactly at the top gives the last entry itself, even −0.
    const TableAtPageEnd<T> signedZero ({ T (1), T (2), T (-0.0) });
    const std::vector<T> atTop (n, T (2));
    k.vTabi (atTop.data(), T (1), T (0), signedZero.data(), 3, clamped.data(), n);
    // -0 compares equal to 0, so only signbit tells whether the entry's sign survived.
    for (unsigned i = 0; i < n; ++i)
        ASSERT_TRUE (clamped[i] == 0 && std::signbit (clamped[i])) << i;

    // One entry: every position gives it. NaN positions give the last entry.
    const TableAtPageEnd<T> single ({ T (4) });
    // Only the clamping kernel runs here, as a single entry defines no end slope.
    const auto anywhere = cycled<T> ({ T (-3), T (0), T (0.5), T (9), std::numeric_limits<T>::quiet_NaN() }, n);
    k.vTabi (anywhere.data(), T (1), T (0), single.data(), 1, clamped.data(), n);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (T (4), clamped[i]) << i;
    const auto nan = cycled<T> ({ std::numeric_limits<T>::quiet_NaN() }, n);
    k.vTabi (nan.data(), T (1), T (0), table.data(), 3, clamped.data(), n);
    k.vTabiExtrp (nan.data(), T (1), T (0), table.data(), 3, extrapolated.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        // The same NaN input separates the kernels: clamping settles on the last entry, 30, while
        // extrapolation carries the NaN through.
        ASSERT_EQ (T (30), clamped[i]) << i;
        ASSERT_TRUE (std::isnan (extrapolated[i])) << i;
    }
}

TEST_P (TableKernels, WorkedExamplesAtAndPastBothEnds)
{
    // Two whole blocks and three more elements make both loops run, whatever the block length of
    // the build.
    checkTableExamples<float> (*simd, 2 * tableBlock<float>() + 3);
    checkTableExamples<double> (*simd, 2 * tableBlock<double>() + 3);
}

template <typename T>
void checkTriangleExamples (const MRVSIMD& k, unsigned n)
{
    const auto x = cycled<T> ({ T (0.25), T (0.5), T (1), T (-0.25) }, n);
    std::vector<T> out (n);
    k.vTri (x.data(), T (1), T (1), out.data(), n);
    const T wantTri[] = { T (0.5), T (1), T (0), T (0.5) };
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (wantTri[i % 4], out[i]) << "vTri at " << x[i];
    // A negative peak mirrors the wave. At x = 1 the expected value is -0, which ASSERT_EQ accepts
    // as equal to 0.
    k.vTri (x.data(), T (-1), T (1), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (-wantTri[i % 4], out[i]) << "vTri with a negative peak at " << x[i];

    const auto phase = cycled<T> ({ T (0.25), T (0.75), T (-0.25), T (0.5), T (-0.5), T (3) }, n);
    k.vTriNorm (phase.data(), out.data(), n);
    // The result is twice the distance to the nearest integer: 0.75 is 0.25 from 1 and gives 0.5.
    // At 0.5 and -0.5 both neighbours are equally far, so either rounding direction gives the peak
    // 1.
    const T wantNorm[] = { T (0.5), T (0.5), T (0.5), T (1), T (1), T (0) };
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (wantNorm[i % 6], out[i]) << "vTriNorm at " << phase[i];
}

// Just below one half, x + 0.5 rounds up to 1: the blocks give 2 · (1 − x),
// the remainder 2 · x.
template <typename T>
void checkTriNormRounding (const MRVSIMD& k, int block)
{
    // This is the largest T below 0.5. Adding 0.5 falls halfway between 1 and the number below it,
    // and rounding to even picks 1. The block result 2 · (1 - x) then rounds to exactly 1, while
    // the remainder's 2 · x stays one step below 1.
    const T x = T (0.5) - std::numeric_limits<T>::epsilon() / 4;
    // m is computed from n because the three extra elements may hold another block: a block of 2
    // gives n = 9 and m = 8, one of 8 gives n = 27 and m = 24.
    const unsigned n = 3 * (unsigned) block + 3, m = n / block * block;
    const std::vector<T> phase (n, x);
    std::vector<T> out (n);
    k.vTriNorm (phase.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (i < m ? T (2) * (T (1) - x) : T (2) * x, out[i]) << i;
}

TEST_P (TableKernels, TriangleWorkedExamples)
{
    checkTriangleExamples<float> (*simd, 40);
    checkTriangleExamples<double> (*simd, 40);
    // 40 elements leave no vTriNorm remainder when its block is 2, 4 or 8, so these calls are the
    // ones that reach that loop.
    checkTriNormRounding<float> (*simd, lanes256<float>());
    checkTriNormRounding<double> (*simd, lanes256<double>());
}

INSTANTIATE_TEST_SUITE_P (Builds, TableKernels, testing::ValuesIn (builds()), buildName);

} // namespace
