// The loss of JUCE's X display, kept from the host on JUCE's threads, in a
// process linked as the plug-in binaries are (display_loss_host, which says
// what it does): Xlib calls the handler with one level of the display lock
// held, the thread may hold JUCE's levels besides, and all are given back
// before it stays, so that the host's thread meets the loss through its own
// handler. Also run by the ThreadSanitizer stage: the hooks' state is shared
// by the threads that hold the lock and the one that meets the loss.
//
// A few rounds, each on an X server of its own that the test stops.

#include "tests/gui/support/GuiDisplay.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{

TEST (DisplayLoss, AJuceThreadGivesEveryLockLevelBackAndTheHostEndsByItsHandler)
{
    const test_support::ScratchFolder folder ("ostrel-display-loss");
    ASSERT_FALSE (folder.path().empty());
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        VirtualServer server;
        ASSERT_FALSE (server.name().empty()) << "no X server";
        test_support::Child host ({ OSTREL_DISPLAY_LOSS_HOST }, folder.path() / ("host-" + std::to_string (round)),
                                  { "DISPLAY=" + server.name() });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (90);
        while (! host.wrote ("ready\n") && ! host.wrote ("no display") && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        ASSERT_TRUE (host.wrote ("ready\n")) << host.text();
        server.stop();
        const auto ending = host.wait();
        const auto text = host.text();
        EXPECT_EQ (ending, "exit 1") << text;
        EXPECT_NE (text.find ("lock free"), std::string::npos) << text;
        // Xlib's default handler ended it (its line names the broken
        // connection).
        EXPECT_TRUE (text.find ("X connection to") != std::string::npos
                     || text.find ("XIO:  fatal IO error") != std::string::npos)
            << text;
    }
}

} // namespace
