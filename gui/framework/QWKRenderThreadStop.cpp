#include "gui/framework/QWKRenderThreadStop.h"

#include "gui/framework/QWKFrameRenderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <cxxabi.h>
#include <unistd.h>

namespace juce
{

namespace
{

// How long the stop waits for the render thread. It comes within a frame;
// one on a machine far busier than its cores took seconds.
constexpr auto stopLimit = std::chrono::seconds (10);

std::atomic<bool> ending { false };

// The renderers with an attached context; message thread (and the stop).
std::mutex renderersLock;
std::vector<QWKFrameRenderer*> renderers;

// The render thread's arrivals at the stop: staying for good, or a frame
// refused while ending. Atomics: a frame is refused with JUCE's display
// lock held, under which no other lock may be taken.
std::atomic<int> staying { 0 };
std::atomic<int> refusedWhileEnding { 0 };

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

// The handle the stop is registered under (see the header).
void* stopHandle = nullptr;

void armStop()
{
    static const bool registered = [] {
        stopHandle = new char;
        return abi::__cxa_atexit (&stopRenderThread, nullptr, stopHandle) == 0;
    }();
    thread_local bool hooked = false; // trivially destructible: registers nothing
    if (! registered || hooked || ::gettid() != ::getpid()) return;
    // The destructor is the C library's, and so is the object the C library
    // keeps loaded for it (a null one is not accepted on every thread).
    auto* const finalize = &abi::__cxa_finalize;
    hooked = abi::__cxa_thread_atexit (finalize, stopHandle, reinterpret_cast<void*> (finalize)) == 0;
}

const struct FinalizeAtUnload
{
    ~FinalizeAtUnload()
    {
        if (stopHandle != nullptr) abi::__cxa_finalize (stopHandle);
    }
} finalizeAtUnload;

} // namespace

void renderingStarts (QWKFrameRenderer& renderer)
{
    armStop();
    const std::lock_guard registry (renderersLock);
    renderers.push_back (&renderer);
}

void renderingEnds (QWKFrameRenderer& renderer)
{
    const std::lock_guard registry (renderersLock);
    std::erase (renderers, &renderer);
}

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
