// vForce routines for processors with AVX2 and FMA. Compiled with -mavx2
// -mfma; reached only through the table the dispatcher picks for a processor
// that has both.

#if ! defined(__AVX2__) || ! defined(__FMA__)
#error "vForce_AVX2FMA.cpp must be compiled with -mavx2 -mfma"
#endif

#include "VForceTable.h"

#include <immintrin.h>
#include <math.h>
#include <sleef.h>

namespace
{

struct F
{
    using T = float;
    using V = __m256;
    static constexpr int W = 8;
    static V load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) { _mm256_storeu_ps (p, v); }
    static V set1 (float s) { return _mm256_set1_ps (s); }
    static V exp (V v) { return Sleef_expf8_u10avx2 (v); }
    static V log (V v) { return Sleef_logf8_u10avx2 (v); }
    static V pow (V b, V e) { return Sleef_powf8_u10avx2 (b, e); }
    static V sin (V v) { return Sleef_sinf8_u10avx2 (v); }
    static V cos (V v) { return Sleef_cosf8_u10avx2 (v); }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m256_2 r = Sleef_sincosf8_u10avx2 (v);
        s = r.x;
        c = r.y;
    }
    static V atan (V v) { return Sleef_atanf8_u10avx2 (v); }
    static V atan2 (V a, V b) { return Sleef_atan2f8_u10avx2 (a, b); }
    static V floor (V v) { return _mm256_round_ps (v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V nint (V v) { return _mm256_round_ps (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V sqrt (V v) { return _mm256_sqrt_ps (v); }
    static V mul (V a, V b) { return _mm256_mul_ps (a, b); }
    static void interleave (V re, V im, V& lo, V& hi)
    {
        const V a = _mm256_unpacklo_ps (re, im), b = _mm256_unpackhi_ps (re, im);
        lo = _mm256_permute2f128_ps (a, b, 0x20);
        hi = _mm256_permute2f128_ps (a, b, 0x31);
    }
    static void deinterleave (V a, V b, V& re, V& im)
    {
        // Within each 128-bit half, then the 64-bit pairs into order.
        re = _mm256_castpd_ps (
            _mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0))), 0xD8));
        im = _mm256_castpd_ps (
            _mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1))), 0xD8));
    }
    static V trunc (V v) { return _mm256_round_ps (v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static V sub (V a, V b) { return _mm256_sub_ps (a, b); }
    static V copysign (V m, V s)
    {
        const V sign = _mm256_set1_ps (-0.0f);
        return _mm256_or_ps (_mm256_andnot_ps (sign, m), _mm256_and_ps (sign, s));
    }
    static V abs (V v) { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), v); }
    static unsigned infiniteLanes (V v)
    {
        return (unsigned) _mm256_movemask_ps (_mm256_cmp_ps (abs (v), _mm256_set1_ps (__builtin_inff()), _CMP_EQ_OQ));
    }
    static unsigned finiteLanes (V v)
    {
        return (unsigned) _mm256_movemask_ps (_mm256_cmp_ps (abs (v), _mm256_set1_ps (__builtin_inff()), _CMP_LT_OQ));
    }
    static unsigned tinyLanes (V v)
    {
        const V a = abs (v);
        return (unsigned) _mm256_movemask_ps (_mm256_and_ps (_mm256_cmp_ps (a, _mm256_set1_ps (0x1p-100f), _CMP_LT_OQ),
                                                             _mm256_cmp_ps (a, _mm256_setzero_ps(), _CMP_GT_OQ)));
    }
    // In double precision, so the one rounding to float is the only error
    // that counts.
    static V rsqrt (V v)
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d lo = _mm256_div_pd (one, _mm256_sqrt_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (v))));
        const __m256d hi = _mm256_div_pd (one, _mm256_sqrt_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (v, 1))));
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (lo)), _mm256_cvtpd_ps (hi), 1);
    }
};

struct D
{
    using T = double;
    using V = __m256d;
    static constexpr int W = 4;
    static V load (const double* p) { return _mm256_loadu_pd (p); }
    static void store (double* p, V v) { _mm256_storeu_pd (p, v); }
    static V set1 (double s) { return _mm256_set1_pd (s); }
    static V exp (V v) { return Sleef_expd4_u10avx2 (v); }
    static V log (V v) { return Sleef_logd4_u10avx2 (v); }
    static V pow (V b, V e) { return Sleef_powd4_u10avx2 (b, e); }
    static V sin (V v) { return Sleef_sind4_u10avx2 (v); }
    static V cos (V v) { return Sleef_cosd4_u10avx2 (v); }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m256d_2 r = Sleef_sincosd4_u10avx2 (v);
        s = r.x;
        c = r.y;
    }
    static V atan (V v) { return Sleef_atand4_u10avx2 (v); }
    static V atan2 (V a, V b) { return Sleef_atan2d4_u10avx2 (a, b); }
    static V floor (V v) { return _mm256_round_pd (v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V nint (V v) { return _mm256_round_pd (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V sqrt (V v) { return _mm256_sqrt_pd (v); }
    static V mul (V a, V b) { return _mm256_mul_pd (a, b); }
    static void interleave (V re, V im, V& lo, V& hi)
    {
        const V a = _mm256_unpacklo_pd (re, im), b = _mm256_unpackhi_pd (re, im);
        lo = _mm256_permute2f128_pd (a, b, 0x20);
        hi = _mm256_permute2f128_pd (a, b, 0x31);
    }
    static void deinterleave (V a, V b, V& re, V& im)
    {
        re = _mm256_permute4x64_pd (_mm256_unpacklo_pd (a, b), 0xD8);
        im = _mm256_permute4x64_pd (_mm256_unpackhi_pd (a, b), 0xD8);
    }
    static V trunc (V v) { return _mm256_round_pd (v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static V sub (V a, V b) { return _mm256_sub_pd (a, b); }
    static V copysign (V m, V s)
    {
        const V sign = _mm256_set1_pd (-0.0);
        return _mm256_or_pd (_mm256_andnot_pd (sign, m), _mm256_and_pd (sign, s));
    }
    static V abs (V v) { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), v); }
    static unsigned infiniteLanes (V v)
    {
        return (unsigned) _mm256_movemask_pd (_mm256_cmp_pd (abs (v), _mm256_set1_pd (__builtin_inf()), _CMP_EQ_OQ));
    }
    static unsigned finiteLanes (V v)
    {
        return (unsigned) _mm256_movemask_pd (_mm256_cmp_pd (abs (v), _mm256_set1_pd (__builtin_inf()), _CMP_LT_OQ));
    }
    static unsigned tinyLanes (V v)
    {
        const V a = abs (v);
        return (unsigned) _mm256_movemask_pd (_mm256_and_pd (_mm256_cmp_pd (a, _mm256_set1_pd (0x1p-1000), _CMP_LT_OQ),
                                                             _mm256_cmp_pd (a, _mm256_setzero_pd(), _CMP_GT_OQ)));
    }
    // y = 1/sqrt(x) rounded twice, then one correction step: with the
    // division's residual r = 1 - y·s and the root's residual e = x - s², both
    // exact through fused multiply-add, 1/sqrt(x) = y·(1 + r - e·y²/2) to well
    // below an ulp. Inputs below 2^-900 are scaled up first so e keeps its
    // bits; zero, infinity, NaN and negative inputs keep the plain quotient.
    static V rsqrt (V x)
    {
        const V tiny = _mm256_cmp_pd (x, _mm256_set1_pd (0x1p-900), _CMP_LT_OQ);
        const V xs = _mm256_blendv_pd (x, _mm256_mul_pd (x, _mm256_set1_pd (0x1p200)), tiny);
        const V one = _mm256_set1_pd (1.0);
        const V s = _mm256_sqrt_pd (xs);
        const V y = _mm256_div_pd (one, s);
        const V r = _mm256_fnmadd_pd (y, s, one);
        const V e = _mm256_fnmadd_pd (s, s, xs);
        const V c = _mm256_fnmadd_pd (_mm256_mul_pd (_mm256_mul_pd (e, y), y), _mm256_set1_pd (0.5), r);
        V z = _mm256_fmadd_pd (y, c, y);
        z = _mm256_blendv_pd (z, _mm256_mul_pd (z, _mm256_set1_pd (0x1p100)), tiny);
        const V plain = _mm256_div_pd (one, _mm256_sqrt_pd (x));
        const V regular = _mm256_and_pd (_mm256_cmp_pd (x, _mm256_setzero_pd(), _CMP_GT_OQ),
                                         _mm256_cmp_pd (x, _mm256_set1_pd (__builtin_inf()), _CMP_LT_OQ));
        return _mm256_blendv_pd (plain, z, regular);
    }
};

} // namespace

#define VFORCE_NAMESPACE vforce_avx2fma
#include "VForceBody.inl"
