#include "dsp/limiter/MRVHilbertFIR.h"

#include "core/vector/MRVDispatch.h"
#include "core/vector/vMRV.h"
#include "dsp/dynamics/MRVHilbert.h"

#include <algorithm>
#include <cstring>

MRVHilbertFIR::MRVHilbertFIR (unsigned channels, unsigned blockSize, unsigned halfLength, double kaiserBeta)
    : mChannels (channels), mBlockSize (blockSize), mHalfLength (halfLength), mParity ((halfLength + 1) % 2),
      mNonZero ((2 * halfLength + 1 - (halfLength + 1) % 2 + 1) / 2), mTaps (2 * halfLength + 1, true),
      mCompact (mNonZero, true), mHistory (channels, 2 * halfLength + 1 + blockSize),
      mEven ((2 * halfLength + 1 + blockSize + 1) / 2, true), mOdd ((2 * halfLength + 1 + blockSize + 1) / 2, true),
      mOutput ((blockSize + 1) / 2, true)
{
    MRVHilbert<double>::designKernel (mTaps.data(), halfLength, kaiserBeta);
    for (unsigned j = 0; j < mNonZero; ++j)
        mCompact[j] = mTaps[2 * j + mParity];
}

void MRVHilbertFIR::process (const MRVAudioBuffer<double>& in, MRVAudioBuffer<double>& out, unsigned n)
{
    if (n == 0 || n > mBlockSize) return;
    const unsigned L = 2 * mHalfLength + 1;
    const unsigned J = mNonZero;
    const unsigned inChannels = in.getNumChannels();
    const unsigned written = std::min ({ inChannels, mChannels, out.getNumChannels() });

    for (unsigned c = 0; c < mChannels; ++c)
    {
        double* h = mHistory.getChannel (c);
        const int s = sourceChannelFor (c, inChannels, mChannels);
        if (s >= 0)
            std::memmove (h + L, in.getChannel ((unsigned) s), (std::size_t) n * sizeof (double));
        else
            std::memset (h + L, 0, (std::size_t) n * sizeof (double));

        if (c < written)
        {
            // h[L + t − mParity − 2j] for output t: positions of one parity,
            // consecutive in mEven or mOdd.
            const unsigned total = L + n;
            vMRV_vCopy (h, 2, mEven.data(), 1, (total + 1) / 2);
            vMRV_vCopy (h + 1, 2, mOdd.data(), 1, total / 2);
            double* y = out.getChannel (c);
            for (unsigned first = 0; first < 2 && first < n; ++first)
            {
                const unsigned position = L + first - mParity; // of output `first`'s newest term
                const double* half = (position % 2 == 0) ? mEven.data() : mOdd.data();
                const unsigned q = position / 2;
                const unsigned count = (n - first + 1) / 2;
                vMRV_simdInstance->vConv (half + q - (J - 1), 1, mCompact.data() + (J - 1), -1, mOutput.data(), 1,
                                          count, J);
                vMRV_vCopy (mOutput.data(), 1, y + first, 2, count);
            }
        }
        std::memmove (h, h + n, (std::size_t) L * sizeof (double));
    }
}

void MRVHilbertFIR::clearHistory() { mHistory.clear (2 * mHalfLength + 1 + mBlockSize); }
