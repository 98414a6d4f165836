#pragma once

#include "dsp/meters/MeterData.h"

#include <atomic>
#include <vector>

// The consumer's view of one meter ring, whatever its element type.
class DataStore
{
public:
    virtual ~DataStore() = default;

    virtual bool isEmpty() const = 0;
    // The oldest element; only valid while the store is not empty.
    virtual MeterData& front() = 0;
    // Discards the oldest element.
    virtual void pop() = 0;
    virtual unsigned size() const = 0;
};

// A single-producer, single-consumer ring of preallocated elements.
//
// With N positions at most N - 1 elements are queued: one position always
// stays free so that "empty" (read == write) and "full" (write + 1 == read)
// differ. The producer fills the element at the write position in place and
// then publishes the write index with release ordering; the consumer uses the
// element at the read position and then publishes the read index the same
// way. Each side reads the other's index with acquire ordering.
template <typename T>
class AtomicFIFODataStore final : public DataStore
{
public:
    // capacity positions (at least 2), each element built from args.
    template <typename... Args>
    explicit AtomicFIFODataStore (unsigned capacity, const Args&... args) : mCapacity (capacity < 2 ? 2 : capacity)
    {
        mElements.reserve (mCapacity);
        for (unsigned i = 0; i < mCapacity; ++i)
            mElements.emplace_back (args...);
    }

    // Consumer side.
    bool isEmpty() const override
    {
        return mRead.load (std::memory_order_relaxed) == mWrite.load (std::memory_order_acquire);
    }

    T& front() override { return mElements[mRead.load (std::memory_order_relaxed)]; }

    void pop() override { mRead.store (advance (mRead.load (std::memory_order_relaxed)), std::memory_order_release); }

    unsigned size() const override
    {
        const unsigned r = mRead.load (std::memory_order_relaxed);
        const unsigned w = mWrite.load (std::memory_order_acquire);
        return w >= r ? w - r : w + mCapacity - r;
    }

    enum class Pushed
    {
        changed,  // queued, different from the element pushed before it
        repeated, // equal to the element pushed before it: queued, or
                  // dropped when the ring is full
        full      // different, and dropped: the ring is full
    };

    // Producer side: fill(element) writes the new element in place, in the
    // free position (which the consumer never reads, full or not); it is
    // queued unless the ring is full. The element before it (the one the
    // previous push queued, or a fresh element before the first push) is
    // only read here: the consumer may be reading it too, but nobody writes
    // it until the ring has gone round.
    template <typename Fill>
    Pushed push (Fill&& fill)
    {
        const unsigned w = mWrite.load (std::memory_order_relaxed);
        const unsigned next = advance (w);
        fill (mElements[w]);
        const bool same = mElements[w].sameAs (mElements[previous (w)]);
        if (next == mRead.load (std::memory_order_acquire)) return same ? Pushed::repeated : Pushed::full;
        mWrite.store (next, std::memory_order_release);
        return same ? Pushed::repeated : Pushed::changed;
    }

    unsigned capacity() const { return mCapacity; }

private:
    unsigned advance (unsigned i) const { return i + 1 == mCapacity ? 0 : i + 1; }
    unsigned previous (unsigned i) const { return i == 0 ? mCapacity - 1 : i - 1; }

    // The two indices sit on separate cache lines: each is written by one
    // thread and polled by the other.
    static constexpr std::size_t lineSize = 64;

    unsigned mCapacity;
    alignas (lineSize) std::atomic<unsigned> mRead { 0 };
    alignas (lineSize) std::atomic<unsigned> mWrite { 0 };
    alignas (lineSize) std::vector<T> mElements;
};
