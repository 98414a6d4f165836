#include "tests/dsp/support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// The aligned arrays take their storage from posix_memalign, not operator
// new, so that is replaced too. Defined in the executable, the replacements
// take precedence over the C library's and forward to its allocator, so
// free() stays the matching release. A sanitizer build brings its own
// versions, which must not be bypassed: there only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_COUNT_ALIGNED 0
#else
#define OSTREL_COUNT_ALIGNED 1
extern "C" void* __libc_memalign (std::size_t alignment, std::size_t size);
#endif

namespace
{
thread_local std::size_t tAllocations = 0;

// An aligned block from the C library's allocator, not counted.
void* rawAligned (std::size_t alignment, std::size_t size)
{
#if OSTREL_COUNT_ALIGNED
    return __libc_memalign (alignment, size);
#else
    void* p = nullptr;
    return ::posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
#endif
}

void* counted (std::size_t size)
{
    ++tAllocations;
    if (void* p = std::malloc (size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* countedAligned (std::size_t size, std::align_val_t alignment)
{
    ++tAllocations;
    const std::size_t a = (std::size_t) alignment < sizeof (void*) ? sizeof (void*) : (std::size_t) alignment;
    if (void* p = rawAligned (a, size == 0 ? 1 : size)) return p;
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

namespace test_support
{
std::size_t allocationsOnThisThread() { return tAllocations; }

bool countsAlignedAllocations() { return OSTREL_COUNT_ALIGNED != 0; }
} // namespace test_support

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

#if OSTREL_COUNT_ALIGNED
extern "C" int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    ++tAllocations;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    ++tAllocations;
    return __libc_memalign (alignment, size);
}
#endif
