#pragma once

// FIR design from a magnitude response. The caller writes N/2 equally spaced
// magnitudes (bin k at k/N of the sample rate, in linear units or in dB)
// into getMagnitudes() and asks for N taps:
//   - linear phase (any mode but 0): the zero-phase response turned causal,
//     its peak at tap N/2 (a delay of N/2 samples);
//   - minimum phase (mode 0), by the real cepstrum: the same magnitude with
//     its energy at the start. Linear magnitudes must be positive.
//
// N is the smallest power of two not below the size asked for. Everything is
// allocated by the constructor; design() allocates nothing, but overwrites
// the magnitudes (write them again before the next design).

#include "core/vector/MRVArray.h"
#include "core/vector/fft/vMRV_FFT.h"

#include <memory>

class MRVFIRDesigner
{
public:
    static constexpr unsigned kMinimumPhase = 0;
    static constexpr unsigned kLinearPhase = 1;

    // sampleRate may be null; the design itself does not depend on it.
    MRVFIRDesigner (const double* sampleRate, unsigned size, unsigned mode);
    ~MRVFIRDesigner();

    MRVFIRDesigner (const MRVFIRDesigner&) = delete;
    MRVFIRDesigner& operator= (const MRVFIRDesigner&) = delete;

    // N doubles; bins 0 … N/2 − 1 are the input, the rest is work space.
    double* getMagnitudes() { return mMagnitudes.data(); }
    unsigned getNumBins() const { return mN / 2; }
    unsigned getSize() const { return mN; }
    unsigned getMode() const { return mMode; }
    double getSampleRate() const { return mSampleRate; }

    // Writes N taps to out (at least N doubles). decibels: the magnitudes
    // are in dB, otherwise linear.
    void design (double* out, bool decibels);

private:
    void mirror();
    void designLinearPhase (double* out, bool decibels);
    void designMinimumPhase (double* out, bool decibels);

    unsigned mMode;
    unsigned mN;
    double mSampleRate = 0.0;
    MRVArray<double> mMagnitudes; // the real part of the work spectrum
    MRVArray<double> mImaginary;
    MRVArray<double> mWorkRe;
    MRVArray<double> mWorkIm;
    std::unique_ptr<vMRV_FFT::Fwd_CtoC<double>> mForward;
    std::unique_ptr<vMRV_FFT::Inv_CtoC<double>> mInverse;
    std::unique_ptr<vMRV_FFT::Inv_CtoR<double>> mInverseReal;
};
