// vForce routines for SSE4.1 processors. Compiled with -msse4.1; reached only
// through the table the dispatcher picks for a processor that has SSE4.1.

#if ! defined(__SSE4_1__)
#error "vForce_SSE41.cpp must be compiled with -msse4.1"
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
    using V = __m128;
    static constexpr int W = 4;
    static V load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, V v) { _mm_storeu_ps (p, v); }
    static V set1 (float s) { return _mm_set1_ps (s); }
    static V exp (V v) { return Sleef_expf4_u10sse4 (v); }
    static V log (V v) { return Sleef_logf4_u10sse4 (v); }
    static V pow (V b, V e) { return Sleef_powf4_u10sse4 (b, e); }
    static V sin (V v) { return Sleef_sinf4_u10sse4 (v); }
    static V cos (V v) { return Sleef_cosf4_u10sse4 (v); }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m128_2 r = Sleef_sincosf4_u10sse4 (v);
        s = r.x;
        c = r.y;
    }
    static V atan (V v) { return Sleef_atanf4_u10sse4 (v); }
    static V atan2 (V a, V b) { return Sleef_atan2f4_u10sse4 (a, b); }
    static V floor (V v) { return _mm_round_ps (v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V nint (V v) { return _mm_round_ps (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V sqrt (V v) { return _mm_sqrt_ps (v); }
    static V mul (V a, V b) { return _mm_mul_ps (a, b); }
    static void interleave (V re, V im, V& lo, V& hi)
    {
        lo = _mm_unpacklo_ps (re, im);
        hi = _mm_unpackhi_ps (re, im);
    }
    static void deinterleave (V a, V b, V& re, V& im)
    {
        re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }
    static V trunc (V v) { return _mm_round_ps (v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static V sub (V a, V b) { return _mm_sub_ps (a, b); }
    static V copysign (V m, V s)
    {
        const V sign = _mm_set1_ps (-0.0f);
        return _mm_or_ps (_mm_andnot_ps (sign, m), _mm_and_ps (sign, s));
    }
    static V abs (V v) { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }
    static unsigned infiniteLanes (V v)
    {
        return (unsigned) _mm_movemask_ps (_mm_cmpeq_ps (abs (v), _mm_set1_ps (__builtin_inff())));
    }
    static unsigned finiteLanes (V v)
    {
        return (unsigned) _mm_movemask_ps (_mm_cmplt_ps (abs (v), _mm_set1_ps (__builtin_inff())));
    }
    static unsigned tinyLanes (V v)
    {
        const V a = abs (v);
        return (unsigned) _mm_movemask_ps (
            _mm_and_ps (_mm_cmplt_ps (a, _mm_set1_ps (0x1p-100f)), _mm_cmpgt_ps (a, _mm_setzero_ps())));
    }
    // In double precision, so the one rounding to float is the only error
    // that counts.
    static V rsqrt (V v)
    {
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d lo = _mm_div_pd (one, _mm_sqrt_pd (_mm_cvtps_pd (v)));
        const __m128d hi = _mm_div_pd (one, _mm_sqrt_pd (_mm_cvtps_pd (_mm_movehl_ps (v, v))));
        return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi));
    }
};

struct D
{
    using T = double;
    using V = __m128d;
    static constexpr int W = 2;
    static V load (const double* p) { return _mm_loadu_pd (p); }
    static void store (double* p, V v) { _mm_storeu_pd (p, v); }
    static V set1 (double s) { return _mm_set1_pd (s); }
    static V exp (V v) { return Sleef_expd2_u10sse4 (v); }
    static V log (V v) { return Sleef_logd2_u10sse4 (v); }
    static V pow (V b, V e) { return Sleef_powd2_u10sse4 (b, e); }
    static V sin (V v) { return Sleef_sind2_u10sse4 (v); }
    static V cos (V v) { return Sleef_cosd2_u10sse4 (v); }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m128d_2 r = Sleef_sincosd2_u10sse4 (v);
        s = r.x;
        c = r.y;
    }
    static V atan (V v) { return Sleef_atand2_u10sse4 (v); }
    static V atan2 (V a, V b) { return Sleef_atan2d2_u10sse4 (a, b); }
    static V floor (V v) { return _mm_round_pd (v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V nint (V v) { return _mm_round_pd (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V sqrt (V v) { return _mm_sqrt_pd (v); }
    static V mul (V a, V b) { return _mm_mul_pd (a, b); }
    static void interleave (V re, V im, V& lo, V& hi)
    {
        lo = _mm_unpacklo_pd (re, im);
        hi = _mm_unpackhi_pd (re, im);
    }
    static void deinterleave (V a, V b, V& re, V& im)
    {
        re = _mm_unpacklo_pd (a, b);
        im = _mm_unpackhi_pd (a, b);
    }
    static V trunc (V v) { return _mm_round_pd (v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static V sub (V a, V b) { return _mm_sub_pd (a, b); }
    static V copysign (V m, V s)
    {
        const V sign = _mm_set1_pd (-0.0);
        return _mm_or_pd (_mm_andnot_pd (sign, m), _mm_and_pd (sign, s));
    }
    static V abs (V v) { return _mm_andnot_pd (_mm_set1_pd (-0.0), v); }
    static unsigned infiniteLanes (V v)
    {
        return (unsigned) _mm_movemask_pd (_mm_cmpeq_pd (abs (v), _mm_set1_pd (__builtin_inf())));
    }
    static unsigned finiteLanes (V v)
    {
        return (unsigned) _mm_movemask_pd (_mm_cmplt_pd (abs (v), _mm_set1_pd (__builtin_inf())));
    }
    static unsigned tinyLanes (V v)
    {
        const V a = abs (v);
        return (unsigned) _mm_movemask_pd (
            _mm_and_pd (_mm_cmplt_pd (a, _mm_set1_pd (0x1p-1000)), _mm_cmpgt_pd (a, _mm_setzero_pd())));
    }
    // Without fused multiply-add the correction of the double-rounded
    // 1/sqrt is not cheap in vectors; long double is exact enough.
    static V rsqrt (V v)
    {
        alignas (16) double x[2];
        _mm_store_pd (x, v);
        for (double& e : x)
            e = (double) (1.0L / __builtin_sqrtl ((long double) e));
        return _mm_load_pd (x);
    }
};

} // namespace

#define VFORCE_NAMESPACE vforce_sse41
#include "VForceBody.inl"
