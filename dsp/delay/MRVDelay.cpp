#include "dsp/delay/MRVDelay.h"

#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vDSP_generate.h"
#include "core/vector/MRVDispatch.h"

#include <algorithm>
#include <cstring>

template <typename T>
void MRVDelay<T>::setup (const MRVAudioSetup& setup, unsigned maxDelay)
{
    mIndexScratch = MRVArray<T> (setup.blockSize, true);
    mRing = std::make_unique<MRVCircularBuffer<T>> (setup.channelCount, maxDelay + setup.blockSize, true);
    mMaxDelay = maxDelay;
    mLastWrite = 0;
    mPrepared = true;
}

template <typename T>
void MRVDelay<T>::clear()
{
    if (! mRing) return;
    mRing->clear();
    mLastWrite = 0;
}

template <typename T>
void MRVDelay<T>::fill (T value)
{
    if (! mRing) return;
    // From a cleared ring the write covers the whole storage and leaves the
    // oldest frame at element 0, as after clear(): every later read stays
    // inside the mirrored storage.
    mRing->clear();
    mRing->writeValue (mRing->capacity(), value);
    mLastWrite = 0;
}

template <typename T>
void MRVDelay<T>::write (const MRVAudioBuffer<T>& in, unsigned n)
{
    if (n == 0) return;
    mRing->write (in.getChannels(), 0, n);
    mLastWrite = n;
}

template <typename T>
void MRVDelay<T>::write (const MRVArray<T>& in, unsigned n)
{
    if (n == 0) return;
    T* const source = const_cast<T*> (in.data());
    mRing->write (&source, 0, n);
    mLastWrite = n;
}

template <typename T>
unsigned MRVDelay<T>::available() const
{
    // The most recent write ends where the kept-full ring's oldest frame
    // begins (one capacity further on), so it starts mLastWrite before that.
    // Counting from the write's length rather than comparing the ring's
    // indices keeps a write of the whole capacity (a line without delay) at
    // 0 instead of a full turn, which would read past the storage.
    return mRing->capacity() - mLastWrite;
}

template <typename T>
void MRVDelay<T>::copyDelayed (const T* source, unsigned available, unsigned delay, T* out, unsigned n)
{
    std::memmove (out, source + ((long) available - (long) delay), (std::size_t) n * sizeof (T));
}

template <typename T>
void MRVDelay<T>::read (unsigned delay, MRVAudioBuffer<T>& out, unsigned n)
{
    const unsigned channels = std::min (out.getNumChannels(), mRing->getNumChannels());
    const unsigned a = available();
    for (unsigned c = 0; c < channels; ++c)
        copyDelayed (oldest (c), a, delay + mBaseDelay, out.getChannel (c), n);
}

template <typename T>
void MRVDelay<T>::read (const std::vector<unsigned>& delays, MRVAudioBuffer<T>& out, unsigned n)
{
    const unsigned channels = std::min (out.getNumChannels(), mRing->getNumChannels());
    const unsigned a = available();
    for (unsigned c = 0; c < channels; ++c)
        copyDelayed (oldest (c), a, delays[c] + mBaseDelay, out.getChannel (c), n);
}

template <typename T>
void MRVDelay<T>::read (unsigned delay, MRVArray<T>& out, unsigned n)
{
    read (delay, out.data(), n);
}

template <typename T>
void MRVDelay<T>::read (unsigned delay, T* out, unsigned n)
{
    copyDelayed (oldest (0), available(), delay + mBaseDelay, out, n);
}

template <typename T>
void MRVDelay<T>::readIndexed (const T* source, const T* delays, T* out, unsigned n, T base)
{
    T* scratch = mIndexScratch.data();
    const T zero = 0, one = 1;
    if constexpr (std::is_same_v<T, float>)
        accelerate::vDSP_vramp (&zero, &one, scratch, 1, n);
    else
        accelerate::vDSP_vrampD (&zero, &one, scratch, 1, n);
    vMRV_simdInstance->vSub (scratch, delays, scratch, n);
    vMRV_simdInstance->vsAdd (scratch, base - (T) mBaseDelay, scratch, n);
    if constexpr (std::is_same_v<T, float>)
        accelerate::vDSP_vindex (source, scratch, 1, out, 1, n);
    else
        accelerate::vDSP_vindexD (source, scratch, 1, out, 1, n);
}

template class MRVDelay<float>;
template class MRVDelay<double>;
