// The preset's modified flag as a user meets it: each product with its
// shipped factory presets on a fresh user folder, the editor on screen and
// its timer running. The Default preset opens unmodified (its name upright,
// "Reset to “Default” Preset" unavailable); one step of a control by the
// keyboard modifies it; choosing "Reset to “Default” Preset" in the right-
// click menu makes it unmodified again.

#include "tests/editor/EditorProducts.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/UserInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace test_QWKEditorPresetModified
{

using namespace juce;
using editor_test::EditorRig;
using editor_test::ShownMenu;
using editor_test::UserInput;

namespace
{

struct ModifiedCase : editor_test::ProductCase
{
    const char* presetFolder; // under resources/presets
    unsigned stepped;         // a control of the main area the user steps down
};

const ModifiedCase& compressor()
{
    static const ModifiedCase c { editor_test::compressorCase(), "0066", MRV0066Param::kThreshold };
    return c;
}

const ModifiedCase& softClipper()
{
    static const ModifiedCase c { editor_test::softClipperCase(), "0067", MRV0067Param::kSoftClipDrive };
    return c;
}

const String resetItem = String::fromUTF8 ("Reset to \xe2\x80\x9c"
                                           "Default\xe2\x80\x9d Preset");

class PresetModified : public ::testing::TestWithParam<const ModifiedCase*>
{
protected:
    void SetUp() override
    {
        const auto& c = *GetParam();
        rig = std::make_unique<EditorRig> (c.product(), c.editorProduct(), EditorRig::Setup {},
                                           [&c] (const editor_test::Folders& folders) {
                                               std::filesystem::create_directories (folders.factoryFile().parent_path());
                                               std::filesystem::copy_file (std::filesystem::path (OSTREL_SOURCE_DIR)
                                                                               / "resources/presets" / c.presetFolder
                                                                               / "QWPresets.json",
                                                                           folders.factoryFile());
                                           });
        shown = std::make_unique<editor_test::OnScreen> (rig->e());
        user.emplace (rig->e());
    }

    void TearDown() override
    {
        shown.reset();
        rig.reset();
    }

    // What the user sees of the flag: the preset bar's style and the menu's
    // reset item, the menu opened by a right click on the background.
    struct Seen
    {
        bool italic, resetOffered;
    };

    Seen seen()
    {
        auto& e = rig->e();
        // The timer's tick takes the change; the bar shows it after a short
        // delay.
        e.timerCallback();
        editor_test::pumpUntil ([&] { return ! e.getMainToolbar().deferredRefresh().isPending(); });
        Seen s { e.getMainToolbar().getDisplayedModified(), false };
        user->rightClick (user->inWindow (e.getRootContainer(), { 2.0f, 2.0f }));
        const ShownMenu menu;
        EXPECT_TRUE (menu.isShown());
        const auto* item = menu.find (resetItem);
        EXPECT_NE (item, nullptr) << "no item " << resetItem;
        s.resetOffered = item != nullptr && item->canChoose;
        PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (editor_test::pumpUntil ([&] { return ! e.isMenuShowing(); }));
        EXPECT_EQ (rig->p().presetController->isPresetModified(), s.italic) << "the bar and the store disagree";
        return s;
    }

    std::unique_ptr<EditorRig> rig;
    std::unique_ptr<editor_test::OnScreen> shown;
    std::optional<UserInput> user;
};

} // namespace

INSTANTIATE_TEST_SUITE_P (Editor, PresetModified, ::testing::Values (&compressor(), &softClipper()),
                          editor_test::productCaseName<ModifiedCase>);

TEST_P (PresetModified, TheDefaultPresetOpensUnmodifiedAndFollowsAChangeAndItsReset)
{
    auto& e = rig->e();
    ASSERT_EQ (e.getMainToolbar().getDisplayedName(), "Default");
    {
        SCOPED_TRACE ("fresh");
        const auto s = seen();
        EXPECT_FALSE (s.italic);
        EXPECT_FALSE (s.resetOffered);
    }

    // One step down by the keyboard on a control the click gave the focus
    // to.
    auto& control = *e.getControls()[GetParam()->stepped];
    const float before = control.getParameter().getValue();
    user->click (user->centreOf (control));
    ASSERT_TRUE (control.hasKeyboardFocus (false));
    user->key (KeyPress (KeyPress::downKey));
    ASSERT_NE (control.getParameter().getValue(), before) << "the step changed nothing";
    {
        SCOPED_TRACE ("changed");
        const auto s = seen();
        EXPECT_TRUE (s.italic);
        EXPECT_TRUE (s.resetOffered);
    }

    user->rightClick (user->inWindow (e.getRootContainer(), { 2.0f, 2.0f }));
    ASSERT_TRUE (ShownMenu().choose (resetItem));
    ASSERT_TRUE (editor_test::pumpUntil ([&] { return ! e.isMenuShowing(); }));
    EXPECT_EQ (control.getParameter().getValue(), before);
    {
        SCOPED_TRACE ("reset");
        const auto s = seen();
        EXPECT_FALSE (s.italic);
        EXPECT_FALSE (s.resetOffered);
    }
}

} // namespace test_QWKEditorPresetModified
