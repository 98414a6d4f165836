// Body of one FFT instruction-set unit (the algorithm is described in
// FFTLevels.h). The including unit defines FFT_ARCH, the register layer's
// build tag of its level, FFT_NAMESPACE, its own namespace for the level
// table, and FFT_WIDEST, the widest register it uses (128, 256 or 512).
//
// Everything here has internal linkage or carries the build tag, so no code
// compiled for this level can be merged with another unit's copy.

#include "platform/cpu/Vec.h"

namespace
{

using namespace mrv::simd;
using namespace accelerate::fft_impl;
using A = FFT_ARCH;

template <typename V>
struct Cx
{
    V r, i;
};

template <typename V>
inline Cx<V> operator+ (Cx<V> a, Cx<V> b)
{
    return { a.r + b.r, a.i + b.i };
}

template <typename V>
inline Cx<V> operator- (Cx<V> a, Cx<V> b)
{
    return { a.r - b.r, a.i - b.i };
}

// a · w for the forward transform, a · conj(w) for the inverse.
template <bool Inv, typename V>
inline Cx<V> twiddle (Cx<V> a, V wr, V wi)
{
    if constexpr (! Inv)
        return { vmsub<A> (a.r, wr, a.i * wi), vmadd<A> (a.r, wi, a.i * wr) };
    else
        return { vmadd<A> (a.r, wr, a.i * wi), vmsub<A> (a.i, wr, a.r * wi) };
}

// The four-point transform in place, results in natural order.
template <bool Inv, typename V>
inline void butterfly4 (Cx<V>& x0, Cx<V>& x1, Cx<V>& x2, Cx<V>& x3)
{
    const Cx<V> t0 = x0 + x2, t1 = x0 - x2, t2 = x1 + x3, t3 = x1 - x3;
    x0 = t0 + t2;
    x2 = t0 - t2;
    // t1 ∓ i·t3 and t1 ± i·t3.
    const Cx<V> a { t1.r + t3.i, t1.i - t3.r }, b { t1.r - t3.i, t1.i + t3.r };
    x1 = Inv ? b : a;
    x3 = Inv ? a : b;
}

// cos and sin of 2π·k/n, evaluated by the compiler for the fixed twiddles of
// the transforms across registers.
constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;

constexpr long double taylorCos (long double x)
{
    long double term = 1, sum = 1;
    for (int j = 1; j < 30; ++j)
    {
        term *= -x * x / ((2 * j - 1) * (2 * j));
        sum += term;
    }
    return sum;
}

constexpr long double cosTurn (int k, int n)
{
    k %= n;
    if (2 * k > n) k -= n;
    return taylorCos (kTwoPi * (long double) k / (long double) n);
}

constexpr long double sinTurn (int k, int n) { return cosTurn (n - 4 * k, 4 * n); }

// a · ω_N^K (conjugated for the inverse), with the trivial cases spelled out.
template <int K, int N, bool Inv, typename V>
inline Cx<V> fixedTwiddle (Cx<V> a)
{
    using T = typename V::T;
    if constexpr (K % N == 0)
        return a;
    else if constexpr (4 * (K % N) == N)
    {
        // ∓i·a
        if constexpr (! Inv)
            return { a.i, V::zero() - a.r };
        else
            return { V::zero() - a.i, a.r };
    }
    else
    {
        constexpr T c = (T) cosTurn (K, N), s = (T) -sinTurn (K, N);
        return twiddle<Inv> (a, V::set1 (c), V::set1 (s));
    }
}

// The W-point transform across W registers held in registers: z[n] in,
// emit (k, X[k]) for every k, each result handed out as soon as it is final
// so that its registers are free for the rest. Radix-4 and radix-2 steps
// whose twiddles are constants.
template <int N, bool Inv, typename V, typename Emit>
__attribute__ ((always_inline)) inline void smallTransform (Cx<V>* z, Emit&& emit)
{
    if constexpr (N == 2)
    {
        emit (0, z[0] + z[1]);
        emit (1, z[0] - z[1]);
    }
    else if constexpr (N == 4)
    {
        butterfly4<Inv> (z[0], z[1], z[2], z[3]);
        for (int k = 0; k < 4; ++k)
            emit (k, z[k]);
    }
    else if constexpr (N == 8)
    {
        Cx<V> e[4], o[4];
        for (int j = 0; j < 4; ++j)
            e[j] = z[j] + z[j + 4];
        smallTransform<4, Inv> (e, [&] (int k, Cx<V> v) { emit (2 * k, v); });
        o[0] = z[0] - z[4];
        o[1] = fixedTwiddle<1, 8, Inv> (z[1] - z[5]);
        o[2] = fixedTwiddle<2, 8, Inv> (z[2] - z[6]);
        o[3] = fixedTwiddle<3, 8, Inv> (z[3] - z[7]);
        smallTransform<4, Inv> (o, [&] (int k, Cx<V> v) { emit (2 * k + 1, v); });
    }
    else
    {
        static_assert (N == 16);
        Cx<V> y[4][4];
        auto column = [&]<int J>() {
            Cx<V> a = z[J], b = z[J + 4], c = z[J + 8], d = z[J + 12];
            butterfly4<Inv> (a, b, c, d);
            y[0][J] = a;
            y[1][J] = fixedTwiddle<J, 16, Inv> (b);
            y[2][J] = fixedTwiddle<2 * J, 16, Inv> (c);
            y[3][J] = fixedTwiddle<3 * J, 16, Inv> (d);
        };
        column.template operator()<0>();
        column.template operator()<1>();
        column.template operator()<2>();
        column.template operator()<3>();
        for (int l = 0; l < 4; ++l)
            smallTransform<4, Inv> (y[l], [&] (int k, Cx<V> v) { emit (4 * k + l, v); });
    }
}

// The register of this level with the given width.
template <typename T, int Bits>
using VecOf = Vec<T, A, Bits>;

// Element e of a register array: the register at e·W of each half. Indices
// are 64-bit so the loops' address arithmetic stays simple.
template <typename T>
struct Halves
{
    T* re;
    T* im;
};

template <typename V>
struct SplitIn
{
    const typename V::T* re;
    const typename V::T* im;
    Cx<V> operator() (std::size_t e) const { return { V::loadu (re + e * V::W), V::loadu (im + e * V::W) }; }
};

// Real samples read as complex ones: z[n] = x[2n] + i·x[2n + 1].
template <typename V>
struct PairedIn
{
    const typename V::T* x;
    Cx<V> operator() (std::size_t e) const
    {
        Cx<V> c;
        V::deinterleave (x + 2 * e * V::W, c.r, c.i);
        return c;
    }
};

// Stores element e. The last pass across registers also applies the
// twiddles ω_N^(n1·e) of the transforms across lanes (Last), which leaves
// those transforms fewer live registers.
template <bool Inv, bool Last, typename V>
inline void put (Halves<typename V::T> y, std::size_t e, Cx<V> c, const OwnTables<typename V::T>& t)
{
    if constexpr (Last) c = twiddle<Inv> (c, V::loadu (t.blockRe + e * V::W), V::loadu (t.blockIm + e * V::W));
    c.r.storeu (y.re + e * V::W);
    c.i.storeu (y.im + e * V::W);
}

// One Stockham pass of radix 4 over registers: n is the length of the
// transforms still to do, s = M / n how many run interleaved; element
// q + s·(p + j·n/4) goes to q + s·(4p + j), twiddled by ω_n^(j·p). The
// reader is taken by value, so its pointers stay in registers across the
// stores.
template <bool Inv, bool Last, typename V, typename In>
inline void pass4 (const In x, const Halves<typename V::T> y, const std::size_t n, const std::size_t s,
                   const OwnTables<typename V::T>& t)
{
    const std::size_t m = n / 4, js = s * m;
    for (std::size_t p = 0; p < m; ++p)
    {
        const std::size_t in0 = s * p, out0 = 4 * s * p;
        if (p == 0)
        {
            for (std::size_t q = 0; q < s; ++q)
            {
                Cx<V> a = x (q), b = x (q + js), c = x (q + 2 * js), d = x (q + 3 * js);
                butterfly4<Inv> (a, b, c, d);
                put<Inv, Last> (y, q, a, t);
                put<Inv, Last> (y, q + s, b, t);
                put<Inv, Last> (y, q + 2 * s, c, t);
                put<Inv, Last> (y, q + 3 * s, d, t);
            }
            continue;
        }
        const std::size_t k = p * s; // ω_n^p = ω_M^(p·s)
        const V w1r = V::set1 (t.passRe[k]), w1i = V::set1 (t.passIm[k]);
        const V w2r = V::set1 (t.passRe[2 * k]), w2i = V::set1 (t.passIm[2 * k]);
        const V w3r = V::set1 (t.passRe[3 * k]), w3i = V::set1 (t.passIm[3 * k]);
        for (std::size_t q = 0; q < s; ++q)
        {
            const std::size_t i = in0 + q, o = out0 + q;
            Cx<V> a = x (i), b = x (i + js), c = x (i + 2 * js), d = x (i + 3 * js);
            butterfly4<Inv> (a, b, c, d);
            put<Inv, Last> (y, o, a, t);
            put<Inv, Last> (y, o + s, twiddle<Inv> (b, w1r, w1i), t);
            put<Inv, Last> (y, o + 2 * s, twiddle<Inv> (c, w2r, w2i), t);
            put<Inv, Last> (y, o + 3 * s, twiddle<Inv> (d, w3r, w3i), t);
        }
    }
}

// The same for radix 2: element q + s·(p + j·n/2) → q + s·(2p + j).
template <bool Inv, bool Last, typename V, typename In>
inline void pass2 (const In x, const Halves<typename V::T> y, const std::size_t n, const std::size_t s,
                   const OwnTables<typename V::T>& t)
{
    const std::size_t m = n / 2, js = s * m;
    for (std::size_t p = 0; p < m; ++p)
    {
        const std::size_t k = p * s;
        const V wr = V::set1 (t.passRe[k]), wi = V::set1 (t.passIm[k]);
        for (std::size_t q = 0; q < s; ++q)
        {
            const std::size_t i = s * p + q, o = 2 * s * p + q;
            const Cx<V> a = x (i), b = x (i + js);
            put<Inv, Last> (y, o, a + b, t);
            put<Inv, Last> (y, o + s, p == 0 ? a - b : twiddle<Inv> (a - b, wr, wi), t);
        }
    }
}

// The same for radix 8: element q + s·(p + j·n/8) → q + s·(8p + j), the
// eight-point transform in registers.
template <bool Inv, bool Last, typename V, typename In>
inline void pass8 (const In x, const Halves<typename V::T> y, const std::size_t n, const std::size_t s,
                   const OwnTables<typename V::T>& t)
{
    const std::size_t m = n / 8, js = s * m;
    for (std::size_t p = 0; p < m; ++p)
    {
        const std::size_t k = p * s;
        for (std::size_t q = 0; q < s; ++q)
        {
            const std::size_t i = s * p + q, o = 8 * s * p + q;
            Cx<V> z[8];
            for (std::size_t j = 0; j < 8; ++j)
                z[j] = x (i + j * js);
            smallTransform<8, Inv> (z, [&] (int j, Cx<V> v) {
                if (p != 0 && j != 0) v = twiddle<Inv> (v, V::set1 (t.passRe[j * k]), V::set1 (t.passIm[j * k]));
                put<Inv, Last> (y, o + (std::size_t) j * s, v, t);
            });
        }
    }
}

// The whole M-point transform across registers (M = 16) in one pass: a
// first pass has no twiddles between its radices, so the transform runs in
// registers and the work buffer is crossed once instead of twice.
template <int R, bool Inv, bool Last, typename V, typename In>
inline void passWhole (const In x, const Halves<typename V::T> y, const OwnTables<typename V::T>& t)
{
    Cx<V> z[R];
    for (int j = 0; j < R; ++j)
        z[j] = x ((std::size_t) j);
    smallTransform<R, Inv> (z, [&] (int k, Cx<V> v) { put<Inv, Last> (y, (std::size_t) k, v, t); });
}

// A last pass (n = R, s = M / R): no twiddles, so the R-point transforms of
// the s interleaved sequences run in registers one after the other.
template <int R, bool Inv, typename V>
inline void passFinal (const SplitIn<V> x, const Halves<typename V::T> y, const std::size_t s,
                       const OwnTables<typename V::T>& t)
{
    for (std::size_t q = 0; q < s; ++q)
    {
        Cx<V> z[R];
        for (int j = 0; j < R; ++j)
            z[j] = x (q + (std::size_t) j * s);
        smallTransform<R, Inv> (z, [&] (int k, Cx<V> v) { put<Inv, true> (y, q + (std::size_t) k * s, v, t); });
    }
}

// The passes across registers for M-point transforms, as a list of radices
// (2, 4 or 8) whose product is M: with 32 registers one radix-8 pass first,
// then radix 4, with one radix-2 pass for an odd bit; and an odd count when
// asked for, by splitting one pass in two. A radix-8 pass pays off only as
// the first pass, whose inner loop runs once per twiddle set: later ones keep
// fourteen twiddle registers live across their inner loop and spill, as does
// any radix-8 pass with 16 registers (measured with bench_fft), except the
// last pass: its n is its radix, so it has no twiddles to keep, and with 16
// registers a last radix-8 pass saves a pass over the work buffer where M is
// 32 … 256 (an odd bit count), or trades a radix-4 pass for a radix-2 one
// (even); 8-20 % faster at those lengths in bench_fft. Beyond M = 256
// (work buffers above 16 KB each) it measured up to 50 % slower, so longer
// transforms keep the plan below. M = 8 and M = 16 are one pass of
// radix M: the only pass has no twiddles to keep.
struct PassPlan
{
    unsigned radix[16];
    unsigned passes;
};

inline PassPlan passPlan (unsigned M, bool odd, bool manyRegisters)
{
    unsigned bits = 0;
    while ((1u << bits) < M)
        ++bits;
    PassPlan plan {};
    auto add = [&plan] (unsigned r) { plan.radix[plan.passes++] = r; };
    if (M == 8 || M == 16)
    {
        // One pass, in registers (an odd count).
        add (M);
        return plan;
    }
    if (! manyRegisters && bits >= 5 && bits <= 8)
    {
        // 16 registers, M = 32 … 256: the last pass is radix 8 (see above),
        // after one radix-2 pass first for an even bit count and radix 4.
        if (bits % 2 == 0)
        {
            add (2);
            bits -= 1;
        }
        for (bits -= 3; bits >= 2; bits -= 2)
            add (4);
        add (8);
        if (odd && plan.passes % 2 == 0)
        {
            // The first radix-4 pass becomes 2·2.
            unsigned i = 0;
            while (plan.radix[i] != 4)
                ++i;
            for (unsigned k = plan.passes; k > i; --k)
                plan.radix[k] = plan.radix[k - 1];
            plan.radix[i] = 2;
            plan.radix[i + 1] = 2;
            ++plan.passes;
        }
        return plan;
    }
    if (manyRegisters && bits >= 3 && bits != 4)
    {
        add (8);
        bits -= 3;
    }
    while (bits >= 2)
    {
        add (4);
        bits -= 2;
    }
    if (bits == 1) add (2);
    if (odd && plan.passes % 2 == 0)
    {
        // One radix-4 pass becomes 2·2, or one radix-8 pass 4·2.
        unsigned i = 0;
        while (i < plan.passes && plan.radix[i] == 2)
            ++i;
        plan.radix[i] /= 2;
        add (2);
    }
    return plan;
}

template <typename V>
inline PassPlan passPlanFor (unsigned M, bool odd)
{
    return passPlan (M, odd, V::W * sizeof (typename V::T) == 64);
}

// The M-point transforms of all lanes at once, reading `first` and
// alternating between the two buffers so that the last pass writes `last`.
// The first pass writes `other` when the count is even; a caller for whom
// that is not allowed (`first` reads `other`, or `other` is the output and
// `first` may be the same array) asks for an odd count.
template <bool Inv, typename V, typename In>
void acrossRegisters (const In& first, Halves<typename V::T> last, Halves<typename V::T> other, const PassPlan& plan,
                      const OwnTables<typename V::T>& t)
{
    using T = typename V::T;
    Halves<T> to = plan.passes % 2 == 1 ? last : other;
    Halves<T> from = to;
    std::size_t n = t.m, s = 1;
    const auto runAs = [&]<bool Last> (const auto& in, unsigned radix) {
        if (radix == 16)
            passWhole<16, Inv, Last, V> (in, to, t);
        else if (radix == 8)
            pass8<Inv, Last, V> (in, to, n, s, t);
        else if (radix == 4)
            pass4<Inv, Last, V> (in, to, n, s, t);
        else
            pass2<Inv, Last, V> (in, to, n, s, t);
    };
    const auto run = [&] (const auto& in, unsigned radix, bool lastPass) {
        if (lastPass)
            runAs.template operator()<true> (in, radix);
        else
            runAs.template operator()<false> (in, radix);
    };
    for (unsigned i = 0; i < plan.passes; ++i)
    {
        const unsigned radix = plan.radix[i];
        const bool lastPass = i + 1 == plan.passes;
        if (i != 0 && lastPass && radix == 8)
            passFinal<8, Inv, V> (SplitIn<V> { from.re, from.im }, to, s, t);
        else if (i == 0)
            run (first, radix, lastPass);
        else
            run (SplitIn<V> { from.re, from.im }, radix, lastPass);
        from = to;
        to = to.re == last.re ? other : last;
        n /= radix;
        s *= radix;
    }
}

// Splits each result register block (already twiddled by the last pass):
// transpose, W-point transform, store X[k2 + M·k1] for W consecutive k2
// through `out` (scaled).
template <bool Inv, typename V, typename Out>
void acrossLanes (Halves<typename V::T> y, const OwnTables<typename V::T>& t, typename V::T scale, const Out& out)
{
    constexpr int W = V::W;
    const unsigned M = t.m;
    const bool scaled = scale != typename V::T (1);
    const V vs = V::set1 (scale);
    for (unsigned b = 0; b < M / W; ++b)
    {
        V zr[W], zi[W];
        const std::size_t at = (std::size_t) b * W * W;
        V::loadTransposed (y.re + at, zr);
        V::loadTransposed (y.im + at, zi);
        Cx<V> z[W];
        for (int l = 0; l < W; ++l)
            z[l] = { zr[l], zi[l] };
        smallTransform<W, Inv> (z, [&] (int k, Cx<V> v) {
            if (scaled) v = { v.r * vs, v.i * vs };
            out ((unsigned) k * M + b * W, v);
        });
    }
}

template <typename V>
struct SplitOut
{
    typename V::T* re;
    typename V::T* im;
    void operator() (unsigned at, Cx<V> v) const
    {
        v.r.storeu (re + at);
        v.i.storeu (im + at);
    }
};

// Complex results written as real samples: x[2n] = re, x[2n + 1] = im.
template <typename V>
struct PairedOut
{
    typename V::T* x;
    void operator() (unsigned at, Cx<V> v) const { V::interleave (v.r, v.i, x + 2 * (std::size_t) at); }
};

// Lengths N = W² (M = W, up to 8 lanes): the whole transform in registers.
// The passes across registers and the blocks across lanes each cost a trip
// through the work buffer and a loop whose set-up outweighs its work at
// these lengths; here the W-point transforms across registers, the
// twiddles, one transpose and the W-point transforms across lanes run
// on 2W registers. Every input is loaded before any result is stored, so the
// output may be the input. Same arithmetic as the general route.
template <typename V>
constexpr bool kSquareInRegisters = V::W <= 8;

template <bool Inv, typename V, typename In, typename Out>
__attribute__ ((always_inline)) inline void squareRun (const In& in, const OwnTables<typename V::T>& t,
                                                       typename V::T scale, const Out& out)
{
    using T = typename V::T;
    constexpr int W = V::W;
    Cx<V> z[W];
    for (int e = 0; e < W; ++e)
        z[e] = in ((std::size_t) e);
    // The transpose goes through a block on the stack, as loadTransposed
    // reads it (GCC 12 warns falsely on the 512-bit double register
    // transpose in sanitizer builds); the stores are forwarded to the loads.
    alignas (64) T blockRe[W * W], blockIm[W * W];
    smallTransform<W, Inv> (z, [&] (int k, Cx<V> v) {
        v = twiddle<Inv> (v, V::loadu (t.blockRe + k * W), V::loadu (t.blockIm + k * W));
        v.r.storeu (blockRe + k * W);
        v.i.storeu (blockIm + k * W);
    });
    V zr[W], zi[W];
    V::loadTransposed (blockRe, zr);
    V::loadTransposed (blockIm, zi);
    for (int l = 0; l < W; ++l)
        z[l] = { zr[l], zi[l] };
    const bool scaled = scale != typename V::T (1);
    const V vs = V::set1 (scale);
    smallTransform<W, Inv> (z, [&] (int k, Cx<V> v) {
        if (scaled) v = { v.r * vs, v.i * vs };
        out ((unsigned) (k * W), v);
    });
}

// Length N = W²/2 with 16 float lanes (N = 128): the whole transform in
// registers. The general route would need W² ≤ N and so runs this length on
// 8 lanes, whose sixteen-register pass across registers spills and whose
// blocks across lanes each cross the work buffer; here the eight registers
// of 16 lanes hold the signal, so that
//   X[k2 + 8·k1] = Σ_n1 ω_16^(n1·k1) · ω_N^(n1·k2) · Σ_j x[16j + n1] · ω_8^(j·k2):
// 8-point transforms across the registers (one per lane n1) and the block
// twiddles, then a transpose of each 256-bit half as an 8 × 8 block, so that
// register c holds the 8 values k2 of column n1 = c in its lower half and of
// n1 = c + 8 in its upper half. The 16-point transforms over n1 then begin
// with one radix-2 step between the halves (a half swap, the sum below and
// the difference above, twiddled by ω_16^c) and end in 8-point transforms
// across the registers, lane by lane, whose result k' holds X[k2 + 8·2k'] below
// and X[k2 + 8·(2k' + 1)] above: the 16 consecutive results from 16·k', one
// whole-register store. Every input is loaded before any result is stored, so
// the output may be the input.
template <typename V>
constexpr bool kHalfSquareInRegisters = false;

#if FFT_WIDEST >= 512
template <>
constexpr bool kHalfSquareInRegisters<VecOf<float, 512>> = true;

// Rows 0 … 7 of 16 lanes → register c: lanes 0 … 7 column c, lanes 8 … 15
// column c + 8 (an 8 × 8 transpose in each 256-bit half).
inline void transposeHalves (__m512* v)
{
    __m512 t[8], s[8];
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = _mm512_unpacklo_ps (v[i], v[i + 1]);
        t[i + 1] = _mm512_unpackhi_ps (v[i], v[i + 1]);
    }
    // s[4h + j], 128-bit lane L: column 4L + j of rows 4h … 4h + 3.
    for (int h = 0; h < 2; ++h)
    {
        const int i = 4 * h;
        s[i] = _mm512_shuffle_ps (t[i], t[i + 2], 0x44);
        s[i + 1] = _mm512_shuffle_ps (t[i], t[i + 2], 0xEE);
        s[i + 2] = _mm512_shuffle_ps (t[i + 1], t[i + 3], 0x44);
        s[i + 3] = _mm512_shuffle_ps (t[i + 1], t[i + 3], 0xEE);
    }
    const __m512i even = _mm512_setr_epi32 (0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    const __m512i odd = _mm512_setr_epi32 (4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
    for (int j = 0; j < 4; ++j)
    {
        v[j] = _mm512_permutex2var_ps (s[j], even, s[4 + j]);
        v[4 + j] = _mm512_permutex2var_ps (s[j], odd, s[4 + j]);
    }
}

// The radix-2 step between the halves of register c: (lower + upper,
// (lower − upper) · ω_16^c). The multiplications by ±1 and by 1 + 0i are
// exact, so each result is rounded as the plain sum, difference and twiddle.
template <int C, bool Inv, typename V>
__attribute__ ((always_inline)) inline Cx<V> halvesStep (Cx<V> a)
{
    const __m512 sign = _mm512_mask_blend_ps (0xFF00, _mm512_set1_ps (1.0f), _mm512_set1_ps (-1.0f));
    const Cx<V> swapped { { _mm512_shuffle_f32x4 (a.r.r, a.r.r, 0x4E) },
                          { _mm512_shuffle_f32x4 (a.i.r, a.i.r, 0x4E) } };
    const Cx<V> b { vmadd<A> (a.r, V { sign }, swapped.r), vmadd<A> (a.i, V { sign }, swapped.i) };
    if constexpr (C == 0)
        return b;
    else
    {
        constexpr float c = (float) cosTurn (C, 16), s = (float) -sinTurn (C, 16);
        const V wr { _mm512_mask_blend_ps (0xFF00, _mm512_set1_ps (1.0f), _mm512_set1_ps (c)) };
        const V wi { _mm512_mask_blend_ps (0xFF00, _mm512_setzero_ps(), _mm512_set1_ps (s)) };
        return twiddle<Inv> (b, wr, wi);
    }
}

template <bool Inv, typename V, typename In, typename Out>
__attribute__ ((always_inline)) inline void halfSquareRun (const In& in, const OwnTables<typename V::T>& t,
                                                           typename V::T scale, const Out& out)
{
    constexpr int R = V::W / 2;
    Cx<V> z[R];
    for (int e = 0; e < R; ++e)
        z[e] = in ((std::size_t) e);
    __m512 yr[R], yi[R];
    smallTransform<R, Inv> (z, [&] (int k, Cx<V> v) {
        v = twiddle<Inv> (v, V::loadu (t.blockRe + k * V::W), V::loadu (t.blockIm + k * V::W));
        yr[k] = v.r.r;
        yi[k] = v.i.r;
    });
    transposeHalves (yr);
    transposeHalves (yi);
    const auto step = [&]<int C>() { z[C] = halvesStep<C, Inv, V> (Cx<V> { { yr[C] }, { yi[C] } }); };
    step.template operator()<0>();
    step.template operator()<1>();
    step.template operator()<2>();
    step.template operator()<3>();
    step.template operator()<4>();
    step.template operator()<5>();
    step.template operator()<6>();
    step.template operator()<7>();
    const bool scaled = scale != typename V::T (1);
    const V vs = V::set1 (scale);
    smallTransform<R, Inv> (z, [&] (int k, Cx<V> v) {
        if (scaled) v = { v.r * vs, v.i * vs };
        out ((unsigned) (k * V::W), v);
    });
}
#endif

template <bool Inv, typename V>
void complexRun (const OwnTables<typename V::T>& t, const typename V::T* inRe, const typename V::T* inIm,
                 typename V::T* outRe, typename V::T* outIm, typename V::T scale, typename V::T* work,
                 typename V::T* work2)
{
    using T = typename V::T;
    const unsigned N = t.n;
    if constexpr (kSquareInRegisters<V>)
        if (t.m == (unsigned) V::W)
            return squareRun<Inv, V> (SplitIn<V> { inRe, inIm }, t, scale, SplitOut<V> { outRe, outIm });
#if FFT_WIDEST >= 512
    if constexpr (kHalfSquareInRegisters<V>)
        if (2 * t.m == (unsigned) V::W)
            return halfSquareRun<Inv, V> (SplitIn<V> { inRe, inIm }, t, scale, SplitOut<V> { outRe, outIm });
#endif
    // The passes end in the work buffer; the other buffer is the second work
    // buffer or, without one, the output itself (the first pass always
    // writes the work buffer, so an output that is the input is read first).
    const Halves<T> last { work, work + N };
    const Halves<T> other = work2 != nullptr ? Halves<T> { work2, work2 + N } : Halves<T> { outRe, outIm };
    acrossRegisters<Inv, V> (SplitIn<V> { inRe, inIm }, last, other, passPlanFor<V> (t.m, work2 == nullptr), t);
    acrossLanes<Inv, V> (last, t, scale, SplitOut<V> { outRe, outIm });
}

// The spectrum of 2N real samples from the complex transform Z of its even
// and odd samples, in place: X[k] = E + ω^k·O and X[N − k] = conj(E − ω^k·O)
// with E = (Z[k] + conj Z[N − k]) / 2 and O = (Z[k] − conj Z[N − k]) / 2i;
// X[0] and X[N] (packed into im[0]) from Z[0]. Pairs k, N − k are read
// together before either is written, whole registers from both ends inwards,
// the middle one by one.
template <typename V>
void separateHalves (const OwnTables<typename V::T>& t, typename V::T scale, typename V::T* re, typename V::T* im)
{
    using T = typename V::T;
    constexpr unsigned W = V::W;
    const unsigned N = t.n;
    const T h = scale * T (0.5);
    const T a = re[0], b = im[0];
    re[0] = (a + b) * scale;
    im[0] = (a - b) * scale;

    const V vh = V::set1 (h);
    unsigned k = 1;
    for (; 2 * (k + W - 1) < N; k += W)
    {
        const unsigned j = N - k - (W - 1);
        const V zkr = V::loadu (re + k), zki = V::loadu (im + k);
        const V zjr = V::reverse (V::loadu (re + j)), zji = V::reverse (V::loadu (im + j));
        const V er = vh * (zkr + zjr), ei = vh * (zki - zji);
        const V o_r = vh * (zki + zji), oi = vh * (zjr - zkr);
        const Cx<V> wo = twiddle<false> (Cx<V> { o_r, oi }, V::loadu (t.realRe + k), V::loadu (t.realIm + k));
        (er + wo.r).storeu (re + k);
        (ei + wo.i).storeu (im + k);
        V::reverse (er - wo.r).storeu (re + j);
        V::reverse (wo.i - ei).storeu (im + j);
    }
    for (; 2 * k <= N; ++k)
    {
        const unsigned j = N - k;
        const T zkr = re[k], zki = im[k], zjr = re[j], zji = im[j];
        const T er = h * (zkr + zjr), ei = h * (zki - zji);
        const T o_r = h * (zki + zji), oi = h * (zjr - zkr);
        const T wr = t.realRe[k], wi = t.realIm[k];
        const T wor = msub<A> (o_r, wr, oi * wi), woi = madd<A> (o_r, wi, oi * wr);
        re[j] = er - wor;
        im[j] = woi - ei;
        re[k] = er + wor;
        im[k] = ei + woi;
    }
}

// The inverse of separateHalves, scaled, from the packed spectrum into z:
// Z[k] = s·(P + R), Z[N − k] = s·conj(P − R) with P = X[k] + conj X[N − k],
// Q = X[k] − conj X[N − k] and R = i·conj(ω^k)·Q, so that the inverse complex
// transform of Z holds the even samples in its real and the odd in its
// imaginary parts.
template <typename V>
void joinHalves (const OwnTables<typename V::T>& t, typename V::T scale, const typename V::T* re,
                 const typename V::T* im, Halves<typename V::T> z)
{
    using T = typename V::T;
    constexpr unsigned W = V::W;
    const unsigned N = t.n;
    z.re[0] = (re[0] + im[0]) * scale;
    z.im[0] = (re[0] - im[0]) * scale;

    const V vs = V::set1 (scale);
    unsigned k = 1;
    for (; 2 * (k + W - 1) < N; k += W)
    {
        const unsigned j = N - k - (W - 1);
        const V xkr = V::loadu (re + k), xki = V::loadu (im + k);
        const V xjr = V::reverse (V::loadu (re + j)), xji = V::reverse (V::loadu (im + j));
        const V pr = vs * (xkr + xjr), pi = vs * (xki - xji);
        const V qr = vs * (xkr - xjr), qi = vs * (xki + xji);
        const V wr = V::loadu (t.realRe + k), wi = V::loadu (t.realIm + k);
        const V rr = vmsub<A> (wi, qr, wr * qi), ri = vmadd<A> (wr, qr, wi * qi);
        (pr + rr).storeu (z.re + k);
        (pi + ri).storeu (z.im + k);
        V::reverse (pr - rr).storeu (z.re + j);
        V::reverse (ri - pi).storeu (z.im + j);
    }
    for (; 2 * k <= N; ++k)
    {
        const unsigned j = N - k;
        const T xkr = re[k], xki = im[k], xjr = re[j], xji = im[j];
        const T pr = scale * (xkr + xjr), pi = scale * (xki - xji);
        const T qr = scale * (xkr - xjr), qi = scale * (xki + xji);
        const T wr = t.realRe[k], wi = t.realIm[k];
        const T rr = msub<A> (wi, qr, wr * qi), ri = madd<A> (wr, qr, wi * qi);
        z.re[j] = pr - rr;
        z.im[j] = ri - pi;
        z.re[k] = pr + rr;
        z.im[k] = pi + ri;
    }
}

// The two buffers of the real transforms in the work array: B is where the
// set-up's own split buffer lies (work and work + stagingOffset), A the rest.
template <typename T>
struct RealBuffers
{
    Halves<T> a, b;
    RealBuffers (T* work, std::size_t stagingOffset, unsigned n)
        : a { work + n, work + stagingOffset + n }, b { work, work + stagingOffset }
    {}
};

template <typename V>
void realForwardRun (const OwnTables<typename V::T>& t, const typename V::T* in, typename V::T scale, typename V::T* re,
                     typename V::T* im, typename V::T* work, std::size_t stagingOffset)
{
    if constexpr (kSquareInRegisters<V>)
        if (t.m == (unsigned) V::W)
        {
            squareRun<false, V> (PairedIn<V> { in }, t, typename V::T (1), SplitOut<V> { re, im });
            return separateHalves<V> (t, scale, re, im);
        }
    const RealBuffers<typename V::T> buffers (work, stagingOffset, t.n);
    // The passes end in A, so an output in B (the split buffer) is free to
    // take the result.
    acrossRegisters<false, V> (PairedIn<V> { in }, buffers.a, buffers.b, passPlanFor<V> (t.m, false), t);
    acrossLanes<false, V> (buffers.a, t, typename V::T (1), SplitOut<V> { re, im });
    separateHalves<V> (t, scale, re, im);
}

template <typename V>
void realInverseRun (const OwnTables<typename V::T>& t, const typename V::T* re, const typename V::T* im,
                     typename V::T scale, typename V::T* out, typename V::T* work, std::size_t stagingOffset)
{
    const RealBuffers<typename V::T> buffers (work, stagingOffset, t.n);
    // The joined spectrum goes where the first pass does not write.
    const PassPlan plan = passPlanFor<V> (t.m, false);
    const auto z = plan.passes % 2 == 1 ? buffers.b : buffers.a;
    joinHalves<V> (t, scale, re, im, z);
    if constexpr (kSquareInRegisters<V>)
        if (t.m == (unsigned) V::W)
            return squareRun<true, V> (SplitIn<V> { z.re, z.im }, t, typename V::T (1), PairedOut<V> { out });
    acrossRegisters<true, V> (SplitIn<V> { z.re, z.im }, buffers.a, buffers.b, plan, t);
    acrossLanes<true, V> (buffers.a, t, typename V::T (1), PairedOut<V> { out });
}

// The register width is chosen per length (W² ≤ N, or W² = 2N where a level
// has the route above); these dispatch on it.

template <typename T, typename F>
inline void withWidth (unsigned lanes, F&& f)
{
    [[maybe_unused]] constexpr unsigned perBit = 8 * sizeof (T);
#if FFT_WIDEST >= 512
    if (lanes * perBit == 512) return f (VecOf<T, 512> {});
#endif
#if FFT_WIDEST >= 256
    if (lanes * perBit == 256) return f (VecOf<T, 256> {});
#endif
    f (VecOf<T, 128> {});
}

template <typename T>
void complexEntry (const OwnTables<T>& t, const T* inRe, const T* inIm, T* outRe, T* outIm, T scale, bool inverse,
                   T* work, T* work2)
{
    withWidth<T> (t.lanes, [&] (auto v) {
        using V = decltype (v);
        if (inverse)
            complexRun<true, V> (t, inRe, inIm, outRe, outIm, scale, work, work2);
        else
            complexRun<false, V> (t, inRe, inIm, outRe, outIm, scale, work, work2);
    });
}

template <typename T>
void realForwardEntry (const OwnTables<T>& t, const T* in, T scale, T* re, T* im, T* work, std::size_t stagingOffset)
{
    withWidth<T> (t.lanes, [&] (auto v) { realForwardRun<decltype (v)> (t, in, scale, re, im, work, stagingOffset); });
}

template <typename T>
void realInverseEntry (const OwnTables<T>& t, const T* re, const T* im, T scale, T* out, T* work,
                       std::size_t stagingOffset)
{
    withWidth<T> (t.lanes, [&] (auto v) { realInverseRun<decltype (v)> (t, re, im, scale, out, work, stagingOffset); });
}

} // namespace

namespace accelerate::FFT_NAMESPACE
{

const fft_impl::OwnLevel& level()
{
    static const fft_impl::OwnLevel l {
        FFT_WIDEST / 32,
        FFT_WIDEST / 64,
        FFT_WIDEST >= 512 ? (FFT_WIDEST / 32) * (FFT_WIDEST / 32) / 2 : 0,
        { complexEntry<float>, realForwardEntry<float>, realInverseEntry<float> },
        { complexEntry<double>, realForwardEntry<double>, realInverseEntry<double> },
    };
    return l;
}

} // namespace accelerate::FFT_NAMESPACE
