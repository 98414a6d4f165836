#pragma once

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVDelay.h"
#include "dsp/fades/MRVCrossfaded.h"

#include <memory>

// The power switch of the DSP host: a linear crossfade between the processed
// signal and the dry input, the dry input delayed by the processing latency
// so that switching keeps the timing. Each block: prepare() with the input
// before any processing, then mix() on the processed output.
//
// Steady states cost nothing per sample when processed; bypassed costs one
// copy (or one delayed read).
class MRVBypassMixer
{
public:
    // The setup's channel count is that of the output (the dry copy is kept
    // that wide); maxDelay: the longest latency mix() will be given, 0 for
    // none.
    MRVBypassMixer (const MRVAudioSetup& setup, unsigned maxDelay);

    // true = processed signal, false = dry signal.
    void setProcessed (bool on) { mFade.setState (on); }

    // Takes this block's dry input (by the channel rule of
    // MRVAudioBuffer::copyFrom when its width differs) and advances the fade.
    void prepare (const MRVAudioBuffer<float>& input, unsigned n);

    // out holds the processed signal on entry; on return it is what the power
    // state asks for. The dry signal is delayed by `latency` samples (at most
    // the maximum delay) when there is a delay line.
    void mix (MRVAudioBuffer<float>& out, unsigned n, unsigned latency);

    // Silence in the delay line; the next fade target jumps.
    void reset();

    MRVCrossfaded<float, bool>& fade() { return mFade; }
    const MRVCrossfaded<float, bool>& fade() const { return mFade; }
    MRVDelay<float>* delay() { return mDelay.get(); }
    unsigned getNumChannels() const { return mChannels; }
    unsigned getMaxDelay() const { return mMaxDelay; }

private:
    unsigned mChannels;
    unsigned mMaxDelay;
    MRVAudioBuffer<float> mDry;
    MRVCrossfaded<float, bool> mFade;
    std::unique_ptr<MRVDelay<float>> mDelay;
};
