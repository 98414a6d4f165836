// The browser's section headers and rows: heights, dragging a preset to a
// new place in the user file (also when the file holds presets this
// instance does not list), the menu click, stale rows, and the painters
// probed in pixels.

#include "tests/gui/presets/BrowserTestSupport.h"

#include "gui/framework/QWKColorPalette.h"
#include "gui/framework/QWKLookAndFeel.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTypefaces.h"
#include "gui/presets/QWKHeaderElement.h"
#include "gui/presets/QWKPresetComponent.h"
#include "gui/presets/QWKPresetToolbar.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Two user sections; "mono" is offered only on mono buses, so a stereo
// instance lists four presets in the first section.
const char* const kTwoSections = R"({"OST1": {"sections": [
    {"section": "Mine", "presets": [
        {"name": "Alpha", "uuid": "a"},
        {"name": "Bravo", "note": "a note long enough to wrap into several lines at a narrow width", "uuid": "b"},
        {"name": "Charlie", "uuid": "c"}, {"name": "Delta", "uuid": "d"}]},
    {"section": "Single", "presets": [{"name": "Echo", "uuid": "e"}]}]}})";

// The row's height from an independent layout of the same text: name in the
// regular role, the separator and note in the italic one, all size 14, at the
// width less the default-mark inset and the scroll bar.
int expectedRowHeight (const QWKPresetController::Preset& preset, int width)
{
    QWKParagraph p;
    p.reset (false);
    p.addText (preset.name.toStdString(), QWKTextStyle (QWKTextRegular, 0xff000000, 0, 0xff111111, 0, 14.0f));
    if (preset.note.isNotEmpty())
    {
        p.addText ("\xe2\x80\x89\xe2\x80\x94\xe2\x80\x89",
                   QWKTextStyle (QWKTextItalic, 0x40000000, 0, 0xff111111, 0, 14.0f));
        p.addText (preset.note.toStdString(), QWKTextStyle (QWKTextItalic, 0x80000000, 0, 0xff111111, 0, 14.0f));
    }
    p.layout (static_cast<float> (width - 32 - QWKLookAndFeelWrapper::getShared()->getDefaultScrollbarWidth()));
    return static_cast<int> (p.getHeight()) + 3;
}

struct List
{
    explicit List (std::shared_ptr<QWKPresetController> store, int width = 300) : component (std::move (store))
    {
        component.setBounds (0, 0, width, 0);
        component.fitToHeaders();
    }
    QWKHeaderElement& header (std::size_t i) { return *component.mHeaders.at (i); }
    QWKPresetComponent component;
};
} // namespace

using HeaderHeights = BrowserFixture;

TEST_F (HeaderHeights, FoldedEmptyAndExpandedSectionsAtSeveralWidths)
{
    open (kTwoSections);
    for (auto& s : store->mSections)
        s.expanded = true;
    // An expanded section without rows (the store drops such sections when
    // reading, so it is made here).
    store->mSections.push_back ({ "Nothing", true, 5, 0, 5, 1 });
    QWKPresetComponent list (store);
    ASSERT_EQ (list.mHeaders.size(), 3u);

    for (int width : { 160, 300, 600 })
    {
        list.setBounds (0, 0, width, 0);
        list.fitToHeaders();
        auto& mine = *list.mHeaders[0];
        int expected = 20;
        int y = 21;
        for (auto& row : mine.mRows)
        {
            const int h = expectedRowHeight (row->mPreset, width);
            EXPECT_EQ (row->getHeight(), h) << width << " " << row->mPreset.name;
            EXPECT_EQ (row->getY(), y);
            EXPECT_EQ (row->getWidth(), width);
            expected += h;
            y += h;
        }
        expected += 2;
        EXPECT_EQ (mine.getHeight(), expected) << width;
        EXPECT_EQ (list.mHeaders[2]->getHeight(), 22);
        EXPECT_EQ (list.getHeight(), expected + list.mHeaders[1]->getHeight() + 22);
        EXPECT_EQ (list.mHeaders[1]->getY(), expected);
    }

    // The note wraps: the row is taller when narrow than when wide.
    list.setBounds (0, 0, 160, 0);
    list.fitToHeaders();
    const int narrow = list.mHeaders[0]->mRows[1]->getHeight();
    list.setBounds (0, 0, 600, 0);
    list.fitToHeaders();
    EXPECT_GT (narrow, list.mHeaders[0]->mRows[1]->getHeight());
    EXPECT_GT (list.mHeaders[0]->mRows[1]->getHeight(), 3);

    // Folding gives 21 and hides the rows; unfolding brings the full height back.
    auto& mine = *list.mHeaders[0];
    const int open = mine.getHeight();
    mine.toggleExpanded();
    EXPECT_FALSE (store->mSections[0].expanded);
    EXPECT_EQ (mine.getHeight(), 21);
    EXPECT_FALSE (mine.mRows[0]->isVisible());
    EXPECT_EQ (mine.mFoldButton.getCurrentState(), 0u);
    EXPECT_EQ (list.getHeight(), 21 + list.mHeaders[1]->getHeight() + 22);
    mine.mFoldButton.clicked.emit (0u, 0u);
    EXPECT_EQ (mine.getHeight(), open);
    EXPECT_TRUE (mine.mRows[0]->isVisible());
    EXPECT_EQ (mine.mFoldButton.getCurrentState(), 1u);
}

// Dragging row `from` by `offset` pixels (in row heights plus pixels) and
// releasing it. The rows are one line each, so every row has the same
// height h.
struct DragCase
{
    const char* label;
    std::uint32_t from;
    int rowsDown;
    int pixels;         // plus this many pixels; -999: plus half a row and one
    const char* listed; // listed order after the drop
    const char* file;   // file order with two unlisted presets x and y
    int indicator;      // row the line is drawn at during the drag; -1 none
};

const DragCase kDragCases[] = {
    { "no movement keeps the place", 1, 0, 0, "abcd", "axbcyd", -1 },
    { "a pixel up still drops on its own place", 1, 0, -1, "abcd", "axbcyd", -1 },
    { "one row down lands before the row after the next", 1, 1, 0, "acbd", "axcybd", 3 },
    { "to the middle of the last row: the end", 1, 2, 0, "acdb", "axcydb", 4 },
    { "past the middle of the last row: nothing", 1, 2, -999, "abcd", "axbcyd", -1 },
    { "one row up: first", 1, -1, 0, "bacd", "baxcyd", 0 },
    { "the last row to the top", 3, -3, 0, "dabc", "daxbcy", 0 },
    { "up one row lands before the row above", 2, -1, 0, "acbd", "axcbyd", 1 },
};

class PresetDrag : public BrowserFixture, public ::testing::WithParamInterface<bool>
{};

TEST_P (PresetDrag, TheDroppedPresetLandsWhereTheLineShowedInTheFile)
{
    const bool hidden = GetParam();
    const std::string withHidden = R"({"OST1": {"sections": [{"section": "Mine", "presets": [
        {"name": "A", "uuid": "a"}, {"name": "X", "uuid": "x", "channels": [[1, 1]]},
        {"name": "B", "uuid": "b"}, {"name": "C", "uuid": "c"},
        {"name": "Y", "uuid": "y", "channels": [[1, 1]]}, {"name": "D", "uuid": "d"}]}]}})";
    const std::string plain = R"({"OST1": {"sections": [{"section": "Mine", "presets": [
        {"name": "A", "uuid": "a"}, {"name": "B", "uuid": "b"}, {"name": "C", "uuid": "c"}, {"name": "D", "uuid": "d"}]}]}})";

    auto letters = [] (const std::vector<std::string>& uuids) {
        std::string s;
        for (auto& u : uuids)
            s += u;
        return s;
    };
    auto withoutHidden = [] (std::string s) {
        std::erase_if (s, [] (char ch) { return ch == 'x' || ch == 'y'; });
        return s;
    };

    for (const auto& c : kDragCases)
    {
        SCOPED_TRACE (c.label);
        open (hidden ? withHidden : plain);
        store->mSections[0].expanded = true;
        ASSERT_EQ (letters (listed()), "abcd");
        List list (store);
        auto& header = list.header (0);
        ASSERT_EQ (header.mRows.size(), 4u);
        auto& row = *header.mRows[c.from];
        const int h = row.getHeight();
        for (auto& r : header.mRows)
            ASSERT_EQ (r->getHeight(), h);
        const int offset = c.rowsDown * h + (c.pixels == -999 ? h / 2 + 1 : c.pixels);

        const ModifierKeys left (ModifierKeys::leftButtonModifier);
        row.mouseDown (mouseAt (row, 5.0f, 5.0f, 5.0f, left, false));
        row.mouseDrag (mouseAt (row, 5.0f, 5.0f + (float) offset, 5.0f, left, true));
        auto& layer = *header.mDragElement;
        EXPECT_TRUE (layer.mDragging);
        EXPECT_TRUE (layer.isVisible());
        EXPECT_EQ (layer.mDragOffset, offset);
        EXPECT_EQ (layer.getPainter()->indicatorVisible.load(), c.indicator >= 0);
        if (c.indicator >= 0)
        {
            EXPECT_EQ (layer.getPainter()->indicatorY.load(),
                       c.indicator < 4 ? header.mRows[(std::size_t) c.indicator]->getY() - 20 : layer.getHeight());
        }

        row.mouseUp (mouseAt (row, 5.0f, 5.0f + (float) offset, 5.0f, left, true));
        EXPECT_FALSE (layer.mDragging);
        EXPECT_FALSE (layer.isVisible());

        EXPECT_EQ (letters (listed()), c.listed);
        EXPECT_EQ (letters (fileOrder()), hidden ? std::string (c.file) : withoutHidden (c.file));
    }
}

INSTANTIATE_TEST_SUITE_P (Files, PresetDrag, ::testing::Values (false, true),
                          [] (const auto& testInfo) { return testInfo.param ? "WithUnlistedPresets" : "AllListed"; });

using HeaderMouse = BrowserFixture;

TEST_F (HeaderMouse, DragsOnlyInUserSectionsOfSeveralPresetsAndEachWithinItsOwnSection)
{
    const char* factory = R"({"OST1": {"sections": [{"section": "Factory", "presets": [
        {"name": "F1", "uuid": "f1"}, {"name": "F2", "uuid": "f2"}]}]}})";
    const std::string user = R"({"OST1": {"sections": [
        {"section": "One", "presets": [{"name": "A", "uuid": "a"}, {"name": "B", "uuid": "b"}]},
        {"section": "Two", "presets": [{"name": "C", "uuid": "c"}, {"name": "D", "uuid": "d"}]},
        {"section": "Lonely", "presets": [{"name": "E", "uuid": "e"}]}]}})";
    open (user, factory);
    for (auto& s : store->mSections)
        s.expanded = true;
    List list (store);
    ASSERT_EQ (list.component.mHeaders.size(), 4u);
    const ModifierKeys left (ModifierKeys::leftButtonModifier);

    auto drag = [&] (QWKHeaderElement& header, std::size_t index, int offset) {
        auto& row = *header.mRows.at (index);
        row.mouseDown (mouseAt (row, 5.0f, 5.0f, 5.0f, left, false));
        row.mouseDrag (mouseAt (row, 5.0f, 5.0f + (float) offset, 5.0f, left, true));
        const bool started = header.mDragElement->mDragging;
        const bool line = header.mDragElement->getPainter()->indicatorVisible.load();
        row.mouseUp (mouseAt (row, 5.0f, 5.0f + (float) offset, 5.0f, left, true));
        return std::make_pair (started, line);
    };

    // The factory section: no drag layer among its children, no drag, no
    // move; the click still loads the preset.
    auto& factoryHeader = list.header (3);
    ASSERT_TRUE (factoryHeader.mReadOnly);
    EXPECT_EQ (factoryHeader.getIndexOfChildComponent (factoryHeader.mDragElement.get()), -1);
    const auto before = readFile (userFile());
    const int h = factoryHeader.mRows[0]->getHeight();
    EXPECT_EQ (drag (factoryHeader, 0, h), std::make_pair (false, false));
    EXPECT_EQ (store->mPresets[store->mCurrentIndex].uuid, "f1");
    EXPECT_EQ (readFile (userFile()), before);

    // A section of one preset starts no drag.
    EXPECT_EQ (drag (list.header (2), 0, h).first, false);
    EXPECT_EQ (readFile (userFile()), before);

    // The second user section's first row dragged down: it moves within
    // that section; the first section is untouched.
    EXPECT_EQ (drag (list.header (1), 0, h), std::make_pair (true, true));
    EXPECT_EQ (fileOrder (0), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ (fileOrder (1), (std::vector<std::string> { "d", "c" }));
}

TEST_F (HeaderMouse, MenuClickAsksForTheMenuWithoutLoadingAndStaleRowsDoNothing)
{
    open (kTwoSections);
    store->mSections[0].expanded = true;
    store->loadPreset (0, false, true);
    List list (store);
    auto& header = list.header (0);
    std::vector<std::string> requests;
    struct Receiver : QWKSignals::Trackable
    {
        std::vector<std::string>* out;
        void onMenu (std::string uuid) { out->push_back (uuid); }
    } receiver;
    receiver.out = &requests;
    header.mMenuRequested.connect (&receiver, &Receiver::onMenu);

    // Linux: the right button is the menu click; a Control click is not.
    auto& row = *header.mRows[2];
    row.mouseDown (mouseAt (row, 5.0f, 5.0f, 5.0f, ModifierKeys (ModifierKeys::rightButtonModifier), false));
    EXPECT_EQ (requests, std::vector<std::string> { "c" });
    EXPECT_EQ (store->mCurrentIndex, 0u);
    // On macOS a Control click asks too.
    header.inputMap = QWKInputMap (QWKInputMap::Platform::macOS);
    row.mouseDown (mouseAt (
        row, 5.0f, 5.0f, 5.0f,
        header.inputMap.keysFor (QWKInputMap::Modifiers (QWKInputMap::control), ModifierKeys::leftButtonModifier),
        false));
    EXPECT_EQ (requests.size(), 2u);
    EXPECT_EQ (store->mCurrentIndex, 0u);
    header.inputMap = QWKInputMap();

    // A plain click loads the row's preset.
    row.mouseDown (mouseAt (row, 5.0f, 5.0f, 5.0f, ModifierKeys (ModifierKeys::leftButtonModifier), false));
    EXPECT_EQ (store->mCurrentIndex, 2u);

    // The preset is deleted from the file; until the browser rebuilds, the
    // old row names a uuid that is gone: clicking and dragging it is ignored.
    ASSERT_TRUE (store->deletePreset (2));
    EXPECT_NO_THROW (
        row.mouseDown (mouseAt (row, 5.0f, 5.0f, 5.0f, ModifierKeys (ModifierKeys::leftButtonModifier), false)));
    EXPECT_NO_THROW (
        row.mouseDrag (mouseAt (row, 5.0f, 40.0f, 5.0f, ModifierKeys (ModifierKeys::leftButtonModifier), true)));
    EXPECT_NO_THROW (
        row.mouseUp (mouseAt (row, 5.0f, 40.0f, 5.0f, ModifierKeys (ModifierKeys::leftButtonModifier), true)));
    EXPECT_FALSE (header.mDragElement->mDragging);
    EXPECT_EQ (fileOrder(), (std::vector<std::string> { "a", "b", "d" }));
}

// ---- Painters -------------------------------------------------------------

namespace
{
// The header's colours from the base colour by the stated rule, in long
// double: light scheme v x f, dark 255 - (255 - v) x f, truncated.
int shadedChannel (int v, float factor, bool dark)
{
    const long double f = factor;
    const long double r = dark ? 255.0L - (255.0L - v) * f : v * f;
    return static_cast<int> (r);
}

// Holds the process's look-and-feel (it lives only while someone holds it)
// in the scheme.
struct SchemeScope
{
    explicit SchemeScope (int scheme) : previous (lookAndFeel->colourScheme.load())
    {
        lookAndFeel->setColourScheme (scheme);
    }
    ~SchemeScope() { lookAndFeel->setColourScheme (previous); }
    std::shared_ptr<QWKLookAndFeel> lookAndFeel = QWKLookAndFeelWrapper::getShared();
    int previous;
};
} // namespace

using HeaderPainting = BrowserFixture;

TEST_F (HeaderPainting, StripGradientAndLinesInBothSchemes)
{
    open (kTwoSections);
    store->mSections[0].expanded = true;
    store->mSections[1].expanded = false;
    for (int scheme : { 0, 1 })
    {
        SCOPED_TRACE (scheme);
        SchemeScope scope (scheme);
        const bool dark = scheme == 1;
        List list (store);
        auto& first = list.header (0);
        auto& last = list.header (1);
        const std::uint32_t base = QWKLookAndFeelWrapper::getShared()->getSchemeColour (panelColourId);
        ASSERT_NE (base, 0u);

        const int w = 300, H = first.getHeight();
        auto surface = paintComponent (first, w, H);
        for (int shift : { 16, 8, 0 })
        {
            const int v = channelOf (base, shift);
            const int top = shadedChannel (v, 10.0f / 11.0f, dark), bottom = shadedChannel (v, 20.0f / 23.0f, dark);
            // Pixel rows sample the gradient at their centres: y + 0.5 of 20.
            for (int y : { 0, 10, 19 })
            {
                const double t = (y + 0.5) / 20.0;
                EXPECT_NEAR (channelOf (surface->pixel (w - 2, y), shift), top + (bottom - top) * t, 1.01) << y;
            }
            const int line = shadedChannel (v, 0.8f, dark);
            EXPECT_EQ (channelOf (surface->pixel (w - 2, 20), shift), line) << "expanded: line under the strip";
            EXPECT_EQ (channelOf (surface->pixel (w - 2, H - 1), shift), line) << "not last: bottom line";
        }
        EXPECT_EQ (surface->pixel (w - 2, 21) >> 24, 0u) << "below the line the header is clear";

        // The last section has no bottom line, and folded none under its strip.
        auto lastSurface = paintComponent (last, w, 21);
        EXPECT_EQ (lastSurface->pixel (w - 2, 20) >> 24, 0u);
        // The title is drawn from x = 20; the fold column left of it stays
        // the plain gradient in the strip's middle row.
        int titlePixels = 0;
        for (int x = 20; x < 80; ++x)
            titlePixels += surface->pixel (x, 10) != surface->pixel (w - 2, 10) ? 1 : 0;
        EXPECT_GT (titlePixels, 0);
        EXPECT_EQ (surface->pixel (10, 10), surface->pixel (w - 2, 10));
    }
}

TEST_F (HeaderPainting, RowMarksTheCurrentAndTheDefaultPreset)
{
    open (kTwoSections);
    store->mSections[0].expanded = true;
    store->loadPreset (0, false, true);
    List list (store);
    auto& header = list.header (0);
    auto& current = *header.mRows[0];
    auto& other = *header.mRows[2];
    const std::uint32_t highlight = QWKLookAndFeelWrapper::getShared()->getSchemeColour (highlightColourId);
    const int w = 300, h = current.getHeight();

    // The highlight keeps its own alpha (the pixels are premultiplied); the
    // left edge is opaque.
    auto painted = paintComponent (current, w, h);
    const std::uint32_t fill = painted->pixel (w - 1, h - 1);
    EXPECT_EQ (fill >> 24, highlight >> 24);
    for (int shift : { 16, 8, 0 })
        EXPECT_NEAR (channelOf (fill, shift), channelOf (highlight, shift) * (highlight >> 24) / 255.0, 1.0);
    EXPECT_EQ (painted->pixel (1, h - 1) >> 24, 0xffu);
    for (int shift : { 16, 8, 0 })
        EXPECT_EQ (channelOf (painted->pixel (1, h - 1), shift),
                   static_cast<int> (channelOf (highlight, shift) * (long double) (5.0f / 6.0f)));
    EXPECT_EQ (paintComponent (other, w, h)->pixel (w - 1, h - 1), 0u);

    // The default mark: a glyph left of the text only on the default row.
    auto markPixels = [&] (QWKPresetElement& row) {
        auto s = paintComponent (row, w, h);
        int n = 0;
        for (int y = 0; y < 20 && y < h; ++y)
            for (int x = 5; x < 28; ++x)
                n += (s->pixel (x, y) >> 24) > 0x40u && s->pixel (x, y) != painted->pixel (w - 1, h - 1) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE (store->setFavorite (2));
    EXPECT_EQ (other.getPainter()->defaultIndex.load(), 2u) << "follows the store's default signal";
    EXPECT_GT (markPixels (other), 0);
    EXPECT_EQ (markPixels (current), 0);

    // Following the current preset: the highlight moves to the new row.
    store->loadPreset (2, false, true);
    EXPECT_EQ (paintComponent (current, w, h)->pixel (w - 1, h - 1), 0u);
    EXPECT_NE (paintComponent (other, w, h)->pixel (w - 1, h - 1), 0u);
}

TEST_F (HeaderPainting, DragLineAndToolbar)
{
    open (kTwoSections);
    store->mSections[0].expanded = true;
    List list (store);
    auto& layer = *list.header (0).mDragElement;
    layer.getPainter()->indicatorY.store (10);
    EXPECT_EQ (paintComponent (layer, 100, 40)->pixel (50, 10), 0u) << "hidden indicator draws nothing";
    layer.getPainter()->indicatorVisible.store (true);
    auto s = paintComponent (layer, 100, 40);
    const std::uint32_t accent = QWKLookAndFeelWrapper::getShared()->getSchemeColour (accentColourId);
    EXPECT_EQ (s->pixel (50, 10) | 0xff000000u, accent | 0xff000000u);
    EXPECT_EQ (s->pixel (50, 9) >> 24, 0xffu) << "3 pixels wide";
    EXPECT_EQ (s->pixel (50, 13) >> 24, 0u);

    // The title bar: the opaque bar colour over 24 rows, a soft shadow below,
    // and the title in the middle.
    QWKPresetToolbar toolbar (store);
    auto bar = paintComponent (toolbar, 200, 48);
    const std::uint32_t barColour =
        QWKLookAndFeelWrapper::getShared()->getSchemeColour (listBackgroundColourId) | 0xff000000u;
    EXPECT_EQ (bar->pixel (2, 2), barColour);
    EXPECT_EQ (bar->pixel (197, 23), barColour);
    EXPECT_GT (bar->pixel (100, 25) >> 24, 0u) << "shadow under the bar";
    EXPECT_EQ (bar->pixel (100, 45) >> 24, 0u);
    int title = 0;
    for (int x = 70; x < 130; ++x)
        title += bar->pixel (x, 12) != barColour ? 1 : 0;
    EXPECT_GT (title, 0);
}
