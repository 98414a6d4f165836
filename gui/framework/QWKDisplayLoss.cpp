// JUCE's X11 declarations (its display connection and its dynamically
// loaded Xlib) come with its headers only on request, before any of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/framework/QWKDisplayLoss.h"

#include "gui/framework/QWKRenderThreadStop.h"
#include "plugin/EditorDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Xlib's interface for extension writers: a display's close hook
// (XESetCloseDisplay), its locks and output buffer. Last: it defines min and
// max.
// a tie to Xlib's internals: docs/developers.md
#include <X11/Xlibint.h>
#undef min
#undef max

namespace juce
{

namespace
{

using IOErrorHandler = int (*) (::Display*);
using IOErrorExitHandler = void (*) (::Display*, void*);
using CloseHook = int (*) (::Display*, XExtCodes*);

// The Xlib functions JUCE does not look up, from the Xlib JUCE loaded (the
// binaries do not link Xlib); all null if one is missing, but the exit
// handler's, which an Xlib older than 1.7 lacks.
struct XlibExtras
{
    IOErrorHandler (*setIOErrorHandler) (IOErrorHandler) = nullptr;
    XExtCodes* (*addExtension) (::Display*) = nullptr;
    CloseHook (*setCloseDisplay) (::Display*, int, CloseHook) = nullptr;
    // Xlib's own (where the binary's lookups count them, the counting ones
    // hand the call on to these).
    void (*lockDisplay) (::Display*) = nullptr;
    void (*unlockDisplay) (::Display*) = nullptr;
    // The process's IO error handler (null: Xlib's default) and the default.
    // a tie to Xlib's internals: docs/developers.md
    IOErrorHandler* ioErrorHandler = nullptr;
    IOErrorHandler defaultIOErrorHandler = nullptr;
    void (*setIOErrorExitHandler) (::Display*, IOErrorExitHandler, void*) = nullptr;
    int (*sync) (::Display*, int) = nullptr;
    int (*eventsQueued) (::Display*, int) = nullptr;

    bool complete() const
    {
        return setIOErrorHandler != nullptr && addExtension != nullptr && setCloseDisplay != nullptr
               && lockDisplay != nullptr && unlockDisplay != nullptr && ioErrorHandler != nullptr
               && defaultIOErrorHandler != nullptr && sync != nullptr && eventsQueued != nullptr;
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
        find (found.lockDisplay, "XLockDisplay");
        find (found.unlockDisplay, "XUnlockDisplay");
        found.ioErrorHandler = static_cast<IOErrorHandler*> (::dlsym (xlib, "_XIOErrorFunction"));
        find (found.defaultIOErrorHandler, "_XDefaultIOError");
        find (found.setIOErrorExitHandler, "XSetIOErrorExitHandler");
        find (found.sync, "XSync");
        find (found.eventsQueued, "XEventsQueued");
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

// The display found lost (JUCE's display while its loss is kept: above),
// and the one whose connection was made quiet.
std::atomic<::Display*> lostDisplay { nullptr };
std::atomic<::Display*> quietDisplay { nullptr };
// The process's handler before ours (stored before ours is placed: the
// handler reads it on any thread); whether ours is in the chain.
std::atomic<IOErrorHandler> previousHandler { nullptr };
bool handlerInChain = false;
// Whether JUCE's display has our exit handler, so that a thread that met its
// loss may go on.
std::atomic<bool> threadsMayGoOn { false };

// Whether the handler already gave back Xlib's level of the lock for the
// loss this thread is meeting (the exit handler then leaves it); whether it
// meets a loss for one of JUCE's threads (meetDisplayLoss), or is one of
// ours (thisThreadKeepsDisplayLoss).
thread_local bool lossHandled = false;
thread_local bool meetsLossForJuce = false;
thread_local bool threadOfOurs = false;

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

// ---- A dead display's output buffer ----------------------------------------

// Xlib keeps every request made on a dead display in its output buffer: its
// flush returns at once on a display marked dead, without emptying the
// buffer, and the request that then finds no room writes through a null
// pointer (Xlib prints "request 25 length 44 would exceed buffer size"):
// a host that kept the editor open after the loss died within a minute of
// the editor's ticks (their wake-up, XSendEvent) and JUCE's own requests
// (GetProperty, QueryPointer), a host that resized it within a few rounds.
// Nothing of it will ever be sent. So once the display is dead, the buffer
// is emptied as every Xlib call on it begins: Xlib's internal lock of the
// display (LockDisplay, which every call takes first, and only then builds
// its requests) gets a hook that empties it once the lock is held. Every
// writer of the buffer holds that lock.
// a tie to Xlib's internals: docs/developers.md

// A last request no later one merges with (there is no request type 0).
xReq noLastRequest {};
// Xlib's internal lock of a display, before the hook took its place.
std::atomic<LockFunction> xlibInternalLock { nullptr };

// With Xlib's internal lock held, on a dead display.
void emptyTheBuffer (::Display* display)
{
    if ((display->flags & XlibDisplayIOError) == 0) return;
    display->bufptr = display->buffer;
    display->last_req = reinterpret_cast<char*> (&noLastRequest);
    // The buffer has no room while XCB holds the socket (Mesa's GLX takes
    // it for its own requests): Xlib takes it back before a request, which
    // on a dead connection it never does (a request found no room: the
    // same null pointer, in the editor's close). The smallest buffer Xlib
    // makes will do.
    if (display->bufmax - display->buffer < BUFSIZE) display->bufmax = display->buffer + BUFSIZE;
}

void lockEmptyingTheBuffer (::Display* display)
{
    xlibInternalLock.load() (display);
    emptyTheBuffer (display);
}

// Xlib's internal lock of the display, held while it lives. An IO error
// handler may take it: Xlib gives it up before it calls the handler. A
// display opened without XInitThreads has none, and only one thread.
class XlibInternalLock
{
public:
    explicit XlibInternalLock (::Display* d) : display (d)
    {
        if (display->lock_fns != nullptr) display->lock_fns->lock_display (display);
    }
    ~XlibInternalLock()
    {
        if (display->lock_fns != nullptr) display->lock_fns->unlock_display (display);
    }
    XlibInternalLock (const XlibInternalLock&) = delete;
    XlibInternalLock& operator= (const XlibInternalLock&) = delete;

private:
    ::Display* const display;
};

// The buffer emptied now, and as every later call on the display begins.
// The hook is written while other threads may read the pointer on their
// way into the lock: one that read Xlib's own gets no emptying, the call
// after does. It stays until the display is freed (its close still locks
// it), which JUCE does before the binary can be unloaded.
void keepTheBufferEmpty (::Display* display)
{
    const XlibInternalLock held (display);
    emptyTheBuffer (display);
    auto* fns = display->lock_fns;
    if (fns == nullptr || fns->lock_display == &lockEmptyingTheBuffer) return;
    xlibInternalLock.store (fns->lock_display);
    __atomic_store_n (&fns->lock_display, &lockEmptyingTheBuffer, __ATOMIC_RELEASE);
}

// ---- The loss met --------------------------------------------------------

// The display is dead: Xlib answers every call on it at once (the flag
// Xlib set when it met the loss stays; its buffer is kept empty, above),
// and its descriptor, which a broken connection leaves readable for good,
// is replaced by one that never wakes a poll: JUCE's message loop and a
// host's run loop watch it (JUCE hands its descriptors to a VST3 host), and
// would spin. Nothing reads or writes it again; closing the display closes
// the replacement. Called inside Xlib's IO error call, holding Xlib's user
// lock of the display (XLockDisplay's), which keeps other threads from
// starting a call on it, but not its internal lock: Xlib gives that up
// before it calls the handlers, and a thread that was waiting inside XCB
// for a reply or an event (a round trip of Mesa's, or of a thread holding
// no lock of JUCE's) wakes as the connection breaks and takes it again
// whoever holds the user lock. So the display's state is changed under the
// internal lock.
// a tie to Xlib's internals: docs/developers.md
void noteLoss (::Display* display)
{
    lostDisplay.store (display);
    keepTheBufferEmpty (display);
    if (quietDisplay.exchange (display) == display) return;
    if (const int never = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK); never >= 0)
    {
        ::dup2 (never, ConnectionNumber (display));
        ::close (never);
    }
}

[[noreturn]] void stayWhereItIs (::Display* display)
{
    giveBackEveryLevel (display);
    if (isRenderThread()) stayForGood();
    for (;;)
        std::this_thread::sleep_for (std::chrono::hours (1));
}

bool isJuceThread()
{
    return isRenderThread() || Thread::getCurrentThread() != nullptr || meetsLossForJuce || threadOfOurs;
}

int keepLoss (::Display* display)
{
    const auto previous = previousHandler.load();
    if (display == nullptr || display != keptDisplay.load()) return previous != nullptr ? previous (display) : 0;
    noteLoss (display);
    if (isJuceThread())
    {
        if (! threadsMayGoOn.load()) stayWhereItIs (display);
        // The thread goes on, with JUCE's levels, which it gives back as it
        // leaves its calls; Xlib's is for an exit that does not come.
        unlockUncounted (display);
        lossHandled = true;
        return 0;
    }
    // The host's thread: its handler decides, holding no level of ours.
    const int depth = depthOn (display);
    giveBackEveryLevel (display);
    const int result = previous != nullptr ? previous (display) : 0;
    for (int i = 0; i < depth; ++i)
        countedLock (display);
    lossHandled = true;
    return result;
}

// JUCE's display's exit handler, which Xlib calls once the process's IO
// error handler returned: the thread goes on. Reached without our handler
// (one put in front of it that does not call it), the display is made dead
// and Xlib's level given back here. Xlib gave up its internal lock of the
// display before it called the handlers, and the call that met the loss,
// which goes on now, gives it up once more as it returns: taken again, so
// that the two balance (a second unlock let two threads into Xlib's
// critical sections at once; ThreadSanitizer: "unlock of an unlocked
// mutex" in XSync).
// a tie to Xlib's internals: docs/developers.md
void goOn (::Display* display, void*)
{
    if (! std::exchange (lossHandled, false))
    {
        noteLoss (display);
        unlockUncounted (display);
    }
    if (display->lock_fns != nullptr) display->lock_fns->lock_display (display);
}

// The handler that was in front of ours is put back; if another is in
// front now, ours stays where it is, and so does the binary it is in.
void leaveTheChain()
{
    if (! handlerInChain) return;
    const auto& x = xlibExtras();
    const IOErrorHandler current = x.setIOErrorHandler (previousHandler.load());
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
    if (quietDisplay.load() == display) quietDisplay.store (nullptr);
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
    if (x.setIOErrorExitHandler != nullptr) x.setIOErrorExitHandler (display, &goOn, nullptr);
    threadsMayGoOn.store (x.setIOErrorExitHandler != nullptr);
    answerDisplayLossWith ({ &displayLost, &meetDisplayLoss });
    keptDisplay.store (display);
    if (! handlerInChain)
    {
        // Stored before ours is placed, as Xlib would call it (null: its
        // default); what placing ours replaced, should another thread have
        // placed one in between.
        const IOErrorHandler current = *x.ioErrorHandler;
        previousHandler.store (current != nullptr ? current : x.defaultIOErrorHandler);
        if (const IOErrorHandler replaced = x.setIOErrorHandler (&keepLoss); replaced != previousHandler.load())
            previousHandler.store (replaced);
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

void thisThreadKeepsDisplayLoss() noexcept { threadOfOurs = true; }

// a tie to Xlib's internals: docs/developers.md
bool meetDisplayLoss (void* displayIn)
{
    auto* display = static_cast<::Display*> (displayIn);
    if (display == nullptr || display != keptDisplay.load() || ! threadsMayGoOn.load()) return false;
    if (quietDisplay.load() == display) return true;
    if (! displayLost (display)) return false;
    // A read meets the broken connection (a request only if events wait
    // unread), on this thread as on one of JUCE's; a write to the dead
    // socket raises SIGPIPE on the writing thread, whose default action
    // would end the host: kept blocked, and taken back if it came.
    sigset_t pipe, before;
    ::sigemptyset (&pipe);
    ::sigaddset (&pipe, SIGPIPE);
    ::pthread_sigmask (SIG_BLOCK, &pipe, &before);
    meetsLossForJuce = true;
    xlibExtras().eventsQueued (display, QueuedAfterReading);
    if (quietDisplay.load() != display) xlibExtras().sync (display, False);
    meetsLossForJuce = false;
    const timespec now {};
    while (::sigtimedwait (&pipe, nullptr, &now) == SIGPIPE)
    {}
    ::pthread_sigmask (SIG_SETMASK, &before, nullptr);
    return quietDisplay.load() == display;
}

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
