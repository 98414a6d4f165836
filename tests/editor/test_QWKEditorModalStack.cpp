// The editor's modal states and their stack, the forms it shows in the
// modal viewer, and the state URL it copies and pastes (under a virtual X
// server; the editor is not shown).

#include "tests/editor/EditorRig.h"
#include "tests/editor/PresetForms.h"

#include "core/version/OstrelVersion.h"
#include "gui/presets/QWKPresetModal.h"
#include "gui/presets/QWKPresetView.h"
#include "params/ParameterConversions.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace juce;
using editor_test::EditorRig;
using editor_test::presetForm;
using editor_test::shownForm;
using State = QWKAudioProcessorEditor::QWKModalState;
using Settings = QWKModalViewer::ModalSettings;

namespace
{

// Spells the path out by hand instead of asking the preset controller. It has to name the same
// file as presetController->userFile(), because the tests write presets here and expect the editor
// to load them.
std::filesystem::path userFile (const EditorRig& rig)
{
    return rig.folders.root / "home" / "Music" / "Morvane" / "MrvUserPresets.json";
}

// Reads in binary mode, so two results can be compared byte for byte to show that a file was left
// alone. A file that cannot be opened reads as an empty string.
std::string readText (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A compressor editor whose user file holds the presets A (a-1, the
// default) and B (b-1).
std::unique_ptr<EditorRig> compressorWithPresets()
{
    // The lambda fills the user file through the processor's own controller. The directories come
    // first, since an ofstream does not create them, and loadPresets comes last so that the
    // controller holds A and B when a test starts.
    return std::make_unique<EditorRig> (MRV0066::product(), MRV0066::editorProduct(),
                                        [] (QWKAudioProcessor& p, QWKUserPrefs&) {
                                            const auto file = p.presetController->userFile();
                                            std::filesystem::create_directories (file.parent_path());
                                            // The stream is a temporary, so it is flushed and
                                            // closed at the end of this statement, before
                                            // loadPresets reads the file. The key "1" in values is
                                            // the ratio's parameter index: A stores 4 and B stores
                                            // 2, and "favorite" holds the default preset's uuid.
                                            std::ofstream (file, std::ios::binary) << R"({"OST1": {
    "favorite": "a-1", "sections": [{"section": "User", "presets": [
    {"name": "A", "uuid": "a-1", "values": {"1": 4}}, {"name": "B", "uuid": "b-1", "values": {"1": 2}}]}]}})";
                                            p.presetController->loadPresets();
                                        });
}

// A click on the form's submit (0) or "Cancel" (1) button.
void click (QWKPresetModal& f, unsigned button) { f.getButtonRow()->buttons.at (button)->clicked.emit (0u, button); }

// Reduces the stack to its states, oldest first. The stack holds what lies beneath the current
// state, not the current state itself: with a form open over the browser it reads none,
// presetBrowser.
std::vector<State> stackStates (const QWKAudioProcessorEditor& e)
{
    std::vector<State> out;
    for (const auto& entry : e.getModalStack())
        out.push_back (entry.state);
    return out;
}

// Finds a parameter by the short code used in state URLs. A parameter may have several codes; the
// first match in index order wins and case counts. An unknown code throws, which fails the test at
// once instead of passing on a wrong index.
unsigned indexOfCode (const ParameterTable& table, const char* code)
{
    for (unsigned i = 0; i < table.size(); ++i)
        for (const char* c : table.descriptor (i).shortCodes)
            if (std::string (c) == code) return i;
    throw std::logic_error (std::string ("no parameter has the code ") + code);
}

float plainOf (QWKAudioProcessor& p, unsigned index) { return p.parameter ((int) index).getPlainValue(); }

} // namespace

TEST (EditorModalStack, AnEqualStateDoesNothingAndPopsWalkTheStackBack)
{
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
    auto& e = rig.e();
    EXPECT_EQ (e.getModalState(), State::none);

    e.setModalState (State::presetBrowser, true, {});
    e.setModalState (State::presetBrowser, true, {});
    // One entry after two calls: the first pushed none, the second found the same state and
    // settings already current and pushed nothing.
    EXPECT_EQ (stackStates (e), std::vector<State> { State::none });

    // Browser, then a form, then another form above it.
    e.requestPresetFormModal (presetForm (0));
    // Kept only to compare identity: an unchanged pointer below shows that asking for the same
    // form again left the existing one in place.
    auto* saveForm = e.getModalViewer().content.get();
    // The same form again: not rebuilt, not pushed.
    e.setModalState (State::presetForm, true, presetForm (0));
    EXPECT_EQ (e.getModalViewer().content.get(), saveForm);
    e.setModalState (State::presetForm, presetForm (3, "a-1"));
    // Going from one form to another does push, because the settings differ although the state is
    // presetForm both times. The save form is therefore the top entry, under the delete form.
    EXPECT_EQ (stackStates (e), (std::vector<State> { State::none, State::presetBrowser, State::presetForm }));
    EXPECT_EQ (e.getModalSettings(), presetForm (3, "a-1"));

    // Zero pops must leave all three entries. The two pops that follow drop the delete form and
    // then the save form, which makes the browser current with only none beneath it, and the
    // viewer gives up its content.
    e.popModalStates (0);
    EXPECT_EQ (e.getModalStack().size(), 3u);
    e.popModalStates (2);
    EXPECT_EQ (e.getModalState(), State::presetBrowser);
    EXPECT_EQ (stackStates (e), std::vector<State> { State::none });
    EXPECT_FALSE (e.getModalViewer().isVisible());
    EXPECT_EQ (e.getModalViewer().content, nullptr);

    // The last entry is none itself, so this pop both returns to none and empties the stack.
    e.popModalState();
    EXPECT_EQ (e.getModalState(), State::none);
    EXPECT_TRUE (e.getModalStack().empty());
    // Popping an empty stack in state none changes nothing.
    e.popModalState();
    EXPECT_EQ (e.getModalState(), State::none);
    EXPECT_TRUE (e.getModalStack().empty());
}

// A stack entry keeps a form's settings, not its component. Going back therefore constructs a new
// form, which the test tells by its address and by the title that belongs to kind 0.
TEST (EditorModalStack, ThePoppedFormIsBuiltAnewFromItsSettings)
{
    auto rig = compressorWithPresets();
    auto& e = rig->e();
    e.requestPresetFormModal (presetForm (0));
    auto& first = shownForm (e);
    e.requestPresetFormModal (presetForm (3, "b-1"));
    // The literal is split before the B because a hex escape takes every hex digit that follows
    // it: written in one piece, \x9cB would be read as a single, too large escape.
    EXPECT_EQ (shownForm (e).getTitle(), String::fromUTF8 ("Delete \xe2\x80\x9c"
                                                           "B\xe2\x80\x9d?"));
    // Cancel pops one state, so the save form beneath becomes current again.
    click (shownForm (e), 1);
    EXPECT_EQ (e.getModalState(), State::presetForm);
    EXPECT_NE (&shownForm (e), &first);
    EXPECT_EQ (shownForm (e).getTitle(), "Create New Preset");
    // Dismiss (closable) pops once.
    e.getModalViewer().dismissButton->clicked.emit (0u, 0u);
    EXPECT_EQ (e.getModalState(), State::none);
}

TEST (EditorModalStack, TheViewerCoversTheWindowAsTheCurrentPaneLeavesIt)
{
    // The expected width for each product with its pane open or closed. The pane accounts for 384
    // pixels in both products: 946 - 562 and 870 - 486.
    struct Case
    {
        const QWKProduct& (*product)();
        const QWKEditorProduct& (*editorProduct)();
        bool open;
        int width;
    };
    const Case cases[] = {
        { &MRV0066::product, &MRV0066::editorProduct, true, 946 },
        { &MRV0066::product, &MRV0066::editorProduct, false, 562 },
        { &MRV0067::product, &MRV0067::editorProduct, true, 870 },
        { &MRV0067::product, &MRV0067::editorProduct, false, 486 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        EditorRig rig (c.product(), c.editorProduct());
        auto& e = rig.e();
        // The pane is set before the form is requested, and the bounds are read straight
        // afterwards with no message loop in between, so the new width must already be in force
        // when the viewer is laid out.
        e.setAdvancedPaneOpen (c.open, false);
        e.requestPresetFormModal (presetForm (0));
        auto& viewer = e.getModalViewer();
        EXPECT_TRUE (viewer.isVisible());
        EXPECT_TRUE (viewer.showing.load());
        EXPECT_EQ (viewer.getBounds(), Rectangle<int> (0, 0, c.width, 436));
        EXPECT_EQ (viewer.content->getBounds(), Rectangle<int> (0, 0, c.width, 436));
        // The button is 28 pixels square and keeps 4 pixels from the top and right edges. At width
        // 946 it starts at 914 and ends at 942.
        EXPECT_EQ (viewer.dismissButton->getBounds(), Rectangle<int> (c.width - 32, 4, 28, 28));
        EXPECT_TRUE (viewer.dismissButton->isVisible());
        EXPECT_FLOAT_EQ (viewer.backgroundPainter->fade.load(), 0.925f);
    }

    // A form that may not be dismissed has no close button and ignores
    // Escape.
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
    auto& e = rig.e();
    auto fixed = presetForm (0);
    fixed.closable = false;
    e.requestPresetFormModal (fixed);
    EXPECT_FALSE (e.getModalViewer().dismissButton->isVisible());
    // False means that the key was not consumed. The closable form below returns true for the same
    // key and is popped by it.
    EXPECT_FALSE (e.getModalViewer().keyPressed (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (e.getModalState(), State::presetForm);
    // closable limits only what the user can do: the editor can still pop such a form from code.
    e.popModalState();
    e.requestPresetFormModal (presetForm (0));
    EXPECT_TRUE (e.getModalViewer().keyPressed (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (e.getModalState(), State::none);
}

TEST (EditorModalStack, TheBrowserCoversTheMainPanelAndAFormCoversEveryControl)
{
    EditorRig rig (MRV0067::product(), MRV0067::editorProduct());
    auto& e = rig.e();
    // The editor's own browser: over the main panel, hidden, never taking
    // the keyboard focus itself.
    auto* browser = dynamic_cast<QWKPresetView*> (e.presetBrowserView.get());
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getParentComponent(), &e.getRootContainer());
    EXPECT_EQ (browser->getBounds(), e.getMainArea().getBounds());
    EXPECT_FALSE (browser->isVisible());
    EXPECT_FALSE (browser->getWantsKeyboardFocus());
    // The browser only emits a signal; the editor keeps the flag. Both directions are checked,
    // since a flag left on would make the editor report an open menu after it had closed.
    browser->mMenuShowing.emit (true);
    EXPECT_TRUE (e.isMenuShowing());
    browser->mMenuShowing.emit (false);
    EXPECT_FALSE (e.isMenuShowing());
    // Collects one flag per control in getControls() order, the same order as the expected vectors
    // below, so that a plain vector comparison checks each control. It reads the painter's pending
    // state, so no frame has to be drawn first.
    const auto covered = [&] {
        std::vector<bool> out;
        for (const auto& control : e.getControls())
            out.push_back (control->getPainter()->getPending().coveredByModal);
        return out;
    };
    std::vector<bool> mainPanel, everything (e.getControls().size(), true), nothing (e.getControls().size(), false);
    // Section 0 is the main panel, the part the browser covers; controls in other sections must
    // stay uncovered while only the browser is open.
    for (const auto& control : e.getControls())
        mainPanel.push_back (control->getDescriptor().section == 0);
    // The product needs controls both inside and outside the main panel. Otherwise the expected
    // flags would equal one of the two uniform vectors, and the checks could not tell the
    // browser's cover from a form's, or from none.
    ASSERT_NE (mainPanel, everything);
    ASSERT_NE (mainPanel, nothing);

    e.setModalState (State::presetBrowser, true, {});
    EXPECT_TRUE (browser->isVisible());
    EXPECT_EQ (covered(), mainPanel);
    // The browser asks; the editor opens the form over it.
    browser->mModalRequested.emit (presetForm (0));
    EXPECT_EQ (e.getModalState(), State::presetForm);
    // The browser is hidden while the form is up but remains on the stack, so the pop below shows
    // it again and narrows the cover back to the main panel.
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (covered(), everything);
    e.popModalState();
    EXPECT_TRUE (browser->isVisible());
    EXPECT_EQ (covered(), mainPanel);
    // Puts the button in its pressed state, so that the final check can see the close request
    // bring it back to 0.
    e.getMainToolbar().button (QWTaskButtonId::presetName).setState (1, false);
    // Its own close button's request takes the editor back.
    browser->mCloseRequested.emit();
    EXPECT_EQ (e.getModalState(), State::none);
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (covered(), nothing);
    EXPECT_EQ (e.getMainToolbar().button (QWTaskButtonId::presetName).getCurrentState(), 0u);
}

TEST (EditorModalStack, ThePresetNameButtonShowsTheBrowserOnTheFilesAsTheyAreNow)
{
    auto rig = compressorWithPresets();
    auto& e = rig->e();
    auto* browser = dynamic_cast<QWKPresetView*> (e.presetBrowserView.get());
    ASSERT_NE (browser, nullptr);
    // Counts rows over all headers, whatever section they belong to. The test compares counts
    // before and after instead of expecting a fixed total, so it does not depend on which other
    // presets are listed.
    const auto rows = [&] {
        std::size_t n = 0;
        for (const auto& header : browser->mContent->mHeaders)
            n += header->mRows.size();
        return n;
    };
    const auto before = rows();
    ASSERT_GT (before, 0u);

    // A preset saved by another instance after this editor opened.
    std::ofstream (userFile (*rig), std::ios::binary)
        << R"({"OST1": {"favorite": "a-1", "sections": [{"section": "User", "presets": [
    {"name": "A", "uuid": "a-1", "values": {"1": 4}}, {"name": "B", "uuid": "b-1", "values": {"1": 2}},
    {"name": "C", "uuid": "c-1", "values": {"1": 3}}]}]}})";
    e.handleTaskButton (QWTaskButtonId::presetName, 1);
    EXPECT_EQ (e.getModalState(), State::presetBrowser);
    EXPECT_TRUE (browser->isVisible());
    // The list is rebuilt once for the burst of reloads, on the next message.
    browser->handleUpdateNowIfNeeded();
    // handleUpdateNowIfNeeded runs the pending rebuild synchronously, as no message loop turns
    // here. The file was rewritten whole with A and B repeated, so the one additional row is C.
    EXPECT_EQ (rows(), before + 1);

    e.handleTaskButton (QWTaskButtonId::presetName, 0);
    EXPECT_EQ (e.getModalState(), State::none);
    EXPECT_FALSE (browser->isVisible());
}

TEST (EditorModalStack, ScriptedSaveUnderAnExistingNameReplacesItAfterConfirming)
{
    auto rig = compressorWithPresets();
    auto& e = rig->e();
    auto& p = rig->p();
    // 3 differs from the ratio stored in A (4) and in B (2), so the value found in the file at the
    // end can only come from this save.
    rig->setPlain (MRV0066Param::kRatio, 3.0f);

    e.setModalState (State::presetBrowser, true, {});
    e.requestPresetFormModal (presetForm (0));
    // The cast is to a reference, so a form of another type throws here and fails the test.
    auto& save = dynamic_cast<QWKPresetSaveModal&> (shownForm (e));
    EXPECT_EQ (save.getStateURL(), String (QWKAudioProcessorEditor::getStateURL (p)));
    save.mNameField->textEditor->setText ("");
    click (save, 0);
    EXPECT_EQ (save.getErrorMessage(), "Preset name is required");
    // A refused submit leaves the form open: none and presetBrowser are still the two entries
    // beneath it.
    EXPECT_EQ (e.getModalStack().size(), 2u);

    save.mNameField->textEditor->setText ("B");
    save.mMakeDefault->component->setState (1, false);
    // Taken before the submit to show that a name already in use writes nothing yet; it only opens
    // the replace form above the save form.
    const auto before = readText (userFile (*rig));
    click (save, 0);
    EXPECT_EQ (stackStates (e), (std::vector<State> { State::none, State::presetBrowser, State::presetForm }));
    EXPECT_EQ (readText (userFile (*rig)), before);

    // Cancel on the replace form goes back to a save form.
    click (shownForm (e), 1);
    EXPECT_EQ (shownForm (e).getTitle(), "Create New Preset");
    // The save form has been built anew, so the name and the default switch must be entered again,
    // and the earlier reference is not used any more.
    auto& again = dynamic_cast<QWKPresetSaveModal&> (shownForm (e));
    again.mNameField->textEditor->setText ("B");
    again.mMakeDefault->component->setState (1, false);
    click (again, 0);
    auto& replace = shownForm (e);
    EXPECT_EQ (replace.getTitle(), String::fromUTF8 ("Replace \xe2\x80\x9c"
                                                     "B\xe2\x80\x9d?"));
    // Confirming leaves both the replace form and the save form beneath it, and ends at the
    // browser instead of the filled-in save form.
    click (replace, 0);
    EXPECT_EQ (e.getModalState(), State::presetBrowser);
    EXPECT_EQ (stackStates (e), std::vector<State> { State::none });

    const auto document = nlohmann::json::parse (readText (userFile (*rig)));
    const auto& presets = document.at ("OST1").at ("sections").at (0).at ("presets");
    // Still two presets: B was overwritten in place, keeping its uuid and its position after A,
    // and no second B was appended.
    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets.at (1).at ("uuid"), "b-1");
    EXPECT_EQ (presets.at (1).at ("url"), QWKAudioProcessorEditor::getStateURL (p));
    EXPECT_EQ (presets.at (1).at ("values").at ("1"), 3.0);
    // The default moved from a-1 to b-1 because the default switch was on. The controller's list
    // in memory must agree with the file, which the next line checks.
    EXPECT_EQ (document.at ("OST1").at ("favorite"), "b-1");
    EXPECT_EQ (p.presetController->mPresets.at (p.presetController->mDefaultIndex).uuid, "b-1");
}

TEST (EditorModalStack, AStaleUuidNeitherEscapesNorChangesTheView)
{
    auto rig = compressorWithPresets();
    auto& e = rig->e();
    auto& store = *rig->p().presetController;
    e.setModalState (State::presetBrowser, true, {});
    // An edit form of a preset that no longer exists cannot be built.
    e.requestPresetFormModal (presetForm (2, "gone"));
    EXPECT_EQ (e.getModalState(), State::presetBrowser);
    // The failed request must leave no entry behind, or a later pop would return to the browser
    // twice.
    EXPECT_EQ (e.getModalStack().size(), 1u);
    EXPECT_EQ (e.getModalViewer().content, nullptr);

    // A kind no form has is ignored.
    e.requestPresetFormModal (presetForm (9));
    EXPECT_EQ (e.getModalState(), State::presetBrowser);

    // The edit form of a preset deleted while a form above it was open is
    // passed over on the way back.
    e.requestPresetFormModal (presetForm (2, "b-1"));
    e.requestPresetFormModal (presetForm (3, "b-1"));
    // Submitting deletes b-1. The next state down is the edit form of that same preset, which can
    // no longer be built, so the walk back goes on to the browser: three entries shrink to one.
    click (shownForm (e), 0);
    EXPECT_FALSE (store.indexOfUuid ("b-1").has_value());
    EXPECT_EQ (e.getModalState(), State::presetBrowser);
    EXPECT_EQ (e.getModalStack().size(), 1u);

    // Reloading a recorded preset that is gone loads nothing.
    ASSERT_TRUE (store.loadPresetByUuid ("a-1"));
    // Moves the ratio away from A's 4, so that reading 4 after the reload proves A's values were
    // applied again even though A was already the loaded preset.
    rig->setPlain (MRV0066Param::kRatio, 9.0f);
    e.timerCallback();
    ASSERT_TRUE (QWKAudioProcessorEditor::reloadLastRecordedPreset (store));
    EXPECT_FLOAT_EQ (plainOf (rig->p(), MRV0066Param::kRatio), 4.0f);
    // With a recorded uuid that matches no preset, the reload must report false and not fall back
    // to another one.
    rig->p().pluginState.setLastPresetRecorded ("gone");
    EXPECT_FALSE (QWKAudioProcessorEditor::reloadLastRecordedPreset (store));
}

TEST (EditorStateURL, CopiesEveryNonDefaultParameterButTheMasterSwitch)
{
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
    auto& p = rig.p();
    const auto& table = p.product().table;
    // The URL starts with the program's version text, so the expected base is built from the same
    // constant and survives a version change.
    const std::string base = "https://www.morvane.com/ostrel/" + std::string (ostrel::versionText);
    // With all parameters at their defaults there is no query part at all, not even a question
    // mark.
    EXPECT_EQ (QWKAudioProcessorEditor::getStateURL (p), base);

    // The master switch is never written.
    rig.setPlain (MRV0066Param::kMasterOnOff, 0.0f);
    EXPECT_EQ (QWKAudioProcessorEditor::getStateURL (p), base);

    // Index order, whatever the order of the changes; %g values.
    rig.setPlain (indexOfCode (table, "th"), -12.5f);
    rig.setPlain (indexOfCode (table, "rat"), 4.0f);
    // The threshold was changed first, yet the ratio comes first, as it has the lower index. The
    // values carry no padding zeros: 4, not 4.000000.
    EXPECT_EQ (QWKAudioProcessorEditor::getStateURL (p), base + "?rat=4&th=-12.5");
}

TEST (EditorStateURL, PastingSetsEveryParameterFromTheText)
{
    EditorRig rig (MRV0066::product(), MRV0066::editorProduct());
    auto& e = rig.e();
    auto& p = rig.p();
    const auto& table = p.product().table;
    const unsigned rat = indexOfCode (table, "rat"), th = indexOfCode (table, "th");
    const float ratDefault = table.descriptor (rat).defaultValue, thDefault = table.descriptor (th).defaultValue;
    // A parameter's range may run downwards, with its start above its end, so the lower and upper
    // limits are sorted out here instead of assumed.
    const float thLow = std::min (rangeStart (table, th), rangeEnd (table, th));
    const float thHigh = std::max (rangeStart (table, th), rangeEnd (table, th));

    struct Case
    {
        const char* text;
        float rat, th;
    };
    // Each row gives the pasted text and the expected ratio and threshold. A repeated name takes
    // its last value (3, then 5, gives 5). A slash separates pairs as & does, and a colon assigns
    // as = does. Names must match exactly, so RAT and %20rat set nothing. Text without a question
    // mark, or with a second one, sets nothing either. In all these rows a parameter that is not
    // set ends at its default, not at its earlier value.
    const Case cases[] = {
        { "x?rat=3&rat=5", 5.0f, thDefault },
        { "x?rat:4/th:-10", 4.0f, -10.0f },
        { "x?rat=3/th:-10", 3.0f, -10.0f },
        { "x?RAT=3", ratDefault, thDefault },
        { "x?%20rat=3", ratDefault, thDefault },
        { "rat=3", ratDefault, thDefault },
        { "x?y?rat=3", ratDefault, thDefault },
        { "", ratDefault, thDefault },
        // Not a number: skipped; out of every float's range: held at the
        // parameter's end.
        { "x?rat=nan&th=-20", ratDefault, -20.0f },
        { "x?th=1e39", ratDefault, thHigh },
        { "x?th=-1e39", ratDefault, thLow },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Sets all three parameters again for each row, so that no result carries over from the
        // row before.
        rig.setPlain (rat, 7.0f);
        rig.setPlain (th, -30.0f);
        rig.setPlain (MRV0066Param::kMasterOnOff, 0.0f);
        e.pasteStateURL (c.text);
        EXPECT_FLOAT_EQ (plainOf (p, rat), c.rat);
        EXPECT_FLOAT_EQ (plainOf (p, th), c.th);
        // Not named: back to its default (on).
        EXPECT_FLOAT_EQ (plainOf (p, MRV0066Param::kMasterOnOff),
                         table.descriptor (MRV0066Param::kMasterOnOff).defaultValue);
    }

    // What a copy gives, a paste sets again.
    rig.setPlain (rat, 2.5f);
    // Both values are short and exact in binary, so the URL's text form loses nothing and the
    // comparison after the paste is fair.
    rig.setPlain (th, -7.5f);
    const auto url = QWKAudioProcessorEditor::getStateURL (p);
    rig.setPlain (rat, 9.0f);
    e.pasteStateURL (url);
    EXPECT_FLOAT_EQ (plainOf (p, rat), 2.5f);
    EXPECT_FLOAT_EQ (plainOf (p, th), -7.5f);
    EXPECT_EQ (QWKAudioProcessorEditor::getStateURL (p), url);
}

TEST (EditorStateURL, APasteIsOneUndoStepThatSelectsTheRecordedPresetAgain)
{
    auto rig = compressorWithPresets();
    auto& e = rig->e();
    auto& p = rig->p();
    auto& store = *p.presetController;
    const auto& table = p.product().table;
    const unsigned rat = indexOfCode (table, "rat"), th = indexOfCode (table, "th");

    ASSERT_TRUE (store.loadPresetByUuid ("b-1"));
    // An edit made after B was loaded. The single undo below must bring back this -20, not B's
    // state before the edit, which shows that only the paste was undone.
    rig->setPlain (th, -20.0f);
    const float ratBefore = plainOf (p, rat), thBefore = plainOf (p, th);
    e.pasteStateURL ("x?rat=6");
    EXPECT_FLOAT_EQ (plainOf (p, rat), 6.0f);
    EXPECT_FLOAT_EQ (plainOf (p, th), table.descriptor (th).defaultValue);

    // Another preset made current without a step of its own.
    store.loadPreset (*store.indexOfUuid ("a-1"), false, false);
    // That load added no step, so the paste is still the newest one. A single undo must restore
    // both parameters and also move the selection from a-1 back to b-1.
    ASSERT_TRUE (p.undoManager.canUndo());
    p.undoManager.undo();
    EXPECT_FLOAT_EQ (plainOf (p, rat), ratBefore);
    EXPECT_FLOAT_EQ (plainOf (p, th), thBefore);
    EXPECT_EQ (store.mPresets.at (store.mCurrentIndex).uuid, "b-1");

    // Redo sets the pasted values and leaves the selection alone.
    store.loadPreset (*store.indexOfUuid ("a-1"), false, false);
    // Loading a-1 again did not discard the redo step. It also set the ratio to 4, so the 6 read
    // below comes from the redo, while a-1 staying current shows that redo does not touch the
    // selection.
    p.undoManager.redo();
    EXPECT_FLOAT_EQ (plainOf (p, rat), 6.0f);
    EXPECT_EQ (store.mPresets.at (store.mCurrentIndex).uuid, "a-1");
}
