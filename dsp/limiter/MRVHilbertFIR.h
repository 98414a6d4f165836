#pragma once

// The quadrature half of an analytic signal: a Kaiser-windowed FIR Hilbert
// transformer of 2N + 1 taps (MRVHilbert<double>::designKernel), run as a
// direct convolution over multichannel blocks, with a per-channel history:
//   out[k] = Σ_i h_i · x[k − i],  i = 0 … 2N,
// whose centre, N back, lines up with the input delayed by N.
//
// The transformer is odd about its centre: h[N] = 0, h[N ± m] = 0 at even m,
// and h[N + m] = −h[N − m] exactly (the window is symmetric bit for bit and
// the ideal 2/(πm) changes only its sign). So the sum is formed as
//   out[k] = Σ_t h[N − m] · (x[k − N + m] − x[k − N − m]),  m = 2t + 1,
// one multiply-add per pair of mirrored samples: (N + 1)/2 per output
// instead of the N or N + 1 taps that are not 0, the sum within rounding of
// the plain direct form. It runs in vector lanes (AVX2 with fused
// multiply-adds where the processor has them), through the same kernel as
// MRVHilbert's envelope. Longer transformers (the limiter's 8 ms: 769 taps
// at 48 kHz, more when oversampled; MRVQuadratureConvolver::worthwhileFor)
// run instead by latency-free partitioned FFT convolution, within rounding
// of the same sum at a fraction of the cost, with the same alignment.
//
// Input channels reach the histories by the library's channel rule; outputs
// are written for channels below min(input channels, channel count). In and
// out may be the same buffer: every channel's input is taken before any
// output is written. Everything is allocated by the constructor; process and
// clearHistory allocate nothing.

#include "core/vector/MRVArray.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/dynamics/MRVQuadratureConvolver.h"

#include <memory>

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
    // Whether the partitioned FFT convolution runs instead of the direct form.
    bool isPartitioned() const { return mPartitioned != nullptr; }

private:
    unsigned mChannels;
    unsigned mBlockSize;
    unsigned mHalfLength;
    MRVArray<double> mTaps;
    MRVArray<double> mOddTaps; // h[N − m] at the odd offsets m = 1, 3, …
    // The direct form's history, per channel a window that slides along: the
    // 2N samples before the block, then the block, from mStart on. The last
    // 2N samples move back to the front only when the next block would run
    // past the end, so a short block does not pay for moving the whole
    // history. One frame when the partitioned form runs instead.
    MRVAudioBuffer<double> mHistory;
    unsigned mStart = 0;
    std::unique_ptr<MRVQuadratureConvolver> mPartitioned; // null: the direct form
    // For the partitioned form: the input of a channel without one (zeros)
    // and the output of a channel that is not written.
    MRVArray<double> mSilence;
    MRVArray<double> mDiscard;
    void (*mQuadrature) (const double*, const double*, unsigned, unsigned, const double*, double*, unsigned) = nullptr;
};
