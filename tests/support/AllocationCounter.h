#pragma once

// Counts the heap allocations of the calling thread, to show that processing
// calls allocate nothing. Every test executable carries the counting
// replacements (AllocationCounter.cpp): every form of the global operator
// new and the C library's allocation functions (malloc, calloc, realloc,
// posix_memalign, aligned_alloc, memalign), so allocations made by the
// aligned arrays and by third-party code such as FFTW are seen too.
//
// Under a sanitizer, which owns the C library functions, only operator new
// is counted; countsCAllocations() says which.
//
//   EXPECT_EQ (0u, test_support::allocationsDuring ([&] { dsp.process (n); }));

#include <cstddef>
#include <utility>

namespace test_support
{

// Allocations made by the calling thread since it started.
std::size_t allocationsOnThisThread();

// Heap blocks released (free) by the calling thread since it started;
// counted only where countsCAllocations() (the sanitizers own free).
std::size_t releasesOnThisThread();

// False where the C library's allocation functions cannot be replaced (under
// a sanitizer): aligned arrays and C code are then not counted.
bool countsCAllocations();

template <typename F>
std::size_t allocationsDuring (F&& f)
{
    const std::size_t before = allocationsOnThisThread();
    std::forward<F> (f)();
    return allocationsOnThisThread() - before;
}

template <typename F>
std::size_t releasesDuring (F&& f)
{
    const std::size_t before = releasesOnThisThread();
    std::forward<F> (f)();
    return releasesOnThisThread() - before;
}

} // namespace test_support
