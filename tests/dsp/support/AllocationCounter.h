#pragma once

// Counts the heap allocations of the calling thread, to show that processing
// calls allocate nothing. The counting replacements of the global operator
// new (every form) and of posix_memalign / aligned_alloc, which the aligned
// arrays use, live in AllocationCounter.cpp: a replaced operator new is per
// executable, so exactly one test source of an executable may define them.
//
//   EXPECT_EQ (0u, test_support::allocationsDuring ([&] { dsp.process (n); }));

#include <cstddef>
#include <utility>

namespace test_support
{

// Allocations made by the calling thread since it started.
std::size_t allocationsOnThisThread();

// False where the aligned-allocation functions cannot be replaced (under a
// sanitizer that owns them); arrays are then not counted.
bool countsAlignedAllocations();

template <typename F>
std::size_t allocationsDuring (F&& f)
{
    const std::size_t before = allocationsOnThisThread();
    std::forward<F> (f)();
    return allocationsOnThisThread() - before;
}

} // namespace test_support
