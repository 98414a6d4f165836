#include "dsp/buffers/MRVCircularBuffer.h"

#include "core/vector/MRVDispatch.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

template <typename T>
MRVCircularBuffer<T>::MRVCircularBuffer (unsigned channels, unsigned capacity, bool keptFull)
    : mChannels (channels), mCapacity (capacity), mKeptFull (keptFull)
{
    mStorage.reserve (channels);
    for (unsigned c = 0; c < channels; ++c)
        mStorage.emplace_back (2 * capacity, true);
    if (keptFull) mFill = capacity;
}

// The one write path: copyInto(channel, storageStart, firstFrame, count)
// puts count frames, starting at frame firstFrame of the source, into the
// channel's storage at storageStart.
template <typename T>
template <typename Source>
bool MRVCircularBuffer<T>::append (unsigned n, Source&& copyInto)
{
    const unsigned K = mCapacity;
    // A kept-full ring first drops as many old frames as it adds. Whether the
    // write fits is decided before anything moves, so a write that does not
    // fit (more than K frames) leaves the ring as it was.
    const unsigned dropped = mKeptFull ? std::min (mFill, n) : 0;
    if (K - (mFill - dropped) < n) return false;
    if (dropped > 0)
    {
        mRead = wrapped (mRead + dropped);
        mFill -= dropped;
    }
    if (n == 0) return true;

    const unsigned W = mWrite;
    if (W + n < K)
    {
        for (unsigned c = 0; c < mChannels; ++c)
        {
            copyInto (c, W, 0u, n);
            copyInto (c, W + K, 0u, n);
        }
        mLastWriteStart = W;
        mWrite = W + n;
    }
    else
    {
        // Reaches or crosses the end: the part beyond K lands in the upper
        // copy; mirror the rest.
        const unsigned r = W + n - K;
        for (unsigned c = 0; c < mChannels; ++c)
        {
            copyInto (c, W, 0u, n);
            copyInto (c, W + K, 0u, K - W);
            if (r > 0) copyInto (c, 0, n - r, r);
        }
        mLastWriteStart = W; // below K, as every write position
        mWrite = r;
    }
    mFill += n;
    return true;
}

template <typename T>
bool MRVCircularBuffer<T>::write (T* const* sources, unsigned offset, unsigned n)
{
    return append (n, [this, sources, offset] (unsigned c, unsigned at, unsigned first, unsigned count) {
        std::memcpy (mStorage[c].data() + at, sources[c] + offset + first, (std::size_t) count * sizeof (T));
    });
}

template <typename T>
bool MRVCircularBuffer<T>::write (const std::vector<T*>& sources, unsigned n)
{
    return write (sources.data(), 0, n);
}

template <typename T>
bool MRVCircularBuffer<T>::writeValue (unsigned n, T value)
{
    return append (n, [this, value] (unsigned c, unsigned at, unsigned, unsigned count) {
        vMRV_simdInstance->vFill (mStorage[c].data() + at, value, count);
    });
}

template <typename T>
template <typename U>
bool MRVCircularBuffer<T>::writeFrom (const MRVAudioBuffer<U>& in, unsigned n)
{
    const unsigned sources = in.getNumChannels();
    return append (n, [this, &in, sources] (unsigned c, unsigned at, unsigned first, unsigned count) {
        T* to = mStorage[c].data() + at;
        const int s = sourceChannelFor (c, sources, mChannels);
        if (s < 0)
            std::fill (to, to + count, T (0));
        else if constexpr (std::is_same_v<T, U>)
            std::memcpy (to, in.getChannel ((unsigned) s) + first, (std::size_t) count * sizeof (T));
        else
            std::copy (in.getChannel ((unsigned) s) + first, in.getChannel ((unsigned) s) + first + count, to);
    });
}

template <typename T>
void MRVCircularBuffer<T>::advance (unsigned n)
{
    const unsigned m = std::min (mFill, n);
    if (mCapacity != 0) mRead = wrapped (mRead + m);
    mFill -= m;
}

template <typename T>
void MRVCircularBuffer<T>::clear()
{
    mRead = mLastWriteStart = mWrite = mFill = 0;
    if (mKeptFull)
    {
        for (auto& s : mStorage)
            s.clear();
        mFill = mCapacity;
    }
}

template class MRVCircularBuffer<float>;
template class MRVCircularBuffer<double>;
template bool MRVCircularBuffer<float>::writeFrom (const MRVAudioBuffer<float>&, unsigned);
template bool MRVCircularBuffer<float>::writeFrom (const MRVAudioBuffer<double>&, unsigned);
template bool MRVCircularBuffer<double>::writeFrom (const MRVAudioBuffer<float>&, unsigned);
template bool MRVCircularBuffer<double>::writeFrom (const MRVAudioBuffer<double>&, unsigned);
