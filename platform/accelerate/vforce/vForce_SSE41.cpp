// vForce routines for SSE4.1 processors. Compiled with -msse4.1; reached only
// through the table the dispatcher picks for a processor that has SSE4.1.

#if ! defined(__SSE4_1__)
#error "vForce_SSE41.cpp must be compiled with -msse4.1"
#endif

#include "platform/accelerate/vforce/VForceTable.h"

#include "platform/cpu/Vec.h"

#include <immintrin.h>
#include <math.h>
#include <sleef.h>

#define VFORCE_ARCH mrv::simd::ArchSSE41

namespace
{

struct F
{
    using T = float;
    using V = mrv::simd::Vec<float, VFORCE_ARCH>;
    // Arc tangents below this lose bits and are redone in double.
    static constexpr T kTinyAngle = 0x1p-100f;
    static V exp (V v) { return { Sleef_expf4_u10sse4 (v.r) }; }
    static V log (V v) { return { Sleef_logf4_u10sse4 (v.r) }; }
    static V pow (V b, V e) { return { Sleef_powf4_u10sse4 (b.r, e.r) }; }
    static V sin (V v) { return { Sleef_sinf4_u10sse4 (v.r) }; }
    static V cos (V v) { return { Sleef_cosf4_u10sse4 (v.r) }; }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m128_2 r = Sleef_sincosf4_u10sse4 (v.r);
        s.r = r.x;
        c.r = r.y;
    }
    static V atan (V v) { return { Sleef_atanf4_u10sse4 (v.r) }; }
    static V atan2 (V a, V b) { return { Sleef_atan2f4_u10sse4 (a.r, b.r) }; }
    // In double precision, so the one rounding to float is the only error
    // that counts.
    static V rsqrt (V in)
    {
        const __m128 v = in.r;
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d lo = _mm_div_pd (one, _mm_sqrt_pd (_mm_cvtps_pd (v)));
        const __m128d hi = _mm_div_pd (one, _mm_sqrt_pd (_mm_cvtps_pd (_mm_movehl_ps (v, v))));
        return V { _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)) };
    }
};

struct D
{
    using T = double;
    using V = mrv::simd::Vec<double, VFORCE_ARCH>;
    static constexpr T kTinyAngle = 0x1p-1000;
    static V exp (V v) { return { Sleef_expd2_u10sse4 (v.r) }; }
    static V log (V v) { return { Sleef_logd2_u10sse4 (v.r) }; }
    static V pow (V b, V e) { return { Sleef_powd2_u10sse4 (b.r, e.r) }; }
    static V sin (V v) { return { Sleef_sind2_u10sse4 (v.r) }; }
    static V cos (V v) { return { Sleef_cosd2_u10sse4 (v.r) }; }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m128d_2 r = Sleef_sincosd2_u10sse4 (v.r);
        s.r = r.x;
        c.r = r.y;
    }
    static V atan (V v) { return { Sleef_atand2_u10sse4 (v.r) }; }
    static V atan2 (V a, V b) { return { Sleef_atan2d2_u10sse4 (a.r, b.r) }; }
    // Without fused multiply-add the correction of the double-rounded
    // 1/sqrt is not cheap in vectors; long double is exact enough.
    static V rsqrt (V in)
    {
        const __m128d v = in.r;
        alignas (16) double x[2];
        _mm_store_pd (x, v);
        for (double& e : x)
            e = (double) (1.0L / __builtin_sqrtl ((long double) e));
        return V { _mm_load_pd (x) };
    }
};

} // namespace

#define VFORCE_NAMESPACE vforce_sse41
#include "platform/accelerate/vforce/VForceBody.inl"
