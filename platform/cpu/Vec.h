/*
 * Wraps x86 vector registers in small structs that share one set of operation names, so numeric
 * code can be written once for several register widths and for float or double. Values enter
 * through loads, set1 or gather, comparisons give a Mask that select and laneBits consume, and
 * stores or lane sums bring results back to memory. The build tag supplies the default width and
 * decides whether multiply-adds fuse. The free functions at the end make that choice for scalars
 * and registers alike, so a loop's vector part and its remainder can round the same way. Nothing
 * here keeps state between calls.
 */
#pragma once

// Thin per-build vector types over the x86 intrinsics.
//
// Every kernel is written once against Vec<T, A, Bits> and instantiated in
// each kernel build's translation unit, which is compiled with that build's
// instruction-set flags. All types here are templates on the build tag A, so
// two builds never share a symbol: the linker cannot pick an AVX-512 copy of
// a helper for the SSE4.1 build.
//
// A specialisation exists only where the translation unit's flags make its
// intrinsics available (__SSE4_1__, __AVX__, __AVX512F__).

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace mrv::simd
{

// Build tags. Bits is the widest register the build uses; Align is the byte
// alignment it reports and tests for; FMA tells whether products that are
// added to another term are fused.
// IntBits is the widest integer register (AVX without AVX2 has no 256-bit
// integer arithmetic).
struct ArchSSE41
{
    // Must be a power of two, because isAligned subtracts one to get a bit mask. It equals kBits /
    // 8, the alignment that the aligned load and store of a full register demand.
    static constexpr int kAlign = 16;
    // Makes madd and its relatives write the product and the sum as two operations, each with its
    // own rounding.
    static constexpr bool kFMA = false;
    static constexpr int kBits = 128;
    static constexpr int kIntBits = 128;
};
struct ArchAVX
{
    static constexpr int kAlign = 32;
    static constexpr bool kFMA = false;
    static constexpr int kBits = 256;
    // Half of kBits, so a default integer register holds 4 lanes while a default float register
    // holds 8. A loop that pairs the two needs two integer registers for each float register.
    static constexpr int kIntBits = 128;
};
// Differs from ArchAVX only in fusing. FMA and 256-bit integer arithmetic are separate processor
// features, which is why kFMA and kIntBits are separate constants.
struct ArchAVXFMA
{
    static constexpr int kAlign = 32;
    static constexpr bool kFMA = true;
    static constexpr int kBits = 256;
    static constexpr int kIntBits = 128;
};
struct ArchAVX2FMA
{
    static constexpr int kAlign = 32;
    static constexpr bool kFMA = true;
    static constexpr int kBits = 256;
    static constexpr int kIntBits = 256;
};
struct ArchAVX512F
{
    // The aligned 512-bit load and store need 64-byte addresses, so a buffer aligned to 32 bytes
    // may fail the isAligned test for this tag although it passes for the AVX tags.
    static constexpr int kAlign = 64;
    static constexpr bool kFMA = true;
    static constexpr int kBits = 512;
    static constexpr int kIntBits = 512;
};

// Declared without a body, so naming a width whose specialisation is compiled out stops the build
// instead of falling back to something slower. The width can be given explicitly to get a register
// narrower than the tag's default, as fold does in the 512-bit types.
template <typename T, typename A, int Bits = A::kBits>
struct Vec;

// 32-bit integer lanes, wrapping arithmetic.
template <typename A, int Bits = A::kIntBits>
struct VecI32;

// Reduces the lanes of a register (already stored to memory) in the one order
// every kernel uses: a 512-bit register is first folded (lane i plus lane
// i + W/2), then adjacent lanes are added pairwise until one value remains.
template <typename A, typename T>
inline T laneSum (T* lanes, int w, bool fold)
{
    // With the values 1 to 8 the fold gives 6, 8, 10, 12 and the passes below give 14, 22 and then
    // 36. Without the fold the steps are 3, 7, 11, 15, then 10, 26, then 36. Floating-point
    // addition is not associative, so the two orders can differ in the last bits and the flag must
    // suit the register width.
    if (fold)
    {
        w /= 2;
        for (int i = 0; i < w; ++i)
            lanes[i] = lanes[i] + lanes[i + w];
    }
    // Each pass halves the count, which needs w to be a power of two; an odd count would silently
    // drop the last lane. With w = 1 the loop is skipped and the single lane is the result.
    while (w > 1)
    {
        w /= 2;
        // Reducing in place works because lane i is written only after lanes 2i and 2i + 1 were
        // read, and later iterations read higher lanes only. The caller's array is overwritten.
        for (int i = 0; i < w; ++i)
            lanes[i] = lanes[2 * i] + lanes[2 * i + 1];
    }
    return lanes[0];
}

// For an alignment of 32 the mask is 31, so the address 0x1020 passes and 0x1010 does not. The tag
// cannot be deduced from the pointer and has to be named in the call.
template <typename A>
inline bool isAligned (const void* p)
{
    return (reinterpret_cast<std::uintptr_t> (p) & (std::uintptr_t) (A::kAlign - 1)) == 0;
}

// Scalar helpers for the remainder loops: fused exactly where the build fuses.
template <typename A>
inline float madd (float a, float b, float c)
{
    // Fusing rounds once, so it keeps bits that the two-step form loses. With a = b = 1 + 2^-12
    // and c = -(1 + 2^-11), the fused result is 2^-24, while the separate product first rounds to
    // 1 + 2^-11 and the sum is then 0.
    if constexpr (A::kFMA)
        return __builtin_fmaf (a, b, c);
    else
        return a * b + c;
}

// The argument type picks between this overload and the float one. All three arguments should have
// the same type, because a mixture of float and double can make the call ambiguous.
template <typename A>
inline double madd (double a, double b, double c)
{
    if constexpr (A::kFMA)
        return __builtin_fma (a, b, c);
    else
        return a * b + c;
}

template <typename A>
inline float msub (float a, float b, float c)
{
    // Negating c only flips its sign, so the fused form still rounds a*b - c exactly once.
    if constexpr (A::kFMA)
        return __builtin_fmaf (a, b, -c);
    else
        return a * b - c;
}

template <typename A>
inline double msub (double a, double b, double c)
{
    if constexpr (A::kFMA)
        return __builtin_fma (a, b, -c);
    else
        return a * b - c;
}

template <typename A>
inline float nmadd (float a, float b, float c) // c - a*b
{
    // Negating a factor is exact, so this is c - a*b with one rounding. Negating the result of
    // msub instead would differ for zeros: when a*b equals c this gives +0 in the default rounding
    // mode, and the negated msub would give -0.
    if constexpr (A::kFMA)
        return __builtin_fmaf (-a, b, c);
    else
        return c - a * b;
}

template <typename A>
inline double nmadd (double a, double b, double c)
{
    // Same sign handling as the float overload, so an exact cancellation gives +0 here too.
    if constexpr (A::kFMA)
        return __builtin_fma (-a, b, c);
    else
        return c - a * b;
}

// Bit-pattern operations on scalars (no FP exceptions, NaN payloads kept).
template <typename A, typename T>
struct Bits;

// Pairs the floating-point type with the unsigned integer of the same size, which toBits and
// fromBits rely on when they copy sizeof (T) bytes.
template <typename A>
struct Bits<A, float>
{
    using U = std::uint32_t;
    // Only the top bit is set, so the complement keeps the exponent and the fraction.
    static constexpr U kSign = 0x80000000u;
};

template <typename A>
struct Bits<A, double>
{
    using U = std::uint64_t;
    static constexpr U kSign = 0x8000000000000000ull;
};

// Copying the bytes is the defined way to see a value's bit pattern; reading it through a cast
// pointer would break the aliasing rules. Compilers normally turn the copy into a register move.
template <typename A, typename T>
inline typename Bits<A, T>::U toBits (T x)
{
    typename Bits<A, T>::U u;
    std::memcpy (&u, &x, sizeof (T));
    return u;
}

// The parameter type depends on T, so T cannot be deduced and a call has to name both template
// arguments, as in fromBits<A, T> (u).
template <typename A, typename T>
inline T fromBits (typename Bits<A, T>::U u)
{
    T x;
    std::memcpy (&x, &u, sizeof (T));
    return x;
}

// Turns -0.0 into +0.0, which a test such as x < 0 ? -x : x would not do, because -0.0 is not less
// than zero.
template <typename A, typename T>
inline T sAbs (T x)
{
    return fromBits<A, T> (toBits<A, T> (x) & ~Bits<A, T>::kSign);
}

// Flipping the bit turns 0.0 into -0.0, whereas 0 - x would give +0.0 in the default rounding
// mode.
template <typename A, typename T>
inline T sNeg (T x)
{
    return fromBits<A, T> (toBits<A, T> (x) ^ Bits<A, T>::kSign);
}

// The sign that mag had is discarded: a magnitude of -3 with a sign argument of 0.5 gives 3, and
// with -0.0 it gives -3.
template <typename A, typename T>
inline T sCopySign (T mag, T sgn)
{
    return fromBits<A, T> ((toBits<A, T> (mag) & ~Bits<A, T>::kSign) | (toBits<A, T> (sgn) & Bits<A, T>::kSign));
}

//==============================================================================
#if defined(__SSE4_1__)

template <typename A>
struct Vec<float, A, 128>
{
    using T = float;
    using Mask = __m128;
    // Number of lanes. Block loops step by W, and loadu, storeu and their aligned forms touch
    // exactly W elements.
    static constexpr int W = 4;
    __m128 r;

    // The address must be a multiple of 16 here; any other address can fault. loadu accepts any
    // address.
    static Vec load (const T* p) { return { _mm_load_ps (p) }; }
    static Vec loadu (const T* p) { return { _mm_loadu_ps (p) }; }
    // Takes the alignment as a compile-time choice, so a kernel can test its pointers once with
    // isAligned and then run a loop instantiated for that case, without a branch on each load.
    template <bool Aligned>
    static Vec ld (const T* p)
    {
        if constexpr (Aligned)
            return load (p);
        else
            return loadu (p);
    }
    void store (T* p) const { _mm_store_ps (p, r); }
    void storeu (T* p) const { _mm_storeu_ps (p, r); }
    // Counterpart of ld; passing true is a promise about p that nothing checks here.
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            store (p);
        else
            storeu (p);
    }
    static Vec set1 (T v) { return { _mm_set1_ps (v) }; }
    static Vec zero() { return { _mm_setzero_ps() }; }

    friend Vec operator+ (Vec a, Vec b) { return { _mm_add_ps (a.r, b.r) }; }
    friend Vec operator- (Vec a, Vec b) { return { _mm_sub_ps (a.r, b.r) }; }
    friend Vec operator* (Vec a, Vec b) { return { _mm_mul_ps (a.r, b.r) }; }
    friend Vec operator/ (Vec a, Vec b) { return { _mm_div_ps (a.r, b.r) }; }
    // The bitwise operators act on the raw lane patterns, not on the numeric values. AND with a
    // pattern that lacks the sign bit gives |x|, and OR with -0.0 in each lane sets the sign.
    friend Vec operator& (Vec a, Vec b) { return { _mm_and_ps (a.r, b.r) }; }
    friend Vec operator| (Vec a, Vec b) { return { _mm_or_ps (a.r, b.r) }; }
    friend Vec operator^ (Vec a, Vec b) { return { _mm_xor_ps (a.r, b.r) }; }
    // The first operand is the inverted one, so the mask goes first: andnot (set1 (-0.0f), x)
    // clears the sign of x.
    static Vec andnot (Vec a, Vec b) { return { _mm_andnot_ps (a.r, b.r) }; } // ~a & b

    // (a < b) ? a : b and (a > b) ? a : b, literally (NaN and signed-zero rules).
    static Vec min (Vec a, Vec b) { return { _mm_min_ps (a.r, b.r) }; }
    // Operand order matters, because b is returned when either operand is NaN or when both are
    // zeros. max (x, limit) therefore replaces a NaN in x by the limit, while max (limit, x) lets
    // the NaN through.
    static Vec max (Vec a, Vec b) { return { _mm_max_ps (a.r, b.r) }; }

    // A true lane is all ones and a false lane all zeros. A NaN on either side makes the lane
    // false, so for NaN neither a > b nor a <= b holds and one test cannot stand for the negation
    // of the other.
    static Mask gt (Vec a, Vec b) { return _mm_cmpgt_ps (a.r, b.r); }
    static Mask ge (Vec a, Vec b) { return _mm_cmpge_ps (a.r, b.r); }
    static Mask lt (Vec a, Vec b) { return _mm_cmplt_ps (a.r, b.r); }
    static Mask eq (Vec a, Vec b) { return _mm_cmpeq_ps (a.r, b.r); }
    // Bit i set where lane i of the mask is.
    static unsigned laneBits (Mask m) { return (unsigned) _mm_movemask_ps (m); }
    // Correctly rounded in each lane; negative values give NaN and -0.0 stays -0.0.
    static Vec sqrt (Vec a) { return { _mm_sqrt_ps (a.r) }; }
    static Mask le (Vec a, Vec b) { return _mm_cmple_ps (a.r, b.r); }
    // The blend instruction takes the value for false lanes first, hence the swapped operands. It
    // looks only at the top bit of each mask lane, which a comparison result sets together with
    // all the others.
    static Vec select (Mask m, Vec t, Vec f) { return { _mm_blendv_ps (f.r, t.r, m) }; }

    // The second flag keeps the rounding from raising the inexact exception. Results stay
    // floating-point, so values too large for an int are handled as well.
    static Vec floor (Vec a) { return { _mm_round_ps (a.r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) }; }
    static Vec trunc (Vec a) { return { _mm_round_ps (a.r, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    // Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The mode is part of the
    // instruction and does not depend on the thread's rounding mode.
    static Vec nearest (Vec a)
    {
        return { _mm_round_ps (a.r, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) };
    } // ties to even
    // _MM_SHUFFLE lists the source lanes from the highest result lane down, so 0, 1, 2, 3 puts
    // lane 3 first and turns 1 2 3 4 into 4 3 2 1.
    static Vec reverse (Vec a) { return { _mm_shuffle_ps (a.r, a.r, _MM_SHUFFLE (0, 1, 2, 3)) }; }

    // Interleaved complex values (re, im, re, im, ...).
    static Vec dupEven (Vec a) { return { _mm_moveldup_ps (a.r) }; }
    static Vec dupOdd (Vec a) { return { _mm_movehdup_ps (a.r) }; }
    static Vec swapPairs (Vec a) { return { _mm_shuffle_ps (a.r, a.r, _MM_SHUFFLE (2, 3, 0, 1)) }; }
    // Finishes a complex product x·y as addsub (dupEven (x) * y, dupOdd (x) * swapPairs (y)). For
    // x = 1 + 2i and y = 3 + 4i the two products are (3, 4) and (8, 6), which combine to (-5, 10),
    // that is -5 + 10i.
    static Vec addsub (Vec a, Vec b) { return { _mm_addsub_ps (a.r, b.r) }; } // even lanes a - b, odd a + b

    // Reads four ints from any address. Integers beyond 2^24 in magnitude may not fit a float
    // exactly and are rounded: 16777217 becomes 16777216.
    static Vec fromInt (const int* p) { return { _mm_cvtepi32_ps (_mm_loadu_si128 ((const __m128i*) p)) }; }
    // Drops the fraction, so -1.7 gives -1. NaN and values outside the range of int give the
    // smallest int, not a saturated result.
    void truncToInt (int* p) const { _mm_storeu_si128 ((__m128i*) p, _mm_cvttps_epi32 (r)); }

    // Reads 2W values from any address, both registers before either result is written.
    static void deinterleave (const T* z, Vec& re, Vec& im)
    {
        const __m128 a = _mm_loadu_ps (z), b = _mm_loadu_ps (z + 4);
        // Picks lanes 0 and 2 of a, then lanes 0 and 2 of b: from r0 i0 r1 i1 and r2 i2 r3 i3 this
        // collects r0 r1 r2 r3. The next line takes lanes 1 and 3 for the imaginary parts.
        re.r = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        im.r = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }

    // z[2k] = re[k], z[2k + 1] = im[k].
    static void interleave (Vec re, Vec im, T* z)
    {
        // The low unpack gives r0 i0 r1 i1 and the high one r2 i2 r3 i3, so the two stores
        // together write 2W values in order.
        _mm_storeu_ps (z, _mm_unpacklo_ps (re.r, im.r));
        _mm_storeu_ps (z + 4, _mm_unpackhi_ps (re.r, im.r));
    }

    // The W registers v[0 … W−1] as the rows of a W×W matrix, transposed.
    static void transpose (Vec* v) { _MM_TRANSPOSE4_PS (v[0].r, v[1].r, v[2].r, v[3].r); }

    // The W×W block of rows p[0 … W−1], p[W … 2W−1], … loaded transposed.
    static void loadTransposed (const T* p, Vec* v)
    {
        // Reads W·W consecutive elements with no gap between rows. Afterwards lane r of v[c] holds
        // p[r * W + c].
        for (int i = 0; i < W; ++i)
            v[i] = loadu (p + i * W);
        transpose (v);
    }

#if defined(__FMA__)
    // Fused forms, for the 128-bit registers of the builds that fuse.
    static Vec fmadd (Vec a, Vec b, Vec c) { return { _mm_fmadd_ps (a.r, b.r, c.r) }; }
    static Vec fmsub (Vec a, Vec b, Vec c) { return { _mm_fmsub_ps (a.r, b.r, c.r) }; }
    static Vec fnmadd (Vec a, Vec b, Vec c) { return { _mm_fnmadd_ps (a.r, b.r, c.r) }; }
#endif

    T sum() const
    {
        alignas (64) T l[W];
        storeu (l);
        // No fold at this width: the order is (l0 + l1) + (l2 + l3).
        return laneSum<A> (l, W, false);
    }

    // The lane sums of four registers, each in the order of sum().
    static void sum4 (Vec a, Vec b, Vec c, Vec d, T* out)
    {
        // The inner additions give a0 + a1, a2 + a3 and the same pairs for b, c and d; the outer
        // one adds each register's two pairs. These are the additions sum() makes, so the rounding
        // matches. Writes four values to any address.
        _mm_storeu_ps (out, _mm_hadd_ps (_mm_hadd_ps (a.r, b.r), _mm_hadd_ps (c.r, d.r)));
    }

    // Lanes from base[idx[0]], base[idx[1]], ...
    static Vec gather (const T* base, const int* idx)
    {
        // Four separate scalar reads. The indices may repeat or come in any order, and nothing
        // checks them against the size of the table.
        return { _mm_setr_ps (base[idx[0]], base[idx[1]], base[idx[2]], base[idx[3]]) };
    }
};

// Two double lanes with the same operation names and the same operand, NaN and alignment rules as
// the float type above, so a body written against Vec can be instantiated for either. Differences
// lie in how many elements a call touches and in the shuffles used.
template <typename A>
struct Vec<double, A, 128>
{
    using T = double;
    using Mask = __m128d;
    static constexpr int W = 2;
    __m128d r;

    static Vec load (const T* p) { return { _mm_load_pd (p) }; }
    static Vec loadu (const T* p) { return { _mm_loadu_pd (p) }; }
    template <bool Aligned>
    static Vec ld (const T* p)
    {
        if constexpr (Aligned)
            return load (p);
        else
            return loadu (p);
    }
    void store (T* p) const { _mm_store_pd (p, r); }
    void storeu (T* p) const { _mm_storeu_pd (p, r); }
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            store (p);
        else
            storeu (p);
    }
    static Vec set1 (T v) { return { _mm_set1_pd (v) }; }
    static Vec zero() { return { _mm_setzero_pd() }; }

    friend Vec operator+ (Vec a, Vec b) { return { _mm_add_pd (a.r, b.r) }; }
    friend Vec operator- (Vec a, Vec b) { return { _mm_sub_pd (a.r, b.r) }; }
    friend Vec operator* (Vec a, Vec b) { return { _mm_mul_pd (a.r, b.r) }; }
    friend Vec operator/ (Vec a, Vec b) { return { _mm_div_pd (a.r, b.r) }; }
    friend Vec operator& (Vec a, Vec b) { return { _mm_and_pd (a.r, b.r) }; }
    friend Vec operator| (Vec a, Vec b) { return { _mm_or_pd (a.r, b.r) }; }
    friend Vec operator^ (Vec a, Vec b) { return { _mm_xor_pd (a.r, b.r) }; }
    static Vec andnot (Vec a, Vec b) { return { _mm_andnot_pd (a.r, b.r) }; }

    static Vec min (Vec a, Vec b) { return { _mm_min_pd (a.r, b.r) }; }
    // As in the float type, b is returned for a NaN in either operand and for two zeros.
    static Vec max (Vec a, Vec b) { return { _mm_max_pd (a.r, b.r) }; }

    static Mask gt (Vec a, Vec b) { return _mm_cmpgt_pd (a.r, b.r); }
    static Mask ge (Vec a, Vec b) { return _mm_cmpge_pd (a.r, b.r); }
    static Mask lt (Vec a, Vec b) { return _mm_cmplt_pd (a.r, b.r); }
    static Mask eq (Vec a, Vec b) { return _mm_cmpeq_pd (a.r, b.r); }
    // Only bits 0 and 1 can be set, so a test for all lanes compares with 3 here and with 15 in
    // the four-lane type. (1u << W) - 1 gives the full value for each width in use.
    static unsigned laneBits (Mask m) { return (unsigned) _mm_movemask_pd (m); }
    static Vec sqrt (Vec a) { return { _mm_sqrt_pd (a.r) }; }
    static Mask le (Vec a, Vec b) { return _mm_cmple_pd (a.r, b.r); }
    static Vec select (Mask m, Vec t, Vec f) { return { _mm_blendv_pd (f.r, t.r, m) }; }

    static Vec floor (Vec a) { return { _mm_round_pd (a.r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) }; }
    static Vec trunc (Vec a) { return { _mm_round_pd (a.r, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    static Vec nearest (Vec a) { return { _mm_round_pd (a.r, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }
    // Takes the upper lane first and the lower lane second. With two lanes, reversing and swapping
    // a pair are the same operation, so swapPairs uses the same shuffle.
    static Vec reverse (Vec a) { return { _mm_shuffle_pd (a.r, a.r, 1) }; }

    static Vec dupEven (Vec a) { return { _mm_movedup_pd (a.r) }; }
    static Vec dupOdd (Vec a) { return { _mm_unpackhi_pd (a.r, a.r) }; }
    static Vec swapPairs (Vec a) { return { _mm_shuffle_pd (a.r, a.r, 1) }; }
    static Vec addsub (Vec a, Vec b) { return { _mm_addsub_pd (a.r, b.r) }; }

    // Loads only 8 bytes, the two ints that are needed; a full 16-byte load would read past a
    // two-element array. A double holds each int exactly.
    static Vec fromInt (const int* p) { return { _mm_cvtepi32_pd (_mm_loadl_epi64 ((const __m128i*) p)) }; }
    // The conversion leaves two ints in the low half, and only that half is stored, so p[2] and
    // p[3] are untouched.
    void truncToInt (int* p) const { _mm_storel_epi64 ((__m128i*) p, _mm_cvttpd_epi32 (r)); }

    static void deinterleave (const T* z, Vec& re, Vec& im)
    {
        const __m128d a = _mm_loadu_pd (z), b = _mm_loadu_pd (z + 2);
        // From r0 i0 and r1 i1 the low unpack gives r0 r1 and the high one i0 i1.
        re.r = _mm_unpacklo_pd (a, b);
        im.r = _mm_unpackhi_pd (a, b);
    }

    static void interleave (Vec re, Vec im, T* z)
    {
        _mm_storeu_pd (z, _mm_unpacklo_pd (re.r, im.r));
        _mm_storeu_pd (z + 2, _mm_unpackhi_pd (re.r, im.r));
    }

    static void transpose (Vec* v)
    {
        // Both rows are copied first, because v[0] is overwritten before the second column is
        // formed.
        const __m128d a = v[0].r, b = v[1].r;
        v[0].r = _mm_unpacklo_pd (a, b);
        v[1].r = _mm_unpackhi_pd (a, b);
    }

    static void loadTransposed (const T* p, Vec* v)
    {
        for (int i = 0; i < W; ++i)
            v[i] = loadu (p + i * W);
        transpose (v);
    }

#if defined(__FMA__)
    static Vec fmadd (Vec a, Vec b, Vec c) { return { _mm_fmadd_pd (a.r, b.r, c.r) }; }
    static Vec fmsub (Vec a, Vec b, Vec c) { return { _mm_fmsub_pd (a.r, b.r, c.r) }; }
    static Vec fnmadd (Vec a, Vec b, Vec c) { return { _mm_fnmadd_pd (a.r, b.r, c.r) }; }
#endif

    T sum() const
    {
        alignas (64) T l[W];
        storeu (l);
        return laneSum<A> (l, W, false);
    }

    static void sum4 (Vec a, Vec b, Vec c, Vec d, T* out)
    {
        // A single horizontal addition finishes two registers at once, giving a0 + a1 and b0 + b1.
        // Two stores are needed, since four doubles fill two of these registers.
        _mm_storeu_pd (out, _mm_hadd_pd (a.r, b.r));
        _mm_storeu_pd (out + 2, _mm_hadd_pd (c.r, d.r));
    }

    static Vec gather (const T* base, const int* idx) { return { _mm_setr_pd (base[idx[0]], base[idx[1]]) }; }
};

#endif // __SSE4_1__

//==============================================================================
#if defined(__AVX__)

template <typename A>
struct Vec<float, A, 256>
{
    using T = float;
    using Mask = __m256;
    static constexpr int W = 8;
    __m256 r;

    // Needs a multiple of 32. A pointer that suits the 128-bit aligned load is not enough.
    static Vec load (const T* p) { return { _mm256_load_ps (p) }; }
    static Vec loadu (const T* p) { return { _mm256_loadu_ps (p) }; }
    template <bool Aligned>
    static Vec ld (const T* p)
    {
        if constexpr (Aligned)
            return load (p);
        else
            return loadu (p);
    }
    void store (T* p) const { _mm256_store_ps (p, r); }
    void storeu (T* p) const { _mm256_storeu_ps (p, r); }
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            store (p);
        else
            storeu (p);
    }
    static Vec set1 (T v) { return { _mm256_set1_ps (v) }; }
    static Vec zero() { return { _mm256_setzero_ps() }; }

    friend Vec operator+ (Vec a, Vec b) { return { _mm256_add_ps (a.r, b.r) }; }
    friend Vec operator- (Vec a, Vec b) { return { _mm256_sub_ps (a.r, b.r) }; }
    friend Vec operator* (Vec a, Vec b) { return { _mm256_mul_ps (a.r, b.r) }; }
    friend Vec operator/ (Vec a, Vec b) { return { _mm256_div_ps (a.r, b.r) }; }
    friend Vec operator& (Vec a, Vec b) { return { _mm256_and_ps (a.r, b.r) }; }
    friend Vec operator| (Vec a, Vec b) { return { _mm256_or_ps (a.r, b.r) }; }
    friend Vec operator^ (Vec a, Vec b) { return { _mm256_xor_ps (a.r, b.r) }; }
    static Vec andnot (Vec a, Vec b) { return { _mm256_andnot_ps (a.r, b.r) }; }

    static Vec min (Vec a, Vec b) { return { _mm256_min_ps (a.r, b.r) }; }
    static Vec max (Vec a, Vec b) { return { _mm256_max_ps (a.r, b.r) }; }

    // The comparison codes in this group are ordered and quiet: a NaN gives a false lane, and a
    // quiet NaN does not raise the invalid-operation flag.
    static Mask gt (Vec a, Vec b) { return _mm256_cmp_ps (a.r, b.r, _CMP_GT_OQ); }
    static Mask ge (Vec a, Vec b) { return _mm256_cmp_ps (a.r, b.r, _CMP_GE_OQ); }
    static Mask lt (Vec a, Vec b) { return _mm256_cmp_ps (a.r, b.r, _CMP_LT_OQ); }
    static Mask eq (Vec a, Vec b) { return _mm256_cmp_ps (a.r, b.r, _CMP_EQ_OQ); }
    static unsigned laneBits (Mask m) { return (unsigned) _mm256_movemask_ps (m); }
    static Vec sqrt (Vec a) { return { _mm256_sqrt_ps (a.r) }; }
    static Mask le (Vec a, Vec b) { return _mm256_cmp_ps (a.r, b.r, _CMP_LE_OQ); }
    // Decides by the top bit of each mask lane, as the 128-bit blend does, and again takes the
    // false value first.
    static Vec select (Mask m, Vec t, Vec f) { return { _mm256_blendv_ps (f.r, t.r, m) }; }

    static Vec floor (Vec a) { return { _mm256_round_ps (a.r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) }; }
    static Vec trunc (Vec a) { return { _mm256_round_ps (a.r, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    static Vec nearest (Vec a) { return { _mm256_round_ps (a.r, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }
    static Vec reverse (Vec a)
    {
        // The in-register permute below cannot move data between the 128-bit halves, so the halves
        // trade places first: 0 1 2 3 4 5 6 7 becomes 4 5 6 7 0 1 2 3, and reversing within each
        // half gives 7 6 5 4 3 2 1 0.
        const __m256 swapped = _mm256_permute2f128_ps (a.r, a.r, 1);
        return { _mm256_permute_ps (swapped, _MM_SHUFFLE (0, 1, 2, 3)) };
    }

    static Vec dupEven (Vec a) { return { _mm256_moveldup_ps (a.r) }; }
    static Vec dupOdd (Vec a) { return { _mm256_movehdup_ps (a.r) }; }
    // Working within the 128-bit halves is enough here, because a (re, im) pair never straddles
    // them.
    static Vec swapPairs (Vec a) { return { _mm256_permute_ps (a.r, _MM_SHUFFLE (2, 3, 0, 1)) }; }
    static Vec addsub (Vec a, Vec b) { return { _mm256_addsub_ps (a.r, b.r) }; }

    // Fused forms, only instantiated by the builds that fuse.
    static Vec fmadd (Vec a, Vec b, Vec c) { return { _mm256_fmadd_ps (a.r, b.r, c.r) }; }   // a*b + c
    static Vec fmsub (Vec a, Vec b, Vec c) { return { _mm256_fmsub_ps (a.r, b.r, c.r) }; }   // a*b - c
    static Vec fnmadd (Vec a, Vec b, Vec c) { return { _mm256_fnmadd_ps (a.r, b.r, c.r) }; } // c - a*b
    // Merges the last product and the addsub of a complex multiplication: fmaddsub (dupEven (x),
    // y, dupOdd (x) * swapPairs (y)). For 1 + 2i and 3 + 4i the even lane is 1·3 - 8 = -5 and the
    // odd lane 1·4 + 6 = 10, with one rounding fewer than in the unfused form.
    static Vec fmaddsub (Vec a, Vec b, Vec c)
    {
        return { _mm256_fmaddsub_ps (a.r, b.r, c.r) };
    } // even a*b - c, odd a*b + c

    // The load and the conversion are plain AVX, so this also works in builds without AVX2,
    // although those have no 256-bit integer arithmetic.
    static Vec fromInt (const int* p) { return { _mm256_cvtepi32_ps (_mm256_loadu_si256 ((const __m256i*) p)) }; }
    void truncToInt (int* p) const { _mm256_storeu_si256 ((__m256i*) p, _mm256_cvttps_epi32 (r)); }

    static void deinterleave (const T* z, Vec& re, Vec& im)
    {
        const __m256 a = _mm256_loadu_ps (z), b = _mm256_loadu_ps (z + 8);
        // The shuffles below work within 128-bit halves, so the halves are regrouped first: lo
        // holds z[0..3] and z[8..11], hi holds z[4..7] and z[12..15]. Taking even positions from
        // both then yields z[0], z[2] up to z[14] in order.
        const __m256 lo = _mm256_permute2f128_ps (a, b, 0x20);
        const __m256 hi = _mm256_permute2f128_ps (a, b, 0x31);
        re.r = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
        im.r = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
    }

    static void interleave (Vec re, Vec im, T* z)
    {
        // Unpacking works per half: a holds pairs 0, 1 and 4, 5, while b holds pairs 2, 3 and 6,
        // 7. The permutes then join the two low halves into z[0..7] and the two high halves into
        // z[8..15].
        const __m256 a = _mm256_unpacklo_ps (re.r, im.r), b = _mm256_unpackhi_ps (re.r, im.r);
        _mm256_storeu_ps (z, _mm256_permute2f128_ps (a, b, 0x20));
        _mm256_storeu_ps (z + 8, _mm256_permute2f128_ps (a, b, 0x31));
    }

    static void transpose (Vec* v)
    {
        // Works in three stages, with t and u as separate storage so that no row is overwritten
        // while it is still needed. The first stage interleaves neighbouring rows: t[0] starts
        // with columns 0 and 1 of rows 0 and 1, and t[1] with columns 2 and 3.
        __m256 t[8], u[8];
        for (int i = 0; i < 8; i += 2)
        {
            t[i] = _mm256_unpacklo_ps (v[i].r, v[i + 1].r);
            t[i + 1] = _mm256_unpackhi_ps (v[i].r, v[i + 1].r);
        }
        for (int i = 0; i < 8; i += 4)
        {
            // 0x44 joins the low pairs of both operands and 0xEE the high pairs. After this stage
            // u[i] holds column i of four rows in its lower half and column i + 4 of the same rows
            // in its upper half.
            u[i] = _mm256_shuffle_ps (t[i], t[i + 2], 0x44);
            u[i + 1] = _mm256_shuffle_ps (t[i], t[i + 2], 0xEE);
            u[i + 2] = _mm256_shuffle_ps (t[i + 1], t[i + 3], 0x44);
            u[i + 3] = _mm256_shuffle_ps (t[i + 1], t[i + 3], 0xEE);
        }
        for (int i = 0; i < 4; ++i)
        {
            // u[i] covers rows 0 to 3 and u[i + 4] rows 4 to 7, so joining their low halves
            // completes column i and joining their high halves completes column i + 4.
            v[i].r = _mm256_permute2f128_ps (u[i], u[i + 4], 0x20);
            v[i + 4].r = _mm256_permute2f128_ps (u[i], u[i + 4], 0x31);
        }
    }

    // The cross-lane step of the transpose done by the loads: row i's and row
    // i + 4's halves are loaded into the two 128-bit lanes of one register,
    // leaving 4×4 transposes within the lanes.
    static void loadTransposed (const T* p, Vec* v)
    {
        __m256 t[8];
        for (int i = 0; i < 4; ++i)
        {
            t[i] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p + 8 * i)),
                                         _mm_loadu_ps (p + 8 * (i + 4)), 1);
            // The same pairing of rows for columns 4 to 7, which start four elements into each
            // row.
            t[i + 4] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p + 8 * i + 4)),
                                             _mm_loadu_ps (p + 8 * (i + 4) + 4), 1);
        }
        // h = 0 works on t[0..3] and produces columns 0 to 3; h = 4 does the same for columns 4 to
        // 7. All of p has been read by now.
        for (int h = 0; h < 8; h += 4)
        {
            const __m256 a = _mm256_unpacklo_ps (t[h], t[h + 1]), b = _mm256_unpackhi_ps (t[h], t[h + 1]);
            const __m256 c = _mm256_unpacklo_ps (t[h + 2], t[h + 3]), d = _mm256_unpackhi_ps (t[h + 2], t[h + 3]);
            v[h].r = _mm256_shuffle_ps (a, c, 0x44);
            v[h + 1].r = _mm256_shuffle_ps (a, c, 0xEE);
            v[h + 2].r = _mm256_shuffle_ps (b, d, 0x44);
            v[h + 3].r = _mm256_shuffle_ps (b, d, 0xEE);
        }
    }

    T sum() const
    {
        alignas (64) T l[W];
        storeu (l);
        // Not folded, so the lower four lanes are summed in pairs, the upper four likewise, and
        // the two partial sums are added last.
        return laneSum<A> (l, W, false);
    }

    static void sum4 (Vec a, Vec b, Vec c, Vec d, T* out)
    {
        // Horizontal additions stay within the 128-bit halves, so h holds the lower-half sums of
        // a, b, c and d followed by their upper-half sums. Adding the halves finishes all four in
        // the order sum() uses.
        const __m256 h = _mm256_hadd_ps (_mm256_hadd_ps (a.r, b.r), _mm256_hadd_ps (c.r, d.r));
        _mm_storeu_ps (out, _mm_add_ps (_mm256_castps256_ps128 (h), _mm256_extractf128_ps (h, 1)));
    }

    static Vec gather (const T* base, const int* idx)
    {
        // Built from scalar reads, because the gather instructions need AVX2 and this type also
        // serves builds with AVX alone.
        return { _mm256_setr_ps (base[idx[0]], base[idx[1]], base[idx[2]], base[idx[3]], base[idx[4]], base[idx[5]],
                                 base[idx[6]], base[idx[7]]) };
    }
};

// Four double lanes. Shuffles that cross the 128-bit halves again take an extra permute, and
// integer conversions use a 128-bit register, since four ints fill only that.
template <typename A>
struct Vec<double, A, 256>
{
    using T = double;
    using Mask = __m256d;
    static constexpr int W = 4;
    __m256d r;

    static Vec load (const T* p) { return { _mm256_load_pd (p) }; }
    static Vec loadu (const T* p) { return { _mm256_loadu_pd (p) }; }
    template <bool Aligned>
    static Vec ld (const T* p)
    {
        if constexpr (Aligned)
            return load (p);
        else
            return loadu (p);
    }
    void store (T* p) const { _mm256_store_pd (p, r); }
    void storeu (T* p) const { _mm256_storeu_pd (p, r); }
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            store (p);
        else
            storeu (p);
    }
    static Vec set1 (T v) { return { _mm256_set1_pd (v) }; }
    static Vec zero() { return { _mm256_setzero_pd() }; }

    friend Vec operator+ (Vec a, Vec b) { return { _mm256_add_pd (a.r, b.r) }; }
    friend Vec operator- (Vec a, Vec b) { return { _mm256_sub_pd (a.r, b.r) }; }
    friend Vec operator* (Vec a, Vec b) { return { _mm256_mul_pd (a.r, b.r) }; }
    friend Vec operator/ (Vec a, Vec b) { return { _mm256_div_pd (a.r, b.r) }; }
    friend Vec operator& (Vec a, Vec b) { return { _mm256_and_pd (a.r, b.r) }; }
    friend Vec operator| (Vec a, Vec b) { return { _mm256_or_pd (a.r, b.r) }; }
    friend Vec operator^ (Vec a, Vec b) { return { _mm256_xor_pd (a.r, b.r) }; }
    static Vec andnot (Vec a, Vec b) { return { _mm256_andnot_pd (a.r, b.r) }; }

    static Vec min (Vec a, Vec b) { return { _mm256_min_pd (a.r, b.r) }; }
    static Vec max (Vec a, Vec b) { return { _mm256_max_pd (a.r, b.r) }; }

    static Mask gt (Vec a, Vec b) { return _mm256_cmp_pd (a.r, b.r, _CMP_GT_OQ); }
    static Mask ge (Vec a, Vec b) { return _mm256_cmp_pd (a.r, b.r, _CMP_GE_OQ); }
    static Mask lt (Vec a, Vec b) { return _mm256_cmp_pd (a.r, b.r, _CMP_LT_OQ); }
    static Mask eq (Vec a, Vec b) { return _mm256_cmp_pd (a.r, b.r, _CMP_EQ_OQ); }
    static unsigned laneBits (Mask m) { return (unsigned) _mm256_movemask_pd (m); }
    static Vec sqrt (Vec a) { return { _mm256_sqrt_pd (a.r) }; }
    static Mask le (Vec a, Vec b) { return _mm256_cmp_pd (a.r, b.r, _CMP_LE_OQ); }
    static Vec select (Mask m, Vec t, Vec f) { return { _mm256_blendv_pd (f.r, t.r, m) }; }

    static Vec floor (Vec a) { return { _mm256_round_pd (a.r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) }; }
    static Vec trunc (Vec a) { return { _mm256_round_pd (a.r, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    static Vec nearest (Vec a) { return { _mm256_round_pd (a.r, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }
    // Swapping the halves turns 0 1 2 3 into 2 3 0 1, and swapping inside each half then gives 3 2
    // 1 0.
    static Vec reverse (Vec a) { return { _mm256_permute_pd (_mm256_permute2f128_pd (a.r, a.r, 1), 0x5) }; }

    static Vec dupEven (Vec a) { return { _mm256_movedup_pd (a.r) }; }
    // Each bit of the constant serves one result lane and picks the upper element of its pair when
    // set. All four set duplicates the odd lanes, and 0x5 in swapPairs picks upper, lower, upper,
    // lower.
    static Vec dupOdd (Vec a) { return { _mm256_permute_pd (a.r, 0xF) }; }
    static Vec swapPairs (Vec a) { return { _mm256_permute_pd (a.r, 0x5) }; }
    static Vec addsub (Vec a, Vec b) { return { _mm256_addsub_pd (a.r, b.r) }; }

    static Vec fmadd (Vec a, Vec b, Vec c) { return { _mm256_fmadd_pd (a.r, b.r, c.r) }; }
    static Vec fmsub (Vec a, Vec b, Vec c) { return { _mm256_fmsub_pd (a.r, b.r, c.r) }; }
    static Vec fnmadd (Vec a, Vec b, Vec c) { return { _mm256_fnmadd_pd (a.r, b.r, c.r) }; }
    static Vec fmaddsub (Vec a, Vec b, Vec c) { return { _mm256_fmaddsub_pd (a.r, b.r, c.r) }; }

    // Reads four ints, 16 bytes, and converts them exactly.
    static Vec fromInt (const int* p) { return { _mm256_cvtepi32_pd (_mm_loadu_si128 ((const __m128i*) p)) }; }
    void truncToInt (int* p) const { _mm_storeu_si128 ((__m128i*) p, _mm256_cvttpd_epi32 (r)); }

    static void deinterleave (const T* z, Vec& re, Vec& im)
    {
        const __m256d a = _mm256_loadu_pd (z), b = _mm256_loadu_pd (z + 4);
        // lo becomes z[0], z[1], z[4], z[5] and hi the other four, so the unpacks deliver z[0],
        // z[2], z[4], z[6] and the odd positions without a further permute.
        const __m256d lo = _mm256_permute2f128_pd (a, b, 0x20);
        const __m256d hi = _mm256_permute2f128_pd (a, b, 0x31);
        re.r = _mm256_unpacklo_pd (lo, hi);
        im.r = _mm256_unpackhi_pd (lo, hi);
    }

    static void interleave (Vec re, Vec im, T* z)
    {
        // a holds pairs 0 and 2 and b holds pairs 1 and 3; the permutes restore the order 0, 1 for
        // the first store and 2, 3 for the second.
        const __m256d a = _mm256_unpacklo_pd (re.r, im.r), b = _mm256_unpackhi_pd (re.r, im.r);
        _mm256_storeu_pd (z, _mm256_permute2f128_pd (a, b, 0x20));
        _mm256_storeu_pd (z + 4, _mm256_permute2f128_pd (a, b, 0x31));
    }

    static void transpose (Vec* v)
    {
        // t0 holds column 0 of rows 0 and 1 in its lower half and column 2 in its upper half; t1
        // does the same for columns 1 and 3. All four rows are consumed here, before v is written.
        const __m256d t0 = _mm256_unpacklo_pd (v[0].r, v[1].r), t1 = _mm256_unpackhi_pd (v[0].r, v[1].r);
        const __m256d t2 = _mm256_unpacklo_pd (v[2].r, v[3].r), t3 = _mm256_unpackhi_pd (v[2].r, v[3].r);
        v[0].r = _mm256_permute2f128_pd (t0, t2, 0x20);
        v[1].r = _mm256_permute2f128_pd (t1, t3, 0x20);
        v[2].r = _mm256_permute2f128_pd (t0, t2, 0x31);
        v[3].r = _mm256_permute2f128_pd (t1, t3, 0x31);
    }

    static void loadTransposed (const T* p, Vec* v)
    {
        __m256d t[4];
        for (int i = 0; i < 2; ++i)
        {
            // Puts the first two columns of row i in the lower half and those of row i + 2 in the
            // upper half. The unpacks below then complete whole columns, with no cross-half
            // permute left to do.
            t[i] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (p + 4 * i)),
                                         _mm_loadu_pd (p + 4 * (i + 2)), 1);
            t[i + 2] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (p + 4 * i + 2)),
                                             _mm_loadu_pd (p + 4 * (i + 2) + 2), 1);
        }
        v[0].r = _mm256_unpacklo_pd (t[0], t[1]);
        v[1].r = _mm256_unpackhi_pd (t[0], t[1]);
        v[2].r = _mm256_unpacklo_pd (t[2], t[3]);
        v[3].r = _mm256_unpackhi_pd (t[2], t[3]);
    }

    T sum() const
    {
        alignas (64) T l[W];
        storeu (l);
        return laneSum<A> (l, W, false);
    }

    static void sum4 (Vec a, Vec b, Vec c, Vec d, T* out)
    {
        // ab holds a0 + a1, b0 + b1 and then a2 + a3, b2 + b3. Adding its halves gives the sums of
        // a and b in the order of sum().
        const __m256d ab = _mm256_hadd_pd (a.r, b.r), cd = _mm256_hadd_pd (c.r, d.r);
        _mm_storeu_pd (out, _mm_add_pd (_mm256_castpd256_pd128 (ab), _mm256_extractf128_pd (ab, 1)));
        _mm_storeu_pd (out + 2, _mm_add_pd (_mm256_castpd256_pd128 (cd), _mm256_extractf128_pd (cd, 1)));
    }

    static Vec gather (const T* base, const int* idx)
    {
        return { _mm256_setr_pd (base[idx[0]], base[idx[1]], base[idx[2]], base[idx[3]]) };
    }
};

#endif // __AVX__

//==============================================================================
#if defined(__AVX512F__)

// Only AVX-512F is assumed (no DQ): bitwise operations on floats go through
// the integer domain.
template <typename A>
struct Vec<float, A, 512>
{
    using T = float;
    using Mask = __mmask16;
    // Comparisons at this width give a 16-bit integer mask with one bit for each lane, not a
    // register of all-ones lanes. Code shared between widths should hold masks as Mask and use
    // them through select and laneBits.
    static constexpr int W = 16;
    __m512 r;

    // Needs a multiple of 64, one whole register.
    static Vec load (const T* p) { return { _mm512_load_ps (p) }; }
    static Vec loadu (const T* p) { return { _mm512_loadu_ps (p) }; }
    template <bool Aligned>
    static Vec ld (const T* p)
    {
        if constexpr (Aligned)
            return load (p);
        else
            return loadu (p);
    }
    void store (T* p) const { _mm512_store_ps (p, r); }
    void storeu (T* p) const { _mm512_storeu_ps (p, r); }
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            store (p);
        else
            storeu (p);
    }
    static Vec set1 (T v) { return { _mm512_set1_ps (v) }; }
    static Vec zero() { return { _mm512_setzero_ps() }; }

    // bi and bf reinterpret the register's bits and convert no values, so 1.0f becomes the integer
    // pattern of 1.0f and not the integer 1.
    static __m512i bi (__m512 x) { return _mm512_castps_si512 (x); }
    static __m512 bf (__m512i x) { return _mm512_castsi512_ps (x); }

    friend Vec operator+ (Vec a, Vec b) { return { _mm512_add_ps (a.r, b.r) }; }
    friend Vec operator- (Vec a, Vec b) { return { _mm512_sub_ps (a.r, b.r) }; }
    friend Vec operator* (Vec a, Vec b) { return { _mm512_mul_ps (a.r, b.r) }; }
    friend Vec operator/ (Vec a, Vec b) { return { _mm512_div_ps (a.r, b.r) }; }
    friend Vec operator& (Vec a, Vec b) { return { bf (_mm512_and_si512 (bi (a.r), bi (b.r))) }; }
    friend Vec operator| (Vec a, Vec b) { return { bf (_mm512_or_si512 (bi (a.r), bi (b.r))) }; }
    friend Vec operator^ (Vec a, Vec b) { return { bf (_mm512_xor_si512 (bi (a.r), bi (b.r))) }; }
    static Vec andnot (Vec a, Vec b) { return { bf (_mm512_andnot_si512 (bi (a.r), bi (b.r))) }; }

    static Vec min (Vec a, Vec b) { return { _mm512_min_ps (a.r, b.r) }; }
    static Vec max (Vec a, Vec b) { return { _mm512_max_ps (a.r, b.r) }; }

    static Mask gt (Vec a, Vec b) { return _mm512_cmp_ps_mask (a.r, b.r, _CMP_GT_OQ); }
    static Mask ge (Vec a, Vec b) { return _mm512_cmp_ps_mask (a.r, b.r, _CMP_GE_OQ); }
    static Mask lt (Vec a, Vec b) { return _mm512_cmp_ps_mask (a.r, b.r, _CMP_LT_OQ); }
    static Mask eq (Vec a, Vec b) { return _mm512_cmp_ps_mask (a.r, b.r, _CMP_EQ_OQ); }
    // The mask already has bit i for lane i, so widening it gives the same layout that the
    // narrower types get from their movemask instructions.
    static unsigned laneBits (Mask m) { return (unsigned) m; }
    static Vec sqrt (Vec a) { return { _mm512_sqrt_ps (a.r) }; }
    static Mask le (Vec a, Vec b) { return _mm512_cmp_ps_mask (a.r, b.r, _CMP_LE_OQ); }
    // A set bit picks the second value operand, so t goes last.
    static Vec select (Mask m, Vec t, Vec f) { return { _mm512_mask_blend_ps (m, f.r, t.r) }; }

    // Roundscale can keep a number of fraction bits, given in the upper part of its constant.
    // Those bits are zero here, so it rounds to whole numbers like the narrower types.
    static Vec floor (Vec a) { return { _mm512_roundscale_ps (a.r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) }; }
    static Vec trunc (Vec a) { return { _mm512_roundscale_ps (a.r, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    static Vec nearest (Vec a) { return { _mm512_roundscale_ps (a.r, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }

    static Vec dupEven (Vec a) { return { _mm512_moveldup_ps (a.r) }; }
    static Vec dupOdd (Vec a) { return { _mm512_movehdup_ps (a.r) }; }
    static Vec swapPairs (Vec a) { return { _mm512_permute_ps (a.r, 0xB1) }; }

    static Vec fmadd (Vec a, Vec b, Vec c) { return { _mm512_fmadd_ps (a.r, b.r, c.r) }; }
    static Vec fmsub (Vec a, Vec b, Vec c) { return { _mm512_fmsub_ps (a.r, b.r, c.r) }; }
    static Vec fnmadd (Vec a, Vec b, Vec c) { return { _mm512_fnmadd_ps (a.r, b.r, c.r) }; }
    // This width has no addsub member, because AVX-512 has no such instruction; a complex product
    // has to go through this fused form instead.
    static Vec fmaddsub (Vec a, Vec b, Vec c) { return { _mm512_fmaddsub_ps (a.r, b.r, c.r) }; }

    static Vec fromInt (const int* p) { return { _mm512_cvtepi32_ps (_mm512_loadu_si512 (p)) }; }
    // Stores sixteen ints, with the same result for NaN and out-of-range values as the narrower
    // types.
    void truncToInt (int* p) const { _mm512_storeu_si512 (p, _mm512_cvttps_epi32 (r)); }

    static void deinterleave (const T* z, Vec& re, Vec& im)
    {
        const __m512 a = _mm512_loadu_ps (z), b = _mm512_loadu_ps (z + 16);
        // The permute treats a and b as one table of 32 lanes, where indices 0 to 15 name lanes of
        // a and 16 to 31 lanes of b. It crosses 128-bit lanes freely, so a single step collects
        // all even positions.
        const __m512i even = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i odd = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        re.r = _mm512_permutex2var_ps (a, even, b);
        im.r = _mm512_permutex2var_ps (a, odd, b);
    }

    static void interleave (Vec re, Vec im, T* z)
    {
        // Indices from 16 up name lanes of im, so 0, 16, 1, 17 yields re[0], im[0], re[1], im[1].
        // The second list continues from lane 8 for the upper half of the output.
        const __m512i lo = _mm512_setr_epi32 (0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512i hi = _mm512_setr_epi32 (8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        _mm512_storeu_ps (z, _mm512_permutex2var_ps (re.r, lo, im.r));
        _mm512_storeu_ps (z + 16, _mm512_permutex2var_ps (re.r, hi, im.r));
    }

    static Vec reverse (Vec a)
    {
        return { _mm512_permutexvar_ps (_mm512_setr_epi32 (15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                                        a.r) };
    }

    // Within each 128-bit lane first (pairs, then quads), then the 4×4
    // blocks of 128-bit lanes; every step is an AVX-512F shuffle.
    static void transpose (Vec* v)
    {
        __m512 t[16], s[16];
        for (int i = 0; i < 16; i += 2)
        {
            t[i] = _mm512_unpacklo_ps (v[i].r, v[i + 1].r);
            t[i + 1] = _mm512_unpackhi_ps (v[i].r, v[i + 1].r);
        }
        // s[4g + j]: lane k holds column 4k + j of rows 4g … 4g + 3.
        for (int g = 0; g < 4; ++g)
        {
            const int i = 4 * g;
            // Uses the same pair selections as the 256-bit transpose, here in four 128-bit lanes
            // at once.
            s[i] = _mm512_shuffle_ps (t[i], t[i + 2], 0x44);
            s[i + 1] = _mm512_shuffle_ps (t[i], t[i + 2], 0xEE);
            s[i + 2] = _mm512_shuffle_ps (t[i + 1], t[i + 3], 0x44);
            s[i + 3] = _mm512_shuffle_ps (t[i + 1], t[i + 3], 0xEE);
        }
        for (int j = 0; j < 4; ++j)
        {
            // 0x88 keeps 128-bit lanes 0 and 2 of each operand and 0xDD lanes 1 and 3. u0 thus
            // holds columns j and 8 + j for rows 0 to 7, u1 columns 4 + j and 12 + j; u2 and u3
            // hold the same columns for rows 8 to 15.
            const __m512 u0 = _mm512_shuffle_f32x4 (s[j], s[4 + j], 0x88);
            const __m512 u1 = _mm512_shuffle_f32x4 (s[j], s[4 + j], 0xDD);
            const __m512 u2 = _mm512_shuffle_f32x4 (s[8 + j], s[12 + j], 0x88);
            const __m512 u3 = _mm512_shuffle_f32x4 (s[8 + j], s[12 + j], 0xDD);
            // The same selection once more separates the two columns left in each pair, which is
            // why the results go to v[j] and v[8 + j], then to v[4 + j] and v[12 + j].
            v[j].r = _mm512_shuffle_f32x4 (u0, u2, 0x88);
            v[8 + j].r = _mm512_shuffle_f32x4 (u0, u2, 0xDD);
            v[4 + j].r = _mm512_shuffle_f32x4 (u1, u3, 0x88);
            v[12 + j].r = _mm512_shuffle_f32x4 (u1, u3, 0xDD);
        }
    }

    static void loadTransposed (const T* p, Vec* v)
    {
        for (int i = 0; i < W; ++i)
            v[i] = loadu (p + i * W);
        transpose (v);
    }

    T sum() const
    {
        alignas (64) T l[W];
        storeu (l);
        // The fold comes first so that the result agrees with fold followed by the 256-bit sum,
        // the route sum4 takes.
        return laneSum<A> (l, W, true);
    }

    // The lower half plus the upper half, lane by lane.
    static Vec<float, A, 256> fold (Vec a)
    {
        // Goes through the double view of the register, because extracting eight floats directly
        // is a DQ instruction while this extract belongs to AVX-512F.
        const __m256 hi = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (a.r), 1));
        return { _mm256_add_ps (_mm512_castps512_ps256 (a.r), hi) };
    }

    static void sum4 (Vec a, Vec b, Vec c, Vec d, T* out)
    {
        // After folding, the 256-bit version adds neighbours pairwise, so each result has the
        // additions and the rounding of sum().
        Vec<float, A, 256>::sum4 (fold (a), fold (b), fold (c), fold (d), out);
    }

    static Vec gather (const T* base, const int* idx)
    {
        return { _mm512_setr_ps (base[idx[0]], base[idx[1]], base[idx[2]], base[idx[3]], base[idx[4]], base[idx[5]],
                                 base[idx[6]], base[idx[7]], base[idx[8]], base[idx[9]], base[idx[10]], base[idx[11]],
                                 base[idx[12]], base[idx[13]], base[idx[14]], base[idx[15]]) };
    }
};

// Eight double lanes with an 8-bit mask. Conversions to and from int use a 256-bit register, and
// lane-crossing shuffles take 64-bit indices.
template <typename A>
struct Vec<double, A, 512>
{
    using T = double;
    using Mask = __mmask8;
    static constexpr int W = 8;
    __m512d r;

    static Vec load (const T* p) { return { _mm512_load_pd (p) }; }
    static Vec loadu (const T* p) { return { _mm512_loadu_pd (p) }; }
    template <bool Aligned>
    static Vec ld (const T* p)
    {
        if constexpr (Aligned)
            return load (p);
        else
            return loadu (p);
    }
    void store (T* p) const { _mm512_store_pd (p, r); }
    void storeu (T* p) const { _mm512_storeu_pd (p, r); }
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            store (p);
        else
            storeu (p);
    }
    static Vec set1 (T v) { return { _mm512_set1_pd (v) }; }
    static Vec zero() { return { _mm512_setzero_pd() }; }

    static __m512i bi (__m512d x) { return _mm512_castpd_si512 (x); }
    static __m512d bf (__m512i x) { return _mm512_castsi512_pd (x); }

    friend Vec operator+ (Vec a, Vec b) { return { _mm512_add_pd (a.r, b.r) }; }
    friend Vec operator- (Vec a, Vec b) { return { _mm512_sub_pd (a.r, b.r) }; }
    friend Vec operator* (Vec a, Vec b) { return { _mm512_mul_pd (a.r, b.r) }; }
    friend Vec operator/ (Vec a, Vec b) { return { _mm512_div_pd (a.r, b.r) }; }
    friend Vec operator& (Vec a, Vec b) { return { bf (_mm512_and_si512 (bi (a.r), bi (b.r))) }; }
    friend Vec operator| (Vec a, Vec b) { return { bf (_mm512_or_si512 (bi (a.r), bi (b.r))) }; }
    friend Vec operator^ (Vec a, Vec b) { return { bf (_mm512_xor_si512 (bi (a.r), bi (b.r))) }; }
    static Vec andnot (Vec a, Vec b) { return { bf (_mm512_andnot_si512 (bi (a.r), bi (b.r))) }; }

    static Vec min (Vec a, Vec b) { return { _mm512_min_pd (a.r, b.r) }; }
    static Vec max (Vec a, Vec b) { return { _mm512_max_pd (a.r, b.r) }; }

    static Mask gt (Vec a, Vec b) { return _mm512_cmp_pd_mask (a.r, b.r, _CMP_GT_OQ); }
    static Mask ge (Vec a, Vec b) { return _mm512_cmp_pd_mask (a.r, b.r, _CMP_GE_OQ); }
    static Mask lt (Vec a, Vec b) { return _mm512_cmp_pd_mask (a.r, b.r, _CMP_LT_OQ); }
    static Mask eq (Vec a, Vec b) { return _mm512_cmp_pd_mask (a.r, b.r, _CMP_EQ_OQ); }
    static unsigned laneBits (Mask m) { return (unsigned) m; }
    static Vec sqrt (Vec a) { return { _mm512_sqrt_pd (a.r) }; }
    static Mask le (Vec a, Vec b) { return _mm512_cmp_pd_mask (a.r, b.r, _CMP_LE_OQ); }
    static Vec select (Mask m, Vec t, Vec f) { return { _mm512_mask_blend_pd (m, f.r, t.r) }; }

    static Vec floor (Vec a) { return { _mm512_roundscale_pd (a.r, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) }; }
    static Vec trunc (Vec a) { return { _mm512_roundscale_pd (a.r, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }
    static Vec nearest (Vec a) { return { _mm512_roundscale_pd (a.r, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) }; }

    static Vec dupEven (Vec a) { return { _mm512_movedup_pd (a.r) }; }
    // One constant bit for each of the eight lanes, as in the 256-bit type: all set repeats the
    // odd lanes, and alternating bits swap each pair.
    static Vec dupOdd (Vec a) { return { _mm512_permute_pd (a.r, 0xFF) }; }
    static Vec swapPairs (Vec a) { return { _mm512_permute_pd (a.r, 0x55) }; }

    static Vec fmadd (Vec a, Vec b, Vec c) { return { _mm512_fmadd_pd (a.r, b.r, c.r) }; }
    static Vec fmsub (Vec a, Vec b, Vec c) { return { _mm512_fmsub_pd (a.r, b.r, c.r) }; }
    static Vec fnmadd (Vec a, Vec b, Vec c) { return { _mm512_fnmadd_pd (a.r, b.r, c.r) }; }
    static Vec fmaddsub (Vec a, Vec b, Vec c) { return { _mm512_fmaddsub_pd (a.r, b.r, c.r) }; }

    // Reads eight ints, 32 bytes, from any address; the conversion is exact.
    static Vec fromInt (const int* p) { return { _mm512_cvtepi32_pd (_mm256_loadu_si256 ((const __m256i*) p)) }; }
    void truncToInt (int* p) const { _mm256_storeu_si256 ((__m256i*) p, _mm512_cvttpd_epi32 (r)); }

    static void deinterleave (const T* z, Vec& re, Vec& im)
    {
        const __m512d a = _mm512_loadu_pd (z), b = _mm512_loadu_pd (z + 8);
        // Indices 0 to 7 name lanes of a and 8 to 15 lanes of b.
        const __m512i even = _mm512_setr_epi64 (0, 2, 4, 6, 8, 10, 12, 14);
        const __m512i odd = _mm512_setr_epi64 (1, 3, 5, 7, 9, 11, 13, 15);
        re.r = _mm512_permutex2var_pd (a, even, b);
        im.r = _mm512_permutex2var_pd (a, odd, b);
    }

    static void interleave (Vec re, Vec im, T* z)
    {
        // Here 8 and up name lanes of im, giving re[0], im[0] up to re[3], im[3]; the second list
        // covers elements 4 to 7.
        const __m512i lo = _mm512_setr_epi64 (0, 8, 1, 9, 2, 10, 3, 11);
        const __m512i hi = _mm512_setr_epi64 (4, 12, 5, 13, 6, 14, 7, 15);
        _mm512_storeu_pd (z, _mm512_permutex2var_pd (re.r, lo, im.r));
        _mm512_storeu_pd (z + 8, _mm512_permutex2var_pd (re.r, hi, im.r));
    }

    static Vec reverse (Vec a) { return { _mm512_permutexvar_pd (_mm512_setr_epi64 (7, 6, 5, 4, 3, 2, 1, 0), a.r) }; }

    // Pairs within 128-bit lanes, then the 4×4 blocks of 128-bit lanes.
    static void transpose (Vec* v)
    {
        __m512d t[8];
        for (int i = 0; i < 8; i += 2)
        {
            // After this step 128-bit lane k of t[i] holds column 2k of rows i and i + 1, and lane
            // k of t[i + 1] holds column 2k + 1.
            t[i] = _mm512_unpacklo_pd (v[i].r, v[i + 1].r);
            t[i + 1] = _mm512_unpackhi_pd (v[i].r, v[i + 1].r);
        }
        for (int j = 0; j < 2; ++j)
        {
            // u0 gathers columns j and 4 + j for rows 0 to 3 and u4 the same for rows 4 to 7; u1
            // and u5 do so for columns 2 + j and 6 + j. The last four shuffles split each pair
            // into whole columns.
            const __m512d u0 = _mm512_shuffle_f64x2 (t[j], t[2 + j], 0x88);
            const __m512d u1 = _mm512_shuffle_f64x2 (t[j], t[2 + j], 0xDD);
            const __m512d u4 = _mm512_shuffle_f64x2 (t[4 + j], t[6 + j], 0x88);
            const __m512d u5 = _mm512_shuffle_f64x2 (t[4 + j], t[6 + j], 0xDD);
            v[j].r = _mm512_shuffle_f64x2 (u0, u4, 0x88);
            v[4 + j].r = _mm512_shuffle_f64x2 (u0, u4, 0xDD);
            v[2 + j].r = _mm512_shuffle_f64x2 (u1, u5, 0x88);
            v[6 + j].r = _mm512_shuffle_f64x2 (u1, u5, 0xDD);
        }
    }

    static void loadTransposed (const T* p, Vec* v)
    {
        for (int i = 0; i < W; ++i)
            v[i] = loadu (p + i * W);
        transpose (v);
    }

    T sum() const
    {
        alignas (64) T l[W];
        storeu (l);
        // Folds first, as the 16-lane float type does: l0 + l4, l1 + l5, l2 + l6, l3 + l7, and
        // then neighbouring pairs.
        return laneSum<A> (l, W, true);
    }

    static Vec<double, A, 256> fold (Vec a)
    {
        return { _mm256_add_pd (_mm512_castpd512_pd256 (a.r), _mm512_extractf64x4_pd (a.r, 1)) };
    }

    static void sum4 (Vec a, Vec b, Vec c, Vec d, T* out)
    {
        Vec<double, A, 256>::sum4 (fold (a), fold (b), fold (c), fold (d), out);
    }

    static Vec gather (const T* base, const int* idx)
    {
        return { _mm512_setr_pd (base[idx[0]], base[idx[1]], base[idx[2]], base[idx[3]], base[idx[4]], base[idx[5]],
                                 base[idx[6]], base[idx[7]]) };
    }
};

#endif // __AVX512F__

//==============================================================================
// Integer registers: 32-bit lanes, wrapping addition and low-half products.

#if defined(__SSE4_1__)
template <typename A>
struct VecI32<A, 128>
{
    using T = int;
    // Matches the lane count of the 128-bit float type, so one integer register lines up with one
    // float register of that width.
    static constexpr int W = 4;
    __m128i r;

    template <bool Aligned>
    static VecI32 ld (const T* p)
    {
        if constexpr (Aligned)
            return { _mm_load_si128 ((const __m128i*) p) };
        else
            return { _mm_loadu_si128 ((const __m128i*) p) };
    }
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            _mm_store_si128 ((__m128i*) p, r);
        else
            _mm_storeu_si128 ((__m128i*) p, r);
    }
    static VecI32 set1 (T v) { return { _mm_set1_epi32 (v) }; }
    // Overflow wraps around: the largest int plus 1 gives the smallest. The same sum on plain int
    // is undefined in C++, so a scalar remainder loop that must agree needs unsigned arithmetic.
    friend VecI32 operator+ (VecI32 a, VecI32 b) { return { _mm_add_epi32 (a.r, b.r) }; }
    // Keeps the low 32 bits of each product, which are the same for signed and unsigned factors:
    // 65536 times 65536 gives 0.
    friend VecI32 operator* (VecI32 a, VecI32 b) { return { _mm_mullo_epi32 (a.r, b.r) }; }
};
#endif

#if defined(__AVX2__)
// Needs AVX2, not just AVX. The two AVX tags without it set kIntBits to 128, so their default
// integer register is the one above.
template <typename A>
struct VecI32<A, 256>
{
    using T = int;
    static constexpr int W = 8;
    __m256i r;

    template <bool Aligned>
    static VecI32 ld (const T* p)
    {
        if constexpr (Aligned)
            return { _mm256_load_si256 ((const __m256i*) p) };
        else
            return { _mm256_loadu_si256 ((const __m256i*) p) };
    }
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            _mm256_store_si256 ((__m256i*) p, r);
        else
            _mm256_storeu_si256 ((__m256i*) p, r);
    }
    static VecI32 set1 (T v) { return { _mm256_set1_epi32 (v) }; }
    friend VecI32 operator+ (VecI32 a, VecI32 b) { return { _mm256_add_epi32 (a.r, b.r) }; }
    // The low-half product works lane by lane, so no regrouping of 128-bit halves is needed.
    friend VecI32 operator* (VecI32 a, VecI32 b) { return { _mm256_mullo_epi32 (a.r, b.r) }; }
};
#endif

#if defined(__AVX512F__)
template <typename A>
struct VecI32<A, 512>
{
    using T = int;
    static constexpr int W = 16;
    __m512i r;

    template <bool Aligned>
    static VecI32 ld (const T* p)
    {
        // The aligned form requires a 64-byte boundary, as for the floating-point registers of
        // this width.
        if constexpr (Aligned)
            return { _mm512_load_si512 (p) };
        else
            return { _mm512_loadu_si512 (p) };
    }
    template <bool Aligned>
    void st (T* p) const
    {
        if constexpr (Aligned)
            _mm512_store_si512 (p, r);
        else
            _mm512_storeu_si512 (p, r);
    }
    static VecI32 set1 (T v) { return { _mm512_set1_epi32 (v) }; }
    friend VecI32 operator+ (VecI32 a, VecI32 b) { return { _mm512_add_epi32 (a.r, b.r) }; }
    friend VecI32 operator* (VecI32 a, VecI32 b) { return { _mm512_mullo_epi32 (a.r, b.r) }; }
};
#endif

// Fused or unfused vector forms, chosen by the build.
template <typename A, typename V>
inline V vmadd (V a, V b, V c) // a*b + c
{
    // The branch not taken is discarded at compile time and never instantiated for V, so a build
    // that does not fuse can use register types that have no fmadd member at all.
    if constexpr (A::kFMA)
        return V::fmadd (a, b, c);
    else
        return a * b + c;
}

template <typename A, typename V>
inline V vmsub (V a, V b, V c) // a*b - c
{
    if constexpr (A::kFMA)
        return V::fmsub (a, b, c);
    else
        return a * b - c;
}

template <typename A, typename V>
inline V vnmadd (V a, V b, V c) // c - a*b
{
    // Both branches subtract the product from c, so an exact cancellation gives +0 as in the
    // scalar nmadd.
    if constexpr (A::kFMA)
        return V::fnmadd (a, b, c);
    else
        return c - a * b;
}

// The same three forms for a scalar or a register alike, so that one generic
// body can serve a kernel's block loop and its remainder loop.
template <typename A, typename X>
inline X mulAdd (X a, X b, X c) // a*b + c
{
    // X is deduced from all three arguments, so they must share one type; a scalar constant has to
    // go through splat before it can be combined with registers. The tag comes first and is the
    // only argument a call has to name.
    if constexpr (std::is_floating_point_v<X>)
        return madd<A> (a, b, c);
    else
        return vmadd<A> (a, b, c);
}

template <typename A, typename X>
inline X mulSub (X a, X b, X c) // a*b - c
{
    if constexpr (std::is_floating_point_v<X>)
        return msub<A> (a, b, c);
    else
        return vmsub<A> (a, b, c);
}

template <typename A, typename X>
inline X negMulAdd (X a, X b, X c) // c - a*b
{
    if constexpr (std::is_floating_point_v<X>)
        return nmadd<A> (a, b, c);
    else
        return vnmadd<A> (a, b, c);
}

// A scalar s in the shape of x: s itself, or s in every lane.
template <typename A, typename X, typename T>
inline X splat (X, T s)
{
    // The first argument only supplies the type, and its value is ignored. s is converted to the
    // element type, so splat<A> (x, 0.5) gives 0.5f for a float x and a register of 0.5 for a
    // vector x.
    if constexpr (std::is_floating_point_v<X>)
        return s;
    else
        return X::set1 (s);
}

// |x| by clearing the sign bit, for a scalar or a register.
template <typename A, typename X>
inline X absOf (X x)
{
    // -0.0 has only the sign bit set, so as the inverted operand of andnot it removes exactly that
    // bit. Both branches therefore turn -0.0 into +0.0 and keep a NaN's payload.
    if constexpr (std::is_floating_point_v<X>)
        return sAbs<A> (x);
    else
        return X::andnot (X::set1 (typename X::T (-0.0)), x);
}

} // namespace mrv::simd
