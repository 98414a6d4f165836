// The preset forms: what each kind builds, how each submit changes the
// user file and asks to close, the errors that keep a form open, the
// "Make Default" rules and the Tab order.

#include "tests/gui/presets/BrowserTestSupport.h"

#include "gui/presets/QWKPresetModal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace juce;

namespace
{

const std::filesystem::path kData = OSTREL_FORM_TEST_DATA;

const char* const kUser = R"({"OST1": {"favorite": "a-1", "sections": [{"section": "User", "presets": [
    {"name": "A", "uuid": "a-1", "note": "about A"}, {"name": "B", "uuid": "b-1"}]}]}})";
const char* const kFactory = R"({"OST1": {"sections": [{"section": "Factory", "presets": [
    {"name": "F1", "uuid": "f-1"}, {"name": "F2", "uuid": "f-2"}]}]}})";

const char* const kURL = "https://www.morvane.com/ostrel/3.12.2?rat=4&th=-12.5";

QWKModalViewer::ModalSettings settings (std::initializer_list<std::pair<const int, var>> entries)
{
    QWKModalViewer::ModalSettings s;
    s.settings = entries;
    return s;
}

String quoted (const char* name)
{
    return String::fromUTF8 ("\xe2\x80\x9c") + name + String::fromUTF8 ("\xe2\x80\x9d");
}

class PresetForms : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        open (kUser, kFactory);
    }

    // A form with its two signals recorded.
    std::shared_ptr<QWKPresetModal> make (const QWKModalViewer::ModalSettings& s, float scale = 0.25f)
    {
        auto form = QWKPresetModal::create (store, kURL, s, plainValues (scale));
        if (form != nullptr)
        {
            form->setBounds (0, 0, 562, 436);
            form->requestClose.connect (&recorder, &Recorder::closed);
            form->requestModal.connect (&recorder, &Recorder::modal);
        }
        return form;
    }

    struct Recorder : QWKSignals::Trackable
    {
        void closed (unsigned n) { closes.push_back (n); }
        void modal (QWKModalViewer::ModalSettings s) { modals.push_back (s); }
        std::vector<unsigned> closes;
        std::vector<QWKModalViewer::ModalSettings> modals;
    } recorder;

    String defaultUuid() const { return store->mPresets.at (store->mDefaultIndex).uuid; }
};

QWKTextButton& button (QWKPresetModal& form, std::size_t i) { return *form.getButtonRow()->buttons.at (i); }

void type (QWKTextEditorWithLabel& field, const char* text) { field.textEditor->setText (String::fromUTF8 (text)); }

} // namespace

TEST_F (PresetForms, EachKindBuildsItsTitleButtonsAndFocusChain)
{
    struct Case
    {
        int kind;
        const char* uuid;
        String title;
        const char* submitLabel;
        std::size_t focusChain;
        bool errorLine;
    };
    const Case cases[] = {
        { 0, nullptr, "Create New Preset", "Save", 6, true },
        { 1, "b-1", "Update " + quoted ("B"), "Save", 3, false },
        { 2, "b-1", "Edit " + quoted ("B"), "Save", 5, true },
        { 3, "b-1", "Delete " + quoted ("B") + "?", "Delete", 2, false },
        { 4, "f-1", "Replace " + quoted ("F1") + "?", "Replace", 2, false },
        // A uuid no preset has: the name reads "None".
        { 3, "gone", "Delete " + quoted ("None") + "?", "Delete", 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto s = settings ({ { 0, c.kind } });
        if (c.uuid != nullptr) s.settings[3] = c.uuid;
        if (c.kind == 4) s.settings.insert ({ { 1, "n" }, { 2, "" }, { 4, false } });
        auto form = make (s);
        ASSERT_NE (form, nullptr);
        EXPECT_EQ (form->getTitle(), c.title);
        EXPECT_EQ (form->getFocusChain().size(), c.focusChain);
        // The last two in Tab order are the submit button and "Cancel".
        EXPECT_EQ (form->getFocusChain()[c.focusChain - 2].get(), &button (*form, 0));
        EXPECT_EQ (form->getFocusChain().back().get(), &button (*form, 1));
        EXPECT_EQ (button (*form, 0).getNumStates(), 2u);
        EXPECT_EQ (form->getButtonRow()->getBounds(), Rectangle<int> (0, 0, 166, 40));
        EXPECT_EQ (form->getButtonRow()->buttons[1]->getBounds(), Rectangle<int> (86, 8, 80, 24));
        EXPECT_EQ (form->getRows().back(), form->getButtonRow());
        // Every row is a child, in row order.
        ASSERT_EQ ((std::size_t) form->getNumChildComponents(), form->getRows().size());
        for (std::size_t i = 0; i < form->getRows().size(); ++i)
            EXPECT_EQ (form->getChildComponent ((int) i), form->getRows()[i].get());
        EXPECT_EQ (form->getErrorMessage(), "");
        // No form writes anything by being opened.
        EXPECT_EQ (readFile (userFile()), kUser);
    }
}

TEST_F (PresetForms, CreateRefusesARecordWithoutKindOrUuidAndIgnoresUnknownKinds)
{
    EXPECT_THROW (make (settings ({})), std::runtime_error);
    for (int kind : { 1, 2, 3, 4 })
        EXPECT_THROW (make (settings ({ { 0, kind } })), std::runtime_error) << kind;
    // An Edit form for a preset the store does not have: its note cannot be
    // read.
    EXPECT_THROW (make (settings ({ { 0, 2 }, { 3, "gone" } })), std::runtime_error);
    EXPECT_EQ (make (settings ({ { 0, 5 } })), nullptr);
    EXPECT_EQ (make (settings ({ { 0, -1 } })), nullptr);
}

TEST_F (PresetForms, SaveFormFieldsAndTheURLField)
{
    auto form = make (settings ({ { 0, 0 } }));
    auto& save = dynamic_cast<QWKPresetSaveModal&> (*form);
    const auto& chain = form->getFocusChain();
    EXPECT_EQ (chain[0], save.mNameField->textEditor);
    EXPECT_EQ (chain[1], save.mNoteField->textEditor);
    EXPECT_EQ (chain[2], save.mMakeDefault->component);
    EXPECT_EQ (chain[3], save.mURLField->textEditor);

    EXPECT_EQ (save.mNameField->getBounds().getWidth(), 296);
    EXPECT_EQ (save.mNameField->textEditor->getBounds(), Rectangle<int> (104, 4, 192, 26));
    EXPECT_EQ (save.mMakeDefault->component->getBounds(), Rectangle<int> (108, 4, 192, 26));
    EXPECT_EQ (save.mMakeDefault->component->getCurrentState(), 0u);

    auto& url = *save.mURLField->textEditor;
    EXPECT_EQ (url.getText(), kURL);
    EXPECT_TRUE (url.readOnly);
    EXPECT_TRUE (url.selectAllOnFocus);
    // Typing into the URL field changes nothing.
    url.insertTextAtCaret ("x");
    EXPECT_EQ (url.getText(), kURL);

    // The "?" link floats beside the URL field: no room of its own.
    int floating = 0;
    for (const auto& row : form->getRows())
        if (QWKGenericForm::isFloating (*row)) ++floating;
    EXPECT_EQ (floating, 1);
}

TEST_F (PresetForms, SaveWithoutANameShowsTheErrorAndWritesNothing)
{
    auto form = make (settings ({ { 0, 0 } }));
    auto& save = dynamic_cast<QWKPresetSaveModal&> (*form);

    // By the Save button, and by Return that the name field leaves to the
    // form.
    button (*form, 0).clicked.emit (0u, 0u);
    EXPECT_EQ (form->getErrorMessage(), "Preset name is required");
    EXPECT_FALSE (save.mNameField->textEditor->keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_TRUE (form->keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_EQ (form->getErrorMessage(), "Preset name is required");
    EXPECT_TRUE (recorder.closes.empty());
    EXPECT_TRUE (recorder.modals.empty());
    EXPECT_EQ (readFile (userFile()), kUser);

    // Blanks are characters: such a name is saved.
    type (*save.mNameField, "  ");
    form->trySubmit();
    EXPECT_EQ (recorder.closes, std::vector<unsigned> { 1 });
    EXPECT_TRUE (store->indexOfUuid (store->mPresets.at (2).uuid).has_value());
    EXPECT_EQ (store->mPresets.at (2).name, "  ");
}

TEST_F (PresetForms, SaveUnderAnExistingNameAsksForTheReplaceForm)
{
    struct Case
    {
        const char* name;
        const char* replacedUuid; // null: saved as a new preset
    };
    // Exact and case-sensitive; factory presets count too.
    const Case cases[] = { { "B", "b-1" }, { "F2", "f-2" }, { "b", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recorder.modals.clear();
        recorder.closes.clear();
        auto form = make (settings ({ { 0, 0 } }));
        auto& save = dynamic_cast<QWKPresetSaveModal&> (*form);
        type (*save.mNameField, c.name);
        type (*save.mNoteField, "n1");
        save.mMakeDefault->component->setState (1, false);
        const auto presetsBefore = store->mPresets.size();
        form->trySubmit();
        if (c.replacedUuid == nullptr)
        {
            EXPECT_TRUE (recorder.modals.empty());
            EXPECT_EQ (recorder.closes, std::vector<unsigned> { 1 });
            EXPECT_EQ (store->mPresets.size(), presetsBefore + 1);
            // Saved with "Make Default" on: the new preset is the default.
            EXPECT_EQ (store->mPresets.at (store->mDefaultIndex).name, c.name);
            continue;
        }
        ASSERT_EQ (recorder.modals.size(), 1u);
        EXPECT_TRUE (recorder.closes.empty());
        EXPECT_EQ (recorder.modals[0],
                   (QWKModalViewer::ModalSettings {
                       true, { { 0, 4 }, { 1, c.name }, { 2, "n1" }, { 3, c.replacedUuid }, { 4, true } } }));
        EXPECT_EQ (store->mPresets.size(), presetsBefore);
    }
}

TEST_F (PresetForms, ScriptedSaveThenReplaceRewritesThePresetAndMakesItTheDefault)
{
    writeFile (userFile(), readFile (kData / "save_replace.before.json"));
    store = makeStore();
    auto saveForm = make (settings ({ { 0, 0 } }));
    auto& save = dynamic_cast<QWKPresetSaveModal&> (*saveForm);
    type (*save.mNameField, "B");
    type (*save.mNoteField, "fresh");
    // The switch flips on a click (and on Return while it has the focus).
    EXPECT_TRUE (save.mMakeDefault->component->keyPressed (KeyPress (KeyPress::returnKey)));
    ASSERT_EQ (save.mMakeDefault->component->getCurrentState(), 1u);
    button (*saveForm, 0).clicked.emit (0u, 0u);
    ASSERT_EQ (recorder.modals.size(), 1u);

    // The editor would build the replace form from the record, with the
    // values it captures then.
    auto replaceForm = make (recorder.modals[0]);
    EXPECT_EQ (replaceForm->getTitle(), "Replace " + quoted ("B") + "?");
    EXPECT_TRUE (button (*replaceForm, 0).keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_EQ (recorder.closes, std::vector<unsigned> { 2 });
    EXPECT_EQ (replaceForm->getErrorMessage(), "");
    EXPECT_EQ (readFile (userFile()), readFile (kData / "save_replace.after.json"));
    EXPECT_EQ (defaultUuid(), "b-1");
}

TEST_F (PresetForms, CancelClosesOneLevelAndLeavesTheFileAlone)
{
    auto form = make (settings ({ { 0, 4 }, { 1, "B" }, { 2, "" }, { 3, "b-1" }, { 4, true } }));
    // Return on the focused "Cancel" is a click on it.
    EXPECT_TRUE (button (*form, 1).keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_EQ (recorder.closes, std::vector<unsigned> { 1 });
    EXPECT_EQ (readFile (userFile()), kUser);
}

TEST_F (PresetForms, EditRenamesAndMovesTheDefault)
{
    // The default preset's form shows the switch on; another's off.
    auto editB = make (settings ({ { 0, 2 }, { 3, "b-1" } }));
    EXPECT_EQ (dynamic_cast<QWKPresetEditModal&> (*editB).mMakeDefault->component->getCurrentState(), 0u);

    auto editA = make (settings ({ { 0, 2 }, { 3, "a-1" } }));
    auto& a = dynamic_cast<QWKPresetEditModal&> (*editA);
    EXPECT_EQ (a.mNameField->textEditor->getText(), "A");
    EXPECT_EQ (a.mNoteField->textEditor->getText(), "about A");
    ASSERT_EQ (a.mMakeDefault->component->getCurrentState(), 1u);

    // An empty name is refused; another preset's name is allowed.
    type (*a.mNameField, "");
    editA->trySubmit();
    EXPECT_EQ (editA->getErrorMessage(), "Preset name is required");
    EXPECT_TRUE (recorder.closes.empty());
    type (*a.mNameField, "B");
    type (*a.mNoteField, "renamed");
    // Switching Default off on the default hands it to the first factory
    // preset.
    a.mMakeDefault->component->setState (0, false);
    editA->trySubmit();
    EXPECT_EQ (recorder.closes, std::vector<unsigned> { 1 });
    EXPECT_EQ (store->getPresetName ("a-1"), "B");
    EXPECT_EQ (store->getPresetNote ("a-1"), "renamed");
    EXPECT_EQ (defaultUuid(), "f-1");

    // Off on a preset that is not the default leaves the default alone.
    auto again = make (settings ({ { 0, 2 }, { 3, "b-1" } }));
    again->trySubmit();
    EXPECT_EQ (defaultUuid(), "f-1");
}

TEST_F (PresetForms, WithoutFactoryPresetsTheDefaultGoesToTheFirstPreset)
{
    std::filesystem::remove (factoryFile());
    writeFile (userFile(), R"({"OST1": {"favorite": "b-1", "sections": [{"section": "User", "presets": [
        {"name": "A", "uuid": "a-1"}, {"name": "B", "uuid": "b-1"}]}]}})");
    store = makeStore();
    ASSERT_EQ (defaultUuid(), "b-1");
    auto edit = make (settings ({ { 0, 2 }, { 3, "b-1" } }));
    dynamic_cast<QWKPresetEditModal&> (*edit).mMakeDefault->component->setState (0, false);
    edit->trySubmit();
    EXPECT_EQ (recorder.closes, std::vector<unsigned> { 1 });
    EXPECT_EQ (defaultUuid(), "a-1");
}

TEST_F (PresetForms, UpdateAndDeleteActOnTheirPreset)
{
    auto update = make (settings ({ { 0, 1 }, { 3, "b-1" } }), 0.5f);
    // The share text: the first line with its line break, then the
    // product's name and the closing phrase, each followed by one blank.
    EXPECT_EQ (update->getShareTextString(),
               "Copy and paste this URL into any\nOstrel to instantly set all controls to this preset. ");
    update->trySubmit();
    EXPECT_EQ (recorder.closes, std::vector<unsigned> { 1 });
    // The preset now carries the form's URL.
    EXPECT_NE (readFile (userFile()).find (kURL), std::string::npos);
    EXPECT_TRUE (store->indexOfUuid ("b-1").has_value());

    auto remove = make (settings ({ { 0, 3 }, { 3, "a-1" } }));
    remove->trySubmit();
    EXPECT_FALSE (store->indexOfUuid ("a-1").has_value());
    // A preset that is gone meanwhile: nothing deleted, the form closes.
    remove->trySubmit();
    EXPECT_EQ (recorder.closes, (std::vector<unsigned> { 1, 1, 1 }));
    EXPECT_EQ (store->mPresets.size(), 3u);
}

TEST_F (PresetForms, AFailedSubmitStaysOpenAndSaysWhy)
{
    // A record that lost its note: nothing is written, the form says why.
    auto replace = make (settings ({ { 0, 4 }, { 1, "B" }, { 3, "b-1" }, { 4, true } }));
    replace->trySubmit();
    EXPECT_EQ (replace->getErrorMessage(), "MRVChecked: value not valid");
    // And without "Make Default": refused before the replacement is written.
    auto noDefault = make (settings ({ { 0, 4 }, { 1, "B" }, { 2, "" }, { 3, "b-1" } }));
    noDefault->trySubmit();
    EXPECT_FALSE (noDefault->getErrorMessage().empty());
    EXPECT_EQ (readFile (userFile()), kUser);

    // The user file cannot be written (a folder stands in its place): the
    // store's reason is shown and the form does not close.
    std::filesystem::remove (userFile());
    std::filesystem::create_directories (userFile());
    auto save = make (settings ({ { 0, 0 } }));
    type (*dynamic_cast<QWKPresetSaveModal&> (*save).mNameField, "New");
    save->trySubmit();
    EXPECT_FALSE (save->getErrorMessage().empty());
    auto update = make (settings ({ { 0, 1 }, { 3, "b-1" } }));
    update->trySubmit();
    EXPECT_FALSE (update->getErrorMessage().empty());
    // The form without an error line of its own gets one, above its buttons.
    EXPECT_EQ (update->getRows().back(), update->getButtonRow());
    EXPECT_EQ ((std::size_t) update->getNumChildComponents(), update->getRows().size());
    EXPECT_TRUE (recorder.closes.empty());
}

TEST_F (PresetForms, TabWrapsAroundTheFocusChainAndSkipsTheLink)
{
    auto form = make (settings ({ { 0, 0 } }));
    const auto& chain = form->getFocusChain();
    auto traverser = form->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (form.get()), chain.front().get());
    EXPECT_EQ (traverser->getNextComponent (chain.back().get()), chain.front().get());
    EXPECT_EQ (traverser->getPreviousComponent (chain.front().get()), chain.back().get());
    EXPECT_EQ (traverser->getNextComponent (chain[1].get()), chain[2].get());
    EXPECT_EQ (traverser->getPreviousComponent (chain[2].get()), chain[1].get());
    // From outside the chain (the link): to the first, or back to the last.
    Component outside;
    EXPECT_EQ (traverser->getNextComponent (&outside), chain.front().get());
    EXPECT_EQ (traverser->getPreviousComponent (&outside), chain.back().get());
    const auto all = traverser->getAllComponents (form.get());
    ASSERT_EQ (all.size(), chain.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ (all[i], chain[i].get());

    // An empty chain stays where it is.
    std::vector<std::shared_ptr<Component>> empty;
    QWKPresetModal::PresetKeyboardFocusTraverser none (&empty);
    EXPECT_EQ (none.getDefaultComponent (form.get()), nullptr);
    EXPECT_EQ (none.getNextComponent (&outside), &outside);
    EXPECT_EQ (none.getPreviousComponent (&outside), &outside);
}
