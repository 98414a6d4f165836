// The per-block chain of the soft-clip product's DSP: the parameter updates,
// the detector and clip gain, the limiter, the gain assembly, the listen
// crossfade, the meters and the host-rate stage.

#include "core/vector/vMRV.h"
#include "dsp/limiter/MRVSectionGain.h"
#include "dsp/softclip/MRVDriveCurve.h"
#include "dsp/softclip/MRVEmphasisBands.h"
#include "dsp/softclip/MRVSoftClipSection.h"
#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

using namespace MRV0067Param;

namespace
{

constexpr int32_t kLowShelf = 4;
constexpr int32_t kPlainGain = 9;
constexpr double kShelfFrequency = 80.0;
constexpr double kShelfSlope = 0.5;

const std::vector<MRVBiquadSpec> kNoBands;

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
    const float reduction = mSection.mHostMeterManager.mCompressorGrDb + mSection.mHostMeterManager.mLimiterGrDb;
    if (! mHostMeterKnown || std::bit_cast<std::uint32_t> (reduction) != std::bit_cast<std::uint32_t> (mHostMeterReductionDb))
    {
        mHostMeterValue = 1.0f - std::pow (10.0f, reduction / 20.0f);
        mHostMeterReductionDb = reduction;
        mHostMeterKnown = true;
    }
    getHostMeterValues()[0] = mHostMeterValue;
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

    if (changed (kLimiterLink))
        mSection.mLimiter.setLinkMode (MRV0067DirivezuvuClipper::linkModeFor (value (kLimiterLink)));
    if (changed (kSatSlew)) updateSaturationShelf (value (kSatSlew));
    if (changed (kLimiterSlew))
        mSection.mLimiter.setReleaseSlew (MRV0067DirivezuvuClipper::releaseSlewFor (value (kLimiterSlew)));
    if (changed (kSoftClipMode)) mSection.selectMode (value (kSoftClipMode));
    if (mSection.mSoftClipMode == nullptr) return false;

    if (changed (kEmphasisListen) || changed (kSoftClipMix) || changed (kLimiterBrickwall) || changed (kSoftClipDrive)
        || changed (kSoftClipMode) || changed (kSaturationOnOff) || changed (kLimiterOnOff))
    {
        const double mix = shapedMix (value (kSoftClipMix));
        const bool saturating = value (kSoftClipDrive) != 0.0f && value (kSaturationOnOff) != 0.0f;
        mSection.mMixCurve.setTarget (mix, 0.25);
        mSection.mSaturationAmount.setTarget (saturating ? mix : 0.0, 0.25);
        mSection.mSectionOn.setTarget (value (kEmphasisListen) != 0.0f ? 0.0 : 1.0, 0.25);
        mSection.mLimiter.setMixState (mix, value (kLimiterOnOff) == 1.0f, value (kLimiterBrickwall) == 1.0f);
    }
    if (changed (kSoftClipInput))
    {
        mSection.mInputGain.setTarget (value (kSoftClipInput), 0.25);
        mSection.mLimiter.setInputGainDb (value (kSoftClipInput));
    }
    if (changed (kSoftClipOutput)) mSection.mOutputGain.setTarget (value (kSoftClipOutput), 0.25);
    if (changed (kSoftClipMode) || changed (kSoftClipDrive) || changed (kGainComp)) updateDrive();
    if (changed (kSatSlew)) mSection.setSaturationSlew (value (kSatSlew));

    if (mSection.mSideLinkGain != nullptr && changed (kLinkSideGain))
        mSection.mSideLinkGain->setTarget (value (kLinkSideGain), 0.25);
    if (mSection.mCentreLinkTrim != nullptr)
    {
        if (changed (kCenterLinkTrim)) mSection.mCentreLinkTrim->setTarget (value (kCenterLinkTrim), 0.25);
        if (changed (kCenterLinkAmount)) mSection.mLimiter.setCentreLinkAmount (value (kCenterLinkAmount) / 100.0);
    }
    if (mSection.mLfeLinkTrim != nullptr)
    {
        if (changed (kLfeLinkTrim)) mSection.mLfeLinkTrim->setTarget (value (kLfeLinkTrim), 0.25);
        if (changed (kLfeLinkAmount)) mSection.mLimiter.setLfeLinkAmount (value (kLfeLinkAmount) / 100.0);
    }

    mEmphasis.applyFilterParameterChanges (p, kEmphasisFilterOnOff);
    return true;
}

void MRV0067DSP::updateSaturationShelf (float slewPercent)
{
    // A low shelf cutting a dB below 80 Hz, lifted by a/3 dB everywhere: the
    // lows lose 2a/3, the highs gain a/3. No cut is no filter at all.
    const float cut = saturationShelfCutDb (slewPercent);
    if (cut == 0.0f)
    {
        loadEmphasisBands (mSection.mSlewShelf, kNoBands);
        return;
    }
    mSection.mShelfBands[0] = MRVBiquadSpec { kShelfFrequency, -(double) cut, kShelfSlope, 0.0, kLowShelf, false };
    mSection.mShelfBands[1] = MRVBiquadSpec { 0.0, (double) cut / 3.0, 0.0, 0.0, kPlainGain, false };
    loadEmphasisBands (mSection.mSlewShelf, mSection.mShelfBands);
}

void MRV0067DSP::updateDrive()
{
    const double drive = getParameterState (kSoftClipDrive).value;
    const bool manual = getParameterState (kGainComp).value != 0.0f;
    mSection.mDriveGain.setTarget (driveGainDb (drive), 0.25);
    MRVSoftClip::applyDriveTilt (mSection.mDriveCurveEQ,
                                 MRVSoftClip::driveTiltDb (*mSection.mSoftClipMode, drivePosition (drive)));
    mSection.mDriveCompExponent.setTarget (manual ? 0.0 : kAutoGainCompExponent, 0.25);
    mSection.mLimiter.setDriveCompensation (drive / 200.0, manual);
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
