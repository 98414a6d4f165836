/*
 * Delays a block in place by a padding that is recomputed from the fixed factor whenever the
 * latency changes.
 */
#include "dsp/delay/MRVLatencySanitizer.h"

template <typename T>
MRVLatencySanitizer<T>::MRVLatencySanitizer (const MRVAudioSetup& setup, unsigned factor, unsigned latency)
    : MRVAudioBaseM (setup), mFactor (factor), mExtraDelay (extraDelayFor (factor, latency)),
      mDelay (std::make_unique<MRVDelay<T>>())
{
    // Factor 4 needs at most 3 samples of padding, so later latency changes fit without
    // reallocating.
    mDelay->setup ({ .blockSize = mBlockSize, .channelCount = mChannelCount }, factor < 2 ? 0u : factor - 1);
    reset();
}

template <typename T>
void MRVLatencySanitizer<T>::reset()
{
    mDelay->clear();
}

template <typename T>
void MRVLatencySanitizer<T>::setLatency (unsigned latency)
{
    const unsigned extra = extraDelayFor (mFactor, latency);
    if (extra == mExtraDelay) return;
    mExtraDelay = extra;
    mDelay->clear();
}

template <typename T>
void MRVLatencySanitizer<T>::process (MRVAudioBuffer<T>& buffer, unsigned n)
{
    // The write must come first: the read counts back from the latest write, and the copy in the
    // ring lets buffer be overwritten.
    mDelay->write (buffer, n);
    mDelay->read (mExtraDelay, buffer, n);
}

template class MRVLatencySanitizer<float>;
template class MRVLatencySanitizer<double>;
