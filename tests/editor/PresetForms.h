#pragma once

// The preset forms in the editor's modal viewer: the settings that ask for
// one, and the one shown.

#include "editor/QWKAudioProcessorEditor.h"
#include "gui/chrome/QWKModalViewer.h"
#include "gui/presets/QWKPresetModal.h"

#include <stdexcept>
#include <string>

namespace editor_test
{

// A closable form of `kind` (a QWKPresetFormKind), for the preset `uuid`
// where the form needs one.
inline juce::QWKModalViewer::ModalSettings presetForm (int kind, const char* uuid = nullptr)
{
    juce::QWKModalViewer::ModalSettings s;
    s.closable = true;
    s.settings[0] = kind;
    if (uuid != nullptr) s.settings[3] = uuid;
    return s;
}

// The form the viewer shows; throws, naming the modal state, when it shows
// none.
inline juce::QWKPresetModal& shownForm (juce::QWKAudioProcessorEditor& e)
{
    auto* form = dynamic_cast<juce::QWKPresetModal*> (e.getModalViewer().content.get());
    if (form == nullptr)
        throw std::runtime_error ("no form shown, state " + std::to_string ((int) e.getModalState()) + ", depth "
                                  + std::to_string (e.getModalStack().size()));
    return *form;
}

} // namespace editor_test
