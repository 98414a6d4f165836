#pragma once

// An FIR equaliser driven by a magnitude curve, with the arrays its owner
// computes the curve in: the equaliser's frequency grid (one point per FFT
// bin, k · fs / N), the curve handed to it, two work arrays, and a fixed
// loudness reference H(f) with its RMS over the grid, so that an owner can
// keep a tilt loudness-neutral (compare the RMS of H and of H times the
// tilt).
//
//   H(f) = [(1 + (63/f)^2.7) (1 + (500/f)^2) (1 + (f/5000)^4.8)
//           (1 + (f/100)^1.5)]^(-1/2),  f floored at 1 Hz.
//
// T is the equaliser's sample type (double for the clip gain's drive curve,
// float for a detector tilt). Everything is allocated by the constructor; a
// new curve is designed without allocating (MRVFAMEQ).

#include "core/vector/MRVArray.h"
#include "dsp/fir/MRVFAMEQ.h"

#include <memory>

template <typename T>
struct MRVCurveEQ
{
    // baseSize · 2^ceil(max(0, log2(fs / 48000))): the base size up to
    // 48 kHz, twice that up to 96 kHz, four times up to 192 kHz.
    static unsigned fftSizeFor (unsigned baseSize, double sampleRate);
    static double referenceCurve (double frequency);

    // A minimum-phase equaliser of fftSize taps (a power of two) for
    // blockSize frames of `channels` channels at sampleRate, flat until a
    // curve is set.
    MRVCurveEQ (unsigned fftSize, unsigned blockSize, double sampleRate, unsigned channels);

    MRVCurveEQ (const MRVCurveEQ&) = delete;
    MRVCurveEQ& operator= (const MRVCurveEQ&) = delete;

    const unsigned mFftSize;
    const unsigned mBins; // mFftSize / 2
    const std::unique_ptr<MRVFAMEQ<T, double>> mEq;
    // mBins each.
    MRVArray<double> mFrequencies;
    MRVArray<double> mCurve; // dB, what the owner hands to mEq
    MRVArray<double> mWork;
    MRVArray<double> mReference;
    MRVArray<double> mWeighted;
    double mReferenceRms = 0.0;
};

extern template struct MRVCurveEQ<float>;
extern template struct MRVCurveEQ<double>;
