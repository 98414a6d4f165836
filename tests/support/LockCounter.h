#pragma once

// Counts the mutex locks taken by the calling thread, to show that a
// processing call never locks. pthread_mutex_lock and pthread_mutex_trylock
// (which every std::mutex goes through) are replaced in LockCounter.cpp by
// counting versions that forward to the next definition (the C library's, or
// a sanitizer's); every test executable carries them.
//
//   EXPECT_EQ (0u, test_support::locksDuring ([&] { host.processBlock (…); }));

#include <cstddef>
#include <utility>

namespace test_support
{

std::size_t locksOnThisThread();

template <typename F>
std::size_t locksDuring (F&& f)
{
    const std::size_t before = locksOnThisThread();
    std::forward<F> (f)();
    return locksOnThisThread() - before;
}

} // namespace test_support
