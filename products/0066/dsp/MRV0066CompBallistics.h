#pragma once

#include "core/vector/MRVArray.h"

// The compressor's gain computer: from a block of peak-held detector levels
// to the block's gain reduction in dB, one channel at a time.
//
// Static curve: a level x (dBFS) over the threshold th is reduced by
//   gr = k + blend·(over − k),  k = a·tanh(b·over^1.07),  over = x − th,
// which saturates at a dB (the curve limit) and, blended towards linear
// limiting, reaches gr = over (a brick wall) at blend 1; gT = 10^(−gr/20).
//
// Ballistics: a one-pole towards the static reduction whose time constant
// and target depend on the reduction itself, on how far it lies from the
// mean of the last L outputs (δ = gr − mean) and on the level, through three
// tables of 23 level columns (−66 … 0 dBFS in 3 dB steps) read at the
// column of max(x, th), interpolated between its two neighbours:
//   attack (δ ≥ 0):  τ = e^(G·gr + D·δ)·attack,  target = max(0, gr + T·δ)
//   release (δ < 0): τ = max(0.015, e^(G·gr − D·δ)·release),
//                    target = max(0, gr + 0.75·T·δ)
//   y = target + (prev − target)·e^(−Δ/τ).
// The "fet" release style then blends in a release in the linear domain
// whose gain rises by at most the given rate per sample, less as the gap to
// the static gain closes.
//
// Two implementations of the same formulas:
// - processExact: a per-sample transcription in double with the C library's
//   functions; the reference the fast one is held to.
// - process: the static curve, the dB conversion and the level columns as
//   whole-block vector passes (vMRV_ elementary functions), the recurrence
//   for two channels at a time in vector lanes with inline exponentials
//   (MRVLaneMath), Δ/τ formed as (Δ/v)·e^(−A) without a division, short
//   polynomials where the steps are small, and the fet step as
//   prev − 20·log10(1 + q/e).
// From the same state, a block of the fast path stays within kFastTolerance
// dB of the exact one. Over long runs each path keeps its own state, and the
// recurrence can amplify rounding: with a fast attack near the top of the
// table (a target that overshoots by 8.4 times the deviation from the mean)
// it magnifies a difference in the last bits up to a hundred thousandfold
// before it dies away, as it does between the exact path and a long-double
// evaluation. Whole runs therefore agree within kRunTolerance dB.
//
// Allocation happens only in the constructor; both block calls allocate
// nothing and take no lock.
class MRV0066CompBallistics
{
public:
    static constexpr unsigned kLevelColumns = 23;
    static constexpr double kFastTolerance = 1e-10; // dB, one block from the same state
    static constexpr double kRunTolerance = 1e-5;   // dB, whole runs

    // What the samples of a block share.
    struct Curve
    {
        double threshold = 0.0;              // th, dBFS
        double limit = 0.0;                  // a, dB
        double scale = 0.0;                  // b
        double linearBlend = 0.0;            // 0: the saturating curve, 1: linear limiting
        const double* grTime = nullptr;      // G, kLevelColumns values
        const double* deltaTime = nullptr;   // D
        const double* deltaTarget = nullptr; // T
        double timeStep = 0.0;               // Δ
        double releaseStyle = 0.0;           // 0 "opto" … 1 "fet"
    };

    // Per-sample values shared by every channel, n each: the attack and
    // release values v (seconds per unit of the tables' time) and the fet
    // release's largest gain step.
    struct Controls
    {
        const double* attack = nullptr;
        const double* release = nullptr;
        const double* fetRate = nullptr;
    };

    // One channel's block. history holds L + n values: the channel's last L
    // outputs before the block, oldest first, and behind them room for the
    // block's outputs y (dB of reduction, ≥ 0), which the call writes.
    struct Channel
    {
        const double* peak = nullptr; // n peak-held detector levels, linear
        double* history = nullptr;
    };

    // For blocks of up to blockSize frames and a running mean over
    // averageLength outputs.
    MRV0066CompBallistics (unsigned blockSize, unsigned averageLength);

    MRV0066CompBallistics (const MRV0066CompBallistics&) = delete;
    MRV0066CompBallistics& operator= (const MRV0066CompBallistics&) = delete;

    void processExact (const Curve& curve, const Controls& controls, Channel channel, unsigned n) const;
    void process (const Curve& curve, const Controls& controls, const Channel* channels, unsigned count, unsigned n);

    // The recurrence of process: built for the baseline instruction set, or
    // for AVX2 with fused multiply-adds (both table columns of two channels
    // in one register), which `automatic` picks where the processor has
    // them. False, and nothing changed, when the processor lacks what the
    // kernel needs.
    enum class Kernel
    {
        automatic,
        baseline,
        avx2fma,
    };
    bool setKernel (Kernel kernel);
    Kernel getKernel() const { return mKernel; }

    unsigned getAverageLength() const { return mAverageLength; }

    // The static reduction in dB of a level x in dBFS, as processExact forms
    // it (0 at and below the threshold).
    static double staticReduction (double x, const Curve& curve);

private:
    // The per-channel values the block passes prepare for the recurrence.
    struct Lane
    {
        MRVArray<double> reduction; // gr
        MRVArray<double> gain;      // gT
        MRVArray<double> fraction;  // ψ
        MRVArray<int> column;       // j
    };

    void prepareLane (const Curve& curve, const double* peak, Lane& lane, unsigned n);

    unsigned mBlockSize;
    unsigned mAverageLength;
    MRVArray<double> mAttackStep;   // Δ / attack
    MRVArray<double> mReleaseStep;  // Δ / release
    MRVArray<double> mSpareHistory; // the outputs of a lone channel's copy
    void (*mRecurrence) (const Curve&, const struct MRV0066CompRecurrenceIO&, unsigned, unsigned) = nullptr;
    Kernel mKernel = Kernel::baseline;
    Lane mLanes[2];
};
