// vForce routines for AVX-512F processors. Compiled with -mavx512f -mfma and
// nothing beyond the foundation instructions (bit operations go through the
// integer forms, which AVX-512F has); reached only through the table the
// dispatcher picks for a processor that has AVX-512F.

#if ! defined(__AVX512F__)
#error "vForce_AVX512F.cpp must be compiled with -mavx512f"
#endif

#include "platform/accelerate/vforce/VForceTable.h"
#include "platform/accelerate/vforce/VectorAtan.h"

#include "platform/cpu/Vec.h"

#include <immintrin.h>
#include <math.h>
#include <sleef.h>

#define VFORCE_ARCH mrv::simd::ArchAVX512F

namespace
{

struct F
{
    using T = float;
    using V = mrv::simd::Vec<float, VFORCE_ARCH>;
    // Arc tangents below this lose bits and are redone in double.
    static constexpr T kTinyAngle = 0x1p-100f;
    static V exp (V v) { return { Sleef_expf16_u10avx512f (v.r) }; }
    static V log (V v) { return { Sleef_logf16_u10avx512f (v.r) }; }
    static V pow (V b, V e) { return { Sleef_powf16_u10avx512f (b.r, e.r) }; }
    static V sin (V v) { return { Sleef_sinf16_u10avx512f (v.r) }; }
    static V cos (V v) { return { Sleef_cosf16_u10avx512f (v.r) }; }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m512_2 r = Sleef_sincosf16_u10avx512f (v.r);
        s.r = r.x;
        c.r = r.y;
    }
    static V atan (V v) { return { Sleef_atanf16_u10avx512f (v.r) }; }
    static V atan2 (V a, V b) { return { Sleef_atan2f16_u10avx512f (a.r, b.r) }; }
    // In double precision, so the one rounding to float is the only error
    // that counts.
    static V rsqrt (V in)
    {
        const __m512 v = in.r;
        const __m512d one = _mm512_set1_pd (1.0);
        const __m256 vlo = _mm512_castps512_ps256 (v);
        const __m256 vhi = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1));
        const __m256 lo = _mm512_cvtpd_ps (_mm512_div_pd (one, _mm512_sqrt_pd (_mm512_cvtps_pd (vlo))));
        const __m256 hi = _mm512_cvtpd_ps (_mm512_div_pd (one, _mm512_sqrt_pd (_mm512_cvtps_pd (vhi))));
        return V { _mm512_castpd_ps (
            _mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (lo)), _mm256_castps_pd (hi), 1)) };
    }
};

struct D
{
    using T = double;
    using V = mrv::simd::Vec<double, VFORCE_ARCH>;
    static constexpr T kTinyAngle = 0x1p-1000;
    static V exp (V v) { return { Sleef_expd8_u10avx512f (v.r) }; }
    static V log (V v) { return { Sleef_logd8_u10avx512f (v.r) }; }
    static V pow (V b, V e) { return { Sleef_powd8_u10avx512f (b.r, e.r) }; }
    static V sin (V v) { return { Sleef_sind8_u10avx512f (v.r) }; }
    static V cos (V v) { return { Sleef_cosd8_u10avx512f (v.r) }; }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m512d_2 r = Sleef_sincosd8_u10avx512f (v.r);
        s.r = r.x;
        c.r = r.y;
    }
    static V atan (V v) { return vforce_atan::atanD (v); }
    static V atan2 (V a, V b) { return { Sleef_atan2d8_u10avx512f (a.r, b.r) }; }
    // y = 1/sqrt(x) rounded twice, then one correction step: with the
    // division's residual r = 1 - y·s and the root's residual e = x - s², both
    // exact through fused multiply-add, 1/sqrt(x) = y·(1 + r - e·y²/2) to well
    // below an ulp. Inputs below 2^-900 are scaled up first so e keeps its
    // bits; zero, infinity, NaN and negative inputs keep the plain quotient.
    static V rsqrt (V in)
    {
        const __m512d x = in.r;
        const __mmask8 tiny = _mm512_cmp_pd_mask (x, _mm512_set1_pd (0x1p-900), _CMP_LT_OQ);
        const __m512d xs = _mm512_mask_mul_pd (x, tiny, x, _mm512_set1_pd (0x1p200));
        const __m512d one = _mm512_set1_pd (1.0);
        const __m512d s = _mm512_sqrt_pd (xs);
        const __m512d y = _mm512_div_pd (one, s);
        const __m512d r = _mm512_fnmadd_pd (y, s, one);
        const __m512d e = _mm512_fnmadd_pd (s, s, xs);
        const __m512d c = _mm512_fnmadd_pd (_mm512_mul_pd (_mm512_mul_pd (e, y), y), _mm512_set1_pd (0.5), r);
        __m512d z = _mm512_fmadd_pd (y, c, y);
        z = _mm512_mask_mul_pd (z, tiny, z, _mm512_set1_pd (0x1p100));
        const __m512d plain = _mm512_div_pd (one, _mm512_sqrt_pd (x));
        const __mmask8 regular = _mm512_cmp_pd_mask (x, _mm512_setzero_pd(), _CMP_GT_OQ)
                                 & _mm512_cmp_pd_mask (x, _mm512_set1_pd (__builtin_inf()), _CMP_LT_OQ);
        return V { _mm512_mask_blend_pd (regular, plain, z) };
    }
};

} // namespace

#define VFORCE_NAMESPACE vforce_avx512f
#include "platform/accelerate/vforce/VForceBody.inl"
