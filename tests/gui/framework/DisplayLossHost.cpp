// display_loss_host: a process whose JUCE display goes away while a thread
// of JUCE's holds its display lock, linked as the plug-in binaries are
// (JUCE's Xlib lookups through --wrap=dlsym, gui/glguard): the loss is kept
// from the host's handler on that thread, and met on the host's.
//
// On DISPLAY, with JUCE's window system up and the display's loss kept
// (keepDisplayLossFromTheHost), a thread named as JUCE names its render
// thread takes JUCE's display lock twice (ScopedXLock, nested) and asks
// the server for a round trip every few milliseconds. The program prints
// "ready" and waits: the test then stops the server. The thread meets the
// loss and must stay where it is with every level of the lock given back:
// another thread takes the lock (XLockDisplay) and prints "lock free", or,
// after 30 s, "lock held" and ends with status 3. Then the main thread, the
// host's, asks for a round trip: Xlib's default handler ends the process
// with status 1, as with any host's lost display.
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
#include <thread>

#include <pthread.h>

int main()
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    prepareXlibForJuce();
    const juce::ScopedJuceInitialiser_GUI juce;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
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
    auto* x = juce::X11Symbols::getInstance();

    std::atomic<bool> holding { false };
    std::thread render ([&] {
        ::pthread_setname_np (::pthread_self(), "OpenGL Renderer");
        const juce::XWindowSystemUtilities::ScopedXLock outer;
        const juce::XWindowSystemUtilities::ScopedXLock inner;
        holding = true;
        for (;;)
        {
            x->xSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });
    render.detach();
    while (! holding.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    std::printf ("ready\n");

    std::atomic<bool> locked { false };
    std::thread other ([&] {
        x->xLockDisplay (display);
        x->xUnlockDisplay (display);
        locked = true;
    });
    other.detach();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! locked.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    if (! locked.load())
    {
        std::printf ("lock held\n");
        std::fflush (stdout);
        std::_Exit (3);
    }
    std::printf ("lock free\n");

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    for (;;)
    {
        x->xSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
