#pragma once

// When the connection of JUCE's X display breaks (the server ends, the
// socket closes), and who holds JUCE's display lock.
//
// Xlib answers a broken connection by calling the process's IO error
// handler on whichever thread made the request that found it broken, then
// the display's exit handler; the default handler prints a line and calls
// exit(1). On the host's thread that is the host's choice, whichever display
// noticed. On JUCE's own threads it was not: JUCE's render thread (or its
// message thread, while an editor was being made) ran exit() while the
// host's thread went on running our code and then called exit() beside it,
// and exit() destroyed static objects both were using (SIGSEGV, a corrupted
// heap).
//
// So an IO error handler is placed in front of the process's, and JUCE's
// display gets an exit handler of its own (libX11 1.7 and later). A loss of
// JUCE's display met on one of JUCE's own threads never ends the process:
// the thread goes on, and JUCE's display stays dead (Xlib answers every later
// call on it at once, without a request; the connection's descriptor is
// replaced by one that never wakes a poll, so no loop spins on the dead
// socket). JUCE's message thread thus goes on serving the plug-in's
// messages, and the host's release of an instance (which stops that thread,
// and takes its message manager lock) ends at once: parked for good, it
// made every release wait for ever. Met on the host's thread, the loss goes
// on to the handler that was there before (the host's, or Xlib's default,
// which exits): the host decides; a handler of the host's that returns lets
// the host go on, with JUCE's display dead. Every level of the display's
// lock (XLockDisplay) the thread holds is given back before a handler that
// may end the process runs, and taken again if it returns: Xlib takes one
// for a process about to exit, JUCE may hold more, and no other thread may
// wait for a dead display's lock for good (the stop at exit waits for the
// render thread, which may need it; GLX's teardown in exit() locks every
// display it drew on).
//
// JUCE's render thread goes on too, also from inside GLX: the binaries' GLX
// wraps ask displayLost() before each call, and after making a context
// current, since Mesa then read the drawable's size from a reply that
// never came (from uninitialised memory: drawing with it corrupted the
// heap), the context is released again and nothing is drawn. (The render
// thread is the one that marked itself, renderThreadStarts, or, before its
// first frame, the thread JUCE names "OpenGL Renderer".) Without an exit
// handler to be had (an Xlib older than 1.7), JUCE's threads stay where
// they are for good, the render thread as stayForGood says.
//
// After a loss the display is replaced when an editor is asked for again
// (plugin/EditorDisplay.h): JUCE connects to the display DISPLAY names now.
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

// The calling thread, one of ours, keeps a loss of JUCE's display it meets
// as JUCE's own threads do (it goes on; the host is not told), for the rest
// of its life.
void thisThreadKeepsDisplayLoss() noexcept;

// Message thread, with no display lock held: when JUCE's display has lost
// its connection but no thread met the loss yet, this thread meets it (a
// round trip), as one of JUCE's own threads would: the display is dead and
// quiet from then on, and no handler of the host's hears of it. Then, or
// when the loss was met before, true.
bool meetDisplayLoss (void* display);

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
