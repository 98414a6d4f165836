#pragma once

#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVDelay.h"

#include <memory>

// Delays a signal by a few extra samples so that a DSP running at F times the
// host rate reports a latency that is a whole number of host samples.
//
// The owner (a product DSP running oversampled) asks extraDelayFor() how many
// samples its latency lacks, builds a sanitizer only when that is not 0, and
// adds getExtraDelay() to the latency it reports. The DSP host then runs
// process() on the oversampled output, block by block.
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
