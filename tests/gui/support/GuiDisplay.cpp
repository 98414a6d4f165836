#include "tests/gui/support/GuiDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// An Xvfb that starts but never reports its display (seen once on a heavily
// loaded machine) would block the test process until ctest's timeout ten
// minutes later, with no hint of why. Each start gets this long to answer;
// after the last attempt the process ends with the reason instead.
constexpr int startTimeoutMs = 60000;
constexpr int startAttempts = 2;

// Reads the display number Xvfb writes to `fd`, up to its newline; empty when
// the server closed the pipe or did not answer in time.
std::string readDisplayNumber (int fd)
{
    std::string number;
    pollfd p { fd, POLLIN, 0 };
    for (;;)
    {
        const int ready = ::poll (&p, 1, startTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char c;
        if (::read (fd, &c, 1) != 1) return {};
        if (c == '\n') return number;
        number += c;
    }
}

void stopServer (pid_t pid)
{
    ::kill (pid, SIGTERM);
    ::waitpid (pid, nullptr, 0);
}

} // namespace

VirtualServer::VirtualServer (const std::vector<std::string>& serverOptions)
{
    for (int attempt = 0; attempt < startAttempts && display.empty(); ++attempt)
    {
        const std::string number = start (serverOptions);
        if (! number.empty())
            display = ":" + number;
        else
            stop();
    }
}

std::string VirtualServer::start (const std::vector<std::string>& serverOptions)
{
    int fds[2];
    if (::pipe (fds) != 0) return {};

    // -displayfd lets the server pick a free display number. The screen is
    // large enough for the biggest test window at scale 2. -terminate ends
    // the server when its last client goes, so a test process that dies
    // without running destructors leaves no server behind; and the server
    // gets none of our standard streams, which would otherwise keep the
    // test runner's pipes open after such a death.
    const std::string fd = std::to_string (fds[1]);
    std::vector<const char*> argv = { "Xvfb",         "-displayfd", fd.c_str(), "-screen",   "0",
                                      "2048x1024x24", "-nolisten",  "tcp",      "-terminate" };
    for (const auto& option : serverOptions)
        argv.push_back (option.c_str());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    for (const int stream : { 0, 1, 2 })
        ::posix_spawn_file_actions_addopen (&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    ::posix_spawn_file_actions_addclose (&actions, fds[0]);
    if (::posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv.data()), environ) != 0) pid = 0;
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    const std::string number = pid != 0 ? readDisplayNumber (fds[0]) : std::string();
    ::close (fds[0]);
    return number;
}

void VirtualServer::stop()
{
    if (pid != 0) stopServer (pid);
    pid = 0;
}

VirtualServer::~VirtualServer() { stop(); }

VirtualDisplay::VirtualDisplay (std::vector<std::string> serverOptions) : server (serverOptions)
{
    // Always a server of our own, whatever DISPLAY says: ctest runs test
    // executables side by side, and an inherited display may be another
    // test's server, which goes away when that test ends.
    if (server.name().empty())
    {
        std::fprintf (stderr, "VirtualDisplay: Xvfb reported no display (%d s limit, %d attempts)\n",
                      startTimeoutMs / 1000, startAttempts);
        std::exit (EXIT_FAILURE);
    }
    ::setenv ("DISPLAY", server.name().c_str(), 1);
    // The server ends when its last client goes (-terminate). A plug-in
    // loaded for scanning opens and closes a connection of its own before
    // the host has one, which would take the server down under the host's
    // first window: this connection keeps it.
    XInitThreads();
    keeper = XOpenDisplay (nullptr);
}

VirtualDisplay::~VirtualDisplay()
{
    if (keeper != nullptr) XCloseDisplay (keeper);
}

namespace
{

int ignoreXError (Display*, XErrorEvent*) { return 0; }

} // namespace

void prepareXlibForJuce()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
}

namespace
{

// An EWMH window manager names its check window on the root window.
bool windowManagerAnnounced (Display* display)
{
    const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &count, &left, &data)
                           == Success
                       && type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree (data);
    return found;
}

} // namespace

WindowManager::WindowManager()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return;
    // --sm-disable: no session manager to wait for; the manager's own
    // output goes nowhere (as the server's does).
    const char* argv[] = { "openbox", "--sm-disable", nullptr };
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    for (const int stream : { 0, 1, 2 })
        ::posix_spawn_file_actions_addopen (&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    if (::posix_spawnp (&pid, "openbox", &actions, nullptr, const_cast<char**> (argv), environ) != 0) pid = 0;
    ::posix_spawn_file_actions_destroy (&actions);

    for (int waited = 0; pid != 0 && waited < startTimeoutMs && ! announced; waited += 20)
    {
        announced = windowManagerAnnounced (display);
        if (! announced) ::usleep (20000);
    }
    XCloseDisplay (display);
}

WindowManager::~WindowManager()
{
    if (pid != 0) stopServer (pid);
}

namespace
{
// Moves the pointer to the screen point (x, y) through XTest and, when
// `click`, presses and releases the left button there; false when the
// server or its XTest extension is missing.
bool fakePointer (int x, int y, bool click)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool available = XTestQueryExtension (display, &event, &error, &major, &minor) != 0;
    if (available)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        if (click)
        {
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
        }
        XSync (display, False);
    }
    XCloseDisplay (display);
    return available;
}
} // namespace

bool clickOnScreen (int x, int y) { return fakePointer (x, y, true); }

namespace
{
// The screen point of a window's point, where the X server has the window.
bool screenPointOf (void* nativeWindow, int x, int y, int& screenX, int& screenY)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return false;
    ::Window child = 0;
    const auto window = (::Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    const bool placed =
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &screenX, &screenY, &child) != 0;
    XCloseDisplay (display);
    return placed;
}
} // namespace

bool clickInWindow (void* nativeWindow, int x, int y)
{
    int screenX = 0, screenY = 0;
    return screenPointOf (nativeWindow, x, y, screenX, screenY) && clickOnScreen (screenX, screenY);
}

bool moveInWindow (void* nativeWindow, int x, int y)
{
    int screenX = 0, screenY = 0;
    return screenPointOf (nativeWindow, x, y, screenX, screenY) && fakePointer (screenX, screenY, false);
}

bool serverGeometry (void* nativeWindow, ServerGeometry& geometry)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return false;
    const auto window = (::Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    XWindowAttributes attributes {};
    ::Window child = 0;
    const bool known =
        XGetWindowAttributes (display, window, &attributes) != 0
        && XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &geometry.x, &geometry.y, &child)
               != 0;
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    XCloseDisplay (display);
    return known;
}

std::vector<unsigned> screenPixelsOf (void* nativeWindow, ServerGeometry& geometry)
{
    std::vector<unsigned> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return pixels;
    const auto window = (::Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    const ::Window root = DefaultRootWindow (display);
    XWindowAttributes attributes {}, screen {};
    int x = 0, y = 0;
    ::Window child = 0;
    if (XGetWindowAttributes (display, window, &attributes) != 0 && XGetWindowAttributes (display, root, &screen) != 0
        && XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child) != 0)
    {
        // XGetImage of an area off the screen is an error.
        const int left = std::max (x, 0), top = std::max (y, 0);
        const int right = std::min (x + attributes.width, screen.width);
        const int bottom = std::min (y + attributes.height, screen.height);
        if (right > left && bottom > top)
            if (XImage* image = XGetImage (display, root, left, top, (unsigned) (right - left),
                                           (unsigned) (bottom - top), AllPlanes, ZPixmap))
            {
                geometry = { left, top, right - left, bottom - top };
                pixels.reserve ((std::size_t) geometry.width * (std::size_t) geometry.height);
                for (int row = 0; row < geometry.height; ++row)
                    for (int column = 0; column < geometry.width; ++column)
                        pixels.push_back ((unsigned) (XGetPixel (image, column, row) & 0xffffff));
                XDestroyImage (image);
            }
    }
    XCloseDisplay (display);
    return pixels;
}

bool readSizeHints (void* nativeWindow, SizeHints& hints)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return false;
    const auto window = (::Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    XSizeHints* raw = XAllocSizeHints();
    long supplied = 0;
    const bool present = raw != nullptr && XGetWMNormalHints (display, window, raw, &supplied) != 0;
    if (present)
    {
        hints.hasMinimum = (raw->flags & PMinSize) != 0;
        hints.hasMaximum = (raw->flags & PMaxSize) != 0;
        hints.hasAspect = (raw->flags & PAspect) != 0;
        hints.hasBase = (raw->flags & PBaseSize) != 0;
        hints.minWidth = raw->min_width;
        hints.minHeight = raw->min_height;
        hints.maxWidth = raw->max_width;
        hints.maxHeight = raw->max_height;
        hints.baseWidth = raw->base_width;
        hints.baseHeight = raw->base_height;
        hints.minAspectX = raw->min_aspect.x;
        hints.minAspectY = raw->min_aspect.y;
        hints.maxAspectX = raw->max_aspect.x;
        hints.maxAspectY = raw->max_aspect.y;
    }
    if (raw != nullptr) XFree (raw);
    XCloseDisplay (display);
    return present;
}

bool resizeFromOutside (void* nativeWindow, int width, int height)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return false;
    const auto window = (::Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    XResizeWindow (display, window, (unsigned) std::max (1, width), (unsigned) std::max (1, height));
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

bool dragOnScreen (int fromX, int fromY, int toX, int toY, unsigned button, bool withAlt)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool available = XTestQueryExtension (display, &event, &error, &major, &minor) != 0;
    const KeyCode alt = XKeysymToKeycode (display, XK_Alt_L);
    if (available && (! withAlt || alt != 0))
    {
        if (withAlt) XTestFakeKeyEvent (display, alt, True, CurrentTime);
        XTestFakeMotionEvent (display, -1, fromX, fromY, CurrentTime);
        XSync (display, False);
        ::usleep (50000);
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XSync (display, False);
        ::usleep (50000);
        // In steps, as a hand moves: window managers and JUCE follow the
        // pointer's motion events, not only where it ends.
        constexpr int steps = 20;
        for (int step = 1; step <= steps; ++step)
        {
            XTestFakeMotionEvent (display, -1, fromX + (toX - fromX) * step / steps,
                                  fromY + (toY - fromY) * step / steps, CurrentTime);
            XSync (display, False);
            ::usleep (20000);
        }
        ::usleep (50000);
        XTestFakeButtonEvent (display, button, False, CurrentTime);
        if (withAlt) XTestFakeKeyEvent (display, alt, False, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return available;
}
