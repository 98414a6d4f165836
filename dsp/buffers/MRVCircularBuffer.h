#pragma once

#include "core/vector/MRVArray.h"
#include "dsp/buffers/MRVAudioBuffer.h"

#include <vector>

// A multichannel ring whose storage holds every channel twice over: element p
// and element p + K always hold the same frame, so any run of up to K frames
// starting below K is contiguous. Readers address the storage directly: the
// oldest frame is at readIndex(), the most recent write began at
// lastWriteStart() (or lastWriteStart() + K to read backwards from it).
//
// In kept-full mode the ring starts full of zeros and each write first drops
// as many old frames as it adds: a fixed-length window sliding by n per write.
template <typename T>
class MRVCircularBuffer
{
public:
    MRVCircularBuffer (unsigned channels, unsigned capacity, bool keptFull);

    MRVCircularBuffer (const MRVCircularBuffer&) = delete;
    MRVCircularBuffer& operator= (const MRVCircularBuffer&) = delete;

    // Appends frames offset … offset + n − 1 of every channel; false, and
    // nothing written, when there is no room.
    bool write (T* const* sources, unsigned offset, unsigned n);
    bool write (const std::vector<T*>& sources, unsigned n);
    // Appends n frames of value to every channel.
    bool writeValue (unsigned n, T value);
    // Appends the first n frames of in, converted to T, by the channel rule
    // of MRVAudioBuffer::copyFrom; a channel that no channel of in feeds
    // receives zeros. Straight from the caller's buffer, without a copy in
    // between.
    template <typename U>
    bool writeFrom (const MRVAudioBuffer<U>& in, unsigned n);

    // Drops min(fill, n) oldest frames.
    void advance (unsigned n);
    void clear();

    unsigned getNumChannels() const { return mChannels; }
    unsigned capacity() const { return mCapacity; }
    bool isKeptFull() const { return mKeptFull; }
    unsigned readIndex() const { return mRead; }
    unsigned lastWriteStart() const { return mLastWriteStart; }
    unsigned writeIndex() const { return mWrite; }
    unsigned fill() const { return mFill; }
    unsigned freeSpace() const { return mCapacity - mFill; }

    // The 2K elements of channel c.
    T* channel (unsigned c) { return mStorage[c].data(); }
    const T* channel (unsigned c) const { return mStorage[c].data(); }
    // The oldest frame of channel c; fill() frames follow contiguously.
    const T* oldest (unsigned c) const { return mStorage[c].data() + mRead; }

private:
    template <typename Source>
    bool append (unsigned n, Source&& copyInto);
    // A position below K plus at most K frames (no more than the fill is
    // ever dropped), brought back below K: a subtraction where a remainder
    // would cost an integer division on every write of every delay.
    unsigned wrapped (unsigned position) const { return position >= mCapacity ? position - mCapacity : position; }

    unsigned mChannels;
    unsigned mCapacity;
    bool mKeptFull;
    unsigned mRead = 0;
    unsigned mLastWriteStart = 0;
    unsigned mWrite = 0;
    unsigned mFill = 0;
    std::vector<MRVArray<T>> mStorage;
};

extern template class MRVCircularBuffer<float>;
extern template class MRVCircularBuffer<double>;
