#pragma once

// What the products' processor tests share: a fixture whose instances read
// their preset files from a fresh folder (both preset roots point into it, so
// no file of the machine is read or written) and can be given the product's
// shipped factory file; and the default preset read from that file itself,
// which the parameters' defaults must follow.

#include "params/ParameterConversions.h"
#include "params/ParameterTable.h"
#include "plugin/QWKAudioProcessor.h"
#include "plugin/QWKProduct.h"
#include "tests/presets/PresetFolderSandbox.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace product_test
{

class ProcessorTest : public ::testing::Test
{
protected:
    // presetFolder: the product's folder under resources/presets.
    ProcessorTest (const juce::QWKProduct& productIn, std::string presetFolderIn)
        : product (productIn), presetFolder (std::move (presetFolderIn))
    {}

    void SetUp() override
    {
        folders.emplace ("processor-" + presetFolder);
        root = folders->root;
    }

    void TearDown() override { folders.reset(); }

    // Where the instances look for the factory presets.
    std::filesystem::path factoryFile() const { return folders->factoryFile(); }

    // Installs the product's shipped factory file there; returns its document.
    nlohmann::json installFactoryPresets() const
    {
        std::filesystem::create_directories (factoryFile().parent_path());
        std::filesystem::copy_file (std::filesystem::path (OSTREL_SOURCE_DIR) / "resources/presets" / presetFolder
                                        / "QWPresets.json",
                                    factoryFile());
        std::ifstream in (factoryFile());
        return nlohmann::json::parse (in);
    }

    std::unique_ptr<juce::QWKAudioProcessor> make() const
    {
        return std::make_unique<juce::QWKAudioProcessor> (product);
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    const juce::QWKProduct& product;
    const std::string presetFolder;
    std::optional<preset_test::PresetFolderSandbox> folders;
    std::filesystem::path root;
};

// The values the preset with `uuid` stores in a product's object of a preset
// file, keyed by parameter index; throws when no preset has that uuid.
template <typename Json>
auto& presetValues (Json& productObject, const std::string& uuid)
{
    for (auto& section : productObject["sections"])
        for (auto& preset : section["presets"])
            if (preset["uuid"] == uuid) return preset["values"];
    throw std::runtime_error ("no preset " + uuid);
}

// The plain value a parameter starts from under a default preset's values:
// the preset's where it stores one, the row's default otherwise.
inline float expectedDefault (const nlohmann::json& stored, const ParameterTable& table, unsigned index)
{
    const auto key = std::to_string (index);
    return stored.contains (key) ? stored[key].get<float>() : plainDefault (table, index);
}

// A value read from the file's text and converted to the parameter's float.
inline float defaultTolerance (float expected) { return 1e-4f * std::max (1.0f, std::fabs (expected)); }

} // namespace product_test
