#include "products/0067/dsp/MRV0067DSP.h"

#include "core/vector/vMRV.h"
#include "dsp/delay/MRVLatencySanitizer.h"
#include "dsp/softclip/MRVDriveCurve.h"
#include "dsp/softclip/MRVSoftClipSection.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/params/MRV0067Parameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

static_assert (MRV0067Param::kParameterCount == MRV0067::kParameterCount);

// The DSP base's two value mappers: the plug-in's own snapping and
// normalisation from the product's table, so that the DSP sees exactly the
// values the host parameters hold (the frequency and trim rows follow curves,
// not straight lines across their ranges). They capture nothing; the table's
// rows are built while the plug-in loads, never on the audio thread.
float snapMapper (unsigned index, float value) { return MRV0067::Conversions::snapToPrecision (index, value); }
float normaliseMapper (unsigned index, float value) { return MRV0067::Conversions::plainToNormalised (index, value); }

// Smoothed values: reference range and slope (units per second).
constexpr double kDriveRange = 120.0, kDriveSlope = 480.0;
constexpr double kGainRange = 12.0, kGainSlope = 80.0;
constexpr double kLinkTrimRange = 24.0, kLinkTrimSlope = 160.0;
// The mode banks glide to new bands over at least 0.5 s.
constexpr double kModeBandFadesPerSecond = 2.0;
constexpr double kDriveCurveFadeMilliseconds = 500.0;

// Channel type codes of the output channels that form link groups.
constexpr int kCentreTypes[] = { 3, 14, 17 }; // centre, top front centre, top rear centre
constexpr int kLfeType = 4;

const std::vector<int> kLoudnessResults { MRVLoudnessMeter::longTerm, MRVLoudnessMeter::loudnessRange };

void setUpGain (MRVEasingFloat<double>& e, double range, double slope)
{
    e.setSlewRate (range, slope);
    e.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    // 0 dB until the first setting, which jumps.
    e.jumpTo (0.0);
}

MRVAudioSetup withChannels (MRVAudioSetup s, unsigned channels)
{
    s.channelCount = channels;
    return s;
}

} // namespace

// --- Parameter mappings -------------------------------------------------------------------

double MRV0067DSP::shapedMix (double mixPercent) { return MRVSoftClip::shapedMix (mixPercent); }
double MRV0067DSP::drivePosition (double drivePercent) { return MRVSoftClip::drivePosition (drivePercent); }
double MRV0067DSP::driveGainDb (double drivePercent) { return MRVSoftClip::driveGainDb (drivePercent); }
float MRV0067DSP::saturationShelfCutDb (float slewPercent) { return MRVSoftClip::saturationShelfCutDb (slewPercent); }
double MRV0067DSP::slewAmount (double slewPercent) { return MRVSoftClip::slewAmount (slewPercent); }
double MRV0067DSP::slewFrequency (double amount) { return MRVSoftClip::slewFrequency (amount); }

void MRV0067DSP::slewClipGain (double* gain, unsigned n, double& state, double frequency, double sampleRate)
{
    MRVSoftClip::slewClipGain (gain, n, state, frequency, sampleRate);
}

// --- Construction --------------------------------------------------------------------------

MRV0067DSP::MRV0067DSP (unsigned blockSize, double sampleRate, unsigned inputChannels, unsigned outputChannels,
                        unsigned sidechainChannels, QWChannelSet inputLayout, QWChannelSet outputLayout,
                        QWChannelSet sidechainLayout, unsigned oversamplingFactor)
    : MRVAbstractDSP (blockSize, sampleRate, inputChannels, outputChannels, sidechainChannels, inputLayout,
                      outputLayout, sidechainLayout, oversamplingFactor, MRV0067::parameterShortInfos.data(),
                      MRV0067Param::kParameterCount, 1, meterIdCount, snapMapper, normaliseMapper),
      mHostMeterManager (generalSetup()), mMainBuffer (generalSetup().channelCount, blockSize),
      mBuffer1 (generalSetup().channelCount, blockSize), mBuffer2 (generalSetup().channelCount, blockSize),
      mBuffer3 (generalSetup().channelCount, blockSize), mShelfBank (generalSetup(), 2, true),
      mEmphasisBank (generalSetup(), 3, true), mDeEmphasisBank (generalSetup(), 3, true),
      mDriveCurveEQ (MRVSoftClip::driveCurveFftSize (sampleRate), blockSize, sampleRate, generalSetup().channelCount),
      mEmphasis (generalSetup()), mSlewState (generalSetup().channelCount, 1.0), mDriveGain (generalSetup()),
      mMixShape (generalSetup()), mClipMix (generalSetup()), mInputGain (generalSetup()), mOutputGain (generalSetup()),
      mListenFade (generalSetup()), mGainCompExponent (generalSetup()),
      mXformer (generalSetup(), oversamplingFactor, MRVRateDivisor::logarithmic), mAnalogTHD (generalSetup()),
      mCapture (sampleRate, blockSize, outputChannels),
      mClipper (generalSetup(), oversamplingFactor, MRVRateDivisor::logarithmic),
      mHostBuffer1 (hostRateSetup().channelCount, hostRateSetup().blockSize),
      mHostBuffer2 (hostRateSetup().channelCount, hostRateSetup().blockSize), mBrickwallFade (hostRateSetup()),
      mLoudness (outputChannels, withChannels (hostRateSetup(), outputChannels), kLoudnessResults),
      mOutputChannels (outputChannels), mShelfBands (2), mNoSidechain (0, 0),
      mVuUnity (generalSetup().channelCount, blockSize), mHostGain (hostRateSetup().blockSize, true)
{
    const unsigned channels = generalSetup().channelCount;

    mLoudness.reset();
    mHeldLimiterGR = 0.0f;

    mSectionLatency = mClipper.getLatency() + (unsigned) mXformer.getLatency();
    mSectionDelay.setup (generalSetup(), mSectionLatency);

    mDriveGain.setSlewRate (kDriveRange, kDriveSlope);
    mDriveGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    mOutputGain.setSlewRate (kGainRange, kGainSlope);
    mOutputGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);
    mOutputGain.addBinaryTransform (MRVEasingFloat<double>::toThePowerOf, &mMixShape);
    mInputGain.setSlewRate (kGainRange, kGainSlope);
    mInputGain.addUnaryTransform (MRVEasingFloat<double>::dBToGain);

    if (outputChannels == 2)
    {
        mStereoLinkGain = std::make_unique<MRVEasingFloat<double>> (generalSetup());
        setUpGain (*mStereoLinkGain, kLinkTrimRange, kLinkTrimSlope);
    }

    for (unsigned c = 0; c < channels; ++c)
    {
        mEmphasisBank[c].setCrossfadeRate (kModeBandFadesPerSecond);
        mDeEmphasisBank[c].setCrossfadeRate (kModeBandFadesPerSecond);
    }
    mDriveCurveEQ.mEq->setFadeTime (kDriveCurveFadeMilliseconds);

    const unsigned scratch = std::max (blockSize, mXformer.getOversampledBlockSize());
    mScratch1 = MRVArray<double> (scratch, true);
    mScratch2 = MRVArray<double> (scratch, true);

    for (unsigned c = 0; c < channels; ++c)
        vMRV_vFill (mVuUnity.getChannel (c), 1.0f, blockSize);

    // An HQ latency must be a whole number of host samples: the DSP host
    // delays the oversampled output by the pad before down-sampling it.
    unsigned latency = mSectionLatency;
    if (oversamplingFactor >= 2)
    {
        const unsigned total = getLatencySamples() + latency;
        if (const unsigned pad = MRVLatencySanitizer<float>::extraDelayFor (oversamplingFactor, total); pad > 0)
        {
            // It runs on the output the DSP host hands it: the output channels.
            auto sanitizer = std::make_unique<MRVLatencySanitizer<float>> (
                withChannels (generalSetup(), outputChannels), oversamplingFactor, total);
            sanitizer->reset();
            installLatencySanitizer (std::move (sanitizer));
            latency += pad;
        }
    }
    if (! isLatencySet()) setLatencySamples (latency);

    // The emphasis signal joins the output before the host's pad, so it
    // waits as long as the audio does within the section.
    auto& listenDelay = mEmphasis.listenDelay();
    listenDelay.setup (generalSetup(), mSectionLatency);
    listenDelay.setBaseDelay (mSectionLatency);
}

MRV0067DSP::~MRV0067DSP() = default;

std::unique_ptr<MRVEasingFloat<double>> MRV0067DSP::makeLinkTrim() const
{
    auto trim = std::make_unique<MRVEasingFloat<double>> (generalSetup());
    setUpGain (*trim, kLinkTrimRange, kLinkTrimSlope);
    trim->reset();
    return trim;
}

// --- Lifecycle -----------------------------------------------------------------------------

void MRV0067DSP::reset()
{
    mCapture.clear();
    std::fill (mSlewState.begin(), mSlewState.end(), 1.0);
    // Whatever the section delay still holds would meet a gain that is no
    // longer 0 once the limiter's own delay has refilled.
    mSectionDelay.clear();
    // The drive curve equaliser is in no resetter: its signal state is
    // cleared here and its next curve loads at once.
    mDriveCurveEQ.mEq->reset();
    MRVAbstractDSP::reset();
}

void MRV0067DSP::resetMeters()
{
    mHeldLimiterGR = 0.0f;
    mClipper.resetHeldGainReduction();
    mLoudness.reset();
}

void MRV0067DSP::channelTypesChanged()
{
    const auto& types = getChannelTypes();
    mCentreChannels.clear();
    mLfeChannels.clear();
    const auto count = (unsigned) std::min<std::size_t> (types.size(), mOutputChannels);
    for (unsigned i = 0; i < count; ++i)
    {
        const int code = types[i];
        if (std::find (std::begin (kCentreTypes), std::end (kCentreTypes), code) != std::end (kCentreTypes))
            mCentreChannels.push_back (i);
        else if (code == kLfeType)
            mLfeChannels.push_back (i);
    }

    mCentreLinkGain = mCentreChannels.empty() ? nullptr : makeLinkTrim();
    mLfeLinkGain = mLfeChannels.empty() ? nullptr : makeLinkTrim();
    mClipper.setCentreChannels (mCentreChannels);
    mClipper.setLfeChannels (mLfeChannels);
    mLoudness.setChannelTypes (types);
}
