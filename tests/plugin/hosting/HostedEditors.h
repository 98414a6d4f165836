#pragma once

// The editors the hosting tests open, the host window they open them in,
// and running this test executable again as a host process of its own (a
// host that dies there fails the case that started it instead of ending the
// whole run).

#include "tests/gui/support/HostWindow.h"
#include "tests/plugin/hosting/BuiltPlugins.h"

#include <string>
#include <vector>

namespace hosting_test
{

struct EditorUnderTest
{
    BuiltPlugin plugin;
    int closedWidth; // at 100 %, the advanced pane closed; 436 high
};

inline constexpr EditorUnderTest hostedEditors[] = {
    { compressorVST3, 562 },
    { compressorLV2, 562 },
    { softClipperVST3, 486 },
    { softClipperLV2, 486 },
};

using gui_test::HostWindow;

// Runs this executable with `--gtest_filter=<filter>` in this process's
// environment, less GoogleTest's sharding (the child's one test would
// otherwise be left to a shard it is not in) and less every variable named
// in `replaced`, plus `added` ("NAME=value"). The child's wait status, or -1
// when it could not be started.
int runThisExecutable (const std::string& filter, const std::vector<std::string>& replaced,
                       const std::vector<std::string>& added);

} // namespace hosting_test
