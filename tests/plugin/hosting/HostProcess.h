#pragma once

// Host processes the hosting tests start (plugin_unload_host, gdb): a child
// with its output in a file (tests/support/ChildProcess.h), and the host's
// arguments naming a built binary.

#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/support/ChildProcess.h"

#include <string>
#include <vector>

namespace hosting_test
{

using test_support::Child;
using test_support::environmentNumber;
using test_support::ScratchFolder;

// plugin_unload_host's arguments naming one binary.
inline std::vector<std::string> unloadHostArguments (const BuiltPlugin& b)
{
    if (std::string (b.format) == "VST3") return { "--vst3", b.path };
    return { "--lv2", b.path, b.lv2Uri };
}

} // namespace hosting_test
