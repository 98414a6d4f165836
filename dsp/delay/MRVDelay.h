#pragma once

#include "core/vector/MRVArray.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/buffers/MRVCircularBuffer.h"

#include <memory>
#include <vector>

// A multichannel delay line over a kept-full ring. The owner writes each
// block and then reads it back delayed by any amount up to the maximum given
// to setup(): after write(x, n), read(d, out, n) gives out[j] = the input
// sample d + baseDelay samples before x[j]. Reads need delay + baseDelay ≤
// maxDelay and n ≤ blockSize; reading before any write gives the zeros (or
// the fill() value) the line starts with.
//
// Everything is allocated by setup(); writes and reads allocate nothing.
template <typename T>
class MRVDelay
{
public:
    MRVDelay() = default;
    MRVDelay (const MRVDelay&) = delete;
    MRVDelay& operator= (const MRVDelay&) = delete;

    // Back to silence without freeing anything.
    virtual void clear();
    // The whole line holds value, as if it had been fed value forever.
    virtual void fill (T value);

    virtual ~MRVDelay() = default;

    // Appends frames 0 … n − 1 of the first getNumChannels() channels of in.
    virtual void write (const MRVAudioBuffer<T>& in, unsigned n);
    // Appends n frames of one channel; for one-channel lines only.
    virtual void write (const MRVArray<T>& in, unsigned n);

    // Every channel of out, up to the line's channel count, delayed by
    // delay + baseDelay.
    virtual void read (unsigned delay, MRVAudioBuffer<T>& out, unsigned n);
    // The same with a delay of its own per channel (delays[c] + baseDelay).
    virtual void read (const std::vector<unsigned>& delays, MRVAudioBuffer<T>& out, unsigned n);
    // Channel 0 only.
    virtual void read (unsigned delay, MRVArray<T>& out, unsigned n);
    virtual void read (unsigned delay, T* out, unsigned n);

    // Per-sample variable delay by table lookup:
    // out[i] = source[trunc(i − delays[i] + base − baseDelay)]. The owner
    // picks source and base so that every index lies inside the storage
    // (channelStorage() holds 2 · capacity elements per channel).
    virtual void readIndexed (const T* source, const T* delays, T* out, unsigned n, T base);

    // Copies n samples that start `delay` samples before source[available]
    // (available: samples stored in front of the most recent write).
    virtual void copyDelayed (const T* source, unsigned available, unsigned delay, T* out, unsigned n);

    // Allocates the ring (setup's channels × (maxDelay + block size) frames,
    // replacing any earlier one) and the scratch of the indexed read. Only
    // the block size and the channel count of the setup are read.
    void setup (const MRVAudioSetup& setup, unsigned maxDelay);

    void setBaseDelay (unsigned d) { mBaseDelay = d; }
    unsigned getBaseDelay() const { return mBaseDelay; }
    bool isPrepared() const { return mPrepared; }
    unsigned getNumChannels() const { return mRing ? mRing->getNumChannels() : 0; }
    unsigned getMaxDelay() const { return mMaxDelay; }

    const MRVCircularBuffer<T>* ring() const { return mRing.get(); }
    const T* channelStorage (unsigned c) const { return mRing->channel (c); }

private:
    // Samples stored in front of the most recent write, counted from the
    // oldest frame.
    unsigned available() const;
    const T* oldest (unsigned c) const { return mRing->oldest (c); }

    unsigned mBaseDelay = 0;
    std::unique_ptr<MRVCircularBuffer<T>> mRing;
    MRVArray<T> mIndexScratch;
    bool mPrepared = false;
    unsigned mMaxDelay = 0;
    // Frames of the most recent write since setup, clear() or fill(); 0 when
    // there was none, so the read end sits just before the next write.
    unsigned mLastWrite = 0;
};

extern template class MRVDelay<float>;
extern template class MRVDelay<double>;
