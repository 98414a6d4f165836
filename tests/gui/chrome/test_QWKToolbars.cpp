// The task-button column and the toolbars of both products: every table
// button in its container and reporting its own id, the labels and
// behaviour per button, the scale indicator, the A/B and undo states, and
// the preset-name display with its deferred refresh on a hand-driven clock.

#include "gui/chrome/QWKToolbars.h"
#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0067/params/MRV0067Layout.h"
#include "tests/gui/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace juce;
using namespace chrome_test;
using Id = QWTaskButtonId;

namespace
{

struct ButtonLabel
{
    std::string text;
    QWKTextStyle style;
    bool present = false;
};

// The label a button shows in a state (its state is restored after).
ButtonLabel labelAt (QWKTextButton& b, unsigned state)
{
    const unsigned before = b.getCurrentState();
    b.setState (state, false);
    const auto data = b.getPainter()->loadContent();
    b.setState (before, false);
    ButtonLabel l;
    if (data == nullptr || data->text == nullptr || data->text->lists[0].runs.empty()) return l;
    l.text = data->text->lists[0].runs[0].text;
    l.style = data->text->lists[0].runs[0].style;
    l.present = true;
    return l;
}

bool intercepts (Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

std::string utf8 (char32_t c) { return String::charToString ((juce_wchar) c).toStdString(); }

std::uint32_t schemeText() { return QWKLookAndFeelWrapper::getShared()->getSchemeColour (textColourId); }

// The four containers of one product, placed where the editor puts them.
struct Chrome
{
    explicit Chrome (const ProductLayout& l, int bActive = 0)
        : layout (l), column (l.taskButtonTable), main (l.taskButtonTable, bActive), banner (l.taskButtonTable, 2),
          size (l.taskButtonTable, 3)
    {
        const auto place = [] (Component& c, const DescriptorRect& r) {
            c.setBounds ((int) r.x, (int) r.y, (int) r.width, (int) r.height);
        };
        place (column, l.toolbarBounds (0));
        place (main, l.toolbarBounds (1));
        place (banner, l.toolbarBounds (2));
        place (size, l.toolbarBounds (3));
    }

    // The container that shows a group.
    Component& container (int group)
    {
        switch (group)
        {
            case 0: return column;
            case 1: return main;
            case 2: return banner;
            default: return size;
        }
    }
    QWKTextButton* find (Id id)
    {
        if (column.buttons.contains (id)) return column.buttons.at (id).get();
        for (QWKToolbar* t : std::initializer_list<QWKToolbar*> { &main, &banner, &size })
            if (t->hasButton (id)) return &t->button (id);
        return nullptr;
    }

    const ProductLayout& layout;
    QWKTaskButtons column;
    QWKMainToolbar main;
    QWKBannerToolbar banner, size;
};

} // namespace

TEST (Toolbars, EveryTableButtonLiesInsideItsContainerAndReportsItsId)
{
    // The ids the editor's handlers act on.
    const std::set<Id> actions { Id::advancedControls, Id::pluginOptions, Id::currentSettings,
                                 Id::prerelease,       Id::undo,          Id::redo,
                                 Id::previousPreset,   Id::presetName,    Id::nextPreset,
                                 Id::compareLeft,      Id::compareMiddle, Id::compareRight,
                                 Id::preferences,      Id::diagnostics,   Id::manual,
                                 Id::stateURL,         Id::largerWindow,  Id::smallerWindow,
                                 Id::midiLearn };
    for (const ProductLayout* layout : { &MRV0066::productLayout(), &MRV0067::productLayout() })
    {
        Chrome chrome (*layout);
        std::size_t shown = 0;
        for (const auto& [id, entry] : layout->taskButtonTable)
        {
            SCOPED_TRACE ((int) id);
            QWKTextButton* b = chrome.find (id);
            // The second product's column lists a secondary-panel entry that
            // has neither a face nor an action: no button.
            if (id == Id::secondaryPanel)
            {
                EXPECT_EQ (b, nullptr);
                continue;
            }
            ASSERT_NE (b, nullptr);
            EXPECT_TRUE (actions.contains (id));
            ++shown;
            Component& container = chrome.container (entry.group);
            EXPECT_EQ (b->getParentComponent(), &container);
            EXPECT_TRUE (b->isVisible());
            EXPECT_FALSE (b->getWantsKeyboardFocus());
            // In the container, and back at its table place in the editor.
            EXPECT_TRUE (container.getLocalBounds().contains (b->getBounds()));
            const auto inEditor = b->getBounds() + container.getPosition();
            EXPECT_EQ (inEditor, Rectangle<int> ((int) entry.bounds.x, (int) entry.bounds.y, (int) entry.bounds.width,
                                                 (int) entry.bounds.height));

            // A plain click reports the button's own task-button id.
            ClickLog log;
            b->clicked.connect (&log, &ClickLog::onClicked);
            b->mouseDown (clickOn (*b));
            ASSERT_EQ (log.clicks.size(), 1u);
            EXPECT_EQ (log.clicks[0].second, (unsigned) id);
        }
        EXPECT_EQ (shown, layout->taskButtonTable.size() - layout->taskButtonTable.count (Id::secondaryPanel));
        // Nothing shows the language button: it has no table entry.
        EXPECT_EQ (chrome.find (Id::language), nullptr);
        // The column lets clicks between its buttons through.
        EXPECT_FALSE (intercepts (chrome.column));
    }
}

TEST (Toolbars, IdsOutsideTheTableOrTheContainerThrow)
{
    const auto& table = MRV0066::productLayout().taskButtonTable;
    QWKTaskButtons column (table);
    QWKBannerToolbar banner (table, 2), size (table, 3);
    const auto throwsMapAt = [] (auto&& f) {
        try
        {
            f();
        }
        catch (const std::out_of_range& e)
        {
            return std::string (e.what()) == "map::at:  key not found";
        }
        return false;
    };
    EXPECT_TRUE (throwsMapAt ([&] { column.addButton (Id::language); }));
    EXPECT_TRUE (throwsMapAt ([&] { banner.addButton (Id::language); }));
    EXPECT_TRUE (throwsMapAt ([&] { size.resetMenuButtons(); }));
    EXPECT_NO_THROW (banner.resetMenuButtons());
    // A second add of a shown id keeps the one button.
    QWKTextButton* before = &*column.buttons.at (Id::pluginOptions);
    column.addButton (Id::pluginOptions);
    EXPECT_EQ (&*column.buttons.at (Id::pluginOptions), before);
    EXPECT_EQ (column.getNumChildComponents(), 4);
}

TEST (Toolbars, TooltipsPerButton)
{
    Chrome chrome (MRV0066::productLayout());
    const std::pair<Id, const char*> rows[] = {
        { Id::advancedControls, "Advanced Controls" },
        { Id::pluginOptions, "Show Plugin Options" },
        { Id::currentSettings, "Get Current Settings" },
        { Id::prerelease, "Prerelease Version" },
        { Id::undo, "Undo" },
        { Id::redo, "Redo" },
        { Id::previousPreset, "Prev Preset" },
        { Id::presetName, "Presets" },
        { Id::nextPreset, "Next Preset" },
        { Id::compareLeft, "Toggle A/B" },
        { Id::compareRight, "Toggle A/B" },
        { Id::preferences, "Preferences" },
        { Id::diagnostics, "Diagnostics" },
        { Id::manual, "Manual" },
        { Id::stateURL, "Settings URL" },
        { Id::midiLearn, "MIDI Learn" },
        { Id::largerWindow, "Zoom" },
        { Id::smallerWindow, "Zoom" },
    };
    for (const auto& [id, text] : rows)
        EXPECT_EQ (chrome.find (id)->hoverTooltip, String (text)) << (int) id;
    EXPECT_EQ (chrome.banner.tooltipFor (Id::language), "Language");
    EXPECT_EQ (chrome.banner.tooltipFor (Id::compareMiddle), "");
    EXPECT_EQ (QWKTaskButtons::tooltipFor (Id::undo), "");
}

TEST (Toolbars, LabelsStylesAndBehaviourPerButton)
{
    Chrome chrome (MRV0066::productLayout());
    const std::uint32_t T = schemeText();
    const auto alphaT = [T] (std::uint32_t a) { return (T & 0x00FFFFFFu) | (a << 24); };
    struct Row
    {
        Id id;
        unsigned state;
        char32_t glyph; // 0: a letter given below
        const char* letter;
        int role;
        std::uint32_t colour;
        float size;
    };
    const Row rows[] = {
        { Id::advancedControls, 0, 0xE118, nullptr, 3, 0xFFFFFFFFu, 26.0f }, // the table's text size
        { Id::pluginOptions, 0, 0, "D", 6, 0xFFFFFFFFu, 46.0f },
        { Id::currentSettings, 0, 0, "A", 6, 0xFFFFFFFFu, 62.0f },
        { Id::prerelease, 0, 0, "G", 6, 0xFFFFFFFFu, 26.0f },
        { Id::undo, 0, 0xE110, nullptr, 3, alphaT (0x59), 14.0f },
        { Id::undo, 1, 0xE110, nullptr, 3, alphaT (0xFF), 14.0f },
        { Id::redo, 1, 0xE111, nullptr, 3, alphaT (0xFF), 14.0f },
        { Id::previousPreset, 1, 0xE80A, nullptr, 3, alphaT (0xFF), 18.0f },
        { Id::nextPreset, 0, 0xE80B, nullptr, 3, alphaT (0xFF), 18.0f },
        { Id::compareLeft, 0, 0, "A", 3, alphaT (0x59), 15.0f },
        { Id::compareRight, 1, 0, "B", 3, alphaT (0xFF), 15.0f },
        { Id::compareMiddle, 0, 0xE207, nullptr, 3, T, 17.0f }, // A active
        { Id::preferences, 0, 0xE104, nullptr, 3, alphaT (0xF2), 14.0f },
        { Id::diagnostics, 1, 0xE11E, nullptr, 3, alphaT (0xF2), 14.0f },
        { Id::manual, 0, 0xE11B, nullptr, 3, alphaT (0xF2), 14.0f },
        { Id::stateURL, 0, 0xE11D, nullptr, 3, alphaT (0xF2), 14.0f },
        { Id::midiLearn, 0, 0xE120, nullptr, 3, alphaT (0xF2), 14.0f },
        { Id::largerWindow, 1, 0xE23B, nullptr, 3, alphaT (0xF2), 14.0f },
        { Id::smallerWindow, 0, 0xE23A, nullptr, 3, alphaT (0x3F), 14.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ((int) row.id);
        const ButtonLabel l = labelAt (*chrome.find (row.id), row.state);
        ASSERT_TRUE (l.present);
        EXPECT_EQ (l.text, row.letter != nullptr ? std::string (row.letter) : utf8 (row.glyph));
        EXPECT_EQ (l.style.typefaceId, row.role);
        EXPECT_EQ (l.style.colour, row.colour);
        EXPECT_EQ (l.style.alignment, 1);
        EXPECT_FLOAT_EQ (l.style.size, row.size);
    }

    // Click behaviour: menu buttons, Advanced Controls and the preset name
    // (browser open or closed) cycle; links, A/B and the window buttons
    // keep their state.
    const std::pair<Id, bool> cycles[] = {
        { Id::advancedControls, true }, { Id::pluginOptions, false }, { Id::undo, false },
        { Id::presetName, true },      { Id::compareLeft, false },   { Id::preferences, true },
        { Id::diagnostics, true },      { Id::midiLearn, true },      { Id::manual, false },
        { Id::stateURL, false },        { Id::largerWindow, false },
    };
    for (const auto& [id, cycle] : cycles)
        EXPECT_EQ (chrome.find (id)->cycleOnClick, cycle) << (int) id;
    EXPECT_TRUE (chrome.find (Id::currentSettings)->pointingHandCursor);

    // Faces: undo a plain rectangle without outline, A/B rounded with one.
    EXPECT_EQ (chrome.find (Id::undo)->editRecord().style, QWKTextButton::plainRectangle);
    EXPECT_FALSE (chrome.find (Id::undo)->editRecord().outline);
    EXPECT_EQ (chrome.find (Id::compareRight)->editRecord().style, QWKTextButton::roundedRectangle);
    EXPECT_TRUE (chrome.find (Id::compareRight)->editRecord().outline);
    EXPECT_FALSE (chrome.find (Id::currentSettings)->editRecord().shadow);
    // The prerelease badge's faint fill; the preset bar's hover wash.
    EXPECT_EQ (chrome.find (Id::prerelease)->scaffold->getColour (0), 0x1A000000u);
    EXPECT_EQ (chrome.find (Id::presetName)->scaffold->getColour (4), alphaT (0x26));
    EXPECT_EQ (chrome.find (Id::presetName)->scaffold->getColour (0), 0x00FFFFFFu);
    EXPECT_EQ (chrome.find (Id::compareLeft)->scaffold->getColour (3), alphaT (0x80));

    // The learn button's blink repeats until it is cancelled.
    auto& blink = chrome.find (Id::midiLearn)->getPainter()->channel (QWKTextButton::Painter::blinkChannel);
    EXPECT_FLOAT_EQ (blink.duration.load(), 1000.0f);
    EXPECT_EQ (blink.repeats, 1);
    EXPECT_EQ (blink.repeatIncrement, 0);
}

TEST (Toolbars, ColoursFollowANewScheme)
{
    auto lf = QWKLookAndFeelWrapper::getShared();
    const int scheme = lf->colourScheme.load();
    Chrome chrome (MRV0066::productLayout(), 1);
    chrome.main.presetModifiedChanged (false);
    chrome.main.presetNameChanged ("Init", false);

    lf->setColourScheme (scheme == 1 ? 0 : 1);
    const std::uint32_t T = schemeText();
    chrome.main.sendLookAndFeelChange();
    EXPECT_EQ (chrome.main.button (Id::nextPreset).scaffold->getColour (4), (T & 0x00FFFFFFu) | 0x26000000u);
    EXPECT_EQ (labelAt (chrome.main.button (Id::undo), 1).style.colour, T | 0xFF000000u);
    EXPECT_EQ (labelAt (chrome.main.button (Id::compareMiddle), 0).style.colour, T);
    // The A/B state and the name survive the rebuild.
    EXPECT_EQ (chrome.main.button (Id::compareRight).getCurrentState(), 1u);
    EXPECT_EQ (labelAt (chrome.main.button (Id::compareMiddle), 0).text, utf8 (0xE208));
    EXPECT_NE (chrome.main.button (Id::presetName).getPainter()->loadContent(), nullptr);
    EXPECT_EQ (chrome.main.getDisplayedName(), "Init");
    lf->setColourScheme (scheme);
}

TEST (Toolbars, ScaleIndicatorPicksTheNearestStep)
{
    const auto& table = MRV0066::productLayout().taskButtonTable;
    QWKBannerToolbar size (table, 3);
    struct Row
    {
        int percent;
        unsigned larger, smaller;
        const char *largerTip, *smallerTip;
    };
    // Steps 80, 100, 120, 140, 200; ties go to the smaller step.
    const Row rows[] = {
        { 90, 1, 1, "Zoom: 1.0x", "Zoom: 0.8x" },  // tie 80/100: 80
        { 80, 1, 0, "Zoom: 1.0x", "Zoom: 0.8x" },  // the smallest: "smaller" dims
        { 100, 1, 1, "Zoom: 1.2x", "Zoom: 0.8x" }, //
        { 110, 1, 1, "Zoom: 1.2x", "Zoom: 0.8x" }, // tie 100/120: 100
        { 170, 1, 1, "Zoom: 2.0x", "Zoom: 1.2x" }, // tie 140/200: 140
        { 200, 0, 1, "Zoom: 2.0x", "Zoom: 1.4x" }, // the largest: "larger" dims
        { 250, 0, 1, "Zoom: 2.0x", "Zoom: 1.4x" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.percent);
        size.setScaleIndicator (row.percent);
        auto& larger = size.button (Id::largerWindow);
        auto& smaller = size.button (Id::smallerWindow);
        EXPECT_EQ (larger.getCurrentState(), row.larger);
        EXPECT_EQ (smaller.getCurrentState(), row.smaller);
        // A dimmed end is inert: its clicks pass through.
        EXPECT_EQ (intercepts (larger), row.larger == 1);
        EXPECT_EQ (intercepts (smaller), row.smaller == 1);
        EXPECT_EQ (larger.hoverTooltip, String (row.largerTip));
        EXPECT_EQ (smaller.hoverTooltip, String (row.smallerTip));
    }

    // A toolbar without the two buttons ignores it.
    QWKBannerToolbar banner (table, 2);
    EXPECT_NO_THROW (banner.setScaleIndicator (200));

    // A tooltip on screen is replaced too.
    auto& larger = size.button (Id::largerWindow);
    larger.tooltipText = larger.hoverTooltip;
    larger.showTooltip();
    size.setScaleIndicator (100);
    EXPECT_EQ (larger.getTooltip(), "Zoom: 1.2x");
}

TEST (Toolbars, ABUndoRedoAndMenuStates)
{
    Chrome chrome (MRV0066::productLayout(), 0);
    auto& a = chrome.main.button (Id::compareLeft);
    auto& b = chrome.main.button (Id::compareRight);
    auto& copy = chrome.main.button (Id::compareMiddle);
    EXPECT_EQ (a.getCurrentState(), 1u);
    EXPECT_EQ (b.getCurrentState(), 0u);
    EXPECT_EQ (copy.hoverTooltip, "Copy A to B");
    chrome.main.setABState (true);
    EXPECT_EQ (a.getCurrentState(), 0u);
    EXPECT_EQ (b.getCurrentState(), 1u);
    EXPECT_EQ (copy.hoverTooltip, "Copy B to A");
    EXPECT_EQ (labelAt (copy, 0).text, utf8 (0xE208));

    // A click on A reports itself but changes nothing: only setABState does.
    ClickLog log;
    a.clicked.connect (&log, &ClickLog::onClicked);
    a.mouseDown (clickOn (a));
    EXPECT_EQ (a.getCurrentState(), 0u);
    ASSERT_EQ (log.clicks.size(), 1u);
    EXPECT_EQ (log.clicks[0], (std::pair<unsigned, unsigned> { 0u, (unsigned) Id::compareLeft }));

    // Undo and redo: state 0 is "unavailable", dimmed and inert.
    chrome.main.setUndoRedoState (true, false);
    EXPECT_EQ (chrome.main.button (Id::undo).getCurrentState(), 1u);
    EXPECT_EQ (chrome.main.button (Id::redo).getCurrentState(), 0u);
    EXPECT_TRUE (intercepts (chrome.main.button (Id::undo)));
    EXPECT_FALSE (intercepts (chrome.main.button (Id::redo)));

    // Menu buttons lit while their menu is open, back when it closes.
    for (const auto id : { Id::preferences, Id::diagnostics, Id::midiLearn })
        chrome.banner.button (id).mouseDown (clickOn (chrome.banner.button (id)));
    EXPECT_EQ (chrome.banner.button (Id::diagnostics).getCurrentState(), 1u);
    chrome.banner.resetMenuButtons();
    for (const auto id : { Id::preferences, Id::diagnostics, Id::midiLearn })
        EXPECT_EQ (chrome.banner.button (id).getCurrentState(), 0u) << (int) id;

    // The B-active constructor argument.
    QWKMainToolbar bActive (MRV0066::productLayout().taskButtonTable, 1);
    EXPECT_EQ (bActive.button (Id::compareRight).getCurrentState(), 1u);
}

namespace
{
// A main toolbar on a hand-driven clock, with the preset bar's content
// watched: every new content is one refresh.
struct PresetBar
{
    PresetBar() { toolbar.deferredRefresh().useClock (&clock); }

    std::shared_ptr<QWKTextButton::ButtonData> content()
    {
        return toolbar.button (Id::presetName).getPainter()->loadContent();
    }
    // Advances 1 ms at a time; returns the times at which the bar changed.
    std::vector<std::int64_t> run (int milliseconds)
    {
        std::vector<std::int64_t> changes;
        auto last = content();
        for (int i = 0; i < milliseconds; ++i)
        {
            clock.advance (1);
            if (content() != last) changes.push_back (clock.now());
            last = content();
        }
        return changes;
    }

    QWKHelpers::ManualClock clock;
    QWKMainToolbar toolbar { MRV0066::productLayout().taskButtonTable, 0 };
};
} // namespace

TEST (MainToolbar, PresetDisplayWaitsForNameAndModifiedFlag)
{
    PresetBar bar;
    // Asked before the preset store spoke (the editor does, and so does a
    // look-and-feel change): nothing happens, nothing throws.
    EXPECT_NO_THROW (bar.toolbar.refreshPresetDisplay (false));
    EXPECT_NO_THROW (bar.toolbar.sendLookAndFeelChange());
    EXPECT_FALSE (bar.toolbar.isDisplayed());
    EXPECT_EQ (bar.content()->paragraph, nullptr);

    // A modified flag before any name shows nothing...
    bar.toolbar.presetModifiedChanged (true);
    EXPECT_FALSE (bar.toolbar.isDisplayed());
    EXPECT_EQ (bar.clock.pending(), 0u);
    // ...and the first name shows at once, in the modified style.
    bar.toolbar.presetNameChanged ("Vocal Glue", false);
    EXPECT_TRUE (bar.toolbar.isDisplayed());
    EXPECT_EQ (bar.toolbar.getDisplayedName(), "Vocal Glue");
    EXPECT_TRUE (bar.toolbar.getDisplayedModified());
    const auto shown = bar.content();
    ASSERT_NE (shown, nullptr);
    ASSERT_NE (shown->paragraph, nullptr);
    EXPECT_GT (shown->paragraph->getHeight(), 0.0f);
    // Every state shows the same paragraph.
    bar.toolbar.button (Id::presetName).setState (1, false);
    EXPECT_EQ (bar.content(), shown);
}

TEST (MainToolbar, ABurstOfModifiedChangesGivesOneRefreshAfter300ms)
{
    PresetBar bar;
    bar.toolbar.presetNameChanged ("Init", false);
    bar.toolbar.presetModifiedChanged (false);
    ASSERT_TRUE (bar.toolbar.isDisplayed());
    EXPECT_FALSE (bar.toolbar.getDisplayedModified());

    // Modified at 0, back at 100 (the bar already shows "not modified":
    // nothing to redraw), modified again at 200: the pending refresh is not
    // restarted, so the one redraw comes at 300, not at 500.
    bar.toolbar.presetModifiedChanged (true);
    auto changes = bar.run (100);
    bar.toolbar.presetModifiedChanged (false);
    EXPECT_EQ (changes, std::vector<std::int64_t> {});
    auto more = bar.run (100);
    bar.toolbar.presetModifiedChanged (true);
    changes.insert (changes.end(), more.begin(), more.end());
    more = bar.run (400);
    changes.insert (changes.end(), more.begin(), more.end());
    EXPECT_EQ (changes, std::vector<std::int64_t> { 300 });
    EXPECT_TRUE (bar.toolbar.getDisplayedModified());

    // Clearing the flag shows at once.
    bar.toolbar.presetModifiedChanged (false);
    EXPECT_FALSE (bar.toolbar.getDisplayedModified());
}

TEST (MainToolbar, ANameChangeShowsAtOnceAndTheLoadFlashes)
{
    PresetBar bar;
    bar.toolbar.presetNameChanged ("Init", false);
    bar.toolbar.presetModifiedChanged (false);
    bar.toolbar.update (false); // the first frame: later flashes animate
    bar.toolbar.presetModifiedChanged (true);
    ASSERT_EQ (bar.clock.pending(), 1u);

    // A preset loads while the refresh waits: shown now, and flashed.
    bar.toolbar.presetModifiedChanged (false);
    bar.toolbar.presetNameChanged ("Drums", true);
    EXPECT_EQ (bar.toolbar.getDisplayedName(), "Drums");
    auto& flash = bar.toolbar.button (Id::presetName).getPainter()->channel (QWKTextButton::Painter::flashChannel);
    EXPECT_TRUE (flash.isRunning());
    // The pending refresh finds nothing left to do.
    EXPECT_EQ (bar.run (400), std::vector<std::int64_t> {});

    // The same name again is ignored.
    const auto before = bar.content();
    bar.toolbar.presetNameChanged ("Drums", true);
    EXPECT_EQ (bar.content(), before);
}

TEST (MainToolbar, APendingRefreshDiesWithTheToolbar)
{
    QWKHelpers::ManualClock clock;
    {
        QWKMainToolbar toolbar (MRV0066::productLayout().taskButtonTable, 0);
        toolbar.deferredRefresh().useClock (&clock);
        toolbar.presetNameChanged ("Init", false);
        toolbar.presetModifiedChanged (false);
        toolbar.presetModifiedChanged (true);
        EXPECT_EQ (clock.pending(), 1u);
    }
    EXPECT_EQ (clock.pending(), 0u);
    clock.advance (1000); // nothing left to call
}
