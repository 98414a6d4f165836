// plugin_unload_host: a small host that loads our plug-in binaries, runs
// them and unloads them again, many times in one process, then exits at
// once. It is built on the formats' own interfaces and shares no code with
// the plug-ins: LV2 through the system's lilv, VST3 through the binary's
// module entry and plug-in factory (component, controller and audio
// processor, connected to each other directly). It opens no window and
// links no JUCE of its own, so every JUCE object in the process is a
// plug-in's.
//
//   plugin_unload_host [--cycles N] [--blocks B] [--real-time] [--toggle NAME]
//                      [--state FILE] [--midi-cc N] [--still] [--hq] [--editor MODE]
//                      [--audio-thread] [--exit N] [--exit-from main|audio|third]
//                      [--exit-while-opening first-paths|told] [--heap] [--idle-after-unload]
//                      [--outlive-display WHEN [--editor-again]
//                       [--rounds-after-loss N] [--seconds-after-loss S]]
//                      (--vst3 BUNDLE | --lv2 FOLDER URI)...
//
// One cycle: the next binary of the list (round robin) is loaded (lilv
// world and instance, or dlopen, module entry and factory), its parameters
// are set to pseudo-random values as a host does while automating (LV2
// patch:Set messages, VST3 parameter changes), B blocks of a tone are
// processed, and the instance is freed and the binary unloaded (lilv frees
// the world; dlclose after the module exit). Every block's output must be
// finite. Exit status 0 when every cycle ran, 1 with the reason when one
// could not.
//
// --real-time: one block per block's duration (10.7 ms), as an audio
// device paces a host; else as fast as they run.
//
// --toggle NAME: the parameter of that name is also set, last in every
// block, to its lowest and highest value in turn.
//
// --state FILE (LV2): before its first block, each instance restores the
// state in FILE (the bytes a plug-in's getStateInformation gives, which JUCE's
// LV2 wrapper keeps in its state property as its own base-64 text).
//
// --midi-cc N (LV2): a MIDI controller N message is also sent, first in
// every block, with a value that moves from block to block.
//
// --still: no parameter is set; the last block's output must be audible.
//
// --hq: HQ Mode is switched on before the first block (and left alone by
// the automation).
//
// --audio-thread: the blocks run on a thread of the host's own, one every
// 2 ms, as an audio device's thread runs them, while the host's main thread
// serves its loop (with an editor) or waits; B blocks still make a cycle.
// With --editor until-display-dies the blocks go on until the process ends.
//
// --exit N (with --audio-thread): once the audio thread has run 25 blocks
// (and, with --editor shown, once the editor's render thread runs), the
// main thread calls exit(N) while the blocks go on, as a host's own quit
// path does; the process must end with status N.
//
// --exit-from audio|third (with --exit): exit(N) is called instead by the
// audio thread, after its next block, or by a third thread the host starts
// then, which never called into the plug-in; the main thread meanwhile
// serves its loop (with an editor) as a host's does.
//
// --exit-while-opening WHEN (with --exit, --exit-from audio|third and
// --editor shown): the exit comes while the process's first editor opens.
// The audio thread runs 25 blocks, the editor is asked for, and the thread
// --exit-from names calls exit(N) once WHEN says: first-paths, as soon as the
// plug-in's thread that runs the graphics driver's first code paths ("GL
// first paths") is seen, which is early in that call; told, once a debugger
// sets hostExitsNow. The main thread serves its loop meanwhile, and on until
// the process is gone.
//
// --editor MODE: the instance's editor is opened while it processes, in a
// window of the host's own on DISPLAY (PlainX11Host.h: plain Xlib, no X
// error handler of the host's, the host's run loop served between blocks,
// on the thread that processes):
//   shown                   opened (its OpenGL render thread running), B
//                           blocks, closed
//   parent-destroyed-first  opened, B blocks; the host destroys its window
//                           (XDestroyWindow, XSync) and runs its loop for
//                           300 ms, processing, before it closes the editor;
//                           the editor's render thread must then be gone,
//                           and the editor opens again in a new window
//   parent-not-a-window     asked for in a window id that names no window
//                           (one the host made and destroyed): it may open
//                           or be refused, and is closed
//   no-display              asked for with no display to be had: it must be
//                           refused as the format says (VST3: attached() is
//                           not kResultOk; LV2: instantiate returns NULL)
//   until-display-dies      opened; once its render thread runs the host
//                           prints "editor: drawing" and processes on (its
//                           loop served) until the X display goes away, which
//                           Xlib's default handler answers with exit(1): the
//                           host's own end. Still running after 120 s, it
//                           fails.
// then B blocks more. The editor's fate is printed ("editor: opened",
// "editor: refused (<reason>)").
//
// --outlive-display WHEN: a host that goes on after its X display went away.
// The blocks run on an audio thread of the host's own from the start to the
// release. The editor is opened in a window of the host's own; once its
// render thread runs:
//   closed-before  the editor is closed, the window destroyed and the host's
//                  connection closed ("host: display closed"); then the host
//                  waits for SIGUSR1, which says the display went away. It
//                  keeps Xlib's default IO error handler, which would end it
//   open-during    "editor: drawing"; the host, with an IO error handler of
//                  its own that returns (goOnWhenTheDisplayGoes), serves its
//                  loop until its own connection meets the loss ("host: its
//                  display went away"), then closes the editor ("editor:
//                  closed after the loss in <ms> ms") and its window
//   kept-open      as open-during, but the pointer is first moved onto the
//                  editor (a mouse move: JUCE then follows the pointer), and
//                  after the loss the editor stays open for N rounds
//                  (--rounds-after-loss, default 200) and S seconds at
//                  least (--seconds-after-loss, default 0): in each the host
//                  resizes the editor (its window and the editor told, two
//                  sizes in turn) and serves its loop until it has called
//                  the plug-in twice (descriptors ready, timers, the LV2
//                  UI's idle: the editor's ticks come through them) ("editor:
//                  kept open after the loss for <N> rounds, <C> calls, <s>
//                  s"); then it closes the editor as open-during does
// Every way the audio thread must go on running blocks after the loss.
// With --editor-again the host then waits until a display answers at
// DISPLAY again, and asks for the editor there in a window of its own
// ("editor again: opened in <ms> ms", the editor drawing before it is
// closed, or "editor again: refused (<reason>) in <ms> ms"). Then the
// instance is released and the binary unloaded ("release: <ms> ms"), and no
// thread but the host's main thread may be left ("threads left after the
// unload: none"; one on its way out is given 10 s).
//
// --hold-thread NAME: at the end of each cycle's blocks, before the
// instance is freed, the plug-in's thread of that name is held where it is,
// as a machine far busier than its cores can serve now and then leaves a
// thread unrun for seconds: the host stops it in a signal handler of its own
// (SIGUSR2, sent to that thread alone), waiting on a futex, which is no
// cancellation point. It is let go when the host has unloaded the binary or
// 6 s after it was held, whichever comes first; the host prints whether its
// unload waited for the thread ("unload: waited for the held thread") or
// ended while it was held ("unload: ended while the thread was held").
//
// --heap: after the last cycle, prints the C heap in use (glibc's malloc,
// every arena, mmapped chunks included) after each cycle, one line each
// ("heap: <cycle> <bytes>"), then its growth from the middle cycle to the
// last in bytes a cycle ("heap growth: <bytes> a cycle").
//
// --idle-after-unload: after the last unload, calls hostIdleAfterUnload()
// (a place to stop in a debugger) and waits a little before exiting, as a
// host would that goes on running.

#include "tests/plugin/hosting/PlainLv2.h"
#include "tests/plugin/hosting/PlainVst3.h"
#include "tests/plugin/hosting/PlainX11Host.h"

#include <execinfo.h>
#include <linux/futex.h>
#include <malloc.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// --exit-while-opening told: set by a debugger when the host is to exit.
extern "C" std::atomic<int> hostExitsNow;
std::atomic<int> hostExitsNow { 0 };

namespace
{

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

struct HostFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// What the host does to the parameters while it runs a plug-in.
struct Automation
{
    std::mt19937 random;
    std::string toggled; // a parameter's name, or empty
    std::string state;   // the bytes of a state to restore first, or empty
    int midiController = -1;
    bool realTime = false;
    bool still = false; // no parameter changes at all
    bool hq = false;    // HQ Mode on from the first block

    float unit() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (random); }

    // After each block.
    void pace() const
    {
        if (realTime) std::this_thread::sleep_for (std::chrono::microseconds ((int) (1e6 * blockSize / sampleRate)));
    }
};

// The RMS level of a block's output channels; a HostFailure when a sample
// is not finite.
float outputLevel (const std::vector<const float*>& channels)
{
    double sum = 0.0;
    for (const float* c : channels)
        for (int i = 0; i < blockSize; ++i)
        {
            if (! std::isfinite (c[i])) throw HostFailure ("the output is not finite");
            sum += (double) c[i] * c[i];
        }
    return channels.empty() ? 0.0f : (float) std::sqrt (sum / (double) (blockSize * channels.size()));
}

// The name JUCE gives its OpenGL render thread (juce_OpenGLContext.cpp), by
// which the host knows when an editor's rendering started and ended.
// a tie to JUCE's internals: docs/developers.md
constexpr const char* juceRenderThread = "OpenGL Renderer";

// Whether a thread of this process has the name (the kernel's copy, up to
// 15 characters); its id, or 0.
pid_t threadNamed (const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator ("/proc/self/task", ignored))
    {
        std::ifstream comm (task.path() / "comm");
        std::string line;
        if (std::getline (comm, line) && line == name) return (pid_t) std::stol (task.path().filename().string());
    }
    return 0;
}

// ---- A plug-in thread held ---------------------------------------------------

// --hold-thread (see above). One hold at a time.
class ThreadHold
{
public:
    // The thread's name; none (the default) holds nothing.
    void set (std::string threadName) { name = std::move (threadName); }
    bool wanted() const { return ! name.empty(); }

    void hold()
    {
        const pid_t thread = threadNamed (name);
        if (thread == 0) throw HostFailure ("no thread named " + name + " to hold");
        gate.store (1);
        struct sigaction action {};
        action.sa_handler = &holdHere;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGUSR2, &action, nullptr);
        ::syscall (SYS_tgkill, ::getpid(), thread, SIGUSR2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! inside.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (! inside.load()) throw HostFailure ("the thread " + name + " was not held");
        unloadedFlag = false;
        releaser = std::thread ([this] {
            std::unique_lock lock (mutex);
            waitedFor = ! unloaded.wait_for (lock, std::chrono::seconds (6), [this] { return unloadedFlag; });
            lock.unlock();
            gate.store (0);
            ::syscall (SYS_futex, reinterpret_cast<int*> (&gate), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        });
    }

    // After the unload: whether it waited for the held thread (it was let go
    // before the unload ended).
    bool unloadWaited()
    {
        {
            const std::lock_guard lock (mutex);
            unloadedFlag = true;
        }
        unloaded.notify_all();
        releaser.join();
        return waitedFor;
    }

private:
    static void holdHere (int)
    {
        inside.store (true);
        while (gate.load() == 1)
            ::syscall (SYS_futex, reinterpret_cast<int*> (&gate), FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
        inside.store (false);
    }

    static inline std::atomic<int> gate { 0 };
    static inline std::atomic<bool> inside { false };
    static_assert (sizeof (gate) == sizeof (int) && std::atomic<int>::is_always_lock_free);

    std::string name;
    std::thread releaser;
    std::mutex mutex;
    std::condition_variable unloaded;
    bool unloadedFlag = false, waitedFor = false;
};

// ---- Blocks and the editor --------------------------------------------------

enum class EditorMode
{
    none,
    shown,
    parentDestroyedFirst,
    parentNotAWindow,
    noDisplay,
    untilDisplayDies
};

enum class ExitWhileOpening
{
    no,
    whenItsThreadRuns,
    told
};

enum class Outlive
{
    no,
    closedBefore,
    openDuring,
    keptOpen
};

struct Plan
{
    int blocks = 8;
    Automation automation;
    EditorMode editor = EditorMode::none;
    ThreadHold hold;
    bool audioThread = false;
    int exitStatus = -1; // none
    // Which thread calls exit: 0 the main thread, 1 the audio thread, 2 a
    // third thread.
    int exitFrom = 0;
    ExitWhileOpening exitWhileOpening = ExitWhileOpening::no;
    Outlive outlive = Outlive::no;
    bool editorAgain = false;
    // --outlive-display kept-open.
    int roundsAfterLoss = 200;
    int secondsAfterLoss = 0;
};

using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// When the host began to release the cycle's instance (--outlive-display).
Clock::time_point releaseBegan;

// SIGUSR1 received (--outlive-display closed-before: the display went away).
std::atomic<bool> displayGoneSaid { false };
static_assert (std::atomic<bool>::is_always_lock_free);

void noteDisplayGone (int) { displayGoneSaid.store (true); }

// --outlive-display, --exit-while-opening: a fault's thread and stack on
// stderr before the process ends by it, for the test's message.
void tellFault (int signal)
{
    void* frames[64];
    const int count = ::backtrace (frames, 64);
    char line[64] = "host: fault on thread ";
    const std::size_t prefix = std::strlen (line);
    ::pthread_getname_np (::pthread_self(), line + prefix, 16);
    std::strcat (line, ", its stack:\n");
    [[maybe_unused]] const auto written = ::write (2, line, std::strlen (line));
    ::backtrace_symbols_fd (frames, count, 2);
    ::signal (signal, SIG_DFL);
    ::raise (signal);
}

// One block of the cycle's instance; its output level (outputLevel).
using ProcessBlock = std::function<float()>;
// Asks the cycle's instance for its editor in `parent`.
using AskForEditor =
    std::function<plain_x11_host::Attempt (const plain_x11_host::EditorParent&, plain_x11_host::RunLoop&)>;

// Blocks processed one after another; between two, the host's loop is
// served (a block's duration of it in real time) while an editor may be
// open, else the host paces as it would without one.
class Blocks
{
public:
    Blocks (Plan& p, const ProcessBlock& process, plain_x11_host::RunLoop* l) : plan (p), processBlock (process), loop (l) {}

    void run (int count)
    {
        for (int b = 0; b < count; ++b)
            runOne();
    }

    // For `ms` of wall time at least (one block at least).
    void runFor (int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
            runOne();
        while (std::chrono::steady_clock::now() < end);
    }

    float lastLevel() const { return level; }

private:
    void runOne()
    {
        level = processBlock();
        if (loop == nullptr)
            plan.automation.pace();
        else if (plan.automation.realTime)
            loop->runFor ((int) (1000.0 * blockSize / sampleRate));
        else
            loop->serveReady();
    }

    Plan& plan;
    const ProcessBlock& processBlock;
    plain_x11_host::RunLoop* loop;
    float level = 0.0f;
};

plain_x11_host::Attempt openOrFail (const AskForEditor& ask, plain_x11_host::HostWindow& window,
                                    plain_x11_host::RunLoop& loop);

// --exit-from audio: the status the audio thread ends the process with
// after its next block (none: negative).
std::atomic<int> audioThreadExits { -1 };

// --audio-thread: blocks on a thread of the host's own, one every 2 ms,
// until stopped (never, when the process is to end with them running).
class AudioThread
{
public:
    explicit AudioThread (const ProcessBlock& process)
        : thread ([this, &process] {
              while (! stopping.load())
              {
                  try
                  {
                      const float l = process();
                      level.store (l);
                  }
                  catch (const std::exception& e)
                  {
                      std::fprintf (stderr, "audio thread: %s\n", e.what());
                      std::fflush (stderr);
                      std::_Exit (1);
                  }
                  ran.fetch_add (1);
                  if (const int status = audioThreadExits.load(); status >= 0) std::exit (status);
                  std::this_thread::sleep_for (std::chrono::milliseconds (2));
              }
          })
    {
    }
    ~AudioThread()
    {
        stopping.store (true);
        thread.join();
    }
    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;

    int blocksRun() const { return ran.load(); }
    float lastLevel() const { return level.load(); }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> ran { 0 };
    std::atomic<float> level { 0.0f };
    std::thread thread;
};

// How many blocks the audio thread runs before the host goes on: the
// cycle's, or 25 before an exit.
int audioThreadBlocks (const Plan& plan) { return plan.exitStatus >= 0 ? 25 : plan.blocks; }

// --exit: the host's own end while the audio thread (and the editor) run,
// on the thread --exit-from names; the main thread then serves `loop`, if
// any, until the process is gone.
void exitIfAsked (const Plan& plan, plain_x11_host::RunLoop* loop = nullptr)
{
    if (plan.exitStatus < 0) return;
    const char* const from[] = { "main", "audio", "third" };
    std::printf ("host: exit(%d) with blocks running, on the %s thread\n", plan.exitStatus, from[plan.exitFrom]);
    const int status = plan.exitStatus;
    if (plan.exitFrom == 0) std::exit (status);
    if (plan.exitFrom == 1)
        audioThreadExits.store (status);
    else
        std::thread ([status] { std::exit (status); }).detach();
    for (;;)
        if (loop != nullptr)
            loop->runFor (1000);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
}

// The name the plug-ins give the thread that runs the graphics driver's
// first code paths in the process, while their first editor opens.
constexpr const char* firstPathsThread = "GL first paths";

// --exit-while-opening: when exit() was called (nanoseconds of the steady
// clock; 0 before), and what exit() runs after everything the plug-in
// registered (it is registered before any plug-in is loaded): how long the
// exit waited for the plug-in's threads, for the figures in the docs.
std::atomic<long long> exitCalledAt { 0 };

long long steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
}

void tellHowLongTheExitWaited()
{
    if (const auto at = exitCalledAt.load(); at != 0)
        std::printf ("host: exit() reached the host's own functions after %lld ms\n",
                     (steadyNanoseconds() - at) / 1000000);
}

// --exit-while-opening: the audio thread runs from the start; the editor is
// asked for, and exit(N) called on the thread --exit-from names while the
// host's call that opens it has not returned (or the plug-in's first code
// paths still run after it). The main thread serves its loop until the
// process is gone.
void exitWhileOpening (const Plan& plan, const ProcessBlock& process, const AskForEditor& ask)
{
    using namespace plain_x11_host;
    AudioThread audio (process);
    while (audio.blocksRun() < 25)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const int status = plan.exitStatus;
    const bool told = plan.exitWhileOpening == ExitWhileOpening::told;
    const bool fromAudio = plan.exitFrom == 1;
    // The third thread, which never calls into the plug-in, also watches.
    std::thread ([status, told, fromAudio] {
        while (told ? hostExitsNow.load() == 0 : threadNamed (firstPathsThread) == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        std::printf ("host: exit(%d) while the editor opens, on the %s thread\n", status,
                     fromAudio ? "audio" : "third");
        exitCalledAt.store (steadyNanoseconds());
        if (! fromAudio) std::exit (status);
        audioThreadExits.store (status);
    }).detach();
    RunLoop loop;
    HostWindow window (loop);
    if (! window.exists()) throw HostFailure ("no X display for the host's window");
    auto attempt = ask (window.asParent(), loop);
    std::printf ("editor: %s\n", attempt.editor != nullptr ? "opened" : "not opened");
    loop.runFor (120000);
    throw HostFailure ("the process did not end");
}

// The cycle with its blocks on an audio thread of the host's own.
void runOnAudioThread (Plan& plan, const ProcessBlock& process, const AskForEditor& ask)
{
    using namespace plain_x11_host;
    if (plan.exitWhileOpening != ExitWhileOpening::no)
    {
        exitWhileOpening (plan, process, ask);
        return;
    }
    const int wanted = audioThreadBlocks (plan);
    if (plan.editor == EditorMode::none)
    {
        AudioThread audio (process);
        while (audio.blocksRun() < wanted)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        exitIfAsked (plan);
        if (plan.automation.still && audio.lastLevel() < 1e-3f) throw HostFailure ("the output is silent");
        return;
    }
    RunLoop loop;
    HostWindow window (loop);
    auto attempt = openOrFail (ask, window, loop);
    if (! loop.runUntil ([] { return threadNamed (juceRenderThread) != 0; }, 10000))
        throw HostFailure ("the editor's render thread did not start");
    AudioThread audio (process);
    if (plan.editor == EditorMode::untilDisplayDies)
    {
        std::printf ("editor: drawing\n");
        loop.runFor (120000);
        throw HostFailure ("the display did not go away");
    }
    loop.runUntil ([&] { return audio.blocksRun() >= wanted; }, 600000);
    exitIfAsked (plan, &loop);
}

plain_x11_host::Attempt openOrFail (const AskForEditor& ask, plain_x11_host::HostWindow& window,
                                    plain_x11_host::RunLoop& loop)
{
    if (! window.exists()) throw HostFailure ("no X display for the host's window");
    auto attempt = ask (window.asParent(), loop);
    if (attempt.editor == nullptr) throw HostFailure ("the editor did not open: " + attempt.error);
    std::printf ("editor: opened\n");
    return attempt;
}

// The audio thread runs 50 more blocks, within 30 s.
void expectAudioGoesOn (const AudioThread& audio, const char* after)
{
    const int from = audio.blocksRun();
    const auto end = Clock::now() + std::chrono::seconds (30);
    while (audio.blocksRun() < from + 50 && Clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    if (audio.blocksRun() < from + 50) throw HostFailure (std::string ("the audio stopped ") + after);
    std::printf ("audio: goes on %s\n", after);
}

// --editor-again: once a display answers at DISPLAY, the editor is asked
// for there.
void askAgain (const AskForEditor& ask, const AudioThread& audio)
{
    using namespace plain_x11_host;
    std::printf ("host: waiting for a display\n");
    // The window's connection is the first to the new server: a server
    // that ends with its last client would end after a probe of its own.
    RunLoop loop;
    std::unique_ptr<HostWindow> window;
    const auto end = Clock::now() + std::chrono::seconds (120);
    while (! (window = std::make_unique<HostWindow> (loop))->exists() && Clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    if (! window->exists()) throw HostFailure ("no display answered again");
    const auto asked = Clock::now();
    auto attempt = ask (window->asParent(), loop);
    const double ms = millisecondsSince (asked);
    if (attempt.editor == nullptr)
    {
        if (! attempt.refused) throw HostFailure ("the editor asked for again: " + attempt.error);
        std::printf ("editor again: refused (%s) in %.1f ms\n", attempt.error.c_str(), ms);
        return;
    }
    std::printf ("editor again: opened in %.1f ms\n", ms);
    // The driver sets up a screen for the new server before the render
    // thread starts: on two cores shared with seven other hosts that took
    // more than 10 s.
    if (! loop.runUntil ([] { return threadNamed ("OpenGL Renderer") != 0; }, 40000))
        throw HostFailure ("the editor asked for again does not draw");
    const int from = audio.blocksRun();
    loop.runUntil ([&] { return audio.blocksRun() >= from + 25; }, 30000);
    attempt.editor.reset();
}

// --outlive-display kept-open: the editor open after the loss for the
// plan's rounds and seconds, each round a resize and the loop served until
// it called the plug-in twice.
void keepOpenAfterTheLoss (const Plan& plan, plain_x11_host::OpenEditor& editor, plain_x11_host::HostWindow& window,
                           plain_x11_host::RunLoop& loop)
{
    const int width = window.width(), height = window.height();
    const auto began = Clock::now();
    const auto callsBefore = loop.served();
    int rounds = 0;
    while (rounds < plan.roundsAfterLoss || millisecondsSince (began) < 1000.0 * plan.secondsAfterLoss)
    {
        const bool larger = rounds % 2 == 0;
        if (! editor.resizeTo (width + (larger ? 40 : 0), height + (larger ? 30 : 0)))
            throw HostFailure ("the editor could not be resized after the loss");
        const auto calls = loop.served();
        if (! loop.runUntil ([&] { return loop.served() >= calls + 2; }, 10000))
            throw HostFailure ("the host's loop called the plug-in no more after the loss");
        ++rounds;
    }
    std::printf ("editor: kept open after the loss for %d rounds, %lu calls, %.1f s\n", rounds,
                 loop.served() - callsBefore, millisecondsSince (began) / 1000.0);
}

// --outlive-display: see the top.
void outliveTheDisplay (const Plan& plan, const ProcessBlock& process, const AskForEditor& ask)
{
    using namespace plain_x11_host;
    AudioThread audio (process);
    {
        RunLoop loop;
        HostWindow window (loop);
        auto attempt = openOrFail (ask, window, loop);
        if (plan.outlive == Outlive::keptOpen) window.movePointerInside();
        if (! loop.runUntil ([] { return threadNamed ("OpenGL Renderer") != 0; }, 10000))
            throw HostFailure ("the editor's render thread did not start");
        if (plan.outlive != Outlive::closedBefore)
        {
            std::printf ("editor: drawing\n");
            if (! loop.runUntil (&ownDisplayLost, 120000)) throw HostFailure ("the display did not go away");
            std::printf ("host: its display went away\n");
            expectAudioGoesOn (audio, "after the loss");
            if (plan.outlive == Outlive::keptOpen)
            {
                keepOpenAfterTheLoss (plan, *attempt.editor, window, loop);
                expectAudioGoesOn (audio, "with the editor kept open");
            }
            const auto closing = Clock::now();
            attempt.editor.reset();
            std::printf ("editor: closed after the loss in %.1f ms\n", millisecondsSince (closing));
        }
        else
        {
            attempt.editor.reset();
            window.destroy();
        }
    }
    if (plan.outlive == Outlive::closedBefore)
    {
        std::printf ("host: display closed\n");
        const auto end = Clock::now() + std::chrono::seconds (120);
        while (! displayGoneSaid.load() && Clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (! displayGoneSaid.load()) throw HostFailure ("the display was not said to have gone");
        expectAudioGoesOn (audio, "after the loss");
    }
    if (otherDisplayLosses() > 0)
        std::printf ("host: its handler was told of a plug-in's display (%d times)\n", otherDisplayLosses());
    if (plan.editorAgain) askAgain (ask, audio);
    releaseBegan = Clock::now();
}

// The threads of this process but the calling one, by name.
std::vector<std::string> otherThreads()
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ignored;
    const auto self = std::to_string ((long) ::syscall (SYS_gettid));
    for (const auto& task : fs::directory_iterator ("/proc/self/task", ignored))
    {
        if (task.path().filename() == self) continue;
        std::ifstream comm (task.path() / "comm");
        std::string line;
        std::getline (comm, line);
        names.push_back (line);
    }
    return names;
}

// The cycle's blocks, with the editor as the plan says.
void runBlocksAndEditor (Plan& plan, const ProcessBlock& process, const AskForEditor& ask)
{
    using namespace plain_x11_host;
    if (plan.outlive != Outlive::no)
    {
        outliveTheDisplay (plan, process, ask);
        return;
    }
    if (plan.audioThread)
    {
        runOnAudioThread (plan, process, ask);
        return;
    }
    if (plan.editor == EditorMode::none)
    {
        Blocks blocks (plan, process, nullptr);
        blocks.run (plan.blocks);
        if (plan.automation.still && blocks.lastLevel() < 1e-3f) throw HostFailure ("the output is silent");
        if (plan.hold.wanted()) plan.hold.hold();
        return;
    }

    RunLoop loop;
    Blocks blocks (plan, process, &loop);
    switch (plan.editor)
    {
        case EditorMode::none: break;
        case EditorMode::shown:
        case EditorMode::untilDisplayDies:
        {
            HostWindow window (loop);
            auto attempt = openOrFail (ask, window, loop);
            // Up and drawing: JUCE's render thread runs for its context.
            if (! loop.runUntil ([] { return threadNamed (juceRenderThread) != 0; }, 10000))
                throw HostFailure ("the editor's render thread did not start");
            if (plan.editor == EditorMode::shown)
            {
                blocks.run (plan.blocks);
                break;
            }
            std::printf ("editor: drawing\n");
            blocks.runFor (120000);
            throw HostFailure ("the display did not go away");
        }
        case EditorMode::parentDestroyedFirst:
        {
            {
                HostWindow window (loop);
                auto attempt = openOrFail (ask, window, loop);
                blocks.run (plan.blocks);
                window.destroy();
                blocks.runFor (300);
            }
            // Its OpenGL context goes with it, and with the last context
            // JUCE's render thread.
            if (! loop.runUntil ([] { return threadNamed (juceRenderThread) == 0; }, 10000))
                throw HostFailure ("the editor's render thread still runs after it was closed");
            HostWindow again (loop);
            auto attempt = openOrFail (ask, again, loop);
            blocks.run (plan.blocks);
            break;
        }
        case EditorMode::parentNotAWindow:
        {
            HostWindow gone (loop);
            if (! gone.exists()) throw HostFailure ("no X display for the host's window");
            gone.destroy();
            auto attempt = ask ({ gone.id(), {} }, loop);
            if (attempt.editor == nullptr && ! attempt.refused)
                throw HostFailure ("the editor did not open: " + attempt.error);
            std::printf (attempt.editor != nullptr ? "editor: opened\n" : "editor: refused (%s)\n",
                         attempt.error.c_str());
            blocks.run (plan.blocks);
            break;
        }
        case EditorMode::noDisplay:
        {
            // An id as a host's window would have one; there is no display
            // it could be on.
            auto attempt = ask ({ 0x00400001ul, {} }, loop);
            if (attempt.editor != nullptr) throw HostFailure ("the editor opened without a display");
            if (! attempt.refused) throw HostFailure ("the editor was not refused: " + attempt.error);
            std::printf ("editor: refused (%s)\n", attempt.error.c_str());
            blocks.run (plan.blocks);
            break;
        }
    }
    blocks.run (plan.blocks);
    if (plan.automation.still && blocks.lastLevel() < 1e-3f)
        throw HostFailure ("the output is silent after the editor was asked for");
    if (plan.hold.wanted()) plan.hold.hold();
}

// A stereo tone at -10 dBFS, continuous across blocks.
void fillTone (std::vector<float>& left, std::vector<float>& right, std::int64_t start)
{
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) (start + (std::int64_t) i) / sampleRate;
        left[i] = (float) (0.316 * std::sin (2.0 * M_PI * 440.0 * t));
        right[i] = (float) (0.316 * std::sin (2.0 * M_PI * 660.0 * t));
    }
}

// ---- LV2 ------------------------------------------------------------------

void runLv2Cycle (const std::string& folder, const std::string& uri, Plan& plan)
{
    auto& automation = plan.automation;
    plain_lv2::Instance lv2 (folder, uri, sampleRate, blockSize);
    const auto& parameters = lv2.parameters();
    const plain_lv2::Parameter* toggled = automation.toggled.empty() ? nullptr : &lv2.parameter (automation.toggled);
    if (! automation.state.empty()) lv2.restoreState (automation.state);
    const plain_lv2::Parameter* hq = automation.hq ? &lv2.parameter ("HQ Mode") : nullptr;

    std::vector<const float*> outputs;
    for (const auto& o : lv2.audioOutputs())
        outputs.push_back (o.data());
    auto& inputs = lv2.audioInputs();

    lv2.activate();
    int b = 0;
    const ProcessBlock processBlock = [&] {
        // Four parameters moved per block (and the toggled one), in one
        // sequence of patch:Set.
        if (automation.midiController >= 0)
        {
            const std::uint8_t message[] = { 0xb0, (std::uint8_t) automation.midiController,
                                             (std::uint8_t) ((b * 37) % 128) };
            lv2.sendMidi (message, sizeof (message));
        }
        for (int k = 0; k < 5 && ! automation.still; ++k)
        {
            const bool toggle = k == 4;
            if (toggle && toggled == nullptr) break;
            const auto& p = toggle ? *toggled : parameters[automation.random() % parameters.size()];
            if (&p == hq) continue;
            const float value = toggle ? (b % 2 == 0 ? p.maximum : p.minimum)
                                       : p.minimum + (p.maximum - p.minimum) * automation.unit();
            lv2.setParameter (p.property, value);
        }
        if (hq != nullptr && b == 0) lv2.setParameter (hq->property, hq->maximum);
        if (inputs.size() >= 2) fillTone (inputs[0], inputs[1], (std::int64_t) b * blockSize);
        lv2.run (blockSize);
        ++b;
        return outputLevel (outputs);
    };
    // The UI is given the plug-in's features (it requires urid:map).
    const AskForEditor ask = [&] (const plain_x11_host::EditorParent& parent, plain_x11_host::RunLoop& loop) {
        return plain_x11_host::attachLV2Editor (lv2.lilvWorld(), lv2.plugin(), lv2.lilvInstance(),
                                                lv2.instanceFeatures(), parent, loop);
    };
    runBlocksAndEditor (plan, processBlock, ask);
}

// ---- VST3 -----------------------------------------------------------------

using namespace Steinberg;
using namespace plain_vst3;

void runVst3Cycle (const std::string& bundle, Plan& plan)
{
    auto& automation = plan.automation;
    Module module (bundle);
    Instance vst3 (module.factory(), sampleRate, blockSize);
    const auto& parameters = vst3.parameters();
    const bool toggles = ! automation.toggled.empty();
    const Vst::ParamID toggledId = toggles ? vst3.parameterId (automation.toggled) : 0;
    const Vst::ParamID hqId = automation.hq ? vst3.parameterId ("HQ Mode") : 0;

    vst3.start();
    int b = 0;
    const ProcessBlock processBlock = [&] {
        for (int k = 0; k < 4 && ! automation.still; ++k)
            if (const auto id = parameters[automation.random() % parameters.size()].id; ! automation.hq || id != hqId)
                vst3.setParameter (id, automation.unit());
        if (automation.hq && b == 0) vst3.setParameter (hqId, 1.0);
        if (toggles) vst3.setParameter (toggledId, b % 2 == 0 ? 1.0 : 0.0);
        fillTone (vst3.inputChannel (0), vst3.inputChannel (1), (std::int64_t) b * blockSize);
        vst3.process();
        ++b;
        return outputLevel (vst3.outputChannels());
    };
    const AskForEditor ask = [&] (const plain_x11_host::EditorParent& parent, plain_x11_host::RunLoop& loop) {
        return plain_x11_host::attachVST3Editor (vst3.controller(), parent, loop);
    };
    runBlocksAndEditor (plan, processBlock, ask);
}

struct Binary
{
    bool isVst3;
    std::string path, uri;
};

} // namespace

// The host is idle after its last unload: a place for a debugger to stop.
extern "C" __attribute__ ((noinline)) void hostIdleAfterUnload()
{
    asm volatile ("" ::: "memory");
}

// Where a debugger sends a thread it holds while the rest of the process
// runs on (exit_while_first_paths.py): the thread waits here until
// `release` says (1: at once; a thread's id: once that thread is gone), then
// calls hostHeldReturn, where the debugger puts back what it was doing.
// Nothing else calls them.
extern "C" __attribute__ ((noinline)) void hostHeldReturn()
{
    asm volatile ("" ::: "memory");
}

extern "C" __attribute__ ((noinline, noreturn)) void hostHeldSpin (const std::atomic<int>* release)
{
    // 1: let go; another number: let go once the thread of that id is gone.
    for (int r = release->load(); r != 1 && (r == 0 || ::syscall (SYS_tgkill, ::getpid(), r, 0) == 0);
         r = release->load())
        ::usleep (1000);
    hostHeldReturn();
    std::abort(); // the debugger never lets it come here
}

// The release flags of the held threads (the debugger's to set).
extern "C" std::atomic<int> hostHeldRelease[2];
std::atomic<int> hostHeldRelease[2] {};

int main (int argc, char** argv)
{
    int cycles = 1;
    bool idleAfterUnload = false;
    bool heapReport = false;
    std::vector<std::size_t> heapAfterCycle;
    Plan plan { 8, Automation { std::mt19937 ((unsigned) getpid()), {}, {}, -1 }, EditorMode::none, {} };
    auto& automation = plan.automation;
    const std::pair<const char*, EditorMode> editorModes[] = {
        { "shown", EditorMode::shown },
        { "parent-destroyed-first", EditorMode::parentDestroyedFirst },
        { "parent-not-a-window", EditorMode::parentNotAWindow },
        { "no-display", EditorMode::noDisplay },
        { "until-display-dies", EditorMode::untilDisplayDies },
    };
    bool usage = false;
    // Whole lines, also when the process ends by an X error (exit()).
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    std::vector<Binary> binaries;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--cycles" && i + 1 < argc)
            cycles = std::atoi (argv[++i]);
        else if (a == "--blocks" && i + 1 < argc)
            plan.blocks = std::atoi (argv[++i]);
        else if (a == "--idle-after-unload")
            idleAfterUnload = true;
        else if (a == "--heap")
            heapReport = true;
        else if (a == "--real-time")
            automation.realTime = true;
        else if (a == "--toggle" && i + 1 < argc)
            automation.toggled = argv[++i];
        else if (a == "--state" && i + 1 < argc)
        {
            std::ifstream file (argv[++i], std::ios::binary);
            automation.state.assign (std::istreambuf_iterator<char> (file), {});
            usage = automation.state.empty();
        }
        else if (a == "--midi-cc" && i + 1 < argc)
        {
            automation.midiController = std::atoi (argv[++i]);
            usage = automation.midiController < 0 || automation.midiController > 127;
        }
        else if (a == "--still")
            automation.still = true;
        else if (a == "--hq")
            automation.hq = true;
        else if (a == "--audio-thread")
            plan.audioThread = true;
        else if (a == "--exit" && i + 1 < argc)
        {
            plan.exitStatus = std::atoi (argv[++i]);
            usage = plan.exitStatus < 0 || plan.exitStatus > 255;
        }
        else if (a == "--outlive-display" && i + 1 < argc)
        {
            const std::string when = argv[++i];
            plan.outlive = when == "closed-before" ? Outlive::closedBefore
                         : when == "open-during"   ? Outlive::openDuring
                         : when == "kept-open"     ? Outlive::keptOpen
                                                   : Outlive::no;
            usage = plan.outlive == Outlive::no;
        }
        else if (a == "--rounds-after-loss" && i + 1 < argc)
        {
            plan.roundsAfterLoss = std::atoi (argv[++i]);
            usage = plan.roundsAfterLoss < 0;
        }
        else if (a == "--seconds-after-loss" && i + 1 < argc)
        {
            plan.secondsAfterLoss = std::atoi (argv[++i]);
            usage = plan.secondsAfterLoss < 0;
        }
        else if (a == "--editor-again")
            plan.editorAgain = true;
        else if (a == "--exit-from" && i + 1 < argc)
        {
            const std::string from = argv[++i];
            plan.exitFrom = from == "main" ? 0 : from == "audio" ? 1 : from == "third" ? 2 : -1;
            usage = plan.exitFrom < 0;
        }
        else if (a == "--exit-while-opening" && i + 1 < argc)
        {
            const std::string when = argv[++i];
            plan.exitWhileOpening = when == "first-paths" ? ExitWhileOpening::whenItsThreadRuns
                                  : when == "told"        ? ExitWhileOpening::told
                                                          : ExitWhileOpening::no;
            usage = plan.exitWhileOpening == ExitWhileOpening::no;
        }
        else if (a == "--hold-thread" && i + 1 < argc)
            plan.hold.set (argv[++i]);
        else if (a == "--editor" && i + 1 < argc)
        {
            const std::string mode = argv[++i];
            const auto* m = std::find_if (std::begin (editorModes), std::end (editorModes),
                                          [&] (const auto& e) { return mode == e.first; });
            usage = m == std::end (editorModes);
            if (! usage) plan.editor = m->second;
        }
        else if (a == "--vst3" && i + 1 < argc)
            binaries.push_back ({ true, argv[++i], {} });
        else if (a == "--lv2" && i + 2 < argc)
        {
            binaries.push_back ({ false, argv[i + 1], argv[i + 2] });
            i += 2;
        }
        else
            usage = true;
        if (usage)
        {
            std::fprintf (stderr,
                          "usage: %s [--cycles N] [--blocks B] [--real-time] [--toggle NAME] [--state FILE]\n"
                          "          [--midi-cc N] [--still] [--hq] [--audio-thread] [--exit N]\n"
                          "          [--exit-from main|audio|third] [--exit-while-opening first-paths|told]\n"
                          "          [--editor shown|parent-destroyed-first|parent-not-a-window|no-display|\n"
                          "                    until-display-dies]\n"
                          "          [--hold-thread NAME] [--heap] [--idle-after-unload]\n"
                          "          [--outlive-display closed-before|open-during|kept-open [--editor-again]\n"
                          "           [--rounds-after-loss N] [--seconds-after-loss S]]\n"
                          "          (--vst3 BUNDLE | --lv2 FOLDER URI)...\n",
                          argv[0]);
            return 2;
        }
    }
    const bool audioThreadEditor = plan.editor == EditorMode::none || plan.editor == EditorMode::shown
                                   || plan.editor == EditorMode::untilDisplayDies;
    if ((plan.audioThread && ! audioThreadEditor) || (plan.exitStatus >= 0 && ! plan.audioThread))
    {
        std::fprintf (stderr, "%s: --audio-thread takes --editor shown or until-display-dies only, and --exit needs "
                              "--audio-thread\n", argv[0]);
        return 2;
    }
    if (plan.outlive != Outlive::no && (plan.editor != EditorMode::none || plan.audioThread || cycles != 1))
    {
        std::fprintf (stderr, "%s: --outlive-display takes one cycle and no --editor or --audio-thread\n", argv[0]);
        return 2;
    }
    if (plan.exitWhileOpening != ExitWhileOpening::no
        && (plan.exitStatus < 0 || plan.exitFrom == 0 || plan.editor != EditorMode::shown))
    {
        std::fprintf (stderr, "%s: --exit-while-opening needs --exit, --exit-from audio or third and --editor shown\n",
                      argv[0]);
        return 2;
    }
    if (plan.editorAgain && plan.outlive == Outlive::no)
    {
        std::fprintf (stderr, "%s: --editor-again needs --outlive-display\n", argv[0]);
        return 2;
    }
    if (plan.exitWhileOpening != ExitWhileOpening::no)
    {
        for (const int fault : { SIGSEGV, SIGABRT, SIGBUS })
            ::signal (fault, &tellFault);
        std::atexit (&tellHowLongTheExitWaited);
    }
    if (plan.outlive != Outlive::no)
    {
        // With its own connection closed first, the host needs no handler:
        // Xlib's default one stays, as in a host that never had one.
        if (plan.outlive != Outlive::closedBefore) plain_x11_host::goOnWhenTheDisplayGoes();
        struct sigaction action {};
        action.sa_handler = &noteDisplayGone;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGUSR1, &action, nullptr);
        for (const int fault : { SIGSEGV, SIGABRT, SIGBUS })
            ::signal (fault, &tellFault);
    }
    if (binaries.empty() || cycles < 1 || plan.blocks < 0)
    {
        std::fprintf (stderr, "%s: nothing to load\n", argv[0]);
        return 2;
    }

    try
    {
        for (int c = 0; c < cycles; ++c)
        {
            const auto& b = binaries[(std::size_t) c % binaries.size()];
            if (b.isVst3)
                runVst3Cycle (b.path, plan);
            else
                runLv2Cycle (b.path, b.uri, plan);
            if (plan.hold.wanted())
                std::printf (plan.hold.unloadWaited() ? "unload: waited for the held thread\n"
                                                      : "unload: ended while the thread was held\n");
            if (plan.outlive != Outlive::no)
            {
                std::printf ("release: %.1f ms\n", millisecondsSince (releaseBegan));
                // A thread the unload let go may still be on its way out.
                auto left = otherThreads();
                const auto end = Clock::now() + std::chrono::seconds (10);
                while (! left.empty() && Clock::now() < end)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                    left = otherThreads();
                }
                std::string names;
                for (const auto& n : left)
                    names += (names.empty() ? "" : ", ") + n;
                std::printf ("threads left after the unload: %s\n", left.empty() ? "none" : names.c_str());
                if (! left.empty()) return 1;
            }
            if (heapReport)
            {
                const auto heap = ::mallinfo2();
                heapAfterCycle.push_back (heap.uordblks + heap.hblkhd);
            }
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }

    if (heapReport)
    {
        for (std::size_t c = 0; c < heapAfterCycle.size(); ++c)
            std::printf ("heap: %zu %zu\n", c + 1, heapAfterCycle[c]);
        const std::size_t middle = heapAfterCycle.size() / 2, last = heapAfterCycle.size() - 1;
        if (last > middle)
            std::printf ("heap growth: %.0f bytes a cycle\n",
                         ((double) heapAfterCycle[last] - (double) heapAfterCycle[middle]) / (double) (last - middle));
    }
    if (idleAfterUnload)
    {
        hostIdleAfterUnload();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    return 0;
}
