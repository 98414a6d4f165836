// The menu commands: what a chosen menu item id does, and the editor
// operations only the commands use (the preference setters, the lock
// toggle, "Reset All to Defaults", the Reset Meters pulse and the removal
// of MIDI mappings).

#include "editor/QWKAudioProcessorEditor.h"

#include "gui/diagnostics/QWKDiagnosticsCollection.h"
#include "gui/diagnostics/QWKDiagnosticsMenu.h"
#include "params/ParameterConversions.h"
#include "platform/system/Clipboard.h"
#include "platform/system/WebBrowser.h"
#include "presets/QWKStateURL.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{

// Undoes the pairing of menuItemId. With w the sum of command and argument, the ids for one w form
// a run that starts at w * (w + 1) / 2 and counts up with the argument. Id 12 gives the root of
// 97, about 9.85, so w is the floor of 4.42, which is 4; its run starts at 10, so the argument is
// 2 and the command is 4 - 2 = 2.
std::pair<int, int> QWKAudioProcessorEditor::decodeMenuItemId (int id) noexcept
{
    // Single precision, as the ids were always decoded: exact for every id
    // the menus carry (all far below 2^24).
    const int w = (int) std::floor ((std::sqrt (8.0f * (float) id + 1.0f) - 1.0f) / 2.0f);
    const int argument = id - w * (w + 1) / 2;
    return { w - argument, argument };
}

// Runs when a popup menu closes, with or without a choice. It first takes the editor out of its
// menu state, then decodes the id and acts. The id holds only a command and a small argument;
// which parameter or sketch group was clicked comes from the context that buildParameterMenu
// filled in.
void QWKAudioProcessorEditor::handleMenuResult (int id, QWKAudioProcessorEditor* editor, const MenuContext& menuContext)
{
    // The menu's callback holds the editor weakly, so the window may have been closed while the
    // menu was still open.
    if (editor == nullptr) return;
    guarded ([&] {
        auto& e = *editor;
        // The Diagnostics item measures the load only while it is shown.
        QWKDiagnostic::stopLoadMeasuring (e.processingLoad.get(), e.renderLoad.get());
        e.setMenuShowing (false);
        e.bannerToolbar->resetMenuButtons();
        if (auto* target = menuContext.target.getComponent()) target->popupMenuFinished();

        // JUCE reports 0 for a menu closed without a choice, and the MIDI mapping items carry -1
        // because they act by themselves. Neither may reach the decoder, yet both need the closing
        // steps above.
        if (id <= 0) return;
        const auto [c, a] = decodeMenuItemId (id);
        // An id that decodes to a number outside the commands is dropped here, before the cast to
        // the enum.
        if (c < 1 || c > 29) return;

        // The parameters a section-bound command acts on: the sketch's
        // group, else the one parameter, else none.
        const auto sectionParameters = [&]() -> std::vector<int> {
            // The group is asked first because buildParameterMenu also sets the parameter for a
            // group, to its first member. Asked the other way round, a reset or lock on a whole
            // sketch would reach that one member only.
            if (menuContext.sketchGroup.isValid())
            {
                const auto& list =
                    e.product.layout.sketchElementSpecs.at (menuContext.sketchGroup.value()).parameterList;
                return { list.begin(), list.end() };
            }
            if (menuContext.parameter.isValid()) return { menuContext.parameter.value() };
            return {};
        };
        // Flips a two-state preference whatever its enum type: 1 becomes 0, and any other value
        // becomes 1. The cast turns the number back into the preference's own type.
        const auto invert = [] (auto& pref) {
            pref.set (static_cast<std::decay_t<decltype (pref.get())>> (static_cast<int> (pref.get()) == 1 ? 0 : 1));
        };

        switch ((MenuCommand) c)
        {
            case MenuCommand::CopyStateURL: systemclipboard::copyText (e.currentStateURL()); break;
            case MenuCommand::PasteStateURL:
                e.pasteStateText (String::fromUTF8 (systemclipboard::readText().c_str()));
                break;
            case MenuCommand::ResetAllToDefaults: e.resetAllToDefaults(); break;
            case MenuCommand::ResetMeters: triggerResetMeters (e.processor, e.product.resetMetersParameter); break;
            case MenuCommand::ReloadLastPreset: e.reloadLastRecordedPresetFromMenu(); break;
            case MenuCommand::SavePreset: e.requestPresetForm (false); break;
            case MenuCommand::UpdatePreset: e.requestPresetForm (true); break;
            case MenuCommand::ResetToDefault:
                // Not undoable: no gesture is opened.
                for (const int q : sectionParameters())
                {
                    // The index is checked inside the loop, so members ahead of a bad one have
                    // already been reset when this throws.
                    if (q < 0 || (std::size_t) q >= e.parameterCount) throw std::out_of_range ("array::at");
                    // Descriptors hold defaults in plain units, while the host-facing setter takes
                    // the normalised 0 to 1 value.
                    const auto normalised =
                        plainToNormalised (e.table, (unsigned) q, e.table.descriptor ((unsigned) q).defaultValue);
                    e.processor.parameter (q).setValueNotifyingHost (normalised);
                }
                break;
            case MenuCommand::ShowInManual:
                if (menuContext.sketchGroup.isValid())
                {
                    // A group without an anchor opens the manual with an empty fragment instead of
                    // failing.
                    const auto anchor = e.product.manualAnchors.find (menuContext.sketchGroup.value());
                    systemweb::openInBrowser (
                        e.manualAddress() + "#"
                        + (anchor != e.product.manualAnchors.end() ? anchor->second : std::string()));
                }
                else if (menuContext.parameter.isValid())
                {
                    const int p = menuContext.parameter.value();
                    if (p < 0 || (std::size_t) p >= e.parameterCount) throw std::out_of_range ("array::at");
                    systemweb::openInBrowser (e.manualAddress() + "#" + e.table.descriptor ((unsigned) p).helpAnchor);
                }
                break;
            case MenuCommand::ToggleAlwaysOpenAdvPane: invert (e.prefs.alwaysOpenAdvPane); break;
            case MenuCommand::SetKeyboardFocusMode: e.setKeyboardFocusMode (a); break;
            case MenuCommand::ToggleMetering:
                invert (e.prefs.metering);
                // Reads the preference back after the flip, so the sketch host follows the stored
                // value.
                e.sketchHost.setMeteringEnabled (e.prefs.metering.get() == QWKUserPrefs::Metering::enabled);
                break;
            case MenuCommand::ToggleScrolling:
            {
                invert (e.prefs.scrolling);
                const bool on = e.prefs.scrolling.get() == QWKUserPrefs::Scrolling::enabled;
                for (auto& control : e.controls)
                {
                    // Only these three kinds ever scroll. The others are set to false even while
                    // the preference is on.
                    const auto kind = control->getDescriptor().widgetKind;
                    control->scrollingEnabled = on
                                                && (kind == WidgetKind::slider || kind == WidgetKind::number
                                                    || kind == WidgetKind::indexedMenu);
                }
                break;
            }
            case MenuCommand::ToggleTooltips:
            {
                invert (e.prefs.tooltips);
                const bool on = e.prefs.tooltips.get() == QWKUserPrefs::Tooltips::enabled;
                for (auto& control : e.controls)
                    control->tooltipsEnabled = on;
                // Buttons are not among the parameter controls, so the HUD, the toolbars and the
                // modal's dismiss button, where there is one, are switched separately. A new
                // button container has to be added here too, or its tooltips ignore the
                // preference.
                for (std::size_t i = 0; i < e.hud->getNumButtons(); ++i)
                    e.hud->getButton (i).tooltipsEnabled = on;
                for (QWKTaskButtonMap* buttons : { &e.taskButtons->buttons, &e.mainToolbar->buttons,
                                                   &e.bannerToolbar->buttons, &e.sizeToolbar->buttons })
                    for (auto& [buttonId, button] : *buttons)
                        button->tooltipsEnabled = on;
                if (e.modalViewer->dismissButton != nullptr) e.modalViewer->dismissButton->tooltipsEnabled = on;
                break;
            }
            case MenuCommand::SetGranularity: e.setControlGranularity (a); break;
            case MenuCommand::ToggleHoverMarkers:
            {
                invert (e.prefs.hoverMarkers);
                const bool on = e.prefs.hoverMarkers.get() == QWKUserPrefs::HoverMarkers::enabled;
                // The three display options are set together, so the current language and colour
                // scheme are passed along with the new marker state.
                for (auto& control : e.controls)
                    control->setDisplayOptions (e.getEffectiveLanguage(), e.getEffectiveDarkMode(), on);
                break;
            }
            case MenuCommand::WindowSize80: e.setUIScale (80.0f); break;
            case MenuCommand::WindowSize100: e.setUIScale (100.0f); break;
            case MenuCommand::WindowSize120: e.setUIScale (120.0f); break;
            case MenuCommand::WindowSize140: e.setUIScale (140.0f); break;
            case MenuCommand::WindowSize200: e.setUIScale (200.0f); break;
            case MenuCommand::SetLanguage:
            {
                // The argument comes out of an id, so it is accepted only if this product offers
                // that language.
                const auto& offered = e.product.layout.availableLanguages;
                if (std::find (offered.begin(), offered.end(), a) != offered.end()) e.setLanguage (a);
                break;
            }
            case MenuCommand::ToggleLock:
                // Each member is flipped on its own: in a group with one locked and one unlocked
                // parameter, the two swap states rather than becoming equal.
                for (const int q : sectionParameters())
                    e.toggleParameterLock ((unsigned) q);
                break;
            case MenuCommand::SetDarkMode: e.setDarkMode (a); break;
            case MenuCommand::DiagnosticsItem: break;
            case MenuCommand::OpenManual: systemweb::openInBrowser (e.manualAddress()); break;
            case MenuCommand::SetGPUAcceleration:
                // Takes effect when the window opens again.
                if (a == 0 || a == 1) e.prefs.gpuAcceleration.set ((QWKUserPrefs::GPUAcceleration) a);
                break;
            case MenuCommand::ToggleMidiLearn: e.toggleMidiLearnFromMenu(); break;
            default: break;
        }
    });
}

// Stores the preference before asking for the effective language, and hands that effective value,
// not the argument, to everything that draws text. Any new part that shows text needs its call
// here.
void QWKAudioProcessorEditor::setLanguage (int language)
{
    prefs.language.set ((QWKLanguage::Language) language);
    const auto e = getEffectiveLanguage();
    sketchHost.setLanguage (e);
    normalLayer.setLanguage (e);
    advancedLayer.setLanguage (e);
    hud->buildDrawings ((unsigned) e);
    const bool hoverMarkers = prefs.hoverMarkers.get() == QWKUserPrefs::HoverMarkers::enabled;
    for (auto& control : controls)
        control->setDisplayOptions (e, getEffectiveDarkMode(), hoverMarkers);
    // Raised last, once every part has its new language, to ask for a new layout.
    layoutDirty.store (true);
}

// The stored mode has three states, but the drawing parts take the resolved one, which is asked
// for only after the preference is set. The order matters below as well: the look-and-feel gets
// its colours before the components are told that it changed.
void QWKAudioProcessorEditor::setDarkMode (int mode)
{
    using Dark = QWKUserPrefs::DarkMode;
    // The range check relies on off being the lowest and automatic the highest of the enum's
    // values.
    if (mode < (int) Dark::off || mode > (int) Dark::automatic) return;
    prefs.darkMode.set ((QWKUserPrefs::DarkMode) mode);
    const auto d = getEffectiveDarkMode();
    sketchHost.setDarkState (d);
    normalLayer.setColourScheme (d);
    advancedLayer.setColourScheme (d);
    lookAndFeel->setColourScheme (d);
    // JUCE passes this to the editor and its children, which may read colours from the
    // look-and-feel at once, so the scheme has to be in place by now.
    sendLookAndFeelChange();
    const bool hoverMarkers = prefs.hoverMarkers.get() == QWKUserPrefs::HoverMarkers::enabled;
    for (auto& control : controls)
        control->setDisplayOptions (getEffectiveLanguage(), d, hoverMarkers);
    layoutDirty.store (true);
}

void QWKAudioProcessorEditor::setControlGranularity (int value)
{
    // Values other than 0 and 1 change nothing, neither the preference nor the controls.
    if (value != 0 && value != 1) return;
    prefs.granularity.set ((QWKUserPrefs::Granularity) value);
    for (auto& control : controls)
        control->granularity = value == 1 ? 1 : 0;
}

// Mode 1 keeps the keyboard away from the editor: it gives up a focus it holds, no longer wants
// one, and clicks on its controls do not take it. Mode 0 restores both. The controls are walked by
// parameter index, so there must be at least parameterCount of them.
void QWKAudioProcessorEditor::setKeyboardFocusMode (int mode)
{
    if (mode != 0 && mode != 1) return;
    prefs.doubleClickKeyEntry.set ((QWKUserPrefs::DoubleClickKeyEntry) mode);
    // Only a focus held by the editor or something inside it is given up; one that belongs to
    // another component is left alone.
    if (auto* focused = Component::getCurrentlyFocusedComponent();
        mode == 1 && focused != nullptr && (focused == this || isParentOf (focused)))
        focused->giveAwayKeyboardFocus();
    setWantsKeyboardFocus (mode != 1);
    for (unsigned i = 0; i < parameterCount; ++i)
    {
        auto& control = *controls[i];
        control.doubleClickKeyEntry = mode;
        // In mode 0 a click takes the focus, except on the hqModeParameter control while MIDI
        // learn is active. In mode 1 no control takes it, whatever the MIDI learn state.
        control.setMouseClickGrabsKeyboardFocus (
            ! (mode == 1 || (midiLearnActive && (std::int32_t) i == product.hqModeParameter)));
    }
}

// Works on a copy of all lock states, flips one entry and stores the whole vector again;
// applyLockStates then follows the stored states.
void QWKAudioProcessorEditor::toggleParameterLock (unsigned index)
{
    if (index >= controls.size()) throw std::out_of_range ("toggleParameterLock: no such control");
    const auto& row = controls[index]->getDescriptor();
    // Parameter 0 and momentary controls cannot be locked. buildParameterMenu leaves out the lock
    // entry by the same test, but it asks only a group's first member, so the other members are
    // filtered here.
    if (controls[index]->getParameterIndex() == 0 || row.momentary == 1) return;
    auto locks = processor.pluginState.getParameterLockStates();
    // The stored states may be fewer than the controls, so the index is checked against both
    // before it is used.
    if (index >= locks.size() || index >= parameterCount) throw std::out_of_range ("array::at");
    locks[index] = ! locks[index];
    processor.pluginState.setParameterLockStates (locks);
    applyLockStates();
}

void QWKAudioProcessorEditor::resetAllToDefaults()
{
    // The locks still hold while the default preset loads (one undo step),
    // so locked parameters keep their values; only then are they cleared.
    presetController->loadPreset (presetController->mDefaultIndex, true, true);
    processor.pluginState.setParameterLockStates (std::vector<bool> (parameterCount, false));
    applyLockStates();
}

void QWKAudioProcessorEditor::triggerResetMeters (QWKAudioProcessor& processor, int resetMetersParameter)
{
    // A pulse the host sees: 1 then 0, outside any gesture (not undoable).
    auto& parameter = processor.parameter (resetMetersParameter);
    parameter.setValueNotifyingHost (1.0f);
    parameter.setValueNotifyingHost (0.0f);
}

void QWKAudioProcessorEditor::midiClearMap (const std::vector<QWKMidiKey>& keys)
{
    // The map is written back whole, so it starts from the processor's current one: starting from
    // the editor's copy could drop mappings that copy does not have yet. Erasing a key that is
    // already gone does nothing.
    midiMap = processor.pluginState.getMidiMap();
    for (const auto& key : keys)
        midiMap.erase (key);
    processor.pluginState.setMidiMap (midiMap);
    // The processor hands the stored map to the audio thread inside a queued
    // function, and the map the audio thread gives up comes back in that
    // function to be freed here: replacing the map directly would free the
    // old one on the audio thread. It also tells every editor (this one's
    // copy follows).
    processor.midiMapUpdated();
}

String QWKAudioProcessorEditor::channelLayoutName (int channelSetIndex)
{
    // The leading colons pick the free function. Without them the name would find this member
    // again and recurse without end.
    return ::channelLayoutName (channelSetIndex);
}

std::string QWKAudioProcessorEditor::manualAddress() const { return product.identity.manualAddress; }

std::string QWKAudioProcessorEditor::prereleaseAddress() const
{
    const auto& code = product.identity.pluginCode;
    // Drops the first two characters of the code, so a code of four characters contributes its
    // last two. A code of two or fewer leaves the address ending in the slash.
    return product.identity.productPageAddress + "/prerelease/" + (code.size() > 2 ? code.substr (2) : std::string());
}

// Collects one plain, snapped value per parameter, in index order, from what the processor holds
// now.
std::string QWKAudioProcessorEditor::currentStateURL() const
{
    std::vector<float> plain (parameterCount);
    for (unsigned i = 0; i < parameterCount; ++i)
        plain[i] = normalisedToSnappedPlain (table, i, processor.parameter ((int) i).getValue());
    return buildStateURL (processor.product().presets, plain);
}

void QWKAudioProcessorEditor::pasteStateText (const String& text) { pasteStateURL (text); }

void QWKAudioProcessorEditor::reloadLastRecordedPresetFromMenu() { reloadLastRecordedPreset (*presetController); }

void QWKAudioProcessorEditor::requestPresetBrowser()
{
    ++modalRequestCount;
    setModalState (QWKModalState::presetBrowser, true, {});
}

// The form is shared by saving and updating: slot 0 tells them apart (1 for an update), and slot 3
// names the last recorded preset, which only an update needs.
void QWKAudioProcessorEditor::requestPresetForm (bool update)
{
    ++modalRequestCount;
    ModalSettings settings;
    settings.closable = true;
    settings.settings[0] = update ? 1 : 0;
    if (update) settings.settings[3] = presetController->getLastPresetRecorded();
    requestPresetFormModal (settings);
}

void QWKAudioProcessorEditor::toggleMidiLearnFromMenu() { showMidiLearnOverlay(); }

} // namespace juce
