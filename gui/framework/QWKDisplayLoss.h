#pragma once

// When the connection of JUCE's X display breaks (the server ends, the
// socket closes), and who holds JUCE's display lock.
//
// Xlib answers a broken connection by calling the process's IO error
// handler on whichever thread made the request that found it broken; the
// default handler prints a line and calls exit(1). On the host's thread
// that is the host's choice, whichever display noticed. On JUCE's own
// threads it was not: JUCE's render thread (or its message thread, while
// an editor was being made) ran exit() while the host's thread went on
// running our code and then called exit() beside it, and exit() destroyed
// static objects both were using (SIGSEGV, a corrupted heap). Nor may such
// a thread go on: inside a GLX call, Mesa would use the answers it never
// received (a drawable's size read from uninitialised memory) and corrupt
// the heap, and Xlib after a lost connection is not fit to be called again
// (JUCE's next property read crashed in it).
//
// So an IO error handler is placed in front of the process's: on one of
// JUCE's own threads, a loss of JUCE's display keeps the thread where it is
// for good (stayForGood); the display cannot be used again, and the host
// ends when its own thread meets the loss. Every other error goes on to the
// handler that was there before. Either way every level of the display's
// lock (XLockDisplay) the thread holds is given back first: Xlib takes one
// for a process about to exit and keeps it, JUCE may hold more, and no other
// thread may wait for a dead display's lock for good (the stop at exit
// waits for the render thread, which may need it; GLX's teardown in exit()
// locks every display it drew on). The render thread is the one that marked
// itself (renderThreadStarts), or, before its first frame, the thread JUCE
// names "OpenGL Renderer".
//
// Before a GLX call the plug-in binaries' wraps ask displayLost(), so that
// a loss already known keeps Mesa out.
//
// The handler leaves the chain when JUCE's display is closed (JUCE closes
// it when the binary's last instance goes, before a host can unload the
// binary). If another handler was put in front of it meanwhile (which may
// call ours), the binary stays loaded until the process ends, so that no
// handler ever calls into an unloaded binary.
//
// In a standalone application JUCE's display is the application's own, and
// JUCE's handler ends it: nothing is changed there.

namespace juce
{

// Places the handler for JUCE's display, once per display. Message
// thread, with no display lock held. Nothing without a display, or in a
// standalone application.
void keepDisplayLossFromTheHost();

// The binaries' lookups of Xlib's functions (gui/glguard, --wrap=dlsym):
// JUCE's of XLockDisplay and XUnlockDisplay get functions that count how
// deep each thread holds the display lock and hand the call on to `found`;
// any other name gets `found`. Counted from the lookup on, JUCE's own
// pointers never change under the threads that call through them.
void* displayLockFunctionFor (const char* name, void* found);

// Whether JUCE's lock calls are counted (its lookups came through
// displayLockFunctionFor). Any thread.
bool displayLockCounted() noexcept;

// Whether `display` (JUCE's) has lost its connection: noted by the handler,
// or the server has closed its end of the socket (poll, no request). Any
// thread.
bool displayLost (void* display);

// JUCE's display lock (XLockDisplay through JUCE's ScopedXLock) given back
// while it lives, as deep as this thread holds it (nothing where the lock is
// not counted), and taken again as deep when it goes. JUCE holds the lock around each of its render thread's GLX
// calls; GLX needs none (Xlib locks the display around each request), and
// held while Mesa's software renderer finished a frame it stopped every
// other thread's X call for as long as that took. Any thread.
class DisplayLockGivenBack
{
public:
    explicit DisplayLockGivenBack (void* display);
    ~DisplayLockGivenBack();
    DisplayLockGivenBack (const DisplayLockGivenBack&) = delete;
    DisplayLockGivenBack& operator= (const DisplayLockGivenBack&) = delete;

private:
    void* const display;
    const int depth;
};

} // namespace juce
