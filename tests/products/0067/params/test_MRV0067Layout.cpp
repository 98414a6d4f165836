#include "products/0067/params/MRV0067Layout.h"

#include "params/ParameterRules.h"
#include "products/0067/params/MRV0067Parameters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

const ProductLayout& layout() { return MRV0067::productLayout(); }

RgbColour bytes (int r, int g, int b) { return { r / 255.0f, g / 255.0f, b / 255.0f }; }

TEST (SoftClipLayout, SketchViews)
{
    const auto& specs = layout().sketchElementSpecs;
    ASSERT_EQ (specs.size(), 4u);
    for (const auto& [id, spec] : specs)
    {
        EXPECT_EQ (spec.id, id);
        EXPECT_FALSE (spec.hasParameter) << id;
        EXPECT_EQ (spec.parameterIndex, id) << "a view without a parameter holds its own id";
        EXPECT_FALSE (spec.flagA || spec.flagB) << id;
    }

    // Only the emphasis filter lives on the advanced pane, on its first page,
    // and draws exactly the seven rows that name it as their view.
    const auto& emphasis = specs.at (3);
    EXPECT_EQ (emphasis.name, "Emphasis Filter");
    EXPECT_EQ (emphasis.drawingSection, "section-Emphasis");
    EXPECT_TRUE (emphasis.inAdvancedPane);
    EXPECT_EQ (emphasis.kind, SketchElementSpec::paneKind);
    EXPECT_EQ (emphasis.advancedPage, 0);
    EXPECT_EQ (emphasis.parameterList, (std::vector<std::int32_t> { 20, 18, 19, 21, 22, 23, 24 }));
    std::set<std::int32_t> drawnHere;
    for (const auto& row : MRV0067::parameterDescriptors())
        if (row.sketchId == 3) drawnHere.insert (row.index);
    EXPECT_EQ (drawnHere, std::set<std::int32_t> (emphasis.parameterList.begin(), emphasis.parameterList.end()));
    EXPECT_EQ (emphasis.bounds, MRV0067::parameterDescriptors()[18].bounds);
    EXPECT_TRUE (rectContains (layout().advancedPaneBounds, emphasis.bounds));
    for (const int id : { 0, 1, 2 })
    {
        EXPECT_FALSE (specs.at (id).inAdvancedPane) << id;
        EXPECT_EQ (specs.at (id).advancedPage, -1) << id;
        EXPECT_TRUE (specs.at (id).parameterList.empty()) << id;
    }

    // Of the four views only the VU meter lies in the sidebar; the soft-clip
    // curve and the readout sit in the main area.
    std::vector<std::int32_t> inSidebar;
    for (const auto& [id, spec] : specs)
        if (rectContains (layout().sidebarBounds, spec.bounds)) inSidebar.push_back (id);
    EXPECT_EQ (inSidebar, std::vector<std::int32_t> { 2 });
    EXPECT_EQ (specs.at (2).kind, 1);
    for (const int id : { 0, 1 })
        EXPECT_TRUE (rectContains (layout().mainPanelBounds, specs.at (id).bounds)) << id;

    // The soft-clip curve with its named colours, light and dark.
    const auto& meter = specs.at (0);
    EXPECT_EQ (meter.identifier, "SoftClipMeter");
    EXPECT_EQ (meter.bounds, (DescriptorRect { 246, 0, 168, 168 }));
    EXPECT_EQ (meter.color1, bytes (213, 57, 67));
    EXPECT_EQ (meter.namedColors.at ("fill").first, bytes (122, 140, 166));
    EXPECT_EQ (meter.namedColors.at ("alt").second, bytes (94, 101, 161));
    EXPECT_EQ (specs.at (1).color2, bytes (197, 198, 211));

    // An id without an entry throws with the message every keyed table uses.
    for (const int missing : { 4, -1, 9 })
    {
        try
        {
            (void) specs.at (missing);
            ADD_FAILURE() << missing;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ (e.what(), "map::at:  key not found");
        }
    }
}

TEST (SoftClipLayout, RegionsAndTaskButtons)
{
    const auto& l = layout();
    const DescriptorRect editor { 0, 0, l.editorWidth, l.editorHeight };
    // With the pane closed the editor ends where the pane begins.
    EXPECT_EQ (l.advancedPaneBounds.x, 486.0f);
    EXPECT_EQ (l.advancedPaneBounds.x + l.advancedPaneBounds.width, l.editorWidth);
    EXPECT_EQ (l.sidebarBounds.x, l.mainPanelBounds.width);
    EXPECT_EQ (l.mainLayerBounds, l.mainPanelBounds);
    for (const auto& r : { l.mainPanelBounds, l.advancedPaneBounds, l.sidebarBounds, l.mainToolbarBounds,
                           l.bannerToolbarBounds, l.sizeToolbarBounds, l.advancedToolbarBounds })
        EXPECT_TRUE (rectContains (editor, r));

    // Every task button lies in its container: the column in the sidebar,
    // the toolbars in their rows.
    const auto& buttons = l.taskButtonTable;
    EXPECT_EQ (buttons.size(), 20u);
    for (const auto& [id, spec] : buttons)
    {
        EXPECT_EQ ((std::int32_t) id, spec.id);
        EXPECT_TRUE (rectContains (l.toolbarBounds (spec.group), spec.bounds)) << "button " << spec.id;
    }
    EXPECT_EQ (taskButtonsOfGroup (buttons, taskButtonColumn).size(), 5u);
    EXPECT_EQ (taskButtonsOfGroup (buttons, mainToolbar).size(), 8u);
    EXPECT_THROW ((void) buttons.at (QWTaskButtonId::language), std::out_of_range);

    // The size buttons end at 866, inside the bottom-right corner.
    const auto& larger = buttons.at (QWTaskButtonId::largerWindow);
    EXPECT_EQ (larger.bounds.x + larger.bounds.width, 866.0f);
    // The preset name fills the narrower toolbar row up to the next-preset button.
    const auto& name = buttons.at (QWTaskButtonId::presetName);
    EXPECT_EQ (name.bounds.width, 250.0f);
    EXPECT_EQ (name.bounds.x + name.bounds.width, buttons.at (QWTaskButtonId::nextPreset).bounds.x);
}

TEST (SoftClipLayout, FocusOrderFilterGroupsAndLanguages)
{
    // The focus order is a permutation of the parameters and the inverse of
    // the focus place that each row carries.
    const auto& order = layout().keyboardFocusOrder;
    ASSERT_EQ (order.size(), MRV0067::kParameterCount);
    std::vector<std::int32_t> sorted (order.begin(), order.end());
    std::sort (sorted.begin(), sorted.end());
    for (std::int32_t i = 0; i < (std::int32_t) sorted.size(); ++i)
        EXPECT_EQ (sorted[(std::size_t) i], i);
    EXPECT_EQ (keyboardFocusOrder (MRV0067::parameterTable()), order);

    // Each handle group names the filter rows it drags; the last names the
    // display itself with the index one past the last parameter.
    const auto& groups = layout().filterControlGroups;
    ASSERT_EQ (groups.size(), 6u);
    const auto& rows = MRV0067::parameterDescriptors();
    EXPECT_EQ (groups.at (5), std::vector<std::int32_t> { (std::int32_t) MRV0067::kParameterCount + 1 });
    EXPECT_TRUE (filterControlGroupLists (groups, MRV0067::kParameterCount).at (5).empty());
    const std::pair<int, const char*> single[] = { { 2, "Emphasis Tilt" },
                                                   { 3, "Emphasis Trim" },
                                                   { 4, "Emphasis Scale" } };
    for (const auto& [group, name] : single)
    {
        ASSERT_EQ (groups.at (group).size(), 1u);
        EXPECT_STREQ (rows.at ((std::size_t) groups.at (group).front()).name, name);
    }
    for (const auto& [group, section] : { std::pair { 0, "Low" }, std::pair { 1, "High" } })
    {
        const auto& g = groups.at (group);
        ASSERT_EQ (g.size(), 3u);
        const char* kinds[] = { "Emphasis Freq ", "Emphasis Resonance ", "Emphasis Slope " };
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ (std::string (rows.at ((std::size_t) g[k]).name), std::string (kinds[k]) + section);
    }

    EXPECT_EQ (effectiveLanguage (layout(), 2), 0) << "only English is offered";
    ASSERT_EQ (layout().hostMeterParameters.size(), 1u);
    EXPECT_EQ (layout().hostMeterParameters[0].name, "Gain Reduction");
    EXPECT_EQ (layout().hostMeterParameters[0].meterKind, 2);
    EXPECT_TRUE (layout().hudControlTable.entries.empty());
}

TEST (SoftClipLayout, Identity)
{
    const auto& id = MRV0067::productIdentity();
    EXPECT_EQ (id.pluginCode, "OSS1");
    EXPECT_EQ (id.productNumber, "0067");
    EXPECT_EQ (id.productNumber, MRV0067::parameterTable().productNumber);
    EXPECT_EQ (id.productFamilyName, "Ostrel Soft Clip");
    EXPECT_EQ (id.productVersion, "3.12.2");

    EXPECT_TRUE (id.productPageAddress.starts_with ("https://"));
    EXPECT_TRUE (id.productPageAddress.ends_with ("/ostrel-soft-clip"));
    EXPECT_EQ (id.manualAddress, id.productPageAddress + "/manual/3.12");
    EXPECT_EQ (id.languageFilePath, "/Library/Application Support/Morvane/v3.12.2/0067_i18n.gz");
    EXPECT_EQ (id.textFontFile, "/Library/Application Support/Morvane/.assets/.textv.1");
    EXPECT_EQ (id.textFontFileAlt, "/Library/Application Support/Morvane/.assets/.textvi.1");
    EXPECT_EQ (id.secondTextFontFile, "/Library/Application Support/Morvane/.assets/.text2v.1");
    for (const auto* file : { &id.languageFilePath, &id.textFontFile, &id.textFontFileAlt, &id.secondTextFontFile })
        EXPECT_NO_THROW ((void) installedFilePath (*file, "/usr/share/ostrel")) << *file;

    // A uuid: 36 characters, hex digits in groups of 8-4-4-4-12.
    const std::string& uuid = id.defaultPresetUuid;
    ASSERT_EQ (uuid.size(), 36u);
    for (std::size_t i = 0; i < uuid.size(); ++i)
        EXPECT_TRUE ((i == 8 || i == 13 || i == 18 || i == 23) ? uuid[i] == '-'
                                                               : std::isxdigit ((unsigned char) uuid[i]))
            << uuid;

    // The factory preset file files its presets under the plug-in code and
    // names the same default preset, which a new instance loads.
    std::ifstream file (std::filesystem::path (OSTREL_FACTORY_PRESETS) / "0067" / "QWPresets.json");
    ASSERT_TRUE (file.is_open());
    std::stringstream text;
    text << file.rdbuf();
    const auto document = nlohmann::json::parse (text.str());
    ASSERT_TRUE (document.contains (id.pluginCode));
    EXPECT_EQ (document[id.pluginCode]["favorite"], uuid);
    bool listed = false;
    for (const auto& section : document[id.pluginCode]["sections"])
        for (const auto& preset : section["presets"])
            listed |= preset["uuid"] == uuid;
    EXPECT_TRUE (listed) << "the default preset is one of the file's presets";

    // Shorter names, longest first, down to the first initial.
    EXPECT_EQ (id.alternateDisplayNames, (std::vector<std::string> { "Mrv Ostrel Soft Clip 3 C1", "Ostrel Soft Clip 3",
                                                                     "OS 3", "OS3", "OS", "O" }));
    for (std::size_t i = 1; i < id.alternateDisplayNames.size(); ++i)
        EXPECT_LT (id.alternateDisplayNames[i].size(), id.alternateDisplayNames[i - 1].size());
    EXPECT_EQ (id.pasteableProductNames, (std::vector<std::string> { "ostrel", "ostrel-soft-clip" }));
}

} // namespace
