// The per-block chain of the soft-clip product's DSP: the parameter updates,
// the detector and clip gain, the limiter, the gain assembly, the listen
// crossfade, the meters and the host-rate stage.

#include "core/vector/vMRV.h"
#include "dsp/limiter/MRVSectionGain.h"
#include "dsp/softclip/MRVSoftClipSection.h"
#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/params/MRV0067Parameters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace MRV0067Param;

namespace
{

// The drive compensation's fraction of Soft Clip Drive, d / 200.
double driveFraction (double drivePercent) { return drivePercent / 200.0; }

constexpr auto kSectionParameters = MRVSoftClipSectionState::parametersOf (MRV0067::parameterShortInfos, driveFraction);

// An infinite or not-a-number input sample becomes 0, as in the compressor
// plug-in: the detector's filters, the clipper's recursions and the meters
// would otherwise carry it for good. Finite values pass bit for bit.
void sanitise (double* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        x[i] = std::fabs (x[i]) <= DBL_MAX ? x[i] : 0.0;
}

bool allFinite (const MRVAudioBuffer<float>& buffer, unsigned n)
{
    unsigned bad = 0;
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* s = buffer.getChannel (c);
        for (unsigned i = 0; i < n; ++i)
            bad |= (unsigned) ! (std::fabs (s[i]) <= FLT_MAX);
    }
    return bad == 0;
}

} // namespace

// --- process -------------------------------------------------------------------------------

void MRV0067DSP::process (MRVAudioBuffer<float>* input, MRVAudioBuffer<float>* output, MRVAudioBuffer<float>* sidechain,
                          unsigned frames, bool sidechainPresent)
{
    if (input == nullptr || output == nullptr || frames == 0 || frames > getBlockSize()) return;
    mSection.mLastFrames = frames;

    mSection.mWorkBuffer.copyFrom (*input, frames);
    for (unsigned c = 0; c < mSection.mWorkBuffer.getNumChannels(); ++c)
        sanitise (mSection.mWorkBuffer.getChannel (c), frames);
    // A sidechain block with a sample that is not finite is not heard (not
    // even by a source crossfade): the detector takes the main signal for
    // that block, as in the compressor plug-in.
    const MRVAudioBuffer<float>* external = sidechain != nullptr ? sidechain : &mNoSidechain;
    if (sidechain != nullptr && ! allFinite (*sidechain, frames))
    {
        external = &mNoSidechain;
        sidechainPresent = false;
    }
    processSoftClip (mSection.mWorkBuffer, *external, sidechainPresent, frames);
    applyListenCrossfade (frames);
    pushVuSource (frames);
    output->copyFrom (mSection.mWorkBuffer, frames);
    // 0 with no reduction, towards 1 with deep ones, in single precision.
    getHostMeterValues()[0] =
        mSection.hostMeterValue ([] (float reductionDb) { return std::pow (10.0f, reductionDb / 20.0f); });
}

void MRV0067DSP::applyListenCrossfade (unsigned n)
{
    auto& listen = mEmphasis.listen();
    auto& delay = mEmphasis.listenDelay();
    if (! listen.isRamping() && listen.getOutput() == 0.0)
    {
        // Once the listen has faded out its delay is emptied, so that the
        // next listen starts from silence.
        if (mEmphasis.isListenDelayInUse())
        {
            delay.clear();
            mEmphasis.setListenDelayInUse (false);
        }
        return;
    }
    mEmphasis.setListenDelayInUse (true);

    // The listen value weighs the emphasis signal on the way into the delay
    // and on the way out.
    auto& emphasis = mEmphasis.signal();
    const unsigned channels = std::min (emphasis.getNumChannels(), mSection.mWorkBuffer.getNumChannels());
    for (unsigned c = 0; c < emphasis.getNumChannels(); ++c)
        listen.multiply (emphasis.getChannel (c), n);
    delay.write (emphasis, n);
    delay.read (0, emphasis, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* e = emphasis.getChannel (c);
        double* out = mSection.mWorkBuffer.getChannel (c);
        listen.multiply (e, n);
        if (listen.isRamping())
        {
            const double* l = listen.getBuffer();
            for (unsigned i = 0; i < n; ++i)
                out[i] = out[i] * (1.0 - l[i]) + e[i];
        }
        else if (listen.getOutput() == 1.0)
            vMRV_vCopy (e, out, n);
        else
        {
            vMRV_vsMul (out, 1.0 - listen.getOutput(), out, n);
            vMRV_vAdd (e, out, n);
        }
    }
}

void MRV0067DSP::pushVuSource (unsigned n)
{
    auto* registry = getMeterMessaging().get();
    if (registry == nullptr || ! registry->isSubscribed()) return;
    const float mode = getParameterState (kVUMeterMode).value;
    if (mode == 0.0f)
    {
        // Listening, the section's gain is not applied: no reduction.
        if (mSection.mSectionOn.getTarget() == 1.0)
            registry->push (vuSourceMeter, 0, mSection.mLimiter.getLimiterGain(), n);
        else
            registry->push (vuSourceMeter, 0, mVuUnity, n);
    }
    else if (mode == 2.0f)
        registry->push (vuSourceMeter, 0, mSection.mWorkBuffer, n);
    // Mode 1, the drive distortion, comes from the core.
}

// --- The core ------------------------------------------------------------------------------

void MRV0067DSP::processSoftClip (MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& sidechain,
                                  bool sidechainPresent, unsigned frames)
{
    const unsigned n = frames;
    if (n == 0 || n > getBlockSize()) return;
    if (! applyParameterChanges()) return;

    mSection.processEasings (n);

    buildDetector (main, sidechain, sidechainPresent, n);
    mSection.processClipGain (n, getSampleRate());

    // mSection.mClipGain becomes the whole gain. Listening, the gain fades
    // to exactly 1: the delayed input, which the listen crossfade then
    // replaces.
    const auto& vuMode = getParameterState (kVUMeterMode);
    mSection.applySectionGain (main, n, getMeterMessaging().get(), vuMode.value == 1.0f, vuMode.changed,
                               { .curve = softClipCaptureMeter, .vu = vuSourceMeter });
}

bool MRV0067DSP::applyParameterChanges()
{
    const auto& p = getParameterStates();
    auto changed = [&p] (unsigned i) { return p[i].changed; };
    auto value = [&p] (unsigned i) { return p[i].value; };

    if (! mSection.applyModeSettings (p, kSectionParameters)) return false;

    if (changed (kEmphasisListen) || changed (kSoftClipMix) || changed (kLimiterBrickwall) || changed (kSoftClipDrive)
        || changed (kSoftClipMode) || changed (kSaturationOnOff) || changed (kLimiterOnOff))
    {
        mSection.setMix (
            shapedMix (value (kSoftClipMix)), value (kSoftClipDrive) != 0.0f && value (kSaturationOnOff) != 0.0f,
            value (kEmphasisListen) == 0.0f, value (kLimiterOnOff) == 1.0f, value (kLimiterBrickwall) == 1.0f);
    }
    mSection.applyLevelSettings (p, kSectionParameters);

    mEmphasis.applyFilterParameterChanges (p, kEmphasisFilterOnOff);
    return true;
}

void MRV0067DSP::buildDetector (const MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& sidechain,
                                bool sidechainPresent, unsigned n)
{
    for (unsigned c = 0; c < mSection.mDryInput.getNumChannels(); ++c)
    {
        const int s = sourceChannelFor (c, main.getNumChannels(), mSection.mDryInput.getNumChannels());
        if (s >= 0) mSection.mInputGain.multiply (main.getChannel ((unsigned) s), mSection.mDryInput.getChannel (c), n);
    }

    mEmphasis.applyListenParameterChange (getParameterStates(), kEmphasisFilterOnOff);
    mEmphasis.selectSource (mSection.mDryInput, sidechain, sidechainPresent, n);
    mEmphasis.filter (n);
    MRVSoftClip::applyDetectorLinks (mEmphasis.signal(), mSection.mSideLinkGain.get(), mSection.mCentreLinkTrim.get(),
                                     mSection.mCentreChannels, mSection.mLfeLinkTrim.get(), mSection.mLfeChannels, n);

    mSection.mDetector.copyFrom (mEmphasis.signal(), n);
    if (auto* registry = getMeterMessaging().get(); registry != nullptr && registry->isSubscribed())
        registry->push (emphasisMeter, 0, mSection.mDetector, n);
}

void MRV0067DSP::computeClipGain (const double* in, double* out, unsigned n, const XFadeData& state)
{
    MRVSoftClip::computeClipGain (in, out, std::min (n, mSection.mCurveInputScratch.size()), state,
                                  mSection.mCurveInputScratch.data(), mSection.mCurveValueScratch.data());
}

// --- The host-rate stage -------------------------------------------------------------------

void MRV0067DSP::processHostRate (MRVAudioBuffer<float>* output, unsigned frames)
{
    if (output == nullptr || frames == 0 || frames > mSection.mHostBufferA.getNumFrames()) return;

    const auto& p = getParameterStates();
    if (p[kLimiterBrickwall].changed || p[kSoftClipMix].changed || p[kLimiterOnOff].changed
        || p[kEmphasisListen].changed)
    {
        const bool on = p[kLimiterOnOff].value == 1.0f && p[kEmphasisListen].value == 0.0f
                        && (p[kLimiterBrickwall].value == 1.0f || p[kSoftClipMix].value == 100.0f);
        mSection.mBrickwallMix.setTarget (on ? 1.0 : 0.0, 0.25);
    }
    mSection.mBrickwallMix.process (frames);

    mSection.processHostRate (*output, frames, getOversamplingFactor(), getMeterMessaging().get(), readoutMeter);
    output->copyFrom (mSection.mHostBufferA, frames);
}
