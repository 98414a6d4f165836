/*
 * Builds and runs the five preset forms: save, update, edit, delete and replace. create picks the
 * form by the kind setting, lets it build its rows and passes those to setComponents; building
 * also fills mFocusChain, which Tab walks. The submit button and the Return key both lead to
 * trySubmit, which runs the form's submit and turns an exception into an error line. A submit
 * writes through the store and then emits requestClose, while a failed write leaves the form open.
 * When the name of a new preset is taken, the save form emits requestModal with the settings for a
 * replace form instead.
 */
#include "gui/presets/QWKPresetModal.h"

#include "core/utils/MRVChecked.h"
#include "core/utils/QWKTextHelpers.h"
#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKTypefaces.h"

#include <algorithm>
#include <stdexcept>

namespace juce
{

namespace
{

// JUCE's text-editor background colour id, which the field's painter reads.
constexpr std::int32_t textEditorBackgroundId = 0x1000200;

// The text field's geometry inside its row.
constexpr int fieldX = 104, fieldY = 4, fieldWidth = 192, fieldHeight = 26, rowHeight = 34;

int key (QWKPresetFormKey k) { return (int) k; }

// The MRVChecked error, as every missing required value raises it.
[[noreturn]] void raiseMissing()
{
    (void) MRVChecked<int>().value();
    // Keeps the promise of [[noreturn]]: control must not run off the end of this function.
    throw std::logic_error ("unreachable");
}

// State 1 means on, matching the edit form, which sets 1 for the preset that is the default.
bool switchIsOn (const QWKComponentWithLabel<QWKTextButton>& row) { return row.component->getCurrentState() == 1; }

} // namespace

// ---- Focus traverser -------------------------------------------------------------------

Component* QWKPresetModal::PresetKeyboardFocusTraverser::getDefaultComponent (Component*)
{
    // The argument plays no part: focus starts at the control the form created first, which is the
    // name field in the save form.
    return focusChain->empty() ? nullptr : focusChain->front().get();
}

Component* QWKPresetModal::PresetKeyboardFocusTraverser::getNextComponent (Component* current)
{
    const auto& chain = *focusChain;
    if (chain.empty()) return current;
    const auto it = std::find_if (chain.begin(), chain.end(), [current] (const auto& c) { return c.get() == current; });
    // The last control wraps to the first, and a component outside the chain also leads there. The
    // save form's chain is name, notes, switch, URL, Save, Cancel, so Tab on Cancel returns to the
    // name.
    if (it == chain.end() || std::next (it) == chain.end()) return chain.front().get();
    return std::next (it)->get();
}

Component* QWKPresetModal::PresetKeyboardFocusTraverser::getPreviousComponent (Component* current)
{
    const auto& chain = *focusChain;
    // With an empty chain focus stays where it is; front and back need at least one element.
    if (chain.empty()) return current;
    const auto it = std::find_if (chain.begin(), chain.end(), [current] (const auto& c) { return c.get() == current; });
    // The mirror case: the first control and an unknown one both lead to the last. begin is tested
    // here because std::prev must not step before it.
    if (it == chain.end() || it == chain.begin()) return chain.back().get();
    return std::prev (it)->get();
}

std::vector<Component*> QWKPresetModal::PresetKeyboardFocusTraverser::getAllComponents (Component*)
{
    std::vector<Component*> out;
    for (const auto& c : *focusChain)
        out.push_back (c.get());
    return out;
}

// ---- The form -----------------------------------------------------------------------------

QWKPresetModal::QWKPresetModal (std::shared_ptr<QWKPresetController> store, String stateURL, ModalSettings settings,
                                std::vector<float> values)
    : mController (std::move (store)), mValues (std::move (values)), mStateURL (std::move (stateURL)),
      mSettings (std::move (settings))
{
    goldenVertical = true;
    // Tab and Shift+Tab stay inside the form.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

QWKPresetModal::~QWKPresetModal() = default;

std::shared_ptr<QWKPresetModal> QWKPresetModal::create (std::shared_ptr<QWKPresetController> store, String stateURL,
                                                        const ModalSettings& settings, std::vector<float> values)
{
    const auto kindEntry = settings.settings.find (key (QWKPresetFormKey::kind));
    // A missing kind throws, whereas a kind the switch below does not know returns an empty
    // pointer, which the caller has to test for.
    if (kindEntry == settings.settings.end()) raiseMissing();

    // Moves the store, URL and values into the form, so it may run only once per call. Each case
    // of the switch returns straight away, which keeps to that.
    auto make = [&]<typename Form>() {
        auto form = std::make_shared<Form> (std::move (store), std::move (stateURL), settings, std::move (values));
        // Fills mRows, so it has to come before setComponents. The forms that name an existing
        // preset throw here when the uuid setting is missing, and the exception leaves create.
        form->build();
        form->setComponents (form->mRows);
        return std::shared_ptr<QWKPresetModal> (form);
    };

    switch ((int) kindEntry->second)
    {
        case (int) QWKPresetFormKind::save: return make.template operator()<QWKPresetSaveModal>();
        case (int) QWKPresetFormKind::update: return make.template operator()<QWKPresetUpdateModal>();
        case (int) QWKPresetFormKind::edit: return make.template operator()<QWKPresetEditModal>();
        case (int) QWKPresetFormKind::remove: return make.template operator()<QWKPresetDeleteModal>();
        case (int) QWKPresetFormKind::replace: return make.template operator()<QWKPresetReplaceModal>();
        default: return {};
    }
}

std::unique_ptr<ComponentTraverser> QWKPresetModal::createKeyboardFocusTraverser()
{
    // The traverser works on the form's own chain through a pointer, so it sees controls added
    // later and must not be used after the form is gone.
    return std::make_unique<PresetKeyboardFocusTraverser> (&mFocusChain);
}

bool QWKPresetModal::keyPressed (const KeyPress& key)
{
    // Other keys are left to the caller. Return counts as handled even when the submit fails,
    // since the error line is then the answer.
    if (key.getKeyCode() != KeyPress::returnKey) return false;
    trySubmit();
    return true;
}

// Writes nothing, but sends the same code 1 as a finished save, update, edit or delete.
void QWKPresetModal::cancel() { requestClose.emit (1); }

void QWKPresetModal::trySubmit()
{
    // A missing setting throws out of submit, and so may other calls in it. Both handlers keep the
    // form open with a message; the second takes whatever is not a std::exception and so has no
    // text of its own.
    try
    {
        submit();
    }
    catch (const std::exception& e)
    {
        showError (e.what());
    }
    catch (...)
    {
        showError ("The preset could not be changed.");
    }
}

void QWKPresetModal::buttonClicked (unsigned, unsigned id)
{
    // The ids come from addButtonRow: 0 is the submit button, 1 is Cancel.
    if (id == 0)
        trySubmit();
    else
        cancel();
}

std::optional<std::string> QWKPresetModal::getSetting (int k) const
{
    const auto entry = mSettings.settings.find (k);
    // Absent and empty differ: an absent key gives nullopt, an empty text gives an empty string.
    // requireSetting rejects only the first, so an empty note can still reach the replace form.
    if (entry == mSettings.settings.end()) return std::nullopt;
    return entry->second.toString().toStdString();
}

std::string QWKPresetModal::requireSetting (QWKPresetFormKey k) const
{
    auto value = getSetting (key (k));
    if (! value) raiseMissing();
    return *value;
}

String QWKPresetModal::getTargetPresetName() const
{
    return mController->getPresetName (String (requireSetting (QWKPresetFormKey::uuid)));
}

// The position holds only for the list as it is now. The forms therefore keep the uuid and look
// the index up when they need it, since a write can change the list.
std::optional<std::uint32_t> QWKPresetModal::indexOf (const String& uuid) const
{
    const auto& presets = mController->mPresets;
    for (std::uint32_t i = 0; i < presets.size(); ++i)
        if (presets[i].uuid == uuid) return i;
    return std::nullopt;
}

// Returns its argument so that a submit can report and stop in one line. The store's own message
// is preferred; the general text stands in when that is empty.
bool QWKPresetModal::checkEdit (bool succeeded)
{
    if (! succeeded)
        showError (mController->lastError().empty() ? std::string ("The preset file could not be written.")
                                                    : mController->lastError());
    return succeeded;
}

bool QWKPresetModal::applyMakeDefault (const String& uuid, bool on)
{
    // A preset that is not in the list has nothing to mark, which counts as success and lets the
    // form close.
    const auto index = indexOf (uuid);
    if (! index) return true;
    if (on) return mController->setFavorite (*index);
    // Switching off matters only for the preset that is the default now; for others the default
    // stays untouched.
    if (*index != mController->mDefaultIndex) return true;
    // Some preset has to take over as default, and the first factory one does: with two other
    // presets ahead of it, the loop stops at 2. Without a factory preset it is index 0, which
    // exists because the uuid was just found.
    std::uint32_t firstFactory = 0;
    const auto& presets = mController->mPresets;
    for (std::uint32_t i = 0; i < presets.size(); ++i)
        if (presets[i].sourceKind == QWKPresetController::factorySource)
        {
            firstFactory = i;
            break;
        }
    return mController->setFavorite (firstFactory);
}

// ---- Rows ---------------------------------------------------------------------------------

void QWKPresetModal::addTitle (const String& text)
{
    auto title = std::make_shared<QWKTextBlock>();
    title->textStyle = QWKTextStyle (QWKTextBold, 0xFFFFFFFFu, 1, 0xFF111111u, 0, 17.0f);
    title->appendText (text.toStdString());
    // Wrapped first, because the block's height comes from the finished paragraph: 41.6 plus 12 is
    // cut to 53.
    title->publishParagraph (280.0f);
    const auto paragraph = title->getPainter()->loadParagraph();
    const float height = paragraph != nullptr ? paragraph->getHeight() : 0.0f;
    title->setBounds (0, 0, 280, (int) (height + 12.0f));
    mTitle = text;
    mRows.push_back (title);
}

std::shared_ptr<QWKTextEditorWithLabel> QWKPresetModal::makeTextField (const std::string& label, bool optional)
{
    auto row = std::make_shared<QWKTextEditorWithLabel>();
    auto& editor = *row->textEditor;
    editor.setBounds (fieldX, fieldY, fieldWidth, fieldHeight);
    // The row ends where the field does, at 104 + 192 = 296. Its height of 34 leaves 4 pixels
    // above and below the field.
    row->setSize (fieldX + fieldWidth, rowHeight);
    row->setLabel (label, optional);
    editor.textStyle = QWKTextStyle (QWKTextRegular, 0xFFFFFFFFu, 0, 0xFF111111u, 0, 18.0f);
    editor.scaffold->setColour (textEditorBackgroundId, scaffold->getColour (accentDarkColourId));
    // Return reaches the form, which submits.
    editor.consumeReturnAndEscape = false;
    editor.setWantsKeyboardFocus (true);
    // Joined here and not when the row is stacked, so the order of the make calls sets the Tab
    // order.
    mFocusChain.push_back (row->textEditor);
    return row;
}

std::shared_ptr<QWKTextEditorWithLabel> QWKPresetModal::makeNameField (const std::string& text,
                                                                       const std::string& placeholder)
{
    auto row = makeTextField ("Preset Name", false);
    auto& editor = *row->textEditor;
    editor.usePresetNameRules();
    // The callers pass UTF-8 from toStdString, so it is decoded as such to keep accented letters
    // intact.
    editor.setText (String::fromUTF8 (text.c_str()));
    editor.setPlaceholder (String::fromUTF8 (placeholder.c_str()), scaffold->getColour (overlaySecondaryTextColourId));
    return row;
}

std::shared_ptr<QWKTextEditorWithLabel> QWKPresetModal::makeNoteField (const std::string& text)
{
    auto row = makeTextField ("Notes", true);
    row->textEditor->setText (String::fromUTF8 (text.c_str()));
    return row;
}

std::shared_ptr<QWKTextEditorWithLabel> QWKPresetModal::makeURLField()
{
    auto row = makeTextField ("Preset URL", false);
    auto& editor = *row->textEditor;
    editor.textStyle = QWKTextStyle (QWKTextItalic, 0xFFFFFFFFu, 0, 0xFF111111u, 0, 16.0f);
    // The submits take the URL from mStateURL and not from this field. It is there to be copied,
    // which is why focus selects the whole text.
    editor.readOnly = true;
    editor.selectAllOnFocus = true;
    editor.setText (mStateURL);
    return row;
}

std::shared_ptr<QWKComponentWithLabel<QWKTextButton>> QWKPresetModal::makeSwitch (const std::string& label)
{
    auto button = std::make_shared<QWKTextButton> (0, 2);
    button->cycleOnClick = true;
    button->editRecord().style = QWKTextButton::checkBox;
    button->editRecord().outline = true;
    button->publishRecord();
    button->setWantsKeyboardFocus (true);
    button->setBounds (108, 4, 192, 26);
    button->setState (0, false);
    auto row = std::make_shared<QWKComponentWithLabel<QWKTextButton>> (button);
    row->setSize (300, rowHeight);
    row->setLabel (label, false);
    mFocusChain.push_back (button);
    return row;
}

// Call it right after stacking the URL row, because the negative y is measured from the end of
// that row. The x is 104 + 192 + 30 = 326. The link does not join mFocusChain, so Tab passes it
// by.
void QWKPresetModal::addLink()
{
    auto link = std::make_shared<QWKClickableLink>();
    link->setLink ("?", presetURLHelpAddress);
    // Beside the URL field, level with its lower edge: it takes no room of
    // its own in the stack.
    link->setBounds (fieldX + fieldWidth + 30, -28, 30, 24);
    link->getProperties().set ("floating", true);
    mRows.push_back (link);
}

void QWKPresetModal::addShareText()
{
    const std::vector<std::string> segments { "Copy and paste this URL into any\n", mController->product().displayName,
                                              "to instantly set all controls to this preset." };
    std::string text;
    for (const auto& segment : segments)
    {
        text += segment;
        // Segments are joined by a space, except after a line break, where it would indent the new
        // line. The last segment gets one too, so the text ends in a space.
        if (segment.empty() || segment.back() != '\n') text += ' ';
    }
    mShareTextString = text;
    const int rowWidth = fieldX + fieldWidth;
    mShareText = std::make_shared<QWKTextBlock>();
    mShareText->appendText (text);
    // Wraps at 296 - 40 = 256 pixels, although the block itself is given the full row width.
    mShareText->publishParagraph ((float) (rowWidth - 40));
    const auto paragraph = mShareText->getPainter()->loadParagraph();
    mShareText->setBounds (0, 12, rowWidth, paragraph != nullptr ? (int) paragraph->getHeight() : 0);
    mRows.push_back (mShareText);
}

// Reserves an empty line, 220 by 30 pixels. showError wraps its message at the line's width and
// replaces the height.
void QWKPresetModal::addErrorText()
{
    mErrorText = std::make_shared<QWKTextBlock>();
    mErrorText->setBounds (0, 10, 220, 30);
    mRows.push_back (mErrorText);
}

void QWKPresetModal::showError (const std::string& message)
{
    mErrorMessage = message;
    // Forms without an error line still say why they stay open.
    if (mErrorText == nullptr)
    {
        // Reached by the update, delete and replace forms, and only on their first error, since
        // mErrorText is set from then on. The line is appended last, so title, buttons, error has
        // to be swapped into title, error, buttons.
        addErrorText();
        // Above the buttons, as in the forms that have the line from the
        // start.
        if (mRows.size() >= 2) std::iter_swap (mRows.end() - 2, mRows.end() - 1);
        setComponents (mRows);
        resized();
    }
    auto& line = *mErrorText;
    // Drops the previous message; otherwise the new one would be appended to it.
    line.paragraph.reset();
    line.textStyle = QWKTextStyle (QWKTextItalic, 0xFFFFFFFFu, 1, 0xFF111111u, 0, 14.0f);
    line.appendText (message);
    const float width = (float) line.getWidth();
    line.publishParagraph (width);
    const auto paragraph = line.getPainter()->loadParagraph();
    // The height follows the wrapped message: 17.2 plus 18 is cut to 35. The width stays as it
    // was, so repeated errors wrap alike.
    line.setBounds (0, 6, (int) width, (int) ((paragraph != nullptr ? paragraph->getHeight() : 0.0f) + 18.0f));
    line.scaffold->markDirty();
    // The line may have grown or shrunk, so the form's rows are placed again.
    resized();
}

void QWKPresetModal::addButtonRow (const std::string& submitLabel)
{
    mButtonRow = std::make_shared<QWKTextButtonRow>();
    const QWKTextStyle style (QWKTextRegular, 0xFFFFFFFFu, 1, 0xFF111111u, 0, 14.0f);
    const Colour dim (scaffold->getColour (accentDarkColourId));
    for (int id = 0; id < 2; ++id)
    {
        auto button = std::make_shared<QWKTextButton> (id, 2);
        button->setText (id == 0 ? submitLabel : std::string ("Cancel"), style, false);
        // The submit button stands out by a fill one fifth of the way from the dim colour to
        // white; Cancel keeps the dim colour.
        const Colour fill = id == 0 ? dim.interpolatedWith (Colours::white, 0.2f) : dim;
        button->scaffold->setColour (0, fill.getARGB());
        button->scaffold->setColour (1, Colours::white.withAlpha ((std::uint8_t) 0xB2).getARGB());
        button->editRecord().style = QWKTextButton::roundedRectangle;
        button->editRecord().outline = true;
        button->publishRecord();
        button->cycleOnClick = false;
        button->setWantsKeyboardFocus (true);
        button->clicked.connect (this, &QWKPresetModal::buttonClicked);
        mButtonRow->addButton (button);
        mFocusChain.push_back (button);
    }
    // Sized only after both buttons have been added, since the row's preferred bounds are asked of
    // its contents.
    mButtonRow->setBounds (mButtonRow->preferredBounds());
    mRows.push_back (mButtonRow);
}

// ---- Save ---------------------------------------------------------------------------------

void QWKPresetSaveModal::build()
{
    addTitle ("Create New Preset");
    mNameField = makeNameField ("", "New Preset");
    mRows.push_back (mNameField);
    mNoteField = makeNoteField ("");
    mRows.push_back (mNoteField);
    mMakeDefault = makeSwitch ("Make Default");
    mRows.push_back (mMakeDefault);
    mURLField = makeURLField();
    mRows.push_back (mURLField);
    addLink();
    addErrorText();
    addButtonRow ("Save");
}

void QWKPresetSaveModal::submit()
{
    const String name = mNameField->textEditor->getText();
    // Tested before anything is searched or written, so an empty name never reaches the store.
    if (name.isEmpty())
    {
        showError ("Preset name is required");
        return;
    }
    const String note = mNoteField->textEditor->getText();
    const bool makeDefault = switchIsOn (*mMakeDefault);

    // A taken name writes nothing here. The first preset with exactly this name is offered for
    // replacement: its uuid goes into the settings together with the name, note and switch entered
    // here. The state URL and values are not among the settings, so whoever opens the replace form
    // has to pass them to create.
    for (const auto& preset : mController->mPresets)
        if (preset.name == name)
        {
            ModalSettings replace;
            replace.closable = true;
            replace.settings[key (QWKPresetFormKey::kind)] = (int) QWKPresetFormKind::replace;
            replace.settings[key (QWKPresetFormKey::uuid)] = preset.uuid;
            replace.settings[key (QWKPresetFormKey::name)] = name;
            replace.settings[key (QWKPresetFormKey::note)] = note;
            replace.settings[key (QWKPresetFormKey::makeDefault)] = makeDefault;
            requestModal.emit (replace);
            return;
        }

    const String uuid = mController->saveNewPreset (name, note, mStateURL, mValues);
    // An empty uuid is how a failed save shows itself.
    if (! checkEdit (uuid.isNotEmpty())) return;
    // Needs the uuid of the saved preset, so it can only follow the save. If it fails, the error
    // is shown and the form stays open, but the preset has already been written.
    if (! checkEdit (applyMakeDefault (uuid, makeDefault))) return;
    requestClose.emit (1);
}

// ---- Update -------------------------------------------------------------------------------

void QWKPresetUpdateModal::build()
{
    addTitle ("Update " + curlyQuoted (getTargetPresetName()));
    mURLField = makeURLField();
    mRows.push_back (mURLField);
    addLink();
    addShareText();
    addButtonRow ("Save");
}

void QWKPresetUpdateModal::submit()
{
    const String uuid (requireSetting (QWKPresetFormKey::uuid));
    // Passes only the URL and the values; this form has no fields for name or note.
    if (! checkEdit (mController->updatePreset (uuid, mStateURL, mValues))) return;
    requestClose.emit (1);
}

// ---- Edit ---------------------------------------------------------------------------------

void QWKPresetEditModal::build()
{
    const String uuid (requireSetting (QWKPresetFormKey::uuid));
    addTitle ("Edit " + curlyQuoted (mController->getPresetName (uuid)));
    mNameField = makeNameField (mController->getPresetName (uuid).toStdString(), "");
    mRows.push_back (mNameField);
    mNoteField = makeNoteField (mController->getPresetNote (uuid).toStdString());
    mRows.push_back (mNoteField);
    mMakeDefault = makeSwitch ("Make Default");
    const auto index = indexOf (uuid);
    // Shows whether this preset is the default now. Leaving the switch off on another preset makes
    // applyMakeDefault do nothing, so a plain rename does not move the default.
    mMakeDefault->component->setState (index && *index == mController->mDefaultIndex ? 1 : 0, false);
    mRows.push_back (mMakeDefault);
    addErrorText();
    addButtonRow ("Save");
}

void QWKPresetEditModal::submit()
{
    const String uuid (requireSetting (QWKPresetFormKey::uuid));
    const String name = mNameField->textEditor->getText();
    if (name.isEmpty())
    {
        showError ("Preset name is required");
        return;
    }
    if (! checkEdit (mController->editPreset (uuid, name, mNoteField->textEditor->getText()))) return;
    if (! checkEdit (applyMakeDefault (uuid, switchIsOn (*mMakeDefault)))) return;
    requestClose.emit (1);
}

// ---- Delete -------------------------------------------------------------------------------

void QWKPresetDeleteModal::build()
{
    addTitle ("Delete " + curlyQuoted (getTargetPresetName()) + "?");
    addButtonRow ("Delete");
}

void QWKPresetDeleteModal::submit()
{
    const String uuid (requireSetting (QWKPresetFormKey::uuid));
    // A preset that is no longer in the list needs no deleting: the form closes without an error.
    if (const auto index = indexOf (uuid))
        if (! checkEdit (mController->deletePreset (*index))) return;
    requestClose.emit (1);
}

// ---- Replace ------------------------------------------------------------------------------

void QWKPresetReplaceModal::build()
{
    const String uuid (requireSetting (QWKPresetFormKey::uuid));
    addTitle ("Replace " + curlyQuoted (mController->getPresetName (uuid)) + "?");
    addButtonRow ("Replace");
}

void QWKPresetReplaceModal::submit()
{
    const String uuid (requireSetting (QWKPresetFormKey::uuid));
    const String name (requireSetting (QWKPresetFormKey::name));
    const String note (requireSetting (QWKPresetFormKey::note));
    // Read before anything is written: a record without it changes nothing.
    const auto makeDefaultEntry = mSettings.settings.find (key (QWKPresetFormKey::makeDefault));
    if (makeDefaultEntry == mSettings.settings.end()) raiseMissing();
    const bool makeDefault = (bool) makeDefaultEntry->second;

    if (! checkEdit (mController->replacePreset (uuid, name, note, mStateURL, mValues))) return;
    if (! checkEdit (applyMakeDefault (uuid, makeDefault))) return;
    // Only a completed replacement sends 2. Cancelling this form sends 1, so a listener can tell
    // the two apart.
    requestClose.emit (2);
}

} // namespace juce
