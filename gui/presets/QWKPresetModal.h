#pragma once

// The preset forms: the small dialogs that save the current settings as a
// new preset, re-save (update) a user preset, rename a preset and edit its
// note, delete a preset, and confirm that a new preset replaces a same-named
// one. Each is a QWKPresetModal built by create() from the modal viewer's
// settings record (key 0 the form kind, key 3 the preset's uuid, and for the
// replace form the name, note and "Make Default" state the save form
// collected).
//
// Forms never open or close themselves: requestClose asks the editor to pop
// that many modal states, requestModal to push another form above this
// one. A form is a snapshot: the parameter values and the state URL are
// captured by the editor just before it built the form.
//
// Submitting runs inside a button or key handler of the message loop, where
// an escaping exception would end the host. A submit that fails (a store edit
// that could not be written, a required settings key that is absent) shows
// why in the form's error line and leaves the form open, instead of closing
// as if the preset had been written.
//
// Message thread only.

#include "core/utils/QWKSignals.h"
#include "gui/chrome/QWKModalViewer.h"
#include "gui/controls/QWKTextButton.h"
#include "gui/controls/QWKTextEditor.h"
#include "gui/forms/QWKClickableLink.h"
#include "gui/forms/QWKComponentWithLabel.h"
#include "gui/forms/QWKGenericForm.h"
#include "gui/forms/QWKTextBlock.h"
#include "gui/forms/QWKTextButtonRow.h"
#include "presets/QWKPresetController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{

// Which form a settings record asks for (the value under key 0).
enum class QWKPresetFormKind : int
{
    save = 0,
    update = 1,
    edit = 2,
    remove = 3,
    replace = 4
};

// The keys of a form's settings record.
enum class QWKPresetFormKey : int
{
    kind = 0,
    name = 1,
    note = 2,
    uuid = 3,
    makeDefault = 4
};

// Where the "?" beside a form's URL field leads: the questions page's
// section on copying and pasting settings.
inline constexpr const char* presetURLHelpAddress = "https://www.morvane.com/faq#copy-paste-settings";

class QWKPresetModal : public QWKGenericForm, public QWKSignals::Trackable
{
public:
    using ModalSettings = QWKModalViewer::ModalSettings;

    // Tab order over the form's focus chain, wrapping at both ends. Holds a
    // pointer to the form's chain: it must not outlive the form.
    class PresetKeyboardFocusTraverser : public KeyboardFocusTraverser
    {
    public:
        explicit PresetKeyboardFocusTraverser (const std::vector<std::shared_ptr<Component>>* chain)
            : focusChain (chain)
        {}

        Component* getDefaultComponent (Component* parent) override;
        Component* getNextComponent (Component* current) override;
        Component* getPreviousComponent (Component* current) override;
        std::vector<Component*> getAllComponents (Component* parent) override;

    private:
        const std::vector<std::shared_ptr<Component>>* focusChain;
    };

    // The complete form of the kind under key 0; empty for a kind outside
    // 0 … 4. Throws the MRVChecked error when key 0 is absent, or when a
    // key the kind needs (3 for all but the save form) is absent.
    static std::shared_ptr<QWKPresetModal> create (std::shared_ptr<QWKPresetController> store, String stateURL,
                                                   const ModalSettings& settings, std::vector<float> values);

    QWKPresetModal (std::shared_ptr<QWKPresetController> store, String stateURL, ModalSettings settings,
                    std::vector<float> values);
    ~QWKPresetModal() override;

    // How many modal states to close: 1 this form, 2 this one and the one
    // below it.
    QWKSignals::Signal<void (unsigned int)> requestClose;
    // Another form, to be opened above this one.
    QWKSignals::Signal<void (ModalSettings)> requestModal;

    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    // Return submits; every other key is left to the parents.
    bool keyPressed (const KeyPress& key) override;
    // Carries the form out. May throw (a missing settings key); the button
    // and key handlers go through trySubmit.
    virtual void submit() = 0;
    virtual void cancel();
    // submit, with a failure shown in the form instead of thrown.
    void trySubmit();

    // ---- Building steps --------------------------------------------------------------
    void addTitle (const String& text);
    std::shared_ptr<QWKTextEditorWithLabel> makeTextField (const std::string& label, bool optional);
    std::shared_ptr<QWKTextEditorWithLabel> makeNameField (const std::string& text, const std::string& placeholder);
    std::shared_ptr<QWKTextEditorWithLabel> makeNoteField (const std::string& text);
    std::shared_ptr<QWKTextEditorWithLabel> makeURLField();
    std::shared_ptr<QWKComponentWithLabel<QWKTextButton>> makeSwitch (const std::string& label);
    void addLink();
    void addShareText();
    void addErrorText();
    void showError (const std::string& message);
    void addButtonRow (const std::string& submitLabel);
    // The key's value as text; empty when the key is absent.
    std::optional<std::string> getSetting (int key) const;
    // The key's value as text; the MRVChecked error when it is absent.
    std::string requireSetting (QWKPresetFormKey key) const;
    // The name of the preset under key 3 ("None" when no preset has it).
    String getTargetPresetName() const;
    // After the store re-read its files: on makes the preset the default;
    // off on the default preset hands the default to the first factory
    // preset (index 0 when there is none). Returns false when the store
    // could not write the change.
    bool applyMakeDefault (const String& uuid, bool on);

    // What the tests look at.
    const std::vector<std::shared_ptr<Component>>& getRows() const { return mRows; }
    const std::vector<std::shared_ptr<Component>>& getFocusChain() const { return mFocusChain; }
    const ModalSettings& getSettings() const { return mSettings; }
    const std::string& getErrorMessage() const { return mErrorMessage; }
    const String& getTitle() const { return mTitle; }
    const String& getStateURL() const { return mStateURL; }
    std::shared_ptr<QWKTextButtonRow> getButtonRow() const { return mButtonRow; }
    std::shared_ptr<QWKTextBlock> getShareText() const { return mShareText; }
    const std::string& getShareTextString() const { return mShareTextString; }

protected:
    // The first preset in list order with the uuid.
    std::optional<std::uint32_t> indexOf (const String& uuid) const;
    // Shows the store's reason when an edit failed; true when it succeeded.
    bool checkEdit (bool succeeded);

    std::shared_ptr<QWKPresetController> mController;
    std::vector<float> mValues;
    String mStateURL;
    std::vector<std::shared_ptr<Component>> mRows;
    std::vector<std::shared_ptr<Component>> mFocusChain;
    std::shared_ptr<QWKTextBlock> mErrorText;
    ModalSettings mSettings;

private:
    void buttonClicked (unsigned state, unsigned id);

    std::shared_ptr<QWKTextButtonRow> mButtonRow;
    std::shared_ptr<QWKTextBlock> mShareText;
    std::string mShareTextString;
    std::string mErrorMessage;
    String mTitle;
};

class QWKPresetSaveModal : public QWKPresetModal
{
public:
    using QWKPresetModal::QWKPresetModal;
    void build();
    void submit() override;

    std::shared_ptr<QWKTextEditorWithLabel> mNameField, mNoteField, mURLField;
    std::shared_ptr<QWKComponentWithLabel<QWKTextButton>> mMakeDefault;
};

class QWKPresetUpdateModal : public QWKPresetModal
{
public:
    using QWKPresetModal::QWKPresetModal;
    void build();
    void submit() override;

    std::shared_ptr<QWKTextEditorWithLabel> mURLField;
};

class QWKPresetEditModal : public QWKPresetModal
{
public:
    using QWKPresetModal::QWKPresetModal;
    void build();
    void submit() override;

    std::shared_ptr<QWKTextEditorWithLabel> mNameField, mNoteField;
    std::shared_ptr<QWKComponentWithLabel<QWKTextButton>> mMakeDefault;
};

class QWKPresetDeleteModal : public QWKPresetModal
{
public:
    using QWKPresetModal::QWKPresetModal;
    void build();
    void submit() override;
};

class QWKPresetReplaceModal : public QWKPresetModal
{
public:
    using QWKPresetModal::QWKPresetModal;
    void build();
    void submit() override;
};

} // namespace juce
