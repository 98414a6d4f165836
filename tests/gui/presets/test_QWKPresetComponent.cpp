// The browser's list: what it builds from the store, how it follows the
// store, and the arrow keys.

#include "tests/gui/presets/BrowserTestSupport.h"

#include "gui/presets/QWKPresetComponent.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Presets are numbered straight through all sections, user file first: P0 is 0, P1 is 1, P2 is 2,
// and the factory preset F is 3. The sections therefore start at 0, 2 and 3, and the tests below
// rely on these numbers.
const char* const kStore = R"({"OST1": {"sections": [
    {"section": "First", "presets": [{"name": "P0", "uuid": "p0"}, {"name": "P1", "uuid": "p1"}]},
    {"section": "Second", "presets": [{"name": "P2", "uuid": "p2"}]}]}})";
const char* const kFactory =
    R"({"OST1": {"sections": [{"section": "Factory", "presets": [{"name": "F", "uuid": "f"}]}]}})";
} // namespace

using PresetList = BrowserFixture;

TEST_F (PresetList, BuildsOneHeaderPerSectionAndFollowsTheStore)
{
    open (kStore, kFactory);
    store->loadPreset (0, false, true);
    // Folded before the list exists, so the list has to pick the state up while it is being built.
    store->mSections[1].expanded = false;
    QWKPresetComponent list (store);
    ASSERT_EQ (list.mHeaders.size(), 3u);

    const int rowsPerSection[] = { 2, 1, 1 };
    // A row's preset index is its section's first index plus its place in the section: row 0 of
    // section 1 is 2 + 0 = 2.
    for (std::size_t i = 0; i < 3; ++i)
    {
        auto& h = *list.mHeaders[i];
        EXPECT_EQ (h.mSectionIndex, i);
        EXPECT_EQ (h.mFirstIndex, store->mSections[i].first);
        EXPECT_EQ (h.mReadOnly, i == 2);
        EXPECT_EQ (h.getPainter()->isLast.load(), i == 2);
        // A wrong count stops the test here, before the inner loop can index past the end of
        // mPresets.
        ASSERT_EQ (h.mRows.size(), (std::size_t) rowsPerSection[i]);
        for (std::size_t k = 0; k < h.mRows.size(); ++k)
        {
            EXPECT_EQ (h.mRows[k]->mPresetIndex, h.mFirstIndex + k);
            EXPECT_EQ (h.mRows[k]->mPreset, store->mPresets[h.mFirstIndex + k]);
        }
        // A factory section never gets the drag layer as a child.
        EXPECT_EQ (h.getIndexOfChildComponent (h.mDragElement.get()) >= 0, i != 2);
        EXPECT_FALSE (h.mDragElement->isVisible());
    }

    // The collapsed section: rows hidden, fold button collapsed, 20 high
    // until the list is sized, then 21.
    auto& second = *list.mHeaders[1];
    EXPECT_FALSE (second.mRows[0]->isVisible());
    EXPECT_EQ (second.mFoldButton.getCurrentState(), 0u);
    EXPECT_EQ (second.getHeight(), 20);
    // Only the width matters here: fitToHeaders() works out the height from the stacked headers.
    list.setBounds (0, 0, 300, 0);
    list.fitToHeaders();
    EXPECT_EQ (second.getHeight(), 21);
    EXPECT_EQ (second.getY(), list.mHeaders[0]->getBottom());
    EXPECT_EQ (list.getHeight(), list.mHeaders[2]->getBottom());

    // Loading the second section's preset unfolds it and the list grows.
    const int before = list.getHeight();
    // "second" is still used after this load, so the list must update its existing headers;
    // rebuilding them would leave the reference dangling.
    store->loadPreset (2, true, true);
    EXPECT_EQ (second.mFoldButton.getCurrentState(), 1u);
    EXPECT_TRUE (second.mRows[0]->isVisible());
    EXPECT_GT (list.getHeight(), before);
    // Rows get the store-wide index of the current preset, and rows of other sections get it too:
    // P0's row also reads 2.
    EXPECT_EQ (second.mRows[0]->getPainter()->currentIndex.load(), 2u);
    EXPECT_EQ (list.mHeaders[0]->mRows[0]->getPainter()->currentIndex.load(), 2u);
}

TEST_F (PresetList, AnEmptyStoreGivesAnEmptyListThatIgnoresTheArrows)
{
    store = makeStore(); // neither file exists
    ASSERT_TRUE (store->mPresets.empty());
    QWKPresetComponent list (store);
    // Starts at height 50 so that the 0 checked below can only come from the fitting.
    list.setBounds (0, 0, 300, 50);
    list.fitToHeaders();
    EXPECT_TRUE (list.mHeaders.empty());
    EXPECT_EQ (list.getHeight(), 0);
    for (int code : { KeyPress::downKey, KeyPress::upKey, KeyPress::leftKey, KeyPress::rightKey })
    {
        // Starts as true, so the false expected below must be keyPressed's own answer.
        bool handled = true;
        EXPECT_NO_THROW (handled = list.keyPressed (KeyPress (code)));
        EXPECT_FALSE (handled);
    }
}

// "start" and "current" are store-wide indices, and "handled" is what keyPressed must return. In
// the cases where it is false, "current" equals "start".
struct KeyCase
{
    const char* label;
    std::uint32_t start;
    int keyCode;
    bool handled;
    std::uint32_t current;
};

TEST_F (PresetList, ArrowKeysStepThroughThePresetsWithoutWrapping)
{
    const KeyCase cases[] = {
        { "Down: next", 0, KeyPress::downKey, true, 1 },
        { "Right: next", 0, KeyPress::rightKey, true, 1 },
        { "Down across sections", 1, KeyPress::downKey, true, 2 },
        { "Down on the last preset", 3, KeyPress::downKey, false, 3 },
        { "Right on the last preset", 3, KeyPress::rightKey, false, 3 },
        { "Up: previous", 2, KeyPress::upKey, true, 1 },
        { "Left: previous", 1, KeyPress::leftKey, true, 0 },
        { "Up on the first preset", 0, KeyPress::upKey, false, 0 },
        { "Left on the first preset", 0, KeyPress::leftKey, false, 0 },
        // Keys next to the arrows in JUCE's codes are not steps.
        { "Home", 1, KeyPress::homeKey, false, 1 },
        { "End", 1, KeyPress::endKey, false, 1 },
        { "Page Up", 1, KeyPress::pageUpKey, false, 1 },
        { "Page Down", 1, KeyPress::pageDownKey, false, 1 },
        { "a letter", 1, 'j', false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        open (kStore, kFactory);
        // Loaded before the receiver is connected, so this load is not counted as a step.
        store->loadPreset (c.start, false, true);
        // Leaves open only the section holding the start preset. With start 1 that is section 0 (0
        // <= 1 < 2), so stepping down to preset 2 has to unfold section 1.
        for (auto& s : store->mSections)
            s.expanded = s.first <= c.start && c.start < s.first + s.count;
        QWKPresetComponent list (store);
        list.setBounds (0, 0, 300, 0);
        list.fitToHeaders();
        std::vector<std::string> undoSteps;
        // A local struct cannot use the function's local variables, so it reaches undoSteps
        // through a pointer, which must be set before any load is announced.
        struct Receiver : QWKSignals::Trackable
        {
            std::vector<std::string>* out;
            void begins (juce::String uuid) { out->push_back (uuid.toStdString()); }
        } receiver;
        receiver.out = &undoSteps;
        store->mPresetLoadBegins.connect (&receiver, &Receiver::begins);

        // Shift is held in every case: the list must go by the key code and not insist on a bare
        // key press.
        EXPECT_EQ (list.keyPressed (KeyPress (c.keyCode, ModifierKeys (ModifierKeys::shiftModifier), 0)), c.handled);
        EXPECT_EQ (store->mCurrentIndex, c.current);
        // Each step is one announced (undoable) load from the previous preset.
        EXPECT_EQ (undoSteps.size(), c.handled ? 1u : 0u);
        if (c.handled)
        {
            // The signal carries the uuid of the preset being left: going down from 1 records "p1"
            // while the current index becomes 2.
            EXPECT_EQ (undoSteps[0], store->mPresets[c.start].uuid.toStdString());
            // The new preset's section is unfolded, and the list has grown to show it.
            const auto section = store->mPresets[c.current].section;
            EXPECT_TRUE (store->mSections[section].expanded);
            EXPECT_TRUE (list.mHeaders[section]->mRows[0]->isVisible());
            // A folded section in a sized list is 21 high, so anything more means its rows take up
            // room.
            EXPECT_GT (list.mHeaders[section]->getHeight(), 21);
        }
    }
}
