// Our factory preset files: installed where the store looks, loadable, and
// holding each product's default preset.

#include "tests/presets/PresetTestSupport.h"

#include "params/ParameterConversions.h"

#include <nlohmann/json.hpp>

namespace
{

using FactoryPresets = PresetFolders;

TEST_F (FactoryPresets, CompressorFileIsFoundBesideTheBinaryAndEveryPresetLoads)
{
    // No override: the bundle folder is the test binary's own folder, where
    // the build installed the file as it does beside a plug-in.
    pluginfolders::setBundleFolderOverride (std::nullopt);
    auto store = makeStore();

    ASSERT_GE (store->mPresets.size(), 5u);
    ASSERT_GE (store->mSections.size(), 3u);
    const auto& defaultPreset = store->mPresets[store->mDefaultIndex];
    EXPECT_EQ (defaultPreset.uuid, "749aec3b-d3b3-4986-9a7f-38ed25851747");
    EXPECT_EQ (defaultPreset.name, "Default");
    EXPECT_EQ (store->mCurrentIndex, store->mDefaultIndex);

    const auto& t = table();
    for (std::uint32_t p = 0; p < store->mPresets.size(); ++p)
    {
        const auto& preset = store->mPresets[p];
        EXPECT_EQ (preset.sourceKind, 0);
        EXPECT_FALSE (preset.note.isEmpty()) << preset.name;
        // Never the power switch, the page shown, the meter reset or HQ.
        for (unsigned i : { 0u, 52u, 53u, 54u })
            EXPECT_FALSE (preset.values[i].present) << preset.name << " " << i;
        for (unsigned i = 0; i < t.size(); ++i)
        {
            if (! preset.values[i].present) continue;
            const float plain = normalisedToPlain (t, i, preset.values[i].normalised);
            EXPECT_GE (plain, rangeStart (t, i) - 1e-3f) << preset.name << " " << i;
            EXPECT_LE (plain, rangeEnd (t, i) + 1e-3f) << preset.name << " " << i;
        }
        store->loadPreset (p, true, true);
        EXPECT_FALSE (store->mModified);
        store->updateModified();
        EXPECT_FALSE (store->mModified) << preset.name << " applies exactly what it stores";
    }

    // The default preset stores the table's defaults.
    for (unsigned i = 1; i < t.size(); ++i)
    {
        if (! defaultPreset.values[i].present) continue;
        EXPECT_EQ (snapToPrecision (t, i, normalisedToPlain (t, i, defaultPreset.values[i].normalised)),
                   plainDefault (t, i))
            << i;
    }
}

TEST (FactoryPresetFile, SoftClipperFileHoldsItsDefaultAndOnlyItsParameters)
{
    const auto text = readFile (std::filesystem::path (OSTREL_FACTORY_PRESETS) / "0067" / "QWPresets.json");
    const auto document = nlohmann::json::parse (text);
    ASSERT_TRUE (document.contains ("OSS1"));
    EXPECT_FALSE (document.contains ("OST1"));
    const auto& product = document["OSS1"];
    EXPECT_EQ (product["favorite"], "96c79f01-3e46-4cae-b5b6-cebc571b86d1");

    bool foundDefault = false;
    int presets = 0;
    for (const auto& section : product["sections"])
    {
        ASSERT_TRUE (section["section"].is_string());
        for (const auto& preset : section["presets"])
        {
            ++presets;
            ASSERT_TRUE (preset["name"].is_string());
            foundDefault |= preset["uuid"] == "96c79f01-3e46-4cae-b5b6-cebc571b86d1";
            for (const auto& [key, value] : preset["values"].items())
            {
                const int index = std::stoi (key);
                EXPECT_EQ (std::to_string (index), key);
                EXPECT_TRUE (index >= 1 && index < 40 && index != 35 && index != 36 && index != 37) << key;
                EXPECT_TRUE (value.is_number());
            }
        }
    }
    EXPECT_TRUE (foundDefault);
    EXPECT_GE (presets, 5);
}

// The name the plug-ins give the one program hosts list is the factory
// default preset's name, as the factory file spells it.
TEST (FactoryPresetFile, DefaultPresetNameIsTheProductsProgramName)
{
    struct Case
    {
        QWKPresetProduct product;
        const char* folder;
    };
    const auto& anyTable = MRV0066::parameterTable(); // the names do not depend on it
    for (const Case& c : { Case { presetproducts::compressor (anyTable), "0066" },
                           Case { presetproducts::softClipper (anyTable), "0067" } })
    {
        SCOPED_TRACE (c.folder);
        const auto document = nlohmann::json::parse (
            readFile (std::filesystem::path (OSTREL_FACTORY_PRESETS) / c.folder / "QWPresets.json"));
        std::vector<std::string> names;
        for (const auto& section : document[c.product.pluginCode]["sections"])
            for (const auto& preset : section["presets"])
                if (preset["uuid"] == c.product.defaultUuid) names.push_back (preset["name"]);
        EXPECT_EQ (names, std::vector<std::string> { c.product.defaultName });
        EXPECT_STRNE (c.product.defaultName, "");
    }
}

} // namespace
