#pragma once

// The drive curve: above a certain drive the clip gain is tilted, flat at
// low frequencies and lowered by the tilt T (dB) well above 4 kHz, so that
// hard driving saturates the highs less harshly. The tilt is
// T = driveTiltDb of the mode × sqrt(max(0, drive position)); with
// A = max(|T|, 12), k = log10(10^(A/10) − 1) and w = 10^(−A/10):
//
//   curve(f) = (−T / A) · 10 log10( 1 / ((f/400)^k + 1)
//                                   + w · sqrt(1 / ((4000/f)^k + 1)) ) dB,
//
// f floored at 1 Hz: 0 dB at low frequencies, T dB far above 4 kHz.

#include "dsp/fir/MRVCurveEQ.h"
#include "dsp/softclip/MRVSoftClipMode.h"

namespace MRVSoftClip
{

// Taps of the drive curve equaliser: 1024 up to 48 kHz, 2048 up to 96 kHz,
// 4096 up to 192 kHz.
unsigned driveCurveFftSize (double sampleRate);
// Its new curves glide in over this time (the owner sets it on mEq).
inline constexpr double driveCurveFadeMilliseconds = 500.0;

// T for a mode and a drive position (−1 at Drive 0 %, 1 at 200 %; above 0
// only past about 131 %).
double driveTiltDb (const MRVSoftClipMode& mode, double drivePosition);

// The curve in dB at n frequencies. work1 and work2 hold n doubles; none
// of the arrays may overlap. A tilt of 0 gives 0 dB everywhere.
void computeDriveCurveDb (const double* frequencies, unsigned n, double tiltDb, double* curveDb, double* work1,
                          double* work2);

// Computes the curve over eq's grid into eq.mCurve and hands it to the
// equaliser, which glides to it. Allocates nothing.
void applyDriveTilt (MRVCurveEQ<double>& eq, double tiltDb);

} // namespace MRVSoftClip
