#include "dsp/fir/MRVDirectFIR.h"

#include "core/vector/MRVDispatch.h"

#include <algorithm>
#include <cstring>

template <typename T>
MRVDirectFIR<T>::MRVDirectFIR (const MRVAudioSetup& setup, unsigned taps)
    : mKernel (taps), mChannels (setup.channelCount), mBlockSize (setup.blockSize),
      mHistory (setup.channelCount, taps + setup.blockSize)
{}

template <typename T>
void MRVDirectFIR<T>::fillHistories (const T* const* in, unsigned inChannels, unsigned offset, unsigned n)
{
    const unsigned L = mKernel.length;
    for (unsigned c = 0; c < mChannels; ++c)
    {
        T* const newest = mHistory.getChannel (c) + L;
        const int s = sourceChannelFor (c, inChannels, mChannels);
        if (s >= 0)
            std::memmove (newest, in[s] + offset, (std::size_t) n * sizeof (T));
        else
            std::memset (newest, 0, (std::size_t) n * sizeof (T));
    }
}

template <typename T>
void MRVDirectFIR<T>::shiftHistories (unsigned n)
{
    const unsigned L = mKernel.length;
    for (unsigned c = 0; c < mChannels; ++c)
    {
        T* const h = mHistory.getChannel (c);
        std::memmove (h, h + n, (std::size_t) L * sizeof (T));
    }
}

template <typename T>
void MRVDirectFIR<T>::push (const T* const* in, unsigned inChannels, unsigned offset, unsigned n)
{
    fillHistories (in, inChannels, offset, n);
    shiftHistories (n);
}

template <typename T>
void MRVDirectFIR<T>::process (const T* const* in, unsigned inChannels, T* const* out, unsigned offset, unsigned n)
{
    // Every input is in the histories before any output is written, so in
    // and out may be the same channels.
    fillHistories (in, inChannels, offset, n);

    const unsigned L = mKernel.length;
    const unsigned written = std::min (inChannels, mChannels);
    for (unsigned c = 0; c < written; ++c)
    {
        T* const y = out[c] + offset;
        if (L == 0)
        {
            std::memset (y, 0, (std::size_t) n * sizeof (T));
            continue;
        }
        // Convolution: the filter read backwards from its last tap, over the
        // window that starts one sample after the oldest stored one, so
        // output k pairs h[L − 1] with hist[k + 1] and h[0] with hist[L + k].
        vMRV_simdInstance->vConv (mHistory.getChannel (c) + 1, 1, mKernel.taps.data() + (L - 1), -1, y, 1, n, L);
    }
    shiftHistories (n);
}

template <typename T>
void MRVDirectFIR<T>::process (const MRVAudioBuffer<T>& in, MRVAudioBuffer<T>& out, unsigned n)
{
    process (in.getChannels(), in.getNumChannels(), out.getChannels(), 0, n);
}

template <typename T>
void MRVDirectFIR<T>::clearHistory()
{
    mHistory.clear (mKernel.length + mBlockSize);
}

void firFilterBlock (MRVDirectFIR<double>& fir, const MRVAudioBuffer<double>& in, MRVAudioBuffer<double>& out,
                     unsigned n)
{
    fir.process (in, out, n);
}

template class MRVDirectFIR<float>;
template class MRVDirectFIR<double>;
