#include "tests/support/LockCounter.h"

#include "tests/support/CallStacks.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <ctime>

#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
thread_local std::size_t tLocks = 0;
thread_local std::size_t tWaits = 0;

// The next definition of `name` (the C library's own, or a sanitizer's
// interceptor, which must still see every call), looked up past this
// executable's on first use (a call may come before this file's static
// initialisation). Two threads racing here store the same pointer.
template <typename Function>
Function next (std::atomic<Function>& slot, const char* name)
{
    Function f = slot.load (std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        slot.store (f, std::memory_order_relaxed);
    }
    return f;
}

// A call of the thread's own (not the call stack recorder's) counts, and
// its stack is recorded where a recorder records (CallStacks.h).
void count (std::size_t& counter, const char* call) noexcept
{
    if (test_support::insideCallStackRecorder()) return;
    ++counter;
    test_support::recordCallStack (call);
}

using MutexFunction = int (*) (pthread_mutex_t*);
std::atomic<MutexFunction> realLock { nullptr };
std::atomic<MutexFunction> realTryLock { nullptr };

bool isFutexWait (long operation)
{
    switch (operation & FUTEX_CMD_MASK)
    {
        case FUTEX_WAIT:
        case FUTEX_WAIT_BITSET:
        case FUTEX_WAIT_REQUEUE_PI:
        case FUTEX_LOCK_PI:
        case FUTEX_LOCK_PI2: return true;
        default: return false;
    }
}
} // namespace

namespace test_support
{
std::size_t locksOnThisThread() { return tLocks; }
std::size_t waitsOnThisThread() { return tWaits; }
} // namespace test_support

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        count (tLocks, "pthread_mutex_lock");
        // Taken at once if it is free; otherwise the lock had to wait.
        const int result = next (realTryLock, "pthread_mutex_trylock") (mutex);
        if (result != EBUSY) return result;
        count (tWaits, "pthread_mutex_lock (held by another thread)");
        return next (realLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        count (tLocks, "pthread_mutex_trylock");
        return next (realTryLock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        static std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*)> real { nullptr };
        count (tWaits, "pthread_cond_wait");
        return next (real, "pthread_cond_wait") (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
    {
        static std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> real { nullptr };
        count (tWaits, "pthread_cond_timedwait");
        return next (real, "pthread_cond_timedwait") (condition, mutex, until);
    }

    int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                                const struct timespec* until)
    {
        static std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*)> real {
            nullptr
        };
        count (tWaits, "pthread_cond_clockwait");
        return next (real, "pthread_cond_clockwait") (condition, mutex, clock, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        static std::atomic<int (*) (sem_t*)> real { nullptr };
        count (tWaits, "sem_wait");
        return next (real, "sem_wait") (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const struct timespec* until)
    {
        static std::atomic<int (*) (sem_t*, const struct timespec*)> real { nullptr };
        count (tWaits, "sem_timedwait");
        return next (real, "sem_timedwait") (semaphore, until);
    }

    int sched_yield()
    {
        static std::atomic<int (*)()> real { nullptr };
        count (tWaits, "sched_yield");
        return next (real, "sched_yield")();
    }

    int nanosleep (const struct timespec* duration, struct timespec* left)
    {
        static std::atomic<int (*) (const struct timespec*, struct timespec*)> real { nullptr };
        count (tWaits, "nanosleep");
        return next (real, "nanosleep") (duration, left);
    }

    int clock_nanosleep (clockid_t clock, int flags, const struct timespec* until, struct timespec* left)
    {
        static std::atomic<int (*) (clockid_t, int, const struct timespec*, struct timespec*)> real { nullptr };
        count (tWaits, "clock_nanosleep");
        return next (real, "clock_nanosleep") (clock, flags, until, left);
    }

    int usleep (useconds_t microseconds)
    {
        static std::atomic<int (*) (useconds_t)> real { nullptr };
        count (tWaits, "usleep");
        return next (real, "usleep") (microseconds);
    }

    // The C++ library waits on futexes through syscall() (std::atomic::wait,
    // std::counting_semaphore). Its arguments are passed on as the C
    // library's own wrapper reads them: six, whatever the call takes. The
    // sixth comes from the caller's stack, passed or not, which the address
    // sanitizer would take for a read out of bounds: the function is left
    // uninstrumented.
    __attribute__ ((no_sanitize ("address"))) long syscall (long number, ...)
    {
        static std::atomic<long (*) (long, ...)> real { nullptr };
        va_list list;
        va_start (list, number);
        long a[6];
        for (long& x : a)
            x = va_arg (list, long);
        va_end (list);
        if (number == SYS_futex && isFutexWait (a[1])) count (tWaits, "futex wait");
        return next (real, "syscall") (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}
