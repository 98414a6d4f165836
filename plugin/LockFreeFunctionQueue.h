#pragma once

// A ring of functions handed from one producer thread to one consumer thread.
//
// The producer packs what the consumer needs into a function and pushes it;
// the consumer later drains the ring, calling every queued function with its
// own object. Neither side locks, waits or (for the ring itself) allocates:
// the 100 slots are made once, a push copies the function into an existing
// slot. A function whose captures exceed std::function's own storage (two
// pointers' worth in libstdc++) allocates for its copy; producers on the
// audio thread keep their captures that small.
//
// At most 99 functions wait at a time: one slot always stays free, so that
// "empty" (read == write) and "full" (write + 1 == read) differ without a
// shared counter. A full ring refuses the function; nobody retries.
//
// Each index is written by one side only and read by the other, so both are
// atomics: the producer fills a slot and then publishes it with a release
// store of writeIndex; the consumer acquires writeIndex before it reads the
// slot, runs the function, and gives the slot back with a release store of
// readIndex, which the producer acquires before it overwrites the slot. With
// plain integers the compiler or the processor may make the new index
// visible before the slot's contents, and the consumer would call a function
// that is still being copied.
//
// A slot keeps the function that ran in it until a producer overwrites it,
// so a function's captured data is destroyed on the producer's thread, at its
// next push into that slot, never on the consumer's. For a queue into the
// audio thread this keeps the freeing of captured data off the audio thread.
//
// There may be several producer or consumer threads over the queue's life
// (a queue into the audio thread is also drained by prepareToPlay while the
// host does not process), but one producer and one consumer at a time. Each
// side reads its own index with acquire too, so a thread that takes over a
// side continues where the previous one stopped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

template <typename T>
class LockFreeFunctionQueue
{
public:
    using Function = std::function<void (T*)>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::int32_t capacity = 100;

    // waitForConsumer: producers queue nothing until a consumer has shown up
    // (consumerArrived), so nothing piles up while, say, no editor is open.
    explicit LockFreeFunctionQueue (bool waitsForItsConsumer)
        : slots (std::size_t (capacity)), waitForConsumer (waitsForItsConsumer),
          lastDrainTicks (Clock::now().time_since_epoch().count())
    {}

    LockFreeFunctionQueue (const LockFreeFunctionQueue&) = delete;
    LockFreeFunctionQueue& operator= (const LockFreeFunctionQueue&) = delete;

    // Producer. Copies f into the next slot and publishes it; false, with
    // nothing stored, when the ring is full. The function the slot held
    // before is destroyed here.
    bool push (const Function& f)
    {
        const auto write = writeIndex.load (std::memory_order_acquire);
        const auto next = advance (write);
        if (next == readIndex.load (std::memory_order_acquire)) return false;

        slots[std::size_t (write)] = f;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // The rule every producer applies before pushing: a queue that waits
    // for its consumer accepts nothing until the consumer has shown up.
    bool accepts() const noexcept { return ! waitForConsumer || consumerSeen.load (std::memory_order_acquire); }

    // Producer: push when the queue accepts; a refused function is dropped.
    bool pushIfAccepted (const Function& f) { return accepts() && push (f); }

    // Consumer. Runs every queued function in push order with the consumer
    // object, including functions pushed while the drain runs. An exception
    // from a function ends the drain and leaves that function consumed.
    void drain (T* consumer)
    {
        lastDrainTicks.store (Clock::now().time_since_epoch().count(), std::memory_order_relaxed);

        auto read = readIndex.load (std::memory_order_acquire);
        while (read != writeIndex.load (std::memory_order_acquire))
        {
            // A call that throws is consumed all the same: left in its slot,
            // it would throw again at every drain and block every call
            // queued after it.
            struct Consume
            {
                LockFreeFunctionQueue& queue;
                std::int32_t next;
                ~Consume() { queue.readIndex.store (next, std::memory_order_release); }
            } consume { *this, advance (read) };
            const auto slot = std::size_t (read);
            read = consume.next;
            if (const auto& f = slots[slot]) f (consumer);
        }
    }

    // Consumer: drops every queued function without calling it (a new
    // consumer skipping what was queued for an earlier one). The functions
    // themselves are destroyed by the pushes that reuse their slots.
    void discardAll() noexcept
    {
        readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    }

    // Consumer presence: the consumer announces itself before its first
    // drain and withdraws when it goes away.
    void consumerArrived() noexcept
    {
        if (! consumerSeen.load (std::memory_order_relaxed)) consumerSeen.exchange (true, std::memory_order_acq_rel);
    }

    void consumerLeft() noexcept { consumerSeen.exchange (false, std::memory_order_acq_rel); }

    bool isConsumerSeen() const noexcept { return consumerSeen.load (std::memory_order_acquire); }
    bool waitsForConsumer() const noexcept { return waitForConsumer; }

    // When the latest drain began (construction time before the first).
    Clock::time_point lastDrain() const noexcept
    {
        return Clock::time_point (Clock::duration (lastDrainTicks.load (std::memory_order_relaxed)));
    }

    // Functions waiting. Exact only on the consumer's or the producer's
    // thread while the other side is idle; otherwise a snapshot.
    std::int32_t size() const noexcept
    {
        const auto n = writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
        return n < 0 ? n + capacity : n;
    }

private:
    static constexpr std::int32_t advance (std::int32_t index) noexcept
    {
        return index + 1 == capacity ? 0 : index + 1;
    }

    // The two indices on cache lines of their own: each side writes one of
    // them on every call, and sharing a line would make the sides contend.
    static constexpr std::size_t lineSize = 64;

    alignas (lineSize) std::atomic<std::int32_t> readIndex { 0 };
    alignas (lineSize) std::atomic<std::int32_t> writeIndex { 0 };
    alignas (lineSize) std::vector<Function> slots;
    const bool waitForConsumer;
    std::atomic<bool> consumerSeen { false };
    std::atomic<Clock::rep> lastDrainTicks;
};
