// The editor's menus, the commands their ids carry and the task-button
// actions, read without showing a window: the menus are built as the
// right-click would build them and read item by item; the commands run
// through the menus' completion with the id an item carries. The clipboard
// and the browser are replaced by recorders.

#include "tests/editor/EditorRig.h"

#include "core/version/OstrelVersion.h"

#include "dsp/dynamics/MRV0066Sidechain.h"
#include "gui/framework/QWKPopupMenu.h"
#include "params/ParameterConversions.h"
#include "params/QWChannelSet.h"
#include "platform/paths/PluginFolders.h"
#include "platform/system/Clipboard.h"
#include "platform/system/WebBrowser.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/params/MRV0066HostParameters.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace juce;
using editor_test::EditorRig;
using Editor = QWKAudioProcessorEditor;
using Command = Editor::MenuCommand;
using MRV0066Param::kRatio;
using MRV0066Param::kThreshold;

namespace
{

// The compressor plug-in's rows these tests reach, by the product's names;
// those its DSP does not read by their short codes.
constexpr unsigned byShortCode (const char* code)
{
    // The codes are looked up while compiling, because the rows below are constexpr, so the tests
    // follow the table when its rows are renumbered.
    return (unsigned) findShortCode (MRV0066::parameterShortInfos, code);
}
constexpr unsigned grMeterRange = byShortCode ("grmr"), advPage = byShortCode ("ap");
// The sidechain row constants count from the start of the filter's own block, which begins at
// kSidechainFilterOnOff, so adding that base gives an index into the whole parameter table.
constexpr unsigned sidechainRow (unsigned row) { return MRV0066Param::kSidechainFilterOnOff + row; }

// One top-level entry of a menu as a user sees it.
struct Entry
{
    // For a header this is the name of its custom component, not the text of the menu item.
    String text;
    int id = 0;
    bool enabled = false, ticked = false, separator = false, header = false;
    // Held as a copy, so an entry stays usable after the menu it was read from is gone. No value
    // means no submenu, which differs from a submenu without items.
    std::optional<PopupMenu> subMenu;
};

// Reads one level and keeps the order, separators included. Deeper levels are read by calling it
// again on an entry's subMenu.
std::vector<Entry> read (const PopupMenu& menu)
{
    std::vector<Entry> out;
    for (PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Entry e;
        e.text = item.text;
        e.id = item.itemID;
        e.enabled = item.isEnabled;
        e.ticked = item.isTicked;
        e.separator = item.isSeparator;
        // A header is known by the type of its custom component. An item without one gives a null
        // pointer here, which the cast passes on as null, so it keeps its own text.
        if (auto* header = dynamic_cast<QWKPopupMenu::Header*> (item.customComponent.get()))
        {
            e.header = true;
            e.text = header->getName();
        }
        if (item.subMenu != nullptr) e.subMenu = *item.subMenu;
        out.push_back (std::move (e));
    }
    return out;
}

// Writes a separator as "---", so one comparison of lists checks wording, order and grouping
// together.
std::vector<String> texts (const std::vector<Entry>& entries)
{
    std::vector<String> out;
    for (const auto& e : entries)
        out.push_back (e.separator ? String ("---") : e.text);
    return out;
}

// Returns the first match, or null if there is none. The pointer reaches into the vector passed
// in: with a temporary vector it must be used within the same expression.
const Entry* find (const std::vector<Entry>& entries, const String& text)
{
    for (const auto& e : entries)
        if (! e.separator && e.text == text) return &e;
    return nullptr;
}

// A missing entry and an entry without a submenu both give an empty list, so a comparison of the
// texts fails cleanly instead of following a null pointer.
std::vector<Entry> subMenu (const std::vector<Entry>& entries, const String& text)
{
    const auto* e = find (entries, text);
    if (e == nullptr || ! e->subMenu) return {};
    return read (*e->subMenu);
}

// The Cantor pairing, in long arithmetic, as the reference for the ids.
long long cantor (long long c, long long a) { return (c + a) * (c + a + 1) / 2 + a; }

// Three factory presets of our own beside the plug-in: the product's
// default and two others, storing Ratio and Threshold at their defaults,
// their minimums and their maximums (values the parameters hold exactly).
void installFactoryPresets (QWKAudioProcessor& p)
{
    const auto& table = p.product().table;
    // Gives the plain value as text with six decimals: k = 0 is the default, 1 the minimum,
    // anything else the maximum. The loop below passes its preset number as k, so "Second" holds
    // the minimums and "Third" the maximums.
    const auto plain = [&] (unsigned i, int k) {
        const auto& row = table.descriptor (i);
        return String (k == 0 ? row.defaultValue : k == 1 ? row.minValue : row.maxValue, 6).toStdString();
    };
    std::string presets;
    const char* const uuids[] { "749aec3b-d3b3-4986-9a7f-38ed25851747", "second", "third" };
    const char* const names[] { "Default", "Second", "Third" };
    for (int k = 0; k < 3; ++k)
    {
        // Adds one JSON object per preset, with a comma before the second and third. The keys
        // under "values" are the parameter indices written as decimal text, the values unquoted
        // numbers.
        presets += std::string (k > 0 ? "," : "") + R"({"name": ")" + names[k] + R"(", "uuid": ")" + uuids[k]
                   + R"(", "values": {")" + std::to_string (kRatio) + R"(": )" + plain (kRatio, k) + R"(, ")"
                   + std::to_string (kThreshold) + R"(": )" + plain (kThreshold, k) + "}}";
    }
    const auto file = pluginfolders::bundleFolder() / "Contents" / "Resources" / "QWPresets.json";
    std::filesystem::create_directories (file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. That
    // must happen before loadPresets reads the file; a named stream would still be open then.
    std::ofstream (file) << R"({"OST1": {"sections": [{"section": "Factory", "presets": [)" << presets << "]}]}}";
    p.presetController->loadPresets();
}

// Drives the compressor's editor without a window. A test usually calls menuAt, which fills
// context, and then choose, which acts on that same context; it may also set context by hand.
struct Rig : EditorRig
{
    explicit Rig (Setup setup = {})
        : EditorRig (MRV0066::product(), MRV0066::editorProduct(), [setup] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
              // The presets are in place before the test's own setup runs, so the setup can build
              // on them. An empty setup is skipped, since calling an empty std::function throws.
              installFactoryPresets (p);
              if (setup) setup (p, prefs);
          })
    {}

    // The right-click menu at a point of the root container, on the
    // background (component = root) or from a task button (null).
    std::vector<Entry> menuAt (Point<int> point, bool fromButton = false)
    {
        // Cleared first so that the target of an earlier menu cannot pass for the target of this
        // one. buildParameterMenu then fills it in.
        context = {};
        return read (e().buildParameterMenu (point, fromButton ? nullptr : &e().getRootContainer(), context));
    }

    // A point of the root container at the centre of a control.
    Point<int> centreOf (unsigned index)
    {
        auto& control = *e().getControls()[index];
        // The menu looks for its target by a point of the root container, so the centre is
        // converted from the control's own coordinates, whatever components lie between the two.
        return e().getRootContainer().getLocalPoint (&control, control.getLocalBounds().getCentre());
    }

    // Calls the completion the menus use, with the id a click would deliver. The command acts on
    // whatever context holds, so a command aimed at a control needs menuAt or an assignment first.
    void choose (int id) { Editor::handleMenuResult (id, &e(), context); }
    // Packs the command and argument into an id first, so these calls also pass through the
    // decoding.
    void choose (Command c, int argument = 0) { choose (Editor::menuItemId (c, argument)); }

    // Values here are normalised, from 0 to 1; plain values go through plainToNormalised first.
    float value (unsigned index) { return p().parameter ((int) index).getValue(); }
    void setValue (unsigned index, float normalised) { p().parameter ((int) index).setValueNotifyingHost (normalised); }

    Editor::MenuContext context;
    systemclipboard::ScopedClipboardOverride clipboard;
    // Must stay declared before browser: members are destroyed in reverse order, so the recorder
    // that writes here goes first.
    std::vector<std::string> opened;
    // The recorder captures this, so a Rig must stay where it was built. Returning true reports
    // the page as opened.
    systemweb::ScopedBrowserOverride browser { [this] (const std::string& a) {
        opened.push_back (a);
        return true;
    } };
};

constexpr unsigned resetMeters = MRV0066Param::kResetMeters;
const unsigned masterOnOff = (unsigned) kCompressorHostParameters.power;
// The filter graph's group, its first control first.
constexpr unsigned sidechainFirst = sidechainRow (MRV0066Sidechain::rowSlopeLow);
// The first row is also the index of the control that draws the graph, and the parameter the menu
// names as its target when it stands for the whole group.
constexpr unsigned sidechainGroup[] = { sidechainFirst,
                                        sidechainRow (MRV0066Sidechain::rowFreqLow),
                                        sidechainRow (MRV0066Sidechain::rowResonanceLow),
                                        sidechainRow (MRV0066Sidechain::rowFreqHigh),
                                        sidechainRow (MRV0066Sidechain::rowResonanceHigh),
                                        sidechainRow (MRV0066Sidechain::rowSlopeHigh),
                                        sidechainRow (MRV0066Sidechain::rowScale) };

} // namespace

// ---- Item ids -------------------------------------------------------------------------

TEST (MenuIds, EveryIdTheMenusCarryDecodesToItsCommandAndArgument)
{
    // The menus' own ids (command, argument, id), then every pair up to
    // command 29 with the arguments the languages and modes use.
    struct Row
    {
        int command, argument, id;
    };
    // An id is (c + a)(c + a + 1) / 2 + a. Command 12 with argument 1 gives 13 * 14 / 2 + 1 = 92,
    // while command 13 with argument 0 gives 91. The arguments of one command are therefore not
    // neighbouring ids, and two different pairs cannot share one.
    const Row listed[] { { 1, 0, 1 },    { 2, 0, 3 },    { 3, 0, 6 },    { 4, 0, 10 },   { 5, 0, 15 },   { 6, 0, 21 },
                         { 7, 0, 28 },   { 8, 0, 36 },   { 9, 0, 45 },   { 11, 0, 66 },  { 12, 0, 78 },  { 12, 1, 92 },
                         { 13, 0, 91 },  { 14, 0, 105 }, { 15, 0, 120 }, { 16, 0, 136 }, { 16, 1, 154 }, { 17, 0, 153 },
                         { 18, 0, 171 }, { 19, 0, 190 }, { 20, 0, 210 }, { 21, 0, 231 }, { 22, 0, 253 }, { 23, 0, 276 },
                         { 24, 0, 300 }, { 25, 0, 325 }, { 25, 1, 352 }, { 25, 2, 380 }, { 26, 0, 351 }, { 27, 0, 378 },
                         { 28, 0, 406 }, { 28, 1, 436 }, { 29, 0, 435 } };
    for (const auto& r : listed)
    {
        SCOPED_TRACE (r.id);
        EXPECT_EQ (Editor::menuItemId ((Command) r.command, r.argument), r.id);
        EXPECT_EQ (Editor::decodeMenuItemId (r.id), std::make_pair (r.command, r.argument));
    }
    // Starts at command 1 because command 0 with argument 0 would give id 0, which JUCE returns
    // for a menu closed without a choice. The largest id here is 69 * 70 / 2 + 40 = 2455, well
    // within an int.
    for (int c = 1; c <= 29; ++c)
        for (int a = 0; a <= 40; ++a)
        {
            const auto id = cantor (c, a);
            ASSERT_EQ (Editor::menuItemId ((Command) c, a), id);
            ASSERT_EQ (Editor::decodeMenuItemId ((int) id), std::make_pair (c, a)) << c << ", " << a;
        }
}

// ---- The right-click menu -------------------------------------------------------------

TEST (ParameterMenu, TheBackgroundGivesTheGeneralSectionAndAControlItsOwnSection)
{
    Rig rig;
    const auto background = rig.menuAt ({ 1, 1 });
    // Items 7 and 8 carry the name of a preset, so they are compared with themselves here; the
    // test of the preset items checks their wording.
    EXPECT_EQ (texts (background),
               (std::vector<String> { "Plugin Settings", "Copy as URL to Clipboard", "Paste From Clipboard",
                                      "Reset All to Defaults", "Reset Meters", "---", "Presets", background[7].text,
                                      background[8].text, "Create New Preset", "---", "General", "Preferences",
                                      "Diagnostics", "MIDI Learn", "---", "Read Ostrel Manual" }));
    EXPECT_FALSE (rig.context.parameter.isValid());
    // Command 27 without an argument: 27 * 28 / 2 = 378.
    EXPECT_EQ (find (background, "Read Ostrel Manual")->id, 378);
    for (const char* sub : { "Preferences", "Diagnostics", "MIDI Learn" })
        EXPECT_TRUE (find (background, sub)->enabled && find (background, sub)->subMenu) << sub;
    // Only English is offered: no Language submenu.
    EXPECT_EQ (find (background, "Language"), nullptr);
    // A task button's menu is the same, without a target.
    EXPECT_EQ (texts (rig.menuAt ({ 0, 0 }, true)), texts (background));

    const auto& table = rig.p().product().table;
    for (unsigned index : { 1u, 3u, 7u })
    {
        SCOPED_TRACE (index);
        const auto menu = rig.menuAt (rig.centreOf (index));
        ASSERT_GE (menu.size(), 5u);
        EXPECT_TRUE (menu[0].header);
        // The header shows the parameter's name from the table, so this also proves that the point
        // led to the intended control.
        EXPECT_EQ (menu[0].text, String (table.descriptor (index).name));
        EXPECT_EQ (menu[1].text, "Show in Plugin Manual");
        // The ids 45, 36 and 300 below are commands 9, 8 and 24 with argument 0. The target is not
        // in the id; it travels in the context.
        EXPECT_EQ (menu[1].id, 45);
        EXPECT_EQ (menu[2].text, "Reset to Factory Default Value");
        EXPECT_EQ (menu[2].id, 36);
        EXPECT_EQ (menu[3].text, "Lock When Switching Presets");
        EXPECT_EQ (menu[3].id, 300);
        EXPECT_EQ (find (menu, "General"), nullptr);
        // The fallback of -1 matches no index, so a menu without a target fails the comparison
        // instead of passing by chance.
        EXPECT_EQ (rig.context.parameter.valueOr (-1), (int) index);
        EXPECT_FALSE (rig.context.sketchGroup.isValid());
    }
}

TEST (ParameterMenu, NoLockIsOfferedForTheMasterSwitchOrAMomentaryParameter)
{
    // Reset Meters sits on the advanced pane.
    Rig rig ([] (QWKAudioProcessor&, QWKUserPrefs& prefs) {
        // The menu finds its target by position, so the pane has to be open for the button to be
        // met at its centre.
        prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::enabled);
    });
    for (unsigned index : { masterOnOff, resetMeters })
    {
        SCOPED_TRACE (index);
        const auto menu = rig.menuAt (rig.centreOf (index));
        ASSERT_TRUE (rig.context.parameter.isValid());
        EXPECT_EQ (rig.context.parameter.value(), (int) index);
        EXPECT_EQ (find (menu, "Lock When Switching Presets"), nullptr);
        // Shows that the menu did reach the control's own section, so the missing lock item is not
        // just the sign of an empty or general menu.
        EXPECT_NE (find (menu, "Show in Plugin Manual"), nullptr);
    }
}

// One menu, opened once, supplies the context for the three commands that follow. The lock, reset
// and manual commands must all treat the seven rows as one target.
TEST (ParameterMenu, TheFilterGraphAwayFromItsHandlesStandsForItsWholeGroup)
{
    Rig rig ([] (QWKAudioProcessor& p, QWKUserPrefs& prefs) {
        prefs.alwaysOpenAdvPane.set (QWKUserPrefs::AlwaysOpenAdvPane::enabled);
        // The page that shows the filter graph.
        auto& page = p.parameter ((int) advPage);
        // The page is given as the plain value 1, while the host setter takes a normalised one,
        // hence the conversion through the parameter's own table.
        page.setValueNotifyingHost (plainToNormalised (page.getTable(), advPage, 1.0f));
        // The list needs one flag per parameter, not just those of the group. Locking a single
        // member gives the group a mixed state, which the lock command below has to handle.
        std::vector<bool> locks (MRV0066Param::kParameterCount, false);
        locks[sidechainFirst] = true;
        p.pluginState.setParameterLockStates (locks);
    });
    auto& graph = *rig.e().getControls()[sidechainFirst];
    ASSERT_TRUE (graph.isVisible());
    const auto corner = rig.e().getRootContainer().getLocalPoint (&graph, Point<int> (1, 1));
    // The graph takes the mouse only on its handles, so a click here falls through it. The menu
    // must still recognise the graph from the point; on a handle this test would check something
    // else.
    ASSERT_FALSE (graph.hitTest (1, 1)) << "the corner must lie away from every handle";

    const auto menu = rig.menuAt (corner);
    ASSERT_GE (menu.size(), 4u);
    EXPECT_EQ (menu[0].text, "Sidechain Filter");
    EXPECT_EQ (menu[2].text, "Reset to Factory Default Values");
    const auto* lock = find (menu, "Lock When Switching Presets");
    ASSERT_NE (lock, nullptr);
    // Ticked although just the first of the seven members is locked.
    EXPECT_TRUE (lock->ticked);
    // Both are set: the group, and the first member as the parameter standing for it.
    EXPECT_EQ (rig.context.sketchGroup.valueOr (-1), 9);
    EXPECT_EQ (rig.context.parameter.valueOr (-1), (int) sidechainFirst);

    // The lock flips each member on its own: the locked one unlocks, the
    // six others lock.
    rig.choose (Command::ToggleLock);
    const auto locks = rig.p().pluginState.getParameterLockStates();
    // Expects true for the six that were unlocked and false for the first. Setting them all to one
    // common state would fail here.
    for (unsigned q : sidechainGroup)
        EXPECT_EQ ((bool) locks[q], q != sidechainFirst) << q;

    // All seven return to their defaults, and undo does not bring them back.
    const auto& table = rig.p().product().table;
    // Drives each member to an end of its normalised range before the reset: to 1 where the plain
    // minimum maps to 0, and to 0 otherwise.
    for (unsigned q : sidechainGroup)
        rig.setValue (q, plainToNormalised (table, q, table.descriptor (q).minValue) == 0.0f ? 1.0f : 0.0f);
    // Compared before and after instead of expected to be false, because the edits above may
    // already have left something to undo.
    const bool couldUndo = rig.p().undoManager.canUndo();
    rig.choose (Command::ResetToDefault);
    for (unsigned q : sidechainGroup)
        EXPECT_FLOAT_EQ (rig.value (q), plainToNormalised (table, q, table.descriptor (q).defaultValue)) << q;
    EXPECT_EQ (rig.p().undoManager.canUndo(), couldUndo);

    rig.choose (Command::ShowInManual);
    // Stops the test here if nothing was opened, since the next line reads the first address.
    ASSERT_EQ (rig.opened.size(), 1u);
    EXPECT_EQ (rig.opened[0], "https://www.morvane.com/ostrel/manual/3.12#section-Sidechain");
}

TEST (ParameterMenu, PasteIsOfferedOnlyForAClipboardTextNamingOneOfOurPages)
{
    struct Case
    {
        // Points into the strings declared below, which therefore have to outlive the table of
        // cases.
        const char* clipboard;
        bool enabled;
    };
    const std::string version = ostrel::versionText;
    const std::string ours = "https://www.morvane.com/ostrel/" + version + "?thr=-20",
                      softClip = "https://www.morvane.com/ostrel-soft-clip/" + version + "?a=1",
                      elsewhere = "https://example.com/" + version + "?thr=-20";
    // The text needs a lower-case "ostrel" but no full address: "see ostrel" passes, "Ostrel" does
    // not. A matching query on another site is not enough, and the soft clipper's page is accepted
    // in the compressor's editor too.
    const Case cases[] { { ours.c_str(), true }, { softClip.c_str(), true }, { "see ostrel", true },
                         { "", false },          { "Ostrel", false },        { elsewhere.c_str(), false } };
    Rig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clipboard);
        // Hides the rig's own clipboard for one pass of the loop. The menu is built anew inside
        // it, because the enabled state is settled when the menu is built.
        systemclipboard::ScopedClipboardOverride clipboard (c.clipboard);
        EXPECT_EQ (find (rig.menuAt ({ 1, 1 }), "Paste From Clipboard")->enabled, c.enabled);
    }
}

TEST (ParameterMenu, ThePresetItemsNameTheRecordedPresetAndFollowTheModifiedState)
{
    Rig rig;
    auto& presets = *rig.p().presetController;
    ASSERT_FALSE (presets.mPresets.empty());
    // Already current and unmodified: nothing to load, or loaded now.
    presets.loadPreset (presets.mDefaultIndex, true, true);
    // JUCE timers need a running message loop, which the test does not have, so the editor's
    // periodic work is run by hand after each change.
    rig.e().timerCallback();
    ASSERT_EQ (presets.mPresets[presets.mCurrentIndex].sourceKind, 0) << "the default preset is a factory preset";
    // The bytes are the UTF-8 forms of the curly quotation marks. They go through fromUTF8 because
    // JUCE's plain constructor from char pointers expects ASCII.
    const String quoted = String::fromUTF8 ("\xe2\x80\x9c") + presets.mPresets[presets.mDefaultIndex].name
                          + String::fromUTF8 ("\xe2\x80\x9d");
    const String reset = "Reset to " + quoted + " Preset", update = "Update " + quoted + " Preset";

    ASSERT_FALSE (presets.mModified);
    auto menu = rig.menuAt ({ 1, 1 });
    ASSERT_NE (find (menu, reset), nullptr);
    // With nothing modified, there is nothing to go back to and nothing to store, so both items
    // are shown but disabled.
    EXPECT_FALSE (find (menu, reset)->enabled);
    EXPECT_FALSE (find (menu, update)->enabled);
    EXPECT_TRUE (find (menu, "Create New Preset")->enabled);

    // Picks whichever of 0.1 and 0.9 lies farther off, so the value moves by at least 0.4 wherever
    // the preset put it: from 0.6 to 0.1, from 0.5 to 0.9.
    rig.setValue (kRatio, rig.value (kRatio) > 0.5f ? 0.1f : 0.9f);
    rig.e().timerCallback();
    ASSERT_TRUE (presets.mModified);
    menu = rig.menuAt ({ 1, 1 });
    EXPECT_TRUE (find (menu, reset)->enabled);
    // A factory preset cannot be overwritten.
    EXPECT_FALSE (find (menu, update)->enabled);
}

// ---- Submenus ---------------------------------------------------------------------------

TEST (PreferencesMenu, ItemsAreSortedByTextAndTheDarkModeFormFollowsTheSystem)
{
    struct Case
    {
        bool systemOffersDarkMode;
        int preference;
        const char* darkModeText;
        int darkModeId;
        bool ticked;
    };
    // Without a system dark mode the item is a toggle whose id carries the state to switch to.
    // With preference 1 (on) it is ticked and carries 325, command 25 with argument 0. With 0
    // (off) or 2 (auto) it is unticked and carries 352, argument 1. The first row's id and tick
    // are not read, as that form has a submenu.
    const Case cases[] { { true, 1, "Dark Mode", 0, false },
                         { false, 1, "Enable Dark Mode", 325, true },
                         { false, 0, "Enable Dark Mode", 352, false },
                         { false, 2, "Enable Dark Mode", 352, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.darkModeText + String (" ") + String (c.preference));
        Rig rig ([&] (QWKAudioProcessor&, QWKUserPrefs& prefs) {
            prefs.darkMode.set ((QWKUserPrefs::DarkMode) c.preference);
        });
        // Set after the editor exists and before the menu is built, so the result does not depend
        // on the machine running the test.
        rig.e().systemDarkModeOffered = c.systemOffersDarkMode;
        const auto menu = read (rig.e().buildPreferencesMenu());
        // Either wording sorts into third place, "Dark Mode" after "Control Granularity" and
        // "Enable Dark Mode" before "Enable Hover Markers", so one expected list serves both
        // forms.
        EXPECT_EQ (texts (menu),
                   (std::vector<String> { "Always Open Advanced Pane", "Control Granularity", c.darkModeText,
                                          "Enable Hover Markers", "Enable Metering", "Enable Scroll Input",
                                          "Enable Tooltips", "GPU Acceleration", "Keyboard Focus", "Window Size" }));
        const auto* dark = find (menu, c.darkModeText);
        if (c.systemOffersDarkMode)
        {
            const auto modes = read (*dark->subMenu);
            ASSERT_EQ (texts (modes), (std::vector<String> { "Off", "On", "Auto" }));
            for (int m = 0; m < 3; ++m)
            {
                // The ids are 325, 352 and 380; the last is 27 * 28 / 2 + 2. The argument is the
                // stored preference itself, so the same number also decides the tick.
                EXPECT_EQ (modes[(std::size_t) m].id, (int) cantor (25, m));
                EXPECT_EQ (modes[(std::size_t) m].ticked, m == c.preference);
            }
        }
        else
        {
            EXPECT_EQ (dark->id, c.darkModeId);
            EXPECT_EQ (dark->ticked, c.ticked);
        }
    }
}

TEST (PreferencesMenu, TheChoiceSubmenusCarryTheirIdsAndTickTheCurrentOption)
{
    Rig rig ([] (QWKAudioProcessor&, QWKUserPrefs& prefs) {
        prefs.granularity.set (QWKUserPrefs::Granularity::coarse);
        prefs.uiScale.set (120);
    });
    const auto menu = read (rig.e().buildPreferencesMenu());
    const auto granularity = subMenu (menu, "Control Granularity");
    ASSERT_EQ (texts (granularity), (std::vector<String> { "Standard", "Coarse" }));
    // Both options share command 16, with arguments 0 and 1: 16 * 17 / 2 = 136 and 17 * 18 / 2 + 1
    // = 154.
    EXPECT_EQ (granularity[0].id, 136);
    EXPECT_EQ (granularity[1].id, 154);
    EXPECT_TRUE (granularity[1].ticked && ! granularity[0].ticked);

    const auto focus = subMenu (menu, "Keyboard Focus");
    ASSERT_EQ (texts (focus), (std::vector<String> { "Single-Click", "Double-Click" }));
    EXPECT_EQ (focus[0].id, 78);
    EXPECT_EQ (focus[1].id, 92);

    const auto sizes = subMenu (menu, "Window Size");
    ASSERT_EQ (texts (sizes), (std::vector<String> { "Small (0.8x)", "Standard (1.0x)", "Large (1.2x)",
                                                     "Extra Large (1.4x)", "XXL (2.0x)" }));
    // The sizes are five separate commands, 18 to 22, with argument 0 and not one command with
    // five arguments: 18 * 19 / 2 = 171, 19 * 20 / 2 = 190 and so on.
    const int ids[] { 171, 190, 210, 231, 253 };
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (sizes[i].id, ids[i]);
        // The stored scale of 120 is the third size, "Large (1.2x)".
        EXPECT_EQ (sizes[i].ticked, i == 2);
    }

    // A changed GPU mode shows that it applies when the window reopens.
    auto gpu = subMenu (menu, "GPU Acceleration");
    ASSERT_EQ (texts (gpu), (std::vector<String> { "Enabled", "Reduced" }));
    // The list runs against the arguments: "Enabled" comes first with argument 1 (436), "Reduced"
    // second with argument 0 (406).
    EXPECT_EQ (gpu[0].id, 436);
    EXPECT_EQ (gpu[1].id, 406);
    rig.choose (Command::SetGPUAcceleration, 0);
    // The entries read earlier are a snapshot, so the menu has to be built again to show the new
    // choice. The note appears on the chosen mode alone.
    gpu = subMenu (read (rig.e().buildPreferencesMenu()), "GPU Acceleration");
    EXPECT_EQ (texts (gpu), (std::vector<String> { "Enabled", "Reduced (Reopen to Update)" }));
    EXPECT_TRUE (gpu[1].ticked);
}

TEST (PreferencesMenu, ACustomWindowSizeEndsTheSizesWithADisabledTickedItem)
{
    // 130 lies between the offered 120 and 140, so none of the five sizes can be ticked.
    Rig rig ([] (QWKAudioProcessor&, QWKUserPrefs& prefs) { prefs.uiScale.set (130); });
    const auto sizes = subMenu (read (rig.e().buildPreferencesMenu()), "Window Size");
    // Five sizes, a separator and the custom item.
    ASSERT_EQ (sizes.size(), 7u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_FALSE (sizes[i].ticked);
    EXPECT_TRUE (sizes[5].separator);
    EXPECT_EQ (sizes[6].text, "Custom (1.3x)");
    // The custom item shows a state and runs nothing; the completion ignores -1, as the test of
    // the ignored ids confirms.
    EXPECT_EQ (sizes[6].id, -1);
    EXPECT_FALSE (sizes[6].enabled);
    EXPECT_TRUE (sizes[6].ticked);
}

TEST (MidiLearnMenu, NamesEachMappingAndRemovesOneOrAll)
{
    Rig rig ([] (QWKAudioProcessor& p, QWKUserPrefs&) {
        // Each entry maps a message type and number to a parameter index. Pitch bend has no number
        // and uses -1.
        p.pluginState.setMidiMap ({ { { QWKMidiMessageType::note, 61 }, grMeterRange },
                                    { { QWKMidiMessageType::controller, 7 }, kRatio },
                                    { { QWKMidiMessageType::pitchBend, -1 }, kThreshold } });
    });
    const auto& table = rig.p().product().table;
    const auto name = [&] (unsigned i) { return String (table.descriptor (i).name); };
    const String learn = String::fromUTF8 ("MIDI Learn\xe2\x80\xa6");

    auto menu = read (rig.e().buildMidiLearnMenu());
    // The space after the count belongs to the text, so looking the item up without it would find
    // nothing.
    ASSERT_EQ (texts (menu), (std::vector<String> { "Clear All", "Mapped (3) ", "---", learn }));
    EXPECT_EQ (menu[3].id, 435);
    EXPECT_FALSE (menu[3].ticked);
    const auto mapped = subMenu (menu, "Mapped (3) ");
    // The list does not follow the order in which the mappings were given. Note 61 reads Db4,
    // which puts middle C, note 60, at C4.
    EXPECT_EQ (texts (mapped), (std::vector<String> { "Pitch Bend: " + name (kThreshold), "CC #7: " + name (kRatio),
                                                      "Note Db4: " + name (grMeterRange) }));
    // JUCE's menus trigger no entry with id 0 (then a click cleared
    // nothing); an id below 0 is no command of handleMenuResult's.
    for (const auto& m : mapped)
        EXPECT_TRUE (m.ticked && m.enabled && m.id < 0);
    EXPECT_LT (menu[0].id, 0);

    // The mapping items act themselves: CC #7 goes, from the state and from
    // the editor's copy.
    {
        // Walks the menu itself, since an Entry does not keep the action. The menu is a named
        // variable so that it outlives the iterators over it and its submenu.
        const auto raw = rig.e().buildMidiLearnMenu();
        for (PopupMenu::MenuItemIterator it (raw); it.next();)
            if (it.getItem().subMenu != nullptr)
                for (PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                    if (sub.getItem().text.startsWith ("CC #7")) sub.getItem().action();
    }
    EXPECT_EQ (rig.p().pluginState.getMidiMap().size(), 2u);
    // The editor keeps its own map beside the plug-in's state; if the action changed just one of
    // them, the two would disagree.
    EXPECT_EQ (rig.e().getMidiMap().count ({ QWKMidiMessageType::controller, 7 }), 0u);

    {
        const auto raw = rig.e().buildMidiLearnMenu();
        for (PopupMenu::MenuItemIterator it (raw); it.next();)
            if (it.getItem().text == "Clear All") it.getItem().action();
    }
    EXPECT_TRUE (rig.p().pluginState.getMidiMap().empty());
    // Clearing leaves the attribute in the record instead of removing it, so an emptied map can be
    // told from one that was not stored.
    EXPECT_TRUE (rig.p().pluginState.getRecord().hasAttribute (QWKPluginState::midiMapKey));
    menu = read (rig.e().buildMidiLearnMenu());
    // With no mappings "Clear All" disappears, while the "Mapped" item stays enabled and keeps its
    // submenu.
    EXPECT_EQ (texts (menu), (std::vector<String> { "Mapped (0) ", "---", learn }));
    ASSERT_TRUE (menu[0].subMenu);
    EXPECT_TRUE (menu[0].enabled);

    // The learn item ticks while learning.
    rig.choose (Command::ToggleMidiLearn);
    EXPECT_TRUE (read (rig.e().buildMidiLearnMenu()).back().ticked);
}

// ---- Commands -------------------------------------------------------------------------

namespace
{

// What a parameter tells its listeners.
struct Recorder : AudioProcessorParameter::Listener
{
    std::vector<float> values;
    // Counts the beginnings and the ends of gestures together, so a complete gesture adds two.
    int gestures = 0;
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool) override { ++gestures; }
};

} // namespace

TEST (MenuCommands, ResetMetersPulsesItsParameterWithoutAGesture)
{
    Rig rig;
    Recorder recorder;
    auto& parameter = rig.p().parameter ((int) resetMeters);
    parameter.addListener (&recorder);
    rig.choose (Command::ResetMeters);
    // Must be removed before the test ends: the recorder is destroyed before the rig, and the
    // parameter would be left with a dangling pointer.
    parameter.removeListener (&recorder);
    // The command sends 1 and then 0, in that order, so listeners see a pulse and the parameter
    // comes to rest ready for the next one.
    EXPECT_EQ (recorder.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (recorder.gestures, 0);
}

// Changes one locked and one free parameter, resets, and undoes once. The locked value must
// survive both steps, and the free one must go to its default and back.
TEST (MenuCommands, ResetAllKeepsLockedValuesThenClearsEveryLockInOneUndoStep)
{
    Rig rig;
    auto& presets = *rig.p().presetController;
    ASSERT_FALSE (presets.mPresets.empty());
    presets.loadPreset (presets.mDefaultIndex, true, true);
    constexpr unsigned locked = kRatio, free = kThreshold;
    // Taken after the default preset was loaded, so it is the value the reset has to reach.
    const float defaultFree = rig.value (free);
    rig.setValue (locked, rig.value (locked) > 0.5f ? 0.1f : 0.9f);
    rig.setValue (free, defaultFree > 0.5f ? 0.1f : 0.9f);
    // Read back instead of reusing 0.1 or 0.9, because a parameter may round to a value it can
    // hold.
    const float lockedValue = rig.value (locked), freeValue = rig.value (free);
    rig.e().timerCallback();

    // Stands in for opening the menu on the control: the lock command takes its target from the
    // context.
    rig.context.parameter = (int) locked;
    rig.choose (Command::ToggleLock);
    ASSERT_TRUE (rig.p().pluginState.getParameterLockStates()[locked]);

    rig.choose (Command::ResetAllToDefaults);
    EXPECT_FLOAT_EQ (rig.value (locked), lockedValue);
    EXPECT_FLOAT_EQ (rig.value (free), defaultFree);
    for (bool l : rig.p().pluginState.getParameterLockStates())
        EXPECT_FALSE (l);
    // The control's painter holds its own copy of the lock, so clearing the state without telling
    // the painter would leave the lock drawn.
    EXPECT_FALSE (rig.e().getControls()[locked]->getPainter()->getPending().locked);

    // A single undo has to bring the free value back. The locks are not checked again afterwards.
    rig.p().undoManager.undo();
    EXPECT_FLOAT_EQ (rig.value (free), freeValue);
    EXPECT_FLOAT_EQ (rig.value (locked), lockedValue);
}

TEST (MenuCommands, ManualAddressesAndTheStateURLGoThroughTheSeams)
{
    Rig rig;
    const auto& table = rig.p().product().table;
    rig.context.parameter = (int) masterOnOff;
    rig.choose (Command::ShowInManual);
    // Cleared so that the parameter set above cannot decide the page opened for the group.
    rig.context = {};
    rig.context.sketchGroup = 0;
    rig.choose (Command::ShowInManual);
    rig.context = {};
    rig.choose (Command::ShowInManual); // neither: nothing
    rig.choose (Command::OpenManual);
    const std::string manual = "https://www.morvane.com/ostrel/manual/" + std::string (ostrel::versionMajorMinor);
    // Four commands ran but three pages are expected, as the one with neither a parameter nor a
    // group opens nothing. Group 0 gives an address ending in a bare "#".
    EXPECT_EQ (rig.opened, (std::vector<std::string> { manual + "#" + table.descriptor (masterOnOff).helpAnchor,
                                                       manual + "#", manual }));
    EXPECT_STREQ (table.descriptor (masterOnOff).helpAnchor, "MasterOnOff");

    rig.choose (Command::CopyStateURL);
    EXPECT_EQ (rig.clipboard.copies(), 1);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the page's address. The query after it is not compared.
    EXPECT_EQ (rig.clipboard.text().rfind ("https://www.morvane.com/ostrel/" + std::string (ostrel::versionText), 0),
               0u)
        << rig.clipboard.text();
}

TEST (MenuCommands, PreferenceCommandsStoreAndIgnoredIdsChangeNothing)
{
    Rig rig;
    // Set by hand because no menu is on screen. The completion has to clear it even for an id that
    // stores nothing.
    rig.e().setMenuShowing (true);
    rig.choose (351); // the diagnostics item
    EXPECT_FALSE (rig.e().isMenuShowing());
    // Id 0 is a menu closed without a choice and -1 the id of the custom size item; neither may
    // reach a command.
    rig.choose (0);
    rig.choose (-1);
    rig.choose (Command::SetLanguage, 5); // not offered
    EXPECT_EQ (rig.e().getPreferences().language.get(), QWKLanguage::none);
    EXPECT_TRUE (rig.opened.empty());

    rig.choose (352); // Dark Mode On
    EXPECT_EQ (rig.e().getPreferences().darkMode.get(), QWKUserPrefs::DarkMode::on);
    EXPECT_EQ (rig.e().getEffectiveDarkMode(), 1);
    // Command 21, the "Extra Large (1.4x)" size, stored in percent.
    rig.choose (231);
    EXPECT_EQ (rig.e().getPreferences().uiScale.get(), 140);
    rig.choose (154);
    // One control is checked to see that the choice reached the controls and not just the stored
    // preferences.
    EXPECT_EQ (rig.e().getControls()[1]->granularity, 1);
    // Command 12 with argument 1, the double-click choice. It also takes the keyboard focus away
    // from the editor, checked below.
    rig.choose (92);
    EXPECT_EQ (rig.e().getControls()[1]->doubleClickKeyEntry, 1);
    EXPECT_FALSE (rig.e().getWantsKeyboardFocus());
    // Read first because the command toggles: the test expects the opposite of whatever was set,
    // for the controls and for the task buttons alike.
    const bool tooltips = rig.e().getControls()[1]->tooltipsEnabled;
    rig.choose (120);
    EXPECT_EQ (rig.e().getControls()[1]->tooltipsEnabled, ! tooltips);
    EXPECT_EQ (rig.e().getTaskButtons().button (QWTaskButtonId::advancedControls).tooltipsEnabled, ! tooltips);
}

TEST (MenuCommands, ChannelLayoutNamesAreShortened)
{
    EXPECT_EQ (Editor::channelLayoutName ((int) QWChannelSet::quadraphonic), "Quad");
    EXPECT_EQ (Editor::channelLayoutName ((int) QWChannelSet::surround5_1), "5.1");
    EXPECT_EQ (Editor::channelLayoutName ((int) QWChannelSet::stereo), "Stereo");
}

// ---- Task buttons ------------------------------------------------------------------------

TEST (TaskButtons, TheSizeButtonsStepThroughTheScalesAndModifiersJump)
{
    // Chooses the handler in the loop below: handleTaskButton for a plain click,
    // handleTaskButtonReset for alt and handleTaskButtonExtreme for command.
    enum Click
    {
        plain,
        alt,
        command
    };
    struct Case
    {
        int start;
        QWTaskButtonId button;
        Click click;
        int expected;
    };
    const auto larger = QWTaskButtonId::largerWindow, smaller = QWTaskButtonId::smallerWindow;
    // The steps are 80, 100, 120, 140 and 200. The midway sizes count as the step below them: 110
    // acts as 100, so larger gives 120 and smaller gives 80, and 170 acts as 140 and goes down to
    // 120. The ends hold. Alt gives 100 with either button, command the largest or the smallest.
    const Case cases[] { { 110, larger, plain, 120 }, { 110, smaller, plain, 80 },   { 100, larger, plain, 120 },
                         { 140, larger, plain, 200 }, { 140, smaller, plain, 120 },  { 200, larger, plain, 200 },
                         { 80, smaller, plain, 80 },  { 170, smaller, plain, 120 },  { 130, larger, alt, 100 },
                         { 200, smaller, alt, 100 },  { 120, larger, command, 200 }, { 120, smaller, command, 80 } };
    Rig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.start) + " " + String ((int) c.button) + " " + String ((int) c.click));
        // One rig serves all the cases, so the start is set anew each time; otherwise a case would
        // begin where the last one ended.
        rig.e().setUIScale ((float) c.start);
        if (c.click == plain) rig.e().handleTaskButton (c.button, 0);
        if (c.click == alt) rig.e().handleTaskButtonReset (c.button);
        if (c.click == command) rig.e().handleTaskButtonExtreme (c.button);
        EXPECT_EQ (rig.e().getPreferences().uiScale.get(), c.expected);
    }
}

TEST (TaskButtons, PreviousAndNextPresetWrapAround)
{
    Rig rig;
    auto& presets = *rig.p().presetController;
    const auto n = (std::uint32_t) presets.mPresets.size();
    // The last step expects index 1, which needs at least two presets. With the rig's three the
    // index runs 0, 2, 0, 1.
    ASSERT_GE (n, 2u);
    presets.loadPreset (0, true, true);
    rig.e().handleTaskButton (QWTaskButtonId::previousPreset, 0);
    EXPECT_EQ (presets.mCurrentIndex, n - 1);
    rig.e().handleTaskButton (QWTaskButtonId::nextPreset, 0);
    EXPECT_EQ (presets.mCurrentIndex, 0u);
    rig.e().handleTaskButton (QWTaskButtonId::nextPreset, 0);
    EXPECT_EQ (presets.mCurrentIndex, 1u);
}

// Slot 0 is A and slot 1 is B. The test puts a different value in each, switches between them,
// then copies one over the other.
TEST (TaskButtons, TheCompareButtonsSwitchAndCopyTheSlots)
{
    Rig rig;
    constexpr unsigned p = kRatio;
    rig.setValue (p, 0.2f);
    // Both values are read back after setting, so the exact comparisons below hold even if the
    // parameter rounds.
    const float a = rig.value (p);
    ASSERT_EQ (rig.p().parameterManager.getABSlot(), 0);
    rig.e().handleTaskButton (QWTaskButtonId::compareRight, 0); // to B
    EXPECT_EQ (rig.p().parameterManager.getABSlot(), 1);
    rig.setValue (p, 0.7f);
    const float b = rig.value (p);
    // If both slots held the same value, the checks below could not tell a switch from no switch.
    ASSERT_NE (a, b);
    rig.e().handleABAction (0); // as "A": back to A's state
    EXPECT_EQ (rig.p().parameterManager.getABSlot(), 0);
    EXPECT_EQ (rig.value (p), a);
    // The left button goes from A to B just as the right one did, so here the two work as one
    // toggle and not as "choose A" and "choose B".
    rig.e().handleTaskButton (QWTaskButtonId::compareLeft, 0); // to B again
    EXPECT_EQ (rig.value (p), b);
    // The middle button copies the current state into both and switches.
    rig.e().handleABAction (1);
    // The copy was made while B was current, so the switch lands on A, which now holds B's value.
    // Going over to B once more shows b there too; the old value a is gone.
    EXPECT_EQ (rig.p().parameterManager.getABSlot(), 0);
    EXPECT_EQ (rig.value (p), b);
    rig.e().handleTaskButton (QWTaskButtonId::compareRight, 0);
    EXPECT_EQ (rig.value (p), b);
}

TEST (TaskButtons, TheStateURLIsOpenedOrCopiedAndThePagesOpen)
{
    Rig rig;
    rig.e().handleTaskButtonExtreme (QWTaskButtonId::stateURL);
    EXPECT_TRUE (rig.opened.empty());
    EXPECT_EQ (rig.clipboard.copies(), 1);
    // Kept as the reference: the pages opened below must carry exactly the address that was
    // copied, since the parameters do not change in between.
    const std::string url = rig.clipboard.text();

    rig.e().handleTaskButton (QWTaskButtonId::stateURL, 0);
    rig.e().handleTaskButtonPressed (QWTaskButtonId::currentSettings, 0);
    rig.e().handleTaskButtonPressed (QWTaskButtonId::prerelease, 0);
    rig.e().handleTaskButton (QWTaskButtonId::manual, 0);
    // Opening pages must leave the clipboard alone, so the count stays at the one copy made above.
    EXPECT_EQ (rig.clipboard.copies(), 1);
    EXPECT_EQ (rig.opened, (std::vector<std::string> { url, url, "https://www.morvane.com/ostrel/prerelease/T1",
                                                       "https://www.morvane.com/ostrel/manual/3.12" }));
}

TEST (TaskButtons, AltClickOnThePresetNameRevertsToTheRecordedPresetAsOneStep)
{
    Rig rig;
    auto& presets = *rig.p().presetController;
    ASSERT_FALSE (presets.mPresets.empty());
    presets.loadPreset (presets.mDefaultIndex, true, true);
    const float stored = rig.value (kRatio);
    rig.setValue (kRatio, stored > 0.5f ? 0.1f : 0.9f);
    const float changed = rig.value (kRatio);
    rig.e().timerCallback();
    rig.e().handleTaskButtonReset (QWTaskButtonId::presetName);
    EXPECT_FLOAT_EQ (rig.value (kRatio), stored);
    // One undo has to return the edited value, so the revert may not be split into several steps.
    rig.p().undoManager.undo();
    EXPECT_FLOAT_EQ (rig.value (kRatio), changed);
}

TEST (TaskButtons, TheAdvancedButtonOpensAndClosesThePane)
{
    Rig rig;
    // The second argument is the button's new state: 1 opens the pane and 0 closes it.
    rig.e().handleTaskButtonPressed (QWTaskButtonId::advancedControls, 1);
    EXPECT_TRUE (rig.e().isAdvancedPaneOpen());
    rig.e().handleTaskButtonPressed (QWTaskButtonId::advancedControls, 0);
    EXPECT_FALSE (rig.e().isAdvancedPaneOpen());
}

TEST (SoftClipper, MenusAndPagesNameTheSoftClipper)
{
    // Uses the base rig because Rig is tied to the compressor and its presets. The browser
    // recorder is therefore set up here, with the list declared before it so that the list
    // outlives it.
    EditorRig rig (MRV0067::product(), MRV0067::editorProduct());
    std::vector<std::string> opened;
    systemweb::ScopedBrowserOverride browser ([&] (const std::string& a) {
        opened.push_back (a);
        return true;
    });
    Editor::MenuContext context;
    const auto menu = read (rig.e().buildParameterMenu ({ 0, 0 }, nullptr, context));
    EXPECT_NE (find (menu, "Read Ostrel Soft Clip Manual"), nullptr);

    context.sketchGroup = 3; // the emphasis filter
    // The group number is read against the running product, so group 3 leads to a section of the
    // soft clipper's own manual.
    Editor::handleMenuResult (Editor::menuItemId (Command::ShowInManual, 0), &rig.e(), context);
    rig.e().handleTaskButtonPressed (QWTaskButtonId::prerelease, 0);
    EXPECT_EQ (opened,
               (std::vector<std::string> { "https://www.morvane.com/ostrel-soft-clip/manual/3.12#section-Emphasis",
                                           "https://www.morvane.com/ostrel-soft-clip/prerelease/S1" }));
}
