/*
 * Builds the equaliser for a given FFT size and samples the loudness reference on its bin grid, so
 * that index k means the same frequency in the grid, the curve and the reference.
 */
#include "dsp/fir/MRVCurveEQ.h"

#include <algorithm>
#include <cmath>

template <typename T>
unsigned MRVCurveEQ<T>::fftSizeFor (unsigned baseSize, double sampleRate)
{
    // 44.1 kHz gives a negative logarithm, which is raised to 0 and keeps the base size; 88.2 kHz
    // gives about 0.88, rounded up to 1, which doubles it.
    const double octaves = std::ceil (std::max (0.0, std::log2 (sampleRate / 48000.0)));
    return baseSize << (unsigned) octaves;
}

template <typename T>
double MRVCurveEQ<T>::referenceCurve (double frequency)
{
    // Bin 0 lies at 0 Hz, where 63 / f would divide by zero.
    const double f = std::max (frequency, 1.0);
    const double product = (1.0 + std::pow (63.0 / f, 2.7)) * (1.0 + std::pow (500.0 / f, 2.0))
                           * (1.0 + std::pow (f / 5000.0, 4.8)) * (1.0 + std::pow (f / 100.0, 1.5));
    return 1.0 / std::sqrt (product);
}

namespace
{
template <typename T>
std::unique_ptr<MRVFAMEQ<T, double>> makeEq (unsigned fftSize, unsigned blockSize, double sampleRate, unsigned channels)
{
    auto eq = std::make_unique<MRVFAMEQ<T, double>>();
    eq->setup ({ .blockSize = blockSize, .sampleRate = sampleRate, .channelCount = channels }, fftSize, false, 1.0);
    return eq;
}
} // namespace

template <typename T>
MRVCurveEQ<T>::MRVCurveEQ (unsigned fftSize, unsigned blockSize, double sampleRate, unsigned channels)
    : mFftSize (fftSize), mBins (fftSize / 2), mEq (makeEq<T> (fftSize, blockSize, sampleRate, channels)),
      mFrequencies (mBins, true), mCurve (mBins, true), mWork (mBins, true), mReference (mBins, true),
      mWeighted (mBins, true)
{
    // The grid must be filled before the loop, which evaluates the reference at these frequencies.
    mEq->getBinFrequencies (mFrequencies.data());
    double sumOfSquares = 0.0;
    for (unsigned k = 0; k < mBins; ++k)
    {
        mReference[k] = referenceCurve (mFrequencies[k]);
        sumOfSquares += mReference[k] * mReference[k];
    }
    mReferenceRms = mBins > 0 ? std::sqrt (sumOfSquares / mBins) : 0.0;
}

template struct MRVCurveEQ<float>;
template struct MRVCurveEQ<double>;
