/*
 * Embeds a plug-in's editor in a plain X window and drives it from a loop on one thread. A
 * HostWindow hands out an EditorParent (window id and resize callback). The VST3 or LV2 half
 * attaches an editor to it and registers the editor's descriptors, timers or idle call with the
 * RunLoop, which calls them back between polls. The open functions build a plug-in instance first
 * and tie its life to the editor, while the attach functions borrow one from the caller. The
 * window and the loop must outlive any editor, since callbacks and parents point back at them.
 */
#include "tests/plugin/hosting/PlainX11Host.h"

#include "tests/plugin/hosting/Lv2Features.h"

#include <X11/Xlib.h>

#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

// The VST3 interfaces, as JUCE carries them (they shadow names).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <dlfcn.h>
#include <poll.h>

// Rounds served by the run loops of this process, for a debugger to read
// (hold_swap_buffers.py): whether the host's thread goes on while a plug-in
// thread is held.
extern "C" std::atomic<unsigned long> plainHostLoopRounds;
// Takes C linkage from the declaration above, so a debugger finds the symbol under its plain name.
std::atomic<unsigned long> plainHostLoopRounds { 0 };

namespace plain_x11_host
{

// ---- Run loop ------------------------------------------------------------

void RunLoop::watch (const void* owner, int fd, std::function<void()> ready)
{
    // The id, not the owner, identifies an entry: an owner may have several, and ids are not
    // reused, so an owner that forgets and registers again within a round is not mistaken for its
    // old entry.
    watches.push_back ({ nextId++, owner, fd, std::move (ready) });
}

void RunLoop::every (const void* owner, int intervalMs, std::function<void()> due)
{
    // An interval of 0 or less becomes 1 ms; a timer that is always due would keep every poll from
    // waiting.
    const auto interval = std::chrono::milliseconds (std::max (1, intervalMs));
    timers.push_back ({ nextId++, owner, interval, Clock::now() + interval, std::move (due) });
}

void RunLoop::forgetWatches (const void* owner)
{
    std::erase_if (watches, [owner] (const Watch& w) { return w.owner == owner; });
}

void RunLoop::forgetTimers (const void* owner)
{
    std::erase_if (timers, [owner] (const Timer& t) { return t.owner == owner; });
}

// One round: poll for at most timeoutMs, or less if a timer falls due sooner, then call the ready
// descriptors, then the due timers. Because the callbacks come from copies, a std::function stays
// alive while it runs even if it forgets its own entry.
void RunLoop::runOnce (int timeoutMs)
{
    plainHostLoopRounds.fetch_add (1);
    // Callbacks change the lists: each round works on a copy and calls an
    // entry only while it is still registered.
    const auto watching = watches;
    std::vector<pollfd> fds;
    // Keeps fds[i] in step with watching[i]; the loop after the poll relies on the shared index.
    for (const auto& w : watching)
        fds.push_back ({ w.fd, POLLIN, 0 });
    const auto now = Clock::now();
    for (const auto& t : timers)
    {
        const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds> (t.next - now).count();
        // Narrows the wait to the nearest timer: with 10 ms allowed and timers due in 4 and 7 ms,
        // the wait becomes 4 and stays 4. An overdue timer makes it 0. Without descriptors the
        // poll is merely a sleep of that length.
        timeoutMs = (int) std::clamp<std::int64_t> (untilDue, 0, timeoutMs);
    }
    ::poll (fds.data(), fds.size(), timeoutMs);

    const auto registered = [] (const auto& list, std::uint64_t id) {
        return std::any_of (list.begin(), list.end(), [id] (const auto& e) { return e.id == id; });
    };
    // poll reports POLLHUP and POLLERR without being asked, and the owner must hear of them too,
    // or a closed descriptor would wake every round unserved.
    for (std::size_t i = 0; i < watching.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && registered (watches, watching[i].id))
        {
            ++callbacks;
            watching[i].ready();
        }

    // Copied only now, so that timers registered by the descriptor callbacks above are considered
    // in this same round. Those registered by a timer callback wait for the next.
    const auto due = timers;
    for (const auto& t : due)
    {
        if (Clock::now() < t.next || ! registered (timers, t.id)) continue;
        // The live entry is moved on before the call, as the callback may erase it or change the
        // list. The next time counts from now, so missed ticks are not made up: a 16 ms timer due
        // at 100 and served at 150 comes again at 166, not at 116.
        for (auto& live : timers)
            if (live.id == t.id) live.next = Clock::now() + live.interval;
        ++callbacks;
        t.due();
    }
}

// `done` is asked before the time is checked, so it is asked at least once, even with ms = 0, and
// once more after the last round. With 25 ms and nothing happening, the rounds wait about 10, 10
// and 5 ms.
bool RunLoop::runUntil (const std::function<bool()>& done, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds (ms);
    for (;;)
    {
        if (done()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - Clock::now()).count();
        if (left <= 0) return false;
        runOnce ((int) std::min<std::int64_t> (left, 10));
    }
}

// ---- A host that goes on ----------------------------------------------------

namespace
{
// Read by the HostWindow constructor alone: a window made before it is set is not listed in
// hostDisplays, and a loss of its connection counts among the others.
std::atomic<bool> goesOn { false };
// Guards hostDisplays, because Xlib calls the error handler on whichever thread meets the broken
// connection.
std::mutex hostDisplaysLock;
std::vector<Display*> hostDisplays;
// One flag for all HostWindows, and not reset: after one loss, resize and movePointerInside send
// nothing for any of them.
std::atomic<bool> ownLost { false };
std::atomic<int> otherLosses { 0 };

bool isHostDisplay (Display* display)
{
    const std::lock_guard lock (hostDisplaysLock);
    return std::find (hostDisplays.begin(), hostDisplays.end(), display) != hostDisplays.end();
}

// Returning is not enough to survive: Xlib then calls the connection's exit handler, which by
// default ends the process. The host's own connections have endQuietly there; for others it is up
// to whoever opened them.
int noteLoss (Display* display)
{
    if (isHostDisplay (display))
        ownLost = true;
    else
        ++otherLosses;
    return 0;
}

void endQuietly (Display*, void*) {}
} // namespace

void goOnWhenTheDisplayGoes()
{
    goesOn = true;
    // This handler is one for the whole process, whereas the exit handler is set per connection;
    // hence the flag, which tells each later HostWindow to set its own.
    XSetIOErrorHandler (&noteLoss);
}

bool ownDisplayLost() { return ownLost.load(); }
int otherDisplayLosses() { return otherLosses.load(); }

// ---- Host window -----------------------------------------------------------

HostWindow::HostWindow (RunLoop& loopIn) : loop (loopIn)
{
    display = XOpenDisplay (nullptr);
    // Without a display the window id stays 0, which is what exists() reports, and the other
    // methods return early.
    if (display == nullptr) return;
    // Done before the first request on the connection, so that a loss while the window is being
    // made is already noted as the host's own.
    if (goesOn.load())
    {
        XSetIOErrorExitHandler (display, &endQuietly, nullptr);
        const std::lock_guard lock (hostDisplaysLock);
        hostDisplays.push_back (display);
    }
    const int screen = DefaultScreen (display);
    window =
        XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) currentWidth,
                             (unsigned) currentHeight, 0, BlackPixel (display, screen), BlackPixel (display, screen));
    XSelectInput (display, window, StructureNotifyMask | ExposureMask);
    XMapWindow (display, window);
    // The round trip makes sure the server has the window before its id goes to a plug-in, whose
    // requests come over another connection and could otherwise arrive first.
    XSync (display, False);
    // The events themselves are not used; they are read so that the descriptor does not stay
    // readable and wake every poll.
    loop.watch (this, ConnectionNumber (display), [this] {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
        // A connection that broke is readable for good: no longer watched.
        if (ownLost.load()) loop.forgetWatches (this);
    });
}

// The watch goes first, since its callback uses the display. The display leaves the list only
// after XCloseDisplay, so a loss met while closing still counts as the host's own. A window
// already destroyed is not destroyed again: that would be a BadWindow error, which ends the
// process under Xlib's default handler.
HostWindow::~HostWindow()
{
    loop.forgetWatches (this);
    if (display == nullptr) return;
    if (! destroyed) XDestroyWindow (display, window);
    XCloseDisplay (display);
    const std::lock_guard lock (hostDisplaysLock);
    std::erase (hostDisplays, display);
}

EditorParent HostWindow::asParent()
{
    // The callback holds `this`, and editors keep copies of it, so the HostWindow must stay in
    // place until they are closed.
    return { window, [this] (int w, int h) { resize (w, h); } };
}

void HostWindow::resize (int w, int h)
{
    // X refuses a window with a side of 0 (BadValue), so a request for 0 x 300 becomes 1 x 300.
    // The size is stored even when there is no window to resize.
    currentWidth = std::max (1, w);
    currentHeight = std::max (1, h);
    if (display == nullptr || destroyed || ownLost.load()) return;
    XResizeWindow (display, window, (unsigned) currentWidth, (unsigned) currentHeight);
    XSync (display, False);
}

void HostWindow::movePointerInside()
{
    if (display == nullptr || destroyed || ownLost.load()) return;
    // With None as the source window, the pointer moves wherever it was before; the target is
    // relative to this window, (50, 50) for one of 100 x 100.
    XWarpPointer (display, None, window, 0, 0, 0, 0, currentWidth / 2, currentHeight / 2);
    XSync (display, False);
}

// A second call does nothing. The id is kept: exists() and id() still answer as before, so a
// caller can go on handing out the id of a window that is gone.
void HostWindow::destroy()
{
    if (display == nullptr || destroyed) return;
    XDestroyWindow (display, window);
    XSync (display, False);
    destroyed = true;
}

namespace
{

// Returns false in every case, so that a caller can record the reason and leave in one statement.
// `refused` is passed as true only where the plug-in itself said no.
bool fail (Attempt& attempt, std::string reason, bool refused = false)
{
    attempt.error = std::move (reason);
    attempt.refused = refused;
    return false;
}

// An editor and the instance the host made for it: the editor closes first.
template <typename Instance>
struct EditorWithInstance : OpenEditor
{
    // Must stay declared before `editor`: members are destroyed in reverse order, and that alone
    // closes the editor while its instance still exists.
    std::unique_ptr<Instance> instance;
    std::unique_ptr<OpenEditor> editor;
    bool resizeTo (int width, int height) override { return editor->resizeTo (width, height); }
};

} // namespace

// ---- VST3 ------------------------------------------------------------------

namespace
{

using namespace Steinberg;

// The host's objects live as long as the editor that uses them: no
// reference counting.
#define PLAIN_HOST_NO_REFCOUNT                        \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

// The interfaces' identifiers as the headers define them (TUID constants),
// so that the host needs none of the SDK's compiled sources.
bool is (const TUID asked, const TUID interface) { return FUnknownPrivate::iidEqual (asked, interface); }

// The context given to the component and the controller at initialize. It has a name and nothing
// else: createInstance declines every request, so a plug-in gets no message objects from this
// host.
class HostApplication : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Plain X11 host";
        std::size_t i = 0;
        for (; text[i] != 0; ++i)
            name[i] = (Vst::TChar) text[i];
        // `i` has stopped at the text's end, index 14 for these 14 characters, well within the 128
        // of a String128.
        name[i] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        if (is (asked, FUnknown_iid) || is (asked, Vst::IHostApplication_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    PLAIN_HOST_NO_REFCOUNT
};

// Accepts whatever the controller reports and drops it: edits made in the editor are neither kept
// nor passed to the component.
class ComponentHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        if (is (asked, FUnknown_iid) || is (asked, Vst::IComponentHandler_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    PLAIN_HOST_NO_REFCOUNT
};

// The view's frame: resizes the host window, and is the host's run loop
// (unless the host gives none).
class Frame : public IPlugFrame, public Linux::IRunLoop
{
public:
    Frame (const EditorParent& p, RunLoop& l, bool runLoop) : parent (p), loop (l), offersRunLoop (runLoop) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        // The window changes first and the view is told within the same call, so that the editor
        // lays itself out in a window that already has the new size. With an empty resize callback
        // the view is still told.
        if (view == nullptr || size == nullptr) return kInvalidArgument;
        if (parent.resize) parent.resize (size->getWidth(), size->getHeight());
        view->onSize (size);
        return kResultTrue;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        // The handler's address serves as the owner key, so a single unregister call drops every
        // descriptor registered under that handler.
        loop.watch (handler, fd, [handler, fd] { handler->onFDIsSet (fd); });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        loop.forgetWatches (handler);
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        // Timers and descriptors are kept in separate lists, so unregistering one kind leaves the
        // other alone, even if one object handles both.
        loop.every (handler, (int) ms, [handler] { handler->onTimer(); });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        loop.forgetTimers (handler);
        return kResultTrue;
    }

    // Both bases derive from FUnknown, so the pointer must be cast to one particular base: the two
    // lie at different addresses in the object, and a plain `this` would give the caller the wrong
    // table of functions. FUnknown is answered through IPlugFrame.
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        if (is (asked, FUnknown_iid) || is (asked, IPlugFrame_iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        // The class implements the run loop either way; declining here is all that hides it from
        // the plug-in.
        if (offersRunLoop && is (asked, Linux::IRunLoop_iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    PLAIN_HOST_NO_REFCOUNT

private:
    EditorParent parent;
    RunLoop& loop;
    bool offersRunLoop;
};

// Null when the object is null or lacks the interface. Otherwise the result carries a reference
// that the caller must release. `Interface` must be the type that the identifier names, as the
// cast from void* cannot check it.
template <typename Interface>
Interface* queryFrom (FUnknown* object, const TUID interface)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface (interface, &found) != kResultOk) return nullptr;
    return static_cast<Interface*> (found);
}

// The controller's view attached to a parent; detached and released on
// destruction.
class VST3View : public OpenEditor
{
public:
    // The parent is copied twice: `host` serves resizes that the host starts, the frame those that
    // the plug-in asks for.
    VST3View (const EditorParent& p, RunLoop& l, bool runLoop) : host (p), frame (p, l, runLoop) {}

    // The frame is set before attaching, because a view may look for the run loop or ask for a
    // size while it attaches. After a failure the destructor undoes just what was reached.
    bool attach (Vst::IEditController& controller, const EditorParent& parent, Attempt& attempt)
    {
        view = controller.createView (Vst::ViewType::kEditor);
        if (view == nullptr) return fail (attempt, "no editor view", true);
        view->setFrame (&frame);
        const bool embeds = view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) == kResultTrue;
        ViewRect size {};
        // The window takes the editor's preferred size before the embedding: a view of {0, 0, 640,
        // 480} gives 640 x 480.
        if (embeds && parent.resize && view->getSize (&size) == kResultOk)
            parent.resize (size.getWidth(), size.getHeight());
        // Asked also of a view that says it cannot embed in an X11 window:
        // its answer is the one the format defines for a failed editor.
        if (view->attached (reinterpret_cast<void*> (parent.window), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return fail (attempt, embeds ? "the editor does not attach" : "no editor for an X11 window", true);
        // Set before the check below, so that a view which attached against its own word is still
        // detached by the destructor.
        attached = true;
        if (! embeds) return fail (attempt, "the editor attached although it does not embed in an X11 window");
        return true;
    }

    bool resizeTo (int width, int height) override
    {
        if (host.resize) host.resize (width, height);
        ViewRect size { 0, 0, width, height };
        // `view` is not null here: callers receive this object only after attach() succeeded.
        return view->onSize (&size) == kResultTrue;
    }

    // removed() comes while the frame is still set, so the plug-in can unregister its handlers and
    // timers through it. A view that never attached is only released.
    ~VST3View() override
    {
        if (view == nullptr) return;
        if (attached) view->removed();
        view->setFrame (nullptr);
        view->release();
    }

private:
    EditorParent host;
    Frame frame;
    IPlugView* view = nullptr;
    bool attached = false;
};

// A VST3 module loaded, its component and edit controller made, initialised
// and connected to each other.
class VST3Instance
{
public:
    // Every step leaves what it obtained in a member, so the caller can drop the object after a
    // failure at any point and the destructor releases what there is.
    bool load (const std::string& bundle, std::string& error)
    {
        namespace fs = std::filesystem;
        const fs::path folder = fs::weakly_canonical (bundle);
        // For a bundle Foo.vst3 this gives Foo.vst3/Contents/x86_64-linux/Foo.so: the binary must
        // bear the bundle's name.
        const fs::path binary = folder / "Contents" / "x86_64-linux" / (folder.stem().string() + ".so");
        library = ::dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return failed (error, std::string ("dlopen: ") + ::dlerror());
        using Entry = bool (*) (void*);
        // A binary without ModuleEntry is accepted. If the entry is there and fails, enteredModule
        // stays false and ModuleExit is not called.
        if (auto* entry = reinterpret_cast<Entry> (::dlsym (library, "ModuleEntry")))
            if (! entry (library)) return failed (error, "ModuleEntry failed");
        enteredModule = true;
        using GetFactory = IPluginFactory* (*) ();
        auto* getFactory = reinterpret_cast<GetFactory> (::dlsym (library, "GetPluginFactory"));
        if (getFactory == nullptr || (factory = getFactory()) == nullptr) return failed (error, "no plug-in factory");

        // Takes the first audio effect class that yields a component; later classes are not looked
        // at.
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid,
                                         reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (&application) != kResultOk)
            return failed (error, "no audio component");
        TUID controllerId {};
        // The component may be its own controller. Then controllerId is left as initialised above,
        // and that later tells the two cases apart: one object must not be initialised, or
        // terminated, twice.
        controller = queryFrom<Vst::IEditController> (component, Vst::IEditController_iid);
        if (controller == nullptr && component->getControllerClassId (controllerId) == kResultOk)
            factory->createInstance (controllerId, Vst::IEditController_iid,
                                     reinterpret_cast<void**> (&controller));
        if (controller == nullptr) return failed (error, "no edit controller");
        static const TUID none {};
        separateController = ! FUnknownPrivate::iidEqual (controllerId, none);
        if (separateController && controller->initialize (&application) != kResultOk)
            return failed (error, "the edit controller does not initialise");
        controller->setComponentHandler (&handler);

        componentPoint = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Each half must be told of the other. They are joined directly, with no proxy of the
            // host's between them.
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
        return true;
    }

    // Undoes load() backwards: the halves are parted before either is terminated, and ModuleExit
    // comes last, when the host has released its objects and the factory. A controller that is the
    // component itself is released here but terminated only once, as the component.
    ~VST3Instance()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        if (componentPoint != nullptr) componentPoint->release();
        if (controllerPoint != nullptr) controllerPoint->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            if (separateController) controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr) factory->release();
        using Exit = bool (*)();
        if (enteredModule)
            if (auto* exit = reinterpret_cast<Exit> (::dlsym (library, "ModuleExit"))) exit();
    }

    // Public for attachVST3Editor. The reference belongs to this object, also when component and
    // controller are the same.
    Vst::IEditController* controller = nullptr;

private:
    static bool failed (std::string& error, std::string reason)
    {
        error = std::move (reason);
        return false;
    }

    // The plug-in holds plain pointers to these two, which stay valid through the destructor's
    // body, as members go after it.
    HostApplication application;
    ComponentHandler handler;
    void* library = nullptr;
    bool enteredModule = false;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    bool separateController = false;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

} // namespace

Attempt attachVST3Editor (Vst::IEditController& controller, const EditorParent& parent, RunLoop& loop,
                          bool offerRunLoop)
{
    Attempt attempt;
    auto view = std::make_unique<VST3View> (parent, loop, offerRunLoop);
    // On failure the view stays in the local pointer and is cleaned up on return; the reason
    // travels in the attempt.
    if (view->attach (controller, parent, attempt)) attempt.editor = std::move (view);
    return attempt;
}

std::unique_ptr<OpenEditor> openVST3Editor (const std::string& bundle, HostWindow& window, RunLoop& loop,
                                            std::string& error)
{
    auto opened = std::make_unique<EditorWithInstance<VST3Instance>>();
    opened->instance = std::make_unique<VST3Instance>();
    // Leaving early destroys `opened`, and with it whatever part of the instance was made. `error`
    // is written only on failure.
    if (! opened->instance->load (bundle, error)) return {};
    auto attempt = attachVST3Editor (*opened->instance->controller, window.asParent(), loop);
    if (attempt.editor == nullptr)
    {
        error = attempt.error;
        return {};
    }
    opened->editor = std::move (attempt.editor);
    return opened;
}

// ---- LV2 -------------------------------------------------------------------

namespace
{

// The plug-in's X11 UI, instantiated from its own binary (a reference of
// the UI's own, closed with it); cleaned up on destruction.
class LV2UI : public OpenEditor
{
public:
    LV2UI (const EditorParent& p, RunLoop& l) : parent (p), loop (l) {}

    bool instantiate (LilvWorld* world, const LilvPlugin* plugin, LilvInstance* instance,
                      const LV2_Feature* const* hostFeatures, Attempt& attempt)
    {
        LilvNode* x11 = lilv_new_uri (world, LV2_UI__X11UI);
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        const LilvUI* ui = nullptr;
        // There is no break: of several X11 UIs the last one listed is taken.
        LILV_FOREACH (uis, i, uis)
        if (lilv_ui_is_a (lilv_uis_get (uis, i), x11)) ui = lilv_uis_get (uis, i);
        lilv_node_free (x11);
        const bool made = ui != nullptr ? instantiate (ui, plugin, instance, hostFeatures, attempt)
                                        : fail (attempt, "no X11 UI");
        // Only now, since `ui` points into this collection and the call above still reads its
        // URIs.
        lilv_uis_free (uis);
        return made;
    }

    bool resizeTo (int width, int height) override
    {
        if (parent.resize) parent.resize (width, height);
        const auto* ui = descriptor->extension_data != nullptr
                             ? static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize))
                             : nullptr;
        // The window has been resized by this point even if the UI has no resize interface and the
        // answer is false. In LV2, 0 from ui_resize means success.
        return ui != nullptr && ui->ui_resize != nullptr && ui->ui_resize (handle, width, height) == 0;
    }

    // The idle timer goes first because it calls into `handle`, and cleanup comes before dlclose
    // because its code lies in that library.
    ~LV2UI() override
    {
        loop.forgetTimers (this);
        if (handle != nullptr) descriptor->cleanup (handle);
        if (library != nullptr) ::dlclose (library);
    }

private:
    bool instantiate (const LilvUI* ui, const LilvPlugin* plugin, LilvInstance* instance,
                      const LV2_Feature* const* hostFeatures, Attempt& attempt)
    {
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
        library = ::dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free (binary);
        using Lookup = const LV2UI_Descriptor* (*) (uint32_t);
        // A binary that does not load leaves `lookup` null; the loop is then skipped and the
        // failure is reported as a missing descriptor.
        auto* lookup = library != nullptr ? reinterpret_cast<Lookup> (::dlsym (library, "lv2ui_descriptor")) : nullptr;
        for (uint32_t i = 0; lookup != nullptr && descriptor == nullptr; ++i)
        {
            const LV2UI_Descriptor* d = lookup (i);
            // The binary lists its descriptors by index and ends the list with null. The right one
            // is found by URI, as one binary can hold several UIs.
            if (d == nullptr) break;
            if (uiUri == d->URI) descriptor = d;
        }
        if (descriptor == nullptr)
        {
            lilv_free (bundle);
            return fail (attempt, "no UI descriptor " + uiUri);
        }

        std::vector<const LV2_Feature*> uiFeatures;
        // The host's features are copied without their closing null, then three more and a new
        // null are added: 4 host features make 8 entries.
        for (auto* const* f = hostFeatures; *f != nullptr; ++f)
            uiFeatures.push_back (*f);
        LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent.window) };
        LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
        LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        uiFeatures.insert (uiFeatures.end(), { &parentFeature, &access, &resizeFeature, nullptr });
        LV2UI_Widget widget = nullptr;
        // The write function is empty, so control changes made in the UI do not reach the
        // plug-in's ports.
        handle = descriptor->instantiate (
            descriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)), bundle,
            [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, this, &widget, uiFeatures.data());
        lilv_free (bundle);
        if (handle == nullptr) return fail (attempt, "the UI does not instantiate", true);
        // The handle is already set here, so the destructor still cleans this UI up.
        if (widget == nullptr) return fail (attempt, "the UI instantiated without a widget");
        // The idle interface is optional. Where there is one it is called about 60 times a second,
        // with `this` as the owner under which the destructor forgets it.
        if (descriptor->extension_data != nullptr)
            if (auto* idle =
                    static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface)))
                loop.every (this, 16, [this, idle] { idle->idle (handle); });
        return true;
    }

    EditorParent parent;
    RunLoop& loop;
    // A member rather than a local, since the UI may ask for a size at any time while it is open.
    // The request is answered with 0 (success) even if the parent has no resize callback.
    LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle self, int width, int height) {
                             if (auto& to = static_cast<LV2UI*> (self)->parent.resize) to (width, height);
                             return 0;
                         } };
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
};

// An LV2 plug-in instantiated through lilv from the bundles in a folder.
class LV2Instance
{
public:
    bool load (const std::string& folder, const std::string& uri, std::string& error)
    {
        world = lilv_world_new();
        LilvNode* path = lilv_new_string (world, folder.c_str());
        // Set before loading, so that only bundles in this folder are found and not those
        // installed on the system.
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);
        LilvNode* pluginUri = lilv_new_uri (world, uri.c_str());
        // The plug-in belongs to the world and is not freed by itself; the URI node was needed
        // only for the lookup.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
        lilv_node_free (pluginUri);
        if (plugin == nullptr)
        {
            error = "no plug-in " + uri;
            return false;
        }
        // The rate agrees with the one `features` was built with. The instance is neither
        // activated nor run here: it exists for its UI.
        instance = lilv_plugin_instantiate (plugin, 48000.0, features.get());
        if (instance == nullptr) error = "the plug-in does not instantiate";
        return instance != nullptr;
    }

    // The instance goes before the world that holds its plug-in's description.
    ~LV2Instance()
    {
        if (instance != nullptr) lilv_instance_free (instance);
        if (world != nullptr) lilv_world_free (world);
    }

    // Kept beside the instance because the same features are given to the plug-in and later to its
    // UI.
    hosting_test::Lv2Features features { 512, 48000.0f };
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
};

} // namespace

Attempt attachLV2Editor (LilvWorld* world, const LilvPlugin* plugin, LilvInstance* instance,
                         const LV2_Feature* const* features, const EditorParent& parent, RunLoop& loop)
{
    Attempt attempt;
    auto ui = std::make_unique<LV2UI> (parent, loop);
    // As with VST3, a UI that failed is destroyed on return, which also closes its library.
    if (ui->instantiate (world, plugin, instance, features, attempt)) attempt.editor = std::move (ui);
    return attempt;
}

std::unique_ptr<OpenEditor> openLV2Editor (const std::string& folder, const std::string& uri, HostWindow& window,
                                           RunLoop& loop, std::string& error)
{
    auto opened = std::make_unique<EditorWithInstance<LV2Instance>>();
    opened->instance = std::make_unique<LV2Instance>();
    auto& made = *opened->instance;
    if (! made.load (folder, uri, error)) return {};
    // The UI receives the instance's handle, so `made` must outlive it; the wrapper's member order
    // sees to that.
    auto attempt = attachLV2Editor (made.world, made.plugin, made.instance, made.features.get(), window.asParent(), loop);
    if (attempt.editor == nullptr)
    {
        error = attempt.error;
        return {};
    }
    opened->editor = std::move (attempt.editor);
    return opened;
}

} // namespace plain_x11_host
