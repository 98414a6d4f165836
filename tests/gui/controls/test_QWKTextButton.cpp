// The chrome's text button: states and clicks, keys, the blink and flash
// channels frame by frame, and the drawn styles probed in pixels.

#include "gui/controls/QWKTextButton.h"
#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;

namespace
{
using Map = QWKInputMap;

MouseEvent click (Component& c, ModifierKeys mods)
{
    const Time t (1000);
    return MouseEvent (Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, mods,
                       MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, { 5.0f, 5.0f }, t, 1,
                       false);
}

// A parent that records the clicks passed to it.
struct Parent : Component
{
    void mouseDown (const MouseEvent&) override { ++downs; }
    int downs = 0;
};

// A button in a parent, with what its signals said.
struct ButtonRig
{
    explicit ButtonRig (unsigned states, int id = 7) : button (id, states)
    {
        button.inputMap = Map (Map::Platform::macOS);
        parent.setBounds (0, 0, 200, 100);
        parent.setVisible (true);
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, 40, 20);
        button.clicked.connect (&receiver, &Receiver::onClicked);
        button.altClicked.connect (&receiver, &Receiver::onAlt);
        button.commandClicked.connect (&receiver, &Receiver::onCommand);
        button.blinkFinished.connect (&receiver, &Receiver::onBlink);
        button.update (false); // the first frame's tick: later starts animate
    }
    void press (int meanings, int buttons = ModifierKeys::leftButtonModifier)
    {
        button.mouseDown (click (button, button.inputMap.keysFor (Map::Modifiers (meanings), buttons)));
    }

    struct Receiver : QWKSignals::Trackable
    {
        void onClicked (unsigned state, unsigned id) { clicks.push_back ({ state, id }); }
        void onAlt (unsigned id) { alts.push_back (id); }
        void onCommand (unsigned id) { commands.push_back (id); }
        void onBlink (unsigned id) { blinks.push_back (id); }
        std::vector<std::pair<unsigned, unsigned>> clicks;
        std::vector<unsigned> alts, commands, blinks;
    };

    Parent parent;
    QWKTextButton button;
    Receiver receiver;
};
} // namespace

TEST (TextButton, StateCountAndClicksCycleOrReselect)
{
    ButtonRig none (0);
    EXPECT_EQ (none.button.getNumStates(), 1u);
    none.button.setState (1, false);
    EXPECT_EQ (none.button.getCurrentState(), 0u);

    ButtonRig rig (3);
    for (unsigned expected : { 1u, 2u, 0u })
    {
        rig.press (0);
        EXPECT_EQ (rig.button.getCurrentState(), expected);
    }
    ASSERT_EQ (rig.receiver.clicks.size(), 3u);
    EXPECT_EQ (rig.receiver.clicks[2], (std::pair<unsigned, unsigned> { 0u, 7u }));
    EXPECT_EQ (rig.button.getPainter()->editPending().on, false);

    // Without cycling a click re-selects the state and still flashes.
    rig.button.cycleOnClick = false;
    rig.button.setState (1, false);
    auto& flash = rig.button.getPainter()->channel (QWKTextButton::Painter::flashChannel);
    for (int i = 0; i < 10; ++i)
        flash.advance();
    rig.button.update (false);
    EXPECT_FALSE (flash.isRunning());
    rig.press (0);
    EXPECT_EQ (rig.receiver.clicks.back(), (std::pair<unsigned, unsigned> { 1u, 7u }));
    EXPECT_TRUE (flash.isRunning());
    EXPECT_FLOAT_EQ (flash.progress.load(), 0.0f);
}

TEST (TextButton, ModifierClicksAndPopupClicks)
{
    ButtonRig rig (2);
    rig.press (Map::command);
    rig.press (Map::option);
    EXPECT_EQ (rig.receiver.commands, std::vector<unsigned> { 7u });
    EXPECT_EQ (rig.receiver.alts, std::vector<unsigned> { 7u });
    EXPECT_TRUE (rig.receiver.clicks.empty());
    // Two meanings at once are a plain click.
    rig.press (Map::command | Map::option);
    EXPECT_EQ (rig.button.getCurrentState(), 1u);

    // A right click or (macOS) a Control click goes to the parent unchanged.
    rig.press (0, ModifierKeys::rightButtonModifier);
    rig.press (Map::control);
    EXPECT_EQ (rig.parent.downs, 2);
    EXPECT_EQ (rig.button.getCurrentState(), 1u);
    EXPECT_EQ (rig.receiver.clicks.size(), 1u);
}

TEST (TextButton, InertFirstStateLetsClicksThrough)
{
    ButtonRig rig (2);
    rig.button.makeFirstStateInert();
    bool self = true, children = true;
    rig.button.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (rig.parent.getComponentAt (5, 5), &rig.parent);
    rig.button.setState (1, false);
    rig.button.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);
    EXPECT_EQ (rig.parent.getComponentAt (5, 5), &rig.button);
}

TEST (TextButton, KeysReturnTabAndGrave)
{
    ButtonRig rig (2);
    const KeyPress ret (rig.button.inputMap.keyCodeOf (Map::Key::enter));
    EXPECT_TRUE (rig.button.keyPressed (ret));
    EXPECT_EQ (rig.button.getCurrentState(), 1u);

    rig.parent.setEnabled (false);
    EXPECT_FALSE (rig.button.keyPressed (ret));
    EXPECT_EQ (rig.button.getCurrentState(), 1u);
    EXPECT_TRUE (rig.button.keyPressed (KeyPress (rig.button.inputMap.keyCodeOf (Map::Key::tab))));
    EXPECT_TRUE (rig.button.keyPressed (KeyPress ('`', ModifierKeys(), '`')));
    EXPECT_FALSE (rig.button.keyPressed (KeyPress ('a', ModifierKeys(), 'a')));
}

TEST (TextButton, BlinkDipsTo35PercentAndFinishesOnce)
{
    ButtonRig rig (1);
    auto& blink = rig.button.getPainter()->channel (QWKTextButton::Painter::blinkChannel);
    rig.button.blink();
    // 500 ms at 60 frames per second: 30 frames. Record each tick's opacity.
    std::vector<float> opacity;
    int finishedAtTick = -1;
    for (int tick = 0; tick < 40; ++tick)
    {
        const auto before = rig.receiver.blinks.size();
        rig.button.update (false);
        opacity.push_back (rig.button.getPainter()->editPending().blinkOpacity);
        if (rig.receiver.blinks.size() != before && finishedAtTick < 0) finishedAtTick = tick;
        blink.advance();
    }
    // Independent reference: cos^2 (p pi) x 0.65 + 0.35 at p = tick / 30.
    for (int tick : { 0, 7, 15, 22 })
    {
        const long double p = tick / 30.0L, c = std::cos (p * 3.14159265358979323846L);
        EXPECT_NEAR (opacity[(std::size_t) tick], (float) (c * c * 0.65L + 0.35L), 1e-4f) << tick;
    }
    EXPECT_NEAR (opacity[15], 0.35f, 1e-4f);
    EXPECT_EQ (rig.receiver.blinks, std::vector<unsigned> { 7u });
    EXPECT_EQ (finishedAtTick, 31); // the first tick after the 30th frame
    EXPECT_FLOAT_EQ (opacity.back(), 1.0f);
}

TEST (TextButton, FlashPulseCoefficientAndFirstFrame)
{
    // A flash before the first tick completes at once (no pulse).
    QWKTextButton fresh (1, 2);
    fresh.setState (1, true);
    EXPECT_FLOAT_EQ (fresh.getPainter()->channel (QWKTextButton::Painter::flashChannel).progress.load(), 1.0f);

    ButtonRig rig (2);
    auto& flash = rig.button.getPainter()->channel (QWKTextButton::Painter::flashChannel);
    EXPECT_NEAR (flash.coefficient.load(), (float) std::exp (-5.0L / 7.5L), 1e-5f);
    // The pulse: 0 at the ends, 1 at a third.
    EXPECT_NEAR (QWKTextButton::Painter::pulse (0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (QWKTextButton::Painter::pulse (1.0f / 3.0f), 1.0f, 1e-5f);
    EXPECT_NEAR (QWKTextButton::Painter::pulse (1.0f), 0.0f, 1e-5f);
    rig.button.setBounds (0, 0, 25, 16);
    EXPECT_FLOAT_EQ (rig.button.getPainter()->editPending().pulseDepth, 5.0f / 20.0f);
}

namespace
{
std::shared_ptr<const gfx::Image> render (QWKTextButton& button, int w, int h)
{
    button.setBounds (0, 0, w, h);
    button.scaffold->bounds.width = w;
    button.scaffold->bounds.height = h;
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
    surface->canvas()->clear (0);
    button.getPainter()->paint (surface->canvas());
    return surface->makeImageSnapshot();
}
std::uint32_t alphaOf (std::uint32_t argb) { return argb >> 24; }
} // namespace

TEST (TextButton, CheckBoxStyleDrawsA16And5PixelBox)
{
    ButtonRig rig (2);
    rig.button.editRecord().style = QWKTextButton::checkBox;
    rig.button.editRecord().outline = true;
    rig.button.publishRecord();
    rig.button.scaffold->setColour (0x1000205, 0xff000000u);
    const auto image = render (rig.button, 40, 20);
    ASSERT_NE (image, nullptr);
    // C = 16.5, y0 = 1.75: the frame's left edge at x 0.5, its right edge at
    // 17, top at 1.75, bottom at 18.25.
    EXPECT_GT (alphaOf (image->pixel (0, 10)), 0x40u);
    EXPECT_GT (alphaOf (image->pixel (16, 10)), 0x40u);
    EXPECT_EQ (alphaOf (image->pixel (19, 10)), 0u);
    EXPECT_GT (alphaOf (image->pixel (8, 1)), 0x20u);
    EXPECT_GT (alphaOf (image->pixel (8, 18)), 0x20u);
    EXPECT_EQ (alphaOf (image->pixel (8, 10)), 0u); // hollow while off
    EXPECT_EQ (alphaOf (image->pixel (8, 0)), 0u);

    rig.button.scaffold->setColour (0x1006502, 0xff000000u);
    rig.button.setState (1, false);
    const auto on = render (rig.button, 40, 20);
    int ticked = 0;
    for (int y = 3; y < 17; ++y)
        for (int x = 3; x < 15; ++x)
            ticked += alphaOf (on->pixel (x, y)) > 0x80u ? 1 : 0;
    EXPECT_GT (ticked, 4);
}

TEST (TextButton, StylesFillTheirShapesWithTheStateColours)
{
    for (const auto style :
         { QWKTextButton::filledCircle, QWKTextButton::roundedRectangle, QWKTextButton::plainRectangle })
    {
        ButtonRig rig (2);
        rig.button.editRecord().style = style;
        rig.button.publishRecord();
        // State 0 is transparent, state 1 a 0x66 black: the centre shows it.
        EXPECT_EQ (alphaOf (render (rig.button, 20, 20)->pixel (10, 10)), 0u) << style;
        rig.button.setState (1, false);
        const auto image = render (rig.button, 20, 20);
        EXPECT_NEAR ((int) alphaOf (image->pixel (10, 10)), 0x66, 2) << style;
        // The corner is outside only the circle.
        EXPECT_EQ (alphaOf (image->pixel (0, 0)) == 0u, style == QWKTextButton::filledCircle) << style;
    }
}

TEST (TextButton, TextContentIsDrawnInsideAndDimmedWithItsState)
{
    ButtonRig rig (2);
    rig.button.editRecord().style = QWKTextButton::plainRectangle;
    rig.button.publishRecord();
    rig.button.scaffold->setColour (2, 0);
    rig.button.setText ("MM", QWKTextStyle (0, 0xff000000u, 1, 0xff000000u, 0, 16.0f), false);
    const auto count = [] (const std::shared_ptr<const gfx::Image>& image) {
        int n = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                n += alphaOf (image->pixel (x, y)) > 0x60u ? 1 : 0;
        return n;
    };
    const int full = count (render (rig.button, 60, 24));
    EXPECT_GT (full, 20);
    rig.button.setStateOpacity (0, 0.2f);
    EXPECT_EQ (count (render (rig.button, 60, 24)), 0);
}

namespace
{
// The bounding box of the pixels drawn with at least the given alpha.
Rectangle<int> drawnArea (const std::shared_ptr<const gfx::Image>& image, std::uint32_t minAlpha)
{
    Rectangle<int> area;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            if (alphaOf (image->pixel (x, y)) >= minAlpha)
                area = area.isEmpty() ? Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}
} // namespace

// A drawing is centred by the size of its items' union (not their
// position), moved by the content offset, and casts the content's shadow
// only when asked.
TEST (TextButton, DrawingContentIsCentredOffsetAndShadowed)
{
    ButtonRig rig (1);
    rig.button.editRecord().style = QWKTextButton::plainRectangle;
    rig.button.publishRecord();
    rig.button.scaffold->setColour (0, 0); // no fill: only the content shows

    // A 10 x 10 square at (2, 2): the translation centres a union of its
    // size, (15, 5) in 40 x 20, and the item keeps its own offset on top.
    QWDrawingItem square;
    square.path.addRect (gfx::Rect::fromXYWH (2.0f, 2.0f, 10.0f, 10.0f));
    square.fillColour = 0xff000000u;
    square.bounds = { 2.0f, 2.0f, 10.0f, 10.0f };
    auto data = std::make_shared<QWKTextButton::ButtonData>();
    data->drawing = std::make_unique<QWDrawingItemList>();
    data->drawing->items.push_back (square);
    rig.button.setStateData (0, data, false);
    EXPECT_EQ (drawnArea (render (rig.button, 40, 20), 0xF0u), Rectangle<int> (17, 7, 10, 10));

    // At the origin it is centred exactly.
    square.path = gfx::Path();
    square.path.addRect (gfx::Rect::fromXYWH (0.0f, 0.0f, 10.0f, 10.0f));
    square.bounds = { 0.0f, 0.0f, 10.0f, 10.0f };
    data = std::make_shared<QWKTextButton::ButtonData>();
    data->drawing = std::make_unique<QWDrawingItemList>();
    data->drawing->items.push_back (square);
    rig.button.setStateData (0, data, false);
    EXPECT_EQ (drawnArea (render (rig.button, 40, 20), 0xF0u), Rectangle<int> (15, 5, 10, 10));
    EXPECT_EQ (alphaOf (render (rig.button, 40, 20)->pixel (13, 10)), 0u);

    rig.button.editRecord().contentOffsetX = 3;
    rig.button.editRecord().contentOffsetY = -2;
    rig.button.publishRecord();
    EXPECT_EQ (drawnArea (render (rig.button, 40, 20), 0xF0u), Rectangle<int> (18, 3, 10, 10));

    rig.button.editRecord().contentOffsetX = 0;
    rig.button.editRecord().contentOffsetY = 0;
    rig.button.editRecord().shadow = true;
    rig.button.publishRecord();
    const auto shadowed = render (rig.button, 40, 20);
    EXPECT_GT (alphaOf (shadowed->pixel (14, 10)), 0u); // the drop shadow just outside the square
    EXPECT_LT (alphaOf (shadowed->pixel (14, 10)), 0x2Bu + 1u);
    EXPECT_EQ (alphaOf (shadowed->pixel (2, 10)), 0u);
}

// A paragraph is laid out by its owner and drawn centred in the button.
TEST (TextButton, ParagraphContentIsDrawnCentred)
{
    ButtonRig rig (2);
    rig.button.editRecord().style = QWKTextButton::plainRectangle;
    rig.button.publishRecord();
    rig.button.scaffold->setColour (0, 0);
    rig.button.scaffold->setColour (2, 0);

    auto data = std::make_shared<QWKTextButton::ButtonData>();
    data->paragraph = std::make_unique<QWKParagraph>();
    data->paragraph->reset (false);
    data->paragraph->addText ("HH", QWKTextStyle (0, 0xff000000u, 1, 0xff000000u, 0, 14.0f));
    data->paragraph->layout (80.0f);
    rig.button.setStateData (1, data, false);

    // State 0 has no content yet: nothing drawn.
    EXPECT_TRUE (drawnArea (render (rig.button, 80, 30), 0x80u).isEmpty());
    rig.button.setState (1, false);
    const auto area = drawnArea (render (rig.button, 80, 30), 0x80u);
    ASSERT_FALSE (area.isEmpty());
    EXPECT_GT (area.getWidth(), 8);
    EXPECT_NEAR (area.getCentreX(), 40, 2);
    EXPECT_NEAR (area.getCentreY(), 15, 2);
}
