// The chrome's buttons as a user meets them, the editor on screen: clicks
// through the window's peer on the preset name, Escape through the window's
// key handling, and the Advanced Controls button's attention blink read from
// the pixels the window shows.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/UserInput.h"
#include "tools/screenshots/FrameCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace test_QWKEditorTaskButtonClicks
{

using namespace juce;
using editor_test::EditorRig;
using editor_test::ProductCase;
using editor_test::UserInput;

namespace
{

class TaskButtonClicks : public ::testing::TestWithParam<const ProductCase*>
{
protected:
    void SetUp() override
    {
        const auto& c = *GetParam();
        rig = std::make_unique<EditorRig> (c.product(), c.editorProduct());
        e().stopTimer(); // the test ticks
        e().afterFrame = [this] { capture.afterFrame(); };
        shown.emplace (e());
        user.emplace (e());
    }

    void TearDown() override
    {
        user.reset();
        shown.reset();
        rig.reset();
    }

    QWKAudioProcessorEditor& e() { return rig->e(); }

    // ---- The window's pixels --------------------------------------------------------

    struct Region
    {
        int x, y, width, height;
    };

    // The rectangle's pixels (rows top-down) on screen after one more tick
    // as the timer would give it. An idle editor draws no frame at all: when
    // ten ticks (half a second) pass without one, the screen still shows
    // the last frame's pixels, and those are returned. `full` asks for a
    // whole frame whatever changed (for a first picture). `patient` waits
    // up to 400 ms for each frame before the next tick, three ticks at
    // most: on a loaded machine a frame may take longer than a tick, and a
    // tick without a frame moves an animation on unseen (a blink, 30 ticks
    // long, then passed between two frames).
    std::vector<std::uint8_t> frame (Region region, bool full = false, bool patient = false)
    {
        const frame_capture::Ticks ticks { .most = full ? 1200 : patient ? 3 : 10,
                                           .wait = std::chrono::milliseconds (patient ? 400 : 50),
                                           .fullFrame = full };
        if (frame_capture::drawFrame (e(), capture, true, ticks))
            return lastRead = capture.crop (region.x, region.y, region.width, region.height);
        if (full) ADD_FAILURE() << "no frame drawn";
        return lastRead;
    }

    Region regionOf (Component& c)
    {
        const auto r = e().getLocalArea (&c, c.getLocalBounds());
        return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    // Pixels whose colour moved by more than a few levels.
    static int differing (const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        if (a.size() != b.size()) return (int) std::max (a.size(), b.size()) / 4;
        int n = 0;
        for (std::size_t i = 0; i + 3 < a.size(); i += 4)
            for (std::size_t k = 0; k < 3; ++k)
                if (std::abs ((int) a[i + k] - (int) b[i + k]) > 8)
                {
                    ++n;
                    break;
                }
        return n;
    }

    std::unique_ptr<EditorRig> rig;
    std::optional<editor_test::OnScreen> shown;
    std::optional<UserInput> user;
    frame_capture::FrameCapture capture;
    std::vector<std::uint8_t> lastRead;
};

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, TaskButtonClicks,
                          ::testing::Values (&editor_test::compressorCase(), &editor_test::softClipperCase()),
                          editor_test::productCaseName<ProductCase>);

TEST_P (TaskButtonClicks, AClickOnThePresetNameOpensTheBrowserAndAClickOrEscapeClosesIt)
{
    auto& name = e().getMainToolbar().button (QWTaskButtonId::presetName);
    auto& browser = *e().presetBrowserView;
    const auto isOpen = [&] {
        const bool open = e().getModalState() == QWKAudioProcessorEditor::QWKModalState::presetBrowser;
        EXPECT_EQ (browser.isShowing(), open) << "the browser and the modal state disagree";
        EXPECT_EQ (name.getCurrentState(), open ? 1u : 0u) << "the name is not lit exactly while the browser is open";
        return open;
    };
    ASSERT_FALSE (isOpen());

    user->click (user->centreOf (name));
    EXPECT_TRUE (isOpen()) << "a click on the name did not open the browser";
    user->click (user->centreOf (name));
    EXPECT_FALSE (isOpen()) << "a second click did not close it";

    // Escape, once the browser has taken the keyboard (it does so when its
    // list is built, after it opened).
    user->click (user->centreOf (name));
    ASSERT_TRUE (isOpen());
    editor_test::pumpUntil ([&] { return browser.hasKeyboardFocus (true); }, 50);
    user->key (KeyPress (KeyPress::escapeKey));
    EXPECT_FALSE (isOpen()) << "Escape did not close it";

    // With the browser open the user clicks a control of the sidebar, which
    // takes the keyboard: the first Escape leaves the control, the next
    // closes the browser.
    user->click (user->centreOf (name));
    ASSERT_TRUE (isOpen());
    editor_test::pumpUntil ([&] { return browser.hasKeyboardFocus (true); }, 50);
    QWKControl* sidebar = nullptr;
    for (const auto& control : e().getControls())
        if (control->getDescriptor().section == 1 && control->isShowing() && control->isEnabled())
        {
            sidebar = control.get();
            break;
        }
    ASSERT_NE (sidebar, nullptr);
    user->click (user->centreOf (*sidebar));
    ASSERT_TRUE (sidebar->hasKeyboardFocus (false));
    user->key (KeyPress (KeyPress::escapeKey));
    EXPECT_FALSE (sidebar->hasKeyboardFocus (false));
    user->key (KeyPress (KeyPress::escapeKey));
    EXPECT_FALSE (isOpen()) << "Escape did not close it once the control let the keyboard go";
}

TEST_P (TaskButtonClicks, TheAdvancedButtonBlinksWhenAValueOnTheClosedPaneChanges)
{
    const auto& c = *GetParam();
    auto& button = e().getTaskButtons().button (QWTaskButtonId::advancedControls);
    const auto hq = c.hqMode;
    const unsigned mainControl = c.mainControl;

    struct Row
    {
        const char* what;
        bool paneOpen;
        unsigned parameter;
        bool sameValue;
        bool blinks;
    };
    const Row rows[] = {
        { "a pane value, pane closed", false, hq, false, true },
        { "the same pane value again", false, hq, true, false },
        { "a main-area value", false, mainControl, false, false },
        { "a pane value, pane open", true, hq, false, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        if (r.paneOpen != e().isAdvancedPaneOpen()) user->click (user->centreOf (button));
        ASSERT_EQ (e().isAdvancedPaneOpen(), r.paneOpen);
        // The button at rest: the same pixels two frames in a row (a click
        // on it has its own short flash). Both are whole frames drawn for
        // the reading: a tick that drew nothing would only say that no frame
        // was ready in time, which a loaded machine takes for rest while the
        // pane still slides open.
        const auto region = regionOf (button);
        auto rest = frame (region, true);
        for (int i = 0; i < 120; ++i)
        {
            auto next = frame (region, true);
            const bool still = next == rest;
            rest = std::move (next);
            if (still) break;
        }
        ASSERT_FALSE (rest.empty());

        auto& parameter = rig->p().parameter ((int) r.parameter);
        if (! r.sameValue) parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 1.0f : 0.0f);
        else parameter.setValueNotifyingHost (parameter.getValue());

        // A blink dims the glyph and brings it back within half a second
        // (30 frames); one that never came would have shown within a few.
        int most = 0;
        std::vector<std::uint8_t> last;
        for (int i = 0; i < (r.blinks ? 36 : 8); ++i)
        {
            last = frame (region, false, r.blinks);
            most = std::max (most, differing (rest, last));
        }
        if (r.blinks)
            EXPECT_GT (most, 20) << "the button did not blink";
        else
            EXPECT_EQ (most, 0) << "the button changed";
        EXPECT_EQ (differing (rest, last), 0) << "the button did not come back to rest";
    }
}

} // namespace test_QWKEditorTaskButtonClicks
