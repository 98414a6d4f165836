#include "products/0066/dsp/MRV0066DSP.h"

#include "core/vector/vMRV.h"
#include "dsp/delay/MRVLatencySanitizer.h"
#include "dsp/dynamics/MRVChannelGroups.h"
#include "dsp/meters/MeterMessaging.h"
#include "dsp/softclip/MRVDriveCurve.h"
#include "params/ParameterConversions.h"
#include "products/0066/dsp/MRV0066Meters.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <algorithm>
#include <cmath>

namespace
{

static_assert (MRV0066DSP::kParameterCount == MRV0066::kParameterCount);

// The base keeps copies of the two mappers; they capture nothing. The
// table's rows are built while the plug-in loads, so a mapper never builds
// them on the audio thread.
float snapMapper (unsigned index, float value) { return snapToPrecision (MRV0066::parameterTable(), index, value); }
float normaliseMapper (unsigned index, float value)
{
    return plainToNormalised (MRV0066::parameterTable(), index, value);
}

// The meter values over which the loudness readouts run.
const std::vector<int> kLoudnessKinds { MRVLoudnessMeter::longTerm, MRVLoudnessMeter::loudnessRange };

constexpr unsigned kSlewShelfSections = 2;
constexpr unsigned kModeFilterSections = 3;

// The published level takes both reductions in dB to one linear gain:
// ln(10)/20 in single precision.
constexpr float kDbToLogFloat = 0.115129255f;

bool hasGroup (const MRVChannelGroups& record, int group)
{
    return std::find (record.groups.begin(), record.groups.end(), group) != record.groups.end();
}

} // namespace

void pushMeterPoint (MeterMessaging& registry, unsigned id, float value) { registry.push (id, 0, value); }

MRV0066DSP::MRV0066DSP (unsigned blockSize, double sampleRate, unsigned numInputs, unsigned numOutputs,
                        unsigned numSidechain, QWChannelSet inLayout, QWChannelSet outLayout,
                        QWChannelSet sidechainLayout, unsigned oversamplingFactor)
    : MRVAbstractDSP (blockSize, sampleRate, numInputs, numOutputs, numSidechain, inLayout, outLayout, sidechainLayout,
                      oversamplingFactor, MRV0066::parameterShortInfos.data(), kParameterCount, kLevelCount,
                      kMeterIdCount, snapMapper, normaliseMapper),
      mHostMeterManager (generalSetup()), mWorkBuffer (generalSetup().channelCount, blockSize),
      mComp (generalSetup(), oversamplingFactor, &getParameterStates()),
      mClipGain (generalSetup().channelCount, blockSize), mDetector (generalSetup().channelCount, blockSize),
      mDryInput (generalSetup().channelCount, blockSize), mSlewShelf (generalSetup(), kSlewShelfSections, true),
      mEmphasisFilters (generalSetup(), kModeFilterSections, true),
      mGainFilters (generalSetup(), kModeFilterSections, true),
      mDriveCurveEQ (MRVSoftClip::driveCurveFftSize (sampleRate), blockSize, sampleRate, generalSetup().channelCount),
      mSlewState (generalSetup().channelCount, 1.0), mDriveGain (generalSetup()), mMixCurve (generalSetup()),
      mSaturationAmount (generalSetup()), mInputGain (generalSetup()), mOutputGain (generalSetup()),
      mSoftClipOn (generalSetup()), mDriveCompExponent (generalSetup()), mXformer (generalSetup(), oversamplingFactor),
      mAnalogTHD (generalSetup()), mSoftClipCapture (sampleRate, blockSize, numOutputs),
      mLimiter (generalSetup(), oversamplingFactor),
      mHostBufferA (hostRateSetup().channelCount, hostRateSetup().blockSize),
      mHostBufferB (hostRateSetup().channelCount, hostRateSetup().blockSize), mBrickwallMix (hostRateSetup()),
      mLoudness (numOutputs, hostRateSetup(), kLoudnessKinds), mSilentSidechain (1, blockSize),
      mUnityGain (1, blockSize)
{
    const unsigned channels = generalSetup().channelCount;
    mLoudness.reset();

    // The section's input waits for the limiter's lookahead (and its
    // true-peak converters) and, in HQ Mode, for the saturation stage's
    // converters, so that it meets the gain computed from it.
    mHeldLimiterGr = 0.0f;
    mSectionLatency = mLimiter.getLatency() + (unsigned) mXformer.getLatency();
    mInputDelay.setup ({ .blockSize = blockSize, .sampleRate = generalSetup().sampleRate, .channelCount = channels },
                       mSectionLatency);
    mInputDelay.setBaseDelay (mSectionLatency);

    mDriveGain.setSlewRate (kDriveGainSpan, kDriveGainPerSecond);
    mDriveGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    mOutputGain.setSlewRate (kSoftClipGainSpan, kSoftClipGainPerSecond);
    mInputGain.setSlewRate (kSoftClipGainSpan, kSoftClipGainPerSecond);
    mOutputGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    mOutputGain.addBinaryTransform (MRVEasingFloat<double>::toThePowerOf, &mMixCurve);
    mInputGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);

    // The side gain acts on a left/right pair: only a two-channel output
    // has one.
    if (numOutputs == 2) mSideLinkGain = makeLinkTrim();

    for (unsigned c = 0; c < channels; ++c)
    {
        mEmphasisFilters[c].setCrossfadeRate (kModeFilterFadePerSecond);
        mGainFilters[c].setCrossfadeRate (kModeFilterFadePerSecond);
    }
    mDriveCurveEQ.mEq->setFadeTime (MRVSoftClip::driveCurveFadeMilliseconds);

    const unsigned scratch = std::max (blockSize, mXformer.getOversampledBlockSize());
    mCurveInputScratch = MRVArray<double> (scratch, true);
    mCurveValueScratch = MRVArray<double> (scratch, true);

    // The clip curve stays bypassed (gain 1) until a mode is applied.
    mXformer.mCurveFade.jumpTo (MRVSoftClip::curveStateOf (defaultSoftClipMode));

    vMRV_vFill (mUnityGain.getChannel (0), 1.0, blockSize);

    const unsigned latency = computeLatency();

    // Sidechain Listen hears the filtered sidechain delayed by the whole
    // latency, in line with the processed signal.
    MRVDelay<double>& listen = mComp.sidechain().listenDelay();
    listen.setup ({ .blockSize = blockSize,
                    .sampleRate = generalSetup().sampleRate,
                    .channelCount = mComp.sidechain().signal().getNumChannels() },
                  latency);
    listen.setBaseDelay (latency);
}

MRV0066DSP::~MRV0066DSP() = default;

unsigned MRV0066DSP::computeLatency()
{
    unsigned total = mComp.getLatencySamples() + mSectionLatency;

    // Oversampled, the latency must be a whole number of host samples: an
    // odd total gets one more sample, on the output the host down-samples.
    // That output has the output channel count.
    const unsigned factor = getOversamplingFactor();
    if (factor > 1)
    {
        const unsigned extra = MRVLatencySanitizer<float>::extraDelayFor (factor, getLatencySamples() + total);
        if (extra != 0)
        {
            const MRVAudioSetup outputSetup { getBlockSize(), getSampleRate(), getResetter(), getOutputChannels() };
            auto sanitizer = std::make_unique<MRVLatencySanitizer<float>> (outputSetup, factor, total);
            sanitizer->reset();
            installLatencySanitizer (std::move (sanitizer));
            total += extra;
        }
    }
    if (! isLatencySet()) setLatencySamples (total);
    return getLatencySamples();
}

std::unique_ptr<MRVEasingFloat<double>> MRV0066DSP::makeLinkTrim() const
{
    auto trim = std::make_unique<MRVEasingFloat<double>> (generalSetup());
    trim->setSlewRate (kLinkTrimSpan, kLinkTrimPerSecond);
    trim->addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    return trim;
}

// ---- Channel types ------------------------------------------------------------

void MRV0066DSP::channelTypesChanged()
{
    const std::vector<MRVChannelGroups> records = channelGroupsOf (getChannelTypes());
    mComp.link().setChannelGroups (records);

    // The section's own lists: a channel of both kinds counts as centre.
    // Types beyond the channels the DSP has take no part. Built afresh, so
    // that types handed over twice do not list a channel twice (its trim
    // would then apply twice).
    mCentreChannels.clear();
    mLfeChannels.clear();
    const unsigned channels = mWorkBuffer.getNumChannels();
    for (unsigned i = 0; i < records.size() && i < channels; ++i)
    {
        if (hasGroup (records[i], MRVLinkGroup::centre))
            mCentreChannels.push_back (i);
        else if (hasGroup (records[i], MRVLinkGroup::lfe))
            mLfeChannels.push_back (i);
    }
    if (! mCentreChannels.empty())
    {
        mCentreLinkTrim = makeLinkTrim();
        mLimiter.setCentreChannels (mCentreChannels);
    }
    if (! mLfeChannels.empty())
    {
        mLfeLinkTrim = makeLinkTrim();
        mLimiter.setLfeChannels (mLfeChannels);
    }

    mLoudness.setChannelTypes (getChannelTypes());
}

// ---- Per block ------------------------------------------------------------------

void MRV0066DSP::process (MRVAudioBuffer<float>* input, MRVAudioBuffer<float>* output, MRVAudioBuffer<float>* sidechain,
                          unsigned frames, bool sidechainPresent)
{
    const unsigned n = std::min (frames, getBlockSize());
    if (input == nullptr || output == nullptr || n == 0) return;

    // Work channels that an input of several channels does not reach stay
    // silent (a single input channel feeds them all).
    mWorkBuffer.copyFrom (*input, n);
    const unsigned inputs = input->getNumChannels();
    if (inputs > 1)
        for (unsigned c = inputs; c < mWorkBuffer.getNumChannels(); ++c)
            vMRV_vClr (mWorkBuffer.getChannel (c), n);

    float compressorGr = 0.0f;
    const bool external = sidechain != nullptr && sidechainPresent;
    mComp.process (mWorkBuffer, sidechain != nullptr ? *sidechain : mSilentSidechain, external, n, &compressorGr);
    mHostMeterManager.mCompressorGrDb = compressorGr;

    MeterMessaging& meters = *getMeterMessaging();
    const bool metering = meters.isSubscribed();
    if (metering) pushFirstMeterGroup (meters, n);

    processSoftClip (mWorkBuffer, n);

    if (metering) pushSecondMeterGroup (meters, n);

    output->copyFrom (mWorkBuffer, n);

    const float g = std::exp ((mHostMeterManager.mCompressorGrDb + mHostMeterManager.mLimiterGrDb) * kDbToLogFloat);
    getHostMeterValues()[0] = 1.0f - g;
}

void MRV0066DSP::pushFirstMeterGroup (MeterMessaging& meters, unsigned n)
{
    pushMeterPoint (meters, compressorGainReduction, mHostMeterManager.mCompressorGrDb);
    if (value (MRV0066Param::kVuMeterMode) == (float) vuCompressor) pushVuMeter (meters, mComp.gain(), n);
    const MRVAudioBuffer<double>& signal = mComp.sidechain().signal();
    meters.push (sidechainSignal, 0, signal, n);
    meters.push (sidechainSignalFloat, 0, signal, n);
}

void MRV0066DSP::pushSecondMeterGroup (MeterMessaging& meters, unsigned n)
{
    const float vuMode = value (MRV0066Param::kVuMeterMode);
    if (vuMode == (float) vuLimiter)
        pushVuMeter (meters, mSoftClipOn.getTarget() == 1.0 ? mLimiter.getLimiterGain() : mUnityGain, n);
    else if (vuMode == (float) vuOutput)
        pushVuMeter (meters, mWorkBuffer, n);
    pushMeterPoint (meters, heldCompressorGainReduction, mComp.getHeldGainReduction());
}

void MRV0066DSP::processSoftClip (MRVAudioBuffer<double>& work, unsigned n)
{
    if (changed (MRV0066Param::kSoftClipMode))
        mSoftClipMode = &selectSoftClipMode (value (MRV0066Param::kSoftClipMode));
    // Until a mode has been chosen the section does nothing at all, not
    // even delay.
    if (mSoftClipMode == nullptr) return;

    // For now the section's total gain is 1: its input comes out delayed by
    // the section's latency, as with the section switched off.
    mInputDelay.write (work, n);
    mInputDelay.read (0, work, n);

    const bool metering = getMeterMessaging()->isSubscribed();
    if (metering) mSoftClipCapture.capture (work, n, false);

    if (metering)
    {
        mSoftClipCapture.capture (work, n, true);
        mSoftClipCapture.push (*getMeterMessaging(), softClipCurve);
    }
    mHostMeterManager.mLimiterGrDb = 0.0f;
}

void MRV0066DSP::processHostRate (MRVAudioBuffer<float>* output, unsigned /*frames*/)
{
    if (output == nullptr) return;

    MeterMessaging& meters = *getMeterMessaging();
    if (meters.isSubscribed())
    {
        float readouts[MRVLoudnessMeter::kReadoutCount];
        mLoudness.fillReadouts (mHeldLimiterGr, readouts, MRVLoudnessMeter::kReadoutCount);
        meters.push (softClipReadouts, 0, readouts, MRVLoudnessMeter::kReadoutCount);
    }
}

void MRV0066DSP::pushVuMeter (MeterMessaging& registry, const MRVAudioBuffer<double>& source, unsigned n)
{
    registry.push (vuSource, 0, source, n);
}

// ---- Lifecycle ------------------------------------------------------------------

void MRV0066DSP::reset()
{
    mSoftClipCapture.clear();
    std::fill (mSlewState.begin(), mSlewState.end(), 1.0);
    MRVAbstractDSP::reset();
}

void MRV0066DSP::resetMeters()
{
    mHeldLimiterGr = 0.0f;
    mLoudness.reset();
    mComp.resetMeters();
}
