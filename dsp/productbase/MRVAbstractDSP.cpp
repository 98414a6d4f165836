/*
 * Holds the block-to-block state of a tree of DSPs and carries calls down it. Setters record new
 * values and raise change flags, beginBlock() acts on the playing flags, and endBlock() lowers the
 * flags again, so a flag lives until the next endBlock() unless a later setter call overwrites it.
 * Transport setters, block calls and resets recurse through the children in the order they were
 * added, while parameter values stay in the DSP they were set on. Latency flows the other way,
 * summed from the children up. Nothing here locks, so the calls must not overlap.
 */
#include "dsp/productbase/MRVAbstractDSP.h"

#include <algorithm>

// The host-side size and rate are the given ones divided by the factor: 2048 frames at 192000 Hz
// with factor 4 give 512 frames at 48000 Hz. Factor 0 means no oversampling and skips the
// division. The setup records read mResetter and the host values, so those members must stay
// declared before them. The table needs at least parameterCount entries.
MRVAbstractDSP::MRVAbstractDSP (unsigned blockSize, double sampleRate, unsigned inputChannels, unsigned outputChannels,
                                unsigned sidechainChannels, QWChannelSet inputLayout, QWChannelSet outputLayout,
                                QWChannelSet sidechainLayout, unsigned oversamplingFactor,
                                const ParameterShortInfo* table, unsigned parameterCount, unsigned hostMeterValueCount,
                                unsigned meterIdCount, const ValueMapper& mapperA, const ValueMapper& mapperB)
    : MRVStreamFormat (blockSize, sampleRate, inputChannels, outputChannels, sidechainChannels, inputLayout,
                       outputLayout, sidechainLayout),
      mOversamplingFactor (oversamplingFactor),
      mHostBlockSize (oversamplingFactor != 0 ? blockSize / oversamplingFactor : blockSize),
      mHostSampleRate (oversamplingFactor != 0 ? sampleRate / oversamplingFactor : sampleRate),
      mParameterCount (parameterCount), mMapperA (mapperA), mMapperB (mapperB), mParameterStates (parameterCount),
      mResetter (std::make_shared<MRVResetter>()), mGeneralSetup { blockSize, sampleRate, mResetter,
                                                                   std::max (inputChannels, outputChannels) },
      mInputSetup { blockSize, sampleRate, mResetter, inputChannels }, mMonoSetup { blockSize, sampleRate, mResetter,
                                                                                    1 },
      mStereoSetup { blockSize, sampleRate, mResetter, 2 }, mHostRateSetup { mHostBlockSize, mHostSampleRate, mResetter,
                                                                             std::max (inputChannels, outputChannels) },
      mHostMeterValues (hostMeterValueCount, 0.0f), mMeterMessaging (std::make_shared<MeterMessaging> (meterIdCount)),
      mOversampled (oversamplingFactor != 0)
{
    // Every parameter starts at its default and counts as changed, so the
    // first block applies all of them.
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        auto& s = mParameterStates[i];
        s.value = s.previous = table[i].defaultValue;
        s.changed = true;
    }
}

MRVAbstractDSP::~MRVAbstractDSP()
{
    // Members would go in reverse declaration order, but a vector destroys
    // its elements first to last.
    mLatencySanitizer.reset();
    // pop_back() only releases this DSP's reference; a child that is also held elsewhere lives on.
    while (! mChildren.empty())
        mChildren.pop_back();
}

void MRVAbstractDSP::setLatencySamples (unsigned samples)
{
    // A separate flag marks the call as made, so a latency of 0 also counts as set and blocks
    // later calls.
    if (mLatencySet) return;
    mOwnLatency = samples;
    mLatencySet = true;
}

void MRVAbstractDSP::installLatencySanitizer (std::unique_ptr<MRVLatencySanitizer<float>> sanitizer)
{
    // A sanitizer installed earlier is destroyed here. Its delay is not added to mOwnLatency.
    mLatencySanitizer = std::move (sanitizer);
}

// The child must not be null, since every pass over the children dereferences it. It receives only
// the setter calls made after this one.
void MRVAbstractDSP::addChild (std::shared_ptr<MRVAbstractDSP> child) { mChildren.push_back (std::move (child)); }

void MRVAbstractDSP::reset()
{
    mResetter->resetAll();
    restart();
    forEachChild ([] (MRVAbstractDSP& c) { c.reset(); });
}

unsigned MRVAbstractDSP::getLatencySamplesAlternate() const
{
    unsigned total = mOwnLatency;
    forEachChild ([&total] (const MRVAbstractDSP& c) { total += c.getLatencySamplesAlternate(); });
    return total;
}

unsigned MRVAbstractDSP::getLatencySamples() const
{
    // Latencies add up as for stages in series, without rate conversion: 64 of its own with
    // children of 32 and 16 gives 112.
    unsigned total = mOwnLatency;
    forEachChild ([&total] (const MRVAbstractDSP& c) { total += c.getLatencySamples(); });
    return total;
}

void MRVAbstractDSP::beginBlock()
{
    // Tests the final value too, so a start and stop between two blocks does not restart.
    if (mPlaying.changed && mPlaying.value && ! mNonRealtime) restart();
    forEachChild ([] (MRVAbstractDSP& c) { c.beginBlock(); });
}

void MRVAbstractDSP::endBlock()
{
    for (auto& s : mParameterStates)
    {
        s.changed = s.rose = s.fell = false;
        s.previous = s.value;
    }
    mTempoChanged = false;
    mPlaying.changed = mPlaying.started = mPlaying.stopped = false;
    mPlaying.previous = mPlaying.value;
    forEachChild ([] (MRVAbstractDSP& c) { c.endBlock(); });
}

void MRVAbstractDSP::setParameter (unsigned index, float value, bool applyMapper)
{
    auto& s = mParameterStates[index];
    if (s.value == value) return;
    if (applyMapper)
    {
        value = mMapperA (index, value);
        if (s.value == value) return;
    }
    const float old = s.value;
    s.previous = old;
    s.value = value;
    // Directions accumulate until endBlock(): 0.2 to 0.8 to 0.5 leaves both rose and fell set,
    // with previous at 0.8.
    s.rose |= value > old;
    s.fell |= value < old;
    s.changed = true;
}

void MRVAbstractDSP::setTempoAndPosition (double position, double tempo)
{
    // A NaN never compares equal, so it counts as a change.
    mTempoChanged = ! (tempo == mTempo);
    mPosition = position;
    mTempo = tempo;
    forEachChild ([=] (MRVAbstractDSP& c) { c.setTempoAndPosition (position, tempo); });
}

void MRVAbstractDSP::setPlaying (bool playing)
{
    if (playing != mPlaying.value)
    {
        mPlaying.previous = mPlaying.value;
        mPlaying.value = playing;
        mPlaying.started |= playing && ! mPlaying.previous;
        mPlaying.stopped |= mPlaying.previous && ! playing;
        mPlaying.changed = true;
    }
    // Passed on even when nothing changed here, because a child compares with its own state.
    forEachChild ([=] (MRVAbstractDSP& c) { c.setPlaying (playing); });
}

void MRVAbstractDSP::setTimeInSeconds (double seconds)
{
    storeAndPassOn (mTimeInSeconds, seconds, &MRVAbstractDSP::setTimeInSeconds);
}

void MRVAbstractDSP::setNonRealtime (bool nonRealtime)
{
    storeAndPassOn (mNonRealtime, nonRealtime, &MRVAbstractDSP::setNonRealtime);
}

void MRVAbstractDSP::setFrameRate (int frameRate)
{
    storeAndPassOn (mFrameRate, frameRate, &MRVAbstractDSP::setFrameRate);
}

void MRVAbstractDSP::setWrapperType (int wrapperType)
{
    storeAndPassOn (mWrapperType, wrapperType, &MRVAbstractDSP::setWrapperType);
}

void MRVAbstractDSP::setChannelTypes (const std::vector<int>& channelTypes)
{
    mChannelTypes = channelTypes;
    forEachChild ([this] (MRVAbstractDSP& c) { c.setChannelTypes (mChannelTypes); });
    // Runs after the children are updated, so an override already finds the new types in them.
    channelTypesChanged();
}

void MRVAbstractDSP::copyTransportStateFrom (const MRVAbstractDSP& other)
{
    mFrameRate = other.mFrameRate;
    mPosition = other.mPosition;
    mTempo = other.mTempo;
    mTempoChanged = other.mTempoChanged;
    // Copies the pending flags as well, so a start not yet handled still triggers restart() in
    // this DSP's next beginBlock(). Children are not touched.
    mPlaying = other.mPlaying;
    mTimeInSeconds = other.mTimeInSeconds;
    mChannelTypes = other.mChannelTypes;
    mWrapperType = other.mWrapperType;
    mNonRealtime = other.mNonRealtime;
}
