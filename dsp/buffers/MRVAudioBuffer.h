#pragma once

#include "core/vector/MRVArray.h"

#include <vector>

// A block of audio: channels of frames in one aligned allocation, addressed
// through channel pointers. Each channel starts on a kernel alignment
// boundary (the stride is the frame count rounded up to whole alignment
// units). A view shares some channels of another buffer and owns nothing.
template <typename T>
class MRVAudioBuffer
{
public:
    MRVAudioBuffer (unsigned channels, unsigned frames);

    // A view on channels [lo, hi) of other. It must not outlive other.
    MRVAudioBuffer (const MRVAudioBuffer& other, unsigned lo, unsigned hi);

    // Re-points a view at channels lo … lo + getNumChannels() − 1 of other,
    // each starting `offset` frames in, and takes `frames` as its frame
    // count. Allocates nothing, so a host can aim a view at the caller's
    // buffers once per block. Views only.
    void pointAt (const MRVAudioBuffer& other, unsigned lo, unsigned offset, unsigned frames);

    MRVAudioBuffer (const MRVAudioBuffer&) = delete;
    MRVAudioBuffer& operator= (const MRVAudioBuffer& other);

    // Reallocates zeroed storage for frames per channel. Throws
    // std::out_of_range for 0 frames when the buffer has channels.
    void setSize (unsigned frames);

    // Copies the first n frames of in: channel to channel when the counts
    // match, a one-channel source into every channel, otherwise the first
    // min(counts) channels.
    template <typename U>
    void copyFrom (const MRVAudioBuffer<U>& in, unsigned n);

    T* getChannel (unsigned c) const { return mChannelPointers[c]; }
    T* const* getChannels() const { return mChannelPointers.data(); }
    const std::vector<T*>& channelPointers() const { return mChannelPointers; }
    unsigned getNumChannels() const { return mChannels; }
    unsigned getNumFrames() const { return mFrames; }
    unsigned getStride() const { return mStride; }
    bool isView() const { return mStorage.empty(); }

    // Zeroes the first n frames of every channel.
    void clear (unsigned n);

private:
    void pointIntoStorage();

    unsigned mFrames = 0;
    unsigned mStride = 0;
    unsigned mChannels = 0;
    std::vector<T*> mChannelPointers;
    MRVArray<T> mStorage;
};

// The channel rule shared by every component that moves audio between
// buffers of different widths: returns the source channel that feeds
// destination channel c, or -1 when c receives nothing.
inline int sourceChannelFor (unsigned c, unsigned sourceChannels, unsigned destChannels)
{
    if (sourceChannels == 1) return 0;
    if (c < sourceChannels && c < destChannels) return (int) c;
    return -1;
}

extern template class MRVAudioBuffer<float>;
extern template class MRVAudioBuffer<double>;
