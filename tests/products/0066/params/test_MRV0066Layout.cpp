/*
 * Pins the compressor's editor layout and product identity to expected values and, where two
 * tables describe the same thing, checks one against the other. Parameters are mostly looked up by
 * name, so those expectations survive a reordering of the rows. The tests read shared constant
 * data and can run in any order, as long as the one that overrides the support folder clears the
 * override again.
 */
#include "products/0066/params/MRV0066Layout.h"

#include "params/ParameterRules.h"
#include "platform/paths/SupportFolder.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_MRV0066Layout
{

namespace
{

const ProductLayout& layout() { return MRV0066::productLayout(); }
const ParameterTable& table() { return MRV0066::parameterTable(); }

// An unknown name records a failure without stopping the test and gives -1, which matches no row's
// index.
int indexOf (const char* name)
{
    for (const auto& row : table().descriptors)
        if (std::strcmp (row.name, name) == 0) return row.index;
    ADD_FAILURE() << "no parameter named " << name;
    return -1;
}

TEST (CompressorLayout, SketchViewsAreIdsZeroToNineAndTenIsMissing)
{
    const auto& entries = layout().sketchElementSpecs;
    std::vector<int> ids;
    for (const auto& [id, entry] : entries)
    {
        ids.push_back (id);
        EXPECT_EQ (id, entry.id);
    }
    // Comparing the whole sequence with 0 to 9 proves the count, the ascending order and the
    // absence of gaps in one step.
    std::vector<int> expected (10);
    std::iota (expected.begin(), expected.end(), 0);
    EXPECT_EQ (expected, ids);

    for (int missing : { 10, -1 })
    {
        try
        {
            (void) entries.at (missing);
            ADD_FAILURE() << "id " << missing << " found";
        }
        catch (const std::out_of_range& e)
        {
            // The message is compared exactly, both spaces after the colon included, so a standard
            // library that words it differently fails here.
            EXPECT_STREQ ("map::at:  key not found", e.what());
        }
    }
    EXPECT_EQ (std::string ("Sidechain Filter"), entries.at (9).name);
}

// The views of the advanced pane move with it; the others belong to the
// main panel, and only the VU meter's view sits in the sidebar.
TEST (CompressorLayout, AdvancedPaneViewsAndTheSidebarView)
{
    for (const auto& [id, entry] : layout().sketchElementSpecs)
    {
        SCOPED_TRACE (entry.name);
        // Ids 7, 8 and 9 form the advanced pane; the checks below derive their expected values
        // from this split.
        const bool inPane = id >= 7;
        EXPECT_EQ (inPane, entry.inAdvancedPane);
        EXPECT_EQ (inPane, entry.kind == SketchElementSpec::paneKind);
        // Page -1 stands for no advanced page: views 0 to 6 give -1, views 7 and 8 share page 0,
        // and view 9 has page 1 to itself.
        EXPECT_EQ (id == 9 ? 1 : inPane ? 0 : -1, entry.advancedPage);
        EXPECT_EQ (id == 6, rectContains (layout().sidebarBounds, entry.bounds));
        // Together with the paneKind check above, this fixes paneKind at 4. The sidebar view is
        // the one with kind 1.
        EXPECT_EQ (id == 6 ? 1 : inPane ? 4 : 0, entry.kind);
        if (! inPane)
        {
            // View 6 is let through because it lies in the sidebar, not the main panel.
            EXPECT_TRUE (rectContains (layout().mainPanelBounds, entry.bounds) || id == 6);
        }
        EXPECT_FALSE (entry.flagA);
        EXPECT_FALSE (entry.flagB);
    }
    const auto& gr = layout().sketchElementSpecs.at (0).color1;
    // Colour components are fractions of 1, so 213 of 255 is compared as about 0.835.
    EXPECT_FLOAT_EQ (213.0f / 255.0f, gr.red);
    EXPECT_FLOAT_EQ (57.0f / 255.0f, gr.green);
    EXPECT_FLOAT_EQ (67.0f / 255.0f, gr.blue);
    EXPECT_EQ ((std::set<std::string> { "alt", "fill", "meter" }), [] {
        std::set<std::string> names;
        for (const auto& [name, colours] : layout().sketchElementSpecs.at (7).namedColors)
            names.insert (name);
        return names;
    }());
    // A colour name that the view lacks must throw, not yield some default colour.
    EXPECT_THROW ((void) layout().sketchElementSpecs.at (7).namedColors.at ("text"), std::out_of_range);
}

// A view that stands for a parameter, or hosts parameter controls on its
// canvas, covers the same rectangle as those controls' descriptors, on the
// same advanced page: the two tables agree.
TEST (CompressorLayout, ViewsAndTheControlsTheyHostAgreeWithTheParameterTable)
{
    const auto& entries = layout().sketchElementSpecs;
    EXPECT_EQ (indexOf ("Threshold"), entries.at (3).parameterIndex);
    EXPECT_EQ (indexOf ("Makeup Gain"), entries.at (4).parameterIndex);
    EXPECT_EQ (std::vector<std::int32_t> { indexOf ("GR Meter Range") }, entries.at (0).parameterList);

    for (const auto& [id, entry] : entries)
    {
        SCOPED_TRACE (entry.name);
        EXPECT_EQ (id == 3 || id == 4, entry.hasParameter);
        // This is a copy, so adding the view's own parameter leaves the layout's list untouched.
        std::vector<std::int32_t> hosted = entry.parameterList;
        if (entry.hasParameter) hosted.push_back (entry.parameterIndex);
        for (const auto index : hosted)
        {
            // A negative index becomes a huge size_t and must fail here. ASSERT then leaves the
            // test before descriptor() is asked for a row that doesn't exist.
            ASSERT_TRUE (table().contains ((std::size_t) index)) << index;
            const auto& row = table().descriptor ((std::size_t) index);
            EXPECT_EQ (entry.bounds, row.bounds) << row.name;
            // Views outside the pane carry page -1, so the controls they host must carry -1 too.
            EXPECT_EQ (entry.advancedPage, row.advancedPage) << row.name;
        }
    }
}

TEST (CompressorLayout, EveryTaskButtonLiesInsideItsToolbar)
{
    const auto& buttons = layout().taskButtonTable;
    EXPECT_EQ (19u, buttons.size());
    EXPECT_FALSE (buttons.contains (QWTaskButtonId::language)); // handled, never shown
    std::set<std::int32_t> groups;
    for (const auto& [id, entry] : buttons)
    {
        SCOPED_TRACE ((int) id);
        EXPECT_EQ ((std::int32_t) id, entry.id);
        groups.insert (entry.group);
        EXPECT_TRUE (rectContains (layout().toolbarBounds (entry.group), entry.bounds));
    }
    // Equality of the sets shows that no toolbar is empty and that no button names a fifth one.
    EXPECT_EQ ((std::set<std::int32_t> { 0, 1, 2, 3 }), groups);

    // Each toolbar lists its own buttons, by id, without overlaps.
    for (std::int32_t group = 0; group <= 3; ++group)
    {
        const auto row = taskButtonsOfGroup (buttons, group);
        // Starting at 1 gives each button a predecessor to compare ids with, and the inner loop
        // then meets every pair once.
        for (std::size_t i = 1; i < row.size(); ++i)
        {
            EXPECT_LT (row[i - 1].id, row[i].id);
            for (std::size_t j = 0; j < i; ++j)
            {
                const auto& a = row[i].bounds;
                const auto& b = row[j].bounds;
                // Two rectangles are apart when one ends at or before the start of the other,
                // across or down. Touching edges pass: a button at x 10 with width 20 and its
                // neighbour at x 30 give 10 + 20 <= 30.
                const bool apart =
                    a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE (apart) << row[i].id << " overlaps " << row[j].id;
            }
        }
    }
    EXPECT_EQ (8u, taskButtonsOfGroup (buttons, mainToolbar).size());
    // Toolbars are numbered 0 to 3, so 4 is the first number without bounds.
    EXPECT_THROW ((void) layout().toolbarBounds (4), std::out_of_range);
}

// The constant focus order is the inverse of the descriptors' focus
// positions: place k holds the parameter whose position is k.
TEST (CompressorLayout, KeyboardFocusOrderInvertsTheDescriptorsFocusOrder)
{
    // The equal sizes are asserted first because the loop and the permutation check below rely on
    // them. As an example, place 0 holds parameter 2, so descriptor 2 must give focus position 0.
    const auto& order = layout().keyboardFocusOrder;
    ASSERT_EQ (table().size(), order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ ((std::int32_t) k, table().descriptor ((std::size_t) order[k]).focusOrder) << "place " << k;
    // The constant must also equal the order computed from the descriptors, so changing a focus
    // position means updating both.
    EXPECT_EQ (keyboardFocusOrder (table()), order);

    // Sorted, the order must read 0, 1, 2 and so on; a parameter listed twice or left out would
    // break the run.
    auto sorted = order;
    std::sort (sorted.begin(), sorted.end());
    std::vector<std::int32_t> all (table().size());
    std::iota (all.begin(), all.end(), 0);
    EXPECT_EQ (all, sorted);
}

// Group 5 names the filter view itself (58 is no parameter): its list is
// empty once built for the product, but the group stays.
TEST (CompressorLayout, FilterGroupsKeepEveryGroupAndOnlyRealParameters)
{
    // The table's size is the limit: with 57 rows the last valid index is 56, so 58 is dropped
    // from the built list.
    const auto lists = filterControlGroupLists (layout().filterControlGroups, table().size());
    ASSERT_EQ (6u, lists.size());
    EXPECT_EQ ((std::vector<std::int32_t> { indexOf ("Sidechain Freq Low"), indexOf ("Sidechain Resonance Low"),
                                            indexOf ("Sidechain Slope Low") }),
               lists.at (0));
    EXPECT_EQ ((std::vector<std::int32_t> { indexOf ("Sidechain Freq High"), indexOf ("Sidechain Resonance High"),
                                            indexOf ("Sidechain Slope High") }),
               lists.at (1));
    EXPECT_EQ (std::vector<std::int32_t> { indexOf ("Sidechain Tilt") }, lists.at (2));
    EXPECT_EQ (std::vector<std::int32_t> { indexOf ("Sidechain Trim") }, lists.at (3));
    EXPECT_EQ (std::vector<std::int32_t> { indexOf ("Sidechain Scale") }, lists.at (4));
    // The empty list keeps its place, so a group's number still finds its own list.
    EXPECT_TRUE (lists.at (5).empty());
    // The layout's source data still holds 58; the filtering happens in the lists built from it.
    EXPECT_EQ (std::vector<std::int32_t> { 58 }, layout().filterControlGroups.at (5));
    EXPECT_THROW ((void) lists.at (6), std::out_of_range);
}

TEST (CompressorLayout, OnlyEnglishIsOffered)
{
    // The requests cover two languages that aren't offered, the value for none, and English
    // itself; each must end at 0.
    constexpr std::int32_t english = 0, korean = 1, japanese = 2, none = 12;
    EXPECT_EQ (english, effectiveLanguage (layout(), japanese));
    EXPECT_EQ (english, effectiveLanguage (layout(), korean));
    EXPECT_EQ (english, effectiveLanguage (layout(), none));
    EXPECT_EQ (english, effectiveLanguage (layout(), english));
}

TEST (CompressorLayout, HostMeterAndHeadUpControl)
{
    ASSERT_EQ (1u, layout().hostMeterParameters.size());
    EXPECT_EQ ("Gain Reduction", layout().hostMeterParameters[0].name);
    EXPECT_EQ (2, layout().hostMeterParameters[0].meterKind);
    EXPECT_TRUE (layout().hudControlTable.entries.empty());
    // With no entries, the control's bounds must equal a default-made rectangle.
    EXPECT_EQ (DescriptorRect {}, layout().hudControlTable.bounds);
}

TEST (CompressorIdentity, NamesCodesAndFiles)
{
    const auto& id = MRV0066::productIdentity();
    EXPECT_EQ ("OST1", id.pluginCode);
    EXPECT_EQ ("0066", id.productNumber);
    // The product number is stored in the parameter table as well as in the identity, and the two
    // must agree.
    EXPECT_EQ (std::string (table().productNumber), id.productNumber);
    EXPECT_EQ ("3.12.2", id.productVersion);
    // A UUID in text form has 36 characters: 32 hexadecimal digits and four hyphens. Its value
    // isn't checked.
    EXPECT_EQ (36u, id.defaultPresetUuid.size());

    const auto& names = id.alternateDisplayNames;
    ASSERT_EQ (7u, names.size());
    EXPECT_EQ ("Mrv Ostrel 3 C1", names[0]);
    EXPECT_EQ ("Ostrel 3", names[1]);
    // Longest first; the abbreviation with the version after a blank comes
    // twice, so two neighbours may be equally long.
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LE (names[i].size(), names[i - 1].size()) << names[i];
    EXPECT_EQ (names[2], names[3]);
    EXPECT_EQ (1u, names.back().size());

    EXPECT_TRUE (id.productPageAddress.ends_with ("/ostrel"));
    // The manual's address uses the major and minor version without the patch number: 3.12.2
    // becomes 3.12. A new minor version therefore needs a change here too.
    EXPECT_EQ (id.productPageAddress + "/manual/3.12", id.manualAddress);
    EXPECT_EQ ((std::vector<std::string> { "ostrel-soft-clip", "ostrel" }), id.pasteableProductNames);

    // The version in the language file's folder is the product's.
    EXPECT_NE (std::string::npos, id.languageFilePath.find ("/v" + id.productVersion + "/0066_i18n.gz"));
}

// Installed files keep their names below the platform's support folder.
TEST (CompressorIdentity, InstalledFilesMapBelowTheSupportFolder)
{
    // Passing the root explicitly keeps these checks independent of the machine's real support
    // folder.
    const std::filesystem::path root = "/opt/support";
    const auto& id = MRV0066::productIdentity();
    EXPECT_EQ (root / "Morvane/.assets/.textv.1", installedFilePath (id.textFontFile, root));
    EXPECT_EQ (root / "Morvane/.assets/.textvi.1", installedFilePath (id.textFontFileAlt, root));
    EXPECT_EQ (root / "Morvane/.assets/.text2v.1", installedFilePath (id.secondTextFontFile, root));
    EXPECT_EQ (root / "Morvane/v3.12.2/0066_i18n.gz", installedFilePath (id.languageFilePath, root));

    // The platform's own folder, as the plug-in asks for it.
    supportfolder::setSupportFolderOverride (root);
    // Without a root argument the function has to ask the platform layer, which now answers with
    // the override.
    EXPECT_EQ (root / "Morvane/.assets/.textv.1", installedFilePath (id.textFontFile));
    // The override outlives this test, so it is cleared for the tests that follow. EXPECT_EQ
    // above, unlike ASSERT_EQ, lets this line run even after a mismatch.
    supportfolder::setSupportFolderOverride (std::nullopt);

    // Refused are a path in another folder, the support folder with no file after it, a path that
    // climbs out through "..", and a relative path.
    for (const char* outside : { "~/Music/Morvane/MrvUserPresets.json", "/Library/Application Support/",
                                 "/Library/Application Support/../../etc/passwd", "Morvane/.assets/.textv.1" })
        EXPECT_THROW (installedFilePath (outside, root), std::invalid_argument) << outside;
}

} // namespace

} // namespace test_MRV0066Layout
