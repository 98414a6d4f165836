#pragma once

#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/fir/MRVFIRKernel.h"

// Direct-form FIR over multichannel blocks. Each channel keeps its last L
// input samples in a history of L + B frames, so one block of up to B frames
// is convolved from contiguous memory:
//   out[c][k] = Σ_{j<L} h[j] · hist_c[L + k − j],
// hist_c[L + k] being input sample k of the block. Costs L multiply-adds per
// sample; for long kernels use MRVFFTConvolver.
//
// Input channels reach the histories by the library's channel rule (equal
// counts one to one, a one-channel input into every history, otherwise the
// first min(counts)); outputs are written for input channels below
// min(input channels, M) only. A history that receives no input takes
// silence, so it never replays old samples. In and out may be the same.
//
// The owner replaces the taps by writing kernel().taps (and usually clears
// the history). Nothing allocates after construction.
template <typename T>
class MRVDirectFIR
{
public:
    // A unit-impulse kernel of `taps` taps and zeroed histories for the
    // setup's channel count and block size (the rest is not read).
    MRVDirectFIR (const MRVAudioSetup& setup, unsigned taps);

    MRVDirectFIR (const MRVDirectFIR&) = delete;
    MRVDirectFIR& operator= (const MRVDirectFIR&) = delete;

    // Filters the first n ≤ B frames of in into out.
    void process (const MRVAudioBuffer<T>& in, MRVAudioBuffer<T>& out, unsigned n);
    // The same on channel pointers, frames offset … offset + n − 1 of each.
    void process (const T* const* in, unsigned inChannels, T* const* out, unsigned offset, unsigned n);
    // Feeds the histories as process does, without computing any output.
    void push (const T* const* in, unsigned inChannels, unsigned offset, unsigned n);

    void clearHistory();

    MRVFIRKernel<T>& kernel() { return mKernel; }
    const MRVFIRKernel<T>& kernel() const { return mKernel; }
    unsigned getNumChannels() const { return mChannels; }
    unsigned getBlockSize() const { return mBlockSize; }
    unsigned getNumTaps() const { return mKernel.length; }

private:
    void fillHistories (const T* const* in, unsigned inChannels, unsigned offset, unsigned n);
    void shiftHistories (unsigned n);

    MRVFIRKernel<T> mKernel;
    unsigned mChannels;
    unsigned mBlockSize;
    MRVAudioBuffer<T> mHistory;
};

// The block operation of the double-precision direct FIR, as the product
// DSPs call it: fir.process (in, out, n).
void firFilterBlock (MRVDirectFIR<double>& fir, const MRVAudioBuffer<double>& in, MRVAudioBuffer<double>& out,
                     unsigned n);

extern template class MRVDirectFIR<float>;
extern template class MRVDirectFIR<double>;
