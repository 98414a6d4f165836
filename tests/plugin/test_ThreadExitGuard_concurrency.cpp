// The thread guard of the plug-in binaries, linked into this executable as
// into theirs (--wrap=pthread_create and --wrap=pthread_cancel): every
// pthread_create here starts its thread in the guard, every pthread_cancel
// reaches the guard's, and __real_pthread_cancel is the C library's, as a
// host's cancel would be.

#include "plugin/ThreadExitGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include <unistd.h>

extern "C" int __real_pthread_cancel (pthread_t thread);

namespace test_ThreadExitGuard
{

// How a thread started through the guard ends.
enum class Ending
{
    returns,       // from its start function
    exits,         // pthread_exit, from a function below its start function
    isCancelled,   // a cancel from outside the binary, at a cancellation point
    cancelsItself, // a cancel of its own, acted on at pthread_testcancel
};

struct Thread
{
    Ending ending;
    std::atomic<bool> started { false };
};

[[noreturn]] void exitFromBelow() { pthread_exit (nullptr); }

void* run (void* argument)
{
    auto& t = *static_cast<Thread*> (argument);
    t.started = true;
    switch (t.ending)
    {
        case Ending::returns: return nullptr;
        case Ending::exits: exitFromBelow();
        case Ending::isCancelled:
            // A cancellation point it waits in until cancelled.
            for (;;)
                ::pause();
        case Ending::cancelsItself:
            __real_pthread_cancel (pthread_self());
            pthread_testcancel();
            return nullptr;
    }
    return nullptr;
}

// Starts a thread through the guard that ends as `t` says, waits until it
// has ended (joined), and returns its id.
pthread_t runToItsEnd (Thread& t)
{
    pthread_t id {};
    EXPECT_EQ (pthread_create (&id, nullptr, &run, &t), 0);
    if (t.ending == Ending::isCancelled)
    {
        while (! t.started.load())
            std::this_thread::yield();
        EXPECT_EQ (__real_pthread_cancel (id), 0);
    }
    void* result = nullptr;
    EXPECT_EQ (pthread_join (id, &result), 0);
    EXPECT_EQ (result, t.ending == Ending::isCancelled || t.ending == Ending::cancelsItself ? PTHREAD_CANCELED
                                                                                          : nullptr);
    return id;
}

std::string nameOf (Ending e)
{
    switch (e)
    {
        case Ending::returns: return "returns";
        case Ending::exits: return "pthread_exit";
        case Ending::isCancelled: return "cancelled from outside";
        case Ending::cancelsItself: return "cancels itself";
    }
    return "?";
}

constexpr Ending allEndings[] = { Ending::returns, Ending::exits, Ending::isCancelled, Ending::cancelsItself };

TEST (ThreadExitGuard, RecordGoesWithItsThreadHoweverItEnds)
{
    for (const Ending ending : allEndings)
    {
        SCOPED_TRACE (nameOf (ending));
        Thread t { ending };
        const pthread_t id = runToItsEnd (t);
        EXPECT_FALSE (thread_exit_guard::isRecorded (id)) << "the ended thread's record stayed";
    }
}

// A thread started through the guard that runs until the test lets it go.
class WaitingThread
{
public:
    WaitingThread()
    {
        EXPECT_EQ (pthread_create (
                       &thread, nullptr,
                       [] (void* argument) -> void* {
                           auto& self = *static_cast<WaitingThread*> (argument);
                           self.released.wait();
                           self.ended = true;
                           return nullptr;
                       },
                       this),
                   0);
    }
    ~WaitingThread()
    {
        if (! joined) letGoAndJoin();
    }
    WaitingThread (const WaitingThread&) = delete;
    WaitingThread& operator= (const WaitingThread&) = delete;

    pthread_t id() const { return thread; }

    // Stops it as the binary's code would (the guard's pthread_cancel) on
    // another thread, then lets it go: the stop must return, and only once
    // the thread has ended. A stop that waits for a thread that is gone
    // never returns: the process ends with the failure rather than hang.
    void stopWhileLettingGo()
    {
        auto stop = std::async (std::launch::async, [this] { return pthread_cancel (thread); });
        release.set_value();
        if (stop.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the stop still waits 30 s after the thread was let go";
            std::fflush (stdout);
            std::_Exit (1);
        }
        EXPECT_EQ (stop.get(), 0);
        EXPECT_TRUE (ended.load()) << "the stop returned before the thread ended";
        EXPECT_EQ (pthread_join (thread, nullptr), 0);
        joined = true;
    }

    void letGoAndJoin()
    {
        release.set_value();
        EXPECT_EQ (pthread_join (thread, nullptr), 0);
        joined = true;
    }

private:
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ended { false };
    pthread_t thread {};
    bool joined = false;
};

TEST (ThreadExitGuard, StopWaitsForARunningThreadUntilItEnds)
{
    WaitingThread t;
    EXPECT_TRUE (thread_exit_guard::isRecorded (t.id()));
    t.stopWhileLettingGo();
    EXPECT_FALSE (thread_exit_guard::isRecorded (t.id()));
}

// The C library hands a later thread the id of one that ended (it reuses
// the ended thread's stack and descriptor). A stop of the later thread must
// wait for that thread alone, not for the one that is gone.
TEST (ThreadExitGuard, StopOfAReusedIdWaitsOnlyForTheLivingThread)
{
    for (const Ending ending : { Ending::exits, Ending::isCancelled })
    {
        SCOPED_TRACE (nameOf (ending));
        Thread gone { ending };
        const pthread_t goneId = runToItsEnd (gone);
        // Checked first: with the record still there, the stop below would
        // wait for ever.
        ASSERT_FALSE (thread_exit_guard::isRecorded (goneId));

        bool reused = false;
        for (int attempt = 0; attempt < 100 && ! reused; ++attempt)
        {
            WaitingThread next;
            reused = pthread_equal (next.id(), goneId) != 0;
            if (reused) next.stopWhileLettingGo();
        }
        if (! reused) GTEST_SKIP() << "the C library gave no thread the same id again";
    }
}

} // namespace test_ThreadExitGuard
