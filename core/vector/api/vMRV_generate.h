#pragma once

// Generators, windows, range mapping, table lookup, interpolation, rotation
// and filter responses of the vector API (conventions in vMRV_copy.h). Every
// function exists for float and double unless noted. Ranges are
// MRVRange<T> values {lo, hi}.

#include "core/vector/MRVTypes.h"
#include "core/vector/api/vMRV_types.h"

#include <cstring>
#include <stdexcept>

// --- Generators -------------------------------------------------------------------

// out[i] = start + i · step.
void vMRV_vRamp (float start, float step, float* out, unsigned int n);
void vMRV_vRamp (double start, double step, double* out, unsigned int n);

// n values from range.lo to range.hi inclusive, step (hi - lo) / (n - 1)
// (output first). For n = 1 the single value is range.lo.
void vMRV_vLinSpace (float* out, MRVRange<float> range, unsigned int n);
void vMRV_vLinSpace (double* out, MRVRange<double> range, unsigned int n);

// The periodic Hann window w[i] = 0.5 · (1 - cos(2π·i / n)), peak at n / 2
// (output first); type 0 doubles every value (peak 2), any other type keeps
// peak 1.
void vMRV_vHann (float* w, unsigned int n, vMRV_vHann_Type type);
void vMRV_vHann (double* w, unsigned int n, vMRV_vHann_Type type);

// --- Range mapping --------------------------------------------------------------------

// out = (x - from.lo) · s + to.lo with s = (to.hi - to.lo) / (from.hi - from.lo);
// from must not be empty.
void vMRV_vScale (const float* x, MRVRange<float> from, float* out, MRVRange<float> to, unsigned int n);
void vMRV_vScale (const double* x, MRVRange<double> from, double* out, MRVRange<double> to, unsigned int n);

// --- Table lookup and interpolation -------------------------------------------------
// A table has M entries table[0] ... table[M - 1].

// Linear interpolation at q = scale · x + offset, holding the end values:
// q below 0 gives table[0], q at or above M - 1 gives table[M - 1]. M >= 1.
void vMRV_vTabi (const float* x, float scale, float offset, const float* table, unsigned int M, float* out,
                 unsigned int n);
void vMRV_vTabi (const double* x, double scale, double offset, const double* table, unsigned int M, double* out,
                 unsigned int n);

// The same lookup with scale and offset chosen so that in.lo maps to index.lo
// and in.hi to index.hi; in must not be empty.
void vMRV_vTabi (const float* x, MRVRange<float> in, MRVRange<float> index, const float* table, unsigned int M,
                 float* out, unsigned int n);
void vMRV_vTabi (const double* x, MRVRange<double> in, MRVRange<double> index, const double* table, unsigned int M,
                 double* out, unsigned int n);

// As the range form of vMRV_vTabi, but the first and last table segments
// continue as straight lines beyond the ends. M >= 2.
void vMRV_vTabiExtrp (const float* x, MRVRange<float> in, MRVRange<float> index, const float* table, unsigned int M,
                      float* out, unsigned int n);
void vMRV_vTabiExtrp (const double* x, MRVRange<double> in, MRVRange<double> index, const double* table, unsigned int M,
                      double* out, unsigned int n);

// Interpolation at the fractional positions index[i] (j its integer part, f
// the fraction): type 0 linear, table[j] + f · (table[j+1] - table[j]); type 1
// three-point quadratic, ½(f² - f)·table[j-1] + (1 - f²)·table[j] + ½(f² + f)·table[j+1].
// Positions are not clamped: every one must lie inside the table (for type 1
// with an entry on each side of j). Any other type throws std::runtime_error
// "vMRV_vInterp: Unsupported Type" before anything is written.
void vMRV_vInterp (const float* table, const float* index, float* out, unsigned int n, int type);
void vMRV_vInterp (const double* table, const double* index, double* out, unsigned int n, int type);

// --- Rotation --------------------------------------------------------------------

// dst[(i + shift) mod n] = src[i]: a rotation to the right by shift places.
// A shift of n or more rotates by shift mod n. src and dst must not overlap;
// the same array for both throws std::runtime_error "Overlapping arrays in
// vMRV_vCircShift" and leaves dst untouched.
template <typename T>
void vMRV_vCircShift (const T* src, unsigned int shift, T* dst, unsigned int n)
{
    if (src == dst) throw std::runtime_error ("Overlapping arrays in vMRV_vCircShift");
    if (n == 0) return;
    shift %= n;
    const unsigned int m = n - shift;
    std::memcpy (dst + shift, src, (std::size_t) m * sizeof (T));
    std::memcpy (dst, src + m, (std::size_t) shift * sizeof (T));
}

// --- Filter magnitude responses at the frequencies f (any unit, as fc) -----------

// 1 / sqrt(1 + r^(2·order)), r = f / fc for a low-pass, fc / f for a high-pass.
// out may be f.
void vMRV_vButterworthResp (float fc, float order, bool highPass, const float* f, float* out, unsigned int n);
void vMRV_vButterworthResp (double fc, double order, bool highPass, const double* f, double* out, unsigned int n);

// 1 / (1 + r^order): the square of the Butterworth response of half the order.
void vMRV_vLinkwitzRileyResp (float fc, float order, bool highPass, const float* f, float* out, unsigned int n);
void vMRV_vLinkwitzRileyResp (double fc, double order, bool highPass, const double* f, double* out, unsigned int n);
