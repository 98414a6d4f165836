/*
 * Builds each channel's whole gain in one buffer, then scales the delayed input by it in place.
 */
#include "dsp/limiter/MRVSectionGain.h"

#include "core/vector/vMRV.h"

namespace MRVSoftClip
{

void applyLimitedSectionGain (MRV0066DirivezuvuClipper& limiter, const MRVAudioBuffer<double>& saturatedDetector,
                              MRVAudioBuffer<double>& gain, MRVAudioBuffer<double>& work,
                              MRVEasingFloat<double>& outputGain, MRVEasingFloat<double>& fade, unsigned n)
{
    limiter.process (saturatedDetector, gain, n);
    limiter.applyGain (gain, n);
    limiter.applyBrickwall (work, gain, n);
    // Advanced once, outside the channel loop, so it moves n frames whatever the channel count.
    outputGain.process (n);
    for (unsigned c = 0; c < gain.getNumChannels(); ++c)
    {
        double* g = gain.getChannel (c);
        outputGain.multiply (g, n);
        // Comes after the output gain so the exponent covers that too: at fade 0.5, a gain of 0.25
        // becomes 0.5.
        fade.applyAsExponent (g, n);
        vMRV_vMul (g, work.getChannel (c), n);
    }
}

} // namespace MRVSoftClip
