#include "dsp/loudness/MRVLoudnessHistogram.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr unsigned kGroups = MRVLoudnessHistogram::kBins / MRVLoudnessHistogram::kGroupSize;
static_assert (MRVLoudnessHistogram::kBins % MRVLoudnessHistogram::kGroupSize == 0);

// The bin of a loudness above the bottom edge; the top bin for anything
// louder than the top edge.
unsigned binOf (double loudness)
{
    const double position = std::floor ((loudness - MRVLoudnessHistogram::kLowest) / MRVLoudnessHistogram::kBinWidth);
    return position >= (double) (MRVLoudnessHistogram::kBins - 1) ? MRVLoudnessHistogram::kBins - 1
                                                                   : (unsigned) std::max (0.0, position);
}

} // namespace

// −0.691 dB: BS.1770's offset from K-weighted power to LUFS.
double MRVLoudnessHistogram::loudnessOf (double power) { return std::fma (10.0, std::log10 (power), -0.691); }

MRVLoudnessHistogram::MRVLoudnessHistogram()
    : mCounts (kBins), mPowers (kBins), mGroupCounts (kGroups), mGroupPowers (kGroups)
{}

void MRVLoudnessHistogram::clear()
{
    std::fill (mCounts.begin(), mCounts.end(), 0);
    std::fill (mPowers.begin(), mPowers.end(), 0.0);
    std::fill (mGroupCounts.begin(), mGroupCounts.end(), 0);
    std::fill (mGroupPowers.begin(), mGroupPowers.end(), 0.0);
    mCount = 0;
    mPowerSum = 0.0;
}

void MRVLoudnessHistogram::add (double power)
{
    // An infinite power would stay in every later mean.
    if (! std::isfinite (power)) return;
    const double loudness = loudnessOf (power);
    if (! (loudness > kLowest)) return;
    const unsigned bin = binOf (loudness);
    ++mCounts[bin];
    mPowers[bin] += power;
    ++mGroupCounts[bin / kGroupSize];
    mGroupPowers[bin / kGroupSize] += power;
    ++mCount;
    mPowerSum += power;
}

unsigned MRVLoudnessHistogram::firstBinAbove (double gatePower) const
{
    const double gate = loudnessOf (gatePower);
    if (! (gate > kLowest)) return 0; // every counted block lies above −70 LUFS
    // Bins below the gate's own hold only quieter blocks, bins above it only
    // louder ones; the gate's bin goes with its mean.
    const unsigned bin = binOf (gate);
    return mCounts[bin] > 0 && binMeanPower (bin) > gatePower ? bin : bin + 1;
}

bool MRVLoudnessHistogram::meanPowerAbove (double gatePower, double& out) const
{
    std::uint64_t count = 0;
    double power = 0.0;
    unsigned bin = firstBinAbove (gatePower);
    for (; bin < kBins && bin % kGroupSize != 0; ++bin)
    {
        count += mCounts[bin];
        power += mPowers[bin];
    }
    for (unsigned group = bin / kGroupSize; group < kGroups; ++group)
    {
        count += mGroupCounts[group];
        power += mGroupPowers[group];
    }
    if (count == 0) return false;
    out = power / (double) count;
    return true;
}

bool MRVLoudnessHistogram::quantileAbove (double q, double gatePower, double& out) const
{
    const unsigned first = firstBinAbove (gatePower);
    std::uint64_t passing = 0;
    {
        unsigned bin = first;
        for (; bin < kBins && bin % kGroupSize != 0; ++bin)
            passing += mCounts[bin];
        for (unsigned group = bin / kGroupSize; group < kGroups; ++group)
            passing += mGroupCounts[group];
    }
    if (passing == 0) return false;

    const auto rank = (std::uint64_t) std::floor (std::clamp (q, 0.0, 1.0) * (double) (passing - 1) + 0.5);
    // Find the bin holding that rank: bin by bin to the first group
    // boundary, then group by group, then bin by bin within the group.
    std::uint64_t below = 0;
    unsigned bin = first;
    for (; bin < kBins && bin % kGroupSize != 0; ++bin)
    {
        if (below + mCounts[bin] > rank) break;
        below += mCounts[bin];
    }
    if (bin % kGroupSize == 0)
    {
        unsigned group = bin / kGroupSize;
        for (; group < kGroups && below + mGroupCounts[group] <= rank; ++group)
            below += mGroupCounts[group];
        for (bin = group * kGroupSize; bin < kBins && below + mCounts[bin] <= rank; ++bin)
            below += mCounts[bin];
    }
    if (bin >= kBins) return false; // cannot happen: the rank lies below the count
    out = loudnessOf (binMeanPower (bin));
    return true;
}
