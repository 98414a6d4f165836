#pragma once

// Radix-2 FFTs of the stand-in layer: transforms of our own for the lengths
// audio processing uses most (complex lengths from 16 (float) or 4 (double)
// up to 16384, real lengths twice those), vectorised for the processor's
// instruction-set level (see fft/FFTLevels.h); FFTW 3 for the others.
//
// A set-up holds the plans of one length N = 2^Log2N: the own transforms'
// twiddle tables, or FFTW plans made with FFTW_ESTIMATE. Both are made once
// per length, precision and level for the whole process, under one lock,
// shared by every set-up of that length, and destroyed at exit; creating a
// set-up may allocate and wait for that lock (well under a millisecond per
// length), running a transform does neither. No plan depends on timing, so
// a transform gives the same bits on every run on one machine.
//
// The transforms are not vDSP's own routines: vDSP's real transforms take the
// signal already split into even and odd samples and return twice the DFT.
// These start from the sample array and apply a scale factor while they copy
// in or out, so a caller reaches its own convention in one pass over the data.
// X[k] = sum over n of x[n]·e^(−2πikn/N) is the unnormalised DFT throughout.

#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vDSP_complex.h"
#include "platform/accelerate/vForce.h"

namespace accelerate
{

using FFTRadix = int;
enum : FFTRadix
{
    kFFTRadix2 = 0,
};

using FFTDirection = int;
enum : FFTDirection
{
    kFFTDirection_Forward = 1,
    kFFTDirection_Inverse = -1,
};

struct OpaqueFFTSetup;
struct OpaqueFFTSetupD;
using FFTSetup = OpaqueFFTSetup*;
using FFTSetupD = OpaqueFFTSetupD*;

// A set-up for transforms of length 2^Log2N (Log2N at most 30). Radix 2 is
// the only radix; any other, or a failed allocation, gives null.
FFTSetup vDSP_create_fftsetup (vDSP_Length Log2N, FFTRadix Radix);
FFTSetupD vDSP_create_fftsetupD (vDSP_Length Log2N, FFTRadix Radix);

// Releases the set-up (null is allowed); the shared plans stay for the next
// set-up of that length.
void vDSP_destroy_fftsetup (FFTSetup Setup);
void vDSP_destroy_fftsetupD (FFTSetupD Setup);

// Elements of T the work buffer of a transform must hold: for the real
// transforms the half spectrum (N + 2 values, rounded up to 16) followed by
// room to stage a misaligned signal (N), for the complex one 2N. The work
// buffer must be aligned to 16 bytes. The caller's arrays may have any
// alignment; misaligned ones are staged, so values never depend on it.
vDSP_Length vDSP_fft_workLength (vDSP_Length Log2N, bool Complex);

// Offset in elements of the staging area in a real transform's work buffer.
vDSP_Length vDSP_fft_stagingOffset (vDSP_Length Log2N);

// Forward transform of N real samples A into the packed spectrum C of N/2
// values per array: C.realp[0] = X[0], C.imagp[0] = X[N/2] (both real), and
// C.realp[k] + i·C.imagp[k] = X[k] for 0 < k < N/2; every value times Scale.
// C's arrays may overlap A; C.realp may also be Work itself when C.imagp lies
// in Work's staging area (the values are then compacted in place).
// For N = 1 nothing is written (no room for X[0]).
void vDSP_fft_packedForward (FFTSetup Setup, const float* A, float Scale, const DSPSplitComplex* C, float* Work);
void vDSP_fft_packedForwardD (FFTSetupD Setup, const double* A, double Scale, const DSPDoubleSplitComplex* C,
                              double* Work);

// Inverse of the packed real transform: from the packed spectrum A (layout as
// above, the values above N/2 implied by conjugate symmetry), C[n] = Scale ·
// sum over k < N of X[k]·e^(+2πikn/N), N real samples; Scale is applied to
// the spectrum before the transform. C may overlap A's arrays. For N = 1 the
// spectrum is empty and C[0] = 0.
void vDSP_fft_packedInverse (FFTSetup Setup, const DSPSplitComplex* A, float Scale, float* C, float* Work);
void vDSP_fft_packedInverseD (FFTSetupD Setup, const DSPDoubleSplitComplex* A, double Scale, double* C, double* Work);

// Complex transform of N values, forward (X[k] of A) or inverse (the sum with
// e^(+2πikn/N)), every result times Scale. C may be A or overlap it. Work2,
// a second work buffer of 2N elements aligned like Work, may be null; with
// it the transform runs out of place, which is faster.
void vDSP_fft_complex (FFTSetup Setup, const DSPSplitComplex* A, const DSPSplitComplex* C, float Scale,
                       FFTDirection Direction, float* Work, float* Work2);
void vDSP_fft_complexD (FFTSetupD Setup, const DSPDoubleSplitComplex* A, const DSPDoubleSplitComplex* C, double Scale,
                        FFTDirection Direction, double* Work, double* Work2);

// The instruction-set level of the own transforms of set-ups created from
// now on (the vForce levels; Scalar leaves every length to FFTW). The
// processor's best is chosen by default; tests and benchmarks switch to
// compare. Selecting a level the processor cannot run changes nothing and
// returns false. Only while no other thread creates set-ups.
vForceBuild vDSP_fft_activeBuild();
bool vDSP_fft_selectBuild (vForceBuild build);

} // namespace accelerate
