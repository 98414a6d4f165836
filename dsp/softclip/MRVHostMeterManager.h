#pragma once

// What a soft-clip product DSP tells its host besides the audio: the block's
// gain reductions (for the published level) and the suggested makeup gain
// (for the Apply button). Both products' DSPs hold one, each under its own
// name (using HostMeterManager = MRVSoftClip::HostMeterManager).
//
// The suggestion crosses threads. The audio thread is its only writer; a
// reader on any thread (the parameter link that runs when Apply is switched
// on) must get a whole value that was published, never one half written, and
// must not wait. Two slots do that without a lock: the writer first copies
// the current value into slot B (valid when A was), then invalidates slot A,
// writes the new value and validates A again. A reader that finds A invalid
// in the middle of that falls back to B, which holds the previous value.

#include "dsp/base/MRVAudioBase.h"

#include <atomic>
#include <optional>

namespace MRVSoftClip
{

class HostMeterManager : public MRVAudioBase
{
public:
    // One publication slot: a value in dB and whether it holds one.
    struct Slot
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> valid { false };
    };

    // Block size and rate from the DSP's main setup; enters its resetter.
    // Both slots start without a value, the gain reductions at 0 dB.
    explicit HostMeterManager (const MRVAudioSetup& mainSetup);

    HostMeterManager (const HostMeterManager&) = delete;
    HostMeterManager& operator= (const HostMeterManager&) = delete;

    // Both gain reductions to 0 dB. A published suggestion stays: it is
    // still the best one there is after a restart.
    void reset() override;

    // Audio thread only.
    void publishSuggestedMakeup (float dB);

    // Any thread: slot A's value when it is valid, else slot B's when that
    // one is, else nothing.
    std::optional<float> readSuggestedMakeup() const;

    const Slot& slotA() const { return mSuggestedMakeup[0]; }
    const Slot& slotB() const { return mSuggestedMakeup[1]; }

    // The block's compressor gain reduction in dB (0 or negative); 0 in a
    // product without a compressor.
    float mCompressorGrDb = 0.0f;
    // The block's soft-clip section and limiter gain reduction in dB (0 or
    // negative).
    float mLimiterGrDb = 0.0f;

private:
    Slot mSuggestedMakeup[2];
};

} // namespace MRVSoftClip
