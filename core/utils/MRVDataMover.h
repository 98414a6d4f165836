#pragma once

// Lock-free triple buffer handing a record from one writer thread to one
// reader thread (the message thread and the render thread).
//
// The writer edits a private pending record and publishes it whole; the
// reader always gets a complete record and neither side ever waits. The
// three slots are owned by the writer (back), the reader (front) and the
// hand-over (middle); they change hands only through one atomic word that
// holds the middle slot's index together with a "fresh" bit. Keeping index
// and bit in one word is what makes a read never go back in time: with two
// separate atomics a publish could be taken before its fresh flag was raised,
// and the late flag would then hand the reader its own stale slot again.
//
// T must be default-constructible and copy-assignable. Only the writer
// copies; the reader never copies, allocates or frees.

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

template <typename T>
class MRVDataMover
{
public:
    // Edits the pending record; destroying the handle publishes it.
    class WriteHandle
    {
    public:
        WriteHandle (T* pending, std::function<void()> publish) : record (pending), commit (std::move (publish)) {}

        WriteHandle (WriteHandle&& other) noexcept
            : record (other.record), commit (std::exchange (other.commit, nullptr))
        {}

        WriteHandle (const WriteHandle&) = delete;
        WriteHandle& operator= (const WriteHandle&) = delete;
        WriteHandle& operator= (WriteHandle&&) = delete;

        // An exception from the publishing copy ends the program here: a
        // destructor cannot report it.
        ~WriteHandle()
        {
            if (commit) commit();
        }

        T& operator*() const { return *record; }
        T* operator->() const { return record; }
        T* get() const { return record; }

    private:
        T* record;
        std::function<void()> commit;
    };

    // Publishes the default record once, so the first read() always finds a
    // complete record.
    MRVDataMover() { publish(); }

    MRVDataMover (const MRVDataMover&) = delete;
    MRVDataMover& operator= (const MRVDataMover&) = delete;

    // Writer thread.
    WriteHandle write()
    {
        return WriteHandle (&pending, [this] { publish(); });
    }

    // Writer thread: makes the pending record the latest one. The copy comes
    // first, so a throwing copy leaves the hand-over untouched.
    void publish()
    {
        slots[backIndex] = pending;
        const auto previous = middle.exchange (std::uint8_t (backIndex | freshBit), std::memory_order_acq_rel);
        backIndex = previous & indexMask;
    }

    // Reader thread: the latest published record. The record stays untouched
    // by the writer until the next read().
    const T& read()
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) != 0)
        {
            const auto previous = middle.exchange (frontIndex, std::memory_order_acq_rel);
            frontIndex = previous & indexMask;
        }

        return slots[frontIndex];
    }

    // Any thread: whether a record was published that the reader has not
    // taken yet (a snapshot).
    bool hasFresh() const { return (middle.load (std::memory_order_acquire) & freshBit) != 0; }

private:
    static constexpr std::uint8_t indexMask = 3;
    static constexpr std::uint8_t freshBit = 4;

    T slots[3] {};

    // Writer side.
    alignas (64) std::uint8_t backIndex = 0;
    T pending {};

    // Shared: index of the middle slot, plus freshBit while it holds a record
    // the reader has not taken.
    alignas (64) std::atomic<std::uint8_t> middle { 1 };

    // Reader side.
    alignas (64) std::uint8_t frontIndex = 2;
};
