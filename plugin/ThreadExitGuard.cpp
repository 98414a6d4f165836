#include "plugin/ThreadExitGuard.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

namespace
{

// A thread started through the guard, from its start until it has returned
// from its start function. The record is the one allocation a start makes,
// so that registering the thread cannot fail on its own.
struct Started
{
    void* (*routine) (void*);
    void* argument;
    pthread_t id {};
    Started* previous = nullptr;
    Started* next = nullptr;
};

// The started threads that have not returned yet, linked through their
// records; guarded by `runningLock`. `returned` is notified whenever one
// leaves the list.
std::mutex runningLock;
std::condition_variable returned;
Started* running = nullptr;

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

// Its destructor is what holds the binary: registered per thread on first
// use, run when the thread ends. A user-provided destructor, so that it is
// registered at all.
struct HoldsTheBinary
{
    ~HoldsTheBinary() { held = false; }
    bool held = true;
};

thread_local HoldsTheBinary holdsTheBinary;

void* startGuarded (void* pending)
{
    auto* started = static_cast<Started*> (pending);
    [[maybe_unused]] const volatile bool registered = holdsTheBinary.held;
    void* const result = started->routine (started->argument);
    {
        const std::lock_guard lock (runningLock);
        unlink (*started);
    }
    returned.notify_all();
    delete started;
    return result;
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

extern "C" int __wrap_pthread_cancel (pthread_t thread)
{
    if (pthread_equal (thread, pthread_self()) != 0) return EDEADLK;
    std::unique_lock lock (runningLock);
    returned.wait (lock, [thread] { return ! isRunning (thread); });
    return 0;
}
