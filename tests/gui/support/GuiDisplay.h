#pragma once

// What a process needs before it opens JUCE windows on Linux: a display
// (a virtual X server is started when none is given) and Xlib set up for
// JUCE's threads with a non-fatal error handler (without a window manager
// some requests fail, which would otherwise end the process).

#include <string>
#include <vector>

#include <sys/types.h>

// A virtual X server (Xvfb) on a display number it picks itself
// (-displayfd), which this process neither connects to nor names in
// DISPLAY: a test hands it to a host process and may take it away under
// that host. It ends with its last client (-terminate), so one that a dead
// test left behind goes with its host.
class VirtualServer
{
public:
    // Starts the server, two attempts of 60 s each; name() is empty when it
    // did not report its display. serverOptions go to Xvfb after ours.
    explicit VirtualServer (const std::vector<std::string>& serverOptions = {});
    // Stops the server unless it was stopped.
    ~VirtualServer();
    VirtualServer (const VirtualServer&) = delete;
    VirtualServer& operator= (const VirtualServer&) = delete;

    // ":<number>", or empty.
    const std::string& name() const { return display; }
    // Stops the server (SIGTERM) and waits for it: every client's connection
    // breaks, as when a user's X server goes away.
    void stop();

private:
    // One start; the display number, or empty on failure.
    std::string start (const std::vector<std::string>& serverOptions);

    pid_t pid = 0;
    std::string display;
};

class VirtualDisplay
{
public:
    // Starts a VirtualServer and sets DISPLAY to it, whatever DISPLAY was.
    // Ends the process with a reason when the server does not report its
    // display in time. Calls XInitThreads first (it must precede every
    // other Xlib call). serverOptions go to Xvfb after ours ("-extension",
    // "GLX": a server without OpenGL).
    explicit VirtualDisplay (std::vector<std::string> serverOptions = {});
    // Closes its own connection; the server stops with it.
    ~VirtualDisplay();
    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

private:
    VirtualServer server;
    // A connection of our own for the server's whole life: see the
    // constructor.
    struct _XDisplay* keeper = nullptr;
};

// XInitThreads and the non-fatal X error handler; before JUCE starts.
void prepareXlibForJuce();

// A window manager (openbox) on the display DISPLAY names, for the tests
// that need what a user's desktop does to a window: frames, reparenting and
// the configure events that come back late. The constructor returns once
// the manager announces itself on the root window; running() is false when
// it could not be started (not installed, or no announcement in time).
class WindowManager
{
public:
    WindowManager();
    // Stops the manager it started.
    ~WindowManager();
    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

    bool running() const { return announced; }

private:
    pid_t pid = 0;
    bool announced = false;
};

// A real button-1 click at a point of the screen, sent through the X
// server's test extension: the server routes it like a click of a user,
// through the window manager's frames to whatever window is there.
// False when the extension is missing.
bool clickOnScreen (int x, int y);

// The same click at a point of a window (`nativeWindow`: the X window id
// JUCE's peer gives), placed where the X server has the window now. A
// window manager moves and resizes windows on its own schedule; JUCE's idea
// of the window's screen position may lag behind it, but a user clicks on
// what the screen shows.
bool clickInWindow (void* nativeWindow, int x, int y);

// The pointer moved to a point of a window (as above), without a click.
bool moveInWindow (void* nativeWindow, int x, int y);

// A window's place on screen and size, as the X server has them now.
struct ServerGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};
bool serverGeometry (void* nativeWindow, ServerGeometry& geometry);

// The window's pixels (0xRRGGBB, row by row) as the screen shows them, read
// from the root window so that child windows (OpenGL draws into one) are
// included; only the part on screen. Empty when the window is not there.
std::vector<unsigned> screenPixelsOf (void* nativeWindow, ServerGeometry& geometry);

// The window's size hints (WM_NORMAL_HINTS), each part with whether it is
// set. False when the window has none.
struct SizeHints
{
    bool hasMinimum = false, hasMaximum = false, hasAspect = false, hasBase = false;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0, baseWidth = 0, baseHeight = 0;
    int minAspectX = 0, minAspectY = 0, maxAspectX = 0, maxAspectY = 0;
};
bool readSizeHints (void* nativeWindow, SizeHints& hints);

// Another client asks for the window to take a size, as a pager or
// `xdotool windowsize` does: the request goes to the window manager, which
// decides. False without a display.
bool resizeFromOutside (void* nativeWindow, int width, int height);

// A user's drag through the server's test extension: the button pressed at
// (fromX, fromY) on the screen, moved in steps to (toX, toY) and released,
// with the Alt key held throughout when `withAlt` (the window manager's
// modifier). False when the extension is missing.
bool dragOnScreen (int fromX, int fromY, int toX, int toY, unsigned button, bool withAlt);
