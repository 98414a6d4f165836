#pragma once

// Runs a test's steps that might wait for ever (a hang is the fault looked
// for) on a thread of their own, and waits for them up to a generous limit
// that only decides failure. Past it the process ends at once with the
// reason: the stuck thread cannot be taken back, and CI would otherwise wait
// for its own time-out.
//
//   test_support::endsWithin (std::chrono::seconds (60), "the host's teardown", [&] { ... });

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace test_support
{

template <typename F>
void endsWithin (std::chrono::seconds limit, const char* what, F&& f)
{
    std::packaged_task<void()> task (std::forward<F> (f));
    auto ended = task.get_future();
    std::thread steps (std::move (task));
    if (ended.wait_for (limit) != std::future_status::ready)
    {
        std::fprintf (stderr, "FAILED: %s did not end within %lld s (it waits for ever)\n", what,
                      (long long) limit.count());
        std::fflush (stderr);
        std::_Exit (EXIT_FAILURE);
    }
    steps.join();
    ended.get(); // what the steps threw
}

} // namespace test_support
