#pragma once

// A plug-in host built on plain Xlib, as hosts that are not JUCE
// applications are (lv2lint's UI test among them): its window is an X
// window of its own on a connection of its own, a plug-in's editor is
// embedded in it, and the host's loop drives the plug-in's events. It
// installs no X error handler: an X error of anything in the process ends
// it with Xlib's message, as the default handler does.
//
// VST3: the controller's view attached to the window, with a frame that
// resizes the window and offers the host's run loop (the plug-in's file
// descriptors and timers are served from this loop, on this thread).
// LV2: the plug-in's X11 UI instantiated from the UI binary with ui:parent,
// instance access and ui:resize, and called idle from the loop.
//
// A host may go on when its display goes away (goOnWhenTheDisplayGoes):
// it then has an IO error handler of its own that notes the loss and
// returns, and its connections end quietly.
//
// attachVST3Editor and attachLV2Editor embed the editor of an instance the
// caller made (plugin_unload_host processes through it meanwhile);
// openVST3Editor and openLV2Editor make an instance of their own for it,
// which lives as long as the editor. The latter leave the plug-in's binary
// loaded until the process ends: unloading is not what they are for.

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace Steinberg::Vst
{
class IEditController;
}

namespace plain_x11_host
{

// From the call on, the host goes on when an X display goes away, as a host
// whose displays come and go does: the process's IO error handler is the
// host's own, which notes the loss and returns, and Xlib's exit handler of
// each HostWindow's connection made afterwards returns too (libX11 1.7 or
// later), so that the connection ends quietly. Call before any plug-in is
// loaded, on the thread that makes the windows.
void goOnWhenTheDisplayGoes();
// Whether the host's handler was called for one of its HostWindows'
// connections, and how often for a connection of someone else's (a
// plug-in's, met on a host thread). Any thread.
bool ownDisplayLost();
int otherDisplayLosses();

// Callbacks on file descriptors and timers, run on the thread that runs the
// loop. A callback may register or forget others.
class RunLoop
{
public:
    void watch (const void* owner, int fd, std::function<void()> ready);
    void every (const void* owner, int intervalMs, std::function<void()> due);
    void forgetWatches (const void* owner);
    void forgetTimers (const void* owner);

    // Serves the callbacks until `done` holds (checked between rounds of at
    // most 10 ms) or `ms` have passed; whether `done` held.
    bool runUntil (const std::function<bool()>& done, int ms);
    void runFor (int ms)
    {
        runUntil ([] { return false; }, ms);
    }
    // One round: serves what is ready now, without waiting.
    void serveReady() { runOnce (0); }
    // How many callbacks (descriptors ready, timers due) the loop has called.
    unsigned long served() const { return callbacks; }

private:
    using Clock = std::chrono::steady_clock;
    struct Watch
    {
        std::uint64_t id;
        const void* owner;
        int fd;
        std::function<void()> ready;
    };
    struct Timer
    {
        std::uint64_t id;
        const void* owner;
        Clock::duration interval;
        Clock::time_point next;
        std::function<void()> due;
    };
    void runOnce (int timeoutMs);

    std::vector<Watch> watches;
    std::vector<Timer> timers;
    std::uint64_t nextId = 1;
    unsigned long callbacks = 0;
};

// Where an editor goes: an X window's id, and what the host does when the
// editor asks for a size of its own (nothing, when empty).
struct EditorParent
{
    unsigned long window = 0;
    std::function<void (int width, int height)> resize;
};

// A top-level X window of the host, mapped, with a black background, on a
// connection of its own (DISPLAY). Its events are drained from the loop.
class HostWindow
{
public:
    explicit HostWindow (RunLoop& loop);
    ~HostWindow();
    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    // Whether the display was there and the window made.
    bool exists() const { return window != 0; }
    unsigned long id() const { return window; }
    EditorParent asParent();
    // Once the host's display went away (goOnWhenTheDisplayGoes), only the
    // size is noted: the host sends nothing more to a dead display (Xlib
    // keeps every request of a dead display in its output buffer, and the
    // next one that finds it full writes through a null pointer).
    void resize (int width, int height);
    // A mouse move: the pointer warped to the middle of the window (onto the
    // editor in it), and a round trip.
    void movePointerInside();
    int width() const { return currentWidth; }
    int height() const { return currentHeight; }

    // The host closes its window while an editor is still in it:
    // XDestroyWindow, then XSync. The id then names no window (ids are not
    // given out again on this connection).
    void destroy();

private:
    RunLoop& loop;
    _XDisplay* display = nullptr;
    unsigned long window = 0;
    bool destroyed = false;
    int currentWidth = 100, currentHeight = 100;
};

// An editor open in a host window; closing it (destruction) detaches it
// and releases everything the host made for it.
class OpenEditor
{
public:
    virtual ~OpenEditor() = default;
    // The host resizes the editor, as when the user resizes the host's
    // window: the window first, then the editor is told (VST3: onSize, with
    // no size constraint asked; LV2: the UI's ui:resize interface). Whether
    // the editor could be told.
    virtual bool resizeTo (int width, int height) = 0;
};

// An attempt to open an editor: the editor, or why there is none. `refused`
// when the plug-in said no as its format lets it (VST3: no view, or
// attached() not kResultOk; LV2: instantiate returned NULL), rather than the
// host failing before it asked.
struct Attempt
{
    std::unique_ptr<OpenEditor> editor;
    bool refused = false;
    std::string error;
};

// The controller's editor view in `parent`. `controller` outlives the
// editor. Without `offerRunLoop` the view's frame is no IRunLoop (the
// plug-in then serves its events on a thread of its own).
Attempt attachVST3Editor (Steinberg::Vst::IEditController& controller, const EditorParent& parent, RunLoop& loop,
                          bool offerRunLoop = true);

// The plug-in's X11 UI in `parent`, for `instance` (of `plugin`, made with
// `features`, which the UI is given too). All of them outlive the editor.
// A UI that instantiates without a widget counts as not opened.
Attempt attachLV2Editor (LilvWorld* world, const LilvPlugin* plugin, LilvInstance* instance,
                         const LV2_Feature* const* features, const EditorParent& parent, RunLoop& loop);

// Null with the reason in `error` when the bundle does not load or has no
// editor for an X11 window.
std::unique_ptr<OpenEditor> openVST3Editor (const std::string& bundle, HostWindow& window, RunLoop& loop,
                                            std::string& error);
// `folder` holds the LV2 bundle.
std::unique_ptr<OpenEditor> openLV2Editor (const std::string& folder, const std::string& uri, HostWindow& window,
                                           RunLoop& loop, std::string& error);

} // namespace plain_x11_host
