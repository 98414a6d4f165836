#include "products/0067/params/MRV0067Layout.h"

namespace
{

constexpr RgbColour rgb (int red, int green, int blue)
{
    return { (float) red / 255.0f, (float) green / 255.0f, (float) blue / 255.0f };
}

constexpr DescriptorRect rect (float x, float y, float width, float height) { return { x, y, width, height }; }

SketchElementSpecs makeSketchElementSpecs()
{
    struct ViewRow
    {
        std::int32_t id;
        const char* name;
        const char* identifier;
        DescriptorRect bounds;
        bool metering;
        RgbColour color1;
        RgbColour color2;
        std::int32_t kind;
    };
    // The soft-clip curve and the readout display sit in the main area here
    // (on the compressor's advanced pane they are its first page's), the VU
    // meter in the sidebar.
    const ViewRow rows[] = {
        { 0, "Soft Clip Meter", "SoftClipMeter", rect (246, 0, 168, 168), true, rgb (213, 57, 67), rgb (213, 57, 67),
          0 },
        { 1, "Soft Clip Display", "SoftClipDisplay", rect (354, 1, 60, 24), false, rgb (114, 133, 161),
          rgb (197, 198, 211), 0 },
        { 2, "Sidebar", "Sidebar", rect (424, 71, 62, 62), true, rgb (255, 255, 255), rgb (255, 255, 255), 1 },
    };

    SketchElementSpecs specs;
    for (const auto& row : rows)
    {
        SketchElementSpec spec;
        spec.id = row.id;
        // No view stands for a parameter: each holds its own id with the
        // flag clear.
        spec.parameterIndex = row.id;
        spec.name = row.name;
        spec.identifier = row.identifier;
        spec.bounds = row.bounds;
        spec.metering = row.metering;
        spec.color1 = row.color1;
        spec.color2 = row.color2;
        spec.kind = row.kind;
        specs[row.id] = spec;
    }
    specs.at (0).namedColors["meter"] = { rgb (95, 114, 142), rgb (124, 127, 156) };
    specs.at (0).namedColors["fill"] = { rgb (122, 140, 166), rgb (99, 102, 131) };
    specs.at (0).namedColors["alt"] = { rgb (111, 137, 177), rgb (94, 101, 161) };

    // The emphasis filter on the advanced pane's first page ("Emphasis"),
    // with the controls it draws: slope, frequency and resonance low,
    // frequency, resonance and slope high, scale.
    SketchElementSpec emphasis;
    emphasis.id = 3;
    emphasis.parameterIndex = 3;
    emphasis.name = "Emphasis Filter";
    emphasis.identifier = "EmphasisFilter";
    emphasis.drawingSection = "section-Emphasis";
    emphasis.bounds = rect (558, 24, 273, 240);
    emphasis.metering = true;
    emphasis.color1 = rgb (114, 133, 161);
    emphasis.color2 = rgb (255, 255, 255);
    emphasis.inAdvancedPane = true;
    emphasis.kind = SketchElementSpec::paneKind;
    emphasis.parameterList = { 20, 18, 19, 21, 22, 23, 24 };
    emphasis.advancedPage = 0;
    specs[3] = emphasis;
    return specs;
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
    const Row rows[] = {
        { currentSettings, rect (424, 0, 62, 62), 62, taskButtonColumn },
        { pluginOptions, rect (428, 396, 54, 38), 46, taskButtonColumn },
        { secondaryPanel, rect (435, 354, 40, 40), 26, taskButtonColumn },
        { advancedControls, rect (435, 314, 40, 40), 26, taskButtonColumn },
        { prerelease, rect (435, 185, 40, 40), 26, taskButtonColumn },
        { undo, rect (5, 384, 25, 30), 13, mainToolbar },
        { redo, rect (30, 384, 25, 30), 13, mainToolbar },
        { previousPreset, rect (60, 384, 25, 30), 15, mainToolbar },
        { presetName, rect (85, 384, 250, 30), 13, mainToolbar },
        { nextPreset, rect (335, 384, 25, 30), 15, mainToolbar },
        { compareLeft, rect (364, 387, 21, 24), 15, mainToolbar },
        { compareMiddle, rect (385, 387, 14, 24), 15, mainToolbar },
        { compareRight, rect (399, 387, 21, 24), 15, mainToolbar },
        { preferences, rect (86, 414, 19, 22), 14, bannerToolbar },
        { diagnostics, rect (105, 414, 19, 22), 14, bannerToolbar },
        { manual, rect (124, 414, 19, 22), 14, bannerToolbar },
        { stateURL, rect (143, 414, 19, 22), 14, bannerToolbar },
        { midiLearn, rect (181, 414, 29, 22), 14, bannerToolbar },
        { smallerWindow, rect (826, 414, 20, 22), 14, sizeToolbar },
        { largerWindow, rect (846, 414, 20, 22), 14, sizeToolbar },
        // The language menu has a handler but no button in this product.
    };

    TaskButtonTable table;
    for (const auto& row : rows)
        table[row.id] = { (std::int32_t) row.id, row.bounds, row.style, row.group };
    return table;
}

ProductLayout makeLayout()
{
    ProductLayout layout;
    layout.editorWidth = 870.0f; // 486 with the advanced pane closed
    layout.editorHeight = 436.0f;
    layout.sketchElementSpecs = makeSketchElementSpecs();

    layout.mainPanelBounds = rect (0, 0, 424, 384);
    layout.advancedPaneBounds = rect (486, 0, 384, 436);
    layout.sidebarBounds = rect (424, 0, 62, 436);
    layout.mainLayerBounds = rect (0, 0, 424, 384);
    layout.mainToolbarBounds = rect (0, 384, 424, 30);
    layout.bannerToolbarBounds = rect (0, 414, 424, 22);
    layout.sizeToolbarBounds = rect (808, 414, 62, 22);
    layout.advancedToolbarBounds = rect (486, 384, 384, 30);

    layout.taskButtonTable = makeTaskButtonTable();

    // Handle groups of the emphasis filter view: low section (frequency,
    // resonance, slope), high section, tilt, trim, scale, and the view
    // itself (41 names no parameter).
    layout.filterControlGroups = {
        { 0, { 18, 19, 20 } }, { 1, { 21, 22, 23 } }, { 2, { 17 } }, { 3, { 25 } }, { 4, { 24 } }, { 5, { 41 } },
    };

    layout.availableLanguages = { 0 }; // English only

    // The soft clipper, the VU settings and the master switch, the emphasis
    // page, the linking page, then the bottom bar and the page selector.
    layout.keyboardFocusOrder = { 3,  4,  5,  6,  7,  8,  9,  11, 13, 12, 14, 10, 15, 1,  2,  0,  16, 17, 25, 20,
                                  18, 19, 21, 22, 23, 24, 27, 26, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 35 };

    // No head-up buttons; the editor still builds the control from the
    // empty table.
    layout.hudControlTable = { rect (0, 0, 0, 0), {} };

    layout.hostMeterParameters = { { "Gain Reduction", 2 } };
    return layout;
}

} // namespace

const ProductLayout& MRV0067::productLayout()
{
    static const ProductLayout layout = makeLayout();
    return layout;
}

namespace
{
// Built while the plug-in loads, before any instance exists.
[[maybe_unused]] const ProductLayout& layoutAtLoad = MRV0067::productLayout();
} // namespace
