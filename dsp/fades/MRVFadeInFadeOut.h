#pragma once

#include "dsp/base/MRVAudioBase.h"
#include "dsp/smoothing/MRVEasingFloat.h"

#include <vector>

// The gain envelope of a fade-out / switch / fade-in. Its gain runs between
// 0 and 1; the phase tells where the envelope stands, and the
// acknowledgements hold the switch: the fade-in starts only once every entry
// reports that it has switched.
template <typename T>
class MRVFadeInFadeOut : public MRVAudioBase
{
public:
    enum Phase
    {
        fadingOut = 0,
        fadingIn = 1,
        silent = 2,
        fullyIn = 3,
    };
    enum Acknowledgement
    {
        switchRequested = 2,
        switched = 3,
    };

    MRVFadeInFadeOut (unsigned blockSize, double sampleRate)
        : MRVAudioBase (MRVAudioSetup { blockSize, sampleRate, nullptr, 0 }), gain (blockSize, sampleRate)
    {
        gain.setLimits (0, 1);
        gain.reset();
    }

    // The next gain target jumps.
    void reset() override { gain.reset(); }

    int phase = silent;
    MRVEasingFloat<T> gain;
    std::vector<int> acknowledgements = { switchRequested };
};
