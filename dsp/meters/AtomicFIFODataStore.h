#pragma once

#include "dsp/meters/MeterData.h"

#include <atomic>
#include <concepts>
#include <memory>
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
    // See AtomicFIFODataStore::forgetShown.
    virtual void forgetShown() = 0;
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
    explicit AtomicFIFODataStore (unsigned capacity, const Args&... args)
        : mCapacity (capacity < 2 ? 2 : capacity), mShown (args...)
    {
        mElements.reserve (mCapacity);
        for (unsigned i = 0; i < mCapacity; ++i)
            mElements.emplace_back (args...);
    }

    // Before the ring is handed to a producer: how far each value of an
    // element may move from the one that last asked for a frame before it
    // asks again (see push), and the flag of the view on screen, without
    // which nothing asks (null: always on screen). Elements whose type
    // cannot compare within steps keep exact comparison.
    void setFrameRule (std::vector<float> steps, std::shared_ptr<const std::atomic<bool>> shown)
    {
        mSteps = std::move (steps);
        mShownOnScreen = std::move (shown);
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

    // Any thread: the next push asks for a frame if it differs at all from
    // the element pushed before it, as after a subscription. For a consumer
    // whose views dropped what they showed (a meter reset).
    void forgetShown() override { mShownForgotten.store (true, std::memory_order_relaxed); }

    enum class Pushed
    {
        changed,  // queued, and asks for a frame: different from the
                  // element pushed before it and, with steps, a step or
                  // more from the one that last asked
        repeated, // equal to the element pushed before it: queued, or
                  // dropped when the ring is full
        quiet,    // different, but asks for nothing: within the steps of
                  // the element that last asked, or its view is off
                  // screen; queued, or dropped when the ring is full
        full      // would have asked, and dropped: the ring is full
    };

    // Producer side: fill(element) writes the new element in place, in the
    // free position (which the consumer never reads, full or not); it is
    // queued unless the ring is full. The element before it (the one the
    // previous push queued, or a fresh element before the first push) is
    // only read here: the consumer may be reading it too, but nobody writes
    // it until the ring has gone round.
    //
    // Only an element that changes what a view can show asks for a frame: a
    // reading that creeps by rounding noise (a ratio of two levels decaying
    // together) would otherwise have the editor composite every block while
    // nothing on screen moves. With steps, an element asks only once a value
    // has moved a step from the element that last asked, so what is drawn
    // stays within a step of the newest reading; the elements in between
    // still queue and reach the views with the next frame.
    template <typename Fill>
    Pushed push (Fill&& fill)
    {
        const unsigned w = mWrite.load (std::memory_order_relaxed);
        const unsigned next = advance (w);
        T& element = mElements[w];
        fill (element);
        const Pushed kind = classify (element, mElements[previous (w)]);
        const bool full = next == mRead.load (std::memory_order_acquire);
        if (full) return kind == Pushed::changed ? Pushed::full : kind;
        mWrite.store (next, std::memory_order_release);
        if (kind == Pushed::changed) remember (element);
        return kind;
    }

    unsigned capacity() const { return mCapacity; }

private:
    static constexpr bool hasSteps = requires (const T& a, T& b, const std::vector<float>& steps)
    {
        {
            a.within (a, steps)
            } -> std::same_as<bool>;
        b.copyFrom (a);
    };

    Pushed classify (const T& element, const T& before)
    {
        if (element.sameAs (before)) return Pushed::repeated;
        if (mShownOnScreen != nullptr && ! mShownOnScreen->load (std::memory_order_relaxed)) return Pushed::quiet;
        if constexpr (hasSteps)
        {
            // Read first: the exchange (a locked instruction) runs only
            // after a reset asked for it.
            const bool forgotten = mShownForgotten.load (std::memory_order_relaxed)
                                   && mShownForgotten.exchange (false, std::memory_order_relaxed);
            if (mShownValid && ! forgotten && element.within (mShown, mSteps)) return Pushed::quiet;
        }
        return Pushed::changed;
    }

    void remember (const T& element)
    {
        if constexpr (hasSteps)
        {
            if (mSteps.empty()) return;
            mShown.copyFrom (element);
            mShownValid = true;
        }
    }

    unsigned advance (unsigned i) const { return i + 1 == mCapacity ? 0 : i + 1; }
    unsigned previous (unsigned i) const { return i == 0 ? mCapacity - 1 : i - 1; }

    // The two indices sit on separate cache lines: each is written by one
    // thread and polled by the other.
    static constexpr std::size_t lineSize = 64;

    unsigned mCapacity;
    alignas (lineSize) std::atomic<unsigned> mRead { 0 };
    alignas (lineSize) std::atomic<unsigned> mWrite { 0 };
    alignas (lineSize) std::vector<T> mElements;
    // Producer only: the element that last asked for a frame.
    std::vector<float> mSteps;
    std::shared_ptr<const std::atomic<bool>> mShownOnScreen;
    T mShown;
    bool mShownValid = false;
    std::atomic<bool> mShownForgotten { false };
};
