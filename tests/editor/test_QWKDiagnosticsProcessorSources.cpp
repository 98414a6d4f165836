// The processor's share of the diagnostics, from a real compressor
// instance: its version and format, its listed presets counted by file,
// and the state URL of its current values.
#include "core/version/OstrelVersion.h"
#include "editor/QWKDiagnosticsProcessorSources.h"
#include "platform/paths/PluginFolders.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "tests/gui/diagnostics/DiagnosticsFakes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Every preset object (one with a "uuid") anywhere in a preset document.
std::size_t countPresets (const nlohmann::json& j)
{
    std::size_t n = 0;
    if (j.is_object())
    {
        if (j.contains ("uuid")) ++n;
        for (const auto& [key, value] : j.items())
            n += countPresets (value);
    }
    else if (j.is_array())
    {
        for (const auto& value : j)
            n += countPresets (value);
    }
    return n;
}

} // namespace

TEST (DiagnosticsProcessorSources, CompressorInstance)
{
    const auto root = fs::temp_directory_path() / ("ostrel-diagnostics-" + std::to_string (::getpid()));
    fs::remove_all (root);
    const auto resources = root / "bundle" / "Contents" / "Resources";
    fs::create_directories (resources);
    fs::create_directories (root / "home");
    fs::copy_file (fs::path (OSTREL_SOURCE_DIR) / "resources/presets/0066/QWPresets.json",
                   resources / "QWPresets.json");
    pluginfolders::setHomeFolderOverride (root / "home");
    pluginfolders::setBundleFolderOverride (root / "bundle");

    std::ifstream in (resources / "QWPresets.json");
    const auto factoryPresets = countPresets (nlohmann::json::parse (in));
    ASSERT_GT (factoryPresets, 0u);

    {
        juce::QWKAudioProcessor processor (MRV0066::product());
        FakeFacts facts;
        FakeStore store;
        auto sources = diagnosticsSourcesOf (processor);
        sources.facts = &facts;
        sources.preferenceStore = &store;

        auto map = collectDiagnostics (sources, DiagnosticsDetail::full);
        EXPECT_EQ (map.at ("version"), ostrel::versionText);
        EXPECT_EQ (map.at ("format"), "Undefined"); // no plug-in wrapper in a test
        EXPECT_EQ (map.at ("numFactoryPresets"), juce::String (static_cast<int> (factoryPresets)));
        EXPECT_EQ (map.at ("numUserPresets"), "0");

        // The state URL follows the current values at the moment of the click.
        const auto page = juce::String (MRV0066::product().presets.webAddress) + "/" + ostrel::versionText;
        EXPECT_TRUE (map.at ("setting").startsWith (page)) << map.at ("setting");
        auto& ratio = processor.parameter ((int) MRV0066Param::kRatio);
        ratio.setValueNotifyingHost (ratio.getValue() > 0.5f ? 0.1f : 0.9f);
        const auto changed = collectDiagnostics (sources, DiagnosticsDetail::full).at ("setting");
        EXPECT_NE (changed, map.at ("setting"));
        EXPECT_TRUE (changed.startsWith (page));
    }

    pluginfolders::setHomeFolderOverride (std::nullopt);
    pluginfolders::setBundleFolderOverride (std::nullopt);
    fs::remove_all (root);
}
