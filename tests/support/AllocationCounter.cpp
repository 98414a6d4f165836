#include "tests/support/AllocationCounter.h"

#include "tests/support/CallStacks.h"

#include <cstdlib>
#include <new>

// Without a sanitizer the C library's allocation functions are replaced:
// defined in the executable, they take precedence over the C library's
// (for every caller, libstdc++'s operator new and FFTW included), count, and
// forward to the C library's own entry points, so free() stays the matching
// release. operator new then needs no replacement of its own: it reaches
// malloc or aligned_alloc and is counted there.
//
// A sanitizer brings its own allocator, which must not be bypassed: there
// only operator new is replaced, forwarding to the sanitizer's malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_COUNT_C_ALLOCATIONS 0
#else
#define OSTREL_COUNT_C_ALLOCATIONS 1
#endif

namespace
{
thread_local std::size_t tAllocations = 0;
thread_local std::size_t tReleases = 0;

// A call of the thread's own (not the call stack recorder's) counts, and
// its stack is recorded where a recorder records (CallStacks.h).
void countAllocation (const char* call) noexcept
{
    if (test_support::insideCallStackRecorder()) return;
    ++tAllocations;
    test_support::recordCallStack (call);
}
} // namespace

namespace test_support
{
std::size_t allocationsOnThisThread() { return tAllocations; }

std::size_t releasesOnThisThread() { return tReleases; }

bool countsCAllocations() { return OSTREL_COUNT_C_ALLOCATIONS != 0; }
} // namespace test_support

#if OSTREL_COUNT_C_ALLOCATIONS

#include <cerrno>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void free (void* p)
    {
        if (p != nullptr && ! test_support::insideCallStackRecorder())
        {
            ++tReleases;
            test_support::recordCallStack ("free");
        }
        __libc_free (p);
    }

    void* malloc (std::size_t n)
    {
        countAllocation ("malloc");
        return __libc_malloc (n);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation ("calloc");
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t n)
    {
        countAllocation ("realloc");
        return __libc_realloc (p, n);
    }

    void* memalign (std::size_t alignment, std::size_t n)
    {
        countAllocation ("memalign");
        return __libc_memalign (alignment, n);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t n)
    {
        countAllocation ("aligned_alloc");
        return __libc_memalign (alignment, n);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t n)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
        countAllocation ("posix_memalign");
        void* p = __libc_memalign (alignment, n);
        if (p == nullptr) return ENOMEM;
        *out = p;
        return 0;
    }
}

#else

namespace
{
void* counted (std::size_t size)
{
    countAllocation ("operator new");
    if (void* p = std::malloc (size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* countedAligned (std::size_t size, std::align_val_t alignment)
{
    countAllocation ("operator new");
    const std::size_t a = (std::size_t) alignment < sizeof (void*) ? sizeof (void*) : (std::size_t) alignment;
    void* p = nullptr;
    if (::posix_memalign (&p, a, size == 0 ? 1 : size) == 0) return p;
    throw std::bad_alloc();
}

template <typename F>
void* orNull (F&& f) noexcept
{
    try
    {
        return f();
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

void* operator new (std::size_t size) { return counted (size); }
void* operator new[] (std::size_t size) { return counted (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return orNull ([=] { return counted (size); });
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return orNull ([=] { return counted (size); });
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return orNull ([=] { return countedAligned (size, a); });
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return orNull ([=] { return countedAligned (size, a); });
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif
