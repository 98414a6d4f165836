#include "dsp/softclip/MRVHostMeterManager.h"

namespace MRVSoftClip
{

HostMeterManager::HostMeterManager (const MRVAudioSetup& mainSetup) : MRVAudioBase (mainSetup) {}

void HostMeterManager::reset()
{
    mCompressorGrDb = 0.0f;
    mLimiterGrDb = 0.0f;
}

void HostMeterManager::publishSuggestedMakeup (float dB)
{
    Slot& a = mSuggestedMakeup[0];
    Slot& b = mSuggestedMakeup[1];
    // B takes A's validity with its value: before the first publication A
    // holds no suggestion, and B must not offer its 0 as one.
    b.valid.exchange (false);
    b.value.exchange (a.value.load());
    b.valid.exchange (a.valid.load());
    a.valid.exchange (false);
    a.value.exchange (dB);
    a.valid.exchange (true);
}

std::optional<float> HostMeterManager::readSuggestedMakeup() const
{
    for (const Slot& slot : mSuggestedMakeup)
        if (slot.valid.load()) return slot.value.load();
    return std::nullopt;
}

} // namespace MRVSoftClip
