// vForce routines for AVX-512F processors. Compiled with -mavx512f -mfma and
// nothing beyond the foundation instructions (bit operations go through the
// integer forms, which AVX-512F has); reached only through the table the
// dispatcher picks for a processor that has AVX-512F.

#if ! defined(__AVX512F__)
#error "vForce_AVX512F.cpp must be compiled with -mavx512f"
#endif

#include "VForceTable.h"

#include <immintrin.h>
#include <math.h>
#include <sleef.h>

namespace
{

constexpr int kFloorMode = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int kNearestMode = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
constexpr int kTruncMode = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;

struct F
{
    using T = float;
    using V = __m512;
    static constexpr int W = 16;
    static V load (const float* p) { return _mm512_loadu_ps (p); }
    static void store (float* p, V v) { _mm512_storeu_ps (p, v); }
    static V set1 (float s) { return _mm512_set1_ps (s); }
    static V exp (V v) { return Sleef_expf16_u10avx512f (v); }
    static V log (V v) { return Sleef_logf16_u10avx512f (v); }
    static V pow (V b, V e) { return Sleef_powf16_u10avx512f (b, e); }
    static V sin (V v) { return Sleef_sinf16_u10avx512f (v); }
    static V cos (V v) { return Sleef_cosf16_u10avx512f (v); }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m512_2 r = Sleef_sincosf16_u10avx512f (v);
        s = r.x;
        c = r.y;
    }
    static V atan (V v) { return Sleef_atanf16_u10avx512f (v); }
    static V atan2 (V a, V b) { return Sleef_atan2f16_u10avx512f (a, b); }
    static V floor (V v) { return _mm512_roundscale_ps (v, kFloorMode); }
    static V nint (V v) { return _mm512_roundscale_ps (v, kNearestMode); }
    static V sqrt (V v) { return _mm512_sqrt_ps (v); }
    static V mul (V a, V b) { return _mm512_mul_ps (a, b); }
    static void interleave (V re, V im, V& lo, V& hi)
    {
        lo =
            _mm512_permutex2var_ps (re, _mm512_setr_epi32 (0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23), im);
        hi = _mm512_permutex2var_ps (
            re, _mm512_setr_epi32 (8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31), im);
    }
    static void deinterleave (V a, V b, V& re, V& im)
    {
        re = _mm512_permutex2var_ps (a, _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
                                     b);
        im = _mm512_permutex2var_ps (a, _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31),
                                     b);
    }
    static V trunc (V v) { return _mm512_roundscale_ps (v, kTruncMode); }
    static V sub (V a, V b) { return _mm512_sub_ps (a, b); }
    static V copysign (V m, V s)
    {
        const __m512i sign = _mm512_set1_epi32 (int (0x80000000u));
        const __m512i r = _mm512_or_si512 (_mm512_andnot_si512 (sign, _mm512_castps_si512 (m)),
                                           _mm512_and_si512 (sign, _mm512_castps_si512 (s)));
        return _mm512_castsi512_ps (r);
    }
    static V abs (V v)
    {
        return _mm512_castsi512_ps (_mm512_and_si512 (_mm512_castps_si512 (v), _mm512_set1_epi32 (0x7fffffff)));
    }
    static unsigned infiniteLanes (V v)
    {
        return _mm512_cmp_ps_mask (abs (v), _mm512_set1_ps (__builtin_inff()), _CMP_EQ_OQ);
    }
    static unsigned finiteLanes (V v)
    {
        return _mm512_cmp_ps_mask (abs (v), _mm512_set1_ps (__builtin_inff()), _CMP_LT_OQ);
    }
    static unsigned tinyLanes (V v)
    {
        const V a = abs (v);
        return _mm512_cmp_ps_mask (a, _mm512_set1_ps (0x1p-100f), _CMP_LT_OQ)
               & _mm512_cmp_ps_mask (a, _mm512_setzero_ps(), _CMP_GT_OQ);
    }
    // In double precision, so the one rounding to float is the only error
    // that counts.
    static V rsqrt (V v)
    {
        const __m512d one = _mm512_set1_pd (1.0);
        const __m256 vlo = _mm512_castps512_ps256 (v);
        const __m256 vhi = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1));
        const __m256 lo = _mm512_cvtpd_ps (_mm512_div_pd (one, _mm512_sqrt_pd (_mm512_cvtps_pd (vlo))));
        const __m256 hi = _mm512_cvtpd_ps (_mm512_div_pd (one, _mm512_sqrt_pd (_mm512_cvtps_pd (vhi))));
        return _mm512_castpd_ps (
            _mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (lo)), _mm256_castps_pd (hi), 1));
    }
};

struct D
{
    using T = double;
    using V = __m512d;
    static constexpr int W = 8;
    static V load (const double* p) { return _mm512_loadu_pd (p); }
    static void store (double* p, V v) { _mm512_storeu_pd (p, v); }
    static V set1 (double s) { return _mm512_set1_pd (s); }
    static V exp (V v) { return Sleef_expd8_u10avx512f (v); }
    static V log (V v) { return Sleef_logd8_u10avx512f (v); }
    static V pow (V b, V e) { return Sleef_powd8_u10avx512f (b, e); }
    static V sin (V v) { return Sleef_sind8_u10avx512f (v); }
    static V cos (V v) { return Sleef_cosd8_u10avx512f (v); }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m512d_2 r = Sleef_sincosd8_u10avx512f (v);
        s = r.x;
        c = r.y;
    }
    static V atan (V v) { return Sleef_atand8_u10avx512f (v); }
    static V atan2 (V a, V b) { return Sleef_atan2d8_u10avx512f (a, b); }
    static V floor (V v) { return _mm512_roundscale_pd (v, kFloorMode); }
    static V nint (V v) { return _mm512_roundscale_pd (v, kNearestMode); }
    static V sqrt (V v) { return _mm512_sqrt_pd (v); }
    static V mul (V a, V b) { return _mm512_mul_pd (a, b); }
    static void interleave (V re, V im, V& lo, V& hi)
    {
        lo = _mm512_permutex2var_pd (re, _mm512_setr_epi64 (0, 8, 1, 9, 2, 10, 3, 11), im);
        hi = _mm512_permutex2var_pd (re, _mm512_setr_epi64 (4, 12, 5, 13, 6, 14, 7, 15), im);
    }
    static void deinterleave (V a, V b, V& re, V& im)
    {
        re = _mm512_permutex2var_pd (a, _mm512_setr_epi64 (0, 2, 4, 6, 8, 10, 12, 14), b);
        im = _mm512_permutex2var_pd (a, _mm512_setr_epi64 (1, 3, 5, 7, 9, 11, 13, 15), b);
    }
    static V trunc (V v) { return _mm512_roundscale_pd (v, kTruncMode); }
    static V sub (V a, V b) { return _mm512_sub_pd (a, b); }
    static V copysign (V m, V s)
    {
        const __m512i sign = _mm512_set1_epi64 ((long long) 0x8000000000000000ull);
        const __m512i r = _mm512_or_si512 (_mm512_andnot_si512 (sign, _mm512_castpd_si512 (m)),
                                           _mm512_and_si512 (sign, _mm512_castpd_si512 (s)));
        return _mm512_castsi512_pd (r);
    }
    static V abs (V v)
    {
        return _mm512_castsi512_pd (
            _mm512_and_si512 (_mm512_castpd_si512 (v), _mm512_set1_epi64 (0x7fffffffffffffffll)));
    }
    static unsigned infiniteLanes (V v)
    {
        return _mm512_cmp_pd_mask (abs (v), _mm512_set1_pd (__builtin_inf()), _CMP_EQ_OQ);
    }
    static unsigned finiteLanes (V v)
    {
        return _mm512_cmp_pd_mask (abs (v), _mm512_set1_pd (__builtin_inf()), _CMP_LT_OQ);
    }
    static unsigned tinyLanes (V v)
    {
        const V a = abs (v);
        return _mm512_cmp_pd_mask (a, _mm512_set1_pd (0x1p-1000), _CMP_LT_OQ)
               & _mm512_cmp_pd_mask (a, _mm512_setzero_pd(), _CMP_GT_OQ);
    }
    // y = 1/sqrt(x) rounded twice, then one correction step: with the
    // division's residual r = 1 - y·s and the root's residual e = x - s², both
    // exact through fused multiply-add, 1/sqrt(x) = y·(1 + r - e·y²/2) to well
    // below an ulp. Inputs below 2^-900 are scaled up first so e keeps its
    // bits; zero, infinity, NaN and negative inputs keep the plain quotient.
    static V rsqrt (V x)
    {
        const __mmask8 tiny = _mm512_cmp_pd_mask (x, _mm512_set1_pd (0x1p-900), _CMP_LT_OQ);
        const V xs = _mm512_mask_mul_pd (x, tiny, x, _mm512_set1_pd (0x1p200));
        const V one = _mm512_set1_pd (1.0);
        const V s = _mm512_sqrt_pd (xs);
        const V y = _mm512_div_pd (one, s);
        const V r = _mm512_fnmadd_pd (y, s, one);
        const V e = _mm512_fnmadd_pd (s, s, xs);
        const V c = _mm512_fnmadd_pd (_mm512_mul_pd (_mm512_mul_pd (e, y), y), _mm512_set1_pd (0.5), r);
        V z = _mm512_fmadd_pd (y, c, y);
        z = _mm512_mask_mul_pd (z, tiny, z, _mm512_set1_pd (0x1p100));
        const V plain = _mm512_div_pd (one, _mm512_sqrt_pd (x));
        const __mmask8 regular = _mm512_cmp_pd_mask (x, _mm512_setzero_pd(), _CMP_GT_OQ)
                                 & _mm512_cmp_pd_mask (x, _mm512_set1_pd (__builtin_inf()), _CMP_LT_OQ);
        return _mm512_mask_blend_pd (regular, plain, z);
    }
};

} // namespace

#define VFORCE_NAMESPACE vforce_avx512f
#include "VForceBody.inl"
