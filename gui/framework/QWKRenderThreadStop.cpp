#include "gui/framework/QWKRenderThreadStop.h"

#include "gui/framework/QWKFrameRenderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <cxxabi.h>
#include <pthread.h>
#include <unistd.h>

namespace juce
{

namespace
{

// How long the stop waits for the render thread. It comes within a frame;
// one on a machine far busier than its cores took seconds.
constexpr auto stopLimit = std::chrono::seconds (10);

// How long the stop waits for the set-ups of OpenGL in progress. The first
// in a process runs the driver's first code paths, compiling shaders: the
// exit waited 0.8 s median, 1.9 s at most, on two cores shared by eight
// hosts and two busy loops (400 runs). Only a set-up that waits
// for something the exiting thread holds (JUCE's display lock, say) runs
// into it.
constexpr auto setUpLimit = std::chrono::seconds (60);

// The name JUCE gives its render thread (juce_OpenGLContext).
// a tie to JUCE's internals: docs/developers.md
constexpr const char* juceRenderThreadName = "OpenGL Renderer";

std::atomic<bool> ending { false };

// The set-ups of OpenGL in progress (graphicsSetUpBegins); `ending` changes
// from false to true only under this lock too, so that no set-up begins once
// the stop has looked.
std::mutex setUpLock;
int setUpsInProgress = 0;

// The renderers with an attached context; message thread (and the stop).
std::mutex renderersLock;
std::vector<QWKFrameRenderer*> renderers;

// The render thread's arrivals at the stop: staying for good, or a frame
// refused while ending. Atomics: a frame is refused with JUCE's display
// lock held, under which no other lock may be taken.
std::atomic<int> staying { 0 };
std::atomic<int> refusedWhileEnding { 0 };

thread_local bool markedRenderThread = false;
std::atomic<bool> renderThreadNameDiffered { false };

// The keys the stop is registered under (below), each an object of this
// load of the binary; an entry under a key that was replaced does nothing.
char stopKeys[2];
std::atomic<bool> replaced[2] {};

// The stop waits here until no set-up of OpenGL is in progress: one that
// went on into exit()'s destructors of the driver met them destroyed (a
// double free in LLVM's compiler on the thread that runs the driver's first
// code paths, SIGSEGV in GLX's locks once libX11 was gone). Known by name to
// the tests' debugger script.
__attribute__ ((noinline)) void waitForGraphicsSetUp()
{
    const auto end = std::chrono::steady_clock::now() + setUpLimit;
    for (;;)
    {
        {
            const std::lock_guard lock (setUpLock);
            if (setUpsInProgress == 0) return;
        }
        if (std::chrono::steady_clock::now() >= end) return;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void stopRenderThread (void* key)
{
    if (key != nullptr && replaced[static_cast<char*> (key) - stopKeys].load()) return;
    {
        const std::lock_guard lock (setUpLock);
        if (ending.exchange (true)) return;
    }
    waitForGraphicsSetUp();
    const std::lock_guard registry (renderersLock);
    int asked = 0;
    for (auto* renderer : renderers)
        if (! renderer->hasGLFailed())
        {
            renderer->context.triggerRepaint();
            ++asked;
        }
    const auto end = std::chrono::steady_clock::now() + stopLimit;
    while (asked > 0 && staying.load() == 0 && refusedWhileEnding.load() < asked
           && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// exit() runs its list from the newest entry, and the stop must come
// before every destructor Mesa and its compiler registered: they register
// one whenever a code path of theirs first runs, and a render thread still
// drawing met them destroyed (SIGSEGV in LLVM's instruction selection,
// "LLVM ERROR: Cannot select", a double free) when a thread other than the
// main one called exit(). The display check runs the editor's first code
// paths while the stop waits for it, what they register held back until
// then (QWKDisplayCheck.cpp, QWKExitFunctionsHeldBack.h); should a
// later frame run a new one, the stop is registered again after each frame
// (and when a context is made), under the other of two keys, and the older
// entry is then finalized, doing nothing: the newest entry is a stop newer
// than everything the frames before registered. Finalizing a key the C
// library knows runs and removes exactly the entries registered under it;
// the list keeps its length (the freed entry is reused when it was the
// newest). The keys are finalized when the binary is unloaded.
// a tie to the C library's internals: docs/developers.md
std::mutex armLock;
int currentKey = -1; // none armed yet; guarded by armLock
std::atomic<bool> stopArmed { false };

void armStop()
{
    const std::lock_guard lock (armLock);
    const int next = currentKey == 0 ? 1 : 0;
    replaced[next].store (false);
    abi::__cxa_atexit (&stopRenderThread, &stopKeys[next], &stopKeys[next]);
    if (currentKey >= 0)
    {
        replaced[currentKey].store (true);
        abi::__cxa_finalize (&stopKeys[currentKey]);
    }
    currentKey = next;
    stopArmed.store (true);
}

// The stop, for the main thread's exit (below).
void stopNow (void*) { stopRenderThread (nullptr); }

// The process's main thread (the hosts' GUI thread, where they make our
// editors) stops the render thread before exit() runs anything else: the
// thread that calls exit() runs its thread-exit destructors first. Mesa's
// compiler registers destructors of its own whenever a shader first needs
// them, after any entry of ours, and a render thread still compiling met
// them destroyed. The C library keeps a binary loaded while a thread-exit
// destructor names it, so this binary stays loaded from here on: a host
// that loads it again gets this same load, which registered already, and
// nothing is added with each load.
// a tie to the C library's internals: docs/developers.md
void stopFirstOnTheMainThread()
{
    static std::atomic<bool> hooked { false };
    if (::gettid() != ::getpid() || hooked.exchange (true)) return;
    abi::__cxa_thread_atexit (&stopNow, nullptr, &stopKeys[0]);
}

// At unload nothing is left to stop: the entries go, doing nothing.
const struct FinalizeAtUnload
{
    ~FinalizeAtUnload()
    {
        if (! stopArmed.load()) return;
        for (int k : { 0, 1 })
        {
            replaced[k].store (true);
            abi::__cxa_finalize (&stopKeys[k]);
        }
    }
} finalizeAtUnload;

bool carriesJuceName()
{
    char name[32] {};
    return ::pthread_getname_np (::pthread_self(), name, sizeof name) == 0
           && std::strcmp (name, juceRenderThreadName) == 0;
}

} // namespace

void renderingStarts (QWKFrameRenderer& renderer)
{
    // The display's OpenGL was checked by making a context: Mesa is loaded.
    armStop();
    stopFirstOnTheMainThread();
    const std::lock_guard registry (renderersLock);
    renderers.push_back (&renderer);
}

bool graphicsSetUpBegins()
{
    {
        const std::lock_guard lock (setUpLock);
        if (ending.load()) return false;
        ++setUpsInProgress;
    }
    armStop();
    return true;
}

bool graphicsSetUpGoesOn()
{
    armStop();
    return ! ending.load();
}

void graphicsSetUpEnds()
{
    armStop();
    const std::lock_guard lock (setUpLock);
    --setUpsInProgress;
}

void renderingEnds (QWKFrameRenderer& renderer)
{
    const std::lock_guard registry (renderersLock);
    std::erase (renderers, &renderer);
}

void renderThreadStarts()
{
    markedRenderThread = true;
    if (! carriesJuceName()) renderThreadNameDiffered.store (true);
    // Again, after whatever making the render thread's context registered.
    armStop();
}

void frameEnds() { armStop(); }

bool isRenderThread() noexcept { return markedRenderThread || carriesJuceName(); }

bool renderThreadsCarryJuceName() noexcept { return ! renderThreadNameDiffered.load(); }

bool processEnding() noexcept { return ending.load(); }

void stayIfProcessEnding()
{
    if (ending.load()) stayForGood();
}

void frameRefused() noexcept
{
    if (ending.load()) refusedWhileEnding.fetch_add (1);
}

void stayForGood()
{
    staying.fetch_add (1);
    for (;;)
        std::this_thread::sleep_for (std::chrono::hours (1));
}

} // namespace juce
