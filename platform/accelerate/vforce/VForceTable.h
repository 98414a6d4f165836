#pragma once

// The vForce routines of one implementation, as plain function pointers over
// a positive element count. Private to the stand-in layer: each
// instruction-set unit fills one table, vForce.cpp picks one per process.

namespace accelerate
{

struct VForceTable
{
    void (*expf) (float*, const float*, int);
    void (*exp) (double*, const double*, int);
    void (*logf) (float*, const float*, int);
    void (*log) (double*, const double*, int);
    void (*powf) (float*, const float*, const float*, int);
    void (*pow) (double*, const double*, const double*, int);
    void (*sinf) (float*, const float*, int);
    void (*sin) (double*, const double*, int);
    void (*cosf) (float*, const float*, int);
    void (*cos) (double*, const double*, int);
    void (*sincosf) (float*, float*, const float*, int);
    void (*sincos) (double*, double*, const double*, int);
    void (*atanf) (float*, const float*, int);
    void (*atan) (double*, const double*, int);
    void (*atan2f) (float*, const float*, const float*, int);
    void (*atan2) (double*, const double*, const double*, int);
    void (*floorf) (float*, const float*, int);
    void (*floor) (double*, const double*, int);
    void (*nintf) (float*, const float*, int);
    void (*nint) (double*, const double*, int);
    void (*sqrtf) (float*, const float*, int);
    void (*sqrt) (double*, const double*, int);
    void (*rsqrtf) (float*, const float*, int);
    void (*rsqrt) (double*, const double*, int);
    void (*copysignf) (float*, const float*, const float*, int);
    void (*copysign) (double*, const double*, const double*, int);
    // x - trunc(x), for the unit-stride vDSP_vfrac.
    void (*fracf) (float*, const float*, int);
    void (*frac) (double*, const double*, int);
    // The FFT's copy passes, with a scale: z[2k] = re[k]·s, z[2k+1] = im[k]·s
    // and back. De-interleaving may write re over z (each re[k] is stored at
    // or below where its value was read).
    void (*interleavef) (const float* re, const float* im, float s, float* z, int n);
    void (*interleave) (const double* re, const double* im, double s, double* z, int n);
    void (*deinterleavef) (const float* z, float s, float* re, float* im, int n);
    void (*deinterleave) (const double* z, double s, double* re, double* im, int n);
};

// The table of the implementation in use (vForce.cpp).
const VForceTable& vForceTable();

// One table per instruction-set unit; each unit is compiled with its own
// flags, so a table may be used only on a processor that runs that level.
namespace vforce_sse41
{
const VForceTable& table();
}
namespace vforce_avx2fma
{
const VForceTable& table();
}
namespace vforce_avx512f
{
const VForceTable& table();
}

} // namespace accelerate
