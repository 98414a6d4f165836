#pragma once

// The editor's chrome buttons, laid out from the product's task-button
// table and grouped in four containers:
//   group 0, QWKTaskButtons: the large buttons of the sidebar column;
//   group 1, QWKMainToolbar: undo and redo, the preset bar (previous, the
//            preset name, next) and the A/B comparison buttons;
//   group 2, a QWKBannerToolbar: the menu and link buttons at the bottom left;
//   group 3, a QWKBannerToolbar: the two window-scale buttons.
//
// The containers only configure their buttons and show state; what a click
// does is the editor's: it connects every button's signals (QWKTextButton's
// clicked (state, id), altClicked (id) and commandClicked (id)) to its
// handlers. Each button's id is its QWTaskButtonId.
//
// The table is passed in (the product's ProductLayout::taskButtonTable,
// which lives as long as the process) and read whenever the containers lay
// out or reconfigure. Ids missing from the table or from a container throw
// std::out_of_range "map::at:  key not found".
//
// Message thread only; the buttons' painters draw on the render thread.

#include "core/utils/QWKSignals.h"
#include "gui/chrome/QWKAsyncFunction.h"
#include "gui/controls/QWKTextButton.h"
#include "gui/framework/QWKComponent.h"
#include "params/ProductLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace juce
{

// A private-use glyph of the symbol fonts as UTF-8.
std::string glyphText (char32_t codePoint);

// Replaces a button's hover tooltip, and the text on screen while it is shown.
void setHoverTooltip (QWKTextButton& button, const String& text);

using QWKTaskButtonMap = LayoutMap<QWTaskButtonId, std::unique_ptr<QWKTextButton>>;

class QWKTaskButtons : public QWKComponent, public QWKSignals::Trackable
{
public:
    // A button for every group-0 entry, in id order. Clicks on the container
    // itself fall through to what lies below; its buttons take theirs.
    explicit QWKTaskButtons (const TaskButtonTable& table);
    ~QWKTaskButtons() override;

    // Builds and configures one column button (ids 0, 2, 3 and 20; other ids
    // make none). An id already shown keeps its button.
    void addButton (QWTaskButtonId id);
    static String tooltipFor (QWTaskButtonId id);

    // Each button at its entry's position less the container's x (the
    // column starts at the editor's top, so y is kept).
    void resized() override;
    // Polls every button with the same force; the container itself never
    // changes its picture.
    bool update (bool force) override;

    QWKTextButton& button (QWTaskButtonId id) { return *buttons.at (id); }

    const TaskButtonTable& table;
    QWKTaskButtonMap buttons;
};

class QWKToolbar : public QWKComponent, public QWKSignals::Trackable
{
public:
    // A button for every entry of the group, in id order.
    QWKToolbar (const TaskButtonTable& table, int group);
    ~QWKToolbar() override;

    // Creates the button when the toolbar has none with this id, then
    // (re)configures its labels, colours and behaviour from the look-and-
    // feel's current scheme.
    void addButton (QWTaskButtonId id);
    virtual std::string tooltipFor (QWTaskButtonId id) const;

    // Labels and colours follow a new scheme.
    void lookAndFeelChanged() override;
    // Each button at its entry's position less the toolbar's.
    void resized() override;
    // The OR of every button's update.
    bool update (bool force) override;

    QWKTextButton& button (QWTaskButtonId id) { return *buttons.at (id); }
    bool hasButton (QWTaskButtonId id) const { return buttons.contains (id); }

    const TaskButtonTable& table;
    const int group;
    QWKTaskButtonMap buttons;

protected:
    // The scheme's text colour looked up on the toolbar, as it is or with
    // the given alpha.
    std::uint32_t textColour() const;
    std::uint32_t textColour (std::uint8_t alpha) const;
};

class QWKBannerToolbar : public QWKToolbar
{
public:
    using QWKToolbar::QWKToolbar;

    // The window scale in percent: the nearest of 80, 100, 120, 140 and 200
    // (ties to the smaller) is shown; the larger and smaller buttons dim at
    // the ends of the range, and their tooltips name the scale a click
    // gives ("Zoom: 1.2x"). Does nothing on a toolbar without both.
    void setScaleIndicator (int percent);
    // The menu buttons (12, 13, 19, and 15 when present) back to state 0,
    // when their menu closed.
    void resetMenuButtons();
};

class QWKMainToolbar : public QWKToolbar
{
public:
    // bActive: the A/B slot in use (0 A, otherwise B).
    QWKMainToolbar (const TaskButtonTable& table, int bActive);
    ~QWKMainToolbar() override;

    // Slots of the preset store's current-name and modified-flag signals.
    void presetNameChanged (const String& name, bool justLoaded);
    void presetModifiedChanged (bool modified);
    // Slot of the undo history's (can undo, can redo) signal.
    void setUndoRedoState (bool canUndo, bool canRedo);

    // Shows the preset's name (italic while modified) on the preset bar;
    // flash pulses the bar. Does nothing until both the name and the
    // modified flag have arrived: a look-and-feel change may ask for it at
    // any time, also before the preset store has spoken.
    void refreshPresetDisplay (bool flash);
    void setABState (bool bActive);

    void lookAndFeelChanged() override;

    // The deferred refresh (tests give it a clock).
    QWKHelpers::AsyncFunction& deferredRefresh() { return refreshLater; }

    // What the preset bar shows (for inspection).
    const String& getDisplayedName() const { return displayedName; }
    bool getDisplayedModified() const { return displayedModified; }
    bool isDisplayed() const { return displayed; }

    // How long a modified preset waits before the bar shows it, so that a
    // drag that changes many values redraws the name once.
    static constexpr int refreshDelayMs = 300;

private:
    String presetName;
    bool nameKnown = false;
    bool modified = false;
    bool modifiedKnown = false;
    String displayedName;
    bool displayedModified = false;
    bool displayed = false;
    QWKHelpers::AsyncFunction refreshLater;
};

} // namespace juce
