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

// The name JUCE gives its render thread (juce_OpenGLContext).
// a tie to JUCE's internals: docs/developers.md
constexpr const char* juceRenderThreadName = "OpenGL Renderer";

std::atomic<bool> ending { false };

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

void stopRenderThread (void*)
{
    if (ending.exchange (true)) return;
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

// The key the stop is registered under: an object of this load of the
// binary, finalized when it is unloaded (the C library then runs the stop,
// which finds nothing to stop, and forgets it).
char stopKey;
std::atomic<bool> stopArmed { false };
std::atomic<bool> armedAgainWithAContext { false };

// exit() runs its list from the newest entry: registered after Mesa's.
// a tie to the C library's internals: docs/developers.md
void armStop()
{
    stopArmed.store (true);
    abi::__cxa_atexit (&stopRenderThread, nullptr, &stopKey);
}

// The process's main thread (the hosts' GUI thread, where they make our
// editors) stops the render thread before exit() runs anything else: the
// thread that calls exit() runs its thread-exit destructors first. Mesa's
// compiler registers destructors of its own whenever a shader first needs
// them, after any entry of ours, and a render thread still compiling met
// them destroyed. The destructor is the C library's __cxa_finalize for the
// stop's key. The C library keeps a binary loaded while a thread-exit
// destructor names it, so this binary stays loaded from here on: a host
// that loads it again gets this same load, which registered already, and
// nothing is added with each load.
// a tie to the C library's internals: docs/developers.md
void stopFirstOnTheMainThread()
{
    static std::atomic<bool> hooked { false };
    if (::gettid() != ::getpid() || hooked.exchange (true)) return;
    abi::__cxa_thread_atexit (&abi::__cxa_finalize, &stopKey, &stopKey);
}

const struct FinalizeAtUnload
{
    ~FinalizeAtUnload()
    {
        if (stopArmed.load()) abi::__cxa_finalize (&stopKey);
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
    if (! stopArmed.load()) armStop();
    stopFirstOnTheMainThread();
    const std::lock_guard registry (renderersLock);
    renderers.push_back (&renderer);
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
    // Once more, after whatever making the render thread's context loaded.
    if (! armedAgainWithAContext.exchange (true)) armStop();
}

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
