#pragma once

#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVDelay.h"
#include "dsp/dynamics/MRVQuadratureConvolver.h"
#include "dsp/fir/MRVFIRKernel.h"

#include <memory>

// Envelope of multichannel audio as the magnitude of its analytic signal:
// every channel is split into an in-phase part (the input delayed by N) and a
// quadrature part (the input through a Kaiser-windowed FIR Hilbert
// transformer of 2N + 1 taps, whose group delay is also N), and the envelope
// is sqrt(inPhase² + quadrature²). Unlike a rectifier followed by a smoother
// it follows the peaks of the waveform without ripple at twice the signal
// frequency, within the pass-band ripple of the windowed kernel (a 1 kHz sine
// at 44.1 kHz reads between 0.9925 and 1.0 of its amplitude).
//
// The kernel is the ideal transformer 2/(πm) at the odd offsets m from the
// centre (0 at the even ones) under a Kaiser window; the compressor uses a
// half length of 2.45 ms and β = 3.45, the lookahead limiter 8 ms and β = 2.7.
//
// Short transformers use only the kernel's non-zero taps and its odd
// symmetry: (N + 1)/2 multiplications per sample instead of 2N + 1, in vector
// lanes (AVX2 with fused multiply-adds where the processor has them). Longer
// ones (MRVQuadratureConvolver::worthwhileFor: oversampled detectors) run by
// latency-free partitioned FFT convolution, which costs a fraction of that
// and adds no delay. Either way the results are within rounding of the
// direct convolution, and do not depend on how the stream is cut into calls.
//
// Everything is allocated by the constructor; process and reset allocate
// nothing. The envelope lags the input by getHalfLength() samples.
template <typename T>
class MRVHilbert : public MRVAudioBaseM
{
public:
    // The compressor's detector: 2.45 ms, one step above so that a rate
    // whose half length lands exactly on a whole sample count rounds up.
    static constexpr double kCompressorDesignTime = 0.0024500000000000004;
    static constexpr double kCompressorKaiserBeta = 3.45;

    // N = f · ceil(fs · designTime / (2f)) with f = max(1, factor): the half
    // length rounded up to whole multiples of the oversampling factor, so
    // that the delay is a whole number of host-rate samples.
    static unsigned halfLengthFor (double sampleRate, unsigned oversamplingFactor, double designTime);

    // Writes the 2N + 1 taps, h[0] applied to the newest sample:
    // x_k = N/2 − k/2, h_k = sinc(x_k) · sin(π x_k) · w_k (w: Kaiser, β).
    static void designKernel (T* taps, unsigned halfLength, double kaiserBeta);

    // The setup gives the block size, the rate and the channel count it is
    // fed; registers with the setup's resetter.
    MRVHilbert (const MRVAudioSetup& setup, unsigned oversamplingFactor, double designTime,
                double kaiserBeta = kCompressorKaiserBeta);

    MRVHilbert (const MRVHilbert&) = delete;
    MRVHilbert& operator= (const MRVHilbert&) = delete;

    // Writes the envelope of the first n ≤ block size frames of every channel
    // of in into the same channels of envelope (in and envelope may be the
    // same buffer). In follows the library's channel rule (a one-channel
    // input feeds every channel; channels without an input are silent);
    // envelope must have at least getChannelCount() channels, or nothing is
    // written.
    void process (const MRVAudioBuffer<T>& in, MRVAudioBuffer<T>& envelope, unsigned n);

    // Clears the Hilbert transformer's history. The in-phase delay keeps its
    // contents, so the first N in-phase samples after a reset still come
    // from before it, as the quadrature part starts from silence.
    void reset() override;

    unsigned getOversamplingFactor() const { return mFactor; }
    double getDesignTime() const { return mDesignTime; }
    unsigned getHalfLength() const { return mHalfLength; }
    unsigned getNumTaps() const { return mTaps; }
    // Whether the quadrature part runs by partitioned FFT convolution.
    bool isPartitioned() const { return mPartitioned != nullptr; }
    const MRVFIRKernel<T>& kernel() const { return mKernel; }

private:
    unsigned mFactor;
    double mDesignTime;
    unsigned mTaps;
    unsigned mHalfLength;
    MRVAudioBuffer<T> mInPhase;
    MRVAudioBuffer<T> mStaging; // the input in this object's channel count when the caller's differs
    MRVDelay<T> mAlign;
    MRVFIRKernel<T> mKernel;
    MRVArray<T> mOddTaps; // h[N − m] at the odd offsets m = 1, 3, …
    // The direct form's history, per channel a window that slides along: the
    // 2N samples before the block, then the block, from mStart on. The last
    // 2N samples move back to the front only when the next block would run
    // past the end, so a short block does not pay for moving the whole
    // history. One frame when the partitioned form runs instead.
    MRVAudioBuffer<T> mHistory;
    unsigned mStart = 0;
    std::unique_ptr<MRVQuadratureConvolver> mPartitioned; // null: the direct form
    void (*mEnvelope) (const T*, const T*, unsigned, unsigned, const T*, T*, unsigned) = nullptr;
};

extern template class MRVHilbert<double>;
