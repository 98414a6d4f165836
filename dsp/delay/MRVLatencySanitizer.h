#pragma once

#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVDelay.h"

#include <memory>

// Delays a signal by a few extra samples so that the latency its owner reports
// is a whole multiple of F samples.
//
// A product DSP running oversampled asks extraDelayFor() how many samples its
// latency lacks to be a whole number of host samples, builds a sanitizer only
// when that is not 0, and adds getExtraDelay() to the latency it reports; the
// DSP host then runs process() on the oversampled output, block by block. The
// plug-in processor rounds the latency it reports to its host the same way,
// following the DSP it runs (setLatency) when an HQ switch swaps it.
template <typename T>
class MRVLatencySanitizer : public MRVAudioBaseM
{
public:
    // Samples to add to `latency` to reach the next multiple of `factor`:
    // (F − latency mod F) mod F. Factors below 2 need nothing.
    static unsigned extraDelayFor (unsigned factor, unsigned latency)
    {
        return factor < 2 ? 0u : (factor - latency % factor) % factor;
    }

    // A delay line for the setup's channel count and block size, long enough
    // for any padding the factor can need (F − 1 samples).
    MRVLatencySanitizer (const MRVAudioSetup& setup, unsigned factor, unsigned latency);

    // Silence in the delay line.
    void reset() override;

    // Pads `latency` from the next process() on. A new padding starts from
    // silence (its owner changes it only where its signal is silent, at a
    // swap of DSPs); the same padding again changes nothing. Allocates
    // nothing.
    void setLatency (unsigned latency);

    // buffer comes out getExtraDelay() samples later. n ≤ the setup's block
    // size; buffer holds at least the setup's channel count.
    void process (MRVAudioBuffer<T>& buffer, unsigned n);

    unsigned getFactor() const { return mFactor; }
    unsigned getExtraDelay() const { return mExtraDelay; }

private:
    unsigned mFactor;
    unsigned mExtraDelay;
    std::unique_ptr<MRVDelay<T>> mDelay;
};

extern template class MRVLatencySanitizer<float>;
extern template class MRVLatencySanitizer<double>;
