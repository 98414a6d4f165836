// The editor's modal states (none, preset browser, preset form) with the
// stack of the states beneath the current one, and the state URL of the
// editor's processor: building it from the current values and pasting one.

#include "editor/QWKAudioProcessorEditor.h"

#include "gui/presets/QWKPresetModal.h"
#include "presets/QWKStateURL.h"

#include <exception>

namespace juce
{

namespace
{

// Placement code of the main panel's controls: the browser lies over them.
constexpr std::int32_t mainPanelPlacement = 0;

} // namespace

// ---- Modal states -------------------------------------------------------------------------

void QWKAudioProcessorEditor::setModalState (QWKModalState state, const ModalSettings& settings)
{
    setModalState (state, true, settings);
}

void QWKAudioProcessorEditor::setModalState (QWKModalState state, bool pushCurrent, const ModalSettings& settings)
{
    if ((std::int32_t) state == mModalState.load() && settings == mModalSettings) return;

    switch (state)
    {
        case QWKModalState::none:
            if (presetBrowserView != nullptr) presetBrowserView->setVisible (false);
            closeModalViewer();
            mainToolbar->button (QWTaskButtonId::presetName).setState (0, false);
            break;

        case QWKModalState::presetBrowser:
            closeModalViewer();
            // Becoming visible makes the browser read the preset files again.
            if (presetBrowserView != nullptr) presetBrowserView->setVisible (true);
            // The name stays lit while the browser is open, however it
            // opened, so that the next click on it closes.
            mainToolbar->button (QWTaskButtonId::presetName).setState (1, false);
            for (auto& control : controls)
                if (control->getDescriptor().section == mainPanelPlacement) control->setCoveredByModal (true);
            break;

        case QWKModalState::presetForm:
        {
            // The form is built before anything changes: a form that cannot
            // be built (its preset is gone) leaves the current view as it
            // is.
            const auto values = currentPlainValues (processor);
            const String url (buildStateURL (processor.product().presets, values));
            auto form = QWKPresetModal::create (presetController, url, settings, values);
            if (form == nullptr) return;
            form->requestClose.connect (this, &QWKAudioProcessorEditor::presetFormCloseRequested);
            form->requestModal.connect (this, &QWKAudioProcessorEditor::requestPresetFormModal);
            if (presetBrowserView != nullptr) presetBrowserView->setVisible (false);
            showInModalViewer (form, settings);
            break;
        }
    }

    if (pushCurrent) mModalStack.push_back ({ getModalState(), mModalSettings });
    mModalState.store ((std::int32_t) state);
    mModalSettings = settings;
}

bool QWKAudioProcessorEditor::keyPressed (const KeyPress& key)
{
    if (inputMap.keyOf (key) != QWKInputMap::Key::escape || getModalState() != QWKModalState::presetBrowser)
        return false;
    guarded ([this] { popModalState(); });
    return true;
}

void QWKAudioProcessorEditor::popModalState()
{
    // An entry that cannot be shown again (a form whose preset was deleted
    // meanwhile) is passed over: closing always ends on a view that exists.
    while (! mModalStack.empty())
    {
        const ModalStackEntry entry = mModalStack.back();
        mModalStack.pop_back();
        if (guarded ([&] { setModalState (entry.state, false, entry.settings); })) return;
    }
    setModalState (QWKModalState::none, false, ModalSettings {});
}

void QWKAudioProcessorEditor::popModalStates (unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        popModalState();
}

void QWKAudioProcessorEditor::requestPresetFormModal (ModalSettings settings)
{
    guarded ([&] { setModalState (QWKModalState::presetForm, true, settings); });
}

void QWKAudioProcessorEditor::presetFormCloseRequested (unsigned int count)
{
    guarded ([&] { popModalStates (count); });
}

void QWKAudioProcessorEditor::closeModalViewer()
{
    modalViewer->hideModal();
    for (auto& control : controls)
        control->setCoveredByModal (false);
}

void QWKAudioProcessorEditor::showInModalViewer (std::shared_ptr<QWKComponent> content, ModalSettings settings)
{
    modalViewer->dismissButton->tooltipsEnabled = prefs.tooltips.get() == QWKUserPrefs::Tooltips::enabled;
    // The viewer covers the window as it is now: the pane's state decides
    // the width, and the close button keeps to the right edge.
    Component* const shown = content.get();
    modalViewer->showContent (std::move (content), settings, { 0, 0, (int) baseWidth(), (int) product.baseHeight() });
    // A form takes no focus itself: asking it passes the focus on to the
    // first entry of its Tab order (the name field of the save form).
    if (shown != nullptr && modalViewer->isShowing()) shown->grabKeyboardFocus();
    for (auto& control : controls)
        control->setCoveredByModal (true);
}

bool QWKAudioProcessorEditor::reloadLastRecordedPreset (QWKPresetController& controller)
{
    bool loaded = false;
    guarded ([&] { loaded = controller.loadPresetByUuid (controller.getLastPresetRecorded().toStdString()); });
    return loaded;
}

// ---- State URL ----------------------------------------------------------------------------

std::vector<float> QWKAudioProcessorEditor::currentPlainValues (QWKAudioProcessor& processor)
{
    const auto& parameters = processor.getHostParameters();
    std::vector<float> values (parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i)
        values[i] = parameters[i]->getSnappedPlainValue();
    return values;
}

std::string QWKAudioProcessorEditor::getStateURL (QWKAudioProcessor& processor)
{
    return buildStateURL (processor.product().presets, currentPlainValues (processor));
}

void QWKAudioProcessorEditor::pasteStateURL (const String& text)
{
    const auto values = parseStateURL (processor.product().presets, text.toStdString());
    auto& manager = processor.parameterManager;
    // The step's before-half keeps the preset recorded now, so undoing the
    // paste selects it again; the after-half records none, so redoing it
    // leaves the selection alone.
    manager.beginStateChange (presetController->getLastPresetRecorded());
    for (std::size_t i = 0; i < values.size() && i < parameterCount; ++i)
        processor.parameter ((int) i).setValueNotifyingHost (values[i]);
    manager.endStateChange (String());
}

} // namespace juce
