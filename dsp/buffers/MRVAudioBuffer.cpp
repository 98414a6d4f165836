/*
 * Lays out multichannel sample blocks and moves samples between them. An owning buffer pads its
 * frame count to a stride, allocates once and derives its channel pointers from that storage; a
 * view borrows another buffer's pointers and keeps its own storage empty. Copying and clearing go
 * through the pointers alone, so they work alike on both kinds.
 */
#include "dsp/buffers/MRVAudioBuffer.h"

#include "core/vector/MRVDispatch.h"

#include <cstring>
#include <numeric>

namespace
{
// Elements per alignment unit: lcm(alignment, element size) / element size.
template <typename T>
unsigned elementsPerUnit()
{
    // The lcm keeps the unit at one element or more: 4-byte alignment with 8-byte doubles gives 8
    // / 8 = 1, where plain division would give 0 and setSize() would divide by it.
    const auto alignment = (unsigned) vMRV_simdInstance->getAlignment();
    return std::lcm (alignment, (unsigned) sizeof (T)) / (unsigned) sizeof (T);
}

template <typename D, typename S>
void convert (const S* in, D* out, unsigned n)
{
    if constexpr (std::is_same_v<D, S>)
        std::memcpy (out, in, (std::size_t) n * sizeof (D));
    else
        for (unsigned i = 0; i < n; ++i)
            out[i] = (D) in[i];
}
} // namespace

template <typename T>
MRVAudioBuffer<T>::MRVAudioBuffer (unsigned channels, unsigned frames)
    : mChannels (channels), mChannelPointers (channels, nullptr)
{
    setSize (frames);
}

// The view reports 0 frames until pointAt() sets a count.
template <typename T>
MRVAudioBuffer<T>::MRVAudioBuffer (const MRVAudioBuffer& other, unsigned lo, unsigned hi)
    : mFrames (0), mStride (other.mStride), mChannels (hi - lo)
{
    mChannelPointers.reserve (hi - lo);
    for (unsigned c = lo; c < hi; ++c)
        mChannelPointers.push_back (other.mChannelPointers.at (c));
}

template <typename T>
void MRVAudioBuffer<T>::pointAt (const MRVAudioBuffer& other, unsigned lo, unsigned offset, unsigned frames)
{
    for (unsigned c = 0; c < mChannels; ++c)
        mChannelPointers[c] = other.mChannelPointers[lo + c] + offset;
    mFrames = frames;
}

template <typename T>
void MRVAudioBuffer<T>::pointIntoStorage()
{
    mChannelPointers.assign (mChannels, nullptr);
    // at() throws for an empty storage, which no channel can be placed in.
    for (unsigned c = 0; c < mChannels; ++c)
        mChannelPointers[c] = &mStorage.at ((unsigned long) c * mStride);
}

template <typename T>
void MRVAudioBuffer<T>::setSize (unsigned frames)
{
    const unsigned e = elementsPerUnit<T>();
    mFrames = frames;
    // Rounds up to whole units: 100 frames with e = 8 give 107 / 8 * 8 = 104.
    mStride = (frames + e - 1) / e * e;
    mStorage.freeArray();
    mStorage = MRVArray<T> (mChannels * mStride, true);
    pointIntoStorage();
}

template <typename T>
MRVAudioBuffer<T>& MRVAudioBuffer<T>::operator= (const MRVAudioBuffer& other)
{
    if (this == &other) return *this;
    mStorage = other.mStorage;
    mFrames = other.mFrames;
    mStride = other.mStride;
    mChannels = other.mChannels;
    // Assigning from a view yields another view of the same samples. An owner's pointers must
    // instead be rebuilt from this storage, once stride and channel count are set.
    if (other.isView())
        mChannelPointers = other.mChannelPointers;
    else
        pointIntoStorage();
    return *this;
}

template <typename T>
template <typename U>
void MRVAudioBuffer<T>::copyFrom (const MRVAudioBuffer<U>& in, unsigned n)
{
    const unsigned sourceChannels = in.getNumChannels();
    for (unsigned c = 0; c < mChannels; ++c)
    {
        const int s = sourceChannelFor (c, sourceChannels, mChannels);
        // Unfed channels keep their old samples. n is not checked against either buffer's size.
        if (s >= 0) convert (in.getChannel ((unsigned) s), mChannelPointers[c], n);
    }
}

template <typename T>
void MRVAudioBuffer<T>::clear (unsigned n)
{
    for (auto* p : mChannelPointers)
        std::memset (p, 0, (std::size_t) n * sizeof (T));
}

template class MRVAudioBuffer<float>;
template class MRVAudioBuffer<double>;
// Instantiating the class does not instantiate its member templates, so each sample type pair is
// listed.
template void MRVAudioBuffer<float>::copyFrom (const MRVAudioBuffer<float>&, unsigned);
template void MRVAudioBuffer<float>::copyFrom (const MRVAudioBuffer<double>&, unsigned);
template void MRVAudioBuffer<double>::copyFrom (const MRVAudioBuffer<double>&, unsigned);
template void MRVAudioBuffer<double>::copyFrom (const MRVAudioBuffer<float>&, unsigned);
