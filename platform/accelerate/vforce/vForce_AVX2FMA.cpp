// vForce routines for processors with AVX2 and FMA. Compiled with -mavx2
// -mfma; reached only through the table the dispatcher picks for a processor
// that has both.

#if ! defined(__AVX2__) || ! defined(__FMA__)
#error "vForce_AVX2FMA.cpp must be compiled with -mavx2 -mfma"
#endif

#include "platform/accelerate/vforce/VForceTable.h"
#include "platform/accelerate/vforce/VectorAtan.h"

#include "platform/cpu/Vec.h"

#include <immintrin.h>
#include <math.h>
#include <sleef.h>

#define VFORCE_ARCH mrv::simd::ArchAVX2FMA

namespace
{

struct F
{
    using T = float;
    using V = mrv::simd::Vec<float, VFORCE_ARCH>;
    // Arc tangents below this lose bits and are redone in double.
    static constexpr T kTinyAngle = 0x1p-100f;
    static V exp (V v) { return { Sleef_expf8_u10avx2 (v.r) }; }
    static V log (V v) { return { Sleef_logf8_u10avx2 (v.r) }; }
    static V pow (V b, V e) { return { Sleef_powf8_u10avx2 (b.r, e.r) }; }
    static V sin (V v) { return { Sleef_sinf8_u10avx2 (v.r) }; }
    static V cos (V v) { return { Sleef_cosf8_u10avx2 (v.r) }; }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m256_2 r = Sleef_sincosf8_u10avx2 (v.r);
        s.r = r.x;
        c.r = r.y;
    }
    static V atan (V v) { return { Sleef_atanf8_u10avx2 (v.r) }; }
    static V atan2 (V a, V b) { return { Sleef_atan2f8_u10avx2 (a.r, b.r) }; }
    // In double precision, so the one rounding to float is the only error
    // that counts.
    static V rsqrt (V in)
    {
        const __m256 v = in.r;
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d lo = _mm256_div_pd (one, _mm256_sqrt_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (v))));
        const __m256d hi = _mm256_div_pd (one, _mm256_sqrt_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (v, 1))));
        return V { _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (lo)), _mm256_cvtpd_ps (hi), 1) };
    }
};

struct D
{
    using T = double;
    using V = mrv::simd::Vec<double, VFORCE_ARCH>;
    static constexpr T kTinyAngle = 0x1p-1000;
    static V exp (V v) { return { Sleef_expd4_u10avx2 (v.r) }; }
    static V log (V v) { return { Sleef_logd4_u10avx2 (v.r) }; }
    static V pow (V b, V e) { return { Sleef_powd4_u10avx2 (b.r, e.r) }; }
    static V sin (V v) { return { Sleef_sind4_u10avx2 (v.r) }; }
    static V cos (V v) { return { Sleef_cosd4_u10avx2 (v.r) }; }
    static void sincos (V v, V& s, V& c)
    {
        const Sleef___m256d_2 r = Sleef_sincosd4_u10avx2 (v.r);
        s.r = r.x;
        c.r = r.y;
    }
    static V atan (V v) { return vforce_atan::atanD (v); }
    static V atan2 (V a, V b) { return { Sleef_atan2d4_u10avx2 (a.r, b.r) }; }
    // y = 1/sqrt(x) rounded twice, then one correction step: with the
    // division's residual r = 1 - y·s and the root's residual e = x - s², both
    // exact through fused multiply-add, 1/sqrt(x) = y·(1 + r - e·y²/2) to well
    // below an ulp. Inputs below 2^-900 are scaled up first so e keeps its
    // bits; zero, infinity, NaN and negative inputs keep the plain quotient.
    static V rsqrt (V in)
    {
        const __m256d x = in.r;
        const __m256d tiny = _mm256_cmp_pd (x, _mm256_set1_pd (0x1p-900), _CMP_LT_OQ);
        const __m256d xs = _mm256_blendv_pd (x, _mm256_mul_pd (x, _mm256_set1_pd (0x1p200)), tiny);
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d s = _mm256_sqrt_pd (xs);
        const __m256d y = _mm256_div_pd (one, s);
        const __m256d r = _mm256_fnmadd_pd (y, s, one);
        const __m256d e = _mm256_fnmadd_pd (s, s, xs);
        const __m256d c = _mm256_fnmadd_pd (_mm256_mul_pd (_mm256_mul_pd (e, y), y), _mm256_set1_pd (0.5), r);
        __m256d z = _mm256_fmadd_pd (y, c, y);
        z = _mm256_blendv_pd (z, _mm256_mul_pd (z, _mm256_set1_pd (0x1p100)), tiny);
        const __m256d plain = _mm256_div_pd (one, _mm256_sqrt_pd (x));
        const __m256d regular = _mm256_and_pd (_mm256_cmp_pd (x, _mm256_setzero_pd(), _CMP_GT_OQ),
                                               _mm256_cmp_pd (x, _mm256_set1_pd (__builtin_inf()), _CMP_LT_OQ));
        return V { _mm256_blendv_pd (plain, z, regular) };
    }
};

} // namespace

#define VFORCE_NAMESPACE vforce_avx2fma
#include "platform/accelerate/vforce/VForceBody.inl"
