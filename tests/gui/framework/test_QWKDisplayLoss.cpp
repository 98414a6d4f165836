// The loss of JUCE's X display in a process linked as the plug-in binaries
// are (display_loss_host, which says what it does), with a thread holding
// two levels of JUCE's display lock when the server goes: met on one of
// JUCE's threads, the thread goes on, Xlib's level of the lock does not
// stay behind, the dead connection is quiet, and the host's thread is told
// nothing (before, JUCE's thread stayed where it was for good, and a host
// that released an instance waited for it for ever); met on the host's
// thread, the host's own IO error handler is called holding no level of
// the lock, and the host goes on when it returns. And with three of JUCE's
// threads waiting inside XCB for replies when the server goes (they wake
// together, the others while one runs the handler): every thread, and the
// host's after them, makes thousands of requests on the dead display,
// answered at once (before, the request that found Xlib's output buffer
// full wrote through a null pointer). Also run by the
// ThreadSanitizer stage: the hooks' state is shared by the threads that
// hold the lock and the one that meets the loss.
//
// Each round on an X server of its own that the test stops.

#include "tests/gui/support/GuiDisplay.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace test_QWKDisplayLoss
{

struct Case
{
    const char* mode;
    const char* lines[4];
};

const Case cases[] = {
    { "juce-thread", { "juce thread went on", "lock free", "connection quiet", "host goes on" } },
    { "host-thread", { "handler: lock free", "host goes on" } },
    { "waiting-threads", { "threads went on", "host goes on" } },
};

TEST (DisplayLoss, AJuceThreadGoesOnAndTheHostsThreadMeetsItThroughItsHandler)
{
    const test_support::ScratchFolder folder ("ostrel-display-loss");
    ASSERT_FALSE (folder.path().empty());
    for (const auto& c : cases)
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (std::string (c.mode) + ", round " + std::to_string (round));
            VirtualServer server;
            ASSERT_FALSE (server.name().empty()) << "no X server";
            test_support::Child host ({ OSTREL_DISPLAY_LOSS_HOST, c.mode },
                                      folder.path() / (std::string (c.mode) + "-" + std::to_string (round)),
                                      { "DISPLAY=" + server.name() });
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (90);
            while (! host.wrote ("ready\n") && ! host.wrote ("no display") && ! host.wrote ("usage")
                   && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            ASSERT_TRUE (host.wrote ("ready\n")) << host.text();
            server.stop();
            const auto ending = host.waitAtMost (120);
            const auto text = host.text();
            EXPECT_EQ (ending, "exit 0") << text;
            for (const char* line : c.lines)
            {
                if (line == nullptr) continue;
                EXPECT_TRUE (host.wrote (std::string (line) + "\n")) << line << "\n" << text;
            }
            // Xlib's default handler never ran (its line names the broken
            // connection).
            EXPECT_EQ (text.find ("X connection to"), std::string::npos) << text;
            EXPECT_EQ (text.find ("XIO:  fatal IO error"), std::string::npos) << text;
        }
}

} // namespace test_QWKDisplayLoss
