#pragma once

// Copying, moving, clearing, filling, type conversion and the small control
// functions of the vector API.
//
// Conventions of every vMRV_ function: plain arrays owned by the caller;
// inputs, then scalars, then outputs, then the element count n; an output may
// be exactly an input wherever the operation is one element-wise step, never
// a partly overlapping array (vMRV_vMove excepted); n = 0 reads and writes
// nothing; nothing allocates, locks or reports an error.

#include "core/vector/api/vMRV_types.h"

#include <concepts>

// --- Copying, moving, clearing ----------------------------------------------

// dst[i] = src[i]; the arrays must not overlap.
void vMRV_vCopy (const float* src, float* dst, unsigned int n);
void vMRV_vCopy (const double* src, double* dst, unsigned int n);
void vMRV_vCopy (const int* src, int* dst, unsigned int n);
void vMRV_vCopy (const unsigned int* src, unsigned int* dst, unsigned int n);
void vMRV_vCopy (const unsigned long* src, unsigned long* dst, unsigned int n);
void vMRV_vCopy (const short* src, short* dst, unsigned int n);
void vMRV_vCopy (const char* src, char* dst, unsigned int n);
void vMRV_vCopy (const bool* src, bool* dst, unsigned int n);

// dst[i * dstStride] = src[i * srcStride].
void vMRV_vCopy (const float* src, unsigned int srcStride, float* dst, unsigned int dstStride, unsigned int n);
void vMRV_vCopy (const double* src, unsigned int srcStride, double* dst, unsigned int dstStride, unsigned int n);

// A copy that allows any overlap.
void vMRV_vMove (const float* src, float* dst, unsigned int n);
void vMRV_vMove (const double* src, double* dst, unsigned int n);

// x[i] = 0, all bits zero.
void vMRV_vClr (float* x, unsigned int n);
void vMRV_vClr (double* x, unsigned int n);
void vMRV_vClr (int* x, unsigned int n);
void vMRV_vClr (unsigned int* x, unsigned int n);
void vMRV_vClr (short* x, unsigned int n);
void vMRV_vClr (char* x, unsigned int n);

// x[i * stride] = 0.
void vMRV_vClr (float* x, int stride, unsigned int n);
void vMRV_vClr (double* x, int stride, unsigned int n);

// --- Filling ----------------------------------------------------------------

// x[i] = value.
void vMRV_vFill (float* x, float value, unsigned int n);
void vMRV_vFill (double* x, double value, unsigned int n);
void vMRV_vFill (int* x, int value, unsigned int n);
void vMRV_vFill (unsigned int* x, unsigned int value, unsigned int n);
void vMRV_vFill (short* x, short value, unsigned int n);
void vMRV_vFill (char* x, char value, unsigned int n);

// --- Type conversion ----------------------------------------------------------

// Integers to reals.
void vMRV_vCopy (const int* src, float* dst, unsigned int n);
void vMRV_vCopy (const int* src, double* dst, unsigned int n);
void vMRV_vCopy (const int* src, int srcStride, float* dst, int dstStride, unsigned int n);
void vMRV_vCopy (const int* src, int srcStride, double* dst, int dstStride, unsigned int n);

// Reals to integers at strides, truncating toward zero.
void vMRV_vCopy (const float* src, int srcStride, int* dst, int dstStride, unsigned int n);
void vMRV_vCopy (const double* src, int srcStride, int* dst, int dstStride, unsigned int n);

// 16-bit integers to reals, value for value (no scaling to full scale).
void vMRV_vCopy (const short* src, float* dst, unsigned int n);
void vMRV_vCopy (const short* src, double* dst, unsigned int n);

// Reals to integers: mode 0 truncates toward zero, any other mode rounds to
// the nearest integer (halves away from zero). Values beyond the integer
// range saturate; NaN gives 0.
void vMRV_vCopy (const float* src, int* dst, unsigned int n, vMRV_RoundingMode mode);
void vMRV_vCopy (const double* src, int* dst, unsigned int n, vMRV_RoundingMode mode);
void vMRV_vCopy (const float* src, short* dst, unsigned int n, vMRV_RoundingMode mode);
void vMRV_vCopy (const double* src, short* dst, unsigned int n, vMRV_RoundingMode mode);

// Narrowing to single and widening to double precision.
void vMRV_vCopy (const double* src, float* dst, unsigned int n);
void vMRV_vCopy (const float* src, double* dst, unsigned int n);

// --- Control and queries ------------------------------------------------------

// Denormals-are-zero and flush-to-zero on (true) or off for the calling
// thread.
void vMRV_setDAZFTZ (bool on);

// The processor's spin-wait hint; nothing else.
void vMRV_pause();

// True when the low 32 bits of p's address are a multiple of the kernel
// build's alignment.
bool vMRV_isAligned (const void* p);

// Elements per vector register of the kernel build, but at least 16 floats
// or 8 doubles, so callers that size blocks by it get a useful minimum.
unsigned int vMRV_getNumParallel (const float* p);
unsigned int vMRV_getNumParallel (const double* p);

// Whether the API offers vMRV_vsMulsMulAdd for T (it does, for float and
// double).
template <typename T>
requires std::same_as<T, float> || std::same_as<T, double>
constexpr bool vMRV_vsMulsMulAdd() { return true; }
