// vForce routines for AVX-512F processors. Compiled with -mavx512f -mfma and
// nothing beyond the foundation instructions (bit operations go through the
// integer forms, which AVX-512F has); reached only through the table the
// dispatcher picks for a processor that has AVX-512F.

#if !defined(__AVX512F__)
#error "vForce_AVX512F.cpp must be compiled with -mavx512f"
#endif

#include "VForceTable.h"

#include <immintrin.h>
#include <sleef.h>

namespace
{

constexpr int kFloorMode = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int kNearestMode = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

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
    static V div (V a, V b) { return _mm512_div_ps (a, b); }
    static V copysign (V m, V s)
    {
        const __m512i sign = _mm512_set1_epi32 (int (0x80000000u));
        const __m512i r = _mm512_or_si512 (_mm512_andnot_si512 (sign, _mm512_castps_si512 (m)),
                                           _mm512_and_si512 (sign, _mm512_castps_si512 (s)));
        return _mm512_castsi512_ps (r);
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
    static V div (V a, V b) { return _mm512_div_pd (a, b); }
    static V copysign (V m, V s)
    {
        const __m512i sign = _mm512_set1_epi64 ((long long) 0x8000000000000000ull);
        const __m512i r = _mm512_or_si512 (_mm512_andnot_si512 (sign, _mm512_castpd_si512 (m)),
                                           _mm512_and_si512 (sign, _mm512_castpd_si512 (s)));
        return _mm512_castsi512_pd (r);
    }
};

} // namespace

#define VFORCE_NAMESPACE vforce_avx512f
#include "VForceBody.inl"
