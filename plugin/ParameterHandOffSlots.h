#pragma once

// What the parameters leave for later, one slot per parameter: a value to be
// told to the host, and a change gesture to be run on the message thread.
//
// Any thread may leave work here (the audio thread, the host's UI and
// automation threads, the message thread), several at once, and none of
// them locks, waits or allocates: each slot is one atomic word. A ring of
// functions would take one producer at a time, and the threads that set
// parameters are not one. Work for the same parameter coalesces, which is
// what it means: a value is told as it is when the telling happens, and of
// two gestures for one parameter only the later value counts.
//
// Each kind has a flag raised after its slot is written, and the consumer
// lowers the flag before it reads the slots: a slot written during a
// consumer's pass is either seen by that pass or leaves the flag up for the
// next one, never neither.
//
// A restore drops the gestures waiting in one step: every gesture carries
// the generation it was kept in, and dropping starts a new one. Cleared
// slot by slot, a gesture kept in a slot the clearing had passed stayed
// while a later one of the same thread, in a slot it had not reached yet,
// went: what was left was no state the gestures ever made together.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

class ParameterHandOffSlots
{
public:
    explicit ParameterHandOffSlots (std::size_t count)
        : size (count), announcements (std::make_unique<std::atomic<bool>[]> (count)),
          gestures (std::make_unique<std::atomic<std::uint64_t>[]> (count))
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            announcements[i].store (false);
            gestures[i].store (0);
        }
    }

    std::size_t count() const noexcept { return size; }

    // Any thread. The host is to be told the value parameter `index` holds.
    // False for an index past the slots.
    bool markAnnouncement (std::size_t index) noexcept
    {
        if (index >= size) return false;
        announcements[index].store (true, std::memory_order_release);
        anyAnnouncement.store (true, std::memory_order_release);
        return true;
    }

    // Any thread. Parameter `index` is to be set to `normalised` inside a
    // change gesture (telling the host too when notifyHost), replacing a
    // gesture still waiting. False for an index past the slots.
    bool keepGesture (std::size_t index, float normalised, bool notifyHost) noexcept
    {
        if (index >= size) return false;
        auto& slot = gestures[index];
        auto old = slot.load (std::memory_order_acquire);
        // The generation is read after the slot: a gesture kept meanwhile in
        // a newer generation is never replaced by this older one.
        while (! slot.compare_exchange_weak (old, pack (normalised, notifyHost, generation.load()),
                                             std::memory_order_acq_rel, std::memory_order_acquire))
        {
        }
        anyGesture.store (true, std::memory_order_release);
        return true;
    }

    // Any thread: the gestures waiting are dropped, in one step (a restored
    // state replaces the values they would set). A gesture kept from here on
    // is kept.
    void dropGestures() noexcept { generation.fetch_add (1); }

    // Consumer (one thread at a time): calls f (index) for each marked
    // announcement, in index order, and clears it.
    template <typename F>
    void takeAnnouncements (F&& f)
    {
        if (! anyAnnouncement.exchange (false, std::memory_order_acq_rel)) return;
        for (std::size_t i = 0; i < size; ++i)
            if (announcements[i].exchange (false, std::memory_order_acq_rel)) f (i);
    }

    // Consumer (one thread at a time): calls f (index, normalised,
    // notifyHost) for each gesture waiting, in index order, and clears it.
    template <typename F>
    void takeGestures (F&& f)
    {
        if (! anyGesture.exchange (false, std::memory_order_acq_rel)) return;
        for (std::size_t i = 0; i < size; ++i)
            if (const auto word = gestures[i].exchange (0, std::memory_order_acq_rel);
                (word & pendingBit) != 0 && generationOf (word) == (generation.load() & generationMask))
                f (i, std::bit_cast<float> (std::uint32_t (word)), (word & notifyBit) != 0);
    }

private:
    static constexpr std::uint64_t pendingBit = std::uint64_t (1) << 32;
    static constexpr std::uint64_t notifyBit = std::uint64_t (1) << 33;
    // The rest of the word: the generation, modulo 2^30 (a gesture would
    // have to wait through a billion restores to be taken for a new one).
    static constexpr int generationShift = 34;
    static constexpr std::uint32_t generationMask = (std::uint32_t (1) << 30) - 1;

    static std::uint64_t pack (float normalised, bool notifyHost, std::uint32_t generation) noexcept
    {
        return std::uint64_t (std::bit_cast<std::uint32_t> (normalised)) | pendingBit | (notifyHost ? notifyBit : 0)
               | (std::uint64_t (generation & generationMask) << generationShift);
    }
    static std::uint32_t generationOf (std::uint64_t word) noexcept
    {
        return std::uint32_t (word >> generationShift) & generationMask;
    }

    const std::size_t size;
    std::unique_ptr<std::atomic<bool>[]> announcements;
    std::unique_ptr<std::atomic<std::uint64_t>[]> gestures;
    std::atomic<bool> anyAnnouncement { false };
    std::atomic<bool> anyGesture { false };
    std::atomic<std::uint32_t> generation { 0 };
};
