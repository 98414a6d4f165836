#pragma once

#include <cstdint>

// Counts the buffer swaps of every OpenGL context of the process: each one is
// a frame composited and put on screen (JUCE's Linux context swaps through
// glXSwapBuffers once per rendered frame).
// a tie to JUCE's internals: docs/developers.md
// Linked into an executable, or preloaded into one as
// libswapcount_preload.so, its own glXSwapBuffers comes before the
// driver's: it counts, then calls the driver's.
//
// When the environment names a file in OSTREL_SWAP_COUNT_FILE, every swap
// also writes the count so far to it as decimal text, for a script that
// reads it at both ends of a measured interval:
//
//   OSTREL_SWAP_COUNT_FILE=/tmp/swaps
//     LD_PRELOAD=build/tools/swapcount/libswapcount_preload.so <program>
//
// (one command line).
namespace swap_counter
{

// Swaps since the process started (any thread).
std::int64_t buffersSwapped() noexcept;

} // namespace swap_counter

// The same, under a C name, for a program that finds it with
// dlsym (RTLD_DEFAULT, "ostrel_buffers_swapped") when it was preloaded.
extern "C" std::int64_t ostrel_buffers_swapped();
