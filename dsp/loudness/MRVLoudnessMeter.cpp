#include "dsp/loudness/MRVLoudnessMeter.h"

#include "core/vector/vMRV.h"
#include "dsp/loudness/MRVChannelPositions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

unsigned nearestSamples (double seconds, double rate)
{
    return (unsigned) std::round (seconds * rate); // halves away from zero
}

double loudnessOf (double power) { return MRVLoudnessHistogram::loudnessOf (power); }

// The interleaved sums of a sub-block's squares, per channel.
constexpr unsigned kLanes = 4;

// Adds the squares of x[0 … n) to a sub-block's running sums, the samples
// being those from position `at` of the sub-block on: sample k of the
// sub-block goes into sums[k % kLanes]. Each lane thus takes the same
// squares in the same order however the sub-block is cut into calls, and
// its sum comes out to the bit the same; a sum per call, rounded, then
// added, differs in its last bits with every cut, and so did every result
// with the host's block size. Double precision: the square of a float is
// exact in it.
void addSquares (const float* x, unsigned n, unsigned at, double* sums)
{
    unsigned i = 0;
    for (; i < n && (at + i) % kLanes != 0; ++i)
        sums[(at + i) % kLanes] += (double) x[i] * (double) x[i];
    for (; i + kLanes <= n; i += kLanes)
        for (unsigned lane = 0; lane < kLanes; ++lane)
            sums[lane] += (double) x[i + lane] * (double) x[i + lane];
    for (; i < n; ++i)
        sums[(at + i) % kLanes] += (double) x[i] * (double) x[i];
}

// The two K-weighting sections at fs, five coefficients each (b0, b1, b2,
// a1, a2), normalised by a0: a high shelf of +4 dB around 1.5 kHz and a
// second-order high-pass at 38.1 Hz with a gain of +0.032 dB.
void kWeightingCoefficients (double fs, double* out)
{
    const double A = 1.2589254117941673;
    const double w1 = 9429.708229593432 / fs;
    const double c1 = std::cos (w1);
    const double k = 1.5867737153067336 * std::sin (w1);
    const double a0 = (A + 1) - (A - 1) * c1 + k;
    out[0] = A * ((A + 1) + (A - 1) * c1 + k) / a0;
    out[1] = -2 * A * ((A - 1) + (A + 1) * c1) / a0;
    out[2] = A * ((A + 1) + (A - 1) * c1 - k) / a0;
    out[3] = 2 * ((A - 1) - (A + 1) * c1) / a0;
    out[4] = ((A + 1) - (A - 1) * c1 - k) / a0;

    const double w2 = 239.6107310591773 / fs;
    const double c2 = std::cos (w2);
    const double alpha = std::sin (w2) / 1.000672970197682;
    const double G = 1.003713542945104;
    const double b0 = 1 + alpha;
    out[5] = G * (1 + c2) / 2 / b0;
    out[6] = -G * (1 + c2) / b0;
    out[7] = G * (1 + c2) / 2 / b0;
    out[8] = -2 * c2 / b0;
    out[9] = (1 - alpha) / b0;
}

} // namespace

double MRVLoudnessMeter::weightForChannelType (int code) { return loudnessWeightOf (code); }

MRVLoudnessMeter::MRVLoudnessMeter (unsigned channels, const MRVAudioSetup& hostSetup,
                                    const std::vector<int>& enabledKinds)
    : mChannels (channels), mSampleRate (hostSetup.sampleRate), mBlockSize (std::max (1u, hostSetup.blockSize)),
      mShortTermLength (nearestSamples (3.0, hostSetup.sampleRate)),
      mMomentaryLength (nearestSamples (0.4, hostSetup.sampleRate)),
      mHopLength (std::max (1u, nearestSamples (0.1, hostSetup.sampleRate))), mWeights (channels),
      mKWeighted (channels, std::max (1u, hostSetup.blockSize)), mSubBlockSums ((std::size_t) channels * kLanes)
{
    for (int kind : enabledKinds)
        if (kind >= 0 && kind < kindCount) mEnabled[(unsigned) kind] = true;
    for (int kind = 0; kind < kindCount; ++kind)
        if (mEnabled[(unsigned) kind]) mEnabledKinds.push_back (kind);
    mNeedsMomentary = mEnabled[relativeLongTerm] || mEnabled[longTerm] || mEnabled[momentary] || mEnabled[maxMomentary];
    mNeedsShortTerm = mEnabled[shortTerm] || mEnabled[maxShortTerm] || mEnabled[loudnessRange];

    mMomentaryBlocks = std::max (1u, (mMomentaryLength + mHopLength - 1) / mHopLength);
    mShortTermBlocks = std::max (1u, (mShortTermLength + mHopLength - 1) / mHopLength);
    mHistoryLength = std::max (mNeedsMomentary ? mMomentaryBlocks : 1u, mNeedsShortTerm ? mShortTermBlocks : 1u);
    mSubBlockMeans.assign ((std::size_t) mHistoryLength * channels, 0.0);

    for (unsigned c = 0; c < channels; ++c)
        mWeights[c] = c < 3 ? 1.0 : 1.41;

    double coefficients[10];
    kWeightingCoefficients (mSampleRate, coefficients);
    mKWeighting.reserve (channels);
    for (unsigned c = 0; c < channels; ++c)
    {
        mKWeighting.emplace_back (2u);
        mKWeighting.back().setCoefficients (2, coefficients);
    }
    reset();
}

void MRVLoudnessMeter::setChannelTypes (const std::vector<int>& types)
{
    for (unsigned c = 0; c < mChannels; ++c)
        mWeights[c] = c < types.size() ? weightForChannelType (types[c]) : (c < 3 ? 1.0 : 1.41);
}

void MRVLoudnessMeter::reset()
{
    for (auto& filter : mKWeighting)
        filter.clear();
    mSubBlockFill = 0;
    std::fill (mSubBlockSums.begin(), mSubBlockSums.end(), 0.0);
    std::fill (mSubBlockMeans.begin(), mSubBlockMeans.end(), 0.0);
    mHistoryHead = 0;
    mSubBlocks = 0;

    mGatedMomentary.clear();
    mGatedShortTerm.clear();

    mValue.fill (0.0f);
    mValid.fill (false);
}

void MRVLoudnessMeter::process (const MRVAudioBuffer<double>& block, unsigned n)
{
    if (! mNeedsMomentary && ! mNeedsShortTerm) return;
    for (unsigned offset = 0; offset < n; offset += mBlockSize)
        measure (block, offset, std::min (mBlockSize, n - offset));
}

void MRVLoudnessMeter::measure (const MRVAudioBuffer<double>& block, unsigned offset, unsigned n)
{
    for (unsigned c = 0; c < mChannels; ++c)
    {
        float* k = mKWeighted.getChannel (c);
        const int s = sourceChannelFor (c, block.getNumChannels(), mChannels);
        if (s < 0)
            vMRV_vClr (k, n);
        else
            vMRV_vCopy (block.getChannel ((unsigned) s) + offset, k, n);
    }
    // Channel pairs side by side (the same bits as one at a time).
    {
        unsigned c = 0;
        for (; c + 1 < mChannels; c += 2)
            vMRV_biquad::Biquad<float>::processPair (mKWeighting[c], mKWeighted.getChannel (c), mKWeighting[c + 1],
                                                     mKWeighted.getChannel (c + 1), n);
        if (c < mChannels) mKWeighting[c].process (mKWeighted.getChannel (c), n);
    }

    // Sum the squares sub-block by sub-block; a sub-block may span calls.
    for (unsigned position = 0; position < n;)
    {
        const unsigned take = std::min (n - position, mHopLength - mSubBlockFill);
        for (unsigned c = 0; c < mChannels; ++c)
            if (mWeights[c] != 0.0)
                addSquares (mKWeighted.getChannel (c) + position, take, mSubBlockFill,
                            mSubBlockSums.data() + (std::size_t) c * kLanes);
        position += take;
        mSubBlockFill += take;
        if (mSubBlockFill == mHopLength) completeSubBlock();
    }
}

double MRVLoudnessMeter::weightedPower (unsigned subBlocks) const
{
    // The newest `subBlocks` means of every channel, averaged, weighted, summed.
    double z = 0.0;
    for (unsigned c = 0; c < mChannels; ++c)
    {
        if (mWeights[c] == 0.0) continue;
        const double* history = mSubBlockMeans.data() + (std::size_t) c * mHistoryLength;
        double sum = 0.0;
        for (unsigned i = 1; i <= subBlocks; ++i)
            sum += history[(mHistoryHead + mHistoryLength - i) % mHistoryLength];
        z += mWeights[c] * (sum / (double) subBlocks);
    }
    return z;
}

void MRVLoudnessMeter::completeSubBlock()
{
    for (unsigned c = 0; c < mChannels; ++c)
    {
        double* sums = mSubBlockSums.data() + (std::size_t) c * kLanes;
        double sum = 0.0;
        for (unsigned lane = 0; lane < kLanes; ++lane)
            sum += sums[lane];
        mSubBlockMeans[(std::size_t) c * mHistoryLength + mHistoryHead] = sum / (double) mHopLength;
        std::fill (sums, sums + kLanes, 0.0);
    }
    mHistoryHead = (mHistoryHead + 1) % mHistoryLength;
    mSubBlockFill = 0;
    ++mSubBlocks;

    if (mNeedsMomentary && mSubBlocks >= mMomentaryBlocks)
    {
        const double z = weightedPower (mMomentaryBlocks);
        const double L = loudnessOf (z);
        setResult (momentary, L);
        if (mEnabled[maxMomentary] && (! mValid[maxMomentary] || L > mValue[maxMomentary])) setResult (maxMomentary, L);
        if ((mEnabled[longTerm] || mEnabled[relativeLongTerm]) && L > kAbsoluteGate) gateMomentary (z);
    }

    if (mNeedsShortTerm && mSubBlocks >= mShortTermBlocks)
    {
        const double z = weightedPower (mShortTermBlocks);
        const double L = loudnessOf (z);
        setResult (shortTerm, L);
        if (mEnabled[maxShortTerm] && (! mValid[maxShortTerm] || L > mValue[maxShortTerm])) setResult (maxShortTerm, L);
        if (mEnabled[loudnessRange]) addToRange (z);
    }
}

void MRVLoudnessMeter::gateMomentary (double power)
{
    mGatedMomentary.add (power);
    // Relative gate 10 LU below the mean of every gated block since reset.
    // The loudest block lies above it, so some block always passes.
    double mean = 0.0;
    if (! mGatedMomentary.meanPowerAbove (0.1 * mGatedMomentary.meanPower(), mean)) return;
    const double I = loudnessOf (mean);
    if (mEnabled[longTerm]) setResult (longTerm, I);
    if (mEnabled[relativeLongTerm]) setResult (relativeLongTerm, I + 23.0);
}

void MRVLoudnessMeter::addToRange (double power)
{
    // Absolute gate (in the histogram): silence and near-silence never enter
    // the statistics, neither the percentiles nor the mean that sets the
    // relative gate.
    mGatedShortTerm.add (power);
    if (mGatedShortTerm.count() == 0) return;

    // Relative gate 20 LU below the power mean of the gated values.
    const double gate = 0.01 * mGatedShortTerm.meanPower();
    double low = 0.0, high = 0.0;
    if (mGatedShortTerm.quantileAbove (0.10, gate, low) && mGatedShortTerm.quantileAbove (0.95, gate, high))
        setResult (loudnessRange, high - low);
}

void MRVLoudnessMeter::setResult (int kind, double value)
{
    mValue[(unsigned) kind] = (float) value;
    mValid[(unsigned) kind] = true;
}

float MRVLoudnessMeter::roundToTenth (float x)
{
    const float tenths = x / 0.1f;
    const float r = std::trunc (tenths + std::copysign (0.49999997f, tenths)) * 0.1f;
    return r == 0.0f ? 0.0f : r;
}

void MRVLoudnessMeter::fillReadouts (float heldLimiterGainReduction, float* out, unsigned count) const
{
    float readouts[kReadoutCount] = {};
    readouts[0] = heldLimiterGainReduction;
    const float I = mValue[longTerm];
    readouts[1] = mValid[longTerm] && std::isfinite (I) && I > (float) kAbsoluteGate
                      ? roundToTenth (I)
                      : -std::numeric_limits<float>::infinity();
    const float range = mValue[loudnessRange];
    readouts[2] = mValid[loudnessRange] && ! std::isnan (range) ? roundToTenth (range) : 0.0f;
    std::copy (readouts, readouts + std::min (count, kReadoutCount), out);
}
