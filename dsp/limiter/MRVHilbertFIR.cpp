#include "dsp/limiter/MRVHilbertFIR.h"

#include "core/vector/vMRV.h"
#include "dsp/dynamics/MRVHilbert.h"
#include "dsp/dynamics/MRVHilbertQuadrature.h"

#include <algorithm>

namespace
{
// Frames the history window may slide before it moves back: with the
// limiter's 2N of 384 at 48 kHz about 0.4 copied samples per sample, against
// 12 when the history moved after every block of 32.
constexpr unsigned kHistorySlack = 1024;
} // namespace

MRVHilbertFIR::MRVHilbertFIR (unsigned channels, unsigned blockSize, unsigned halfLength, double kaiserBeta)
    : mChannels (channels), mBlockSize (blockSize), mHalfLength (halfLength), mTaps (2 * halfLength + 1, true),
      mOddTaps ((halfLength + 1) / 2, true), mHistory (channels, 2 * halfLength + std::max (blockSize, kHistorySlack))
{
    MRVHilbert<double>::designKernel (mTaps.data(), halfLength, kaiserBeta);
    for (unsigned t = 0; t < mOddTaps.size(); ++t)
        mOddTaps[t] = mTaps[halfLength - (2 * t + 1)];
    mQuadrature = hilbertEnvelopeKernel();
}

void MRVHilbertFIR::process (const MRVAudioBuffer<double>& in, MRVAudioBuffer<double>& out, unsigned n)
{
    if (n == 0 || n > mBlockSize) return;
    const unsigned past = 2 * mHalfLength;
    const unsigned inChannels = in.getNumChannels();
    const unsigned written = std::min ({ inChannels, mChannels, out.getNumChannels() });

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
}
