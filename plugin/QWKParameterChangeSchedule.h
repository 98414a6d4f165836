#pragma once

// The parameter changes MIDI brings into one block, ordered by the frame at
// which they take effect; changes at one frame keep their arrival order.
//
// A block is cut into segments at these frames. The schedule is kept by the
// processor and cleared for every block: its storage is reserved once, so a
// block allocates nothing unless it brings more changes than were reserved
// (then the storage grows once and stays grown).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ParameterChangeSchedule
{
public:
    struct Change
    {
        std::int32_t offset;
        float normalised;
        std::uint32_t index;
    };

    explicit ParameterChangeSchedule (std::size_t reserved = 1024) { mChanges.reserve (reserved); }

    void clear() noexcept { mChanges.clear(); }

    // After every change already scheduled at or before offset.
    void add (std::int32_t offset, float normalised, std::uint32_t index)
    {
        const Change change { offset, normalised, index };
        if (mChanges.empty() || mChanges.back().offset <= offset)
        {
            mChanges.push_back (change); // messages come in time order: the usual case
            return;
        }
        const auto at = std::upper_bound (mChanges.begin(), mChanges.end(), offset,
                                          [] (std::int32_t o, const Change& c) { return o < c.offset; });
        mChanges.insert (at, change);
    }

    // Every change in frame order.
    std::span<const Change> changes() const noexcept { return mChanges; }

    // The changes that take effect exactly at offset.
    std::span<const Change> changesAt (std::int32_t offset) const noexcept
    {
        const auto [lo, hi] = std::equal_range (mChanges.begin(), mChanges.end(), Change { offset, 0.0f, 0 },
                                                [] (const Change& a, const Change& b) { return a.offset < b.offset; });
        return { lo, hi };
    }

    // The first frame after `offset` at which a change takes effect, or
    // `end` when none does before it.
    std::int32_t nextOffsetAfter (std::int32_t offset, std::int32_t end) const noexcept
    {
        const auto it = std::upper_bound (mChanges.begin(), mChanges.end(), offset,
                                          [] (std::int32_t o, const Change& c) { return o < c.offset; });
        return it == mChanges.end() ? end : std::min (end, it->offset);
    }

    std::size_t reservedCapacity() const noexcept { return mChanges.capacity(); }

private:
    std::vector<Change> mChanges;
};
