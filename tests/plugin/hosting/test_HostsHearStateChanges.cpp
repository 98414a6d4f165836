// What a host that keeps a session hears when a user changes the plug-in's
// saved state in the plug-in's own editor: an LV2 host a state:StateChanged
// notification on the control output (LV2 state extension), a VST3 host
// IComponentHandler2::setDirty where no parameter changed (it hears values
// as edits). Ardour 7 and Qtractor mark their session modified on these and
// on nothing the plug-in wrote before, so quitting lost such a change
// without asking (docs/in-a-host.md). And what it must not hear: nothing
// while the editor is merely open and the blocks run, nothing after its own
// restore.
//
// Through the built binaries in hosts of plain interfaces (lilv; the VST3
// factory, whose handler offers IComponentHandler2), each with the editor
// in an X window of the host's own (PlainX11Host.h, the host's loop on this
// thread) and blocks on a thread of the host's own; the user's input goes
// through the X server's test extension, where the product's layout places
// the controls, under a window manager as on a user's desktop: a control
// dragged, the next preset, A/B, the advanced pane, a lock from the
// control's menu, a MIDI mapping learnt (the MIDI Learn menu, the control
// clicked, a controller turned) and the mappings cleared from that menu.

#include "products/0066/params/MRV0066Layout.h"
#include "products/0067/params/MRV0067Layout.h"
#include "tests/gui/support/GuiDisplay.h"
#include "tests/plugin/hosting/BuiltPluginPaths.h"
#include "tests/plugin/hosting/PlainLv2.h"
#include "tests/plugin/hosting/PlainVst3.h"
#include "tests/plugin/hosting/PlainX11Host.h"
#include "tests/plugin/hosting/ScreenPixels.h"
#include "tools/render/MRVOfflineRender.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hosts_hear_state_changes
{

using hosting_test::BuiltPlugin;
using namespace Steinberg;

constexpr double rate = 48000.0;
constexpr int block = 256;
// Only decides failure: a loaded machine may take long to draw an editor.
constexpr int patienceMs = 30000;

struct Product
{
    const char* name;
    BuiltPlugin lv2, vst3;
    const ProductLayout& (*layout)();
    const char* dragged; // a slider of the main panel
};

const Product products[] = {
    { "Ostrel", hosting_test::compressorLV2, hosting_test::compressorVST3, &MRV0066::productLayout, "Master Mix" },
    { "OstrelSoftClip", hosting_test::softClipperLV2, hosting_test::softClipperVST3, &MRV0067::productLayout,
      "Soft Clip Mix" },
};

const ParameterTable& tableOf (const Product& p)
{
    const auto* found = findRenderProduct (std::string (p.name) == "Ostrel" ? "0066" : "0067");
    if (found == nullptr) throw std::runtime_error ("the renderer has no product for " + std::string (p.name));
    return found->table();
}

std::size_t rowOf (const ParameterTable& table, const char* name)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::string (table.descriptor (i).name) == name) return i;
    throw std::runtime_error (std::string ("no row ") + name);
}

// ---- The X server as the user's hand meets it ------------------------------------

struct Point
{
    int x, y;
};

Point centreOf (const DescriptorRect& r) { return { (int) (r.x + r.width / 2), (int) (r.y + r.height / 2) }; }

// The mapped top-level windows on the server (a plug-in's popup menu is
// one of its own), with their place on screen.
struct TopLevel
{
    unsigned long id;
    int x, y, width, height;
};

std::vector<TopLevel> topLevels()
{
    std::vector<TopLevel> found;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable)
                found.push_back ({ children[i], a.x, a.y, a.width, a.height });
        }
    if (children != nullptr) XFree (children);
    XCloseDisplay (display);
    return found;
}

// What the screen shows in a rectangle (its pixel values, row by row).
std::vector<unsigned long> screenArea (int x, int y, int width, int height)
{
    std::vector<unsigned long> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr) return pixels;
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height,
                                   AllPlanes, ZPixmap))
    {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back (XGetPixel (image, column, row));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}

// ---- The hosts ------------------------------------------------------------------------

// What a host heard of the plug-in's state; any thread.
struct Heard
{
    std::atomic<int> stateChanges { 0 };
    std::atomic<int> draggedValues { 0 }; // the dragged parameter's values told
    std::atomic<long> blocks { 0 };
    std::atomic<long> lastChangeBlock { 0 };
};

// One instance of a built plug-in in a host of the tests' own, its editor
// open in the host's window, its blocks running on the host's own thread.
class Host
{
public:
    virtual ~Host() = default;

    // The user's input reaches the editor, and the editor's output the
    // host, through the host's loop on this thread.
    plain_x11_host::RunLoop loop;
    plain_x11_host::HostWindow window { loop };
    Heard heard;

    // The host's state of the instance (its session), and its restore of
    // one, between two blocks.
    virtual std::string save() = 0;
    virtual void restore (const std::string& state) = 0;
    // A MIDI controller message (channel 1) with the next block.
    virtual void controller (int number, int value) = 0;
    // Where the editor's top left corner (the window's) is on screen.
    Point editorOnScreen()
    {
        ServerGeometry g;
        if (! serverGeometry (reinterpret_cast<void*> (window.id()), g))
            throw std::runtime_error ("the host window is gone");
        return { g.x, g.y };
    }

protected:
    // Runs `runBlock` (holding the host's lock) about every millisecond on
    // a thread of its own until stopped.
    void startBlocks (std::function<void()> runBlock)
    {
        blocksRun = std::move (runBlock);
        audio = std::thread ([this] {
            while (running.load())
            {
                {
                    const std::lock_guard lock (instanceLock);
                    blocksRun();
                }
                ++heard.blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    void stopBlocks()
    {
        running = false;
        if (audio.joinable()) audio.join();
    }

    std::mutex instanceLock;

private:
    std::function<void()> blocksRun;
    std::atomic<bool> running { true };
    std::thread audio;
};

class Lv2Host final : public Host
{
public:
    Lv2Host (const Product& p, const ParameterTable& table) : instance (p.lv2.path, p.lv2.lv2Uri, rate, block)
    {
        if (! window.exists()) throw std::runtime_error ("no host window");
        stateChanged = instance.urid (LV2_STATE__StateChanged);
        dragged = instance.parameter (table.descriptor (rowOf (table, p.dragged)).name).property;
        instance.activate();
        auto attempt =
            plain_x11_host::attachLV2Editor (instance.lilvWorld(), instance.plugin(), instance.lilvInstance(),
                                             instance.instanceFeatures(), window.asParent(), loop);
        if (attempt.editor == nullptr) throw std::runtime_error ("the LV2 editor did not open: " + attempt.error);
        editor = std::move (attempt.editor);
        startBlocks ([this] {
            instance.run (block);
            if (const int n = instance.objectsTold (stateChanged); n > 0)
            {
                heard.stateChanges += n;
                heard.lastChangeBlock = heard.blocks.load();
            }
            instance.forEachValueTold ([this] (LV2_URID property, float) {
                if (property == dragged) ++heard.draggedValues;
            });
        });
    }

    ~Lv2Host() override
    {
        stopBlocks();
        editor.reset();
        loop.runFor (50);
    }

    std::string save() override
    {
        const std::lock_guard lock (instanceLock);
        return instance.saveState();
    }
    void restore (const std::string& state) override
    {
        const std::lock_guard lock (instanceLock);
        instance.restoreState (state);
    }
    void controller (int number, int value) override
    {
        const std::uint8_t message[] { 0xb0, (std::uint8_t) number, (std::uint8_t) value };
        const std::lock_guard lock (instanceLock);
        instance.sendMidi (message, sizeof (message));
    }

private:
    plain_lv2::Instance instance;
    std::unique_ptr<plain_x11_host::OpenEditor> editor;
    LV2_URID stateChanged = 0, dragged = 0;
};

// The host's component handler, with IComponentHandler2: setDirty counted
// as a session marked modified, the edits of one parameter counted.
class DirtyHandler final : public plain_vst3::ComponentHandlerWithDirty
{
public:
    explicit DirtyHandler (Heard& h) : heard (h) {}

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue) override
    {
        if (id == dragged.load()) ++heard.draggedValues;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    tresult PLUGIN_API setDirty (TBool state) override
    {
        if (state != 0)
        {
            ++heard.stateChanges;
            heard.lastChangeBlock = heard.blocks.load();
        }
        return kResultOk;
    }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kResultOk; }
    tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }

    std::atomic<Vst::ParamID> dragged { 0xffffffffu };

private:
    Heard& heard;
};

class Vst3Host final : public Host
{
public:
    Vst3Host (const Product& p, const ParameterTable& table)
        : module (p.vst3.path), handler (heard),
          instance (module.factory(), rate, block, &handler, plain_vst3::Instance::HandlerOrder::afterConnecting)
    {
        if (! window.exists()) throw std::runtime_error ("no host window");
        handler.dragged = instance.parameterId (table.descriptor (rowOf (table, p.dragged)).name);
        instance.setPlaying (false);
        instance.start();
        auto attempt = plain_x11_host::attachVST3Editor (instance.controller(), window.asParent(), loop);
        if (attempt.editor == nullptr) throw std::runtime_error ("the VST3 editor did not open: " + attempt.error);
        editor = std::move (attempt.editor);
        startBlocks ([this] { instance.process(); });
    }

    ~Vst3Host() override
    {
        stopBlocks();
        editor.reset();
        loop.runFor (50);
    }

    std::string save() override
    {
        const std::lock_guard lock (instanceLock);
        return instance.getState();
    }
    void restore (const std::string& state) override
    {
        const std::lock_guard lock (instanceLock);
        instance.setState (state);
    }
    void controller (int number, int value) override
    {
        // JUCE's wrapper offers each MIDI controller as a parameter of its
        // own (IMidiMapping), which a host sets to move it.
        auto* mapping = plain_vst3::query<Vst::IMidiMapping> (&instance.controller(), Vst::IMidiMapping_iid);
        if (mapping == nullptr) throw std::runtime_error ("no MIDI mapping");
        Vst::ParamID id = 0;
        const auto found = mapping->getMidiControllerAssignment (0, 0, (Vst::CtrlNumber) number, id);
        mapping->release();
        if (found != kResultOk) throw std::runtime_error ("no parameter for controller " + std::to_string (number));
        const std::lock_guard lock (instanceLock);
        instance.setParameter (id, value / 127.0);
    }

private:
    plain_vst3::Module module;
    DirtyHandler handler;
    plain_vst3::Instance instance;
    std::unique_ptr<plain_x11_host::OpenEditor> editor;
};

// ---- The test -------------------------------------------------------------------------

struct Case
{
    const Product& product;
    bool lv2;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.product.name << (c.lv2 ? " LV2" : " VST3"); }

class HostsHearStateChanges : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (windowManager.running()) << "openbox did not start";
        const auto& p = GetParam().product;
        if (GetParam().lv2)
            host = std::make_unique<Lv2Host> (p, table);
        else
            host = std::make_unique<Vst3Host> (p, table);
    }

    // Runs the host's loop until `done` holds; false past the patience.
    bool until (const std::function<bool()>& done) { return host->loop.runUntil (done, patienceMs); }

    // Runs the host's loop while `blocks` more blocks run.
    void blocksPass (long blocks)
    {
        const long target = host->heard.blocks.load() + blocks;
        until ([&] { return host->heard.blocks.load() >= target; });
    }

    // Until `blocks` blocks in a row told nothing of the state.
    void settle (long blocks)
    {
        until ([&] { return host->heard.blocks.load() - host->heard.lastChangeBlock.load() >= blocks; });
    }

    // A user's action in the editor, after which the host must be told that
    // the state changed: counted from the moment what came before has
    // settled.
    void expectTold (const char* what, const std::function<void()>& act)
    {
        SCOPED_TRACE (what);
        settle (50);
        const int before = host->heard.stateChanges.load();
        act();
        EXPECT_TRUE (until ([&] { return host->heard.stateChanges.load() > before; }))
            << what << ": the host heard of no change of the plug-in's state";
    }

    // Until the host's state of the instance holds `text`.
    bool recorded (const std::string& text)
    {
        return until ([&] { return host->save().find (text) != std::string::npos; });
    }

    // A point of the editor on screen.
    Point at (const DescriptorRect& r)
    {
        const auto origin = host->editorOnScreen();
        const auto c = centreOf (r);
        return { origin.x + c.x, origin.y + c.y };
    }
    Point at (QWTaskButtonId id) { return at (GetParam().product.layout().taskButtonTable.at (id).bounds); }

    // A press and release of a mouse button there, then the host's loop
    // serves what it set off.
    void click (Point p, unsigned button = 1)
    {
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        const bool available = XTestQueryExtension (display, &event, &error, &major, &minor) != 0;
        if (available)
        {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XTestFakeButtonEvent (display, button, True, CurrentTime);
            XTestFakeButtonEvent (display, button, False, CurrentTime);
            XSync (display, False);
        }
        XCloseDisplay (display);
        ASSERT_TRUE (available) << "the X server has no test extension";
        host->loop.runFor (20);
    }

    // The popup menu a click opens, once it takes a click on an entry:
    // JUCE's menus take none in their first 250 ms (the release of the
    // click that opened them must not choose), so a user's next click comes
    // later.
    TopLevel menuOpenedBy (Point p, unsigned button = 1)
    {
        std::set<unsigned long> before;
        for (const auto& w : topLevels())
            before.insert (w.id);
        click (p, button);
        TopLevel menu {};
        const bool shown = until ([&] {
            for (const auto& w : topLevels())
                if (before.count (w.id) == 0 && w.height > 20)
                {
                    menu = w;
                    return true;
                }
            return false;
        });
        if (! shown) ADD_FAILURE() << "no menu opened";
        const auto opened = std::chrono::steady_clock::now();
        until ([&] { return std::chrono::steady_clock::now() - opened > std::chrono::milliseconds (300); });
        return menu;
    }

    // A user's choice of the menu's entry at height `y` in it: the pointer
    // goes there from outside the menu, and once the menu shows the entry under it highlighted the
    // button is pressed and released; returns when the menu has closed.
    void choose (const TopLevel& menu, int y)
    {
        const Point p { menu.x + menu.width / 2, menu.y + y };
        const auto row = [&] { return screenArea (menu.x + 4, p.y - 4, menu.width - 8, 8); };
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        // The menu opens under the pointer, whose entry may be lit already:
        // the pointer leaves the menu (which unlights it) and the entry's
        // look is taken once two looks a moment apart agree.
        XTestFakeMotionEvent (display, -1, menu.x > 40 ? menu.x - 20 : menu.x + menu.width + 20, p.y, CurrentTime);
        XSync (display, False);
        auto unlit = row();
        until ([&] {
            host->loop.runFor (150);
            return std::exchange (unlit, row()) == unlit;
        });
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        XSync (display, False);
        EXPECT_TRUE (until ([&] { return row() != unlit; })) << "the menu's entry was not highlighted";
        // The button held a moment, as a hand holds it: JUCE's menu polls
        // the button's state from the X server and takes no release it never
        // saw held. A busy machine may poll late, so a menu still open after
        // the release is clicked again, held twice as long, as a user would.
        const auto open = [&] {
            for (const auto& w : topLevels())
                if (w.id == menu.id) return true;
            return false;
        };
        int holdMs = 100;
        const bool closed = until ([&] {
            if (! open()) return true;
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XSync (display, False);
            host->loop.runFor (holdMs);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
            holdMs = std::min (2 * holdMs, 3200);
            return host->loop.runUntil ([&] { return ! open(); }, 500);
        });
        XCloseDisplay (display);
        EXPECT_TRUE (closed) << "the menu did not close";
    }

    const ParameterTable& table = tableOf (GetParam().product);
    // A user's desktop: the window manager gives the host's window the
    // keyboard focus, which the editor's controls take from it.
    WindowManager windowManager;
    std::unique_ptr<Host> host;
};

TEST_P (HostsHearStateChanges, AfterEveryChangeInTheEditorAndNeverForTheEditorOrTheHostsRestore)
{
    const auto& product = GetParam().product;
    auto& heard = host->heard;

    // The editor opens and draws (its first frame comes late on a loaded
    // machine); the blocks run: nothing changed.
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE (until ([&] {
        pixels = hosting_test::screenPixels (host->window.id());
        return hosting_test::showsInterface (pixels);
    })) << "the interface did not draw: "
        << hosting_test::describePixels (pixels);
    // The clicks below go where the layout puts the controls at 100 %: an
    // editor at another size (one a host stored before) would have them
    // miss and wait out every patience in turn.
    ASSERT_TRUE (until ([&] { return host->window.height() == (int) product.layout().editorHeight; }))
        << "the editor is " << host->window.width() << " x " << host->window.height() << ", not at 100 %";
    blocksPass (300);
    EXPECT_EQ (heard.stateChanges.load(), 0) << "told of a change while the editor was only open";
    const auto saved = host->save();

    // A control dragged: the value goes to the host, which an LV2 host
    // keeps in no session unless told.
    const auto row = rowOf (table, product.dragged);
    const auto& slider = table.descriptor (row);
    const auto from = at (slider.bounds);
    const bool horizontal = slider.horizontal;
    const int valuesBefore = heard.draggedValues.load();
    const auto drag = [&] {
        ASSERT_TRUE (dragOnScreen (from.x, from.y, horizontal ? from.x - 60 : from.x, horizontal ? from.y : from.y + 40,
                                   1, false))
            << "the X server has no test extension";
    };
    if (GetParam().lv2)
        expectTold ("a control dragged", drag);
    else
        drag();
    EXPECT_TRUE (until ([&] { return heard.draggedValues.load() > valuesBefore; }))
        << "the drag told the host no value";

    expectTold ("the next preset", [&] { click (at (QWTaskButtonId::nextPreset)); });
    // A/B: the first switch keeps "A" and recalls nothing; the preset loaded
    // in "B" goes with the switch back to "A".
    click (at (QWTaskButtonId::compareRight));
    expectTold ("the next preset in B", [&] { click (at (QWTaskButtonId::nextPreset)); });
    expectTold ("A/B back to A", [&] { click (at (QWTaskButtonId::compareRight)); });
    expectTold ("the advanced pane opened", [&] { click (at (QWTaskButtonId::advancedControls)); });

    // JUCE's popup menus close at once while none of the plug-in's windows
    // has the keyboard focus (a host's own window may hold it): a click on
    // the slider first gives it to the editor, as a user's would.
    // The slider's right-click menu: its name, "Show in Plugin Manual",
    // "Reset to Factory Default Value", then "Lock When Switching Presets",
    // each entry 20 pixels high under the name's larger line.
    click (at (slider.bounds));
    expectTold ("a lock", [&] { choose (menuOpenedBy (at (slider.bounds), 3), 75); });
    EXPECT_TRUE (recorded ("&quot;" + std::to_string (row) + "&quot;:true")) << "the lock was not recorded";

    // MIDI learn: the MIDI Learn menu's last entry starts it, a click on
    // the slider makes it the target, a controller turned maps to it.
    click (at (slider.bounds));
    {
        const auto menu = menuOpenedBy (at (QWTaskButtonId::midiLearn));
        choose (menu, menu.height - 10);
    }
    expectTold ("a MIDI mapping learnt", [&] {
        // The controller turned, as a hand turns it, its messages coming
        // until the plug-in has learnt it. The click on the slider meets
        // the keyboard focus coming back from the closed menu (on the X
        // server's and the window manager's time), which may take it away
        // again: a user whose slider does not show as the target clicks it
        // again.
        const std::string mapping = "MidiMap=\"[[[1,21]," + std::to_string (row) + "]]\"";
        int round = 0;
        EXPECT_TRUE (until ([&] {
            if (round % 25 == 0) click (at (slider.bounds));
            host->controller (21, 40 + (round++ % 40));
            return host->save().find (mapping) != std::string::npos;
        })) << "the mapping was not recorded";
    });

    // The mappings cleared: the MIDI Learn menu's first entry.
    expectTold ("the MIDI mappings cleared", [&] {
        const auto menu = menuOpenedBy (at (QWTaskButtonId::midiLearn));
        choose (menu, 14);
    });
    EXPECT_TRUE (recorded ("MidiMap=\"[]\"")) << "the mappings were not cleared";

    // The host restores the state it saved first: it knows, and is told
    // nothing.
    settle (100);
    const int told = heard.stateChanges.load();
    host->restore (saved);
    blocksPass (300);
    EXPECT_EQ (heard.stateChanges.load(), told) << "told of a change after the host's own restore";
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const auto& p : products)
        for (const bool lv2 : { true, false })
            all.push_back ({ p, lv2 });
    return all;
}

INSTANTIATE_TEST_SUITE_P (Built, HostsHearStateChanges, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& c) {
                              return std::string (c.param.product.name) + (c.param.lv2 ? "_LV2" : "_VST3");
                          });

} // namespace hosts_hear_state_changes
