#include "dsp/limiter/MRVHilbertFIR.h"

#include "core/vector/vMRV.h"
#include "dsp/dynamics/MRVHilbert.h"
#include "dsp/dynamics/MRVHilbertQuadrature.h"

#include <algorithm>

namespace
{
// Frames the history window may slide before it moves back: with the
// limiter's 2N of 384 at 48 kHz about 0.4 copied samples per sample, against
// 12 if the history moved after every block of 32.
constexpr unsigned kHistorySlack = 1024;
} // namespace

MRVHilbertFIR::MRVHilbertFIR (unsigned channels, unsigned blockSize, unsigned halfLength, double kaiserBeta)
    : mChannels (channels), mBlockSize (blockSize), mHalfLength (halfLength), mTaps (2 * halfLength + 1, true),
      mOddTaps ((halfLength + 1) / 2, true),
      mHistory (channels, MRVQuadratureConvolver::worthwhileFor (halfLength)
                              ? 1
                              : 2 * halfLength + std::max (blockSize, kHistorySlack)),
      mSilence (std::max (1u, blockSize), true), mDiscard (std::max (1u, blockSize), true)
{
    MRVHilbert<double>::designKernel (mTaps.data(), halfLength, kaiserBeta);
    for (unsigned t = 0; t < mOddTaps.size(); ++t)
        mOddTaps[t] = mTaps[halfLength - (2 * t + 1)];
    mQuadrature = hilbertEnvelopeKernel();
    if (MRVQuadratureConvolver::worthwhileFor (halfLength))
        mPartitioned = std::make_unique<MRVQuadratureConvolver> (channels, mTaps.data(), mTaps.size());
}

void MRVHilbertFIR::process (const MRVAudioBuffer<double>& in, MRVAudioBuffer<double>& out, unsigned n)
{
    if (n == 0 || n > mBlockSize) return;
    const unsigned past = 2 * mHalfLength;
    const unsigned inChannels = in.getNumChannels();
    const unsigned written = std::min ({ inChannels, mChannels, out.getNumChannels() });

    if (mPartitioned != nullptr)
    {
        // From the last channel down: a channel reads its own input or the
        // first channel's, so in place no input is overwritten before it is
        // read. Channels not written still keep their history current.
        for (unsigned c = mChannels; c-- > 0;)
        {
            const int s = sourceChannelFor (c, inChannels, mChannels);
            const double* x = s >= 0 ? in.getChannel ((unsigned) s) : mSilence.data();
            double* y = c < written ? out.getChannel (c) : mDiscard.data();
            mPartitioned->process (c, x, nullptr, y, n);
        }
        return;
    }

    if (mStart + past + n > mHistory.getNumFrames())
    {
        for (unsigned c = 0; c < mChannels; ++c)
            vMRV_vMove (mHistory.getChannel (c) + mStart, mHistory.getChannel (c), past);
        mStart = 0;
    }
    for (unsigned c = 0; c < mChannels; ++c)
    {
        double* h = mHistory.getChannel (c) + mStart + past;
        const int s = sourceChannelFor (c, inChannels, mChannels);
        if (s >= 0)
            vMRV_vCopy (in.getChannel ((unsigned) s), h, n);
        else
            vMRV_vClr (h, n);
    }
    for (unsigned c = 0; c < written; ++c)
        mQuadrature (mHistory.getChannel (c) + mStart, mOddTaps.data(), mOddTaps.size(), mHalfLength, nullptr,
                     out.getChannel (c), n);
    mStart += n;
}

void MRVHilbertFIR::clearHistory()
{
    mHistory.clear (mHistory.getNumFrames());
    mStart = 0;
    if (mPartitioned != nullptr) mPartitioned->clear();
}
