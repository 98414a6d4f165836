// vForce routines for processors with AVX2 and FMA. Compiled with -mavx2 -mfma; reached only
// through the table the dispatcher picks for a processor that has both.

#if !defined(__AVX2__) || !defined(__FMA__)
#error "vForce_AVX2FMA.cpp must be compiled with -mavx2 -mfma"
#endif

#include "VForceTable.h"

#include <immintrin.h>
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
    static V div (V a, V b) { return _mm256_div_ps (a, b); }
    static V copysign (V m, V s)
    {
        const V sign = _mm256_set1_ps (-0.0f);
        return _mm256_or_ps (_mm256_andnot_ps (sign, m), _mm256_and_ps (sign, s));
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
    static V div (V a, V b) { return _mm256_div_pd (a, b); }
    static V copysign (V m, V s)
    {
        const V sign = _mm256_set1_pd (-0.0);
        return _mm256_or_pd (_mm256_andnot_pd (sign, m), _mm256_and_pd (sign, s));
    }
};

} // namespace

#define VFORCE_NAMESPACE vforce_avx2fma
#include "VForceBody.inl"
