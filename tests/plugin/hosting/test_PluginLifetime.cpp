// Our binaries from load to unload as hosts drive them: loaded, run and
// unloaded again in one process, the process ending right after, by a small
// host of the test's own (plugin_unload_host: lilv for the LV2s, the module
// entry and factory for the VST3s), many of them at once; and, without an
// editor, never a connection to the X display.
//
// The teardown faults are races: a thread the binary started is still in
// the binary's code when the host unmaps it (under load, about once in a
// few hundred runs), and the plug-in's message thread runs work the audio
// thread handed it while the host frees the processor. The stress case
// repeats the runs; the debugger cases force the losing order every time
// (hold_plugin_thread.py in each binary, hold_message_thread_update.py in
// the LV2s).
//
// A host may also end its process while its audio thread is in a block:
// exit() then runs every binary's static destructors, and the block must
// not meet what they destroyed (the host ends with its own status).
//
// OSTREL_UNLOAD_CYCLES sets the stress case's number of load-run-unload
// cycles (default 32; four per host process, one per binary, then the host
// exits), OSTREL_UNLOAD_HOSTS how many host processes run at once (default
// 4). Local runs: OSTREL_UNLOAD_CYCLES=1200 OSTREL_UNLOAD_HOSTS=8.
// OSTREL_EXIT_ROUNDS sets the exit case's rounds (default 3 of 8 hosts).

#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using hosting_test::BuiltPlugin;

const BuiltPlugin binaries[] = { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                 hosting_test::softClipperVST3, hosting_test::softClipperLV2 };

using hosting_test::Child;
using hosting_test::environmentNumber;

std::vector<std::string> binaryArguments (const BuiltPlugin& b) { return hosting_test::unloadHostArguments (b); }

std::vector<std::string> everyBinary()
{
    std::vector<std::string> a;
    for (const auto& b : binaries)
        for (auto& s : binaryArguments (b))
            a.push_back (s);
    return a;
}

class PluginLifetime : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE (folder.empty()) << "no scratch folder"; }

    // The host under gdb, driven by `script`, with its output in `name`.
    std::unique_ptr<Child> underGdb (const char* script, std::vector<std::string> hostArguments,
                                     const std::string& name) const
    {
        std::vector<std::string> a { OSTREL_GDB, "-nx", "-batch", "-iex", "set debuginfod enabled off",
                                     "-x", script, "--args", OSTREL_PLUGIN_UNLOAD_HOST };
        for (auto& s : hostArguments)
            a.push_back (std::move (s));
        return std::make_unique<Child> (a, folder / name);
    }

    // Waits for a gdb started by underGdb and compares the lines its script
    // reported with `expected`.
    static void expectReport (Child& gdb, const std::vector<std::string>& expected)
    {
        ASSERT_EQ (gdb.wait(), "exit 0") << gdb.text();
        std::vector<std::string> report;
        std::istringstream lines (gdb.text());
        for (std::string line; std::getline (lines, line);)
        {
            const bool word = line == "HELD" || line == "NOT-HELD" || line == "HOST-WAITING";
            const bool keyed = line.rfind ("MAPPED ", 0) == 0 || line.rfind ("EXIT ", 0) == 0
                               || line.rfind ("SIGNAL ", 0) == 0;
            if (word || keyed) report.push_back (line);
        }
        EXPECT_EQ (report, expected) << gdb.text();
    }

    const hosting_test::ScratchFolder scratch { "ostrel-lifetime" };
    const std::filesystem::path& folder = scratch.path();
};

TEST_F (PluginLifetime, HostsLoadRunAndUnloadEveryBinaryAgainAndAgain)
{
    const int cycles = environmentNumber ("OSTREL_UNLOAD_CYCLES", 32);
    const int atOnce = environmentNumber ("OSTREL_UNLOAD_HOSTS", 4);
    const int perHost = (int) std::size (binaries);
    const int hosts = (cycles + perHost - 1) / perHost;

    // Host h starts with binary h mod 4, so that hosts running side by side
    // load different binaries and formats at the same moment.
    auto argumentsOf = [&] (int h) {
        std::vector<std::string> a { OSTREL_PLUGIN_UNLOAD_HOST, "--cycles", std::to_string (perHost) };
        for (int k = 0; k < perHost; ++k)
            for (auto& s : binaryArguments (binaries[(h + k) % perHost]))
                a.push_back (s);
        return a;
    };

    const auto began = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Child>> running;
    int started = 0, failed = 0;
    auto finishOldest = [&] {
        auto& child = running.front();
        const auto ending = child->wait();
        if (ending != "exit 0" && ++failed <= 5)
            ADD_FAILURE() << "host " << child->id() << " ended with " << ending << ":\n" << child->text();
        running.erase (running.begin());
    };
    while (started < hosts)
    {
        if ((int) running.size() == atOnce) finishOldest();
        running.push_back (std::make_unique<Child> (argumentsOf (started),
                                                    folder / ("host-" + std::to_string (started) + ".txt")));
        ++started;
    }
    while (! running.empty())
        finishOldest();

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ (failed, 0) << "of " << hosts << " hosts";
    std::printf ("%d load-run-unload cycles in %d hosts, %d at once: %.1f s, %d hosts failed\n", hosts * perHost,
                 hosts, atOnce, seconds, failed);
}

// Each binary, HQ Mode off and on, in a host of its own whose audio thread
// runs a block every 2 ms with the parameters moving (HQ Mode switches
// rebuild the DSP meanwhile) while its main thread calls exit(N): every
// host ends with N. All eight hosts at once, in rounds, each with another N.
TEST_F (PluginLifetime, AHostThatExitsWhileItsAudioThreadRunsEndsWithItsStatus)
{
    const int rounds = environmentNumber ("OSTREL_EXIT_ROUNDS", 3);
    int status = 10;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<Child>> hosts;
        std::vector<std::string> names;
        std::vector<int> statuses;
        for (const auto& b : binaries)
            for (const bool hq : { false, true })
            {
                std::vector<std::string> a { OSTREL_PLUGIN_UNLOAD_HOST, "--audio-thread", "--exit",
                                             std::to_string (++status) };
                if (hq) a.push_back ("--hq");
                for (auto& s : binaryArguments (b))
                    a.push_back (s);
                names.push_back (std::string (b.product) + " " + b.format + (hq ? " HQ" : ""));
                statuses.push_back (status);
                hosts.push_back (std::make_unique<Child> (
                    a, folder / ("exit-" + std::to_string (round) + "-" + std::to_string (hosts.size()) + ".txt")));
            }
        for (std::size_t i = 0; i < hosts.size(); ++i)
        {
            SCOPED_TRACE (names[i] + ", round " + std::to_string (round));
            EXPECT_EQ (hosts[i]->wait(), "exit " + std::to_string (statuses[i])) << hosts[i]->text();
        }
    }
}

// A plug-in thread held at the end of JUCE's thread function while the host
// unloads the binary, then let go (hold_plugin_thread.py), for each binary,
// all four under gdb at once. The binary stays mapped until the thread has
// left it, and the host ends normally.
TEST_F (PluginLifetime, BinaryStaysMappedUntilItsThreadsHaveLeftIt)
{
    std::vector<std::unique_ptr<Child>> gdbs;
    for (const auto& b : binaries)
    {
        std::vector<std::string> a { "--cycles", "1", "--idle-after-unload" };
        for (auto& s : binaryArguments (b))
            a.push_back (s);
        gdbs.push_back (underGdb (OSTREL_HOLD_PLUGIN_THREAD, a,
                                  std::string ("gdb-") + b.product + "-" + b.format + ".txt"));
    }
    for (std::size_t i = 0; i < gdbs.size(); ++i)
    {
        SCOPED_TRACE (std::string (binaries[i].product) + " " + binaries[i].format);
        expectReport (*gdbs[i], { "HELD", "MAPPED yes", "EXIT 0" });
    }
}

// The plug-in's message thread held as it enters the update that carries
// the audio thread's hand-offs (a MIDI controller, mapped to a parameter by
// the restored state, moved in every block: the host hears of the value from
// the message thread) while the host frees the instance, then let go
// (hold_message_thread_update.py): the update finds the queue closed and
// runs none of its work, and the host ends normally. JUCE's LV2 wrapper
// frees the processor on the host's thread while its message thread runs;
// both LV2 binaries at once.
TEST_F (PluginLifetime, MessageThreadWorkEndsBeforeTheProcessorIsFreed)
{
    // Controller 20 moves the first parameter: the state a plug-in writes
    // (JUCE's binary XML), with only the MIDI map given.
    const std::string xml = R"(<MYPLUGINSETTINGS><PluginState MidiMap="[[[1,20],0]]"/></MYPLUGINSETTINGS>)";
    std::string blob = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back ((char) ((xml.size() >> shift) & 0xff));
    blob += xml;
    blob.push_back ('\0');
    const auto stateFile = folder / "midi-map.state";
    std::ofstream (stateFile, std::ios::binary) << blob;

    const BuiltPlugin lv2s[] = { hosting_test::compressorLV2, hosting_test::softClipperLV2 };
    std::vector<std::unique_ptr<Child>> gdbs;
    for (const auto& b : lv2s)
    {
        std::vector<std::string> a { "--cycles", "1", "--blocks", "16", "--real-time", "--state", stateFile.string(),
                                     "--midi-cc", "20" };
        for (auto& s : binaryArguments (b))
            a.push_back (s);
        gdbs.push_back (underGdb (OSTREL_HOLD_MESSAGE_THREAD_UPDATE, a, std::string ("gdb-") + b.product + ".txt"));
    }
    for (std::size_t i = 0; i < gdbs.size(); ++i)
    {
        SCOPED_TRACE (lv2s[i].product);
        expectReport (*gdbs[i], { "HELD", "HOST-WAITING", "EXIT 0" });
    }
}

// An X display that takes every connection, reads the client's opening
// request and closes it (so the client finds no server there), and counts
// them: a socket at the address Xlib connects to for display :n (Linux's
// abstract one, which it tries first), at a number far above those X
// servers take. It closes only once the client has written: closed
// earlier, a client that had already seen the socket writable writes into
// a closed connection and dies of SIGPIPE.
class CountingDisplay
{
public:
    CountingDisplay()
    {
        for (int n = 40000 + (int) (::getpid() % 10000); n < 60000 && listener < 0; ++n)
        {
            const int s = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string (n);
            std::memcpy (address.sun_path + 1, path.data(), path.size());
            const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + path.size());
            if (::bind (s, reinterpret_cast<sockaddr*> (&address), length) == 0 && ::listen (s, 16) == 0)
            {
                listener = s;
                number = n;
            }
            else
                ::close (s);
        }
        if (listener >= 0) server = std::thread ([this] { serve(); });
    }

    ~CountingDisplay()
    {
        stopping = true;
        if (server.joinable()) server.join();
        if (listener >= 0) ::close (listener);
    }

    bool ready() const { return listener >= 0; }
    std::string name() const { return ":" + std::to_string (number); }
    int connections() const { return accepted.load(); }

private:
    void serve()
    {
        while (! stopping)
        {
            pollfd p { listener, POLLIN, 0 };
            if (::poll (&p, 1, 20) <= 0) continue;
            const int c = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++accepted;
            pollfd request { c, POLLIN, 0 };
            if (::poll (&request, 1, 10000) > 0)
            {
                char opening[256];
                [[maybe_unused]] const auto n = ::read (c, opening, sizeof opening);
            }
            ::close (c);
        }
    }

    int listener = -1, number = 0;
    std::atomic<int> accepted { 0 };
    std::atomic<bool> stopping { false };
    std::thread server;
};

TEST_F (PluginLifetime, NoDisplayConnectionWithoutAnEditor)
{
    CountingDisplay display;
    ASSERT_TRUE (display.ready());

    // The display is where Xlib goes for its name: one connection of the
    // test's own counts.
    void* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (xlib, nullptr);
    using OpenDisplay = void* (*) (const char*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (xlib, "XOpenDisplay"));
    ASSERT_NE (openDisplay, nullptr);
    EXPECT_EQ (openDisplay (display.name().c_str()), nullptr) << "nothing serves X there";
    const int own = display.connections();
    ::dlclose (xlib);
    ASSERT_GE (own, 1) << "Xlib did not reach the counting display";

    // Each binary loaded, run with its parameters moving, and unloaded, with
    // DISPLAY naming that display: no editor, no connection.
    std::vector<std::string> a { OSTREL_PLUGIN_UNLOAD_HOST, "--cycles", std::to_string (std::size (binaries)) };
    for (auto& s : everyBinary())
        a.push_back (s);
    Child host (a, folder / "host.txt", { "DISPLAY=" + display.name() });
    ASSERT_EQ (host.wait(), "exit 0") << host.text();
    EXPECT_EQ (display.connections() - own, 0) << "connections to the display while no editor was shown";
}

} // namespace
