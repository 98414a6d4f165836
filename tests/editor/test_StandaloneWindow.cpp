// Both products' editors in JUCE's Standalone window, built as the
// Standalone application builds it, on a virtual X server with a window
// manager: the manager's frames and its late configure events are what a
// user's desktop does to the window. Clicks are real X clicks through the
// server's test extension.

#include "editor/QWKAudioProcessorEditor.h"
#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/support/GuiDisplay.h"

#include <juce_audio_utils/juce_audio_utils.h>
// JUCE's Standalone window and the plug-in holder behind it, as the
// Standalone application compiles them.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace juce
{
// a tie to JUCE's internals: docs/developers.md
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

// The product the Standalone window's plug-in holder makes next.
const editor_test::ProductCase* productToMake = nullptr;

} // namespace

// What the Standalone wrapper calls to make its processor, as each product's
// plug-in binary defines it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new juce::QWKAudioProcessor (productToMake->product());
    processor->editorFactory = [] (juce::QWKAudioProcessor& p) -> juce::AudioProcessorEditor* {
        return new juce::QWKAudioProcessorEditor (p, productToMake->editorProduct());
    };
    return processor;
}

namespace
{

using namespace editor_test;
using juce::QWKAudioProcessorEditor;

// JUCE's bar over the editor while the audio input is muted (it is, on a
// first start: the products have inputs and outputs).
// a tie to JUCE's internals: docs/developers.md
constexpr int mutedInputBarHeight = 30;

// Called after each round of the message loop below, while set: a test
// watches what the window shows the window manager whenever the loop has
// nothing left to do.
std::function<void()> afterEachRound;

// How many rounds of 5 ms a condition may take on a loaded two-core machine
// (a minute): the bound only turns what never happens into a failure.
constexpr int patientRounds = 12000;

// Runs the message loop until `done` holds or `rounds` rounds of 5 ms
// passed (which only turns a window that never settles into a failure).
template <typename Done>
bool pumpUntil (Done&& done, int rounds = patientRounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
            if (done()) return true;
        if (afterEachRound) afterEachRound();
        if (done()) return true;
        juce::Thread::sleep (5);
    }
    return done();
}

// Runs the message loop until `holds` has held without a break for `ms`
// milliseconds (what a window manager answers late comes in that time);
// false when it did not within the bound.
template <typename Holds>
bool pumpUntilHeldFor (Holds&& holds, int ms)
{
    auto since = juce::Time::getMillisecondCounter();
    bool held = false;
    return pumpUntil ([&] {
        const auto now = juce::Time::getMillisecondCounter();
        if (! holds())
        {
            held = false;
            return false;
        }
        if (! held) since = now;
        held = true;
        return now - since >= (juce::uint32) ms;
    });
}

// Runs the message loop until c's bounds on screen stayed the same for
// 100 ms; false when they did not settle within the bound.
bool waitForSteadyScreenBounds (juce::Component& c)
{
    auto last = c.getScreenBounds();
    return pumpUntilHeldFor (
        [&] {
            const auto now = c.getScreenBounds();
            const bool same = now == last;
            last = now;
            return same;
        },
        100);
}

// Records the mouse-downs that reach the editor or any component inside it.
struct ClickRecorder : public juce::MouseListener
{
    void mouseDown (const juce::MouseEvent& e) override { hits.add (e.eventComponent); }
    juce::Array<juce::Component*> hits;
};

class StandaloneWindow : public ::testing::TestWithParam<const ProductCase*>
{
protected:
    // The window as the Standalone application makes it. Its size hints
    // (the editor's one size for the window manager) are in place before
    // the window is first shown, and from then on are never found absent
    // whenever the message loop runs out of work (JUCE's own moves and
    // resizes of the window drop them).
    void SetUp() override
    {
        ASSERT_TRUE (manager.running()) << "no window manager (openbox) on the virtual display";
        productToMake = GetParam();
        window = std::make_unique<juce::StandaloneFilterWindow> (
            "Standalone",
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), nullptr,
            false);
        ASSERT_NE (editor(), nullptr);
        ASSERT_NE (window->getPeer(), nullptr);
        window->setVisible (true);
        // Read before the loop runs: the server has the window mapped (or
        // the mapping on its way) and nothing of JUCE's has run since.
        SizeHints hints;
        ASSERT_TRUE (readSizeHints (nativeWindow(), hints)) << "no size hints as the window is shown";
        EXPECT_TRUE (hints.hasMinimum && hints.hasMaximum) << "no size limits as the window is shown";
        afterEachRound = [this] {
            SizeHints now;
            if (window == nullptr || window->getPeer() == nullptr) return;
            if (! readSizeHints (nativeWindow(), now) || ! now.hasMinimum || ! now.hasMaximum) ++roundsWithoutLimits;
        };
        ASSERT_TRUE (pumpUntil ([this] { return editor() != nullptr && editor()->isShowing(); }));
        ASSERT_TRUE (settled()) << "the window never took the editor's size: " << describe();
    }

    void TearDown() override
    {
        afterEachRound = nullptr;
        EXPECT_EQ (roundsWithoutLimits, 0) << "the window was found without its size limits";
        if (window != nullptr) window->pluginHolder->stopPlaying();
        window.reset();
        productToMake = nullptr;
    }

    void* nativeWindow() const { return window->getPeer() != nullptr ? window->getPeer()->getNativeHandle() : nullptr; }

    // The window holds the whole editor and nothing more (the content ends
    // where the editor does), and the server has it at the size JUCE has.
    bool fitsTheEditor()
    {
        auto* e = editor();
        auto* content = window->getContentComponent();
        ServerGeometry g;
        return e != nullptr && content != nullptr && content->getWidth() == e->getRight()
               && content->getHeight() == e->getBottom() && serverGeometry (nativeWindow(), g)
               && g.width == window->getWidth() && g.height == window->getHeight();
    }

    // Runs the message loop until the window fits the editor and has held
    // still for 200 ms (a window manager's answers to a resize come late).
    bool settled()
    {
        auto last = window->getScreenBounds();
        moves = 0;
        return pumpUntilHeldFor (
            [&] {
                const auto now = window->getScreenBounds();
                const bool same = now == last;
                moves += same ? 0 : 1;
                last = now;
                return same && fitsTheEditor();
            },
            200);
    }

    // The window as JUCE and the server have it, for a failure's message.
    std::string describe()
    {
        ServerGeometry g;
        serverGeometry (nativeWindow(), g);
        auto* e = editor();
        auto* content = window->getContentComponent();
        std::string s = "window " + window->getScreenBounds().toString().toStdString() + ", on the server "
                        + std::to_string (g.x) + " " + std::to_string (g.y) + " " + std::to_string (g.width) + " x "
                        + std::to_string (g.height);
        if (content != nullptr) s += ", content " + content->getBounds().toString().toStdString();
        if (e != nullptr) s += ", editor " + e->getBounds().toString().toStdString();
        return s + ", " + std::to_string (moves) + " moves while waiting";
    }

    int moves = 0;

    QWKAudioProcessorEditor* editor() const
    {
        auto* processor = window != nullptr ? window->getAudioProcessor() : nullptr;
        return processor != nullptr ? dynamic_cast<QWKAudioProcessorEditor*> (processor->getActiveEditor()) : nullptr;
    }

    Folders folders;
    WindowManager manager;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    int roundsWithoutLimits = 0;
};

TEST_P (StandaloneWindow, TheEditorSitsBelowTheMutedInputBarAndTakesClicksTenPixelsBelowItsTop)
{
    auto& e = *editor();
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    // The bar is above the editor, and nothing is left empty below it.
    EXPECT_EQ (e.getY(), mutedInputBarHeight);
    EXPECT_EQ (content->getHeight(), e.getBottom());
    EXPECT_EQ (content->getWidth(), e.getWidth());

    ClickRecorder recorder;
    e.addMouseListener (&recorder, true);
    // On a loaded machine the window manager's last move can come late; a
    // user clicks where the window is, so the click waits until the
    // editor's place on screen has held for 100 ms.
    ASSERT_TRUE (waitForSteadyScreenBounds (e));
    // 10 px below the editor's top edge, over the first panel's title (the
    // sidebar's logo there opens the product's web page). The click lands
    // where the X server has the window: JUCE's screen bounds can still
    // point beside it after the window manager moved it (under load, the
    // click then missed the window in one run of two).
    const auto at = window->getLocalPoint (&e, juce::Point<int> (40, 10));
    ASSERT_NE (window->getPeer(), nullptr);
    ASSERT_TRUE (clickInWindow (nativeWindow(), at.x, at.y));
    EXPECT_TRUE (pumpUntil ([&] { return ! recorder.hits.isEmpty(); }))
        << "the click at " << at.x << ", " << at.y << " in the window never reached the editor: " << describe();
    e.removeMouseListener (&recorder);
    for (auto* hit : recorder.hits)
        EXPECT_TRUE (hit == &e || e.isParentOf (hit));
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_P (StandaloneWindow, TogglingTheAdvancedPaneFiftyTimesKeepsUIScaleAndTheWindowSizes)
{
    auto& e = *editor();
    const int uiScale = e.getPreferences().uiScale.get();
    const bool initiallyOpen = e.isAdvancedPaneOpen();
    auto& button = e.getTaskButtons().button (QWTaskButtonId::advancedControls);

    // The window's and the editor's size for each pane state, as first seen.
    std::map<bool, juce::Rectangle<int>> windowSize, editorSize;
    windowSize[initiallyOpen] = window->getLocalBounds();
    editorSize[initiallyOpen] = e.getLocalBounds();

    int wrong = 0;
    for (int toggle = 1; toggle <= 50; ++toggle)
    {
        const bool open = initiallyOpen != (toggle % 2 == 1);
        // A little left or right of the centre in turn: two clicks on one
        // spot within JUCE's double-click time would be one double click.
        // The click lands where the X server shows the button: after a
        // resize the window manager may have moved the window before JUCE
        // hears of it, and JUCE's screen bounds then point beside it (on a
        // loaded machine, clicks get lost so).
        const auto centre = window->getLocalPoint (&button, button.getLocalBounds().getCentre());
        const auto click = [&] {
            return clickInWindow (window->getPeer()->getNativeHandle(), centre.x + (toggle % 2 == 0 ? 10 : -10),
                                  centre.y);
        };
        ASSERT_NE (window->getPeer(), nullptr);
        ASSERT_TRUE (click());
        // Each click reaches the button, also with the pointer resting
        // (events Xlib reads during a round trip do not wait for the next
        // pointer move); the bound only allows for a loaded machine.
        ASSERT_TRUE (pumpUntil ([&] { return e.isAdvancedPaneOpen() == open; })) << "toggle " << toggle;
        // The pointer leaves the button, as a user's hand does: a button
        // shows its tooltip while the pointer rests on it, and a tooltip
        // window under the pointer would take the next synthesised click.
        ASSERT_TRUE (moveInWindow (window->getPeer()->getNativeHandle(), 4, window->getHeight() - 4));
        // The window manager's answers to the resize come in.
        EXPECT_TRUE (settled()) << "toggle " << toggle << ": the window never took the editor's size: " << describe();
        if (! windowSize.count (open))
        {
            windowSize[open] = window->getLocalBounds();
            editorSize[open] = e.getLocalBounds();
        }
        // The window holds the whole editor and nothing more: the content
        // ends where the editor does.
        auto* content = window->getContentComponent();
        const bool fits =
            content != nullptr && content->getWidth() == e.getRight() && content->getHeight() == e.getBottom();
        const bool same = e.getPreferences().uiScale.get() == uiScale && window->getLocalBounds() == windowSize[open]
                          && e.getLocalBounds() == editorSize[open] && fits;
        if (! same)
            ADD_FAILURE() << "toggle " << toggle << ": UIScale " << e.getPreferences().uiScale.get() << ", window "
                          << window->getWidth() << " x " << window->getHeight() << ", editor "
                          << e.getBounds().toString() << (fits ? "" : ", not what the window holds");
        wrong += same ? 0 : 1;
        if (wrong > 3) break;
    }
    ASSERT_TRUE (settled());
    EXPECT_EQ (e.getPreferences().uiScale.get(), uiScale);
    EXPECT_EQ (e.isAdvancedPaneOpen(), initiallyOpen);
    EXPECT_EQ (window->getLocalBounds(), windowSize[initiallyOpen]);
    EXPECT_EQ (e.getLocalBounds(), editorSize[initiallyOpen]);
    // The sizes are the editor's own at its UIScale: the base sizes scaled.
    const auto& product = GetParam()->editorProduct();
    for (const bool open : { false, true })
    {
        const float base = open ? product.openWidth() : product.closedWidth();
        EXPECT_EQ (editorSize[open].getWidth(), (int) std::floor (base * (float) uiScale / 100.0f)) << open;
    }
}

// ---- Sizes a window manager would give the window ------------------------------------

// How a size reaches the window from outside the program.
enum class Resize
{
    pagerRequest, // another client asks the window manager for a size
    managerDrag,  // openbox's own resize: Alt and the right button, dragged
};

struct ResizeCase
{
    const char* name;
    Resize how;
    // The size asked for, or how far the pointer moves.
    int width, height;
};

constexpr ResizeCase resizeCases[] {
    { "a pager asks for 1448 x 900", Resize::pagerRequest, 1448, 900 },
    { "a pager asks for 248 x 1", Resize::pagerRequest, 248, 1 },
    { "openbox's Alt+drag 260 right and 180 down", Resize::managerDrag, 260, 180 },
    { "openbox's Alt+drag 200 left and 150 up", Resize::managerDrag, -200, -150 },
};

class StandaloneWindowSizes : public StandaloneWindow
{
protected:
    // Lets the window manager's answers and the window's own requests come
    // in, until JUCE's window and the server's agree with the editor and
    // hold.
    void settle()
    {
        ServerGeometry g;
        const bool fits = settled();
        serverGeometry (nativeWindow(), g);
        ASSERT_TRUE (fits) << "the server has the window at " << g.width << " x " << g.height << ", JUCE at "
                           << window->getWidth() << " x " << window->getHeight();
    }

    bool resize (const ResizeCase& c)
    {
        ServerGeometry g;
        if (! serverGeometry (nativeWindow(), g)) return false;
        if (c.how == Resize::pagerRequest) return resizeFromOutside (nativeWindow(), c.width, c.height);
        // Inside the window, near its bottom-right corner: openbox moves the
        // nearest corner.
        const int x = g.x + g.width * 7 / 8, y = g.y + g.height * 7 / 8;
        return dragOnScreen (x, y, x + c.width, y + c.height, 3, true);
    }

    // The window shows the editor at its UIScale, filling the window, and
    // tells the window manager that this is its one size.
    void expectTheEditorsSizeFilled (const char* what, int uiScale)
    {
        SCOPED_TRACE (what);
        auto& e = *editor();
        const auto& product = GetParam()->editorProduct();
        const float base = e.isAdvancedPaneOpen() ? product.openWidth() : product.closedWidth();
        EXPECT_EQ (e.getPreferences().uiScale.get(), uiScale);
        // The editor's size at that scale, from the base size (floor, as the
        // size menu sets it).
        const int width = (int) std::floor ((double) base * uiScale / 100.0 + 1.0e-6);
        EXPECT_NEAR (e.getWidth(), width, 1);
        EXPECT_NEAR (e.getHeight(), std::floor ((double) e.getWidth() * product.baseHeight() / base + 1.0e-6), 1);

        // The window holds the editor and nothing more.
        auto* content = window->getContentComponent();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getWidth(), e.getRight());
        EXPECT_EQ (content->getHeight(), e.getBottom());
        ServerGeometry g;
        ASSERT_TRUE (serverGeometry (nativeWindow(), g));
        const auto border = window->getContentComponentBorder();
        const int above = window->getLocalPoint (&e, juce::Point<int>()).y;
        EXPECT_EQ (g.width, e.getWidth() + border.getLeftAndRight()) << "window " << g.width << " x " << g.height;
        EXPECT_EQ (g.height, above + e.getHeight() + border.getBottom()) << "window " << g.width << " x " << g.height;

        // On screen, no part of the window below the bars shows the
        // window's own background: the editor covers it, once it has drawn
        // a frame at the new size.
        const auto background = (unsigned) (window->getBackgroundColour().getARGB() & 0xffffffu);
        int empty = 0, counted = 0;
        const auto covered = [&] {
            ServerGeometry shown;
            const auto pixels = screenPixelsOf (nativeWindow(), shown);
            empty = counted = 0;
            for (int y = above; y < g.height - border.getBottom(); ++y)
                for (int x = border.getLeft(); x < g.width - border.getRight(); ++x)
                {
                    // The part on screen only.
                    const int sx = g.x + x - shown.x, sy = g.y + y - shown.y;
                    if (sx < 0 || sy < 0 || sx >= shown.width || sy >= shown.height) continue;
                    ++counted;
                    empty += pixels[(std::size_t) (sy * shown.width + sx)] == background ? 1 : 0;
                }
            return counted > 0 && empty < counted / 50;
        };
        pumpUntil (covered);
        EXPECT_GT (counted, 0);
        EXPECT_LT (empty, counted / 50) << empty << " of " << counted << " pixels show the window's background";

        // The window manager is told the window's one size, and the
        // editor's proportions within 1 %.
        SizeHints hints;
        ASSERT_TRUE (readSizeHints (nativeWindow(), hints));
        EXPECT_TRUE (hints.hasMinimum && hints.hasMaximum);
        EXPECT_EQ (hints.minWidth, g.width);
        EXPECT_EQ (hints.maxWidth, g.width);
        EXPECT_EQ (hints.minHeight, g.height);
        EXPECT_EQ (hints.maxHeight, g.height);
        EXPECT_TRUE (hints.hasAspect);
        const double aspect = (double) e.getWidth() / e.getHeight();
        EXPECT_NEAR ((double) hints.minAspectX / std::max (1, hints.minAspectY), aspect, 0.01 * aspect);
        EXPECT_NEAR ((double) hints.maxAspectX / std::max (1, hints.maxAspectY), aspect, 0.01 * aspect);
    }
};

TEST_P (StandaloneWindowSizes, AResizeFromOutsideLeavesTheWindowAtTheEditorsSize)
{
    ASSERT_NO_FATAL_FAILURE (settle());
    const int uiScale = editor()->getPreferences().uiScale.get();
    expectTheEditorsSizeFilled ("as opened", uiScale);
    for (const auto& c : resizeCases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (resize (c));
        ASSERT_NO_FATAL_FAILURE (settle());
        expectTheEditorsSizeFilled (c.name, uiScale);
        if (::testing::Test::HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P (Standalone, StandaloneWindowSizes, ::testing::Values (&compressorCase(), &softClipperCase()),
                          productCaseName<ProductCase>);

INSTANTIATE_TEST_SUITE_P (Standalone, StandaloneWindow, ::testing::Values (&compressorCase(), &softClipperCase()),
                          productCaseName<ProductCase>);

} // namespace
