#pragma once

// vForce routines of the stand-in layer: one elementary function applied to
// every element. Conventions of the original: the output array comes first,
// then the inputs, then the address of the element count; an output may be
// the same array as an input. Nothing allocates, locks or reports an error.
//
// The transcendental functions are vectorised (SLEEF) and accurate to 1 ulp
// over their whole domain, special values as the C library gives them; a
// level where the C library is faster for a function uses the C library for
// it. Floor, nearest integer, square root and copysign are exact, and 1/sqrt
// is within 1 ulp too. The implementation is picked for the processor on
// first use.

namespace accelerate
{

void vvexpf (float* y, const float* x, const int* n);
void vvexp (double* y, const double* x, const int* n);

void vvlogf (float* y, const float* x, const int* n);
void vvlog (double* y, const double* x, const int* n);

// y[i] = base[i] raised to exponent[i]; note the exponent comes first.
void vvpowf (float* y, const float* exponent, const float* base, const int* n);
void vvpow (double* y, const double* exponent, const double* base, const int* n);

void vvsinf (float* y, const float* x, const int* n);
void vvsin (double* y, const double* x, const int* n);

void vvcosf (float* y, const float* x, const int* n);
void vvcos (double* y, const double* x, const int* n);

// Sine and cosine of x in one pass (radians).
void vvsincosf (float* sinOut, float* cosOut, const float* x, const int* n);
void vvsincos (double* sinOut, double* cosOut, const double* x, const int* n);

void vvatanf (float* y, const float* x, const int* n);
void vvatan (double* y, const double* x, const int* n);

// y[i] = atan2(a[i], b[i]): the angle of the point (b[i], a[i]).
void vvatan2f (float* y, const float* a, const float* b, const int* n);
void vvatan2 (double* y, const double* a, const double* b, const int* n);

void vvfloorf (float* y, const float* x, const int* n);
void vvfloor (double* y, const double* x, const int* n);

// Nearest integer; exact halves go to the even neighbour.
void vvnintf (float* y, const float* x, const int* n);
void vvnint (double* y, const double* x, const int* n);

void vvsqrtf (float* y, const float* x, const int* n);
void vvsqrt (double* y, const double* x, const int* n);

void vvrsqrtf (float* y, const float* x, const int* n);
void vvrsqrt (double* y, const double* x, const int* n);

// y[i] = abs(magnitude[i]) with the sign bit of sign[i].
void vvcopysignf (float* y, const float* magnitude, const float* sign, const int* n);
void vvcopysign (double* y, const double* magnitude, const double* sign, const int* n);

// The implementations of the routines above, one per instruction-set level.
// The best one this processor runs is chosen on first use; tests and
// benchmarks switch between them to compare.
enum class vForceBuild
{
    Scalar, // the C library, one element at a time
    SSE41,
    AVX2FMA,
    AVX512F,
};

vForceBuild vForce_activeBuild();

// The level chosen for a processor of instruction-set level `level` (as
// MRVCPUDetect reports it) with or without FMA3: AVX512F from level 9 with
// FMA3, AVX2FMA from level 8 with FMA3, SSE41 from level 5, else Scalar.
vForceBuild vForce_bestBuildFor (int level, bool fma);

// Installs `build` for the whole process when this processor can run it and
// returns true; otherwise changes nothing and returns false. Only while no
// other thread runs these routines.
bool vForce_selectBuild (vForceBuild build);

} // namespace accelerate
