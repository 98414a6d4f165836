// The modal viewer: the dim's alpha (a table, and probed in pixels), Escape
// and the close button, what is a child when, and a content that closes
// the modal from inside its own button's handler.

#include "gui/chrome/QWKModalViewer.h"
#include "gui/framework/QWKColorPalette.h"
#include "tests/gui/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace juce;
using namespace chrome_test;

namespace
{
// A form: one button whose click asks to close the modal; it records the
// keys it is given and writes to itself after its close request.
struct Form : QWKComponent, QWKSignals::Trackable
{
    Form() : button (1, 1)
    {
        setWantsKeyboardFocus (true);
        addAndMakeVisible (button);
        button.setBounds (0, 0, 30, 20);
        button.clicked.connect (this, &Form::onButton);
    }
    ~Form() override { ++*destroyed; }

    void onButton()
    {
        closeRequested.emit();
        // Still inside the click: the form must still exist here.
        handledAfterClose = true;
    }
    bool keyPressed (const KeyPress& key) override
    {
        keys.push_back (key.getKeyCode());
        return takesKeys;
    }

    QWKSignals::Signal<void()> closeRequested;
    QWKTextButton button;
    std::vector<int> keys;
    bool takesKeys = true;
    bool handledAfterClose = false;
    std::shared_ptr<int> destroyed = std::make_shared<int> (0);
};

// The editor's side: its modal pop hides the viewer.
struct Editor : QWKSignals::Trackable
{
    explicit Editor (QWKModalViewer& v) : viewer (v) { viewer.closeSignal.connect (this, &Editor::pop); }
    void pop()
    {
        ++pops;
        viewer.hideModal();
    }
    QWKModalViewer& viewer;
    int pops = 0;
};

const Rectangle<int> editorArea (0, 0, 946, 436);

QWKModalViewer::ModalSettings closableSettings (bool closable)
{
    QWKModalViewer::ModalSettings s;
    s.closable = closable;
    s.settings[0] = 1;
    s.settings[3] = String ("5A1B");
    return s;
}
} // namespace

TEST (ModalViewer, FadeGivesTheAlphaByte)
{
    const std::pair<float, unsigned> rows[] = {
        { 0.925f, 236u }, // 235.875
        { 0.5f, 128u },   // 127.5: ties to even
        { 0.0f, 0u },
        { -0.3f, 0u },
        { 1.0f, 255u },
        { 1.7f, 255u },
        { std::numeric_limits<float>::quiet_NaN(), 0u },
    };
    for (const auto& [fade, alpha] : rows)
        EXPECT_EQ (QWKModalViewer::Painter::alphaByte (fade), alpha) << fade;
}

TEST (ModalViewer, TheDimReplacesWhatLiesBelowInTheDimColour)
{
    QWKModalViewer viewer;
    const std::uint32_t c = viewer.scaffold->getColour (accentDarkColourId);
    EXPECT_FLOAT_EQ (viewer.backgroundPainter->fade.load(), 0.5f);

    viewer.showContent (std::make_shared<Form>(), closableSettings (true), editorArea);
    EXPECT_FLOAT_EQ (viewer.backgroundPainter->fade.load(), 0.925f);
    EXPECT_TRUE (viewer.scaffold->dirty.load());

    // Painted over opaque red, the red is gone: alpha 236 of the dim colour.
    const auto image = paintComponent (viewer, 20, 10, 0xFFFF0000u);
    const std::uint32_t p = image->pixel (7, 5);
    EXPECT_EQ (alphaOf (p), 236u);
    // Premultiplied channels of the dim colour at that alpha.
    for (int shift : { 16, 8, 0 })
    {
        const double expected = ((c >> shift) & 0xFFu) * 236.0 / 255.0;
        EXPECT_NEAR ((double) ((p >> shift) & 0xFFu), expected, 1.0) << shift;
    }
    viewer.hideModal();
}

TEST (ModalViewer, CloseButtonAndEscapeOnlyWhenClosable)
{
    QWKModalViewer viewer;
    Editor editor (viewer);
    auto& dismiss = *viewer.dismissButton;
    EXPECT_EQ (labelOf (dismiss.getPainter()->loadContent().get()), String::charToString (0xE906).toStdString());
    EXPECT_EQ (dismiss.hoverTooltip, "Dismiss");

    // Not closable: no close button, Escape goes to the content.
    auto form = std::make_shared<Form>();
    viewer.showContent (form, closableSettings (false), editorArea);
    EXPECT_TRUE (viewer.showing.load());
    EXPECT_TRUE (viewer.isVisible());
    EXPECT_EQ (viewer.getBounds(), editorArea);
    EXPECT_EQ (form->getBounds(), viewer.getLocalBounds());
    EXPECT_FALSE (dismiss.isVisible());
    EXPECT_EQ (dismiss.getParentComponent(), nullptr);
    const KeyPress escape (KeyPress::escapeKey);
    EXPECT_TRUE (viewer.keyPressed (escape)); // the content's answer
    form->takesKeys = false;
    EXPECT_FALSE (viewer.keyPressed (escape));
    EXPECT_EQ (form->keys, (std::vector<int> { KeyPress::escapeKey, KeyPress::escapeKey }));
    EXPECT_EQ (editor.pops, 0);
    EXPECT_TRUE (viewer.showing.load());
    EXPECT_EQ (viewer.settings.at (3), var ("5A1B"));

    // Closable: the button lies above the content at the top right, Escape
    // asks to close and does not reach the content.
    auto second = std::make_shared<Form>();
    viewer.showContent (second, closableSettings (true), editorArea);
    EXPECT_EQ (viewer.retired.size(), 1u); // the first form waits for release
    ASSERT_EQ (viewer.getNumChildComponents(), 2);
    EXPECT_EQ (viewer.getChildComponent (0), second.get());
    EXPECT_EQ (viewer.getChildComponent (1), &dismiss);
    EXPECT_TRUE (dismiss.isVisible());
    EXPECT_EQ (dismiss.getBounds(), Rectangle<int> (946 - 32, 4, 28, 28));
    EXPECT_TRUE (viewer.keyPressed (escape));
    EXPECT_TRUE (second->keys.empty());
    EXPECT_EQ (editor.pops, 1);
    EXPECT_FALSE (viewer.showing.load());
    EXPECT_FALSE (viewer.isVisible());
    EXPECT_FALSE (viewer.closable);
    EXPECT_TRUE (viewer.settings.empty());
    EXPECT_EQ (viewer.content, nullptr);

    // The close button's click asks to close too.
    viewer.showContent (std::make_shared<Form>(), closableSettings (true), editorArea);
    dismiss.mouseDown (clickOn (dismiss));
    EXPECT_EQ (editor.pops, 2);
    EXPECT_FALSE (viewer.showing.load());
}

TEST (ModalViewer, AContentThatClosesItselfSurvivesItsOwnCallback)
{
    QWKModalViewer viewer;
    Editor editor (viewer);
    auto destroyed = std::make_shared<int> (0);
    std::weak_ptr<Form> watch;
    {
        auto form = std::make_shared<Form>();
        form->destroyed = destroyed;
        // The form asks the editor to pop, as a preset form does.
        form->closeRequested.connect (&editor, &Editor::pop);
        watch = form;
        viewer.showContent (form, closableSettings (false), editorArea);
    }
    ASSERT_FALSE (watch.expired()); // the viewer holds it

    // Its own button closes it; the handler goes on writing to the form.
    auto form = watch.lock();
    QWKTextButton& button = form->button;
    form.reset();
    button.mouseDown (clickOn (button));
    EXPECT_EQ (editor.pops, 1);
    ASSERT_FALSE (watch.expired());
    EXPECT_TRUE (watch.lock()->handledAfterClose);
    EXPECT_EQ (*destroyed, 0);
    EXPECT_EQ (viewer.getNumChildComponents(), 0);

    // Released by the next asynchronous update, once.
    viewer.handleUpdateNowIfNeeded();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (*destroyed, 1);
    EXPECT_TRUE (viewer.retired.empty());
}

TEST (ModalViewerSettings, CompareEntryByEntry)
{
    auto a = closableSettings (true), b = closableSettings (true);
    EXPECT_EQ (a, b);
    b.settings[3] = String ("other");
    EXPECT_NE (a, b);
    b = a;
    b.closable = false;
    EXPECT_NE (a, b);
    b = a;
    b.settings[4] = 0;
    EXPECT_NE (a, b);
}
