// Our editors through a host's whole life with them, in host processes of
// the test's own (plugin_unload_host: plain Xlib and no X error handler of
// its own, so that an X error ends it; the editor embedded through the VST3
// view with the host's run loop, or the LV2 X11 UI with ui:parent, as
// PlainX11Host.h does; the plug-in processing a tone meanwhile), on this
// process's virtual X server:
//
// - the thread JUCE stops with a time limit when the binary's last
//   instance goes (its timer thread, which the editor starts) held past
//   that limit while the host unloads: the unload waits for it, and
//   nothing is killed (JUCE killed it, and the cancelled thread took the
//   process down with "FATAL: exception not rethrown");
// - editors opened and closed in every cycle, several hosts at once, on a
//   machine loaded by busy threads;
// - the host destroying its window before it detaches the editor, and a
//   parent id that is no window: no X error reaches the host (BadWindow,
//   BadDrawable, GLXBadDrawable did), and nothing of OpenGL touches the
//   gone window (Mesa's software rasteriser corrupted the heap);
// - no X display at all: the editor is refused as each format says, and
//   the plug-in goes on processing;
// - the editor's render thread held inside GLX's glXSwapBuffers, as Mesa's
//   software renderer holds it while it finishes a frame: the host's thread
//   goes on (it waited for the X display lock the held thread kept, and a
//   host stopped answering for minutes on a machine at load 130);
// - the X server going away under an open editor: the host ends as Xlib's
//   default handler ends it, exit(1), whichever connection noticed first
//   (a render thread still drawing met the static objects exit() was
//   destroying, and a render thread that noticed first called exit() beside
//   the host's, both SIGSEGV);
// - a host that goes on after its X server went away, the editor closed
//   before or open during the loss: it releases the instance at once and
//   gets an editor on the server that answers at the same name afterwards
//   (JUCE's message thread stayed where it met the loss for good, and every
//   release and new editor waited for it);
// - such a host keeping the editor open long after the loss, its loop
//   served, the editor ticking and resized: it closes the editor and
//   releases the instance as before (each request to the dead display
//   stayed in Xlib's output buffer, and the one that found it full wrote
//   through a null pointer);
// - the host's exit() on its main thread, its audio thread or a third
//   thread while the editor draws: it ends with its status (the render
//   thread met Mesa's compiler's objects destroyed).
//
// The stress case's figures: OSTREL_EDITOR_CYCLES load-open-process-close-
// unload cycles (default 16, four per host process, one per binary),
// OSTREL_EDITOR_HOSTS host processes at once (default 4), OSTREL_EDITOR_LOAD
// busy threads beside them (default 2). A long local run:
// OSTREL_EDITOR_CYCLES=400 OSTREL_EDITOR_HOSTS=8 OSTREL_EDITOR_LOAD=16.

#include "tests/gui/support/GuiDisplay.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostProcess.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace test_EditorLifetime
{

using hosting_test::BuiltPlugin;
using hosting_test::Child;

const BuiltPlugin binaries[] = { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                 hosting_test::softClipperVST3, hosting_test::softClipperLV2 };

std::string nameOf (const BuiltPlugin& b) { return std::string (b.product) + "_" + b.format; }

// A server at a display number of its own, far above those servers that
// pick a free number (-displayfd takes the lowest) start at: a host that
// outlives its display asks for the same name again, and a server of
// another test process started meanwhile had taken the freed number (the
// host then opened its editor on that one, without OpenGL, or met it
// ending). Null when none started.
std::unique_ptr<VirtualServer> serverOfItsOwn()
{
    unsigned seed = (unsigned) ::getpid() * 2654435761u
                    ^ (unsigned) std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        seed = seed * 1103515245u + 12345u;
        const int number = 2000 + (int) ((seed >> 8) % 30000u);
        const std::string n = std::to_string (number);
        if (std::filesystem::exists ("/tmp/.X" + n + "-lock") || std::filesystem::exists ("/tmp/.X11-unix/X" + n))
            continue;
        auto server = std::make_unique<VirtualServer> (std::vector<std::string> { ":" + n });
        if (server->name() == ":" + n) return server;
    }
    return nullptr;
}

// How often a line occurs in a host's output.
int count (const std::string& text, const std::string& line)
{
    int n = 0;
    for (std::size_t at = text.find (line); at != std::string::npos; at = text.find (line, at + 1))
        ++n;
    return n;
}

// The first line of a host's output that begins with `start`, without its
// end of line; empty when there is none.
std::string lineFrom (const std::string& text, const std::string& start)
{
    for (std::size_t at = 0; at < text.size();)
    {
        const auto end = std::min (text.find ('\n', at), text.size());
        if (text.compare (at, start.size(), start) == 0) return text.substr (at, end - at);
        at = end + 1;
    }
    return {};
}

// Threads that keep cores busy until destroyed.
class BusyThreads
{
public:
    explicit BusyThreads (int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back ([this] {
                volatile unsigned long spin = 0;
                while (! stop.load (std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyThreads()
    {
        stop = true;
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

// A thread of another process by its name; 0 when it has none.
pid_t threadOf (pid_t process, const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator ("/proc/" + std::to_string (process) + "/task", ignored))
    {
        std::ifstream comm (task.path() / "comm");
        std::string line;
        if (std::getline (comm, line) && line == name) return (pid_t) std::stol (task.path().filename().string());
    }
    return 0;
}

// Whether a thread's signal set (its status line `field`: SigBlk, SigPnd)
// holds the signal; false when the thread is gone.
bool threadSignalSetHolds (pid_t process, pid_t thread, const std::string& field, int signal)
{
    std::ifstream status ("/proc/" + std::to_string (process) + "/task/" + std::to_string (thread) + "/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field + ":", 0) == 0)
            return ((std::stoull (line.substr (field.size() + 1), nullptr, 16) >> (signal - 1)) & 1u) != 0;
    return false;
}

bool processGone (pid_t process)
{
    std::ifstream status ("/proc/" + std::to_string (process) + "/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("State:", 0) == 0) return line.find ('Z') != std::string::npos;
    return true;
}

// What a write to an X server that went away raises on the writing
// thread, sent to a host's OpenGL render thread: the thread writes every
// frame (its swaps), so it is often the first to meet the server's end.
// Sent once the thread has set itself up (it blocks the signal then; one
// that never does is sent it after 10 s all the same); returns when the
// signal waits on the thread or the host is gone.
void brokenPipeOnTheRenderThread (pid_t host)
{
    pid_t thread = 0;
    const auto setUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // The name JUCE gives its render thread.
    // a tie to JUCE's internals: docs/developers.md
    while (std::chrono::steady_clock::now() < setUp
           && ((thread = threadOf (host, "OpenGL Renderer")) == 0
               || ! threadSignalSetHolds (host, thread, "SigBlk", SIGPIPE)))
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    if (thread == 0) return;
    ::syscall (SYS_tgkill, host, thread, SIGPIPE);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (std::chrono::steady_clock::now() < end && ! processGone (host)
           && ! threadSignalSetHolds (host, thread, "SigPnd", SIGPIPE))
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

double loadAverage()
{
    std::ifstream in ("/proc/loadavg");
    double load = 0.0;
    in >> load;
    return load;
}

class EditorLifetime : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE (folder.empty()) << "no scratch folder"; }

    // A host's own preferences and user data, as another user's: a host
    // that resizes the editor stores the size it chose as the user's
    // scale, which must not reach the editors this process opens later
    // (they would open at 80 %, where their tests click by the 100 %
    // layout).
    std::vector<std::string> ownUser (const std::string& name) const
    {
        const auto home = folder / (name + "-home");
        return { "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string() };
    }

    // Where the hosts' plug-ins note the X errors they keep from the host
    // (OSTREL_X_ERROR_LOG), and what they noted.
    std::string xErrorLog() const { return "OSTREL_X_ERROR_LOG=" + (folder / "x-errors.txt").string(); }
    std::string keptXErrors() const
    {
        std::ifstream in (folder / "x-errors.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A host with its editor shown (by default with real-time blocks), run
    // under gdb with `script` (which holds or reads it at JUCE's or the C
    // library's points); `before`, Python run ahead of the script.
    std::unique_ptr<Child> hostUnderGdb (const BuiltPlugin& b, const char* script, const std::string& tag,
                                         const std::vector<std::string>& arguments = { "--real-time", "--blocks",
                                                                                       "4000" },
                                         const std::string& before = "pass") const
    {
        std::vector<std::string> a { OSTREL_GDB, "-nx",      "-batch",   "-iex",   "set debuginfod enabled off",
                                     "-ex",      "python " + before,    "-x",     script,
                                     "--args",   OSTREL_PLUGIN_UNLOAD_HOST,     "--editor", "shown" };
        a.insert (a.end(), arguments.begin(), arguments.end());
        for (auto& s : hosting_test::unloadHostArguments (b))
            a.push_back (s);
        return std::make_unique<Child> (a, folder / (tag + "-" + nameOf (b) + ".txt"), ownUser (tag + "-" + nameOf (b)));
    }

    // A host for one binary, one cycle unless `arguments` say otherwise.
    std::unique_ptr<Child> host (const BuiltPlugin& b, std::vector<std::string> arguments, const std::string& tag,
                                 const std::vector<std::string>& set = {},
                                 const std::vector<std::string>& unset = {}) const
    {
        std::vector<std::string> a { OSTREL_PLUGIN_UNLOAD_HOST };
        a.insert (a.end(), arguments.begin(), arguments.end());
        for (auto& s : hosting_test::unloadHostArguments (b))
            a.push_back (s);
        auto environment = ownUser (tag + "-" + nameOf (b));
        environment.insert (environment.end(), set.begin(), set.end());
        return std::make_unique<Child> (a, folder / (tag + "-" + nameOf (b) + ".txt"), environment, unset);
    }

    // Every binary in a host of its own, all at once; each host's output
    // goes to `check` after it ended normally.
    template <typename Check>
    void everyBinaryAtOnce (const std::vector<std::string>& arguments, const std::string& tag, Check&& check,
                            const std::vector<std::string>& set = {}, const std::vector<std::string>& unset = {})
    {
        std::vector<std::unique_ptr<Child>> hosts;
        auto environment = set;
        environment.push_back (xErrorLog());
        for (const auto& b : binaries)
            hosts.push_back (host (b, arguments, tag, environment, unset));
        for (std::size_t i = 0; i < hosts.size(); ++i)
        {
            SCOPED_TRACE (nameOf (binaries[i]));
            const auto ending = hosts[i]->wait();
            const auto text = hosts[i]->text();
            EXPECT_EQ (ending, "exit 0") << text;
            if (ending == "exit 0") check (binaries[i], text);
        }
    }

    // The display-loss rounds (defined below).
    void displayGoesAway (const std::vector<std::string>& blocks, const std::string& tag);
    // A host that goes on after the loss, for every binary and each of
    // `whens` (plugin_unload_host --outlive-display) (defined below).
    void outliveTheDisplay (const std::vector<std::string>& whens, bool askAgain, int secondsAfterLoss = 0);

    const hosting_test::ScratchFolder scratch { "ostrel-editor-lifetime" };
    const std::filesystem::path& folder = scratch.path();
};

TEST_F (EditorLifetime, AThreadStoppedPastItsTimeLimitIsWaitedForNotKilled)
{
    // JUCE's timer thread, by the name JUCE gives it.
    // a tie to JUCE's internals: docs/developers.md
    everyBinaryAtOnce ({ "--editor", "shown", "--real-time", "--blocks", "16", "--hold-thread", "JUCE Timer" }, "held",
                       [] (const BuiltPlugin&, const std::string& text) {
                           EXPECT_EQ (count (text, "unload: waited for the held thread"), 1) << text;
                       });
    EXPECT_EQ (keptXErrors(), "");
}

TEST_F (EditorLifetime, HostsOpenAndCloseEditorsInEveryCycleUnderLoad)
{
    const int cycles = hosting_test::environmentNumber ("OSTREL_EDITOR_CYCLES", 16);
    const int atOnce = hosting_test::environmentNumber ("OSTREL_EDITOR_HOSTS", 4);
    const int busy = hosting_test::environmentNumber ("OSTREL_EDITOR_LOAD", 2);
    const int perHost = (int) std::size (binaries);
    const int hosts = (cycles + perHost - 1) / perHost;

    // Host h starts with binary h mod 4, so that hosts side by side load
    // different binaries and formats at the same moment.
    auto argumentsOf = [&] (int h) {
        std::vector<std::string> a { OSTREL_PLUGIN_UNLOAD_HOST, "--cycles", std::to_string (perHost), "--editor",
                                     "shown", "--real-time", "--blocks", "32" };
        for (int k = 0; k < perHost; ++k)
            for (auto& s : hosting_test::unloadHostArguments (binaries[(h + k) % perHost]))
                a.push_back (s);
        return a;
    };

    const BusyThreads load (busy);
    const auto began = std::chrono::steady_clock::now();
    double highestLoad = loadAverage();
    std::vector<std::unique_ptr<Child>> running;
    int started = 0, failed = 0, aborted = 0;
    auto finishOldest = [&] {
        auto& child = running.front();
        const auto ending = child->wait();
        highestLoad = std::max (highestLoad, loadAverage());
        if (ending == "signal ABRT") ++aborted;
        if (ending != "exit 0" && ++failed <= 5)
            ADD_FAILURE() << "host " << child->id() << " ended with " << ending << ":\n" << child->text();
        running.erase (running.begin());
    };
    while (started < hosts)
    {
        if ((int) running.size() == atOnce) finishOldest();
        running.push_back (std::make_unique<Child> (
            argumentsOf (started), folder / ("host-" + std::to_string (started) + ".txt"),
            [&] {
                auto environment = ownUser ("host-" + std::to_string (started));
                environment.push_back (xErrorLog());
                return environment;
            }()));
        ++started;
    }
    while (! running.empty())
        finishOldest();

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ (failed, 0) << "of " << hosts << " hosts";
    EXPECT_EQ (keptXErrors(), "") << "an editor living as it should caused X errors";
    std::printf ("%d editor cycles in %d hosts, %d at once, %d busy threads: %.1f s, load average up to %.1f, "
                 "%d hosts failed (%d aborted)\n",
                 hosts * perHost, hosts, atOnce, busy, seconds, highestLoad, failed, aborted);
}

TEST_F (EditorLifetime, TheHostDestroysItsWindowBeforeItDetachesTheEditor)
{
    // The host's checks: no X error (it would end the host), the editor's
    // render thread gone once detached, the editor opening again.
    everyBinaryAtOnce ({ "--editor", "parent-destroyed-first", "--real-time", "--blocks", "16" }, "destroyed",
                       [] (const BuiltPlugin&, const std::string& text) {
                           EXPECT_EQ (count (text, "editor: opened"), 2) << text;
                       });
}

TEST_F (EditorLifetime, AParentThatIsNoWindowEndsNoHost)
{
    // JUCE's VST3 view has no way to fail attached() once it has checked
    // the platform type: its editor comes up in a window that does not
    // exist, and draws nothing. The LV2 UI is refused.
    everyBinaryAtOnce ({ "--editor", "parent-not-a-window", "--real-time", "--blocks", "16" }, "no-window",
                       [] (const BuiltPlugin& b, const std::string& text) {
                           if (std::string (b.format) == "LV2")
                           {
                               EXPECT_EQ (count (text, "editor: refused"), 1) << text;
                           }
                       });
}

// An X display name nothing serves: no socket of that number, abstract or
// in /tmp/.X11-unix (far above the numbers servers take).
std::string unservedDisplay()
{
    for (int n = 50000 + (int) (::getpid() % 10000);; ++n)
        if (! std::filesystem::exists ("/tmp/.X11-unix/X" + std::to_string (n)))
        {
            const std::string name = ":" + std::to_string (n);
            if (Display* d = XOpenDisplay (name.c_str()))
                XCloseDisplay (d);
            else
                return name;
        }
}

// DISPLAY names a display nothing serves. (Where DISPLAY is unset, JUCE
// goes to :0, which here is likely this test's own server.)
TEST_F (EditorLifetime, WithNoDisplayTheEditorIsRefusedAndProcessingGoesOn)
{
    // The host's checks: the format's refusal, and audible, finite output
    // after it.
    everyBinaryAtOnce ({ "--editor", "no-display", "--still", "--blocks", "16" }, "unserved",
                       [] (const BuiltPlugin&, const std::string& text) {
                           EXPECT_EQ (count (text, "editor: refused"), 1) << text;
                       },
                       { "DISPLAY=" + unservedDisplay() });
}

// Each binary's editor open in a host under gdb (hold_swap_buffers.py),
// which holds the render thread at its first swap and counts the rounds the
// host's loop serves meanwhile.
TEST_F (EditorLifetime, TheHostGoesOnWhileTheRenderThreadIsInsideGLX)
{
    std::vector<std::unique_ptr<Child>> debuggers;
    for (const auto& b : binaries)
        debuggers.push_back (hostUnderGdb (b, OSTREL_HOLD_SWAP_BUFFERS, "swap-held"));
    for (std::size_t i = 0; i < debuggers.size(); ++i)
    {
        SCOPED_TRACE (nameOf (binaries[i]));
        ASSERT_EQ (debuggers[i]->wait(), "exit 0") << debuggers[i]->text();
        const auto text = debuggers[i]->text();
        EXPECT_EQ (count (text, "\nHELD\n"), 1) << text;
        const auto served = text.find ("SERVED ");
        ASSERT_NE (served, std::string::npos) << text;
        EXPECT_GE (std::stoi (text.substr (served + 7)), 50) << "the host's loop stopped:\n" << text;
    }
}

// Each binary's editor open in a host of its own, each host on an X server
// of its own, which goes as the editor begins to draw; in rounds. The host's
// blocks run as `blocks` says: on its main thread between rounds of its loop,
// or on an audio thread of its own that goes on while Xlib's handler ends
// the process.
void EditorLifetime::displayGoesAway (const std::vector<std::string>& blocks, const std::string& tag)
{
    const int rounds = hosting_test::environmentNumber ("OSTREL_DISPLAY_DEATHS", 3);
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<VirtualServer>> servers;
        std::vector<std::unique_ptr<Child>> hosts;
        for (const auto& b : binaries)
        {
            servers.push_back (std::make_unique<VirtualServer>());
            ASSERT_FALSE (servers.back()->name().empty()) << "no X server";
            std::vector<std::string> arguments { "--editor", "until-display-dies" };
            arguments.insert (arguments.end(), blocks.begin(), blocks.end());
            hosts.push_back (host (b, arguments, tag + "-" + std::to_string (round),
                                   { "DISPLAY=" + servers.back()->name() }));
        }
        // Each server goes the moment its host's editor begins to draw (the
        // render thread then paints its first frames, the most it ever
        // draws at once), its render thread first meeting the broken pipe
        // a write to it would; one whose host never gets there, after 90 s.
        std::vector<bool> stopped (servers.size(), false);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (90);
        while (std::find (stopped.begin(), stopped.end(), false) != stopped.end()
               && std::chrono::steady_clock::now() < limit)
        {
            for (std::size_t i = 0; i < servers.size(); ++i)
                if (! stopped[i] && hosts[i]->wrote ("editor: drawing"))
                {
                    brokenPipeOnTheRenderThread (hosts[i]->id());
                    servers[i]->stop();
                    stopped[i] = true;
                }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        for (auto& s : servers)
            s->stop();
        for (std::size_t i = 0; i < hosts.size(); ++i)
        {
            SCOPED_TRACE (nameOf (binaries[i]) + ", round " + std::to_string (round));
            const auto ending = hosts[i]->wait();
            const auto text = hosts[i]->text();
            EXPECT_EQ (ending, "exit 1") << text;
            EXPECT_EQ (count (text, "editor: drawing"), 1) << text;
            // Xlib's default handler, and nothing else, ended it (its line
            // names the broken connection, or the error it met).
            EXPECT_TRUE (text.find ("X connection to") != std::string::npos
                         || text.find ("XIO:  fatal IO error") != std::string::npos)
                << text;
        }
    }
}

TEST_F (EditorLifetime, TheDisplayGoesAwayUnderAnOpenEditorAndTheHostEndsAsItChose)
{
    // No automation: the blocks run on the thread that meets the loss.
    displayGoesAway ({ "--real-time", "--still" }, "display-dies");
}

TEST_F (EditorLifetime, TheDisplayGoesAwayWhileAnAudioThreadRunsBlocks)
{
    // The parameters move (HQ Mode switches rebuild the DSP) on the audio
    // thread, which is in a block or about to start one when exit() runs.
    displayGoesAway ({ "--audio-thread" }, "display-dies-audio");
}

// Each binary in a host of its own for each of `whens` (plugin_unload_host
// --outlive-display, which says what they do):
// closed-before closes the editor, its window and its connection before the
// loss; open-during keeps the editor open through it and closes it after;
// kept-open keeps it open long after the loss, resizing it while it ticks.
// Each host is on an X server of its own, which the test stops when the
// host says so, and then tells the host (SIGUSR1). With `askAgain`, once
// the host waits for a display, a new server is started at the same
// display name and the host asks for the editor there. A kept-open host
// keeps the editor open `secondsAfterLoss` at least. Each host must end
// with status 0 within the limit: the audio went on, the editor closed, the
// instance was released and the binary unloaded, and no thread but the
// host's own was left.
void EditorLifetime::outliveTheDisplay (const std::vector<std::string>& whens, bool askAgain, int secondsAfterLoss)
{
    struct Host
    {
        std::string name;
        bool closedBefore = false, keptOpen = false;
        std::unique_ptr<VirtualServer> server, next;
        std::unique_ptr<Child> process;
        bool stopped = false;
    };
    std::vector<Host> hosts;
    for (const auto& b : binaries)
        for (const auto& when : whens)
        {
            Host h;
            h.name = nameOf (b) + "_" + when;
            h.closedBefore = when == "closed-before";
            h.keptOpen = when == "kept-open";
            h.server = serverOfItsOwn();
            ASSERT_TRUE (h.server != nullptr) << "no X server";
            std::vector<std::string> arguments { "--outlive-display", when };
            if (askAgain) arguments.push_back ("--editor-again");
            if (h.keptOpen) arguments.insert (arguments.end(), { "--seconds-after-loss", std::to_string (secondsAfterLoss) });
            h.process = host (b, arguments, std::string (askAgain ? "again-" : "outlive-") + when,
                              { "DISPLAY=" + h.server->name(), xErrorLog() });
            hosts.push_back (std::move (h));
        }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    auto waiting = [&] {
        return std::any_of (hosts.begin(), hosts.end(), [&] (const Host& h) {
            return ! processGone (h.process->id()) && (! h.stopped || (askAgain && h.next == nullptr));
        });
    };
    while (waiting() && std::chrono::steady_clock::now() < limit)
    {
        for (auto& h : hosts)
        {
            if (! h.stopped && h.process->wrote (h.closedBefore ? "host: display closed" : "editor: drawing"))
            {
                h.server->stop();
                ::kill (h.process->id(), SIGUSR1);
                h.stopped = true;
            }
            if (askAgain && h.stopped && h.next == nullptr && h.process->wrote ("host: waiting for a display"))
                h.next = std::make_unique<VirtualServer> (std::vector<std::string> { h.server->name() });
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // One limit for all: hosts that hang do so side by side.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60 + secondsAfterLoss);
    for (auto& h : hosts)
    {
        SCOPED_TRACE (h.name);
        const auto left = std::chrono::duration_cast<std::chrono::seconds> (end - std::chrono::steady_clock::now());
        const auto ending = h.process->waitAtMost (std::max (1, (int) left.count()));
        const auto text = h.process->text();
        EXPECT_EQ (ending, "exit 0") << text;
        EXPECT_EQ (count (text, "audio: goes on after the loss"), 1) << text;
        EXPECT_EQ (count (text, "editor: closed after the loss"), h.closedBefore ? 0 : 1) << text;
        EXPECT_EQ (count (text, "editor: kept open after the loss for"), h.keptOpen ? 1 : 0) << text;
        EXPECT_EQ (count (text, "editor again: opened"), askAgain ? 1 : 0) << text;
        EXPECT_EQ (count (text, "threads left after the unload: none"), 1) << text;
        // Xlib's default handler never ran, and no request found Xlib's
        // output buffer full (it prints that, then writes through a null
        // pointer).
        EXPECT_EQ (text.find ("X connection to"), std::string::npos) << text;
        EXPECT_EQ (text.find ("would exceed buffer size"), std::string::npos) << text;
        if (h.keptOpen && ending == "exit 0")
            std::printf ("%s: %s; %s; %s\n", h.name.c_str(), lineFrom (text, "editor: kept open").c_str(),
                         lineFrom (text, "editor: closed").c_str(), lineFrom (text, "release:").c_str());
    }
}

// Before, JUCE's message thread that met the loss stayed where it was for
// good, and the release waited for it for ever (each binary, 3 of 3).
TEST_F (EditorLifetime, AHostThatOutlivesItsDisplayReleasesTheInstanceAtOnce)
{
    outliveTheDisplay ({ "closed-before", "open-during" }, false);
}

// A new display at the same name: the editor asked for again opens there.
// Before, the request waited for ever (VST3: for JUCE's message manager
// lock; LV2: for the message thread to stop).
TEST_F (EditorLifetime, AfterTheLossTheEditorOpensOnTheDisplayThatAnswersNow)
{
    outliveTheDisplay ({ "closed-before", "open-during" }, true);
}

// The editor kept open after the loss: 200 rounds of a resize and the
// host's loop calling the plug-in twice (its ticks, messages, the LV2 UI's
// idle), the pointer moved onto the editor before. What fills Xlib's
// buffer is the number of requests, not the time: a few seconds of rounds
// send far more than a host's minutes of ticks alone.
// OSTREL_KEPT_OPEN_SECONDS holds the editor open that long at least (a
// long local run: 300). Before, every binary's host died of SIGSEGV within
// a few rounds ("request 25 length 44 would exceed buffer size": the
// editor tick's wake-up; also JUCE's GetProperty and QueryPointer).
TEST_F (EditorLifetime, AHostKeepsTheEditorOpenLongAfterTheLossThenClosesIt)
{
    outliveTheDisplay ({ "kept-open" }, false, hosting_test::environmentNumber ("OSTREL_KEPT_OPEN_SECONDS", 0));
}

// A host that ends its process (exit(N)) while the editor draws and its
// audio thread runs blocks, as soon as the editor's render thread runs
// (while it compiles its first shaders): from its main thread, HQ Mode off
// and on, from the audio thread and from a third thread that never called
// into the plug-in. It ends with N (before, 16 of 40 hosts that exited on
// the audio thread or a third thread died of SIGSEGV in LLVM's instruction
// selection). OSTREL_EXIT_ROUNDS rounds (default 1).
TEST_F (EditorLifetime, AHostExitsWhileItsEditorDrawsAndItsAudioThreadRuns)
{
    struct Way
    {
        const char* from;
        bool hq;
    };
    const Way ways[] = { { "main", false }, { "main", true }, { "audio", false }, { "third", false } };
    const int rounds = hosting_test::environmentNumber ("OSTREL_EXIT_ROUNDS", 1);
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<Child>> hosts;
        std::vector<std::string> names;
        std::vector<int> statuses;
        int status = 20;
        for (const auto& b : binaries)
            for (const auto& way : ways)
            {
                std::vector<std::string> arguments { "--editor",    "shown",  "--audio-thread", "--exit",
                                                     std::to_string (++status), "--exit-from", way.from };
                if (way.hq) arguments.push_back ("--hq");
                names.push_back (nameOf (b) + "_" + way.from + (way.hq ? "_HQ" : ""));
                statuses.push_back (status);
                hosts.push_back (host (b, arguments, "exit-" + std::to_string (hosts.size()), { xErrorLog() }));
            }
        for (std::size_t i = 0; i < hosts.size(); ++i)
        {
            SCOPED_TRACE (names[i] + ", round " + std::to_string (round));
            EXPECT_EQ (hosts[i]->waitAtMost (120), "exit " + std::to_string (statuses[i])) << hosts[i]->text();
        }
    }
    EXPECT_EQ (keptXErrors(), "");
}

// A host that calls exit(N) on its audio thread or on a third thread while
// the process's first editor opens, as soon as the plug-in's thread that
// runs the graphics driver's first code paths appears: it ends with N, and
// no thread meets a fault. Before, 12 of 200 such hosts on two busy cores
// did not: the plug-in's thread met the driver torn down by exit() in 10
// (SIGSEGV in GLX's locks from glXMakeCurrent, SIGABRT), the host's thread
// opening the editor met libX11 torn down in 5, one hung. How often it goes
// wrong depends on the machine: the debugger's case below holds the thread
// where it did. OSTREL_FIRST_OPEN_EXIT_ROUNDS rounds of eight hosts at once
// (default 2; the figures in the docs: 25).
TEST_F (EditorLifetime, AHostExitsWhileItsFirstEditorOpens)
{
    const char* const froms[] = { "audio", "third" };
    const int rounds = hosting_test::environmentNumber ("OSTREL_FIRST_OPEN_EXIT_ROUNDS", 2);
    int ended = 0;
    std::vector<long> waits;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<Child>> hosts;
        std::vector<std::string> names;
        std::vector<int> statuses;
        int status = 40;
        for (const auto& b : binaries)
            for (const char* from : froms)
            {
                statuses.push_back (++status);
                names.push_back (nameOf (b) + "_" + from);
                const std::vector<std::string> arguments { "--editor",      "shown", "--audio-thread",
                                                           "--exit",        std::to_string (status),
                                                           "--exit-from",   from,
                                                           "--exit-while-opening", "first-paths" };
                hosts.push_back (
                    host (b, arguments, "first-open-exit-" + std::to_string (hosts.size()), { xErrorLog() }));
            }
        for (std::size_t i = 0; i < hosts.size(); ++i)
        {
            SCOPED_TRACE (names[i] + ", round " + std::to_string (round));
            const auto ending = hosts[i]->waitAtMost (180);
            EXPECT_EQ (ending, "exit " + std::to_string (statuses[i])) << hosts[i]->text();
            EXPECT_EQ (lineFrom (hosts[i]->text(), "host: fault"), "") << hosts[i]->text();
            ended += ending == "exit " + std::to_string (statuses[i]);
            // How long exit() took to reach the host's own functions: the
            // plug-in's wait for its thread, for the figures in the docs.
            const std::string waited = "host: exit() reached the host's own functions after ";
            if (const auto line = lineFrom (hosts[i]->text(), waited); ! line.empty())
                waits.push_back (std::stol (line.substr (waited.size())));
        }
    }
    std::sort (waits.begin(), waits.end());
    if (! waits.empty())
        std::printf ("%d of %d hosts ended with their status; exit() waited %ld ms (median), %ld ms at most\n",
                     ended, rounds * 8, waits[waits.size() / 2], waits.back());
    EXPECT_EQ (keptXErrors(), "");
}

// The same exit under the debugger (exit_while_first_paths.py), the plug-in's
// thread held where exit() used to meet it: at its first glXMakeCurrent (the
// driver loaded, nothing run yet), and just after the driver's shader
// compiler registered its first destructor with the C library. exit() then
// waits for that thread, which ends its work; the host ends with its
// status. Before, exit() ran on to its end meanwhile (the driver's
// libraries torn down, or the compiler's objects destroyed first, their
// destructors newer than anything of the plug-in's), and the thread, let
// go, met them: SIGABRT on the plug-in's thread, or SIGSEGV on the host's
// thread, which went on opening the editor (3 of 4 cases; the fourth ran
// on to the end without waiting).
TEST_F (EditorLifetime, AnExitWaitsForThePluginsFirstCodePathsOfTheDriver)
{
    const char* const holds[] = { "make-current", "registration" };
    const BuiltPlugin traced[] = { hosting_test::compressorVST3, hosting_test::softClipperLV2 };
    struct Run
    {
        std::string name;
        std::unique_ptr<Child> debugger;
    };
    std::vector<Run> runs;
    for (const auto& b : traced)
        for (const char* hold : holds)
            runs.push_back ({ nameOf (b) + " held at " + hold,
                              hostUnderGdb (b, OSTREL_EXIT_WHILE_FIRST_PATHS, std::string ("first-paths-") + hold,
                                            { "--audio-thread", "--exit", "7", "--exit-from",
                                              hold == holds[0] ? "third" : "audio", "--exit-while-opening", "told" },
                                            std::string ("HOLD_AT = '") + hold + "'") });
    for (auto& run : runs)
    {
        SCOPED_TRACE (run.name);
        const auto ending = run.debugger->waitAtMost (300);
        const auto text = run.debugger->text();
        ASSERT_EQ (ending, "exit 0") << text;
        EXPECT_EQ (count (text, "\nHELD\n"), 1) << text;
        EXPECT_EQ (count (text, "\nEXIT WAITED\n"), 1) << text;
        EXPECT_EQ (lineFrom (text, "FAULT"), "") << text;
        EXPECT_EQ (count (text, "\nENDED exit 7\n"), 1) << text;
    }
}

// What exit() would run first, read from the C library's lists in a host
// under gdb (order_at_exit.py): from the moment the stop of the render
// thread joined exit()'s list through 60 frames of the editor, Mesa and
// LLVM register no destructor (before, the render thread registered LLVM's
// while it compiled its first shaders, and Mesa's for its first frame
// buffer, after the stop), so that the stop comes first whichever thread
// calls exit(). The one exception is the driver's own load during the
// set-up, on the thread that set up OpenGL: the stop is registered again
// right after it, before the first frame (a registration it did not follow
// counts as late).
TEST_F (EditorLifetime, MesaRegistersNothingAfterTheStopOfTheRenderThread)
{
    std::vector<std::unique_ptr<Child>> debuggers;
    const BuiltPlugin traced[] = { hosting_test::compressorVST3, hosting_test::compressorLV2 };
    for (const auto& b : traced)
        debuggers.push_back (hostUnderGdb (b, OSTREL_ORDER_AT_EXIT, "order"));
    for (std::size_t i = 0; i < debuggers.size(); ++i)
    {
        SCOPED_TRACE (nameOf (traced[i]));
        ASSERT_EQ (debuggers[i]->waitAtMost (120), "exit 0") << debuggers[i]->text();
        const auto text = debuggers[i]->text();
        if (text.find ("NO-SYMBOLS") != std::string::npos) GTEST_SKIP() << "the C library's symbols (libc6-dbg) are missing";
        EXPECT_EQ (count (text, "\nNOT-ARMED\n"), 0) << text;
        EXPECT_EQ (count (text, "\nLATE "), 0) << text;
        EXPECT_EQ (count (text, "\nFRAMES 60\n"), 1) << text;
        EXPECT_EQ (count (text, "\nMAIN THREAD: stop first\n"), 1) << text;
        EXPECT_EQ (count (text, "\nFIRST AT EXIT: stop\n"), 1) << text;
    }
}

} // namespace test_EditorLifetime
