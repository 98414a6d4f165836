#pragma once

// Counts the mutex locks taken by the calling thread, and the times it
// waited, to show that a processing call never locks and never waits.
// pthread_mutex_lock and pthread_mutex_trylock (which every std::mutex goes
// through) are replaced in LockCounter.cpp by counting versions that forward
// to the next definition (the C library's, or a sanitizer's); so are the
// ways a thread waits: for a mutex another thread holds (a lock that had to
// wait), on a condition variable (std::condition_variable, JUCE's events),
// a POSIX semaphore or a futex (std::atomic::wait, std::counting_semaphore),
// and yielding or sleeping (spinning waits). The executables that link
// tests_support_locks carry them.
//
//   EXPECT_EQ (0u, test_support::locksDuring ([&] { host.processBlock (…); }));
//   EXPECT_EQ (0u, test_support::waitsDuring ([&] { host.processBlock (…); }));
//
// Each counted call's stack is recorded where a call stack recorder records
// (CallStacks.h).

#include <cstddef>
#include <utility>

namespace test_support
{

std::size_t locksOnThisThread();
std::size_t waitsOnThisThread();

template <typename F>
std::size_t locksDuring (F&& f)
{
    const std::size_t before = locksOnThisThread();
    std::forward<F> (f)();
    return locksOnThisThread() - before;
}

template <typename F>
std::size_t waitsDuring (F&& f)
{
    const std::size_t before = waitsOnThisThread();
    std::forward<F> (f)();
    return waitsOnThisThread() - before;
}

} // namespace test_support
