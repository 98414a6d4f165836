// display_loss_host: a process whose JUCE display goes away while a thread
// holds JUCE's display lock, linked as the plug-in binaries are (JUCE's
// Xlib lookups through --wrap=dlsym, gui/glguard).
//
//   display_loss_host juce-thread | host-thread | waiting-threads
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
// waiting-threads: three of JUCE's threads each ask for a round trip
// without JUCE's lock (as Mesa's GLX calls on the render thread do), while
// a connection of the host's own keeps the server grabbed: the server
// answers none of them, and each waits inside XCB for its reply when the
// test stops the server ("ready" once all three sleep there). They wake
// together: one meets the loss first and runs the IO error handler, and
// the others take Xlib's internal lock meanwhile, whoever holds its user
// lock. Then each thread, and after them the main thread (the host's),
// makes 3000 rounds of the requests an editor's paths make on the dead
// display (XSendEvent, XGetWindowProperty, XQueryPointer, XChangeProperty
// of 64 values of 32 bits), far more than Xlib's output buffer holds: all
// are answered at once ("threads went on", else after 60 s "threads
// stayed", status 3; then "host goes on", status 0). Before, the request
// that found the buffer full wrote through a null pointer.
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

#include <X11/Xatom.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Rounds of the requests an editor's paths make, on the dead display: each
// answers at once.
void requestsOnTheDeadDisplay (int rounds)
{
    const ::Window root = DefaultRootWindow (display);
    long values[64] = {};
    for (int round = 0; round < rounds; ++round)
    {
        XEvent wake {};
        wake.xclient.type = ClientMessage;
        wake.xclient.window = root;
        wake.xclient.format = 32;
        XSendEvent (display, root, False, NoEventMask, &wake);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty (display, root, XA_WM_NAME, 0, 16, False, AnyPropertyType, &type, &format, &count, &left,
                            &data);
        if (data != nullptr) XFree (data);
        ::Window rootReturn = None, child = None;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer (display, root, &rootReturn, &child, &x, &y, &wx, &wy, &mask);
        values[round % 64] = round;
        XChangeProperty (display, root, XA_CARDINAL, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*> (values), 64);
    }
}

// Whether a thread of this process sleeps in the kernel.
bool sleeps (pid_t thread)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (thread) + "/stat");
    std::string line;
    std::getline (stat, line);
    const auto end = line.rfind (')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// One of JUCE's threads: a round trip the grabbed server does not answer,
// then the requests.
class WaitingThread : public juce::Thread
{
public:
    WaitingThread() : juce::Thread ("waiting for a reply") {}
    ~WaitingThread() override { stopThread (-1); }

    void run() override
    {
        id.store ((pid_t) ::syscall (SYS_gettid));
        XSync (display, False);
        requestsOnTheDeadDisplay (3000);
        finished = true;
    }

    std::atomic<pid_t> id { 0 };
    std::atomic<bool> finished { false };
};

int threadsWaitingInXlibMeetTheLoss()
{
    // The host's connection, grabbing the server: never used again (a call
    // on it would meet the loss on the host's thread, and Xlib's default
    // handler end the process), nor closed.
    ::Display* grabber = XOpenDisplay (nullptr);
    if (grabber == nullptr)
    {
        std::printf ("no display for the host's connection\n");
        return 2;
    }
    XGrabServer (grabber);
    XSync (grabber, False);

    std::vector<std::unique_ptr<WaitingThread>> threads;
    for (int i = 0; i < 3; ++i)
    {
        threads.push_back (std::make_unique<WaitingThread>());
        threads.back()->startThread();
    }
    for (const auto& t : threads)
        while (t->id.load() == 0 || ! sleeps (t->id.load()))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    std::printf ("ready\n");

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    const auto allFinished = [&] {
        for (const auto& t : threads)
            if (! t->finished.load()) return false;
        return true;
    };
    while (! allFinished() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    if (! allFinished())
    {
        std::printf ("threads stayed\n");
        return 3;
    }
    std::printf ("threads went on\n");
    threads.clear();

    requestsOnTheDeadDisplay (3000);
    std::printf ("host goes on\n");
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "juce-thread" && mode != "host-thread" && mode != "waiting-threads")
    {
        std::printf ("usage: %s juce-thread|host-thread|waiting-threads\n", argv[0]);
        return 2;
    }
    prepareXlibForJuce();
    if (mode == "host-thread") XSetIOErrorHandler (&hostHandler);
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
    if (mode == "juce-thread") return juceThreadMeetsTheLoss();
    if (mode == "host-thread") return hostThreadMeetsTheLoss();
    return threadsWaitingInXlibMeetTheLoss();
}
