#include "plugin/QWKAudioProcessor.h"

#include "params/ParameterConversions.h"
#include "platform/paths/PluginFolders.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

// The shared processor is tested in depth with the compressor's table; these
// tests check what the soft clipper's description changes: its names, its
// 40 parameters, its default preset and its state round trip.
namespace
{

using juce::QWKAudioProcessor;
namespace fs = std::filesystem;

constexpr int parameterCount = 40;

// Both preset roots point into a fresh folder holding our factory file, so
// no file of the machine is read or written.
class Processor0067 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("ostrel-processor-0067-" + std::to_string (::getpid()));
        fs::remove_all (root);
        fs::create_directories (root / "home");
        const auto resources = root / "bundle" / "Contents" / "Resources";
        fs::create_directories (resources);
        fs::copy_file (fs::path (OSTREL_SOURCE_DIR) / "resources/presets/0067/QWPresets.json",
                       resources / "QWPresets.json");
        pluginfolders::setHomeFolderOverride (root / "home");
        pluginfolders::setBundleFolderOverride (root / "bundle");
    }

    void TearDown() override
    {
        pluginfolders::setHomeFolderOverride (std::nullopt);
        pluginfolders::setBundleFolderOverride (std::nullopt);
        fs::remove_all (root);
    }

    nlohmann::json factoryDocument() const
    {
        std::ifstream in (root / "bundle" / "Contents" / "Resources" / "QWPresets.json");
        return nlohmann::json::parse (in)["OSS1"];
    }

    std::unique_ptr<QWKAudioProcessor> make() { return std::make_unique<QWKAudioProcessor> (MRV0067::product()); }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    fs::path root;
};

TEST_F (Processor0067, NamesAndParametersAreTheSoftClippers)
{
    auto p = make();
    EXPECT_EQ (p->getName(), "Ostrel Soft Clip");
    const auto names = p->getAlternateDisplayNames();
    const char* expected[] = { "Mrv Ostrel Soft Clip 3 C1", "Ostrel Soft Clip 3", "OS 3", "OS3", "OS", "O" };
    ASSERT_EQ (names.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (names[i], expected[i]) << i;

    const auto& parameters = p->getParameters();
    ASSERT_EQ (parameters.size(), parameterCount);
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withID, nullptr);
        EXPECT_EQ (withID->paramID, juce::String (i));
    }
    EXPECT_FALSE (p->hasEditor());
}

// The factory file's default preset, read here from the file itself, gives
// the parameters their defaults; what it does not store keeps the row's.
TEST_F (Processor0067, DefaultsComeFromTheDefaultPreset)
{
    const auto document = factoryDocument();
    const std::string favourite = document["favorite"];
    nlohmann::json stored;
    for (const auto& section : document["sections"])
        for (const auto& preset : section["presets"])
            if (preset["uuid"] == favourite) stored = preset["values"];
    ASSERT_TRUE (stored.is_object());

    auto p = make();
    const auto& table = MRV0067::parameterTable();
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto key = std::to_string (i);
        const float expected = stored.contains (key) ? stored[key].get<float>() : plainDefault (table, (unsigned) i);
        const float tolerance = 1e-4f * std::max (1.0f, std::fabs (expected));
        EXPECT_NEAR (p->parameter (i).getPlainValue(), expected, tolerance) << i;
    }
    EXPECT_EQ (p->pluginState.getLastPresetRecorded(), juce::String (favourite));
}

// A session saved by one instance restores every parameter in another.
TEST_F (Processor0067, StateRoundTrip)
{
    auto first = make();
    for (int i = 0; i < parameterCount; ++i)
        first->parameter (i).setValueNotifyingHost (std::fmod (0.37f * (float) (i + 1), 1.0f));
    juce::MemoryBlock blob;
    first->getStateInformation (blob);

    auto second = make();
    second->setStateInformation (blob.getData(), (int) blob.getSize());
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (second->parameter (i).getValue(), first->parameter (i).getValue()) << i;
}

TEST (Product0067, StateURLStartsWithTheProductPage)
{
    EXPECT_EQ (std::string (MRV0067::product().presets.webAddress), MRV0067::productIdentity().productPageAddress);
    EXPECT_EQ (MRV0067::product().hqModeIndex, 36);
}

} // namespace
