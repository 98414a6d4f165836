#pragma once

// The values a product DSP reports to the plug-in host after each block
// besides audio: the block's gain reductions in dB (the compressor's and
// the soft-clip section's limiter's, 0 or negative), from which the DSP
// forms its level value, and two slots in which a DSP can offer a suggested
// make-up gain to another thread (a value, then its valid flag set; a
// reader takes a slot whose flag is set).
//
// A product that has no compressor leaves its value at 0 and never fills
// the slots. Entered in the DSP's resetter; reset() zeroes both gain
// reductions and leaves the slots alone.

#include "dsp/base/MRVAudioBase.h"

#include <array>
#include <atomic>
#include <cmath>

class MRVHostMeterManager : public MRVAudioBase
{
public:
    explicit MRVHostMeterManager (const MRVAudioSetup& setup) : MRVAudioBase (setup) {}

    void reset() override
    {
        compressorGainReductionDb = 0.0f;
        limiterGainReductionDb = 0.0f;
    }

    // The level value the host shows: 1 − 10^((compressor + limiter) / 20),
    // in single precision: 0 with no reduction, towards 1 with deep ones.
    float levelValue() const
    {
        return 1.0f - std::pow (10.0f, (compressorGainReductionDb + limiterGainReductionDb) / 20.0f);
    }

    struct MakeupSlot
    {
        float valueDb = 0.0f;
        std::atomic<bool> valid { false };
    };

    float compressorGainReductionDb = 0.0f;
    float limiterGainReductionDb = 0.0f;
    std::array<MakeupSlot, 2> suggestedMakeup;
};
