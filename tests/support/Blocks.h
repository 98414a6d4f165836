#pragma once

// Feeding a signal to a processor block by block, as a host would: the block
// lengths, and copying frames between a whole signal and a block buffer (any
// type with getChannel (c) returning a channel's samples, such as
// MRVAudioBuffer).

#include "tests/support/Noise.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace test_support
{

// Calls f (offset, n) for consecutive blocks of `length` frames covering
// [from, to); the last one is cut short at `to`.
template <typename F>
void forEachBlock (std::size_t from, std::size_t to, unsigned length, F&& f)
{
    for (std::size_t offset = from; offset < to; offset += length)
        f (offset, (unsigned) std::min<std::size_t> (length, to - offset));
}

// What follows the last of a list of block lengths.
enum class AfterLast
{
    cycle,      // the list again from its start
    repeatLast, // the last length, over and over
};

// Calls f (offset, n) for consecutive blocks covering [0, frames), their
// lengths taken from the list in turn; the last block is cut short.
template <typename F>
void forEachBlock (std::size_t frames, const std::vector<unsigned>& lengths, AfterLast after, F&& f)
{
    std::size_t offset = 0;
    for (std::size_t b = 0; offset < frames; ++b)
    {
        const std::size_t i = after == AfterLast::cycle ? b % lengths.size() : std::min (b, lengths.size() - 1);
        const auto n = (unsigned) std::min<std::size_t> (lengths[i], frames - offset);
        f (offset, n);
        offset += n;
    }
}

// Frames [offset, offset + n) of every channel of x into the buffer's first
// channels, converted to the buffer's sample type.
template <typename S, typename Buffer>
void loadFrames (const Signal<S>& x, std::size_t offset, unsigned n, Buffer& buffer)
{
    for (unsigned c = 0; c < x.size(); ++c)
    {
        auto* channel = buffer.getChannel (c);
        for (unsigned i = 0; i < n; ++i)
            channel[i] = (std::remove_reference_t<decltype (channel[i])>) x[c][offset + i];
    }
}

// The buffer's first n frames into frames [offset, offset + n) of every
// channel of y.
template <typename S, typename Buffer>
void storeFrames (const Buffer& buffer, unsigned n, Signal<S>& y, std::size_t offset)
{
    for (unsigned c = 0; c < y.size(); ++c)
    {
        const auto* channel = buffer.getChannel (c);
        for (unsigned i = 0; i < n; ++i)
            y[c][offset + i] = (S) channel[i];
    }
}

} // namespace test_support
