// A preset loaded from the preset browser shows the same editor as the same
// preset reached with the < and > arrows: each product with its shipped
// factory presets, the advanced pane closed and open, the editor on screen.
// One editor steps through every preset with the > arrow and keeps the
// frame it composites for each; another loads every preset from the
// browser as a user does (a click on the preset name, a click on the
// preset's row, Escape) and its frames must show every control as the
// first one did: the value texts of the controls the browser covered
// included.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/UserInput.h"

#include "gui/controls/QWKSketchControl.h"
#include "gui/presets/QWKPresetView.h"
#include "tools/screenshots/FrameCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Own namespace: this file is compiled in a batch with its executable's
// other test files, whose file-local names it would otherwise clash with.
namespace test_QWKEditorBrowserLoad
{

using namespace juce;
using editor_test::EditorRig;
using editor_test::UserInput;
using frame_capture::FrameCapture;

namespace
{

struct BrowserCase : editor_test::ProductCase
{
    const char* presetFolder; // under resources/presets
};

const BrowserCase& compressor()
{
    static const BrowserCase c { editor_test::compressorCase(), "0066" };
    return c;
}

const BrowserCase& softClipper()
{
    static const BrowserCase c { editor_test::softClipperCase(), "0067" };
    return c;
}

// One product's editor on screen with its factory presets, at 100 %,
// without hover marks or tooltips (the mouse rests where the user's last
// click was), the pane open or closed.
struct Session
{
    Session (const BrowserCase& c, bool paneOpen)
        : rig (
            c.product(), c.editorProduct(),
            [paneOpen] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
                prefs.uiScale.set (100);
                prefs.darkMode.set (QWKUserPrefs::DarkMode::off);
                prefs.hoverMarkers.set (QWKUserPrefs::HoverMarkers::disabled);
                prefs.tooltips.set (QWKUserPrefs::Tooltips::disabled);
                prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::disabled);
                p.pluginState.setAdvancedPaneOpen (paneOpen);
            },
            [&c] (const editor_test::Folders& folders) {
                std::filesystem::create_directories (folders.factoryFile().parent_path());
                std::filesystem::copy_file (std::filesystem::path (OSTREL_SOURCE_DIR) / "resources/presets"
                                                / c.presetFolder / "QWPresets.json",
                                            folders.factoryFile());
            }),
          capture (std::make_shared<FrameCapture>())
    {
        // The render thread's hook shares the capture, so it stays safe to
        // call after this session.
        rig.e().afterFrame = [shared = capture] { shared->afterFrame(); };
        shown.emplace (rig.e());
        user.emplace (rig.e());
        // The live views come with the editor's first frames (from the
        // seventh on without audio).
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE (frame_capture::drawFrame (e(), *capture, false)) << "no frame";
    }

    ~Session()
    {
        user.reset();
        shown.reset();
    }

    QWKAudioProcessorEditor& e() { return rig.e(); }
    QWKPresetController& store() { return *rig.p().presetController; }

    // The frame once the controls came to rest: two frames in a row the
    // same (a new value glides in over a few frames).
    frame_capture::Screen settled()
    {
        frame_capture::Screen last;
        for (int i = 0; i < 120; ++i)
        {
            EXPECT_TRUE (frame_capture::drawFrame (e(), *capture, true)) << "no frame";
            const bool still = capture->rgba == last.rgba && ! last.rgba.empty();
            last = *capture;
            if (still) break;
        }
        return last;
    }

    void clickTaskButton (QWTaskButtonId id) { user->click (user->centreOf (e().getMainToolbar().button (id))); }

    EditorRig rig;
    std::shared_ptr<FrameCapture> capture;
    std::optional<editor_test::OnScreen> shown;
    std::optional<UserInput> user;
};

// Loads the store's preset `index` as a user does in the browser: opens
// it with a click on the preset name, unfolds the preset's section when
// it is folded, scrolls its row into view with the wheel, clicks the row
// and closes the browser with Escape.
void loadFromBrowser (Session& s, std::uint32_t index)
{
    auto& e = s.e();
    auto& user = *s.user;
    s.clickTaskButton (QWTaskButtonId::presetName);
    ASSERT_EQ (e.getModalState(), QWKAudioProcessorEditor::QWKModalState::presetBrowser);
    auto* view = dynamic_cast<QWKPresetView*> (e.presetBrowserView.get());
    ASSERT_NE (view, nullptr);
    // The list is rebuilt on a later message once the files were read.
    ASSERT_TRUE (editor_test::pumpUntil ([&] { return ! view->isUpdatePending(); }, 200));

    const auto section = s.store().mPresets.at (index).section;
    ASSERT_LT (section, view->mContent->mHeaders.size());
    auto& header = *view->mContent->mHeaders[section];
    const auto findRow = [&]() -> QWKPresetElement* {
        for (auto& row : header.mRows)
            if (row->mPresetIndex == index) return row.get();
        return nullptr;
    };
    auto* row = findRow();
    ASSERT_NE (row, nullptr) << "no row for preset " << index;
    if (! row->isVisible())
    {
        user.click (user.inWindow (header, { (float) header.getWidth() / 2.0f, 10.0f }));
        ASSERT_TRUE (editor_test::pumpUntil ([&] { return findRow() != nullptr && findRow()->isVisible(); }, 50));
        row = findRow();
    }

    // The row's centre must be where the window's hit test finds the row.
    const auto rowUnderItsCentre = [&] {
        auto* hit = e.getComponentAt (user.inWindow (*row, row->getLocalBounds().toFloat().getCentre()));
        return hit == row || row->isParentOf (hit);
    };
    for (int notch = 0; notch < 40 && ! rowUnderItsCentre(); ++notch)
    {
        // A notch up shows what lies above the view, a notch down what lies
        // below it.
        const int top = view->mContent->getLocalPoint (row, Point<int>()).y;
        user.wheel (user.centreOf (view->mViewport), top < view->mViewport.getViewArea().getY() ? 1 : -1);
    }
    ASSERT_TRUE (rowUnderItsCentre()) << "the row of preset " << index << " cannot be reached";

    user.click (user.centreOf (*row));
    ASSERT_EQ (s.store().mCurrentIndex, index) << "the click on the row loaded another preset";
    // The user sees the browser for a while before pressing Escape: the
    // editor takes the new values and draws them under the browser.
    s.settled();
    user.key (KeyPress (KeyPress::escapeKey));
    ASSERT_EQ (e.getModalState(), QWKAudioProcessorEditor::QWKModalState::none) << "Escape did not close the browser";
}

// Pixels of the control's rectangle whose colour differs by more than a
// few levels between the two frames.
int differingPixels (const frame_capture::Screen& a, const frame_capture::Screen& b, Rectangle<int> r)
{
    if (a.width != b.width || a.height != b.height) return r.getWidth() * r.getHeight();
    r = r.getIntersection ({ 0, 0, a.width, a.height });
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto *p = a.at (x, y), *q = b.at (x, y);
            for (int k = 0; k < 3; ++k)
                if (std::abs ((int) p[k] - (int) q[k]) > 8)
                {
                    ++n;
                    break;
                }
        }
    return n;
}

// What a control draws of its own: its bounds, or for the control of a
// live view's handle the rectangle its value is drawn in (the view around
// it moves with the clock: the gain-reduction history scrolls).
Rectangle<int> ownArea (QWKControl& control)
{
    if (auto* sketch = dynamic_cast<QWKSketchControl*> (&control))
    {
        const auto r = sketch->getSketchPainter()->drawRect.load();
        return Rectangle<float> (r.x, r.y, r.width, r.height).getSmallestIntegerContainer();
    }
    return control.getLocalBounds();
}

// The pixels a control's picture may differ by between the two editors: the
// anti-aliased end of a number's value bar (its shown value eases on the
// render thread) lands a fraction of a pixel apart. A value text that is
// missing differs in well over a hundred.
constexpr int tolerance = 12;

// With OSTREL_BROWSER_PICTURES set to a folder, the two frames of a preset
// whose controls differ are written there, to look at what a failure names.
void keep (const frame_capture::Screen& frame, const std::string& name)
{
    const char* folder = std::getenv ("OSTREL_BROWSER_PICTURES");
    if (folder == nullptr) return;
    frame_capture::writePng (
        frame, File (String (folder)).getChildFile (String (name).replaceCharacters (" :&", "___") + ".png"));
}

class BrowserLoad : public ::testing::TestWithParam<const BrowserCase*>
{};

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, BrowserLoad, ::testing::Values (&compressor(), &softClipper()),
                          editor_test::productCaseName<BrowserCase>);

TEST_P (BrowserLoad, EveryFactoryPresetLoadedFromTheBrowserShowsWhatTheArrowsShow)
{
    const auto& c = *GetParam();
    for (const bool paneOpen : { false, true })
    {
        SCOPED_TRACE (paneOpen ? "pane open" : "pane closed");

        // The frames of every preset reached with the > arrow, from the
        // preset after the one the editor opened on, round to that one.
        std::map<std::uint32_t, frame_capture::Screen> reference;
        std::uint32_t count = 0;
        {
            Session arrows (c, paneOpen);
            count = (std::uint32_t) arrows.store().mPresets.size();
            ASSERT_GT (count, 1u);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                arrows.clickTaskButton (QWTaskButtonId::nextPreset);
                ASSERT_TRUE (arrows.store().mHasCurrent);
                reference[arrows.store().mCurrentIndex] = arrows.settled();
            }
            ASSERT_EQ (reference.size(), count) << "the arrows did not reach every preset";
        }

        // Every preset from the browser, each loaded over the one before
        // (the first over the preset the editor opened on, the last one
        // that preset itself).
        Session browser (c, paneOpen);
        const std::uint32_t first = browser.store().mCurrentIndex;
        for (std::uint32_t k = 1; k <= count; ++k)
        {
            const std::uint32_t index = (first + k) % count;
            const auto name = browser.store().mPresets.at (index).name;
            SCOPED_TRACE ("preset " + name.toStdString());
            loadFromBrowser (browser, index);
            if (::testing::Test::HasFatalFailure()) return;
            const auto shownFrame = browser.settled();
            const auto& expected = reference.at (index);
            ASSERT_EQ (shownFrame.width, expected.width);
            ASSERT_EQ (shownFrame.height, expected.height);
            const float scale = (float) shownFrame.width / (float) browser.e().getWidth();
            bool same = true;
            for (const auto& control : browser.e().getControls())
            {
                if (control == nullptr || ! control->isShowing()) continue;
                const auto area = browser.e().getLocalArea (control.get(), ownArea (*control)).toFloat() * scale;
                const int differing = differingPixels (shownFrame, expected, area.getSmallestIntegerContainer());
                same = same && differing <= tolerance;
                EXPECT_LE (differing, tolerance)
                    << "parameter " << control->getParameterIndex() << " (" << control->getDescriptor().name
                    << ") differs from the arrows' frame in " << differing << " pixels";
            }
            if (! same)
            {
                const std::string base = std::string (c.name) + (paneOpen ? " open " : " closed ") + name.toStdString();
                keep (shownFrame, base + " browser");
                keep (expected, base + " arrows");
            }
        }
    }
}

} // namespace test_QWKEditorBrowserLoad
