// JUCE's X11 declarations (its display connection and its dynamically
// loaded Xlib) come with its headers only on request, before any of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/framework/QWKDisplayLoss.h"

#include "gui/framework/QWKRenderThreadStop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <poll.h>

// Xlib's interface for extension writers: a display's close hook
// (XESetCloseDisplay). Last: it defines min and max.
// a tie to Xlib's internals: docs/developers.md
#include <X11/Xlibint.h>
#undef min
#undef max

namespace juce
{

namespace
{

using IOErrorHandler = int (*) (::Display*);
using CloseHook = int (*) (::Display*, XExtCodes*);

// The Xlib functions JUCE does not look up, from the Xlib JUCE loaded (the
// binaries do not link Xlib); all null if one is missing.
struct XlibExtras
{
    IOErrorHandler (*setIOErrorHandler) (IOErrorHandler) = nullptr;
    XExtCodes* (*addExtension) (::Display*) = nullptr;
    CloseHook (*setCloseDisplay) (::Display*, int, CloseHook) = nullptr;
    // Xlib's own (where the binary's lookups count them, the counting ones
    // hand the call on to these).
    void (*unlockDisplay) (::Display*) = nullptr;

    bool complete() const
    {
        return setIOErrorHandler != nullptr && addExtension != nullptr && setCloseDisplay != nullptr
               && unlockDisplay != nullptr;
    }
};

const XlibExtras& xlibExtras()
{
    static const XlibExtras extras = [] {
        XlibExtras found;
        void* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (xlib == nullptr) return found;
        const auto find = [xlib] (auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (::dlsym (xlib, name));
        };
        find (found.setIOErrorHandler, "XSetIOErrorHandler");
        find (found.addExtension, "XAddExtension");
        find (found.setCloseDisplay, "XESetCloseDisplay");
        find (found.unlockDisplay, "XUnlockDisplay");
        ::dlclose (xlib); // JUCE's own reference keeps it loaded
        return found.complete() ? found : XlibExtras {};
    }();
    return extras;
}

// ---- Who holds JUCE's display lock ----------------------------------------

// How deep this thread holds JUCE's display lock, counted from JUCE's lock
// calls (the XLockDisplay and XUnlockDisplay it looks up, which every
// ScopedXLock goes through) once the display's loss is kept (only then is
// its closing seen), and on which display. A count ends with its display,
// on every thread: JUCE closes a display inside a ScopedXLock that then
// finds no display to unlock, and the next display may come at the same
// address; a stale level would be given back on it, and taken again for
// good.
std::atomic<::Display*> keptDisplay { nullptr };
std::atomic<unsigned> displaysClosed { 0 };
thread_local ::Display* countedDisplay = nullptr;
thread_local unsigned countedGeneration = 0;
thread_local int lockDepth = 0;
using LockFunction = void (*) (::Display*);
// Xlib's own, as JUCE's lookups found them (null where nothing counts).
std::atomic<LockFunction> realLock { nullptr };
std::atomic<LockFunction> realUnlock { nullptr };

bool countsOn (::Display* display)
{
    return display == countedDisplay && countedGeneration == displaysClosed.load();
}

int depthOn (::Display* display) { return countsOn (display) ? lockDepth : 0; }

void countedLock (::Display* display)
{
    realLock.load() (display);
    if (display != keptDisplay.load()) return;
    if (! countsOn (display))
    {
        countedDisplay = display;
        countedGeneration = displaysClosed.load();
        lockDepth = 0;
    }
    ++lockDepth;
}

void countedUnlock (::Display* display)
{
    if (countsOn (display) && lockDepth > 0) --lockDepth;
    realUnlock.load() (display);
}

// Xlib's unlock, uncounted.
void unlockUncounted (::Display* display)
{
    if (const auto unlock = realUnlock.load()) unlock (display);
    else xlibExtras().unlockDisplay (display);
}

// ---- The loss of JUCE's connection ----------------------------------------

// The display found lost (JUCE's display while its loss is kept: above).
std::atomic<::Display*> lostDisplay { nullptr };
// The process's handler before ours; whether ours is in the chain.
IOErrorHandler previousHandler = nullptr;
bool handlerInChain = false;

// Xlib calls the handler holding one level of the display's user lock
// (XLockDisplay's) for a process about to exit, which it keeps; the calling
// thread may hold JUCE's levels besides. All of them are given back.
// a tie to Xlib's internals: docs/developers.md
void giveBackEveryLevel (::Display* display)
{
    unlockUncounted (display);
    for (int depth = depthOn (display); depth > 0; --depth)
        countedUnlock (display);
}

int keepLoss (::Display* display)
{
    if (display != nullptr && display == keptDisplay.load())
    {
        lostDisplay.store (display);
        // One of JUCE's own threads: the render thread, or one its Thread
        // class started (its message thread, which runs while no host
        // thread drives JUCE's events).
        const bool renderThread = isRenderThread();
        if (renderThread || Thread::getCurrentThread() != nullptr)
        {
            // Marked, the display would answer every later call without a
            // request, and Xlib's calls do not all survive that (a property
            // read crashed in it): the next thread to use it meets the loss
            // itself, through the handler, as the host's thread. Written
            // while the lock is still held.
            display->flags = display->flags & ~XlibDisplayIOError;
            giveBackEveryLevel (display);
            if (renderThread) stayForGood();
            for (;;)
                std::this_thread::sleep_for (std::chrono::hours (1));
        }
        giveBackEveryLevel (display);
    }
    return previousHandler != nullptr ? previousHandler (display) : 0;
}

// The handler that was in front of ours is put back; if another is in
// front now, ours stays where it is, and so does the binary it is in.
void leaveTheChain()
{
    if (! handlerInChain) return;
    const auto& x = xlibExtras();
    const IOErrorHandler current = x.setIOErrorHandler (previousHandler);
    if (current == &keepLoss)
    {
        handlerInChain = false;
        return;
    }
    x.setIOErrorHandler (current);
    Dl_info self {};
    if (::dladdr (reinterpret_cast<void*> (&keepLoss), &self) != 0 && self.dli_fname != nullptr)
        ::dlopen (self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// JUCE's display is being closed (XCloseDisplay), on the thread that holds
// it.
int forgetDisplay (::Display* display, XExtCodes*)
{
    if (keptDisplay.load() == display)
    {
        keptDisplay.store (nullptr);
        displaysClosed.fetch_add (1);
        leaveTheChain();
    }
    if (lostDisplay.load() == display) lostDisplay.store (nullptr);
    return 0;
}

} // namespace

// a tie to JUCE's internals: docs/developers.md
void* displayLockFunctionFor (const char* name, void* found)
{
    if (found == nullptr || name == nullptr) return found;
    if (std::strcmp (name, "XLockDisplay") == 0)
    {
        realLock.store (reinterpret_cast<LockFunction> (found));
        return reinterpret_cast<void*> (&countedLock);
    }
    if (std::strcmp (name, "XUnlockDisplay") == 0)
    {
        realUnlock.store (reinterpret_cast<LockFunction> (found));
        return reinterpret_cast<void*> (&countedUnlock);
    }
    return found;
}

// a tie to JUCE's internals: docs/developers.md
void keepDisplayLossFromTheHost()
{
    auto* windowSystem = XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || display == keptDisplay.load() || JUCEApplicationBase::isStandaloneApp()) return;
    const auto& x = xlibExtras();
    if (! x.complete()) return;
    if (XExtCodes* codes = x.addExtension (display)) x.setCloseDisplay (display, codes->extension, &forgetDisplay);
    keptDisplay.store (display);
    if (! handlerInChain)
    {
        previousHandler = x.setIOErrorHandler (&keepLoss);
        handlerInChain = true;
    }
}

bool displayLost (void* display)
{
    if (display == nullptr) return false;
    auto* d = static_cast<::Display*> (display);
    if (lostDisplay.load() == d) return true;
    // The server's end of the socket closed: nothing Xlib has read yet.
    pollfd connection { X11Symbols::getInstance()->xConnectionNumber (d), POLLRDHUP, 0 };
    if (::poll (&connection, 1, 0) != 1 || (connection.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0)
        return false;
    lostDisplay.store (d);
    return true;
}

bool displayLockCounted() noexcept { return realLock.load() != nullptr && realUnlock.load() != nullptr; }

DisplayLockGivenBack::DisplayLockGivenBack (void* displayIn)
    : display (displayIn), depth (depthOn (static_cast<::Display*> (displayIn)))
{
    for (int i = 0; i < depth; ++i)
        countedUnlock (static_cast<::Display*> (display));
}

DisplayLockGivenBack::~DisplayLockGivenBack()
{
    for (int i = 0; i < depth; ++i)
        countedLock (static_cast<::Display*> (display));
}

} // namespace juce
