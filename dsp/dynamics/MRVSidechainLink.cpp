/*
 * Raises the detector envelopes of related channels towards each other, block by block.
 * setChannelGroups sorts the channels into role lists and pairs, through which applyTrims and link
 * find their channels; while the lists are empty, both leave the signal alone. Each linking step
 * fills mLinked from the unchanged envelopes and only then blends it back with that step's amount,
 * so mLinked is scratch that carries nothing from one step to the next. A linked value is a
 * maximum that includes the channel's own level, or a plain copy of it, so no step pulls an
 * envelope down.
 */
#include "dsp/dynamics/MRVSidechainLink.h"

#include "core/vector/vMRV.h"

#include <algorithm>

namespace
{

// Both bounds matter to the steps: 1.3 becomes 1, which selects the exact copy in
// blendTowardsLinked, and -0.2 becomes 0, which skips the step.
template <typename T>
T clampAmount (T a)
{
    return std::clamp (a, (T) 0, (T) 1);
}

} // namespace

// mLinked is sized by the setup, so n in link() must not exceed its block size. The trims stay
// null until setChannelGroups makes them.
template <typename T>
MRVSidechainLink<T>::MRVSidechainLink (const MRVAudioSetup& setup)
    : MRVAudioBaseM (setup), mSetup (setup), mLinked (setup.channelCount, setup.blockSize)
{}

template <typename T>
std::unique_ptr<MRVEasingFloat<T>> MRVSidechainLink<T>::makeTrim() const
{
    auto trim = std::make_unique<MRVEasingFloat<T>> (mSetup);
    trim->setSlewRate ((T) 24, (T) 160);
    trim->addUnaryTransform (MRVEasingFloat<T>::dBToGain);
    trim->process (1); // the transform applies to the value held from the start: 0 dB, a gain of 1
    return trim;
}

namespace
{

bool hasGroup (const MRVChannelGroups& record, int group)
{
    return std::find (record.groups.begin(), record.groups.end(), group) != record.groups.end();
}

// The groups of the channel on the other side: left and right swapped.
std::vector<int> mirrored (std::vector<int> groups)
{
    // Only leftSide entries are replaced and the order is kept: { leftSide, back } gives {
    // rightSide, back }. The caller passes only records that contain leftSide.
    for (int& g : groups)
        if (g == MRVLinkGroup::leftSide)
            g = MRVLinkGroup::rightSide;
    return groups;
}

} // namespace

template <typename T>
void MRVSidechainLink<T>::setChannelGroups (std::vector<MRVChannelGroups> records)
{
    // A record's position is its channel index. The lists are emptied so that a second call does
    // not append to the old layout.
    mChannelGroups = std::move (records);
    mLfeChannels.clear();
    mCentreChannels.clear();
    mStereoPairs.clear();
    mLeftChannels.clear();
    mRightChannels.clear();

    for (unsigned i = 0; i < mChannelGroups.size(); ++i)
    {
        const MRVChannelGroups& record = mChannelGroups[i];
        // The first match decides, so the order of the tests matters: a channel with leftSide and
        // back joins the left list alone, and only one with back but no side reaches the last
        // branch. A channel with none of these groups joins no list, yet linkLfe still includes
        // it.
        if (hasGroup (record, MRVLinkGroup::centre))
            mCentreChannels.push_back (i);
        else if (hasGroup (record, MRVLinkGroup::lfe))
            mLfeChannels.push_back (i);
        else if (hasGroup (record, MRVLinkGroup::leftSide))
        {
            mLeftChannels.push_back (i);
            const std::vector<int> partner = mirrored (record.groups);
            // Groups are compared element by element, so a partner must name them in the same
            // order. The search covers the whole layout because the right channel may come before
            // the left one.
            for (unsigned j = 0; j < mChannelGroups.size(); ++j)
                if (mChannelGroups[j].groups == partner && mChannelGroups[j].pairIndex == record.pairIndex)
                {
                    if (j != i) mStereoPairs.push_back ({ i, j });
                    break;
                }
        }
        else if (hasGroup (record, MRVLinkGroup::rightSide))
            mRightChannels.push_back (i);
        else if (hasGroup (record, MRVLinkGroup::back))
        {
            mLeftChannels.push_back (i);
            mRightChannels.push_back (i);
        }
    }

    if (mLfeChannels.size() == 1) mLfeTrim = makeTrim();
    if (mCentreChannels.size() == 1) mCentreTrim = makeTrim();
}

template <typename T>
void MRVSidechainLink<T>::setPairAmount (T amount)
{
    mPairAmount = clampAmount (amount);
}

template <typename T>
void MRVSidechainLink<T>::setFrontBackAmount (T amount)
{
    mFrontBackAmount = clampAmount (amount);
}

template <typename T>
void MRVSidechainLink<T>::setCentreAmount (T amount)
{
    mCentreAmount = clampAmount (amount);
}

template <typename T>
void MRVSidechainLink<T>::setLfeAmount (T amount)
{
    mLfeAmount = clampAmount (amount);
}

template <typename T>
void MRVSidechainLink<T>::setLfeTrimDb (T dB)
{
    if (mLfeTrim) mLfeTrim->setTarget (dB, (T) 0.25);
}

template <typename T>
void MRVSidechainLink<T>::setCentreTrimDb (T dB)
{
    if (mCentreTrim) mCentreTrim->setTarget (dB, (T) 0.25);
}

template <typename T>
void MRVSidechainLink<T>::applyTrims (MRVAudioBuffer<T>& detector, unsigned n)
{
    const unsigned channels = std::min (mChannelCount, detector.getNumChannels());
    // The count is tested again because a trim from an earlier layout survives a change to none or
    // several LFE channels, and index 0 needs a filled list.
    if (mLfeChannels.size() == 1 && mLfeTrim)
    {
        // The trim advances even when the buffer lacks the channel, so its smoothing keeps pace
        // with the blocks.
        mLfeTrim->process (n);
        if (valid (mLfeChannels[0], channels)) mLfeTrim->multiply (detector.getChannel (mLfeChannels[0]), n);
    }
    if (mCentreChannels.size() == 1 && mCentreTrim)
    {
        mCentreTrim->process (n);
        if (valid (mCentreChannels[0], channels)) mCentreTrim->multiply (detector.getChannel (mCentreChannels[0]), n);
    }
}

// The steps return early at amount 0, so amount is above 0 here. With 0.3 in the envelope, 0.7 in
// mLinked and an amount of 0.5, the result is 0.3 + 0.5·0.4 = 0.5.
template <typename T>
void MRVSidechainLink<T>::blendTowardsLinked (MRVAudioBuffer<T>& envelopes, unsigned c, T amount, unsigned n)
{
    // Fully linked is the linked envelope itself, not w + (l − w), which can
    // miss it by a rounding step.
    if (amount >= (T) 1)
        vMRV_vCopy (mLinked.getChannel (c), envelopes.getChannel (c), n);
    else
        vMRV_vsCrossfade (mLinked.getChannel (c), envelopes.getChannel (c), amount, envelopes.getChannel (c), n);
}

template <typename T>
void MRVSidechainLink<T>::linkLfe (MRVAudioBuffer<T>& e, unsigned channels, unsigned n)
{
    if (mLfeChannels.size() != 1 || mLfeAmount <= 0 || ! valid (mLfeChannels[0], channels)) return;
    const unsigned lfe = mLfeChannels[0];
    // Starts the maximum that the loop gathers in the LFE's slot. The envelopes stay untouched
    // until the blend, so every channel meets the original LFE: LFE 0.5, L 0.8 and R 0.3 become
    // 0.8, 0.8 and 0.5.
    vMRV_vCopy (e.getChannel (lfe), mLinked.getChannel (lfe), n);
    for (unsigned c = 0; c < channels; ++c)
    {
        if (c == lfe) continue;
        vMRV_vMax (e.getChannel (c), e.getChannel (lfe), mLinked.getChannel (c), n);
        vMRV_vMax (mLinked.getChannel (c), mLinked.getChannel (lfe), mLinked.getChannel (lfe), n);
    }
    for (unsigned c = 0; c < channels; ++c)
        blendTowardsLinked (e, c, mLfeAmount, n);
}

template <typename T>
void MRVSidechainLink<T>::linkPairs (MRVAudioBuffer<T>& e, unsigned channels, unsigned n)
{
    if (mStereoPairs.empty() || mPairAmount <= 0) return;
    // With this copy, channels without a partner blend with themselves and keep their level.
    for (unsigned c = 0; c < channels; ++c)
        vMRV_vCopy (e.getChannel (c), mLinked.getChannel (c), n);
    for (const auto& [l, r] : mStereoPairs)
    {
        if (! valid (l, channels) || ! valid (r, channels)) continue;
        vMRV_vMax (e.getChannel (l), e.getChannel (r), mLinked.getChannel (l), n);
        vMRV_vCopy (mLinked.getChannel (l), mLinked.getChannel (r), n);
    }
    for (unsigned c = 0; c < channels; ++c)
        blendTowardsLinked (e, c, mPairAmount, n);
}

template <typename T>
void MRVSidechainLink<T>::linkCentre (MRVAudioBuffer<T>& e, unsigned channels, unsigned n)
{
    if (mCentreChannels.size() != 1 || mCentreAmount <= 0 || mLeftChannels.empty() || mRightChannels.empty()) return;
    const unsigned k = mCentreChannels[0], g1 = mLeftChannels[0], g2 = mRightChannels[0];
    if (! valid (k, channels) || ! valid (g1, channels) || ! valid (g2, channels)) return;
    for (unsigned c = 0; c < channels; ++c)
        vMRV_vCopy (e.getChannel (c), mLinked.getChannel (c), n);
    vMRV_vMax (e.getChannel (g1), e.getChannel (k), mLinked.getChannel (g1), n);
    vMRV_vMax (e.getChannel (g2), e.getChannel (k), mLinked.getChannel (g2), n);
    // The centre's own level is already in both operands: L 0.2, R 0.6 and centre 0.4 become 0.4,
    // 0.6 and 0.6.
    vMRV_vMax (mLinked.getChannel (g1), mLinked.getChannel (g2), mLinked.getChannel (k), n);
    for (unsigned c = 0; c < channels; ++c)
        blendTowardsLinked (e, c, mCentreAmount, n);
}

template <typename T>
void MRVSidechainLink<T>::linkFrontBack (MRVAudioBuffer<T>& e, unsigned channels, unsigned n)
{
    if (mLeftChannels.empty() || mRightChannels.empty() || mFrontBackAmount <= 0) return;
    for (unsigned c = 0; c < channels; ++c)
        vMRV_vCopy (e.getChannel (c), mLinked.getChannel (c), n);
    for (const auto* side : { &mLeftChannels, &mRightChannels })
    {
        if (side->size() < 2) continue;
        const unsigned first = side->front();
        if (! valid (first, channels)) continue;
        // One loop gathers the maximum in the first channel's slot, the next hands it out; merged,
        // earlier channels would get a partial maximum. Levels 0.3, 0.7 and 0.5 all become 0.7.
        for (std::size_t i = 1; i < side->size(); ++i)
            if (valid ((*side)[i], channels))
                vMRV_vMax (e.getChannel ((*side)[i]), mLinked.getChannel (first), mLinked.getChannel (first), n);
        for (std::size_t i = 1; i < side->size(); ++i)
            if (valid ((*side)[i], channels))
                vMRV_vCopy (mLinked.getChannel (first), mLinked.getChannel ((*side)[i]), n);
    }
    for (unsigned c = 0; c < channels; ++c)
        blendTowardsLinked (e, c, mFrontBackAmount, n);
}

template <typename T>
void MRVSidechainLink<T>::link (MRVAudioBuffer<T>& envelopes, unsigned n)
{
    const unsigned channels = std::min (mChannelCount, envelopes.getNumChannels());
    if (n == 0 || channels == 0) return;
    // The order shapes the result. If only the left back channel is at 0.9, the rest at 0, and all
    // amounts but the LFE's are 1, the pair step lifts the right back channel, the centre step
    // still sees silent fronts, and the last step lifts the fronts to 0.9 while the centre stays
    // at 0.
    linkLfe (envelopes, channels, n);
    linkPairs (envelopes, channels, n);
    linkCentre (envelopes, channels, n);
    linkFrontBack (envelopes, channels, n);
}

template class MRVSidechainLink<double>;
