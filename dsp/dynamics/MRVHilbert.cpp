/*
 * Turns audio into its envelope by pairing a delayed copy of each channel with a quadrature copy,
 * both lagging the input by the half length. The constructor fixes that length, designs the taps
 * and settles on direct or partitioned convolution; process then feeds the delay first and takes
 * one of the two paths. In the direct path all channels share one window position, mStart, so
 * successive calls must carry consecutive pieces of one stream. The free functions at the end
 * supply the direct path's inner loop, matched to the processor.
 */
#include "dsp/dynamics/MRVHilbert.h"

#include "core/vector/vMRV.h"
#include "core/vector/MRVDispatch.h"
#include "dsp/design/MRVKaiser.h"
#include "dsp/dynamics/MRVHilbertQuadrature.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
// Frames the history window may slide before it moves back: without the
// slack, a block of 32 would move the whole 2N-sample history after every
// block.
constexpr unsigned kHistorySlack = 1024;
} // namespace

// At 176.4 kHz, factor 4 and 2.45 ms, 432.18 / 8 = 54.02 rounds up to 55, giving N = 220, which is
// 55 samples at the host rate.
template <typename T>
unsigned MRVHilbert<T>::halfLengthFor (double sampleRate, unsigned oversamplingFactor, double designTime)
{
    const unsigned f = std::max (1u, oversamplingFactor);
    return f * (unsigned) std::ceil (sampleRate * designTime / (2.0 * f));
}

template <typename T>
void MRVHilbert<T>::designKernel (T* taps, unsigned halfLength, double kaiserBeta)
{
    const unsigned length = 2 * halfLength + 1;
    std::vector<double> window (length);
    makeKaiserWindow (window.data(), length, false, kaiserBeta);
    for (unsigned k = 0; k < length; ++k)
    {
        // sinc(x) · sin(πx) at x = m/2 is sin²(πm/2) / (πm/2): exactly
        // 2/(πm) at odd m and 0 at even m, written so without the rounding
        // noise of the sines.
        const long m = (long) halfLength - (long) k;
        // Offsets run negative past the centre, where m % 2 is −1, hence the test against 0 rather
        // than 1. Before windowing, m = 1 gives 0.637 and m = −1 gives −0.637.
        const double h = (m % 2 != 0) ? 2.0 / (std::numbers::pi * (double) m) : 0.0;
        taps[k] = (T) (h * window[k]);
    }
}

// mTaps is declared before mHalfLength and so initialised first; it has to work out the half
// length itself instead of reading the member.
template <typename T>
MRVHilbert<T>::MRVHilbert (const MRVAudioSetup& setup, unsigned oversamplingFactor, double designTime,
                           double kaiserBeta)
    : MRVAudioBaseM (setup), mFactor (std::max (1u, oversamplingFactor)), mDesignTime (designTime),
      mTaps (2 * halfLengthFor (setup.sampleRate, oversamplingFactor, designTime) + 1),
      mHalfLength (halfLengthFor (setup.sampleRate, oversamplingFactor, designTime)),
      mInPhase (setup.channelCount, setup.blockSize), mStaging (setup.channelCount, setup.blockSize), mKernel (mTaps),
      mOddTaps ((mHalfLength + 1) / 2, true),
      mHistory (setup.channelCount, MRVQuadratureConvolver::worthwhileFor (mHalfLength)
                                        ? 1
                                        : 2 * mHalfLength + std::max (setup.blockSize, kHistorySlack))
{
    mAlign.setup (setup, mHalfLength);
    designKernel (mKernel.taps.data(), mHalfLength, kaiserBeta);
    mKernel.identity = false;
    // N = 55 gives 28 values, from taps[54] down to taps[0]. For even N the outermost tap sits at
    // an even offset, is zero and is left out.
    for (unsigned t = 0; t < mOddTaps.size(); ++t)
        mOddTaps[t] = mKernel.taps[mHalfLength - (2 * t + 1)];
    mEnvelope = hilbertEnvelopeKernel();
    if (MRVQuadratureConvolver::worthwhileFor (mHalfLength))
        mPartitioned = std::make_unique<MRVQuadratureConvolver> (setup.channelCount, mKernel.taps.data(), mTaps);
}

template <typename T>
void MRVHilbert<T>::process (const MRVAudioBuffer<T>& in, MRVAudioBuffer<T>& envelope, unsigned n)
{
    const unsigned channels = mChannelCount;
    // Returning here leaves delay and history untouched, so a refused block does not advance the
    // stream.
    if (n == 0 || channels == 0 || envelope.getNumChannels() < channels) return;

    const MRVAudioBuffer<T>* source = &in;
    if (in.getNumChannels() != channels)
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            const int s = sourceChannelFor (c, in.getNumChannels(), channels);
            if (s < 0)
                vMRV_vClr (mStaging.getChannel (c), n);
            else
                vMRV_vCopy (in.getChannel ((unsigned) s), mStaging.getChannel (c), n);
        }
        source = &mStaging;
    }

    // The delay must take the input before any envelope is written, because both may be the same
    // buffer.
    mAlign.write (*source, n);
    mAlign.read (mHalfLength, mInPhase, n);
    if (mPartitioned != nullptr)
    {
        for (unsigned c = 0; c < channels; ++c)
            mPartitioned->process (c, source->getChannel (c), mInPhase.getChannel (c), envelope.getChannel (c), n);
        return;
    }
    const unsigned past = 2 * mHalfLength;
    // With N = 55 and blocks of 512 the window holds 1134 frames: two blocks fit exactly, and the
    // third moves the last 110 samples to the front.
    if (mStart + past + n > mHistory.getNumFrames())
    {
        // Source and destination overlap when mStart is below 2N, so this has to be a move and not
        // a copy.
        for (unsigned c = 0; c < channels; ++c)
            vMRV_vMove (mHistory.getChannel (c) + mStart, mHistory.getChannel (c), past);
        mStart = 0;
    }
    for (unsigned c = 0; c < channels; ++c)
    {
        T* const history = mHistory.getChannel (c) + mStart;
        vMRV_vCopy (source->getChannel (c), history + past, n);
        mEnvelope (history, mOddTaps.data(), mOddTaps.size(), mHalfLength, mInPhase.getChannel (c),
                   envelope.getChannel (c), n);
    }
    // Advanced once, after the loop, since every channel reads and writes at the same position.
    mStart += n;
}

template <typename T>
void MRVHilbert<T>::reset()
{
    mHistory.clear (mHistory.getNumFrames());
    mStart = 0;
    if (mPartitioned != nullptr) mPartitioned->clear();
}

void hilbertEnvelopeBaseline (const double* x, const double* c, unsigned terms, unsigned N, const double* p, double* y,
                              unsigned n)
{
    hilbert::envelope<__m128d> (x, c, terms, N, p, y, n);
}

HilbertEnvelopeKernel hilbertEnvelopeKernel()
{
    const int level = MRVCPUDetect::instrset_detect();
    // Both wider builds need FMA3 as well as their instruction set, so a processor lacking it gets
    // the baseline whatever its level.
    if (! MRVCPUDetect::hasFMA3()) return hilbertEnvelopeBaseline;
    if (level >= 9) return hilbertEnvelopeAVX512F;
    if (level >= 8) return hilbertEnvelopeAVX2FMA;
    return hilbertEnvelopeBaseline;
}

template class MRVHilbert<double>;
