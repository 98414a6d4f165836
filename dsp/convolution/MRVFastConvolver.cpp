#include "dsp/convolution/MRVFastConvolver.h"

#include "core/vector/vMRV.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace
{
// Outputs per call from which overlap-add is taken: an estimate of the
// crossing of the direct cost (n·K) and the FFT cost (about (n/B)·N·log N).
// w weighs the FFT's cost against the direct correlation's per precision.
// The divisor changes sign for short kernels: then the value is very large
// or negative and one method is always used.
template <typename T>
int thresholdFor (unsigned B, unsigned K)
{
    const T w = std::is_same_v<T, double> ? T (2) : T (1.33);
    const T lnB = std::log ((T) B);
    const T t = w * T (8) * (T (1) - T (2) * (T) B) * lnB / (T (8) * lnB - T (0.6931471824645996) * (T) K);
    if (std::isnan (t)) return 0;
    if (t >= (T) INT_MAX) return INT_MAX;
    if (t <= (T) INT_MIN) return INT_MIN;
    return (int) std::lround (t);
}
} // namespace

template <typename T>
MRVFastConvolver<T>::MRVFastConvolver (unsigned K) : mK (K)
{
    if (K == 0) throw std::runtime_error ("MRVFastConvolver: kernel length is 0");
    mN = 1;
    while (mN <= 2 * K - 1)
        mN *= 2;
    mB = mN / 2;
    mP = mB - K;

    mDirect = MRVArray<T> (mB, true);
    mKernelRe = MRVArray<T> (mN / 2, true);
    mKernelIm = MRVArray<T> (mN / 2, true);
    mBlock = MRVArray<T> (mN, true);
    mSpectrumRe = MRVArray<T> (mN / 2, true);
    mSpectrumIm = MRVArray<T> (mN / 2, true);
    mRing = MRVArray<T> (2 * mN, true);
    mForward = std::make_unique<vMRV_FFT::Fwd_RtoC<T>> (mN);
    mInverse = std::make_unique<vMRV_FFT::Inv_CtoR<T>> (mN);
}

template <typename T>
MRVFastConvolver<T>::~MRVFastConvolver() = default;

template <typename T>
void MRVFastConvolver<T>::load (const T* taps, unsigned K, bool reversedOrder)
{
    if (K != mK) throw std::runtime_error ("MRVFastConvolver: kernel length differs from the constructed one");

    // Correlation order is the reversed impulse response.
    std::copy (taps, taps + K, mDirect.data());
    if (! reversedOrder) std::reverse (mDirect.data(), mDirect.data() + K);

    // The spectrum of the impulse response in natural order. Bin 0 packs
    // two real values (DC and Nyquist), which are held apart so that one
    // complex product serves all N/2 bins.
    mBlock.clear();
    std::reverse_copy (mDirect.data(), mDirect.data() + K, mBlock.data());
    mForward->execute (mBlock.data(), mKernelRe.data(), mKernelIm.data());
    mKernelDC = mKernelRe[0];
    mKernelNyquist = mKernelIm[0];
    mKernelRe[0] = T (1);
    mKernelIm[0] = T (0);
    mBlock.clear();

    mThreshold = thresholdFor<T> (mB, mK);
}

template <typename T>
void MRVFastConvolver<T>::run (const T* in, T* out, unsigned n)
{
    if (n == 0) return;
    if ((long long) n < (long long) mThreshold)
        runDirect (in, out, n);
    else
        runFFT (in, out, n);
}

template <typename T>
void MRVFastConvolver<T>::runDirect (const T* in, T* out, unsigned n)
{
    vMRV_vConv (in, 1, mDirect.data(), 1, out, 1, n, mK);
}

template <typename T>
const T* MRVFastConvolver<T>::filterBlock()
{
    mForward->execute (mBlock.data(), mSpectrumRe.data(), mSpectrumIm.data());
    mSpectrumRe[0] *= mKernelDC;
    mSpectrumIm[0] *= mKernelNyquist;
    MRVSplitComplex<T> spectrum { mSpectrumRe.data(), mSpectrumIm.data() };
    const MRVSplitComplex<T> kernel { mKernelRe.data(), mKernelIm.data() };
    vMRV_zvMul (&spectrum, &kernel, mN / 2);
    T* result = mRing.data() + mWrite;
    mInverse->execute (mSpectrumRe.data(), mSpectrumIm.data(), result);
    mWrite = mN - mWrite;
    return result;
}

// The input is taken as a stream with P zeros in front, cut into blocks of B
// samples; block j's linear convolution with the kernel (2B − 1 long) adds
// into the outputs of block j and j + 1. Output i is stream position
// B − 1 + i, so the first block yields one output and every further block B.
template <typename T>
void MRVFastConvolver<T>::runFFT (const T* in, T* out, unsigned n)
{
    const unsigned total = n + mK - 1;

    std::fill (mBlock.data(), mBlock.data() + mP, T (0));
    std::copy (in, in + mK, mBlock.data() + mP);
    const T* previous = filterBlock();
    out[0] = previous[mB - 1];

    for (unsigned done = 1; done < n; done += mB)
    {
        const unsigned start = done - 1 + mB - mP; // j·B − P for block j
        const unsigned count = std::min (mB, total - start);
        std::copy (in + start, in + start + count, mBlock.data());
        std::fill (mBlock.data() + count, mBlock.data() + mB, T (0));
        const T* current = filterBlock();
        vMRV_vAdd (current, previous + mB, out + done, std::min (mB, n - done));
        previous = current;
    }
}

template class MRVFastConvolver<float>;
template class MRVFastConvolver<double>;
