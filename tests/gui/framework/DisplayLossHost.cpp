// display_loss_host: a process whose JUCE display goes away while a thread
// holds JUCE's display lock, linked as the plug-in binaries are (JUCE's
// Xlib lookups through --wrap=dlsym, gui/glguard).
//
//   display_loss_host juce-thread | host-thread
//
// On DISPLAY, with JUCE's window system up and the display's loss kept
// (keepDisplayLossFromTheHost), a thread takes JUCE's display lock twice
// (ScopedXLock, nested) and asks the server for a round trip every few
// milliseconds until it met the loss. The program prints
// "ready" and waits: the test then stops the server.
//
// juce-thread: the thread is named as JUCE names its render thread, one of
// JUCE's own. It must meet the loss (its round trips go on until the
// display is lost and its descriptor quiet), go on, leave its two levels
// as it leaves its scopes
// ("juce thread went on", else after 30 s "juce thread stayed", status 3),
// and Xlib's level must not stay behind: another thread then takes the
// lock ("lock free", else after 30 s "lock held", status 3). The display
// is dead and quiet: its descriptor is not readable ("connection quiet",
// else "connection readable", status 3), and the main thread, the host's,
// gets an answer at once from a round trip of its own without any IO
// error handler being called ("host goes on", status 0; Xlib's default
// handler would end it with status 1). JUCE's teardown then closes the dead
// display.
//
// host-thread: the main thread, the host's, is the one that holds the lock
// and meets the loss; the process's IO error handler is the host's own.
// It must be called with no level of the lock held, so that another thread
// takes the lock meanwhile ("handler: lock free", else after 30 s
// "handler: lock held"), and, as it returns, the host's thread goes on and
// leaves its scopes ("host goes on", status 0).
//
// Status 2 (with the reason) when the set-up fails, among them JUCE's lock
// calls not being counted (its lookups did not come through the wrap).

// JUCE's internal window system (XWindowSystem, X11Symbols, ScopedXLock) and
// the name of its render thread.
// a tie to JUCE's internals: docs/developers.md
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/framework/QWKDisplayLoss.h"
#include "tests/gui/support/GuiDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <poll.h>
#include <pthread.h>

namespace
{

::Display* display = nullptr;

// Whether another thread takes the display lock within 30 s.
bool lockIsFree()
{
    auto* x = juce::X11Symbols::getInstance();
    auto locked = std::make_shared<std::atomic<bool>> (false);
    std::thread ([x, locked] {
        x->xLockDisplay (display);
        x->xUnlockDisplay (display);
        *locked = true;
    }).detach();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! locked->load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return locked->load();
}

// Whether the connection's descriptor is readable (the server's end
// closed, or something to read).
bool connectionReadable()
{
    pollfd connection { juce::X11Symbols::getInstance()->xConnectionNumber (display), POLLIN, 0 };
    return ::poll (&connection, 1, 0) != 0;
}

// Holds JUCE's lock twice and asks for round trips until the loss was met:
// the display is lost, and its descriptor quiet.
void roundTripsUntilTheLoss (std::atomic<bool>& holding)
{
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock outer;
    const juce::XWindowSystemUtilities::ScopedXLock inner;
    holding = true;
    while (! juce::displayLost (display) || connectionReadable())
    {
        x->xSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

void waitUntil (const std::atomic<bool>& flag)
{
    while (! flag.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

std::atomic<bool> handlerCalled { false };

int hostHandler (::Display*)
{
    handlerCalled = true;
    std::printf (lockIsFree() ? "handler: lock free\n" : "handler: lock held\n");
    return 0;
}

int juceThreadMeetsTheLoss()
{
    std::atomic<bool> holding { false }, wentOn { false };
    std::thread render ([&] {
        ::pthread_setname_np (::pthread_self(), "OpenGL Renderer");
        roundTripsUntilTheLoss (holding);
        wentOn = true;
    });
    render.detach();
    waitUntil (holding);
    std::printf ("ready\n");

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! wentOn.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    std::printf (wentOn.load() ? "juce thread went on\n" : "juce thread stayed\n");
    if (! wentOn.load()) return 3;
    if (! lockIsFree())
    {
        std::printf ("lock held\n");
        return 3;
    }
    std::printf ("lock free\n");

    const bool quiet = ! connectionReadable();
    std::printf (quiet ? "connection quiet\n" : "connection readable\n");
    if (! quiet) return 3;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (display, False);
    std::printf ("host goes on\n");
    return 0;
}

int hostThreadMeetsTheLoss()
{
    std::atomic<bool> holding { false };
    std::thread ready ([&] {
        waitUntil (holding);
        std::printf ("ready\n");
    });
    roundTripsUntilTheLoss (holding);
    ready.join();
    if (! handlerCalled.load())
    {
        std::printf ("the host's handler was not called\n");
        return 3;
    }
    std::printf ("host goes on\n");
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const bool juceThread = argc == 2 && std::strcmp (argv[1], "juce-thread") == 0;
    if (! juceThread && ! (argc == 2 && std::strcmp (argv[1], "host-thread") == 0))
    {
        std::printf ("usage: %s juce-thread|host-thread\n", argv[0]);
        return 2;
    }
    prepareXlibForJuce();
    if (! juceThread) XSetIOErrorHandler (&hostHandler);
    const juce::ScopedJuceInitialiser_GUI juce;
    display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
    {
        std::printf ("no display\n");
        return 2;
    }
    if (! juce::displayLockCounted())
    {
        std::printf ("JUCE's display lock calls are not counted\n");
        return 2;
    }
    juce::keepDisplayLossFromTheHost();
    // JUCE's teardown then closes the dead display, quietly.
    return juceThread ? juceThreadMeetsTheLoss() : hostThreadMeetsTheLoss();
}
