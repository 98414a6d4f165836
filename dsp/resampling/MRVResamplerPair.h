#pragma once

#include "dsp/base/MRVAudioBase.h"
#include "dsp/resampling/MRVSRC.h"

#include <memory>

// An up and a down converter by the same factor around a stage that runs at
// factor × the base rate. The owner runs up, its stage, then down, each with
// processSrc; the round trip delays by getLatency() base-rate samples.
class MRVResamplerPair
{
public:
    // up: the setup's rate → factor × rate, largest block the setup's block
    // size; down: back, largest block the up converter's largest output;
    // both for the setup's channel count. Once only; if either setup throws,
    // both converters are gone before the exception leaves.
    void setup (const MRVAudioSetup& setup, unsigned factor, unsigned quality);

    MRVSRC<float>& up() { return *mUp; }
    MRVSRC<float>& down() { return *mDown; }
    const MRVSRC<float>& up() const { return *mUp; }
    const MRVSRC<float>& down() const { return *mDown; }
    bool isSetUp() const { return mUp != nullptr && mDown != nullptr; }

    // Both converters back to their state after setup, their histories
    // filled with upFill and downFill (a gain path restarts from a level of 1,
    // an audio path from silence). Nothing happens before setup.
    void reset (float upFill, float downFill);

    // In base-rate samples.
    int getLatency() const { return mLatency; }

private:
    std::unique_ptr<MRVSRC<float>> mUp;
    std::unique_ptr<MRVSRC<float>> mDown;
    int mLatency = 0;
};
