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

// The Sat Slew shelf runs twice, each time a low shelf and a broadband lift.
constexpr unsigned kSlewShelfSections = 4;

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
      mSection ({ .general = generalSetup(),
                  .hostRate = hostRateSetup(),
                  .outputChannels = numOutputs,
                  .oversamplingFactor = oversamplingFactor,
                  .rateDivisor = MRVRateDivisor::wholeMultiples,
                  .shelfSections = kSlewShelfSections }),
      mComp (generalSetup(), oversamplingFactor, &getParameterStates()), mSilentSidechain (1, blockSize),
      mUnityGain (1, blockSize)
{
    // The clip curve stays bypassed (gain 1) until a mode is applied.
    mSection.mXformer.mCurveFade.jumpTo (MRVSoftClip::curveStateOf (defaultSoftClipMode));

    vMRV_vFill (mUnityGain.getChannel (0), 1.0, blockSize);

    computeLatency();

    // Sidechain Listen hears the filtered sidechain delayed as long as the
    // processed signal is when the two meet: the compressor's and the
    // section's latency. The HQ pad comes after, on both alike.
    const unsigned listenLatency = mComp.getLatencySamples() + mSection.mSectionLatency;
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
    unsigned total = mComp.getLatencySamples() + mSection.mSectionLatency;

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

// ---- Channel types ------------------------------------------------------------

void MRV0066DSP::channelTypesChanged()
{
    const std::vector<MRVChannelGroups> records = channelGroupsOf (getChannelTypes());
    mComp.link().setChannelGroups (records);

    // The section's own lists: a channel of both kinds counts as centre.
    // Types beyond the channels the DSP has take no part. Built afresh, so
    // that types handed over twice do not list a channel twice (its trim
    // would then apply twice).
    MRVSoftClipSectionState& s = mSection;
    s.mCentreChannels.clear();
    s.mLfeChannels.clear();
    const unsigned channels = s.mWorkBuffer.getNumChannels();
    for (unsigned i = 0; i < records.size() && i < channels; ++i)
    {
        if (hasGroup (records[i], MRVLinkGroup::centre))
            s.mCentreChannels.push_back (i);
        else if (hasGroup (records[i], MRVLinkGroup::lfe))
            s.mLfeChannels.push_back (i);
    }
    if (! s.mCentreChannels.empty())
    {
        s.mCentreLinkTrim = s.makeLinkTrim();
        s.mLimiter.setCentreChannels (s.mCentreChannels);
    }
    if (! s.mLfeChannels.empty())
    {
        s.mLfeLinkTrim = s.makeLinkTrim();
        s.mLimiter.setLfeChannels (s.mLfeChannels);
    }

    s.mLoudness.setChannelTypes (getChannelTypes());
}

// ---- Lifecycle ------------------------------------------------------------------

void MRV0066DSP::reset()
{
    mSection.reset();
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
    mSection.resetMeters();
    mComp.resetMeters();
    // The makeup suggestion's levels as well: their held part falls back
    // over tens of seconds, and until it reaches the floor the meters
    // would go on receiving the loss of the music that stopped.
    mComp.inputLevel().clear();
    mComp.compressedLevel().clear();
}
