/*
 * Carries a block's first two channels into mid/side and back around a processing step, and scales
 * the side signal of the detector. preStage comes first: it moves the fade and the side gain on by
 * one block, converts, and applies the fade. postStage then undoes the conversion for the same
 * block and applies that fade again, so it relies on preStage having run with the same n.
 */
#include "products/0066/dsp/MRV0066Comp.h"

#include "core/vector/vMRV.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

namespace
{

void applyGainToAll (const MRVEasingFloat<double>& gain, MRVAudioBuffer<double>& buffer, unsigned n)
{
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        gain.multiply (buffer.getChannel (c), n);
}

void toMidSide (MRVAudioBuffer<double>& b, unsigned n)
{
    // Works in place. Left 1 and right 0.5 become mid 0.75 and side 0.25; the unscaled sums on the
    // way back restore 1 and 0.5.
    vMRV_vMidSide (b.getChannel (0), b.getChannel (1), b.getChannel (0), b.getChannel (1), n, vMRV_kMidSideHalved);
}

void toLeftRight (MRVAudioBuffer<double>& b, unsigned n)
{
    vMRV_vMidSide (b.getChannel (0), b.getChannel (1), b.getChannel (0), b.getChannel (1), n, vMRV_kMidSideUnscaled);
}

} // namespace

MRV0066Comp::CompMidSide::CompMidSide (const MRVAudioSetup& mainSetup)
    : MRVAudioBase (mainSetup), mSideGain (mainSetup), mModeSwitch (mainSetup.blockSize, mainSetup.sampleRate)
{
    mSideGain.setSlewRate (24.0, 160.0);
    mSideGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    mSideGain.process (1); // 0 dB, a gain of 1, before the first target
    mModeSwitch.setFadeTime (100.0);
    mModeSwitch.setState (false);
}

void MRV0066Comp::CompMidSide::reset() { mModeSwitch.envelope().reset(); }

void MRV0066Comp::CompMidSide::setSideGainDb (double dB) { mSideGain.setTarget (dB, 0.25); }

void MRV0066Comp::CompMidSide::requestMidSide (bool midSide) { mModeSwitch.setState (midSide); }

void MRV0066Comp::CompMidSide::applyParameterChanges (const std::vector<MRVParameterState>& params)
{
    if (params.size() <= MRV0066Param::kCompLinkSideGain) return;
    const auto& sideGain = params[MRV0066Param::kCompLinkSideGain];
    const auto& mode = params[MRV0066Param::kCompLinkMode];
    if (sideGain.changed) setSideGainDb (sideGain.value);
    // Any value other than exactly 1 selects left/right.
    if (mode.changed) requestMidSide (mode.value == 1.0f);
}

void MRV0066Comp::CompMidSide::preStage (MRVAudioBuffer<double>& main, MRVAudioBuffer<double>& detector, unsigned n)
{
    // Both move on before the early return, so fades keep time even when the block has fewer than
    // two channels.
    mModeSwitch.advance (n);
    mSideGain.process (n);
    if (n == 0 || main.getNumChannels() < 2 || detector.getNumChannels() < 2) return;

    // A ramp may pass through exactly 1, so the output alone can't show that the gain is idle.
    const bool sideScaled = mSideGain.isRamping() || mSideGain.getOutput() != 1.0;
    if (isMidSide())
    {
        toMidSide (main, n);
        toMidSide (detector, n);
        mSideGain.multiply (detector.getChannel (1), n);
    }
    else if (sideScaled)
    {
        // The detector takes a round trip just for the side gain: with a gain of 2, left 1 and
        // right 0 come back as 1.5 and -0.5.
        toMidSide (detector, n);
        mSideGain.multiply (detector.getChannel (1), n);
        toLeftRight (detector, n);
    }

    applyGainToAll (mModeSwitch.gain(), main, n);
    applyGainToAll (mModeSwitch.gain(), detector, n);
}

void MRV0066Comp::CompMidSide::postStage (MRVAudioBuffer<double>& main, MRVAudioBuffer<double>& detector,
                                          bool listening, unsigned n)
{
    if (n == 0 || main.getNumChannels() < 2) return;
    if (isMidSide())
    {
        toLeftRight (main, n);
        // Unless it is being listened to, the detector stays in mid/side.
        if (listening && detector.getNumChannels() >= 2)
        {
            toLeftRight (detector, n);
            applyGainToAll (mModeSwitch.gain(), detector, n);
        }
    }
    // Second pass of the fade over main: at a fade gain of 0.5 the two passes together give 0.25.
    applyGainToAll (mModeSwitch.gain(), main, n);
}
