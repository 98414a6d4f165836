// The editor's popup menus: the right-click menu and its submenus. Menus
// are rebuilt each time they open and never act themselves: every item
// that acts carries an id (a command and its argument, menuItemId) that
// handleMenuResult decodes when the menu closes. Only the MIDI mapping
// items carry an action of their own (and the id actionOnly).

#include "editor/QWKAudioProcessorEditor.h"

#include "gui/diagnostics/QWKDiagnosticsCollection.h"
#include "gui/diagnostics/QWKDiagnosticsMenu.h"
#include "editor/QWKDiagnosticsProcessorSources.h"
#include "gui/diagnostics/QWKDiagnosticsReport.h"
#include "gui/framework/QWKPopupMenu.h"
#include "platform/system/Clipboard.h"

#include <algorithm>
#include <stdexcept>

namespace juce
{

namespace
{

using Command = QWKAudioProcessorEditor::MenuCommand;

int idOf (Command c, int argument = 0) { return QWKAudioProcessorEditor::menuItemId (c, argument); }

// The id of an entry that acts through its own action. Not 0: JUCE's menus
// never trigger an entry with id 0, and "Clear All" closed the menu and
// cleared nothing.
constexpr int actionOnly = -1;

PopupMenu::Item item (const String& text, int id, bool enabled = true, bool ticked = false)
{
    PopupMenu::Item i (text);
    i.itemID = id;
    i.isEnabled = enabled;
    i.isTicked = ticked;
    return i;
}

// The names of the interface languages, in their own script.
String languageName (int language)
{
    // The position in this table is the language number, so entries may only be added at the end.
    // Entry 4 is written as two literals because a hex escape takes in every hex digit that
    // follows: joined, the letter a would become part of the escape.
    static const char* const names[] = {
        "English",
        "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
        "Portugu\xc3\xaas",
        "Fran\xc3\xa7"
        "ais",
        "Italiano",
        "Espa\xc3\xb1ol",
        "\xd8\xa7\xd9\x84\xd8\xb9\xd9\x8e\xd8\xb1\xd9\x8e\xd8\xa8\xd9\x90\xd9\x8a\xd9\x8e"
        "\xd9\x91\xd8\xa9\xd9\x8f",
        "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87",
        "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87",
        "Asemic",
        "\xd7\xa2\xd6\xb4\xd7\x91\xd6\xb0\xd7\xa8\xd6\xb4\xd7\x99\xd7\xaa",
        "None"
    };
    // A number without a name gives an empty string rather than a read past the table.
    if (language < 0 || language >= (int) std::size (names)) return {};
    return String::fromUTF8 (names[language]);
}

// The source of a MIDI mapping as the menu names it.
String midiSourceText (const QWKMidiKey& key)
{
    switch (key.first)
    {
        case QWKMidiMessageType::pitchBend: return "Pitch Bend";
        case QWKMidiMessageType::controller: return "CC #" + String (key.second);
        // The arguments ask for flats, an octave number and middle C as octave 4, so note 60 reads
        // C4 and note 61 reads Db4.
        case QWKMidiMessageType::note: return "Note " + MidiMessage::getMidiNoteName (key.second, false, true, 4);
        default: return {};
    }
}

// Tests the plain bounds, not the component's own hitTest. The right and bottom edges are outside:
// at a width of 100, x = 99 is in and x = 100 is not.
bool inside (const Component& c, Point<int> p)
{
    return p.x >= 0 && p.y >= 0 && p.x < c.getWidth() && p.y < c.getHeight();
}

// Whether c shows as part of the editor: it and every parent below the
// editor are visible. On screen this is the framework's isShowing; it also
// holds for an editor that no window shows yet, so that the menus can be
// built (and read) without one.
bool shownIn (const Component& c, const Component& editor)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        // Matched before its visibility is asked, so a hidden editor does not make its children
        // count as hidden.
        if (p == &editor) return true;
        if (! p->isVisible()) return false;
    }
    // The walk passed the topmost parent without meeting the editor, so c is not part of it.
    return false;
}

} // namespace

void QWKAudioProcessorEditor::showParameterMenu (Point<int> point, Component* component, Component* clicked)
{
    guarded ([&] {
        MenuContext menuContext;
        const auto menu = buildParameterMenu (point, component, menuContext);
        // Has to follow the build, which sets the target to the component the point refers to. The
        // component that was really clicked replaces it here and is the one told when the menu
        // closes.
        if (clicked != nullptr) menuContext.target = dynamic_cast<QWKComponent*> (clicked);
        showMenuAsync (point, menu, menuContext, 30);
    });
}

// Works in two stages. It first finds what lies under the point, as a parameter and perhaps a
// whole sketch group, and then builds the sections from that. With a parameter the menu opens with
// that parameter's section; without one it ends with the general section instead. What was found
// also goes into the context, because handleMenuResult cannot learn it from the item ids.
PopupMenu QWKAudioProcessorEditor::buildParameterMenu (Point<int> point, Component* component, MenuContext& menuContext)
{
    const auto& layout = product.layout;
    const auto& identity = product.identity;

    const std::string clipboard = systemclipboard::readText();
    // Only looks for one of the accepted product names somewhere in the clipboard text. Whether
    // the text is a usable state is not decided until it is pasted.
    const bool pasteEnabled =
        std::any_of (identity.pasteableProductNames.begin(), identity.pasteableProductNames.end(),
                     [&] (const std::string& word) { return clipboard.find (word) != std::string::npos; });

    // When a group is set, the section acts on all of its members and the parameter is merely its
    // first one. When only the parameter is set, the section acts on that alone.
    MRVChecked<int> parameter, group;
    String header;
    bool lockOffered = false;
    bool stopped = false;
    MRVChecked<int> disabledUnder;
    if (component != nullptr)
    {
        const auto& order = layout.keyboardFocusOrder;
        // Walked from the end, so where controls overlap the one later in the order is met first.
        // A handle or an enabled control ends the walk; a sketch's area or a disabled control is
        // only remembered.
        for (auto it = order.rbegin(); it != order.rend() && ! stopped; ++it)
        {
            auto& control = *controls.at ((std::size_t) *it);
            // The point arrives in the coordinates of the given component and is converted for
            // each control in turn.
            const auto local = control.getLocalPoint (component, point);
            if (! shownIn (control, *this)) continue;
            const auto& row = control.getDescriptor();
            if (row.widgetKind == WidgetKind::sketch)
            {
                if (control.hitTest (local.x, local.y))
                {
                    // The handle under the click is what the section acts
                    // on: a group recorded on the way here is dropped, or
                    // its reset and lock would act on every member.
                    group = MRVChecked<int>();
                    parameter.set ((int) control.getParameterIndex());
                    header = row.name;
                    // A single handle of a sketch gets no lock entry; the lock is offered for the
                    // group as a whole.
                    lockOffered = false;
                    stopped = true;
                }
                else if (inside (control, local))
                {
                    const auto& sketch = layout.sketchElementSpecs.at (row.sketchId);
                    // The walk goes on from here, as a handle or an ordinary control at the same
                    // point may still take over.
                    group.set (row.sketchId);
                    // The first member stands for the group in the tests below, such as whether
                    // the reset is enabled. A sketch without parameters throws here.
                    parameter.set (sketch.parameterList.at (0));
                    header = sketch.name;
                }
            }
            else if (inside (control, local))
            {
                // A disabled control takes no clicks: where it lies over an
                // enabled one (controls that stand in for each other in
                // different channel layouts), the click reaches the enabled
                // one, and so does the menu. Alone, it still names itself.
                if (! control.isEnabled())
                {
                    // Only the first one met is kept, which is the latest in the order.
                    if (! disabledUnder) disabledUnder.set (*it);
                    continue;
                }
                // An ordinary control wins over a sketch area recorded earlier, so the group is
                // forgotten.
                group = MRVChecked<int>();
                parameter.set ((int) control.getParameterIndex());
                header = row.name;
                lockOffered = true;
                stopped = true;
            }
        }
        // No enabled control or handle was hit, so the disabled control names the section after
        // all, even in place of a recorded sketch group.
        if (! stopped && disabledUnder)
        {
            const auto& control = *controls.at ((std::size_t) disabledUnder.value());
            group = MRVChecked<int>();
            parameter.set ((int) control.getParameterIndex());
            header = control.getDescriptor().name;
            lockOffered = true;
            stopped = true;
        }
        if (! stopped && group) lockOffered = true;
        // Last resort: the HUD's areas come from a table of rectangles and are looked up only when
        // the walk found nothing. The point is compared as it came in, without conversion. An area
        // at x = 10 with width 20 covers 10 up to, but not including, 30.
        if (! stopped && ! group)
        {
            const auto pf = point.toFloat();
            for (const auto& entry : layout.hudControlTable.entries)
            {
                const auto& r = entry.bounds;
                if (pf.x >= r.x && pf.x < r.x + r.width && pf.y >= r.y && pf.y < r.y + r.height)
                {
                    const auto index = (std::size_t) entry.parameterIndex;
                    if (index >= parameterCount) throw std::out_of_range ("array::at");
                    parameter.set (entry.parameterIndex);
                    header = table.descriptor ((unsigned) index).name;
                    lockOffered = true;
                    break;
                }
            }
        }
    }

    PopupMenu menu;
    if (parameter)
    {
        const int p = parameter.value();
        QWKPopupMenu::addHeader (menu, header);
        menu.addItem (item ("Show in Plugin Manual", idOf (Command::ShowInManual)));
        // A sketch with a single parameter keeps the singular wording.
        const bool plural = group && layout.sketchElementSpecs.at (group.value()).parameterList.size() > 1;
        menu.addItem (item (plural ? "Reset to Factory Default Values" : "Reset to Factory Default Value",
                            idOf (Command::ResetToDefault), controls.at ((std::size_t) p)->isEnabled()));
        // Leaves out what toggleParameterLock would refuse, parameter 0 and momentary controls, so
        // that the entry never does nothing for the parameter it is shown for.
        if (lockOffered && p != 0 && controls.at ((std::size_t) p)->getDescriptor().momentary != 1)
        {
            if ((std::size_t) p >= parameterCount) throw std::out_of_range ("array::at");
            const auto locks = processor.pluginState.getParameterLockStates();
            // A parameter beyond the stored states counts as unlocked. For a group the tick shows
            // the state of its first member only, while choosing the entry flips every lockable
            // one.
            const bool locked = (std::size_t) p < locks.size() && locks[(std::size_t) p];
            menu.addItem (item ("Lock When Switching Presets", idOf (Command::ToggleLock), true, locked));
        }
    }

    menu.addSeparator();
    QWKPopupMenu::addHeader (menu, "Plugin Settings");
    menu.addItem (item ("Copy as URL to Clipboard", idOf (Command::CopyStateURL)));
    menu.addItem (item ("Paste From Clipboard", idOf (Command::PasteStateURL), pasteEnabled));
    menu.addItem (item ("Reset All to Defaults", idOf (Command::ResetAllToDefaults)));
    menu.addItem (item ("Reset Meters", idOf (Command::ResetMeters)));

    menu.addSeparator();
    QWKPopupMenu::addHeader (menu, "Presets");
    const auto& presets = *presetController;
    const String name =
        String::fromUTF8 ("\xe2\x80\x9c") + presets.getLastPresetName() + String::fromUTF8 ("\xe2\x80\x9d");
    const bool modified = presets.mModified;
    // Without a current preset, or with an index past the end of the list, the preset does not
    // count as a factory one. The index is tested before it is used.
    const bool factory = presets.mHasCurrent && presets.mCurrentIndex < presets.mPresets.size()
                         && presets.mPresets[presets.mCurrentIndex].sourceKind == QWKPresetController::factorySource;
    // Both entries need a modified preset, since otherwise there is nothing to go back from or to
    // write. Updating is further barred for factory presets, which can only be saved as a new one.
    menu.addItem (item ("Reset to " + name + " Preset", idOf (Command::ReloadLastPreset), modified));
    menu.addItem (item ("Update " + name + " Preset", idOf (Command::UpdatePreset), modified && ! factory));
    menu.addItem (item ("Create New Preset", idOf (Command::SavePreset)));

    if (! parameter)
    {
        menu.addSeparator();
        QWKPopupMenu::addHeader (menu, "General");
        // With a single language there is nothing to choose, so the submenu is left out.
        if (layout.availableLanguages.size() > 1)
            menu.addSubMenu (prefs.entry (QWKUserPrefs::Prefs::Language).label(), buildLanguageMenu(), true);
        menu.addSubMenu ("Preferences", buildPreferencesMenu(), true);
        menu.addSubMenu ("Diagnostics", getDiagnosticsMenu(), true);
        menu.addSubMenu ("MIDI Learn", buildMidiLearnMenu(), true);
        menu.addSeparator();
        menu.addItem (item ("Read " + String (product.displayName) + " Manual", idOf (Command::OpenManual)));
    }

    // The cast gives null for a component of another type, and then nobody is told when the menu
    // closes.
    menuContext.target = dynamic_cast<QWKComponent*> (component);
    menuContext.parameter = parameter;
    menuContext.sketchGroup = group;
    menuContext.editor = this;
    return menu;
}

// Shows the menu and returns at once. The choice arrives later in handleMenuResult, which also
// undoes the menu state set here; JUCE calls back with 0 when nothing was chosen, so that happens
// in either case.
void QWKAudioProcessorEditor::showMenuAsync (Point<int> point, const PopupMenu& menu, MenuContext menuContext,
                                             int minimumWidth)
{
    PopupMenu::dismissAllActiveMenus();
    setMenuShowing (true);
    menuContext.editor = this;
    // localPointToGlobal walks up parent by parent and applies each
    // component's transform (the root's zoom among them).
    const auto screen = root.localPointToGlobal (point);
    // The target area has no size, so the menu opens at the point itself. Item 0 asks for no
    // particular entry to be scrolled into view.
    auto options = PopupMenu::Options()
                       .withTargetComponent (&root)
                       .withTargetScreenArea ({ screen.x, screen.y, 0, 0 })
                       .withItemThatMustBeVisible (0)
                       .withMaximumNumColumns (1)
                       .withStandardItemHeight (22);
    // Zero or less leaves the width to the menu's content.
    if (minimumWidth > 0) options = options.withMinimumWidth (minimumWidth);
    PopupMenu shown (menu);
    // The context is captured by value because this function has returned by the time the menu
    // closes. Its editor pointer is resolved only then, and is null if the window has gone.
    shown.showMenuAsync (
        options, [menuContext] (int id) { handleMenuResult (id, menuContext.editor.getComponent(), menuContext); });
}

PopupMenu QWKAudioProcessorEditor::buildLanguageMenu()
{
    PopupMenu menu;
    // The tick follows the language actually in use, which is also what setLanguage hands to the
    // drawing parts.
    const auto effective = getEffectiveLanguage();
    for (const auto language : product.layout.availableLanguages)
        menu.addItem (
            item (languageName (language), idOf (Command::SetLanguage, language), true, language == effective));
    return menu;
}

bool QWKAudioProcessorEditor::systemSupportsDarkMode()
{
#if JUCE_MAC
    // The comparison works because JUCE numbers the versions of one platform in rising order.
    return SystemStats::getOperatingSystemType() >= SystemStats::MacOSX_10_14;
#elif JUCE_WINDOWS
    return SystemStats::getOperatingSystemType() >= SystemStats::Windows10;
#else
    // JUCE reads the desktop's theme (its XSETTINGS theme name) for the
    // dark-mode query and tells its listeners when it changes, so "Auto"
    // follows the desktop here too.
    return true;
#endif
}

// Entries are added in whatever order is handy and sorted by their text at the end, so their order
// in this code does not show. The entries inside each submenu keep the order written here.
PopupMenu QWKAudioProcessorEditor::buildPreferencesMenu()
{
    using P = QWKUserPrefs::Prefs;
    const auto label = [this] (P id) { return String (prefs.entry (id).label()); };
    const auto option = [this] (P id, int n) { return String (prefs.entry (id).optionLabelOfNumber (n)); };
    const auto value = [this] (P id) { return prefs.entry (id).currentNumber(); };

    PopupMenu menu;
    menu.addItem (item (label (P::AlwaysOpenAdvPane), idOf (Command::ToggleAlwaysOpenAdvPane), true,
                        value (P::AlwaysOpenAdvPane) == 1));

    // Adds a submenu with one entry per argument. The same number serves as the preference's
    // value, for label and tick, and as the argument in the id, so the setter behind the command
    // must accept each number listed.
    const auto choices = [&] (P id, Command c, std::initializer_list<int> arguments) {
        PopupMenu sub;
        for (const int a : arguments)
            sub.addItem (item (option (id, a), idOf (c, a), true, value (id) == a));
        menu.addSubMenu (label (id), sub, true);
    };
    choices (P::Granularity, Command::SetGranularity, { 0, 1 });
    choices (P::DoubleClickKeyEntry, Command::SetKeyboardFocusMode, { 0, 1 });

    using Dark = QWKUserPrefs::DarkMode;
    const auto code = [] (Dark mode) { return static_cast<int> (mode); };
    if (systemDarkModeOffered)
        choices (P::DarkMode, Command::SetDarkMode, { code (Dark::off), code (Dark::on), code (Dark::automatic) });
    else
    {
        // One switch between Off and On: its id carries the other state.
        const bool on = value (P::DarkMode) == code (Dark::on);
        menu.addItem (item ("Enable " + label (P::DarkMode),
                            idOf (Command::SetDarkMode, code (on ? Dark::off : Dark::on)), true, on));
    }

    menu.addItem (item (label (P::Metering), idOf (Command::ToggleMetering), true, value (P::Metering) == 1));
    menu.addItem (item (label (P::Scrolling), idOf (Command::ToggleScrolling), true, value (P::Scrolling) == 1));
    menu.addItem (item (label (P::Tooltips), idOf (Command::ToggleTooltips), true, value (P::Tooltips) == 1));
    menu.addItem (
        item (label (P::HoverMarkers), idOf (Command::ToggleHoverMarkers), true, value (P::HoverMarkers) == 1));

    {
        PopupMenu sub;
        for (const int a : { 1, 0 })
        {
            const bool ticked = value (P::GPUAcceleration) == a;
            // The mode the window was built with stays until it reopens.
            const String suffix = ticked && a != gpuMode ? " (Reopen to Update)" : "";
            sub.addItem (
                item (option (P::GPUAcceleration, a) + suffix, idOf (Command::SetGPUAcceleration, a), true, ticked));
        }
        menu.addSubMenu (label (P::GPUAcceleration), sub, true);
    }

    {
        PopupMenu sub;
        const int scale = value (P::UIScale);
        const std::pair<int, Command> sizes[] { { 80, Command::WindowSize80 },
                                                { 100, Command::WindowSize100 },
                                                { 120, Command::WindowSize120 },
                                                { 140, Command::WindowSize140 },
                                                { 200, Command::WindowSize200 } };
        bool anyTicked = false;
        for (const auto& [percent, command] : sizes)
        {
            anyTicked = anyTicked || scale == percent;
            sub.addItem (item (option (P::UIScale, percent), idOf (command), true, scale == percent));
        }
        // A scale outside the five sizes, say 110, still has to show as the current one. It gets a
        // ticked entry of its own, which is disabled because no command stands for it.
        if (! anyTicked)
        {
            sub.addSeparator();
            sub.addItem (item (option (P::UIScale, scale), -1, false, true));
        }
        menu.addSubMenu (label (P::UIScale), sub, true);
    }

    std::vector<PopupMenu::Item> items;
    // The iterator visits the top level only; each submenu travels inside its item.
    for (PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem());
    // Compares without regard to case and takes runs of digits as numbers. Entries with equal text
    // keep the order in which they were added.
    std::stable_sort (items.begin(), items.end(), [] (const PopupMenu::Item& a, const PopupMenu::Item& b) {
        return a.text.compareNatural (b.text, false) < 0;
    });
    PopupMenu sorted;
    for (auto& i : items)
        sorted.addItem (std::move (i));
    return sorted;
}

// The mapping entries act through closures instead of ids, because a MIDI key is not a small
// number that could travel in one. The closures run after this function has returned, so they hold
// the editor weakly and own their copies of the keys.
PopupMenu QWKAudioProcessorEditor::buildMidiLearnMenu()
{
    Component::SafePointer<QWKAudioProcessorEditor> self (this);
    // Makes the action that removes the given keys. It does nothing if the editor has gone by the
    // time the entry is chosen.
    const auto removeAction = [self] (std::vector<QWKMidiKey> keys) {
        return [self, keys] {
            if (auto* e = self.getComponent()) guarded ([&] { e->midiClearMap (keys); });
        };
    };

    PopupMenu mapped;
    std::vector<QWKMidiKey> all;
    // Each mapping becomes a ticked entry that removes just that mapping. The keys are gathered on
    // the way for Clear All, which therefore removes what was mapped when the menu was built; a
    // mapping added later stays.
    for (const auto& [key, index] : midiMap)
    {
        // The mapped value is a control index, and one out of range throws instead of showing a
        // wrong name.
        const String text = midiSourceText (key) + ": " + controls.at (index)->getDescriptor().name;
        auto i = item (text, actionOnly, true, true);
        i.action = removeAction ({ key });
        mapped.addItem (std::move (i));
        all.push_back (key);
    }

    PopupMenu menu;
    if (! midiMap.empty())
    {
        auto clear = item ("Clear All", actionOnly);
        clear.action = removeAction (all);
        menu.addItem (std::move (clear));
    }
    // Enabled also when empty (the framework would disable an empty one).
    PopupMenu::Item mappedItem ("Mapped (" + String ((int) midiMap.size()) + ") ");
    // The submenu is attached to the item directly, so the enabled state set next is the one that
    // counts.
    mappedItem.subMenu = std::make_unique<PopupMenu> (std::move (mapped));
    mappedItem.isEnabled = true;
    menu.addItem (std::move (mappedItem));
    menu.addSeparator();
    // This entry carries an ordinary id and goes through handleMenuResult like the rest. Its tick
    // shows whether MIDI learn is active.
    menu.addItem (
        item (String::fromUTF8 ("MIDI Learn\xe2\x80\xa6"), idOf (Command::ToggleMidiLearn), true, midiLearnActive));
    return menu;
}

// The report shown is collected once, when the menu is built. The copy action may run much later,
// so it holds the editor weakly, keeps its own copy of the name and collects the sources again.
PopupMenu QWKAudioProcessorEditor::getDiagnosticsMenu()
{
    const std::string name = product.displayName;
    Component::SafePointer<QWKAudioProcessorEditor> self (this);
    // The loads are handed over for as long as the menu shows; handleMenuResult stops their
    // measuring when it closes.
    return QWKDiagnostic::getPopupMenu (
        collectDiagnostics (diagnosticsSourcesOf (processor), DiagnosticsDetail::shortForm), name, processingLoad,
        renderLoad, *lookAndFeel, [self, name] {
            if (auto* e = self.getComponent())
                guarded ([&] {
                    // The clipboard is passed in as a function, so the text is built there and
                    // written here.
                    copyDiagnosticsToClipboard (
                        diagnosticsSourcesOf (e->processor), name, e->processingLoad.get(), e->renderLoad.get(),
                        [] (const String& text) { systemclipboard::copyText (text.toStdString()); });
                });
        });
}

} // namespace juce
