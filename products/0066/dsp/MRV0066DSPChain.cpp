// The per-block chain of the compressor plug-in's DSP: input conversion,
// compressor, makeup measurement, soft-clip section, Sidechain Listen, the
// meters and the host-rate stage.

#include "core/vector/vMRV.h"
#include "dsp/limiter/MRVSectionGain.h"
#include "dsp/meters/MeterMessaging.h"
#include "dsp/softclip/MRVSoftClipSection.h"
#include "params/QWKMetaParameter.h"
#include "products/0066/dsp/MRV0066DSP.h"
#include "products/0066/dsp/MRV0066Meters.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

using namespace MRV0066Param;

namespace
{

// The published level takes both reductions in dB to one linear gain:
// ln(10)/20 in single precision.
constexpr float kDbToLogFloat = 0.115129255f;
// 20/ln(10) in single precision: a natural log of a level ratio in dB.
constexpr float kLogToDbFloat = 8.685889f;
// −72 dB as a level: the makeup measurement needs both levels above it.
constexpr float kMeasureFloor = 0.00025118867f;
constexpr float kMakeupCeilingDb = 30.0f;

// The drive compensation's fraction of Soft Clip Drive, d / 200, computed
// by way of d / 100 − 1.
double driveFraction (double drivePercent) { return ((drivePercent / 100.0 - 1.0) + 1.0) * 0.5; }

constexpr auto kSectionParameters = MRVSoftClipSectionState::parametersOf (MRV0066::parameterShortInfos, driveFraction);

// An infinite or not-a-number host sample becomes 0. The compressor's gain
// recursion and every filter would otherwise carry it for good, long after
// the sample itself has passed. Finite values pass bit for bit.
void sanitise (double* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        x[i] = std::fabs (x[i]) <= DBL_MAX ? x[i] : 0.0;
}

} // namespace

// --- process ---------------------------------------------------------------------------------

void MRV0066DSP::process (MRVAudioBuffer<float>* input, MRVAudioBuffer<float>* output, MRVAudioBuffer<float>* sidechain,
                          unsigned frames, bool sidechainPresent)
{
    const unsigned n = std::min (frames, getBlockSize());
    if (input == nullptr || output == nullptr || n == 0) return;
    mSection.mLastFrames = n;

    // Work channels that an input of several channels does not reach stay
    // silent (a single input channel feeds them all).
    mSection.mWorkBuffer.copyFrom (*input, n);
    const unsigned inputs = input->getNumChannels();
    const unsigned fed =
        inputs == 1 ? mSection.mWorkBuffer.getNumChannels() : std::min (inputs, mSection.mWorkBuffer.getNumChannels());
    for (unsigned c = 0; c < fed; ++c)
        sanitise (mSection.mWorkBuffer.getChannel (c), n);
    for (unsigned c = fed; c < mSection.mWorkBuffer.getNumChannels(); ++c)
        vMRV_vClr (mSection.mWorkBuffer.getChannel (c), n);

    // The sidechain is the host's: only what the compressor reads of it is
    // cleaned, in the DSP's own silent stand-in when it has to be.
    const MRVAudioBuffer<float>* external = sidechain != nullptr ? sidechain : &mSilentSidechain;
    bool present = sidechain != nullptr && sidechainPresent;
    if (present)
    {
        // A block of it with a sample that is not finite is not heard: the
        // detector takes the main signal for that block.
        unsigned bad = 0;
        for (unsigned c = 0; c < sidechain->getNumChannels(); ++c)
        {
            const float* s = sidechain->getChannel (c);
            for (unsigned i = 0; i < n; ++i)
                bad |= (unsigned) ! (std::fabs (s[i]) <= FLT_MAX);
        }
        if (bad != 0)
        {
            present = false;
            external = &mSilentSidechain;
        }
    }

    float compressorGr = 0.0f;
    mComp.process (mSection.mWorkBuffer, *external, present, n, &compressorGr);
    mSection.mHostMeterManager.mCompressorGrDb = compressorGr;

    MeterMessaging& meters = *getMeterMessaging();
    const bool metering = meters.isSubscribed();
    if (metering)
    {
        pushFirstMeterGroup (meters, n);
        measureMakeup (meters, n);
    }

    processSoftClip (mSection.mWorkBuffer, n);
    mixSidechainListen (n);

    if (metering) pushSecondMeterGroup (meters, n);

    output->copyFrom (mSection.mWorkBuffer, n);

    getHostMeterValues()[0] =
        mSection.hostMeterValue ([] (float reductionDb) { return std::exp (reductionDb * kDbToLogFloat); });
}

void MRV0066DSP::pushFirstMeterGroup (MeterMessaging& meters, unsigned n)
{
    pushMeterPoint (meters, compressorGainReduction, mSection.mHostMeterManager.mCompressorGrDb);
    if (value (kVuMeterMode) == (float) vuCompressor) pushVuMeter (meters, mComp.gain(), n);
    const MRVAudioBuffer<double>& signal = mComp.sidechain().signal();
    meters.push (sidechainSignal, 0, signal, n);
    meters.push (sidechainSignalFloat, 0, signal, n);
}

void MRV0066DSP::pushSecondMeterGroup (MeterMessaging& meters, unsigned n)
{
    const float vuMode = value (kVuMeterMode);
    if (vuMode == (float) vuLimiter)
        pushVuMeter (meters, mSection.mSectionOn.getTarget() == 1.0 ? mSection.mLimiter.getLimiterGain() : mUnityGain,
                     n);
    else if (vuMode == (float) vuOutput)
        pushVuMeter (meters, mSection.mWorkBuffer, n);
    pushMeterPoint (meters, heldCompressorGainReduction, mComp.getHeldGainReduction());
}

void MRV0066DSP::pushVuMeter (MeterMessaging& registry, const MRVAudioBuffer<double>& source, unsigned n)
{
    registry.push (vuSource, 0, source, n);
}

// --- Makeup suggestion -------------------------------------------------------------------------

float MRV0066DSP::suggestMakeup (float lossDb, float currentMakeupDb)
{
    if (std::isinf (lossDb)) return currentMakeupDb;
    const float tenths = lossDb / 0.1f;
    float t = std::trunc (tenths + std::copysign (0.49999997f, tenths)) * 0.1f;
    // Also a not-a-number, and −0.
    if (! (t > 0.0f)) t = 0.0f;
    if (! (t < kMakeupCeilingDb)) t = kMakeupCeilingDb;
    return t;
}

float MRV0066DSP::makeupToNormalised (float dB) { return -1.3333334f * dB / (-10.0f - dB); }

void MRV0066DSP::measureMakeup (MeterMessaging& meters, unsigned n)
{
    const auto& in = mComp.inputLevel();
    const auto& out = mComp.compressedLevel();
    if (! in.isSmoothedValid() || ! out.isSmoothedValid()) return;
    // The gate at −72 dB compares single-precision roots: a level exactly on
    // it does not count.
    const float levelIn = std::sqrt (in.getSmoothed());
    const float levelOut = std::sqrt (out.getSmoothed());
    if (! (levelIn > kMeasureFloor) || ! (levelOut > kMeasureFloor)) return;

    const float loss = std::max (0.0f, kLogToDbFloat * std::log (levelIn / levelOut));
    const float lossAndFrames[2] = { loss, (float) n };
    meters.push (compressionLoss, 0, lossAndFrames, 2);

    const float current = (float) mComp.makeup().getTarget();
    mSection.mHostMeterManager.publishSuggestedMakeup (suggestMakeup (loss, current));
    pushMeterPoint (meters, makeupGap, loss - current);
}

void MRV0066DSP::handleParameterLink (QWKMetaParameter* follower, QWKMetaParameter* source)
{
    if (follower == nullptr || source == nullptr || source->getLinkIndex() != (std::int32_t) kApply) return;
    // Only the switch from off to on (either zero counts as off).
    const QWKMetaParameter::LinkValue change = source->getLinkValue();
    if (change.value == 0.0f || change.replaced != 0.0f) return;
    const std::optional<float> suggestion = mSection.mHostMeterManager.readSuggestedMakeup();
    if (! suggestion) return;
    follower->setValueWithGesture (true, makeupToNormalised (*suggestion));
}

// --- Sidechain Listen --------------------------------------------------------------------------

void MRV0066DSP::mixSidechainListen (unsigned n)
{
    auto& sidechain = mComp.sidechain();
    const MRVEasingFloat<double>& listen = sidechain.listen();
    const bool ramping = listen.isRamping();
    if (! ramping && listen.getOutput() == 0.0)
    {
        // Once the listen has faded out its delay is emptied, so that the
        // next listen starts from silence.
        if (sidechain.isListenDelayInUse())
        {
            sidechain.listenDelay().clear();
            sidechain.setListenDelayInUse (false);
        }
        return;
    }
    sidechain.setListenDelayInUse (true);

    // The listen value weighs the filtered sidechain on its way into the
    // delay and on its way out: while it ramps, twice.
    MRVAudioBuffer<double>& signal = sidechain.signal();
    MRVDelay<double>& delay = sidechain.listenDelay();
    const unsigned channels = signal.getNumChannels();
    for (unsigned c = 0; c < channels; ++c)
        listen.multiply (signal.getChannel (c), n);
    delay.write (signal, n);
    delay.read (0, signal, n);

    const double* l = listen.getBuffer();
    const double steady = listen.getOutput();
    for (unsigned c = 0; c < std::min (channels, mSection.mWorkBuffer.getNumChannels()); ++c)
    {
        double* s = signal.getChannel (c);
        double* out = mSection.mWorkBuffer.getChannel (c);
        listen.multiply (s, n);
        if (ramping)
        {
            for (unsigned i = 0; i < n; ++i)
                out[i] = out[i] * (1.0 - l[i]) + s[i];
        }
        else
        {
            vMRV_vsMul (out, 1.0 - steady, out, n);
            vMRV_vAdd (s, out, n);
        }
    }
}

// --- The soft-clip section ---------------------------------------------------------------------

void MRV0066DSP::applySoftClipSettings()
{
    const auto& p = getParameterStates();
    if (! mSection.applyModeSettings (p, kSectionParameters)) return;

    if (changed (kSidechainListen) || changed (kCompListen) || changed (kSoftClipOnOff) || changed (kMasterMix)
        || changed (kSoftClipMix) || changed (kSoftClipLimiterBrickwall) || changed (kSoftClipDrive)
        || changed (kSoftClipMode) || changed (kSoftClipSaturationOnOff) || changed (kSoftClipLimiterOnOff))
    {
        const bool audible =
            value (kSidechainListen) == 0.0f && value (kCompListen) == 0.0f && value (kSoftClipOnOff) != 0.0f;
        // The master mix and the section's own mix multiply.
        const double c = MRVSoftClip::shapedMix ((double) value (kMasterMix) * (double) value (kSoftClipMix) / 100.0);
        mSection.setMix (c, value (kSoftClipDrive) != 0.0f && value (kSoftClipSaturationOnOff) != 0.0f, audible,
                         value (kSoftClipLimiterOnOff) == 1.0f, value (kSoftClipLimiterBrickwall) == 1.0f);
    }
    mSection.applyLevelSettings (p, kSectionParameters);
}

void MRV0066DSP::processSoftClip (MRVAudioBuffer<double>& work, unsigned n)
{
    applySoftClipSettings();
    // Until a mode has been chosen the section does nothing at all, not
    // even delay.
    if (mSection.mSoftClipMode == nullptr || n == 0) return;

    MRVSoftClipSectionState& section = mSection;
    section.processEasings (n);

    for (unsigned c = 0; c < section.mDryInput.getNumChannels(); ++c)
        section.mInputGain.multiply (work.getChannel (std::min (c, work.getNumChannels() - 1)),
                                     section.mDryInput.getChannel (c), n);
    // The detector: the input after Soft Clip Input, linked.
    section.mDetector.copyFrom (section.mDryInput, n);
    MRVSoftClip::applyDetectorLinks (section.mDetector, section.mSideLinkGain.get(), section.mCentreLinkTrim.get(),
                                     section.mCentreChannels, section.mLfeLinkTrim.get(), section.mLfeChannels, n);
    section.processClipGain (n, getSampleRate());

    // Off, the section's gain is exactly 1: the input delayed by the section.
    section.applySectionGain (work, n, getMeterMessaging().get(), value (kVuMeterMode) == (float) vuDrive,
                              changed (kVuMeterMode), { .curve = softClipCurve, .vu = vuSource });
}

// --- The host-rate stage -----------------------------------------------------------------------

void MRV0066DSP::processHostRate (MRVAudioBuffer<float>* output, unsigned frames)
{
    if (output == nullptr || frames == 0 || frames > mSection.mHostBufferA.getNumFrames()) return;
    const unsigned n = frames;

    if (changed (kSoftClipOnOff) || changed (kSoftClipLimiterBrickwall) || changed (kSoftClipMix)
        || changed (kSoftClipLimiterOnOff) || changed (kSidechainListen) || changed (kCompListen))
    {
        const bool on = value (kSoftClipOnOff) == 1.0f && value (kSoftClipLimiterOnOff) == 1.0f
                        && value (kSidechainListen) == 0.0f && value (kCompListen) == 0.0f
                        && (value (kSoftClipLimiterBrickwall) == 1.0f || value (kSoftClipMix) == 100.0f);
        mSection.mBrickwallMix.setTarget (on ? 1.0 : 0.0, 0.25);
    }
    mSection.mBrickwallMix.process (n);

    const bool clipping = mSection.mBrickwallMix.isRamping() || mSection.mBrickwallMix.getOutput() != 0.0;
    mSection.processHostRate (*output, n, getOversamplingFactor(), getMeterMessaging().get(), softClipReadouts);

    // Float to double and back is exact: without the brickwall the output
    // stays as it is.
    if (clipping) output->copyFrom (mSection.mHostBufferA, n);
}
