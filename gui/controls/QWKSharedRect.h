#pragma once

// Geometry that the render thread reads while the message thread may change
// it (a toggle's selection box, a sketch control's handle rectangle): four
// floats published as one 16-byte unit.
//
// Four separate atomics would let a painter read x and y of the new
// rectangle with the width and height of the old one and draw a box that
// never existed. One 16-byte atomic is written with a compare-and-swap loop
// and read in one load, so a reader sees either the old or the new
// rectangle, whole. No lock: the render thread never waits for the
// message thread.

#include <atomic>

struct QWKRect16
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    bool operator== (const QWKRect16&) const = default;
};

static_assert (sizeof (QWKRect16) == 16, "the rectangle is one 16-byte unit");

class QWKSharedRect
{
public:
    QWKSharedRect() = default;
    explicit QWKSharedRect (QWKRect16 initial) : value (initial) {}

    // Any thread: the whole rectangle.
    QWKRect16 load() const noexcept { return value.load (std::memory_order_acquire); }

    // Writer: replaces the rectangle. Returns false when it already held it.
    bool store (QWKRect16 next) noexcept
    {
        auto current = value.load (std::memory_order_relaxed);
        do
        {
            if (current == next) return false;
        } while (! value.compare_exchange_weak (current, next, std::memory_order_acq_rel, std::memory_order_relaxed));
        return true;
    }

private:
    alignas (16) std::atomic<QWKRect16> value {};
};
