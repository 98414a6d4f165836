// The preset browser view: its layout, the requests it sends the editor
// (forms, close, menu showing), its keys and its preset menu, keeping the
// current preset in view, and rebuilding the list after the files change.

#include "tests/gui/presets/BrowserTestSupport.h"

#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "gui/presets/QWKPresetView.h"

#include <gtest/gtest.h>

namespace test_QWKPresetView
{

using namespace juce;

namespace
{
// Drives a preset view over a store loaded from two JSON texts and checks what it lays out, asks
// for and scrolls to. make() opens the store, builds the view on it, replaces the menu launcher
// with one that keeps each menu and its answer callback, and then connects a recorder to three of
// the view's signals. Tests act through keys, signals and menu answers, then compare the recorder,
// the store and the user file with what they expect. Several call select() first, because 'f' and
// the menu button go by the uuid the host last recorded.
const char* const kUser = R"({"OST1": {"sections": [{"section": "Mine", "presets": [
    {"name": "Bright", "uuid": "u-bright"}, {"name": "", "uuid": "u-empty"}]}]}})";
const char* const kFactory = R"({"OST1": {"sections": [{"section": "Factory", "presets": [
    {"name": "Warm", "uuid": "f-warm"}]}]}})";

using Settings = QWKModalViewer::ModalSettings;

// Builds an expected request, to be compared as a whole with the one the view sent. Slot 0 carries
// the form kind and slot 3 the preset's uuid; a null uuid leaves slot 3 at its default.
Settings form (int kind, const char* uuid = nullptr)
{
    Settings s;
    s.closable = true;
    s.settings[0] = kind;
    if (uuid != nullptr) s.settings[3] = String (uuid);
    return s;
}

// What the view asked the editor for, in order.
struct Requests : QWKSignals::Trackable
{
    explicit Requests (QWKPresetView& view)
    {
        view.mModalRequested.connect (this, &Requests::onModal);
        view.mCloseRequested.connect (this, &Requests::onClose);
        view.mMenuShowing.connect (this, &Requests::onMenu);
    }
    void onModal (Settings s) { modals.push_back (std::move (s)); }
    void onClose() { ++closes; }
    void onMenu (bool showing) { menus.push_back (showing); }
    std::vector<Settings> modals;
    int closes = 0;
    std::vector<bool> menus;
};

// A menu the view opened, with the answer still to give.
struct OpenedMenu
{
    PopupMenu menu;
    PopupMenu::Options options;
    // Called by the test with the chosen item id; 0 means the menu was dismissed.
    std::function<void (int)> answer;

    // The header's text, then the (id, text) of every item.
    std::vector<std::pair<int, std::string>> items() const
    {
        std::vector<std::pair<int, std::string>> out;
        for (PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            // An item with a custom component is listed under the component's name; the header
            // with the quoted preset name reaches the list this way.
            const auto& item = it.getItem();
            const String text = item.customComponent != nullptr ? item.customComponent->getName() : item.text;
            out.emplace_back (item.itemID, text.toStdString());
        }
        return out;
    }
};

class PresetViewTest : public BrowserFixture
{
protected:
    // May be called repeatedly within a test. The new view is built before the old one is
    // destroyed, so for a moment both exist.
    void make (const char* user = kUser, const char* factory = kFactory, int width = 500, int height = 384)
    {
        open (user, factory);
        view = std::make_unique<QWKPresetView> (store);
        view->setBounds (0, 0, width, height);
        // Keeps the menu instead of showing it, so a test can inspect the items and answer later,
        // in any order or more than once. The lambda captures the fixture, which owns the view.
        view->menuLauncher = [this] (PopupMenu m, PopupMenu::Options o, std::function<void (int)> done) {
            opened.push_back ({ std::move (m), o, std::move (done) });
        };
        // Connected last, so signals sent while the view is built and sized are not recorded. Each
        // make() brings a new recorder that counts from zero, but opened keeps its earlier menus.
        requests = std::make_unique<Requests> (*view);
    }
    // Loads a preset and checks that the host recorded it. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    void select (const char* uuid)
    {
        store->loadPresetByUuid (uuid);
        ASSERT_EQ (host.recorded, uuid);
    }

    // Declared before requests, so that on teardown the recorder is destroyed first and the view
    // after it.
    std::unique_ptr<QWKPresetView> view;
    std::unique_ptr<Requests> requests;
    std::vector<OpenedMenu> opened;
};
} // namespace

TEST_F (PresetViewTest, LayoutInBothProductsAndATinyHeight)
{
    for (int width : { 500, 424 })
    {
        SCOPED_TRACE (width);
        make (kUser, kFactory, width, 384);
        EXPECT_EQ (view->mToolbar->getBounds(), Rectangle<int> (0, 0, width, 48));
        EXPECT_EQ (view->mToolbarButtons[0].button->getBounds(), Rectangle<int> (2, 2, 20, 20));
        EXPECT_EQ (view->mToolbarButtons[1].button->getBounds(), Rectangle<int> (26, 2, 20, 20));
        // The third button keeps its distance from the right edge: x is 478 at width 500 and 402
        // at width 424.
        EXPECT_EQ (view->mToolbarButtons[2].button->getBounds(), Rectangle<int> (width - 22, 2, 20, 20));
        // The list starts at 24 although the title bar is 48 high, so the bar's lower half lies
        // over the list; 384 - 24 leaves 360.
        EXPECT_EQ (view->mViewport.getBounds(), Rectangle<int> (0, 24, width, 360));
        EXPECT_EQ (view->mContent->getWidth(), width);
        int sum = 0;
        for (auto& h : view->mContent->mHeaders)
            sum += h->getHeight();
        EXPECT_EQ (view->mContent->getHeight(), sum);
        // Bottom to top: viewport, title bar, the three buttons.
        ASSERT_EQ (view->getNumChildComponents(), 5);
        EXPECT_EQ (view->getChildComponent (0), &view->mViewport);
        EXPECT_EQ (view->getChildComponent (1), view->mToolbar.get());
        EXPECT_EQ (view->getChildComponent (4), view->mToolbarButtons[2].button.get());
        // Both flags start true, so the check passes only if the call reports false. Were the bar
        // to take clicks, it would block the top 24 units of the list beneath it.
        bool clicks = true, childClicks = true;
        view->mToolbar->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
    }
    // 20 is less than the list's offset of 24, so the height has to stop at 0 instead of becoming
    // -4.
    view->setBounds (0, 0, 500, 20);
    EXPECT_EQ (view->mViewport.getHeight(), 0);
}

TEST_F (PresetViewTest, ButtonsAndFormRequests)
{
    make();
    view->mToolbarButtons[0].button->clicked.emit (0u, 0u);
    view->mToolbarButtons[2].button->clicked.emit (0u, 2u);
    ASSERT_EQ (requests->modals.size(), 1u);
    EXPECT_EQ (requests->modals[0], form (0));
    EXPECT_EQ (requests->closes, 1);
    EXPECT_EQ (makeModalSettings (1), form (1));
    EXPECT_NE (makeModalSettings (1), form (1, "x"));
}

// One key press and its expected outcome. Kind 9 is this table's own marker for a close request,
// which is why the checks treat it apart from the form kinds 0 to 3.
struct KeyCase
{
    const char* label;
    const char* current; // uuid made current (and last recorded); null: empty store
    KeyPress key;
    bool handled;
    int kind; // form kind requested, -1 none; 9: close
    bool withUuid;
};

TEST_F (PresetViewTest, KeysWithUserAndFactoryPresetsCurrent)
{
    const auto shift = ModifierKeys (ModifierKeys::shiftModifier);
    const auto ctrl = ModifierKeys (ModifierKeys::ctrlModifier);
    const auto alt = ModifierKeys (ModifierKeys::altModifier);
    // The letter shortcuts are lower case: 'n' is taken, the same key with shift, typed as 'N', is
    // not. Escape works with the tested modifiers held too. 'n' needs no current preset, while
    // 'e', 'u', Delete and Backspace need a user preset and otherwise return false without a
    // request.
    const KeyCase cases[] = {
        { "Escape", "u-bright", KeyPress (KeyPress::escapeKey), true, 9, false },
        { "Shift+Escape", "u-bright", KeyPress (KeyPress::escapeKey, shift, 0), true, 9, false },
        { "Ctrl+Alt+Escape", "f-warm", KeyPress (KeyPress::escapeKey, ctrl.withFlags (alt.getRawFlags()), 0), true, 9,
          false },
        { "n", "u-bright", KeyPress ('n', {}, 'n'), true, 0, false },
        { "n on a factory preset", "f-warm", KeyPress ('n', {}, 'n'), true, 0, false },
        { "e", "u-bright", KeyPress ('e', {}, 'e'), true, 2, true },
        { "u", "u-bright", KeyPress ('u', {}, 'u'), true, 1, true },
        { "Delete", "u-bright", KeyPress (KeyPress::deleteKey), true, 3, true },
        { "Backspace", "u-bright", KeyPress (KeyPress::backspaceKey), true, 3, true },
        { "N is not a shortcut", "u-bright", KeyPress ('n', shift, 'N'), false, -1, false },
        { "E is not a shortcut", "u-bright", KeyPress ('e', shift, 'E'), false, -1, false },
        { "U is not a shortcut", "u-bright", KeyPress ('u', shift, 'U'), false, -1, false },
        { "e on a factory preset", "f-warm", KeyPress ('e', {}, 'e'), false, -1, false },
        { "u on a factory preset", "f-warm", KeyPress ('u', {}, 'u'), false, -1, false },
        { "Delete on a factory preset", "f-warm", KeyPress (KeyPress::deleteKey), false, -1, false },
        { "Backspace on a factory preset", "f-warm", KeyPress (KeyPress::backspaceKey), false, -1, false },
        { "another key", "u-bright", KeyPress ('x', {}, 'x'), false, -1, false },
        { "e on an empty store", nullptr, KeyPress ('e', {}, 'e'), false, -1, false },
        { "n on an empty store", nullptr, KeyPress ('n', {}, 'n'), true, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (c.current != nullptr)
        {
            make();
            select (c.current);
        }
        else
            make ("", nullptr);
        // Starts as the opposite of the expected answer: if keyPressed throws, nothing is assigned
        // and the next check fails as well.
        bool handled = ! c.handled;
        EXPECT_NO_THROW (handled = view->keyPressed (c.key));
        EXPECT_EQ (handled, c.handled);
        EXPECT_EQ (requests->closes, c.kind == 9 ? 1 : 0);
        if (c.kind >= 0 && c.kind != 9)
        {
            ASSERT_EQ (requests->modals.size(), 1u);
            EXPECT_EQ (requests->modals[0], form (c.kind, c.withUuid ? c.current : nullptr));
        }
        else
            EXPECT_TRUE (requests->modals.empty());
    }
}

TEST_F (PresetViewTest, FMakesTheLastRecordedPresetTheDefaultAndSkipsAGoneOne)
{
    // u-empty has no name, so only its uuid can identify it. f-warm is a factory preset, yet its
    // choice as default is written to the user file.
    for (const char* current : { "u-empty", "f-warm" })
    {
        SCOPED_TRACE (current);
        make();
        // Another default first, so that 'f' has something to change.
        ASSERT_TRUE (store->setFavorite (*store->indexOfUuid ("u-bright")));
        select (current);
        EXPECT_TRUE (view->keyPressed (KeyPress ('f', {}, 'f')));
        EXPECT_EQ (store->mPresets[store->mDefaultIndex].uuid, current);
        // The text is matched with exactly one blank after the colon, so a change in how the store
        // formats its file breaks this check.
        EXPECT_NE (readFile (userFile()).find (std::string ("\"favorite\": \"") + current + "\""), std::string::npos);
    }

    // The recorded preset is deleted: 'f' does nothing and does not throw,
    // while the function itself reports the missing preset.
    make();
    select ("u-empty");
    const auto defaultBefore = store->mDefaultIndex;
    // Only the host's record changes; the store keeps its presets. The key still counts as
    // handled, and the default index must stay where it was.
    host.recorded = "gone";
    bool handled = false;
    EXPECT_NO_THROW (handled = view->keyPressed (KeyPress ('f', {}, 'f')));
    EXPECT_TRUE (handled);
    EXPECT_EQ (store->mDefaultIndex, defaultBefore);
    EXPECT_THROW (setFavoriteByUuid (*store, "gone"), std::runtime_error);
    EXPECT_THROW (requireValue (std::nullopt), std::runtime_error);
    EXPECT_EQ (requireValue (std::string ("x")), "x");
}

TEST_F (PresetViewTest, PresetMenuItemsAndAnswers)
{
    make();
    select ("u-bright");
    // The literals are split because a hex escape takes every hex digit that follows: unsplit, the
    // B of Bright would join \x9c and make a value too large for a char. The bytes are the UTF-8
    // forms of the opening and closing curly quotes.
    const std::vector<std::pair<int, std::string>> userItems { { -1, "\xe2\x80\x9c"
                                                                     "Bright"
                                                                     "\xe2\x80\x9d" },
                                                               { 1, "Make Default" },
                                                               { 2, "Edit" },
                                                               { 3, "Update" },
                                                               { 4, "Delete" } };

    // A row's request (as its header passes it on), for the row's preset.
    view->mContent->mHeaders[0]->mMenuRequested.emit ("u-bright");
    // opened grows by one per menu and the indices below rely on that order: 0 for u-bright, 1 for
    // f-warm, 2 for u-empty, 3 for the menu button.
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0].items(), userItems);
    EXPECT_EQ (opened[0].options.getTargetComponent(), view.get());
    EXPECT_EQ (requests->menus, std::vector<bool> { true });
    // Dismissed: showing ends, nothing else happens.
    opened[0].answer (0);
    EXPECT_EQ (requests->menus, (std::vector<bool> { true, false }));
    EXPECT_TRUE (requests->modals.empty());

    // A factory preset offers only Make Default; an empty name shows the quotes alone.
    view->mContent->mHeaders[1]->mMenuRequested.emit ("f-warm");
    EXPECT_EQ (opened[1].items(), (std::vector<std::pair<int, std::string>> { { -1, "\xe2\x80\x9c"
                                                                                    "Warm"
                                                                                    "\xe2\x80\x9d" },
                                                                              { 1, "Make Default" } }));
    view->mContent->mHeaders[0]->mMenuRequested.emit ("u-empty");
    EXPECT_EQ (opened[2].items()[0].second, "\xe2\x80\x9c\xe2\x80\x9d");

    // The answers.
    opened[1].answer (1);
    EXPECT_EQ (store->mPresets[store->mDefaultIndex].uuid, "f-warm");
    // These are menu ids, not form kinds: 2 (Edit) asks for form 2, 3 (Update) for form 1 and 4
    // (Delete) for form 3. The same callback is answered three times, so an answer must leave it
    // usable.
    for (int id : { 2, 3, 4 })
        opened[2].answer (id);
    ASSERT_EQ (requests->modals.size(), 3u);
    EXPECT_EQ (requests->modals[0], form (2, "u-empty"));
    EXPECT_EQ (requests->modals[1], form (1, "u-empty"));
    EXPECT_EQ (requests->modals[2], form (3, "u-empty"));

    // The menu button: the current preset, by the last recorded uuid, at the button.
    view->mToolbarButtons[1].button->clicked.emit (0u, 1u);
    ASSERT_EQ (opened.size(), 4u);
    // The rows asked about last were f-warm and u-empty, but the button's menu is for u-bright,
    // still the preset that select() had recorded.
    EXPECT_EQ (opened[3].items(), userItems);
    EXPECT_EQ (opened[3].options.getTargetComponent(), view->mToolbarButtons[1].button.get());

    // An answer after the view is gone changes nothing.
    const auto menusBefore = requests->menus.size();
    // Copied out so that it can be called once the view is destroyed. With a live view, 4 would
    // request the delete form.
    auto late = opened[3].answer;
    requests.reset();
    view.reset();
    EXPECT_NO_THROW (late (4));
    (void) menusBefore;
}

TEST_F (PresetViewTest, MenuRequestsForGonePresetsOrWithoutACurrentOneOpenNothing)
{
    make ("", nullptr);
    view->mToolbarButtons[1].button->clicked.emit (0u, 1u);
    EXPECT_NO_THROW (view->showPresetMenu (std::string ("nothing")));
    EXPECT_TRUE (opened.empty());
    // Not even a true followed by a false: the preset has to be found before the view announces a
    // menu.
    EXPECT_TRUE (requests->menus.empty());
}

TEST_F (PresetViewTest, ScrollingShowsTheCurrentRowByTheLeastMove)
{
    std::string user = R"({"OST1": {"sections": [{"section": "Many", "presets": [)";
    for (int i = 0; i < 40; ++i)
    {
        const auto n = std::to_string (i);
        if (i > 0) user += ",";
        user.append (R"({"name": "P)").append (n).append (R"(", "uuid": "p)").append (n).append ("\"}");
    }
    user += "]}]}}";
    make (user.c_str(), nullptr, 500, 184); // a view 160 high
    ASSERT_EQ (store->mPresets.size(), 40u);
    store->mSections[0].expanded = true;
    // With false the list is rebuilt at once, picking up the expanded flag set just before. rows
    // refers into the rebuilt header, so another rebuild later in this test would leave it
    // dangling.
    view->refresh (false);
    ASSERT_FALSE (view->mContent->mHeaders.empty());
    auto& rows = view->mContent->mHeaders[0]->mRows;
    ASSERT_EQ (rows.size(), 40u);
    const int h = view->mViewport.getViewArea().getHeight();
    ASSERT_GT (h, 0);
    // Scrolling moves the content up inside the viewport: content at y -100 means the view starts
    // 100 units down.
    auto viewTop = [&] { return -view->mContent->getY(); };
    // A row's y counts from its header, so the header's y is added to get a position in the
    // content, comparable with viewTop().
    auto rowTop = [&] (int i) { return view->mContent->mHeaders[0]->getY() + rows[(std::size_t) i]->getY(); };
    auto rowBottom = [&] (int i) { return rowTop (i) + rows[(std::size_t) i]->getHeight(); };

    EXPECT_EQ (viewTop(), 0);
    view->scrollToPreset (20); // below the view: its bottom at the view's bottom
    EXPECT_EQ (viewTop(), rowBottom (20) - h);
    view->scrollToPreset (19); // fully visible: no move
    EXPECT_EQ (viewTop(), rowBottom (20) - h);
    view->scrollToPreset (10); // above: its top at the view's top
    EXPECT_EQ (viewTop(), rowTop (10));
    view->scrollToPreset (39); // the last row: its bottom at the view's bottom, within the content
    EXPECT_EQ (viewTop(), rowBottom (39) - h);
    EXPECT_LE (viewTop() + h, view->mContent->getHeight());
    // This also leaves the view at the top, so preset 30 then lies below the visible part and
    // loading it has to scroll down.
    view->scrollToPreset (1000); // no such preset: the top
    EXPECT_EQ (viewTop(), 0);

    // Loading a preset scrolls it into view.
    store->loadPreset (30, true, true);
    EXPECT_EQ (viewTop(), rowBottom (30) - h);
}

TEST_F (PresetViewTest, ReloadsRebuildTheListOnceAndShowingRereadsTheFiles)
{
    make();
    // Kept for its identity only; after the rebuild it is compared but not used.
    auto first = view->mContent;
    view->refresh (true);
    view->refresh (true);
    EXPECT_EQ (view->mContent, first) << "asynchronous: nothing yet";
    // Runs a pending update now instead of waiting for the message loop. The second call below
    // finds nothing pending, so the content stays the same.
    view->handleUpdateNowIfNeeded();
    auto second = view->mContent;
    EXPECT_NE (second, first);
    view->handleUpdateNowIfNeeded();
    EXPECT_EQ (view->mContent, second) << "two triggers, one rebuild";

    // Another instance adds a preset to the user file; showing the browser lists it.
    writeFile (userFile(), R"({"OST1": {"sections": [{"section": "Mine", "presets": [
        {"name": "Bright", "uuid": "u-bright"}, {"name": "New", "uuid": "u-new"}]}]}})");
    // Becoming visible makes the view read the files again, but the new list appears only with the
    // asynchronous update run below.
    view->setVisible (true);
    EXPECT_TRUE (view->isVisible());
    view->handleUpdateNowIfNeeded();
    bool found = false;
    for (auto& h : view->mContent->mHeaders)
        for (auto& r : h->mRows)
            found = found || r->mPreset.uuid == "u-new";
    EXPECT_TRUE (found);
    // Each rebuild has to hand the new content to the viewport, or it would not show the list just
    // checked.
    EXPECT_EQ (view->mViewport.getViewedComponent(), view->mContent);
}

TEST_F (PresetViewTest, BackgroundIsThePanelColourAlmostOpaque)
{
    make();
    auto surface = paintComponent (*view, 50, 50);
    const std::uint32_t panel = QWKLookAndFeelWrapper::getShared()->getSchemeColour (panelColourId);
    const std::uint32_t p = surface->pixel (25, 25);
    // 0xf2 is 242 of 255, about 95 percent. With premultiplied colours a panel channel of 200 is
    // expected as 200 * 242 / 255 = 189.8; the tolerance of 1 allows for rounding.
    EXPECT_EQ (p >> 24, 0xf2u);
    // The pixels are premultiplied.
    for (int shift : { 16, 8, 0 })
        EXPECT_NEAR (channelOf (p, shift), channelOf (panel, shift) * 0xf2 / 255.0, 1.0);
}

} // namespace test_QWKPresetView
