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

// The saturation shelf: a low shelf and the broadband lift.
constexpr unsigned kShelfSections = 2;

// Channel type codes of the output channels that form link groups.
constexpr int kCentreTypes[] = { 3, 14, 17 }; // centre, top front centre, top rear centre
constexpr int kLfeType = 4;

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
      mSection ({ .general = generalSetup(),
                  .hostRate = hostRateSetup(),
                  .outputChannels = outputChannels,
                  .oversamplingFactor = oversamplingFactor,
                  .rateDivisor = MRVRateDivisor::logarithmic,
                  .shelfSections = kShelfSections }),
      mEmphasis (generalSetup()), mOutputChannels (outputChannels), mNoSidechain (0, 0),
      mVuUnity (generalSetup().channelCount, blockSize)
{
    const unsigned channels = generalSetup().channelCount;
    for (unsigned c = 0; c < channels; ++c)
        vMRV_vFill (mVuUnity.getChannel (c), 1.0f, blockSize);

    // An HQ latency must be a whole number of host samples: the DSP host
    // delays the oversampled output by the pad before down-sampling it.
    const unsigned sectionLatency = mSection.mSectionLatency;
    unsigned latency = sectionLatency;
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
    listenDelay.setup (generalSetup(), sectionLatency);
    listenDelay.setBaseDelay (sectionLatency);
}

MRV0067DSP::~MRV0067DSP() = default;

// --- Lifecycle -----------------------------------------------------------------------------

void MRV0067DSP::reset()
{
    mSection.reset();
    MRVAbstractDSP::reset();
}

void MRV0067DSP::resetMeters()
{
    mSection.resetMeters();
    mSection.mLimiter.resetHeldGainReduction();
}

void MRV0067DSP::channelTypesChanged()
{
    const auto& types = getChannelTypes();
    MRVSoftClipSectionState& s = mSection;
    s.mCentreChannels.clear();
    s.mLfeChannels.clear();
    const auto count = (unsigned) std::min<std::size_t> (types.size(), mOutputChannels);
    for (unsigned i = 0; i < count; ++i)
    {
        const int code = types[i];
        if (std::find (std::begin (kCentreTypes), std::end (kCentreTypes), code) != std::end (kCentreTypes))
            s.mCentreChannels.push_back (i);
        else if (code == kLfeType)
            s.mLfeChannels.push_back (i);
    }

    // A new trim takes its first setting at once.
    auto makeTrim = [&s] {
        auto trim = s.makeLinkTrim();
        trim->reset();
        return trim;
    };
    s.mCentreLinkTrim = s.mCentreChannels.empty() ? nullptr : makeTrim();
    s.mLfeLinkTrim = s.mLfeChannels.empty() ? nullptr : makeTrim();
    s.mLimiter.setCentreChannels (s.mCentreChannels);
    s.mLimiter.setLfeChannels (s.mLfeChannels);
    s.mLoudness.setChannelTypes (types);
}
