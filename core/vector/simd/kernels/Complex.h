#pragma once

// Complex-vector kernels (split and interleaved arrays) and dot products.
//
// The complex product is ar·br − ai·bi, ar·bi + ai·br; the fusing builds fuse
// the products with ar and round those with ai first. The multiply-accumulates
// round differently in their block loop and their remainder loop, so their
// block lengths are fixed per build. The dot products keep several partial
// sums of the build's register width; their order of summation follows it.

#include "core/vector/MRVTypes.h"
#include "core/vector/simd/kernels/Drivers.h"

#include <utility>

namespace mrv::simd::k
{

// The complex product on split parts, for registers or scalars.
template <typename A, typename X>
inline std::pair<X, X> complexProduct (X ar, X ai, X br, X bi)
{
    return { mulSub<A> (ar, br, ai * bi), mulAdd<A> (ar, bi, ai * br) };
}

// The same on interleaved registers: duplicated real parts of a times b, and
// duplicated imaginary parts of a times b with its halves swapped, subtracted
// in the even (real) lanes and added in the odd (imaginary) ones.
template <typename A, typename V>
inline V complexProductInterleaved (V a, V b)
{
    const V cross = V::dupOdd (a) * V::swapPairs (b);
    if constexpr (A::kFMA)
        return V::fmaddsub (V::dupEven (a), b, cross);
    else
        return V::addsub (V::dupEven (a) * b, cross);
}

// acc + a·b as the block loops round it: ar·br + (accRe − ai·bi) and
// ar·bi + (ai·br + accIm).
template <typename A, typename X>
inline void macBlockForm (X ar, X ai, X br, X bi, X& accRe, X& accIm)
{
    accRe = mulAdd<A> (ar, br, negMulAdd<A> (ai, bi, accRe));
    accIm = mulAdd<A> (ar, bi, mulAdd<A> (ai, br, accIm));
}

// acc + a·b as the remainder loops round it: (ar·br + accRe) − ai·bi and
// (ar·bi + ai·br) + accIm.
template <typename A, typename T>
inline void macRemainderForm (T ar, T ai, T br, T bi, T& accRe, T& accIm)
{
    accRe = negMulAdd<A> (ai, bi, mulAdd<A> (ar, br, accRe));
    accIm = mulAdd<A> (ar, bi, ai * br) + accIm;
}

template <typename A, typename T>
inline void zvAdd (const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, unsigned n)
{
    const auto add = [] (auto ar, auto ai, auto br, auto bi) { return std::pair (ar + br, ai + bi); };
    map2<VecN<T, A>> (n, add, add, outRe, outIm, aRe, aIm, bRe, bIm);
}

template <typename A, typename T>
inline void zvMulSplit (const MRVSplitComplex<T>* a, const MRVSplitComplex<T>* b, const MRVSplitComplex<T>* out,
                        unsigned n)
{
    const auto mul = [] (auto ar, auto ai, auto br, auto bi) { return complexProduct<A> (ar, ai, br, bi); };
    map2<VecN<T, A>> (n, mul, mul, out->re, out->im, (const T*) a->re, (const T*) a->im, (const T*) b->re,
                      (const T*) b->im);
}

template <typename A, typename T>
inline void zvMulSplitInPlace (MRVSplitComplex<T>* a, const MRVSplitComplex<T>* b, unsigned n)
{
    zvMulSplit<A> (a, b, a, n);
}

template <typename A, typename T>
inline void zvMul (const MRVComplex<T>* a, const MRVComplex<T>* b, MRVComplex<T>* out, unsigned n)
{
    using V = VecN<T, A>;
    constexpr int C = V::W / 2; // complex values per register
    const T* pa = reinterpret_cast<const T*> (a);
    const T* pb = reinterpret_cast<const T*> (b);
    T* po = reinterpret_cast<T*> (out);
    blocks<V, C> (
        n,
        [=] (int i, auto aligned) {
            constexpr bool Al = decltype (aligned)::value;
            complexProductInterleaved<A> (V::template ld<Al> (pa + 2 * i), V::template ld<Al> (pb + 2 * i))
                .template st<Al> (po + 2 * i);
        },
        [=] (int i) {
            const auto [re, im] = complexProduct<A> (a[i].re, a[i].im, b[i].re, b[i].im);
            out[i] = { re, im };
        },
        pa, pb, (const T*) po);
}

// Interleaved acc = acc + a·b. Blocks of one 256-bit register's lane count in
// complex values (4 / 2 in the SSE4.1 build, 8 / 4 in the others) add the
// rounded complex product; the remainder uses the split remainder form.
template <typename A, typename T>
inline void zvMulAdd (const MRVComplex<T>* a, const MRVComplex<T>* b, MRVComplex<T>* acc, unsigned n)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    constexpr int B = Vec256<T, A>::W;
    const T* pa = reinterpret_cast<const T*> (a);
    const T* pb = reinterpret_cast<const T*> (b);
    T* pc = reinterpret_cast<T*> (acc);
    blocks<V, B> (
        n,
        [=] (int i, auto aligned) {
            constexpr bool Al = decltype (aligned)::value;
#pragma GCC unroll 2
            for (int r = 2 * i; r < 2 * (i + B); r += W)
            {
                const V sum = V::template ld<Al> (pc + r)
                              + complexProductInterleaved<A> (V::template ld<Al> (pa + r), V::template ld<Al> (pb + r));
                sum.template st<Al> (pc + r);
            }
        },
        [=] (int i) { macRemainderForm<A> (a[i].re, a[i].im, b[i].re, b[i].im, acc[i].re, acc[i].im); }, pa, pb,
        (const T*) pc);
}

// Split acc = acc + a·b. A block is the build's float lane count of complex
// values, for float and double alike (4, 8 or 16).
template <typename A, typename T>
inline void zvMulAddSplit (const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* accRe, T* accIm, unsigned n)
{
    using V = VecN<T, A>;
    constexpr int W = V::W;
    constexpr int B = VecN<float, A>::W;
    blocks<V, B> (
        n,
        [=] (int i, auto aligned) {
            constexpr bool Al = decltype (aligned)::value;
#pragma GCC unroll 2
            for (int r = i; r < i + B; r += W)
            {
                V cr = V::template ld<Al> (accRe + r), ci = V::template ld<Al> (accIm + r);
                macBlockForm<A> (V::template ld<Al> (aRe + r), V::template ld<Al> (aIm + r),
                                 V::template ld<Al> (bRe + r), V::template ld<Al> (bIm + r), cr, ci);
                cr.template st<Al> (accRe + r);
                ci.template st<Al> (accIm + r);
            }
        },
        [=] (int i) { macRemainderForm<A> (aRe[i], aIm[i], bRe[i], bIm[i], accRe[i], accIm[i]); }, aRe, aIm, bRe, bIm,
        (const T*) accRe, (const T*) accIm);
}

// acc1 = acc1 + x1·y and acc2 = acc2 + x2·y, y loaded once per block of one
// register. The alignment test covers all ten arrays.
template <typename A, typename T>
inline void zvMulAdd2 (const T* x1Re, const T* x1Im, const T* x2Re, const T* x2Im, const T* yRe, const T* yIm,
                       T* acc1Re, T* acc1Im, T* acc2Re, T* acc2Im, unsigned n)
{
    using V = VecN<T, A>;
    blocks<V, V::W> (
        n,
        [=] (int i, auto aligned) {
            constexpr bool Al = decltype (aligned)::value;
            const V yr = V::template ld<Al> (yRe + i), yi = V::template ld<Al> (yIm + i);
            V c1r = V::template ld<Al> (acc1Re + i), c1i = V::template ld<Al> (acc1Im + i);
            V c2r = V::template ld<Al> (acc2Re + i), c2i = V::template ld<Al> (acc2Im + i);
            macBlockForm<A> (V::template ld<Al> (x1Re + i), V::template ld<Al> (x1Im + i), yr, yi, c1r, c1i);
            macBlockForm<A> (V::template ld<Al> (x2Re + i), V::template ld<Al> (x2Im + i), yr, yi, c2r, c2i);
            c1r.template st<Al> (acc1Re + i);
            c1i.template st<Al> (acc1Im + i);
            c2r.template st<Al> (acc2Re + i);
            c2i.template st<Al> (acc2Im + i);
        },
        [=] (int i) {
            macRemainderForm<A> (x1Re[i], x1Im[i], yRe[i], yIm[i], acc1Re[i], acc1Im[i]);
            macRemainderForm<A> (x2Re[i], x2Im[i], yRe[i], yIm[i], acc2Re[i], acc2Im[i]);
        },
        x1Re, x1Im, x2Re, x2Im, yRe, yIm, (const T*) acc1Re, (const T*) acc1Im, (const T*) acc2Re, (const T*) acc2Im);
}

// Partial sums of a dot product: two registers for float, four for double, so
// a block is 8 elements in the SSE4.1 build, 16 in the AVX builds and 32 in
// the AVX-512F build.
template <typename T>
constexpr int dotRegisters()
{
    return sizeof (T) == 4 ? 2 : 4;
}

// Reduces the summed partial register u to one value: the halves of a wider
// register are added lane by lane (upper onto lower) down to 128 bits, then
// float lanes give (u2 + u3) + (u0 + u1) and double lanes u1 + u0.
template <typename A, typename V, typename T>
inline T dotFold (V u)
{
    alignas (64) T l[V::W];
    u.storeu (l);
    constexpr int w128 = 16 / (int) sizeof (T);
    for (int w = V::W; w > w128;)
    {
        w /= 2;
        for (int i = 0; i < w; ++i)
            l[i] = l[i] + l[i + w];
    }
    if constexpr (sizeof (T) == 4)
        return (l[2] + l[3]) + (l[0] + l[1]);
    else
        return l[1] + l[0];
}

// Sums the R partial registers ((p0 + p1) + p2) + p3 and folds them.
template <typename A, typename V, int R, typename T>
inline T dotSum (const V (&p)[R])
{
    V u = p[0];
    for (int j = 1; j < R; ++j)
        u = u + p[j];
    return dotFold<A, V, T> (u);
}

template <typename A, typename T>
inline void dotProduct (const T* a, const T* b, T* out, unsigned n)
{
    using V = VecN<T, A>;
    constexpr int W = V::W, R = dotRegisters<T>();
    V p[R];
    for (auto& v : p)
        v = V::zero();
    T r = 0;
    blocks<V, R * W> (
        n,
        [&] (int i, auto aligned) {
            constexpr bool Al = decltype (aligned)::value;
#pragma GCC unroll 4
            for (int j = 0; j < R; ++j)
                p[j] = mulAdd<A> (V::template ld<Al> (a + i + j * W), V::template ld<Al> (b + i + j * W), p[j]);
        },
        [&] (int i) { r = madd<A> (a[i], b[i], r); }, a, b);
    *out = dotSum<A, V, R, T> (p) + r;
}

// Two dot products sharing w, with separate partial sums and remainders.
template <typename A, typename T>
inline void dotProduct2 (const T* a, const T* b, const T* w, T* out1, T* out2, unsigned n)
{
    using V = VecN<T, A>;
    constexpr int W = V::W, R = dotRegisters<T>();
    V p[R], q[R];
    for (int j = 0; j < R; ++j)
        p[j] = q[j] = V::zero();
    T r1 = 0, r2 = 0;
    blocks<V, R * W> (
        n,
        [&] (int i, auto aligned) {
            constexpr bool Al = decltype (aligned)::value;
#pragma GCC unroll 4
            for (int j = 0; j < R; ++j)
            {
                const V vw = V::template ld<Al> (w + i + j * W);
                p[j] = mulAdd<A> (V::template ld<Al> (a + i + j * W), vw, p[j]);
                q[j] = mulAdd<A> (V::template ld<Al> (b + i + j * W), vw, q[j]);
            }
        },
        [&] (int i) {
            r1 = madd<A> (a[i], w[i], r1);
            r2 = madd<A> (b[i], w[i], r2);
        },
        a, b, w);
    *out1 = dotSum<A, V, R, T> (p) + r1;
    *out2 = dotSum<A, V, R, T> (q) + r2;
}

} // namespace mrv::simd::k
