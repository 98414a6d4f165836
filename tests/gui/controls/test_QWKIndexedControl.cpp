// Choice and switch controls on the compressor's rows: clicks, keys, the
// momentary Reset Meters, the readout's value menu (and its dismissals),
// and the drawn pill and choice.

#include "gui/controls/QWKIndexedControl.h"
#include "params/ParameterConversions.h"
#include "platform/gfx/Surface.h"
#include "tests/gui/controls/ControlTestRig.h"

#include <gtest/gtest.h>

using namespace juce;
using controls_test::Host;
using controls_test::HostListener;

namespace
{
using Map = QWKInputMap;
constexpr unsigned compressionOnOff = 4, applyButton = 6, readout = 18, resetMeters = 54;

struct Follower : AudioProcessorParameter::Listener
{
    explicit Follower (QWKControl& c) : control (c) { control.getParameter().addListener (this); }
    ~Follower() override { control.getParameter().removeListener (this); }
    void parameterValueChanged (int, float v) override { control.setDisplayedValue (0, v); }
    void parameterGestureChanged (int, bool) override {}
    QWKControl& control;
};

struct IndexedRig
{
    explicit IndexedRig (unsigned index) : control (*host.params[index], index), follower (control)
    {
        host.addListener (&listener);
        control.inputMap = Map (Map::Platform::macOS);
        control.wallClockMs = [this] { return wallMs; };
        control.menuShower = [this] (PopupMenu& menu, const PopupMenu::Options& options,
                                     std::function<void (int)> done) {
            menus.push_back ({ menu, options, std::move (done) });
        };
        window.setBounds (0, 0, 400, 400);
        window.addAndMakeVisible (control);
        const auto& b = control.getDescriptor().bounds;
        control.setBounds (0, 0, jmax (1, (int) b.width), jmax (1, (int) b.height));
        control.refreshEnabledState();
    }
    ~IndexedRig()
    {
        host.removeListener (&listener);
        if (window.isOnDesktop()) window.removeFromDesktop();
    }
    float plain() { return control.getParameter().getPlainValue(); }
    void setPlain (float v)
    {
        const auto& t = control.getParameter().getTable();
        control.getParameter().setValue (plainToNormalised (t, control.getParameterIndex(), v));
        control.setDisplayedValue (0, control.getParameter().getValue());
    }
    MouseEvent mouse (Point<float> p, std::int64_t timeMs, int macRaw = 0)
    {
        const Time t (timeMs);
        return MouseEvent (Desktop::getInstance().getMainMouseSource(), p,
                           ModifierKeys (macRaw | ModifierKeys::leftButtonModifier), MouseInputSource::defaultPressure,
                           0.0f, 0.0f, 0.0f, 0.0f, &control, &control, t, p, t, 1, false);
    }
    void click (Point<float> p, std::int64_t downMs = 1000, std::int64_t upMs = 1050, int upMacRaw = 0)
    {
        control.mouseDown (mouse (p, downMs));
        control.mouseUp (mouse (p, upMs, upMacRaw));
    }
    void focus()
    {
        window.addToDesktop (0);
        window.setVisible (true);
        control.grabKeyboardFocus();
        ASSERT_TRUE (control.hasKeyboardFocus (false));
    }
    void pressKey (Map::Key key)
    {
        const KeyPress press (control.inputMap.keyCodeOf (key), ModifierKeys(), 0);
        static_cast<QWKKeyHandler&> (control).keyPressed (press, &control);
        static_cast<QWKKeyHandler&> (control).keyStateChanged (false, &control);
    }
    bool balanced()
    {
        const int i = (int) control.getParameterIndex();
        return listener.begins[i] == listener.ends[i] && control.getParameter().openGestures() == 0;
    }

    struct ShownMenu
    {
        PopupMenu menu;
        PopupMenu::Options options;
        std::function<void (int)> done;
    };

    Host host;
    HostListener listener;
    Component window;
    QWKIndexedControl control;
    Follower follower;
    std::int64_t wallMs = 1000;
    std::vector<ShownMenu> menus;
};

Point<float> valueCentre (const QWKControl& c, float dx = 0.0f)
{
    const auto& r = c.getDescriptor().contentRect;
    return { r.x + r.width / 2.0f + dx, r.y + r.height / 2.0f };
}
} // namespace

TEST (IndexedControl, TwoValuedSwitchFlipsOnEitherHalfReturnAndArrows)
{
    IndexedRig rig (compressionOnOff);
    const float start = rig.plain();
    const float other = 1.0f - start;
    rig.click (valueCentre (rig.control, 6.0f)); // right half: up, wrapping
    EXPECT_EQ (rig.plain(), other);
    rig.click (valueCentre (rig.control, -6.0f)); // left half: down, wrapping
    EXPECT_EQ (rig.plain(), start);
    EXPECT_TRUE (rig.balanced());

    rig.focus();
    rig.pressKey (Map::Key::enter);
    EXPECT_EQ (rig.plain(), other);
    rig.setPlain (0.0f);
    rig.pressKey (Map::Key::down); // the next choice, as in a list
    EXPECT_EQ (rig.plain(), 1.0f);
    rig.pressKey (Map::Key::up);
    EXPECT_EQ (rig.plain(), 0.0f);
    EXPECT_TRUE (rig.balanced());
}

TEST (IndexedControl, ResetMetersSpringsBackUnlessShiftLatches)
{
    IndexedRig rig (resetMeters);
    auto& flash = rig.control.getControlPainter()->channel (QWKIndexedControl::flashChannel);
    const auto centre = valueCentre (rig.control);

    rig.control.mouseDown (rig.mouse (centre, 1000));
    EXPECT_EQ (rig.plain(), 1.0f);
    for (int i = 0; i < 20; ++i) // let the press flash finish
        flash.advance();
    rig.control.update (false);
    ASSERT_FALSE (flash.isRunning());
    rig.control.mouseUp (rig.mouse (centre, 1100)); // a short press: no flash
    EXPECT_EQ (rig.plain(), 0.0f);
    EXPECT_FALSE (flash.isRunning());

    rig.control.mouseDown (rig.mouse (centre, 2000));
    for (int i = 0; i < 20; ++i)
        flash.advance();
    rig.control.update (false);
    rig.control.mouseUp (rig.mouse (centre, 2300)); // held 300 ms: flash
    EXPECT_TRUE (flash.isRunning());
    EXPECT_FLOAT_EQ (flash.progress.load(), 0.0f);
    EXPECT_FLOAT_EQ (flash.duration.load(), 125.0f);
    EXPECT_EQ (rig.plain(), 0.0f);

    rig.click (centre, 3000, 3050, ModifierKeys::shiftModifier);
    EXPECT_EQ (rig.plain(), 1.0f);
    EXPECT_TRUE (rig.balanced());
}

TEST (IndexedControl, ReadoutMenuListsEveryChoiceAndSetsTheChosenOne)
{
    IndexedRig rig (readout);
    rig.setPlain (3.0f);
    rig.click (valueCentre (rig.control));
    ASSERT_EQ (rig.menus.size(), 1u);
    const auto& shown = rig.menus[0];
    int items = 0, ticked = -1;
    for (PopupMenu::MenuItemIterator it (shown.menu); it.next();)
    {
        ++items;
        if (it.getItem().isTicked) ticked = it.getItem().itemID;
    }
    EXPECT_EQ (items, 12);
    EXPECT_EQ (ticked, 4);
    EXPECT_EQ (shown.options.getStandardItemHeight(), 22);
    EXPECT_EQ (shown.options.getMinimumWidth(), 70);
    EXPECT_EQ (shown.options.getInitiallySelectedItemId(), 4);
    EXPECT_EQ (rig.control.getOpenMenuCount(), 1);
    EXPECT_TRUE (rig.control.keyInputSuspended);

    shown.done (8); // item n sets value n - 1
    EXPECT_EQ (rig.plain(), 7.0f);
    EXPECT_EQ (rig.control.getOpenMenuCount(), 0);
    EXPECT_FALSE (rig.control.keyInputSuspended);
    EXPECT_TRUE (rig.balanced());

    // The arrows step to the neighbouring allowed choice (wrapping) without
    // a menu.
    auto& param = rig.control.getParameter();
    const auto neighbour = [&] (float from, int direction) {
        for (int k = 1; k <= 12; ++k)
        {
            const float v = (float) (((int) from + direction * k + 12) % 12);
            if (param.isValueAllowed (v)) return v;
        }
        return from;
    };
    const float chosen = rig.plain();
    rig.click ({ 1.0f, 12.0f });
    EXPECT_EQ (rig.plain(), neighbour (chosen, -1));
    const float down = rig.plain();
    rig.click ({ rig.control.getDescriptor().bounds.width - 1.0f, 12.0f });
    EXPECT_EQ (rig.plain(), neighbour (down, 1));
    EXPECT_EQ (rig.menus.size(), 1u);
}

TEST (IndexedControl, MenuDismissalResetsOnlyWhenTheUserDismissedIt)
{
    const float defaultValue = plainDefault (MRV0066::parameterTable(), readout);
    const float other = defaultValue == 5.0f ? 6.0f : 5.0f;
    struct Case
    {
        std::int64_t dismissAfterMs;
        int doubleClickKeyEntry;
        bool reset;
    };
    for (const auto& c : { Case { 100, 0, true }, Case { 600, 0, false }, Case { 100, 1, false } })
    {
        IndexedRig rig (readout);
        rig.control.doubleClickKeyEntry = c.doubleClickKeyEntry;
        rig.setPlain (other);
        rig.click (valueCentre (rig.control), 1000, 1020);
        ASSERT_EQ (rig.menus.size(), 1u);
        rig.wallMs = 1000 + c.dismissAfterMs;
        rig.menus[0].done (0);
        EXPECT_EQ (rig.plain(), c.reset ? defaultValue : other) << c.dismissAfterMs << " " << c.doubleClickKeyEntry;
        EXPECT_EQ (rig.control.getOpenMenuCount(), 0);
    }

    // A host change while the menu is open re-shows it; the old menu's
    // dismissal (result 0) comes within 500 ms of the press but is ours.
    IndexedRig rig (readout);
    rig.setPlain (other);
    rig.click (valueCentre (rig.control), 1000, 1020);
    rig.wallMs = 1100;
    rig.setPlain (2.0f);
    ASSERT_EQ (rig.menus.size(), 2u);
    EXPECT_EQ (rig.control.getOpenMenuCount(), 2);
    rig.menus[0].done (0);
    EXPECT_EQ (rig.plain(), 2.0f);
    EXPECT_EQ (rig.control.getOpenMenuCount(), 1);
    EXPECT_TRUE (rig.control.keyInputSuspended);
    rig.menus[1].done (0); // the user's own dismissal of the new one
    EXPECT_EQ (rig.plain(), defaultValue);
    EXPECT_FALSE (rig.control.keyInputSuspended);
}

TEST (IndexedControl, PillAndChoiceAreDrawnInsideTheValueRectangle)
{
    for (const unsigned index : { compressionOnOff, applyButton, readout })
        for (const int scheme : { 0, 1 })
            for (const int scale : { 1, 2 })
            {
                IndexedRig rig (index);
                rig.setPlain (1.0f);
                rig.control.setDisplayOptions (0, scheme, true);
                rig.control.update (true);
                const auto& d = rig.control.getDescriptor();
                const int w = (int) d.bounds.width, h = (int) d.bounds.height;
                auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w * scale, h * scale));
                ASSERT_NE (surface, nullptr);
                surface->canvas()->clear (0);
                surface->canvas()->scale ((float) scale, (float) scale);
                rig.control.getPainter()->paint (surface->canvas());
                const auto image = surface->makeImageSnapshot();
                const auto& r = d.contentRect;
                int inside = 0;
                for (int y = (int) (r.y * scale); y < (int) ((r.y + r.height) * scale); ++y)
                    for (int x = (int) (r.x * scale); x < (int) ((r.x + r.width) * scale); ++x)
                        inside += (image->pixel (x, y) >> 24) > 0x20u ? 1 : 0;
                EXPECT_GT (inside, 4 * scale * scale) << index << " scheme " << scheme << " scale " << scale;
            }
}

TEST (IndexedControl, OutOfRangeValuesDrawWithoutThrowing)
{
    IndexedRig rig (readout);
    auto painter = rig.control.getControlPainter();
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (80, 30));
    for (const float v : { -0.5f, 1.5f, 40.0f })
    {
        painter->editPending().value = v;
        painter->publish();
        EXPECT_NO_THROW (painter->paint (surface->canvas())) << v;
    }
    QWDrawingItemList list;
    auto doc = QWDrawingJSON::getShared();
    ASSERT_NE (doc, nullptr);
    EXPECT_NO_THROW (loadValueDrawing (list, *doc, readout, 99, 0, 0));
    EXPECT_NO_THROW (loadValueDrawing (list, *doc, -1, -1, 0, 1));
    EXPECT_TRUE (list.items.empty());
}
