#pragma once

#include "core/vector/MRVArray.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"
#include "dsp/fir/MRVDirectFIR.h"
#include "dsp/fir/MRVFFTConvolver.h"
#include "dsp/fir/MRVFIRKernel.h"

#include <memory>
#include <type_traits>

class MRVFIRDesigner;
template <typename T>
class MRVEasingFloat;

// The interface of the FIR equaliser, independent of its processing type;
// U is the type the curves and the design are given in.
template <typename U>
class MRVFAMEQBase
{
public:
    virtual void setup (const MRVAudioSetup& setup, unsigned firLength, bool linearPhase, double windowFactor) = 0;
    virtual ~MRVFAMEQBase() = default;
    virtual void reset() = 0;
    virtual void setFadeTime (double milliseconds) = 0;
    virtual unsigned getNumBins() = 0;
    virtual void getBinFrequencies (U* out) = 0;
    virtual void setMagnitudesDb (const U* dB) = 0;
    virtual void setResponse (U* frequencies, const U* dB, unsigned count) = 0;
    virtual bool process (MRVAudioBuffer<float>& buffers, unsigned frames) = 0;
    virtual bool process (MRVAudioBuffer<double>& buffers, unsigned frames) = 0;
};

// Equalisation of multichannel audio to an arbitrary magnitude curve given in
// dB at N/2 evenly spaced points (point k at k·fs/N), by an FIR of N taps:
// minimum phase (no latency) or linear phase (latency N/2, not reported).
// The FIR is designed in double by MRVFIRDesigner, shaped by a Kaiser window
// (the half window in minimum phase) and run in T by a direct FIR up to 256
// taps, by the partitioned FFT convolver above.
//
// A new curve is designed at once (or, during a crossfade, after it; only the
// latest waiting curve survives) and reaches the audio at the start of the
// next process(), through an idle second engine and an equal-power crossfade
// of 75 ms by default: the old FIR's input and output are each weighted by
// √(1 − r), the new one's by √r, so the two FIRs are mixed by (1 − r) and r.
// In linear phase the output weights lag by N/2 samples to meet the FIR's
// delay, and the engines swap N/2 samples after the ramp ends.
//
// A curve that stays within 1e-6 dB of flat is the exact identity: in minimum
// phase the equaliser then leaves the buffers untouched and process returns
// false.
//
// Everything is built by setup(); designing and processing allocate nothing.
// N must be a power of two; the native process overload takes buffers with
// the equaliser's channel count; frames never exceed the block size.
template <typename T, typename U = double>
class MRVFAMEQ final : public MRVFAMEQBase<U>
{
    static_assert (std::is_same_v<U, double>, "the FIR design runs in double");

public:
    MRVFAMEQ();
    ~MRVFAMEQ() override;

    MRVFAMEQ (const MRVFAMEQ&) = delete;
    MRVFAMEQ& operator= (const MRVFAMEQ&) = delete;

    // (Re)builds everything for the setup's block size B, channel count M
    // and rate (its resetter is not used) and N taps, N a power of two; the
    // Kaiser window's shape is windowFactor · 61440 / N (half window,
    // minimum phase) or windowFactor · 30720 / N (full window, linear
    // phase). Starts from the identity, loaded by the first process().
    void setup (const MRVAudioSetup& setup, unsigned firLength, bool linearPhase, double windowFactor) override;

    // Loads a waiting design at once (unless a crossfade runs, which goes
    // on) and clears the signal state of every engine; the next design after
    // it loads at once too.
    void reset() override;

    // Length of later crossfades; 0 swaps within one block (after N/2 more
    // samples in linear phase).
    void setFadeTime (double milliseconds) override;

    unsigned getNumBins() override { return mResponsePoints; }
    // k·fs/N for k = 0 … N/2 − 1.
    void getBinFrequencies (U* out) override;

    // N/2 values in dB, clipped to ±300 dB for the design.
    void setMagnitudesDb (const U* dB) override;

    // A curve given at any ascending frequencies: clips them in place to
    // [1, fs/2], interpolates the dB values linearly in log frequency at
    // every response point k·fs/N (held flat beyond the first and last
    // frequency) and sets the result. At least one point.
    void setResponse (U* frequencies, const U* dB, unsigned count) override;

    // Filters frames samples of every channel in place. The overload of the
    // other sample type converts through internal buffers (a one-channel
    // caller buffer feeds every channel; one internal channel goes back into
    // every caller channel; otherwise the first min(counts) channels).
    // Returns false only when the buffers were left untouched.
    bool process (MRVAudioBuffer<float>& buffers, unsigned frames) override;
    bool process (MRVAudioBuffer<double>& buffers, unsigned frames) override;

    unsigned getFIRLength() const { return mFIRLength; }
    bool isLinearPhase() const { return mLinearPhase; }
    bool isDirectMode() const { return mDirectMode; }
    bool isFading() const { return mFading; }
    // The latest design, in T.
    const MRVFIRKernel<T>& getKernel() const { return *mKernel; }

private:
    bool processNative (MRVAudioBuffer<T>& buffers, unsigned frames);
    template <typename V>
    bool processConverted (MRVAudioBuffer<V>& buffers, unsigned frames);
    template <typename V>
    bool processAny (MRVAudioBuffer<V>& buffers, unsigned frames);
    void designKernel();
    void updateKernel (bool fade);
    // Runs engine A or B in place over the first frames of buffers.
    void runEngine (bool a, MRVAudioBuffer<T>& buffers, unsigned frames);
    void splitWeights (const T* r, unsigned n);

    unsigned mChannels = 0;
    double mSampleRate = 0.0;
    MRVArray<T> mWet;
    MRVArray<T> mDry;
    std::unique_ptr<MRVEasingFloat<T>> mRamp;
    std::unique_ptr<MRVAudioBuffer<T>> mSplit;
    std::unique_ptr<MRVAudioBuffer<T>> mConversion;
    std::unique_ptr<MRVFFTConvolver<T>> mConvolverA, mConvolverB;
    std::unique_ptr<MRVDirectFIR<T>> mDirectA, mDirectB;
    std::unique_ptr<MRVFIRKernel<T>> mKernel;
    bool mPending = false;
    bool mReady = false;
    bool mFading = false;
    bool mAActive = true;
    bool mLinearPhase = false;
    bool mFirstLoad = true;
    bool mDirectMode = false;
    bool mIdentityLoaded = true;
    unsigned mSamplesAfterRamp = 0;
    MRVArray<double> mTapScratch;
    MRVArray<double> mTargetCurve;
    MRVArray<double> mWindow;
    unsigned mFIRLength = 0;
    unsigned mResponsePoints = 0;
    std::unique_ptr<MRVFIRDesigner> mDesigner;
    std::unique_ptr<MRVCircularBuffer<T>> mRampDelay;
};

extern template class MRVFAMEQ<float, double>;
extern template class MRVFAMEQ<double, double>;
