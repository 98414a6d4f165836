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

// The Sat Slew shelf runs twice, each time a low shelf and a broadband lift.
constexpr unsigned kSlewShelfSections = 4;
constexpr unsigned kModeFilterSections = 3;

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
      mUnityGain (1, blockSize), mSlewShelfBands (kSlewShelfSections), mHostLimit (hostRateSetup().blockSize, true)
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

    computeLatency();

    // Sidechain Listen hears the filtered sidechain delayed as long as the
    // processed signal is when the two meet: the compressor's and the
    // section's latency. The HQ pad comes after, on both alike.
    const unsigned listenLatency = mComp.getLatencySamples() + mSectionLatency;
    MRVDelay<double>& listen = mComp.sidechain().listenDelay();
    listen.setup ({ .blockSize = blockSize,
                    .sampleRate = generalSetup().sampleRate,
                    .channelCount = mComp.sidechain().signal().getNumChannels() },
                  listenLatency);
    listen.setBaseDelay (listenLatency);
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

// ---- Lifecycle ------------------------------------------------------------------

void MRV0066DSP::reset()
{
    mSoftClipCapture.clear();
    std::fill (mSlewState.begin(), mSlewState.end(), 1.0);
    // The section's input delay and the drive curve equaliser are in no
    // resetter: whatever they hold would otherwise come back after the
    // reset (a non-finite sample among it for good).
    mInputDelay.clear();
    mDriveCurveEQ.mEq->reset();
    MRVAbstractDSP::reset();
}

void MRV0066DSP::restart()
{
    mComp.inputLevel().clear();
    mComp.compressedLevel().clear();
    auto& sidechain = mComp.sidechain();
    if (sidechain.isListenDelayInUse())
    {
        sidechain.listenDelay().clear();
        sidechain.setListenDelayInUse (false);
    }
}

void MRV0066DSP::resetMeters()
{
    mHeldLimiterGr = 0.0f;
    mLoudness.reset();
    mComp.resetMeters();
    // The makeup suggestion's levels as well: their held part falls back
    // over tens of seconds, and until it reaches the floor the meters
    // would go on receiving the loss of the music that stopped.
    mComp.inputLevel().clear();
    mComp.compressedLevel().clear();
}
