#include "core/utils/MRVPrecondition.h"

#include <gtest/gtest.h>

namespace
{

int evaluations = 0;

bool counted (bool value)
{
    ++evaluations;
    return value;
}

// A check that holds costs nothing but its evaluation (none in a release
// build); one that fails stops a debug build with the condition and reason.
TEST (MRVPrecondition, DebugBuildsStopAtAFailedCheckAndReleaseBuildsSkipIt)
{
    evaluations = 0;
    MRV_PRECONDITION (counted (true), "holds");
#ifdef NDEBUG
    EXPECT_EQ (evaluations, 0);
    MRV_PRECONDITION (counted (false), "skipped in a release build");
    EXPECT_EQ (evaluations, 0);
#else
    EXPECT_EQ (evaluations, 1);
    EXPECT_DEATH (MRV_PRECONDITION (counted (2 + 2 == 5), "arithmetic"),
                  "precondition failed: counted \\(2 \\+ 2 == 5\\) \\(arithmetic\\)");
#endif
}

} // namespace
