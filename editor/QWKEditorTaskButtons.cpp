// What the task buttons do: the sidebar column (group 0), the main toolbar
// (group 1) and the two banner toolbars (groups 2 and 3). A plain click
// reaches handleTaskButton (handleTaskButtonPressed for the column) with
// the button's new state, an Alt-click handleTaskButtonReset and a
// Command-click handleTaskButtonExtreme. Ids without an action do nothing.

#include "editor/QWKAudioProcessorEditor.h"

#include "platform/system/Clipboard.h"
#include "platform/system/WebBrowser.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace juce
{

namespace
{
constexpr int scaleSteps[] { 80, 100, 120, 140, 200 };
} // namespace

int QWKAudioProcessorEditor::nextScaleStep (int percent, bool larger)
{
    // The nearest step (the earlier one on a tie, so 110 counts as 100),
    // then one step on; the ends stay.
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < std::size (scaleSteps); ++i)
        if (std::abs (scaleSteps[i] - percent) < std::abs (scaleSteps[nearest] - percent)) nearest = i;
    if (larger) return scaleSteps[std::min (nearest + 1, std::size (scaleSteps) - 1)];
    return scaleSteps[nearest == 0 ? 0 : nearest - 1];
}

void QWKAudioProcessorEditor::handleTaskButtonPressed (QWTaskButtonId id, int state)
{
    switch (id)
    {
        case QWTaskButtonId::advancedControls: setAdvancedPaneOpen (state != 0, false); break;
        case QWTaskButtonId::pluginOptions:
        {
            // Below the button's lower left corner; no component, so the
            // menu has no parameter section and always the general one.
            const auto& r = product.layout.taskButtonTable.at (id).bounds;
            showParameterMenu ({ (int) r.x, (int) (r.y + r.height) }, nullptr);
            break;
        }
        case QWTaskButtonId::currentSettings: systemweb::openInBrowser (currentStateURL()); break;
        case QWTaskButtonId::prerelease: systemweb::openInBrowser (prereleaseAddress()); break;
        default: break;
    }
}

void QWKAudioProcessorEditor::handleTaskButton (QWTaskButtonId id, int state)
{
    const auto menuAtButton = [this, id] (PopupMenu menu) {
        const auto& r = product.layout.taskButtonTable.at (id).bounds;
        showMenuAsync ({ (int) r.x, (int) r.y }, menu);
    };
    switch (id)
    {
        case QWTaskButtonId::undo: processor.undoManager.undo(); break;
        case QWTaskButtonId::redo: processor.undoManager.redo(); break;
        case QWTaskButtonId::previousPreset: loadNeighbourPreset (-1); break;
        case QWTaskButtonId::nextPreset: loadNeighbourPreset (1); break;
        case QWTaskButtonId::presetName:
            if (state == 1)
                requestPresetBrowser();
            else
                popModalState();
            break;
        case QWTaskButtonId::compareLeft:
        case QWTaskButtonId::compareMiddle:
        case QWTaskButtonId::compareRight:
        {
            // The middle button copies the current state into both slots;
            // the outer ones switch to the other slot.
            const bool copy = id == QWTaskButtonId::compareMiddle;
            const int slot = processor.parameterManager.toggleAB (presetController->getLastPresetRecorded(), copy);
            mainToolbar->setABState (slot != 0);
            break;
        }
        case QWTaskButtonId::preferences: menuAtButton (buildPreferencesMenu()); break;
        case QWTaskButtonId::diagnostics: menuAtButton (getDiagnosticsMenu()); break;
        case QWTaskButtonId::language: menuAtButton (buildLanguageMenu()); break;
        case QWTaskButtonId::midiLearn: menuAtButton (buildMidiLearnMenu()); break;
        case QWTaskButtonId::manual: systemweb::openInBrowser (manualAddress()); break;
        case QWTaskButtonId::stateURL: systemweb::openInBrowser (currentStateURL()); break;
        case QWTaskButtonId::largerWindow: setUIScale ((float) nextScaleStep (prefs.uiScale.get(), true)); break;
        case QWTaskButtonId::smallerWindow: setUIScale ((float) nextScaleStep (prefs.uiScale.get(), false)); break;
        default: break;
    }
}

void QWKAudioProcessorEditor::handleTaskButtonReset (QWTaskButtonId id)
{
    if (id == QWTaskButtonId::largerWindow || id == QWTaskButtonId::smallerWindow)
        setUIScale (100.0f);
    else if (id == QWTaskButtonId::presetName)
        reloadLastRecordedPresetFromMenu();
}

void QWKAudioProcessorEditor::handleTaskButtonExtreme (QWTaskButtonId id)
{
    if (id == QWTaskButtonId::largerWindow)
        setUIScale (200.0f);
    else if (id == QWTaskButtonId::smallerWindow)
        setUIScale (80.0f);
    else if (id == QWTaskButtonId::stateURL)
        systemclipboard::copyText (currentStateURL());
}

void QWKAudioProcessorEditor::handleABAction (int action)
{
    if (action == 0)
        handleTaskButton (QWTaskButtonId::compareLeft, 0);
    else if (action == 1)
        handleTaskButton (QWTaskButtonId::compareMiddle, 0);
}

void QWKAudioProcessorEditor::loadNeighbourPreset (int direction)
{
    // With no preset listed there is nothing to step to.
    const auto n = (std::uint32_t) presetController->mPresets.size();
    if (n == 0) return;
    const std::uint32_t k = presetController->mHasCurrent ? presetController->mCurrentIndex : 0;
    const std::uint32_t index = direction < 0 ? (k == 0 ? n - 1 : k - 1) : (k + 1 >= n ? 0 : k + 1);
    presetController->loadPreset (index, true, true);
}

} // namespace juce
