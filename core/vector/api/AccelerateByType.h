/*
 * Gives the float and double forms of a vForce or vDSP routine one shared name, so that a template
 * over the element type picks the right one from its pointer types. A wrapper takes its inputs
 * first, then the output and the count, rearranges them into the routine's order and forwards the
 * call. No wrapper allocates, keeps state or checks lengths, so the caller must supply arrays of
 * sufficient size and positions that stay inside their table.
 */
#pragma once

// The stand-in routines behind the elementary, generator and complex vector
// functions, overloaded on the element type so that those functions can be
// written once as templates. Every call has unit strides, passes its scalars
// by the address of a local copy and its count as the routines expect it
// (vForce: by address of an int; vDSP: as the length). Private to the API.

#include "core/vector/MRVDispatch.h"
#include "core/vector/MRVTypes.h"

#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vDSP_complex.h"
#include "platform/accelerate/vDSP_generate.h"
#include "platform/accelerate/vForce.h"

namespace mrv::api
{

// Dereferences the instance pointer unchecked at each call, so the instance must be in place
// before a vector function runs.
inline const MRVSIMD& kernel() { return *vMRV_simdInstance; }

// --- vForce ------------------------------------------------------------------

#define MRV_VFORCE_UNARY(name, routineF, routineD)                \
    inline void name (const float* x, float* y, unsigned int n)   \
    {                                                             \
        const int c = (int) n;                                    \
        accelerate::routineF (y, x, &c);                          \
    }                                                             \
    inline void name (const double* x, double* y, unsigned int n) \
    {                                                             \
        const int c = (int) n;                                    \
        accelerate::routineD (y, x, &c);                          \
    }

// The accelerate:: qualifier inside the macro matters: the double routine has the wrapper's own
// name, which would otherwise hide it. On floats, vvexp (x, y, n) becomes vvexpf (y, x, &c), with
// input and output changing places.
MRV_VFORCE_UNARY (vvexp, vvexpf, vvexp)
MRV_VFORCE_UNARY (vvlog, vvlogf, vvlog)
MRV_VFORCE_UNARY (vvsin, vvsinf, vvsin)
MRV_VFORCE_UNARY (vvcos, vvcosf, vvcos)
MRV_VFORCE_UNARY (vvatan, vvatanf, vvatan)
MRV_VFORCE_UNARY (vvfloor, vvfloorf, vvfloor)
MRV_VFORCE_UNARY (vvnint, vvnintf, vvnint)
MRV_VFORCE_UNARY (vvrsqrt, vvrsqrtf, vvrsqrt)

#undef MRV_VFORCE_UNARY

// The routines' own argument orders: exponent before base, a (the ordinate)
// before b, magnitude before sign.
inline void vvpow (const float* exponent, const float* base, float* y, unsigned int n)
{
    const int c = (int) n;
    accelerate::vvpowf (y, exponent, base, &c);
}
// Exponent 3 with base 2 gives 8; swapping the two compiles just as well and gives 9.
inline void vvpow (const double* exponent, const double* base, double* y, unsigned int n)
{
    const int c = (int) n;
    accelerate::vvpow (y, exponent, base, &c);
}
inline void vvatan2 (const float* a, const float* b, float* y, unsigned int n)
{
    const int c = (int) n;
    accelerate::vvatan2f (y, a, b, &c);
}
inline void vvatan2 (const double* a, const double* b, double* y, unsigned int n)
{
    const int c = (int) n;
    accelerate::vvatan2 (y, a, b, &c);
}
inline void vvcopysign (const float* magnitude, const float* sign, float* y, unsigned int n)
{
    const int c = (int) n;
    accelerate::vvcopysignf (y, magnitude, sign, &c);
}
inline void vvcopysign (const double* magnitude, const double* sign, double* y, unsigned int n)
{
    const int c = (int) n;
    accelerate::vvcopysign (y, magnitude, sign, &c);
}
inline void vvsincos (const float* x, float* s, float* c, unsigned int n)
{
    const int k = (int) n;
    accelerate::vvsincosf (s, c, x, &k);
}
inline void vvsincos (const double* x, double* s, double* c, unsigned int n)
{
    const int k = (int) n;
    accelerate::vvsincos (s, c, x, &k);
}

// --- vDSP --------------------------------------------------------------------

inline void vfrac (const float* x, float* y, unsigned int n) { accelerate::vDSP_vfrac (x, 1, y, 1, n); }
inline void vfrac (const double* x, double* y, unsigned int n) { accelerate::vDSP_vfracD (x, 1, y, 1, n); }

inline void vabs (const float* x, float* y, unsigned int n) { accelerate::vDSP_vabs (x, 1, y, 1, n); }
inline void vabs (const double* x, double* y, unsigned int n) { accelerate::vDSP_vabsD (x, 1, y, 1, n); }

inline void vneg (const float* x, float* y, unsigned int n) { accelerate::vDSP_vneg (x, 1, y, 1, n); }
inline void vneg (const double* x, double* y, unsigned int n) { accelerate::vDSP_vnegD (x, 1, y, 1, n); }

// y = x / s.
inline void vsdiv (const float* x, float s, float* y, unsigned int n) { accelerate::vDSP_vsdiv (x, 1, &s, y, 1, n); }
inline void vsdiv (const double* x, double s, double* y, unsigned int n)
{
    accelerate::vDSP_vsdivD (x, 1, &s, y, 1, n);
}

// y = a / b.
inline void vdiv (const float* a, const float* b, float* y, unsigned int n)
{
    // vDSP_vdiv takes the divisor first, so b is passed before a: a = 6 and b = 3 give 2, where
    // the reading order would give 0.5.
    accelerate::vDSP_vdiv (b, 1, a, 1, y, 1, n);
}
inline void vdiv (const double* a, const double* b, double* y, unsigned int n)
{
    accelerate::vDSP_vdivD (b, 1, a, 1, y, 1, n);
}

// y = x >= t ? x : t.
inline void vthr (const float* x, float t, float* y, unsigned int n) { accelerate::vDSP_vthr (x, 1, &t, y, 1, n); }
inline void vthr (const double* x, double t, double* y, unsigned int n) { accelerate::vDSP_vthrD (x, 1, &t, y, 1, n); }

// y = x · s1 + s2.
inline void vsmsa (const float* x, float s1, float s2, float* y, unsigned int n)
{
    accelerate::vDSP_vsmsa (x, 1, &s1, &s2, y, 1, n);
}
inline void vsmsa (const double* x, double s1, double s2, double* y, unsigned int n)
{
    accelerate::vDSP_vsmsaD (x, 1, &s1, &s2, y, 1, n);
}

// y[i] = start + i · step, so the last value is start + (n - 1) · step: start 1, step 0.5 and n =
// 4 give 1, 1.5, 2, 2.5.
inline void vramp (float start, float step, float* y, unsigned int n)
{
    accelerate::vDSP_vramp (&start, &step, y, 1, n);
}
inline void vramp (double start, double step, double* y, unsigned int n)
{
    accelerate::vDSP_vrampD (&start, &step, y, 1, n);
}

// Flag 0 asks for the full window without normalisation, 0.5 · (1 - cos (2πi / n)). It is periodic
// in n, so the closing zero is left out: n = 4 gives 0, 0.5, 1, 0.5.
inline void hannWindow (float* w, unsigned int n) { accelerate::vDSP_hann_window (w, n, 0); }
inline void hannWindow (double* w, unsigned int n) { accelerate::vDSP_hann_windowD (w, n, 0); }

// Linear interpolation at fractional positions, with n outputs and m table entries: table 0, 10,
// 20 at position 1.25 gives 12.5. The entry after the truncated position is read too, so positions
// must stay below m - 1.
inline void vlint (const float* table, const float* pos, float* y, unsigned int n, unsigned int m)
{
    accelerate::vDSP_vlint (table, pos, 1, y, 1, n, m);
}
inline void vlint (const double* table, const double* pos, double* y, unsigned int n, unsigned int m)
{
    accelerate::vDSP_vlintD (table, pos, 1, y, 1, n, m);
}
// Fits a parabola through the entry at the truncated position and its two neighbours; the centre
// is raised to at least 1 so that a left neighbour exists. Table 0, 1, 4 at position 1.5 gives
// 2.25.
inline void vqint (const float* table, const float* pos, float* y, unsigned int n, unsigned int m)
{
    accelerate::vDSP_vqint (table, pos, 1, y, 1, n, m);
}
inline void vqint (const double* table, const double* pos, double* y, unsigned int n, unsigned int m)
{
    accelerate::vDSP_vqintD (table, pos, 1, y, 1, n, m);
}

inline void vdist (const float* a, const float* b, float* y, unsigned int n)
{
    accelerate::vDSP_vdist (a, 1, b, 1, y, 1, n);
}
inline void vdist (const double* a, const double* b, double* y, unsigned int n)
{
    accelerate::vDSP_vdistD (a, 1, b, 1, y, 1, n);
}

inline void zvabs (const float* re, const float* im, float* y, unsigned int n)
{
    // The split-complex struct has non-const pointers, hence the casts; the routine reads through
    // z and writes to y.
    const accelerate::DSPSplitComplex z { const_cast<float*> (re), const_cast<float*> (im) };
    accelerate::vDSP_zvabs (&z, 1, y, 1, n);
}
inline void zvabs (const double* re, const double* im, double* y, unsigned int n)
{
    const accelerate::DSPDoubleSplitComplex z { const_cast<double*> (re), const_cast<double*> (im) };
    accelerate::vDSP_zvabsD (&z, 1, y, 1, n);
}

inline void ztoc (const float* re, const float* im, MRVComplex<float>* out, unsigned int n)
{
    const accelerate::DSPSplitComplex z { const_cast<float*> (re), const_cast<float*> (im) };
    // The output stride counts real values, so 2 places the complex results next to each other.
    // The cast relies on MRVComplex holding re and then im and nothing else: re = 1, 2 and im = 3,
    // 4 come out as 1, 3, 2, 4.
    accelerate::vDSP_ztoc (&z, 1, reinterpret_cast<accelerate::DSPComplex*> (out), 2, n);
}
inline void ztoc (const double* re, const double* im, MRVComplex<double>* out, unsigned int n)
{
    const accelerate::DSPDoubleSplitComplex z { const_cast<double*> (re), const_cast<double*> (im) };
    accelerate::vDSP_ztocD (&z, 1, reinterpret_cast<accelerate::DSPDoubleComplex*> (out), 2, n);
}

} // namespace mrv::api
