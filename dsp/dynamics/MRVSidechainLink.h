#pragma once

#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/dynamics/MRVChannelGroups.h"
#include "dsp/smoothing/MRVEasingFloat.h"

#include <memory>
#include <utility>
#include <vector>

// Couples the detector envelopes of a multichannel dynamics stage, so that
// related channels are compressed alike and the image does not wander. Each
// envelope is pulled towards the maximum of its partners in four steps, each
// with its own amount from 0 (independent) to 1 (fully linked), each working
// on the result of the one before:
//   1. LFE: every channel follows at least the LFE, the LFE the loudest one;
//   2. left/right pairs: both follow the louder of the pair;
//   3. centre: the front left and right channels follow at least the centre,
//      the centre the louder of them;
//   4. front/back: on each side, the front channel follows the loudest of its
//      side and the other channels of the side follow it.
// A blend by a means X + a·(linked − X), element by element.
//
// Before the envelope detector the LFE and centre detectors can be trimmed
// by their own smoothed gains, which exist only when the layout has exactly
// one channel of the kind.
//
// The channel lists and trims are filled from the output channels' link
// groups (setChannelGroups) before the first block, off the audio thread;
// the block operations only read them, take no lock and allocate nothing.
// Channel indices at or beyond the channel count are ignored.
template <typename T>
class MRVSidechainLink : public MRVAudioBaseM
{
public:
    using Pair = std::pair<unsigned, unsigned>;

    explicit MRVSidechainLink (const MRVAudioSetup& setup);

    MRVSidechainLink (const MRVSidechainLink&) = delete;
    MRVSidechainLink& operator= (const MRVSidechainLink&) = delete;

    // A trim for the LFE or centre detector on this link's setup: span 24,
    // at most 160 dB per second, target in dB, output as a gain. Holds 0 dB
    // until its first target.
    std::unique_ptr<MRVEasingFloat<T>> makeTrim() const;

    // Link amounts, 0 … 1 (values outside are clamped).
    void setPairAmount (T amount);
    void setFrontBackAmount (T amount);
    void setCentreAmount (T amount);
    void setLfeAmount (T amount);
    // Trim targets in dB; ignored while the trim does not exist.
    void setLfeTrimDb (T dB);
    void setCentreTrimDb (T dB);

    // Advances the existing trims by n and applies them to their channel of
    // the detector signal, in place.
    void applyTrims (MRVAudioBuffer<T>& detector, unsigned n);

    // Links the first n frames of the envelopes in place. Steps whose amount
    // is 0 or whose channels are missing are skipped.
    void link (MRVAudioBuffer<T>& envelopes, unsigned n);

    // Takes the output channels' records and derives, in channel order:
    // the centre and LFE lists (a channel of both kinds counts as centre),
    // the left and right lists (a back-only channel such as Cs joins both),
    // and the stereo pairs, each left channel with the first right channel
    // of mirrored groups and the same pair index. An LFE or centre trim is
    // made anew when exactly one channel has that role; with none or several
    // an existing trim stays. Allocates: while the owning DSP is built.
    void setChannelGroups (std::vector<MRVChannelGroups> records);

    const MRVAudioSetup& setup() const { return mSetup; }

    // Filled by the channel-type mapping, read by the block operations.
    std::vector<MRVChannelGroups>& channelGroups() { return mChannelGroups; }
    std::vector<unsigned>& lfeChannels() { return mLfeChannels; }
    std::vector<unsigned>& centreChannels() { return mCentreChannels; }
    std::vector<Pair>& stereoPairs() { return mStereoPairs; }
    // The first entry of each side is the channel that the centre links to.
    std::vector<unsigned>& leftChannels() { return mLeftChannels; }
    std::vector<unsigned>& rightChannels() { return mRightChannels; }
    std::unique_ptr<MRVEasingFloat<T>>& lfeTrim() { return mLfeTrim; }
    std::unique_ptr<MRVEasingFloat<T>>& centreTrim() { return mCentreTrim; }

    T getPairAmount() const { return mPairAmount; }
    T getFrontBackAmount() const { return mFrontBackAmount; }
    T getCentreAmount() const { return mCentreAmount; }
    T getLfeAmount() const { return mLfeAmount; }

private:
    bool valid (unsigned c, unsigned channels) const { return c < channels; }
    void blendTowardsLinked (MRVAudioBuffer<T>& envelopes, unsigned c, T amount, unsigned n);
    void linkLfe (MRVAudioBuffer<T>& e, unsigned channels, unsigned n);
    void linkPairs (MRVAudioBuffer<T>& e, unsigned channels, unsigned n);
    void linkCentre (MRVAudioBuffer<T>& e, unsigned channels, unsigned n);
    void linkFrontBack (MRVAudioBuffer<T>& e, unsigned channels, unsigned n);

    MRVAudioSetup mSetup;
    std::vector<MRVChannelGroups> mChannelGroups;
    MRVAudioBuffer<T> mLinked; // the fully linked envelopes of the current step
    std::unique_ptr<MRVEasingFloat<T>> mLfeTrim;
    std::unique_ptr<MRVEasingFloat<T>> mCentreTrim;
    std::vector<unsigned> mLfeChannels;
    std::vector<unsigned> mCentreChannels;
    std::vector<Pair> mStereoPairs;
    std::vector<unsigned> mLeftChannels;
    std::vector<unsigned> mRightChannels;
    T mLfeAmount = 0;
    T mCentreAmount = 0;
    T mPairAmount = 0;
    T mFrontBackAmount = 0;
};

extern template class MRVSidechainLink<double>;
