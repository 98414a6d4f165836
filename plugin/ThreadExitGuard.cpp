#include "plugin/ThreadExitGuard.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>

namespace
{

// A thread started through the guard, from its start until it ends. The record is the one allocation a start makes,
// so that registering the thread cannot fail on its own.
struct Started
{
    void* (*routine) (void*);
    void* argument;
    pthread_t id {};
    Started* previous = nullptr;
    Started* next = nullptr;
};

// The started threads that have not ended yet, linked through their
// records; guarded by `runningLock`. `endings` counts the threads that left
// the list, and is notified (futex) whenever one does.
//
// Nothing here has a destructor, nor a constructor that runs: a thread that
// ends while the process exits still removes its record and notifies (its
// thread-local destructor runs on its own thread, beside exit()'s static
// destructors, which destroyed a condition variable under it), and a
// binary loaded again at the same address starts from the same constant
// state.
std::mutex runningLock;
Started* running = nullptr;
std::atomic<unsigned> endings { 0 };

void link (Started& s)
{
    s.next = running;
    if (running != nullptr) running->previous = &s;
    running = &s;
}

void unlink (Started& s)
{
    if (s.previous != nullptr)
        s.previous->next = s.next;
    else
        running = s.next;
    if (s.next != nullptr) s.next->previous = s.previous;
}

bool isRunning (pthread_t thread)
{
    for (const Started* s = running; s != nullptr; s = s->next)
        if (pthread_equal (s->id, thread) != 0) return true;
    return false;
}

// The calling thread's record, removed from the list when the thread ends,
// however it ends: by returning from its start function, by pthread_exit,
// or by a cancel that unwinds it. The C library runs the destructors of
// thread-local objects in each of these cases, after the start function
// has been left, and only then may the thread's id be handed to a new
// thread: a record that stayed behind would make a later stop of that id
// wait for a thread that is gone.
//
// The destructor is also what holds the binary: the C runtime registers it
// per thread on first use, against this binary, and the dynamic loader
// leaves a binary mapped while such destructors are registered. It runs
// from the C library, after the thread has left the binary's other code.
struct ThisThread
{
    ~ThisThread()
    {
        if (started == nullptr) return;
        {
            const std::lock_guard lock (runningLock);
            unlink (*started);
        }
        endings.fetch_add (1);
        endings.notify_all();
        delete started;
    }

    Started* started = nullptr;
};

// a tie to JUCE's internals: docs/developers.md
thread_local ThisThread thisThread;

void* startGuarded (void* pending)
{
    // First, before anything can end the thread: the record becomes the
    // thread's own.
    auto* started = static_cast<Started*> (pending);
    thisThread.started = started;
    return started->routine (started->argument);
}

} // namespace

extern "C" int __wrap_pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                                      void* argument)
{
    auto* started = new (std::nothrow) Started { routine, argument };
    if (started == nullptr) return EAGAIN;
    // Held across the start: a thread that returns at once unlinks its
    // record only after it was linked.
    const std::lock_guard lock (runningLock);
    const int result = __real_pthread_create (thread, attributes, &startGuarded, started);
    if (result != 0)
    {
        delete started;
        return result;
    }
    started->id = *thread;
    link (*started);
    return 0;
}

bool thread_exit_guard::isRecorded (pthread_t thread)
{
    const std::lock_guard lock (runningLock);
    return isRunning (thread);
}

// a tie to JUCE's internals: docs/developers.md
extern "C" int __wrap_pthread_cancel (pthread_t thread)
{
    if (pthread_equal (thread, pthread_self()) != 0) return EDEADLK;
    for (;;)
    {
        // Read before looking: an ending after the look changes it, and the
        // wait returns at once.
        const unsigned seen = endings.load();
        {
            const std::lock_guard lock (runningLock);
            if (! isRunning (thread)) return 0;
        }
        endings.wait (seen);
    }
}
