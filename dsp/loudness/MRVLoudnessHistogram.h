#pragma once

#include <cstdint>
#include <vector>

// Every block loudness measured since a reset, in bounded memory: a
// histogram of 0.01 LU bins from the absolute gate (−70 LUFS) up to
// +30 LUFS, each bin holding how many blocks fell into it and the sum of
// their powers. The integrated loudness and the loudness range are defined
// over the whole programme; a bounded history of the latest blocks instead
// (10000 blocks are about 17 minutes) would forget the start of a long
// programme and, after a long loud passage and a long quiet one, hold no
// block above the relative gate at all.
//
// A bin stands for its blocks' mean power, so a mean over bins is exact and
// only the blocks within 0.01 LU of a gate may be counted on the wrong side
// of it; a quantile is off by at most a bin's width. Blocks louder than
// +30 LUFS go into the top bin with their true powers.
//
// Bins are summed in groups of 100, so a gated mean or a quantile visits at
// most about 200 entries. Everything is allocated by the constructor; add,
// the queries and clear allocate nothing.
class MRVLoudnessHistogram
{
public:
    static constexpr double kLowest = -70.0;   // LUFS, the bottom edge
    static constexpr double kBinWidth = 0.01;  // LU
    static constexpr unsigned kBins = 10000;   // up to +30 LUFS
    static constexpr unsigned kGroupSize = 100;

    MRVLoudnessHistogram();

    void clear();

    // The loudness in LUFS of a block's power (K-weighted, channels
    // weighted and summed): −0.691 + 10·log10(power).
    static double loudnessOf (double power);

    // One block of the given power. A block at or below −70 LUFS (silence
    // among them) or of a power that is not finite is not counted.
    void add (double power);

    std::uint64_t count() const { return mCount; }
    // The mean power of every block counted; 0 before the first.
    double meanPower() const { return mCount > 0 ? mPowerSum / (double) mCount : 0.0; }

    // The mean power of the blocks above gatePower (a bin counts when its
    // mean power does). False when none is.
    bool meanPowerAbove (double gatePower, double& out) const;

    // The loudness of the block of rank round(q·(m − 1)), counting from 0 in
    // ascending order, among the m blocks that pass the gate as in
    // meanPowerAbove; q from 0 to 1. False when none does.
    bool quantileAbove (double q, double gatePower, double& out) const;

private:
    // The first bin whose mean power exceeds gatePower; kBins when none.
    unsigned firstBinAbove (double gatePower) const;
    double binMeanPower (unsigned bin) const { return mPowers[bin] / (double) mCounts[bin]; }

    std::vector<std::uint64_t> mCounts;
    std::vector<double> mPowers;
    std::vector<std::uint64_t> mGroupCounts;
    std::vector<double> mGroupPowers;
    std::uint64_t mCount = 0;
    double mPowerSum = 0.0;
};
