#pragma once

// The quadrature half of an analytic signal: a Kaiser-windowed FIR Hilbert
// transformer of 2N + 1 taps (MRVHilbert<double>::designKernel), run as a
// direct convolution over multichannel blocks, with a per-channel history:
//   out[k] = Σ_i h_i · x[k − i],  i = 0 … 2N,
// whose centre, N back, lines up with the input delayed by N.
//
// Every other tap of the transformer is 0 (the ideal 2/(πm) vanishes at
// even offsets m from the centre), so each output depends only on input
// samples of one parity. The convolution therefore runs on the even and the
// odd samples of the history separately, with the N or N + 1 taps that are
// not 0: half the multiply-adds of the plain direct form, the same sum.
//
// Input channels reach the histories by the library's channel rule; outputs
// are written for channels below min(input channels, channel count). In and
// out may be the same buffer. Everything is allocated by the constructor;
// process and clearHistory allocate nothing.

#include "core/vector/MRVArray.h"
#include "dsp/buffers/MRVAudioBuffer.h"

class MRVHilbertFIR
{
public:
    MRVHilbertFIR (unsigned channels, unsigned blockSize, unsigned halfLength, double kaiserBeta);

    MRVHilbertFIR (const MRVHilbertFIR&) = delete;
    MRVHilbertFIR& operator= (const MRVHilbertFIR&) = delete;

    // Filters the first n ≤ block size frames of in into out.
    void process (const MRVAudioBuffer<double>& in, MRVAudioBuffer<double>& out, unsigned n);

    void clearHistory();

    unsigned getHalfLength() const { return mHalfLength; }
    unsigned getNumTaps() const { return 2 * mHalfLength + 1; }
    // The 2N + 1 taps, zeros included; h[0] applies to the newest sample.
    const MRVArray<double>& taps() const { return mTaps; }

private:
    unsigned mChannels;
    unsigned mBlockSize;
    unsigned mHalfLength;
    unsigned mParity;  // the taps that are not 0 sit at i = 2j + mParity
    unsigned mNonZero; // and there are this many of them
    MRVArray<double> mTaps;
    MRVArray<double> mCompact;       // h[2j + mParity], j = 0 … mNonZero − 1
    MRVAudioBuffer<double> mHistory; // per channel 2N + 1 past samples, then the block
    MRVArray<double> mEven;          // one channel's history, even and odd positions
    MRVArray<double> mOdd;
    MRVArray<double> mOutput; // outputs of one parity
};
