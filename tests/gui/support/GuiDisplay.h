#pragma once

// What a process needs before it opens JUCE windows on Linux: a display
// (a virtual X server is started when none is given) and Xlib set up for
// JUCE's threads with a non-fatal error handler (without a window manager
// some requests fail, which would otherwise end the process).

#include <string>
#include <vector>

#include <sys/types.h>

class VirtualDisplay
{
public:
    // Starts Xvfb with -displayfd (it picks a free display number) and sets
    // DISPLAY to it, whatever DISPLAY was. Ends the process with a reason
    // when the server does not report its display in time. Calls
    // XInitThreads first (it must precede every other Xlib call).
    // serverOptions go to Xvfb after ours ("-extension", "GLX": a server
    // without OpenGL).
    explicit VirtualDisplay (std::vector<std::string> serverOptions = {});
    // Closes its own connection and stops the server it started.
    ~VirtualDisplay();
    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

private:
    // One start; the display number, or empty on failure.
    std::string startServer();

    std::vector<std::string> options;
    pid_t pid = 0;
    // A connection of our own for the server's whole life: see startServer.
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
