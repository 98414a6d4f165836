#include "dsp/limiter/MRVHilbertFIR.h"

#include "core/vector/vMRV.h"
#include "dsp/dynamics/MRVHilbert.h"
#include "dsp/dynamics/MRVHilbertQuadrature.h"

#include <algorithm>

MRVHilbertFIR::MRVHilbertFIR (unsigned channels, unsigned blockSize, unsigned halfLength, double kaiserBeta)
    : mChannels (channels), mBlockSize (blockSize), mHalfLength (halfLength), mTaps (2 * halfLength + 1, true),
      mOddTaps ((halfLength + 1) / 2, true), mHistory (channels, 2 * halfLength + blockSize)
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

    for (unsigned c = 0; c < mChannels; ++c)
    {
        double* h = mHistory.getChannel (c) + past;
        const int s = sourceChannelFor (c, inChannels, mChannels);
        if (s >= 0)
            vMRV_vCopy (in.getChannel ((unsigned) s), h, n);
        else
            vMRV_vClr (h, n);
    }
    for (unsigned c = 0; c < mChannels; ++c)
    {
        double* h = mHistory.getChannel (c);
        if (c < written) mQuadrature (h, mOddTaps.data(), mOddTaps.size(), mHalfLength, nullptr, out.getChannel (c), n);
        vMRV_vMove (h + n, h, past);
    }
}

void MRVHilbertFIR::clearHistory() { mHistory.clear (2 * mHalfLength + mBlockSize); }
