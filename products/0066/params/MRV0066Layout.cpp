/*
 * Assembles the editor's geometry, colours and parameter links from literal tables. One table of
 * views and one of task buttons are each turned into a container keyed by id, and makeLayout sets
 * the panels, toolbars and orders around them. The finished layout sits in a function-local static
 * that a namespace-scope initialiser fills during load, so later callers only read it. Parameters
 * appear here as bare row numbers, which have to agree with the parameter table.
 */
#include "products/0066/params/MRV0066Layout.h"

namespace
{

// Takes channels as 0 to 255 and scales them to 0 to 1, so 213 becomes about 0.835. Nothing is
// clamped.
constexpr RgbColour rgb (int red, int green, int blue)
{
    return { (float) red / 255.0f, (float) green / 255.0f, (float) blue / 255.0f };
}

// Takes a corner and a size, not two corners: the Sidechain view at x 10 with width 76 ends at 86,
// where Makeup Meter begins.
constexpr DescriptorRect rect (float x, float y, float width, float height) { return { x, y, width, height }; }

// The colour sets the views share.
constexpr RgbColour kRed = rgb (213, 57, 67);
constexpr RgbColour kSlate = rgb (114, 133, 161);
constexpr RgbColour kMist = rgb (197, 198, 211);
constexpr RgbColour kWhite = rgb (255, 255, 255);

// The view table fills this struct by position, so member order and column order must change
// together. Neighbours of one type, such as the two strings or the two colours, can be swapped
// without a compile error.
struct ViewRow
{
    std::int32_t id;
    const char* name;
    const char* identifier;
    DescriptorRect bounds;
    bool metering;
    // For the Sidechain view, the level markers take color1 in light mode and color2 in dark mode.
    RgbColour color1;
    RgbColour color2;
    bool inAdvancedPane;
    std::int32_t kind;
    // -1 for a view outside the advanced pane, otherwise the page it belongs to. The filter's 1
    // matches the Adv Page value the sketch tests before it updates the filter curve.
    std::int32_t advancedPage;
};

// Assigns by member name, so spec members without a column, such as parameterList and namedColors,
// keep their defaults until the caller fills them.
SketchElementSpec view (const ViewRow& row)
{
    SketchElementSpec entry;
    entry.id = row.id;
    entry.name = row.name;
    entry.identifier = row.identifier;
    entry.bounds = row.bounds;
    entry.metering = row.metering;
    entry.color1 = row.color1;
    entry.color2 = row.color2;
    entry.inAdvancedPane = row.inAdvancedPane;
    entry.kind = row.kind;
    entry.advancedPage = row.advancedPage;
    return entry;
}

SketchElementSpecs makeSketchElementSpecs()
{
    // The rows marked as inside the advanced pane also carry this kind; the others use 0, or 1 for
    // the Sidebar.
    constexpr auto pane = SketchElementSpec::paneKind;
    // The Sidechain Filter's x of 1022 lies past the editor's width of 946. Less one pane width of
    // 384 it is 638, inside the pane's span of 562 to 946.
    const ViewRow rows[] = {
        { 0, "GR History", "GRHistory", rect (247, 0, 253, 384), true, kRed, kRed, false, 0, -1 },
        { 1, "GR History Controls", "GRHistoryControls", rect (247, 0, 253, 120), false, kRed, kRed, false, 0, -1 },
        { 2, "GR Display", "GRDisplay", rect (393, 120, 77, 24), false, kSlate, kMist, false, 0, -1 },
        { 3, "Sidechain", "Sidechain", rect (10, 192, 76, 120), true, kSlate, kWhite, false, 0, -1 },
        { 4, "Makeup Meter", "MakeupMeter", rect (86, 192, 76, 120), true, kSlate, kWhite, false, 0, -1 },
        { 5, "Delta", "Delta", rect (167, 277, 51, 22), false, kSlate, kMist, false, 0, -1 },
        { 6, "Sidebar", "Sidebar", rect (500, 71, 62, 62), true, kWhite, kWhite, false, 1, -1 },
        { 7, "Soft Clip Meter", "SoftClipMeter", rect (778, 0, 168, 168), true, kRed, kRed, true, pane, 0 },
        { 8, "Soft Clip Display", "SoftClipDisplay", rect (886, 1, 60, 24), false, kSlate, kMist, true, pane, 0 },
        { 9, "Sidechain Filter", "SidechainFilter", rect (1022, 24, 273, 240), true, kSlate, kWhite, true, pane, 1 },
    };

    // The rows go in before the extras because the at() calls below look up entries by id.
    SketchElementSpecs entries;
    for (const auto& row : rows)
        entries[row.id] = view (row);

    entries.at (0).parameterList = { 2 }; // GR Meter Range
    entries.at (0).namedColors["text"] = { rgb (183, 193, 207), rgb (110, 113, 145) };

    // Detector level meter with its threshold indicator, and the loudness
    // difference beside Makeup Gain: each stands for its parameter.
    entries.at (3).hasParameter = true;
    // The sketch's constructor throws without this link, because bar width and marker size come
    // from the linked control's value area. Its frame update also reads the marker's reference
    // value through this index.
    entries.at (3).parameterIndex = 3; // Threshold
    entries.at (4).hasParameter = true;
    entries.at (4).parameterIndex = 5; // Makeup Gain

    entries.at (7).namedColors["meter"] = { rgb (95, 114, 142), rgb (124, 127, 156) };
    entries.at (7).namedColors["fill"] = { rgb (122, 140, 166), rgb (99, 102, 131) };
    entries.at (7).namedColors["alt"] = { rgb (111, 137, 177), rgb (94, 101, 161) };

    // Slope, frequency and resonance low, frequency, resonance and slope
    // high, scale: the controls drawn on the filter view.
    entries.at (9).parameterList = { 32, 30, 31, 33, 34, 35, 36 };
    entries.at (9).drawingSection = "section-Sidechain";
    return entries;
}

TaskButtonTable makeTaskButtonTable()
{
    struct Row
    {
        QWTaskButtonId id;
        DescriptorRect bounds;
        std::int32_t style;
        std::int32_t group;
    };
    using enum QWTaskButtonId;
    // Neighbouring buttons share edges, so widening one means moving those after it:
    // previousPreset ends at 60 + 25 = 85, where presetName starts, and that ends at 85 + 326 =
    // 411, where nextPreset starts.
    const Row rows[] = {
        { advancedControls, rect (511, 314, 40, 40), 26, taskButtonColumn },
        { pluginOptions, rect (504, 396, 54, 38), 46, taskButtonColumn },
        { currentSettings, rect (500, 0, 62, 62), 62, taskButtonColumn },
        { prerelease, rect (511, 185, 40, 40), 26, taskButtonColumn },
        { undo, rect (5, 384, 25, 30), 13, mainToolbar },
        { redo, rect (30, 384, 25, 30), 13, mainToolbar },
        { previousPreset, rect (60, 384, 25, 30), 15, mainToolbar },
        { presetName, rect (85, 384, 326, 30), 13, mainToolbar },
        { nextPreset, rect (411, 384, 25, 30), 15, mainToolbar },
        { compareLeft, rect (440, 387, 21, 24), 15, mainToolbar },
        { compareMiddle, rect (461, 387, 14, 24), 15, mainToolbar },
        { compareRight, rect (475, 387, 21, 24), 15, mainToolbar },
        { preferences, rect (86, 414, 19, 22), 14, bannerToolbar },
        { diagnostics, rect (105, 414, 19, 22), 14, bannerToolbar },
        { manual, rect (124, 414, 19, 22), 14, bannerToolbar },
        { stateURL, rect (143, 414, 19, 22), 14, bannerToolbar },
        { midiLearn, rect (181, 414, 29, 22), 14, bannerToolbar },
        { smallerWindow, rect (902, 414, 20, 22), 14, sizeToolbar },
        { largerWindow, rect (922, 414, 20, 22), 14, sizeToolbar },
        // The language menu has a handler but no button in this product.
    };

    TaskButtonTable table;
    // The id is both the key and, as an integer, part of the stored entry. A second row with the
    // same id would replace the first.
    for (const auto& row : rows)
        table[row.id] = { (std::int32_t) row.id, row.bounds, row.style, row.group };
    return table;
}

ProductLayout makeLayout()
{
    ProductLayout layout;
    // The width is main panel, sidebar and advanced pane side by side (500 + 62 + 384), the height
    // main panel and two toolbars stacked (384 + 30 + 22 = 436). Changing one part means changing
    // the total and the offsets after it.
    layout.editorWidth = 946.0f;
    layout.editorHeight = 436.0f;
    layout.sketchElementSpecs = makeSketchElementSpecs();

    layout.mainPanelBounds = rect (0, 0, 500, 384);
    layout.advancedPaneBounds = rect (562, 0, 384, 436);
    layout.sidebarBounds = rect (500, 0, 62, 436);
    layout.mainLayerBounds = rect (0, 0, 500, 384);
    layout.mainToolbarBounds = rect (0, 384, 500, 30);
    layout.bannerToolbarBounds = rect (0, 414, 500, 22);
    layout.sizeToolbarBounds = rect (884, 414, 62, 22);
    layout.advancedToolbarBounds = rect (562, 384, 384, 30);

    layout.taskButtonTable = makeTaskButtonTable();

    // Handle groups of the sidechain filter view: low section (frequency,
    // resonance, slope), high section, tilt, trim, scale, and the view
    // itself (58 names no parameter).
    layout.filterControlGroups = {
        { 0, { 30, 31, 32 } }, { 1, { 33, 34, 35 } }, { 2, { 29 } }, { 3, { 37 } }, { 4, { 36 } }, { 5, { 58 } },
    };

    layout.availableLanguages = { 0 }; // English only

    // Holds each of the 57 parameter rows once, so a new row needs a place here too. The order
    // departs from the numbering in places: Comp Listen (4) comes before Threshold (3), and Adv
    // Page (52) is last.
    layout.keyboardFocusOrder = { 2,  1,  4,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 0,  15, 16, 17, 18,
                                  19, 20, 21, 23, 25, 24, 26, 22, 27, 28, 29, 37, 32, 30, 31, 33, 34, 35, 36,
                                  39, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 53, 54, 55, 56, 52 };

    // This product has no head-up buttons; the editor still builds the
    // control from the empty table.
    layout.hudControlTable = { rect (0, 0, 0, 0), {} };

    layout.hostMeterParameters = { { "Gain Reduction", 2 } };
    return layout;
}

} // namespace

const ProductLayout& MRV0066::productLayout()
{
    // Being local to the function, the layout is complete for whichever caller comes first, even
    // another source file's static initialiser.
    static const ProductLayout layout = makeLayout();
    return layout;
}

namespace
{
// Built while the plug-in loads, before any instance exists.
[[maybe_unused]] const ProductLayout& layoutAtLoad = MRV0066::productLayout();
} // namespace
