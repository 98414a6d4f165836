// The built VST3s in a host that runs them as Ardour 7.3 does and
// compensates their latency as Ardour does on a processor with AVX-512
// (ArdourOrderHost.cpp, built with the address sanitizer): activation, bus
// and arrangement calls on the audio thread, blocks from a different thread
// each time, in place, a shared silent sidechain, and another track delayed
// by the plug-in's latency through a ring copied in whole 64-byte vectors.
// With a latency that is not a whole number of 16 samples those copies ran
// past the ring (Ardour aborted with a corrupted heap at the session's end,
// with Ostrel3's 260 samples): the host must end with status 0, its impulse
// through the plug-in aligned with the other track's.

#include "tests/plugin/hosting/HostProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_HostInArdoursOrder
{
namespace
{

using namespace hosting_test;

class HostInArdoursOrder : public ::testing::TestWithParam<BuiltPlugin>
{
};

// GCC's address sanitizer maps its shadow memory at fixed addresses, which
// a kernel with many random mmap bits may have used: the host runs without
// address-space randomisation where the kernel lets it.
std::vector<std::string> withoutRandomisation (std::vector<std::string> arguments)
{
    if (std::system ("setarch x86_64 -R true > /dev/null 2>&1") == 0)
        arguments.insert (arguments.begin(), { "/usr/bin/setarch", "x86_64", "-R" });
    return arguments;
}

TEST_P (HostInArdoursOrder, TheHostStaysWholeAndItsTracksAligned)
{
    ScratchFolder folder ("ardour-order");
    for (const int threads : { 1, 7 })
    {
        SCOPED_TRACE (testing::Message() << threads << " audio threads");
        Child host (withoutRandomisation ({ OSTREL_ARDOUR_ORDER_HOST, GetParam().path, "400", std::to_string (threads) }),
                    folder.path() / ("host-" + std::to_string (threads) + ".txt"));
        EXPECT_EQ ("exit 0", host.waitAtMost (300)) << host.text();
        EXPECT_FALSE (host.wrote ("AddressSanitizer")) << host.text();
        EXPECT_TRUE (host.wrote ("aligned at")) << host.text();
    }
}

INSTANTIATE_TEST_SUITE_P (Built, HostInArdoursOrder, ::testing::Values (compressorVST3, softClipperVST3));

} // namespace
} // namespace test_HostInArdoursOrder
