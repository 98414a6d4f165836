#pragma once

#include "core/vector/MRVArray.h"
#include "core/vector/fft/vMRV_FFT.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"
#include "dsp/fir/MRVDirectFIR.h"

#include <memory>
#include <vector>

// Zero-latency uniformly partitioned FFT convolution of multichannel audio
// with a fixed FIR of L taps, for kernels far too long for a direct loop.
//
// The kernel is cut into P partitions of 128 taps (at least two, the rest
// zero-padded), each turned into the spectrum of a 256-point transform. The
// input is cut on a fixed grid of 128-frame partitions; each complete input
// partition is transformed once and kept in a per-channel delay line of the
// last P + 1 spectra. Partitions 2 … P − 1 (the tail) are summed in the
// frequency domain one partition ahead of need and reach the output through a
// ring primed with 256 frames of silence, so they arrive exactly when due.
// Partitions 0 and 1 (the head, taps 0 … 255) must answer within the same
// call: a call that carries exactly one whole grid partition computes them in
// the frequency domain as well; any other call runs them as a 256-tap direct
// FIR. The result is the linear convolution at unity gain with no latency,
// for any sequence of calls of any length (calls longer than a partition are
// cut at the partition grid).
//
// The work of one partition is spread over calls: the tail is accumulated in
// the first call after its partition completes and inverse-transformed in the
// first call that finds more than half of the next partition gathered.
//
// A new convolver is bypassed (its owner skips it) until loadKernel().
// Everything is allocated by the constructor; loadKernel, process and reset
// allocate nothing.
template <typename T>
class MRVFFTConvolver
{
public:
    static constexpr unsigned kPartitionSize = 128;
    static constexpr unsigned kTransformSize = 256;
    static constexpr unsigned kHeadTaps = 2 * kPartitionSize;

    MRVFFTConvolver (unsigned channels, unsigned kernelLength);
    ~MRVFFTConvolver();

    MRVFFTConvolver (const MRVFFTConvolver&) = delete;
    MRVFFTConvolver& operator= (const MRVFFTConvolver&) = delete;

    // Reads the kernelLength taps given at construction, h[0] first. Keeps
    // the signal state (owners reset() first when they swap kernels).
    void loadKernel (const T* taps);

    // Convolves frames offset … offset + n − 1 (any n) of the first M
    // channels of in into the same frames of out; in and out may be the same.
    void process (const T* const* in, T* const* out, unsigned n, unsigned offset);
    void process (const MRVAudioBuffer<T>& in, MRVAudioBuffer<T>& out, unsigned n, unsigned offset);

    // Silence: clears every delay line, history, ring, overlap and partial
    // sum; the kernel stays loaded.
    void reset();

    bool isBypassed() const { return mBypassed; }
    void setBypassed (bool b) { mBypassed = b; }

    // Frames received since the last complete grid partition (0 … 127).
    unsigned getInputFill() const { return mInputRing.fill(); }
    unsigned getNumChannels() const { return mChannels; }
    unsigned getKernelLength() const { return mLength; }
    unsigned getNumPartitions() const { return mPartitions; }

private:
    // One segment of a call, at most one partition long.
    void processSegment (const T* const* in, T* const* out, unsigned n, unsigned offset);
    void pushPartition();
    void finishTail();
    // acc[c] += X_c(delay-line position) · H(kernel slot) for every channel;
    // bin 0 carries DC and Nyquist, each multiplied on its own.
    void accumulate (unsigned position, unsigned slot);
    // Inverse transform of channel c's partial sums into mTime, sums cleared.
    void inverseOfSums (unsigned c);
    const T* spectrumRe (unsigned c, unsigned position) const;
    const T* spectrumIm (unsigned c, unsigned position) const;

    unsigned mChannels;
    unsigned mLength;
    unsigned mPartitions;

    MRVDirectFIR<T> mHead;
    MRVArray<T> mKernelRe; // partition p at slot P − 1 − p, 128 values each
    MRVArray<T> mKernelIm;
    MRVAudioBuffer<T> mSumRe;
    MRVAudioBuffer<T> mSumIm;
    MRVAudioBuffer<T> mTailOverlap;
    MRVAudioBuffer<T> mHeadOverlap;
    MRVAudioBuffer<T> mResult;
    bool mDirectHeadUsed = true;
    bool mTailPending = false;
    unsigned mNextTailSlot = 0;

    MRVArray<T> mPush; // 256 values; the upper half is never written
    MRVArray<T> mTime;
    MRVAudioBuffer<T> mSplit; // real and imaginary halves of one spectrum
    std::unique_ptr<vMRV_FFT::Fwd_RtoC<T>> mForward;
    std::unique_ptr<vMRV_FFT::Inv_CtoR<T>> mInverse;

    // Per channel: 2 ring channels (real, imaginary) of (P + 1) · 128 frames.
    std::vector<std::unique_ptr<MRVCircularBuffer<T>>> mDelayLines;
    MRVCircularBuffer<T> mInputRing;
    MRVCircularBuffer<T> mOutputRing;
    std::vector<T*> mChannelScratch; // M pointers for ring reads and writes
    bool mBypassed = true;
};

extern template class MRVFFTConvolver<float>;
extern template class MRVFFTConvolver<double>;
