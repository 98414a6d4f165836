/*
 * Creates the chrome's buttons from a task button table and keeps their looks, tooltips and states
 * up to date. Constructors pass each id of their group to addButton(), and resized() places the
 * buttons from the same table. A toolbar runs addButton() again when the look changes, so that
 * function must work on buttons that already exist. The main toolbar adds the preset name display,
 * which draws nothing until both the name and the modified flag have arrived.
 */
#include "gui/chrome/QWKToolbars.h"

#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTextStyle.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace juce
{

namespace
{
using Id = QWTaskButtonId;

// Font roles of the chrome's labels.
constexpr std::int32_t regularRole = 0, italicRole = 1, symbolsRole = 3, pluginSymbolsRole = 6;

constexpr std::uint32_t white = 0xFFFFFFFFu;
constexpr std::uint32_t transparent = 0x00FFFFFFu;
constexpr std::uint32_t secondColour = 0xFF111111u;

// Keeps the RGB bits and replaces the alpha, whatever it was: 0xFF000000 with alpha 0x1A gives
// 0x1A000000.
constexpr std::uint32_t withAlpha (std::uint32_t argb, std::uint8_t alpha)
{
    return (argb & 0x00FFFFFFu) | (std::uint32_t (alpha) << 24);
}

QWKTextStyle labelStyle (std::int32_t role, std::uint32_t colour, float size)
{
    return QWKTextStyle (role, colour, 1, secondColour, 0, size);
}

// Sets both fields before a single publishRecord(), so style and outline go out together.
void setStyle (QWKTextButton& b, QWKTextButton::Style style, bool outline)
{
    auto& record = b.editRecord();
    record.style = style;
    record.outline = outline;
    b.publishRecord();
}

// Button palette entries: 0 fill and 1 outline in state 0, 2 and 3 in the
// other states, 4 and 5 the overlays while hovered or focused.
void setPalette (QWKTextButton& b, std::initializer_list<std::pair<std::int32_t, std::uint32_t>> entries)
{
    for (const auto& [id, colour] : entries)
        b.scaffold->setColour (id, colour);
}

void showAsChild (Component& parent, QWKTextButton& b)
{
    // addButton() comes here again on each look change; a button already in place keeps its child
    // order and its current visibility.
    if (b.getParentComponent() == &parent) return;
    b.setVisible (true);
    parent.addChildComponent (b);
}
} // namespace

// The text is UTF-8, so a private-use glyph takes three bytes: U+E110 becomes EE 84 90.
std::string glyphText (char32_t codePoint) { return String::charToString ((juce_wchar) codePoint).toStdString(); }

void setHoverTooltip (QWKTextButton& button, const String& text)
{
    // hoverTooltip takes the text in any case, while the live tooltip is touched only while the
    // button is marked as shown and the text differs.
    button.hoverTooltip = text;
    if (button.shown && button.tooltipText != text)
    {
        button.tooltipText = text;
        button.setTooltip (text);
    }
}

// ---- Task buttons ---------------------------------------------------------------------

QWKTaskButtons::QWKTaskButtons (const TaskButtonTable& tableIn) : table (tableIn)
{
    for (const auto& entry : taskButtonsOfGroup (table, taskButtonColumn))
        addButton ((Id) entry.id);
    // The column itself lets clicks through to whatever lies beneath it; only its buttons take
    // them.
    setInterceptsMouseClicks (false, true);
}

QWKTaskButtons::~QWKTaskButtons() = default;

String QWKTaskButtons::tooltipFor (Id id)
{
    switch (id)
    {
        case Id::advancedControls: return "Advanced Controls";
        case Id::pluginOptions: return "Show Plugin Options";
        case Id::currentSettings: return "Get Current Settings";
        case Id::prerelease: return "Prerelease Version";
        default: return {};
    }
}

void QWKTaskButtons::addButton (Id id)
{
    const auto& entry = table.at (id);
    std::unique_ptr<QWKTextButton> b;
    // The plug-in-symbol buttons: one glyph, a rounded face, a hand cursor.
    const auto symbolButton = [&b, id] (const char* letter, float size) {
        b = std::make_unique<QWKTextButton> ((int) id, 1);
        b->setText (letter, labelStyle (pluginSymbolsRole, white, size), false);
        setStyle (*b, QWKTextButton::roundedRectangle, false);
        b->cycleOnClick = false;
        b->pointingHandCursor = true;
    };
    switch (id)
    {
        case Id::advancedControls:
            b = std::make_unique<QWKTextButton> ((int) id, 2);
            // The glyph size comes from the table's style field here, while the symbol buttons
            // below have fixed sizes.
            b->setText (glyphText (0xE118), labelStyle (symbolsRole, white, (float) entry.style), false);
            break;
        case Id::pluginOptions: symbolButton ("D", 46.0f); break;
        case Id::currentSettings: symbolButton ("A", 62.0f); break;
        case Id::prerelease:
            symbolButton ("G", 26.0f);
            // Black at 26/255, about a tenth opaque, as the face's fill in state 0.
            b->scaffold->setColour (0, withAlpha (0xFF000000u, 0x1A));
            break;
        // An id of this column without a case gets no button, so buttons may hold fewer entries
        // than the table's group.
        default: return;
    }
    b->setWantsKeyboardFocus (false);
    b->editRecord().shadow = false;
    b->publishRecord();
    setHoverTooltip (*b, tooltipFor (id));
    if (buttons.contains (id)) return; // the new one is dropped
    b->setVisible (true);
    addChildComponent (*b);
    buttons.emplace (id, std::move (b));
}

void QWKTaskButtons::resized()
{
    for (auto& [id, b] : buttons)
    {
        const auto& r = table.at (id).bounds;
        b->setBounds ((int) r.x - getX(), (int) r.y, (int) r.width, (int) r.height);
    }
}

bool QWKTaskButtons::update (bool force)
{
    for (auto& [id, b] : buttons)
        b->update (force);
    return false;
}

// ---- Toolbars ---------------------------------------------------------------------------

QWKToolbar::QWKToolbar (const TaskButtonTable& tableIn, int groupIn) : table (tableIn), group (groupIn)
{
    for (const auto& entry : taskButtonsOfGroup (table, group))
        addButton ((Id) entry.id);
}

QWKToolbar::~QWKToolbar() = default;

std::uint32_t QWKToolbar::textColour() const { return scaffold->getColour (textColourId); }

std::uint32_t QWKToolbar::textColour (std::uint8_t alpha) const { return withAlpha (textColour(), alpha); }

std::string QWKToolbar::tooltipFor (Id id) const
{
    // compareMiddle has no text here because its tooltip depends on the active side; setABState()
    // sets it after addButton() has run.
    switch (id)
    {
        case Id::undo: return "Undo";
        case Id::redo: return "Redo";
        case Id::previousPreset: return "Prev Preset";
        case Id::presetName: return "Presets";
        case Id::nextPreset: return "Next Preset";
        case Id::compareLeft:
        case Id::compareRight: return "Toggle A/B";
        case Id::preferences: return "Preferences";
        case Id::diagnostics: return "Diagnostics";
        case Id::manual: return "Manual";
        case Id::language: return "Language";
        case Id::stateURL: return "Settings URL";
        case Id::largerWindow:
        case Id::smallerWindow: return "Zoom";
        case Id::midiLearn: return "MIDI Learn";
        default: return {};
    }
}

void QWKToolbar::addButton (Id id)
{
    (void) table.at (id);
    auto found = buttons.find (id);
    // A repeated call finds the existing button and restyles the same object, so references to it
    // and connections to its signals stay valid across a look change.
    if (found == buttons.end()) found = buttons.emplace (id, std::make_unique<QWKTextButton> ((int) id, 2)).first;
    QWKTextButton& b = *found->second;

    // One text colour at several strengths: 0x59 is 89/255, about 35 percent, for dimmed glyphs,
    // and 0x26 is 38/255, about 15 percent, for the wash behind a button.
    const std::uint32_t text = textColour(), opaqueText = textColour (0xFF), dimText = textColour (0x59),
                        wash = textColour (0x26);
    // The size buttons' glyphs take the scheme's text colour: white glyphs
    // read at about 1.3:1 on the light scheme's grey toolbar.
    const std::uint32_t menuGlyph = textColour (0xF2);
    switch (id)
    {
        case Id::undo:
        case Id::redo:
        {
            const auto g = glyphText (id == Id::undo ? 0xE110 : 0xE111);
            // State 0 means "nothing to undo": dimmed, and clicks pass through.
            b.setTextAt (0, g, labelStyle (symbolsRole, dimText, 14.0f), false);
            b.setTextAt (1, g, labelStyle (symbolsRole, opaqueText, 14.0f), false);
            b.makeFirstStateInert();
            setPalette (b, { { 0, transparent }, { 2, transparent } });
            setStyle (b, QWKTextButton::plainRectangle, false);
            // setUndoRedoState() chooses the state from what can be undone or redone, so a click
            // must not advance it.
            b.cycleOnClick = false;
            break;
        }
        case Id::previousPreset:
        case Id::nextPreset:
            b.setText (glyphText (id == Id::previousPreset ? 0xE80A : 0xE80B),
                       labelStyle (symbolsRole, opaqueText, 18.0f), false);
            // Passing back the outline from the pending record changes the style and leaves the
            // outline as it is.
            setStyle (b, QWKTextButton::plainRectangle, b.getPainter()->editPending().outline);
            b.cycleOnClick = false;
            setPalette (b, { { 4, wash } });
            break;
        case Id::presetName:
            // The name itself is set by the main toolbar's preset display.
            b.setText ({}, labelStyle (regularRole, text, 14.0f), false);
            setStyle (b, QWKTextButton::plainRectangle, b.getPainter()->editPending().outline);
            // A click opens the preset browser (state 1, lit) and the next
            // one closes it (state 0): the state says whether it is open.
            b.cycleOnClick = true;
            // Entry 2, the fill outside state 0, carries the wash that marks the open browser;
            // entry 4 gives the same wash on hover. The rest stay clear, so the closed bar shows
            // only its name.
            setPalette (b, { { 0, transparent },
                             { 1, transparent },
                             { 3, transparent },
                             { 5, transparent },
                             { 2, wash },
                             { 4, wash } });
            break;
        case Id::compareLeft:
        case Id::compareRight:
        {
            const char* letter = id == Id::compareLeft ? "A" : "B";
            b.setTextAt (0, letter, labelStyle (symbolsRole, dimText, 15.0f), false);
            b.setTextAt (1, letter, labelStyle (symbolsRole, opaqueText, 15.0f), false);
            setStyle (b, QWKTextButton::roundedRectangle, true);
            // Only the A/B state decides which one is lit, never a click.
            b.cycleOnClick = false;
            // Entries 1 and 3 are the outlines: alpha 0 in state 0 and 0x80, about half, in state
            // 1. Only the lit letter therefore has a visible frame.
            setPalette (b, { { 0, transparent },
                             { 2, transparent },
                             { 1, textColour (0x00) },
                             { 3, textColour (0x80) },
                             { 4, wash } });
            break;
        }
        // Only the shape is set here; the glyph depends on the active side and comes from
        // setABState().
        case Id::compareMiddle:
            setStyle (b, QWKTextButton::roundedRectangle, b.getPainter()->editPending().outline);
            break;
        case Id::preferences:
        case Id::diagnostics:
        case Id::language:
        case Id::midiLearn:
        case Id::manual:
        case Id::stateURL:
        {
            // The last value belongs to stateURL, the one id of this case group that the chain
            // does not test for.
            const char32_t code = id == Id::preferences   ? 0xE104
                                  : id == Id::diagnostics ? 0xE11E
                                  : id == Id::language    ? 0xE11C
                                  : id == Id::midiLearn   ? 0xE120
                                  : id == Id::manual      ? 0xE11B
                                                          : 0xE11D;
            b.setText (glyphText (code), labelStyle (symbolsRole, menuGlyph, 14.0f), false);
            setStyle (b, QWKTextButton::roundedRectangle, b.getPainter()->editPending().outline);
            // A menu button stays lit in state 1 while its menu is open; the
            // link buttons open a page and stay as they are.
            b.cycleOnClick = id != Id::manual && id != Id::stateURL;
            if (id == Id::midiLearn)
            {
                // Once started, the learn blink repeats until it is cancelled.
                auto& blinkChannel = b.getPainter()->channel (QWKTextButton::Painter::blinkChannel);
                blinkChannel.setDuration (1000.0f);
                blinkChannel.repeats = 1;
                blinkChannel.repeatIncrement = 0;
            }
            break;
        }
        case Id::largerWindow:
        case Id::smallerWindow:
        {
            const auto g = glyphText (id == Id::largerWindow ? 0xE23B : 0xE23A);
            // State 0: the end of the scale range, dimmed and inert.
            b.setTextAt (1, g, labelStyle (symbolsRole, menuGlyph, 14.0f), false);
            b.setTextAt (0, g, labelStyle (symbolsRole, textColour (0x3F), 14.0f), false);
            b.makeFirstStateInert();
            setPalette (b, { { 0, transparent }, { 2, transparent } });
            setStyle (b, QWKTextButton::roundedRectangle, b.getPainter()->editPending().outline);
            b.cycleOnClick = false;
            break;
        }
        // An id without a case still becomes a child button with its default look, unlike in the
        // task column, which skips it.
        default: break;
    }
    b.setWantsKeyboardFocus (false);
    setHoverTooltip (b, String (tooltipFor (id)));
    showAsChild (*this, b);
}

// Labels and palettes hold colour values worked out when addButton() ran, so a new scheme reaches
// them only by running it again for the whole group.
void QWKToolbar::lookAndFeelChanged()
{
    for (const auto& entry : taskButtonsOfGroup (table, group))
        addButton ((Id) entry.id);
}

void QWKToolbar::resized()
{
    for (auto& [id, b] : buttons)
    {
        const auto& r = table.at (id).bounds;
        // The table's bounds and the toolbar's position share one coordinate system, so the
        // toolbar's own offset is taken off: x 300 in a toolbar at x 120 becomes 180.
        b->setBounds ((int) r.x - getX(), (int) r.y - getY(), (int) r.width, (int) r.height);
    }
}

bool QWKToolbar::update (bool force)
{
    bool changed = false;
    // update() stands on the left of the || so that each button is polled even after one has
    // reported a change; the other way round, the rest would be skipped.
    for (auto& [id, b] : buttons)
        changed = b->update (force) || changed;
    return changed;
}

// ---- Banner toolbar -----------------------------------------------------------------------

void QWKBannerToolbar::setScaleIndicator (int percent)
{
    if (! hasButton (Id::largerWindow) || ! hasButton (Id::smallerWindow)) return;
    // The scale is matched to the nearest step and the tooltips name that step's neighbours. At
    // 110 both 100 and 120 are 10 away and the strict comparison keeps 100, so the tooltips read
    // 1.2x and 0.8x.
    static constexpr std::array<int, 5> steps { 80, 100, 120, 140, 200 };
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (std::abs (percent - steps[i]) < std::abs (percent - steps[nearest])) nearest = i; // ties keep the smaller
    // The index is held inside the table at both ends: at 200 the next step stays 200, and at 80
    // the previous step stays 80.
    const int next = steps[std::min (nearest + 1, steps.size() - 1)];
    const int previous = steps[nearest == 0 ? 0 : nearest - 1];

    // The states follow the actual percentage and not the nearest step: at 190 the nearest step is
    // already 200, yet the larger button stays active.
    button (Id::largerWindow).setState (percent < 200 ? 1u : 0u, false);
    button (Id::smallerWindow).setState (percent > 80 ? 1u : 0u, false);

    const auto zoomText = [] (int stepPercent) {
        char text[32];
        std::snprintf (text, sizeof text, "Zoom: %.1fx", (double) stepPercent / 100.0);
        return String (text);
    };
    setHoverTooltip (button (Id::largerWindow), zoomText (next));
    setHoverTooltip (button (Id::smallerWindow), zoomText (previous));
}

void QWKBannerToolbar::resetMenuButtons()
{
    // These three are taken as present, so the table must supply them; only the language button is
    // tested for and may be left out.
    for (const auto id : { Id::preferences, Id::diagnostics, Id::midiLearn })
        button (id).setState (0, false);
    if (hasButton (Id::language)) button (Id::language).setState (0, false);
}

// ---- Main toolbar -----------------------------------------------------------------------

QWKMainToolbar::QWKMainToolbar (const TaskButtonTable& tableIn, int bActive)
    : QWKToolbar (tableIn, mainToolbar), refreshLater ([this] { refreshPresetDisplay (false); })
{
    // addButton() lights neither letter and gives the middle button no glyph, so the constructor
    // has to settle the side here.
    setABState (bActive != 0);
}

// The deferred call captures this, so it is cancelled before any member is destroyed.
QWKMainToolbar::~QWKMainToolbar() { refreshLater.stop(); }

void QWKMainToolbar::lookAndFeelChanged()
{
    QWKToolbar::lookAndFeelChanged();
    // The active side is read back from the A button, whose state 1 means A. Setting it again
    // restores the middle button's glyph, in the new colour, and the tooltip that addButton() has
    // just emptied.
    setABState (button (Id::compareLeft).getCurrentState() != 1);
    // addButton() has also emptied the name's text. Without this reset the refresh would find name
    // and flag unchanged, return early and leave the bar blank.
    displayed = false;
    refreshPresetDisplay (false);
}

void QWKMainToolbar::setUndoRedoState (bool canUndo, bool canRedo)
{
    button (Id::undo).setState (canUndo ? 1u : 0u, false);
    button (Id::redo).setState (canRedo ? 1u : 0u, false);
}

// The copy button points from the active side to the other: with B active, A goes to state 0, B to
// state 1 and the tooltip reads "Copy B to A".
void QWKMainToolbar::setABState (bool bActive)
{
    auto& copy = button (Id::compareMiddle);
    copy.setText (glyphText (bActive ? 0xE208 : 0xE207), labelStyle (symbolsRole, textColour(), 17.0f), false);
    button (Id::compareLeft).setState (bActive ? 0u : 1u, false);
    button (Id::compareRight).setState (bActive ? 1u : 0u, false);
    setHoverTooltip (copy, bActive ? "Copy B to A" : "Copy A to B");
}

void QWKMainToolbar::presetNameChanged (const String& name, bool justLoaded)
{
    // Without nameKnown, a first name equal to the initial presetName would be dropped and the
    // display would not start. A repeated name returns here even when just loaded, so it gives no
    // flash.
    if (nameKnown && name == presetName) return;
    presetName = name;
    nameKnown = true;
    refreshPresetDisplay (justLoaded);
}

void QWKMainToolbar::presetModifiedChanged (bool isModified)
{
    if (modifiedKnown && isModified == modified) return;
    modified = isModified;
    modifiedKnown = true;
    if (! nameKnown) return;
    // Only the change to modified waits; the change back is shown at once. If the flag returns to
    // false within the delay, the display already matches, and the late call finds nothing to do.
    if (modified && displayed)
    {
        // A burst of changes gives one refresh: a pending one is not restarted.
        if (! refreshLater.isPending()) refreshLater.start (refreshDelayMs);
        return;
    }
    refreshPresetDisplay (false);
}

void QWKMainToolbar::refreshPresetDisplay (bool flash)
{
    if (! nameKnown || ! modifiedKnown) return;
    // A flash must get past this test, since it is wanted even when name and flag are already on
    // display.
    if (displayed && displayedName == presetName && displayedModified == modified && ! flash) return;
    displayedName = presetName;
    displayedModified = modified;
    displayed = true;

    auto& bar = button (Id::presetName);
    auto data = std::make_shared<QWKTextButton::ButtonData>();
    data->paragraph = std::make_unique<QWKParagraph>();
    data->paragraph->reset (true);
    data->paragraph->addText (presetName.toStdString(),
                              labelStyle (modified ? italicRole : regularRole, textColour(), 14.0f));
    // Leaves 20 of the bar's width free: a bar 300 wide lays its name out in 280.
    data->paragraph->layout (table.at (Id::presetName).bounds.width - 20.0f);
    // All states share one data object, so the name stays the same when a click opens or closes
    // the browser.
    for (unsigned state = 0; state < bar.getNumStates(); ++state)
        bar.setStateData (state, data, false);
    // The loop has already stored the data without a flash; this second call passes the flash on
    // for the current state only.
    bar.setStateData (bar.getCurrentState(), data, flash);
}

} // namespace juce
