#pragma once

// MRV_PRECONDITION (condition, reason): a condition the caller must meet, or
// an invariant the code relies on, checked where it is relied on.
//
// In a debug build (NDEBUG not defined: the Debug configuration and the
// sanitizer stages) a failed check prints the file, line, condition and
// reason and aborts, so a broken invariant stops the test that broke it
// instead of being skipped over quietly. In a release build the condition
// is compiled (so it stays valid code) but never evaluated, and the code
// around it keeps its own defensive behaviour (a skipped step, a clamped
// value): a plug-in must not abort inside a host.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void mrvPreconditionFailed (const char* condition, const char* reason, const char* file,
                                                int line) noexcept
{
    std::fprintf (stderr, "%s:%d: precondition failed: %s (%s)\n", file, line, condition, reason);
    std::fflush (stderr);
    std::abort();
}

#ifdef NDEBUG
#define MRV_PRECONDITION(condition, reason) ((void) sizeof (! (condition)))
#else
#define MRV_PRECONDITION(condition, reason) \
    ((condition) ? (void) 0 : mrvPreconditionFailed (#condition, reason, __FILE__, __LINE__))
#endif
