#include "tests/support/LockCounter.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local std::size_t tLocks = 0;

using LockFunction = int (*) (pthread_mutex_t*);

// The next definition (the C library's own, or a sanitizer's interceptor,
// which must still see every lock), looked up past this executable's on
// first use (a lock may come before this file's static initialisation). Two
// threads racing here store the same pointer.
LockFunction next (std::atomic<LockFunction>& slot, const char* name)
{
    LockFunction f = slot.load (std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
        slot.store (f, std::memory_order_relaxed);
    }
    return f;
}

std::atomic<LockFunction> realLock { nullptr };
std::atomic<LockFunction> realTryLock { nullptr };
} // namespace

namespace test_support
{
std::size_t locksOnThisThread() { return tLocks; }
} // namespace test_support

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    ++tLocks;
    return next (realLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    ++tLocks;
    return next (realTryLock, "pthread_mutex_trylock") (mutex);
}
