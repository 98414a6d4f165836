#pragma once

// Filters blocks with a fixed FIR of K taps: from n + K − 1 input samples it
// computes the n outputs for which the whole filter overlaps the input,
//   out[i] = sum over k < K of in[i + k] · h[K − 1 − k]   (h: impulse response).
// Each call picks direct correlation (n below getThreshold()) or FFT
// overlap-add in blocks of B = N/2 samples, N being the smallest power of two
// above 2K − 1; both give the same outputs up to rounding. The threshold is
// an estimate of where the FFT starts to pay off, fixed when the kernel is
// loaded; single precision turns to the FFT for shorter blocks.
//
// Everything is allocated by the constructor; run() allocates nothing.

#include "core/vector/MRVArray.h"
#include "core/vector/fft/vMRV_FFT.h"

#include <memory>

template <typename T>
class MRVFastConvolver
{
public:
    // Throws std::runtime_error for K = 0.
    explicit MRVFastConvolver (unsigned K);
    ~MRVFastConvolver();

    MRVFastConvolver (const MRVFastConvolver&) = delete;
    MRVFastConvolver& operator= (const MRVFastConvolver&) = delete;

    // taps: the impulse response, time-reversed when reversedOrder is true.
    // K must be the length given at construction (std::runtime_error
    // otherwise).
    void load (const T* taps, unsigned K, bool reversedOrder);

    // in holds n + K − 1 samples, out receives n; they must not overlap.
    void run (const T* in, T* out, unsigned n);

    int getThreshold() const { return mThreshold; }
    unsigned getKernelLength() const { return mK; }
    unsigned getFFTLength() const { return mN; }
    unsigned getBlockLength() const { return mB; }

private:
    void runDirect (const T* in, T* out, unsigned n);
    void runFFT (const T* in, T* out, unsigned n);
    // Filters the first B samples of mBlock into the next half of mRing and
    // returns where the N results start.
    const T* filterBlock();

    unsigned mK;
    unsigned mN;
    unsigned mB;
    unsigned mP;
    int mThreshold = 0;

    MRVArray<T> mDirect;   // B values; the first K the taps in correlation order
    MRVArray<T> mKernelRe; // packed spectrum of the impulse response, bin 0 = 1 + 0j
    MRVArray<T> mKernelIm;
    T mKernelDC = T (0);
    T mKernelNyquist = T (0);
    MRVArray<T> mBlock; // N values; the upper half stays zero
    MRVArray<T> mSpectrumRe;
    MRVArray<T> mSpectrumIm;
    MRVArray<T> mRing;   // two block results of N values
    unsigned mWrite = 0; // 0 or N
    std::unique_ptr<vMRV_FFT::Fwd_RtoC<T>> mForward;
    std::unique_ptr<vMRV_FFT::Inv_CtoR<T>> mInverse;
};

extern template class MRVFastConvolver<float>;
extern template class MRVFastConvolver<double>;
