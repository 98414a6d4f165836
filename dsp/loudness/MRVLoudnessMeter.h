#pragma once

#include "core/vector/MRVArray.h"
#include "core/vector/biquad/vMRV_biquad.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/loudness/MRVLoudnessHistogram.h"

#include <array>
#include <cstdint>
#include <vector>

// Loudness of multichannel audio after ITU-R BS.1770 and EBU Tech 3341/3342:
// K-weighting (a +4 dB high shelf at 1.5 kHz and a 38 Hz high-pass), mean
// squares over 100 ms sub-blocks, momentary (400 ms) and short-term (3 s)
// loudness every 100 ms, gated integrated loudness, and the loudness range.
//
// Sums over channels weigh each channel by the position of its type
// (MRVChannelPositions): 1.41 for a loudspeaker 60° to 120° to the side at
// ear height, 0 for an LFE channel, 1 for the others. Until the channel
// types are known, channels 0 … 2 weigh 1 and every later one 1.41.
//
// Integrated loudness and loudness range cover the whole programme since
// the last reset, however long, in a fixed amount of memory (a histogram of
// block loudness each, MRVLoudnessHistogram). Integrated loudness: of the
// momentary blocks louder than −70 LUFS, those above 0.1·μ (10 LU below their
// mean power μ), averaged. Loudness range: of the short-term values louder
// than −70 LUFS, those at most 20 LU below their power mean; the range is
// their 95th minus their 10th percentile. No value from below either gate
// ever enters it, and until one passes both the range is not valid.
//
// The momentary and short-term windows are whole 100 ms sub-blocks: each
// sub-block's mean square is taken once as it completes and kept in a short
// history per channel, so the meter holds no window of audio. Every result
// is the same to the bit however the audio is cut into calls.
//
// Which results are computed is chosen per product when the meter is built.
// Everything is allocated by the constructor; process and reset allocate
// nothing, take no lock and run on the audio thread.
class MRVLoudnessMeter
{
public:
    enum Kind : int
    {
        relativeLongTerm = 0, // integrated loudness + 23 (LU against −23 LUFS)
        longTerm = 1,         // integrated loudness, LUFS
        momentary = 2,        // LUFS
        maxMomentary = 3,
        shortTerm = 4,
        maxShortTerm = 5,
        loudnessRange = 6, // LU
        kindCount = 7
    };

    static constexpr double kAbsoluteGate = -70.0; // LUFS
    static constexpr unsigned kReadoutCount = 12;

    // The weight of a channel in the loudness sum, by its channel-type code
    // (MRVChannelType): by the position of its loudspeaker, as
    // loudnessWeightOf gives it.
    static double weightForChannelType (int code);

    // Measures `channels` channels at the setup's rate in blocks of up to the
    // setup's block size (longer calls are split). enabledKinds lists the
    // results wanted; the others are never computed.
    MRVLoudnessMeter (unsigned channels, const MRVAudioSetup& hostSetup, const std::vector<int>& enabledKinds);

    MRVLoudnessMeter (const MRVLoudnessMeter&) = delete;
    MRVLoudnessMeter& operator= (const MRVLoudnessMeter&) = delete;

    // One type code per channel, in channel order; channels without a code
    // keep their weight by position. Allocates nothing.
    void setChannelTypes (const std::vector<int>& types);

    // Measures the first n frames. Channel c of the meter reads channel c of
    // the block (a one-channel block feeds every channel); channels that the
    // block does not have are silent.
    void process (const MRVAudioBuffer<double>& block, unsigned n);

    // Back to the state after construction: filters, histories, gates,
    // summary and every result cleared and invalid. The weights stay.
    void reset();

    bool isEnabled (int kind) const { return kind >= 0 && kind < kindCount && mEnabled[(unsigned) kind]; }
    const std::vector<int>& enabledKinds() const { return mEnabledKinds; }
    bool isValid (int kind) const { return kind >= 0 && kind < kindCount && mValid[(unsigned) kind]; }
    // The latest value of a result; 0 while it is not valid.
    float getValue (int kind) const { return isValid (kind) ? mValue[(unsigned) kind] : 0.0f; }

    // The readout array that both products push: [0] the given held limiter
    // gain reduction, [1] integrated loudness to 0.1 LUFS (−inf while not
    // valid or not above −70), [2] loudness range to 0.1 LU (0 while not
    // valid), [3] … [11] 0. Writes min(count, 12) values.
    void fillReadouts (float heldLimiterGainReduction, float* out, unsigned count) const;

    // x to the nearest multiple of 0.1, halves away from zero, in single
    // precision as the readouts show it; −0 becomes +0.
    static float roundToTenth (float x);

    unsigned getNumChannels() const { return mChannels; }
    double getSampleRate() const { return mSampleRate; }
    unsigned getHopLength() const { return mHopLength; }
    unsigned getMomentaryLength() const { return mMomentaryLength; }
    unsigned getShortTermLength() const { return mShortTermLength; }
    double getWeight (unsigned channel) const { return mWeights[channel]; }

private:
    void measure (const MRVAudioBuffer<double>& block, unsigned offset, unsigned n);
    void completeSubBlock();
    double weightedPower (unsigned subBlocks) const;
    void gateMomentary (double power);
    void addToRange (double shortTermPower);
    void setResult (int kind, double value);

    unsigned mChannels;
    double mSampleRate;
    unsigned mBlockSize;
    std::array<bool, kindCount> mEnabled {};
    std::vector<int> mEnabledKinds;
    bool mNeedsMomentary;
    bool mNeedsShortTerm;
    unsigned mShortTermLength;
    unsigned mMomentaryLength;
    unsigned mHopLength;
    unsigned mMomentaryBlocks; // sub-blocks per momentary window
    unsigned mShortTermBlocks; // sub-blocks per short-term window
    unsigned mHistoryLength;   // sub-block means kept per channel
    std::vector<double> mWeights;

    MRVAudioBuffer<float> mKWeighted;
    std::vector<vMRV_biquad::Vectorized<float>> mKWeighting;

    // The sub-block being gathered and the means of the latest ones. Its
    // squares go into a few interleaved sums per channel (why: addSquares).
    unsigned mSubBlockFill = 0;
    std::vector<double> mSubBlockSums;
    std::vector<double> mSubBlockMeans; // mHistoryLength per channel, a ring
    unsigned mHistoryHead = 0;          // where the next mean goes
    std::uint64_t mSubBlocks = 0;       // completed since reset

    // Every momentary block above the absolute gate (integrated loudness)
    // and every short-term one (loudness range) since the last reset.
    MRVLoudnessHistogram mGatedMomentary;
    MRVLoudnessHistogram mGatedShortTerm;

    std::array<float, kindCount> mValue {};
    std::array<bool, kindCount> mValid {};
};
