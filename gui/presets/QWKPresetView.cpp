/*
 * Keeps a scrolling preset list in step with the controller and turns clicks, keys and menu
 * choices into signals. A reload in the controller queues a refresh, which replaces the whole list
 * component, connects its headers again and scrolls back to the current preset. Requests for forms
 * and for closing are only emitted, while making a preset the default goes straight to the
 * controller. Menu callbacks carry a uuid instead of an index, because the list can change while a
 * menu is open.
 */
#include "gui/presets/QWKPresetView.h"

#include "core/utils/MRVChecked.h"
#include "core/utils/QWKTextHelpers.h"
#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKPopupMenu.h"
#include "gui/framework/QWKTextStyle.h"
#include "gui/framework/QWKTypefaces.h"

#include <algorithm>

namespace juce
{

namespace
{
// The error every absent required value raises.
[[noreturn]] void raiseNotValid()
{
    const MRVChecked<int> none;
    (void) none.value();
    // Reading the empty value above is expected to raise the error; this throw makes sure the
    // function cannot return in any case, as [[noreturn]] demands.
    throw std::runtime_error ("MRVChecked: value not valid");
}

std::optional<std::uint32_t> indexOfUtf8 (const QWKPresetController& store, const std::string& uuid)
{
    // The explicit UTF-8 conversion matters because juce::String's plain const char* constructor
    // expects ASCII.
    return store.indexOfUuid (String::fromUTF8 (uuid.c_str()));
}

enum MenuItem : int
{
    // Numbering starts at 1 because JUCE reports 0 for a menu dismissed without a choice.
    // deleteItem has to stay the highest: presetMenuFinished uses it as the upper bound of valid
    // results.
    makeDefaultItem = 1,
    editItem = 2,
    updateItem = 3,
    deleteItem = 4
};
} // namespace

QWKModalViewer::ModalSettings makeModalSettings (int kind)
{
    QWKModalViewer::ModalSettings settings;
    settings.closable = true;
    settings.settings[presetFormKindKey] = kind;
    return settings;
}

// Throws for an unknown uuid, so the key and menu handlers in this class look the uuid up
// themselves before calling it.
void setFavoriteByUuid (QWKPresetController& store, const std::string& uuid)
{
    const auto index = indexOfUtf8 (store, uuid);
    if (! index) raiseNotValid();
    store.setFavorite (*index);
}

std::string requireValue (const std::optional<std::string>& value)
{
    if (! value) raiseNotValid();
    return *value;
}

// ---- Construction and layout ------------------------------------------------

QWKPresetView::QWKPresetView (std::shared_ptr<QWKPresetController> controller)
    : mController (std::move (controller)), painter (std::make_shared<Painter>())
{
    mViewport.setScrollBarsShown (true, false);

    mToolbar = std::make_shared<QWKPresetToolbar> (mController);
    mToolbar->setInterceptsMouseClicks (false, false);

    mToolbarButtons[0] = { 0, nullptr, "\xee\x88\xbb" }; // U+E23B new preset
    mToolbarButtons[1] = { 0, nullptr, "\xee\x84\x84" }; // U+E104 preset menu
    mToolbarButtons[2] = { 1, nullptr, "\xee\xa4\x86" }; // U+E906 close
    painter->scaffold = scaffold.get();
    setPainter (painter);

    // The bound true becomes refresh's async argument, so a reload never replaces the list from
    // inside the controller's own signal.
    if (mController != nullptr) mController->mPresetsReloaded.connect (this, &QWKPresetView::refresh, true);

    mViewport.setVisible (true);
    // Added before the toolbar and the buttons: later children lie in front, which puts the
    // toolbar over the list and the buttons over the toolbar.
    addChildComponent (mViewport);

    // Creates the three buttons, so it has to run before their clicked signals are connected.
    updateToolbarButtons();
    mToolbarButtons[0].button->clicked.connect (this, &QWKPresetView::requestNewPreset);
    mToolbarButtons[1].button->clicked.connect (this, &QWKPresetView::showCurrentPresetMenu);
    mToolbarButtons[2].button->clicked.connect (this, &QWKPresetView::requestClose);

    std::vector<std::shared_ptr<QWKComponent>> managed { mToolbar };
    for (auto& record : mToolbarButtons)
        managed.push_back (record.button);
    for (auto& child : managed)
    {
        components.push_back (child);
        child->setVisible (true);
        addChildComponent (*child);
    }

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);

    refresh (false);
}

QWKPresetView::~QWKPresetView()
{
    // Drops a rebuild that is still queued, so that handleAsyncUpdate cannot run for a view being
    // destroyed.
    cancelPendingUpdate();
    // Takes the list out of the viewport while both still exist; mContent is declared later and so
    // is released before mViewport is destroyed.
    mViewport.setViewedComponent (nullptr);
}

void QWKPresetView::refresh (bool async)
{
    if (async)
    {
        triggerAsyncUpdate();
        return;
    }

    auto content = std::make_shared<QWKPresetComponent> (mController);
    // The list takes the keyboard focus and the view itself does not; keys the list leaves
    // unhandled travel up to the view's keyPressed.
    content->setWantsKeyboardFocus (true);
    for (auto& header : content->mHeaders)
        header->mMenuRequested.connect (this, &QWKPresetView::showPresetMenu);
    // The flag limits this to one connection over all rebuilds, whereas the headers above are new
    // each time and must be connected each time.
    if (! followsCurrentPreset && mController != nullptr)
    {
        mController->mPresetIndexChanged.connect (this, &QWKPresetView::scrollToPreset);
        followsCurrentPreset = true;
    }

    mContent = content;
    mViewport.setViewedComponent (content);

    // During construction the width is still 0; resized then does the sizing and scrolling once
    // the view gets its bounds.
    if (getWidth() > 0)
    {
        // Sizing comes before scrolling because scrollToPreset reads the rows' positions.
        mContent->setSize (getWidth(), 0);
        mContent->fitToHeaders();
        if (mController != nullptr && mController->mHasCurrent) scrollToPreset (mController->mCurrentIndex);
    }
    if (mContent->isShowing()) mContent->grabKeyboardFocus();
    scaffold->markDirty();
}

void QWKPresetView::handleAsyncUpdate() { refresh (false); }

void QWKPresetView::resized()
{
    const int w = getWidth(), h = getHeight();
    mToolbar->setBounds (0, 0, w, 2 * titleHeight);
    int left = 0, right = 0;
    for (auto& record : mToolbarButtons)
    {
        if (record.button == nullptr) continue;
        // Buttons are 20 wide on a 24 pixel pitch, counted separately from each edge. In a view
        // 300 wide the left ones start at 2 and 26 and the right one at 278, leaving 2 pixels at
        // the edge.
        if (record.alignment == 0)
            record.button->setBounds (2 + 24 * left++, 2, 20, 20);
        else
            record.button->setBounds (w - 22 - 24 * right++, 2, 20, 20);
    }
    // The clamp keeps the height from going negative when the view is shorter than its title bar.
    mViewport.setBounds (0, titleHeight, w, std::max (h - titleHeight, 0));
    if (mContent != nullptr)
    {
        mContent->setSize (w, mContent->getHeight());
        mContent->fitToHeaders();
    }
    if (mController != nullptr && mController->mHasCurrent) scrollToPreset (mController->mCurrentIndex);
}

// With 100 to 300 in view, a row at 290 of height 22 ends at 312, so the view moves to 112; a row
// at 150 that fits changes nothing; a row at 40 moves the view to 40. When no row matches, top and
// height stay 0, which leads to position 0.
void QWKPresetView::scrollToPreset (unsigned int index)
{
    int top = 0, height = 0;
    if (mContent != nullptr && mController != nullptr && index < mController->mPresets.size())
    {
        const auto section = mController->mPresets[index].section;
        // Until a queued refresh runs, the list may be older than the controller's presets, so the
        // section number is checked against the headers that really exist.
        if (section < mContent->mHeaders.size())
        {
            const auto& header = *mContent->mHeaders[section];
            for (const auto& row : header.mRows)
                if (row->mPresetIndex == index)
                {
                    // A row's y is relative to its header, so the header's own y is added to get a
                    // position within the list.
                    top = header.getY() + row->getY();
                    height = row->getHeight();
                    break;
                }
        }
    }

    const auto view = mViewport.getViewArea();
    const int v = view.getY(), h = view.getHeight();
    int position = 0;
    if (v + h < top + height)
        position = top + height - h;
    else if (top >= v)
        return;
    else
        position = top;

    if (auto content = mViewport.getViewedComponent())
        content->setTopLeftPosition (mViewport.viewportPosToCompPos ({ 0, position }));
}

// ---- Keys and menus -----------------------------------------------------------

bool QWKPresetView::keyPressed (const KeyPress& key)
{
    // Tested before the controller check, so the browser can be closed even without a store.
    if (inputMap.keyOf (key) == QWKInputMap::Key::escape)
    {
        mCloseRequested.emit();
        return true;
    }
    if (mController == nullptr) return false;

    const std::string uuid = mController->getLastPresetRecorded().toStdString();
    const juce_wchar typed = key.getTextCharacter();
    // The typed character is compared, so these shortcuts are lower case only: Shift+N gives 'N'
    // and does not match.
    if (typed == 'n')
    {
        requestNewPreset();
        return true;
    }
    if (typed == 'f')
    {
        // The last recorded preset may have been deleted since: nothing to do.
        if (indexOfUtf8 (*mController, uuid)) setFavoriteByUuid (*mController, uuid);
        return true;
    }

    // The shortcuts above work without a current preset; those below need one, and it must not be
    // a factory preset. Returning false leaves the key to the parent components.
    if (! mController->mHasCurrent || mController->mCurrentIndex >= mController->mPresets.size()) return false;
    if (mController->mPresets[mController->mCurrentIndex].sourceKind == QWKPresetController::factorySource) return false;

    const auto k = inputMap.keyOf (key);
    if (typed == 'e')
        requestForm (presetFormEdit, uuid);
    else if (typed == 'u')
        requestForm (presetFormUpdate, uuid);
    else if (k == QWKInputMap::Key::forwardDelete || k == QWKInputMap::Key::backspace)
        requestForm (presetFormDelete, uuid);
    else
        return false;
    return true;
}

void QWKPresetView::requestForm (int kind, const std::string& uuid)
{
    auto settings = makeModalSettings (kind);
    settings.settings[presetFormUuidKey] = String::fromUTF8 (uuid.c_str());
    mModalRequested.emit (settings);
}

PopupMenu QWKPresetView::buildPresetMenu (const QWKPresetController::Preset& preset)
{
    PopupMenu menu;
    QWKPopupMenu::addHeader (menu, curlyQuoted (preset.name));
    menu.addItem (makeDefaultItem, "Make Default");
    if (preset.sourceKind != QWKPresetController::factorySource)
    {
        menu.addItem (editItem, "Edit");
        menu.addItem (updateItem, "Update");
        menu.addItem (deleteItem, "Delete");
    }
    return menu;
}

void QWKPresetView::showPresetMenu (std::optional<std::string> uuid)
{
    if (mController == nullptr) return;
    std::uint32_t index = 0;
    std::string target;
    if (uuid)
    {
        // A row of a list that is about to be rebuilt may name a preset that
        // is gone: no menu then.
        const auto found = indexOfUtf8 (*mController, *uuid);
        if (! found) return;
        index = *found;
        target = *uuid;
    }
    else
    {
        if (! mController->mHasCurrent || mController->mCurrentIndex >= mController->mPresets.size()) return;
        index = mController->mCurrentIndex;
        target = mController->getLastPresetRecorded().toStdString();
    }

    auto menu = buildPresetMenu (mController->mPresets[index]);
    // Paired with the false that presetMenuFinished emits, which is sent for a dismissed menu too,
    // as long as the view still exists.
    mMenuShowing.emit (true);

    auto options = PopupMenu::Options().withMaximumNumColumns (1).withStandardItemHeight (22);
    // A row's menu opens at the mouse: two equal corners give an empty rectangle, which is then
    // made one pixel in size. The toolbar's menu is attached to its button instead.
    if (uuid)
        options = options.withTargetComponent (this).withTargetScreenArea (
            Rectangle<int> (Desktop::getMousePosition(), Desktop::getMousePosition()).withSize (1, 1));
    else
        options = options.withTargetComponent (mToolbarButtons[1].button.get());

    // The answer comes after this call has returned. The safe pointer turns null if the view is
    // deleted meanwhile, and the uuid stays meaningful if a reload shifts the indices.
    Component::SafePointer<QWKPresetView> safe (this);
    menuLauncher (std::move (menu), options,
                  [safe, target] (int result) { presetMenuFinished (result, safe.getComponent(), target); });
}

void QWKPresetView::presetMenuFinished (int result, QWKPresetView* view, std::string uuid)
{
    if (view == nullptr) return;
    view->mMenuShowing.emit (false);
    // Stops at 0, a dismissed menu, and at anything above the last item, so the default case below
    // can only mean deleteItem.
    if (result <= 0 || result > deleteItem) return;

    switch (result)
    {
        case makeDefaultItem:
            // The preset may have been deleted while the menu was open.
            if (view->mController != nullptr && indexOfUtf8 (*view->mController, uuid))
                setFavoriteByUuid (*view->mController, uuid);
            break;
        case editItem: view->requestForm (presetFormEdit, uuid); break;
        case updateItem: view->requestForm (presetFormUpdate, uuid); break;
        default: view->requestForm (presetFormDelete, uuid); break;
    }
    view->resetToolbarButtons();
}

void QWKPresetView::requestNewPreset() { mModalRequested.emit (makeModalSettings (presetFormSave)); }

void QWKPresetView::showCurrentPresetMenu() { showPresetMenu (std::nullopt); }

void QWKPresetView::requestClose() { mCloseRequested.emit(); }

// ---- Showing, scheme, frames ----------------------------------------------------

void QWKPresetView::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible)
    {
        resetToolbarButtons();
        // A rebuild signalled by this reload is queued, so the old list stays in place until the
        // message loop reaches handleAsyncUpdate.
        if (mController != nullptr) mController->loadPresets();
    }
    Component::setVisible (shouldBeVisible);
}

void QWKPresetView::lookAndFeelChanged()
{
    markAllDirty();
    // The text colour is stored in each button's style, so a new scheme has to be written into the
    // buttons again.
    updateToolbarButtons();
    refresh (false);
}

bool QWKPresetView::update (bool force)
{
    bool changed = false;
    if (isShownInWindow (*this) || force)
    {
        // The update call stands left of || so that it runs regardless; with the operands swapped,
        // one change would short-circuit the updates after it.
        changed = mToolbar->update (false) || changed;
        for (auto& record : mToolbarButtons)
            if (record.button != nullptr) changed = record.button->update (false) || changed;
    }
    if (mContent != nullptr) changed = mContent->update (force) || changed;
    return changed;
}

void QWKPresetView::updateToolbarButtons()
{
    const std::uint32_t colour = scaffold->getColour (textColourId);
    for (std::size_t k = 0; k < mToolbarButtons.size(); ++k)
    {
        auto& record = mToolbarButtons[k];
        // Buttons are created on the first call only. Later calls restyle the same objects, which
        // keeps the connections made in the constructor.
        if (record.button == nullptr) record.button = std::make_shared<QWKTextButton> (static_cast<int> (k), 1u);
        const float size = k == 1 ? 17.0f : 15.0f;
        record.button->setText (record.glyph, QWKTextStyle (QWKSymbols, colour, 1, 0xff111111, 0, size), false);
        record.button->publishRecord();
        record.button->cycleOnClick = false;
        record.button->scaffold->markDirty();
    }
}

void QWKPresetView::resetToolbarButtons()
{
    for (auto& record : mToolbarButtons)
    {
        if (record.button == nullptr) continue;
        // Ends the hover look a click on the button left behind (the menu
        // or form it opened took the mouse away).
        record.button->popupMenuFinished();
        record.button->publishRecord();
        record.button->scaffold->markDirty();
    }
}

void QWKPresetView::Painter::paint (gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr) return;
    // Replaces the palette colour's own alpha: 0xff202020 becomes 0xf2202020, which is 242 of 255
    // or about 95 percent opaque.
    const std::uint32_t colour = (scaffold->getColour (panelColourId) & 0x00ffffffu) | 0xf2000000u;
    canvas->drawRect (
        gfx::Rect::fromWH (static_cast<float> (scaffold->bounds.width), static_cast<float> (scaffold->bounds.height)),
        gfx::Paint (colour));
}

} // namespace juce
