#pragma once

#include "core/vector/MRVArray.h"
#include "core/vector/fft/vMRV_FFT.h"

#include <memory>
#include <vector>

// Latency-free partitioned FFT convolution of several channels with one
// Hilbert transformer of L taps (h[0] applies to the newest sample):
//   q[i] = Σ_k h_k · x[i − k],
// and, when an in-phase part p is given, the envelope sqrt(p[i]² + q[i]²).
//
// The kernel is cut into P partitions of B taps. Partition 0, the head, runs
// as a direct convolution over the taps that are not 0 (every other one:
// B/2 multiply-adds per sample), so its outputs are due at once. Partitions
// 1 … P − 1, the tail, run by uniformly partitioned overlap-save: the input
// is cut on a fixed grid of B frames; when a grid block completes, the
// spectrum of the last 2B input samples enters a per-channel delay line of
// spectra and the tail of the whole next block is formed in the frequency
// domain (Σ H_p · X_{m+1−p}) and transformed back. So no sample waits: the
// head covers what the tail cannot know yet, and nothing is added to the
// filter's delay.
//
// A call may carry any number of frames; it is cut at the grid, and every
// output is formed by the same operations in the same order whatever call it
// falls in, so a stream cut into calls of any lengths gives the output of one
// long call to the bit.
//
// Everything is allocated by the constructor; process and clear allocate
// nothing and take no lock.
class MRVQuadratureConvolver
{
public:
    // The partition size for a kernel of L taps: the power of two nearest
    // 2.5·sqrt(L), between 64 and 256. The head costs B/2 multiply-adds per
    // sample and the tail about L/B complex ones per bin pair, least near
    // B = 2·sqrt(L); the two transforms of 2B points per block pull it
    // upwards. Measured one channel (bench_detector BM_HilbertQuadrature,
    // AVX-512, medians of 3, ns per frame at block 32, partitions
    // 32/64/128/256): L = 237: 6.7/4.9/6.4/6.5; L = 385: 7.4/5.1/6.8/9.7;
    // L = 769: 9.4/5.8/7.7/9.8; L = 1537: 19.0/10.3/10.3/11.2;
    // L = 3073: 43.0/21.2/14.4/14.7; L = 6145: 78.8/39.5/23.6/18.0.
    static unsigned partitionFor (unsigned numTaps);

    // Whether the partitioned form beats the direct odd-symmetric one
    // ((N + 1)/2 multiply-adds per sample in vector lanes) for a half length
    // N. Measured one channel (BM_HilbertQuadrature, AVX-512, medians of 3,
    // ns per frame at block 32 / 512), direct against partitioned:
    // N = 59: 2.9/2.6 against 4.7/4.3; N = 80: 4.3/4.0 against 4.9/4.6;
    // N = 96: 5.0/4.9 against 5.4/4.7; N = 118: 5.6/6.1 against 5.3/5.2;
    // N = 192: 9.1/9.3 against 5.7/5.3; N = 384: 18.9/18.3 against
    // 6.4/5.6. The partitioned form never costs much under 4.5 ns (two
    // transforms of 2B points per block of B), so the direct one keeps the
    // short kernels (the detector's at the host rates up to 48 kHz) and
    // hands over from N = 100 on, about where the two meet.
    static bool worthwhileFor (unsigned halfLength);
    static constexpr unsigned kMinimumHalfLength = 100;

    // partition 0 picks partitionFor (numTaps); otherwise a power of two of
    // at least 16.
    MRVQuadratureConvolver (unsigned channels, const double* taps, unsigned numTaps, unsigned partition = 0);
    ~MRVQuadratureConvolver();

    MRVQuadratureConvolver (const MRVQuadratureConvolver&) = delete;
    MRVQuadratureConvolver& operator= (const MRVQuadratureConvolver&) = delete;

    // Filters n frames (any n) of channel c from x into y; p, when not null,
    // is the in-phase part and y receives the envelope. x and y may be the
    // same; p and y may not overlap otherwise. Every channel keeps its own
    // place on the grid.
    void process (unsigned c, const double* x, const double* p, double* y, unsigned n);

    // Silence in every channel's history.
    void clear();

    unsigned getPartitionSize() const { return mB; }
    unsigned getNumPartitions() const { return mPartitions; }

private:
    struct Channel
    {
        MRVArray<double> time;    // the previous grid block, then the current one (2B, padded)
        MRVArray<double> tail;    // the tail's part of the current block's outputs (B, padded)
        MRVArray<double> spectra; // 2(P − 1) slots of 2B values, each spectrum written twice
        unsigned fill = 0;        // frames of the current grid block received
        unsigned newest = 0;      // slot of the newest spectrum, 0 … P − 2
    };

    void completeBlock (Channel& ch);

    unsigned mB;
    unsigned mPartitions;
    unsigned mSlots; // P − 1 tail partitions
    unsigned mK0;    // index of the first head tap that is not 0
    unsigned mHeadTerms;
    MRVArray<double> mHead;   // h[k0], h[k0 + 2], … below B
    MRVArray<double> mKernel; // tail partition p at slot p − 1: B real parts, B imaginary
    MRVArray<double> mSumRe;
    MRVArray<double> mSumIm;
    MRVArray<double> mInverse; // 2B
    std::unique_ptr<vMRV_FFT::Fwd_RtoC<double>> mForwardFFT;
    std::unique_ptr<vMRV_FFT::Inv_CtoR<double>> mInverseFFT;
    std::vector<Channel> mChannels;
    void (*mHeadKernel) (const double*, const double*, unsigned, unsigned, const double*, const double*, double*,
                         unsigned) = nullptr;
    void (*mSpectralSum) (const double*, const double*, unsigned, unsigned, double*, double*) = nullptr;
};
