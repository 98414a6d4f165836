#pragma once

// A processor stand-in for the preset store, and a fixture that gives every
// test its own home folder and plug-in bundle folder.

#include "tests/presets/PresetFolderSandbox.h"
#include "presets/QWKPresetController.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class FakePresetHost : public QWKPresetHost, public QWKSignals::Trackable
{
public:
    explicit FakePresetHost (std::size_t count) : values (count, 0.0f), locks (count, false) {}

    int mainInputChannels() const override { return inputs; }
    int mainOutputChannels() const override { return outputs; }
    juce::String lastPresetRecorded() const override { return recorded; }
    std::vector<bool> parameterLockStates() const override { return locks; }
    bool hasParameter (unsigned index) const override { return index < values.size(); }
    float parameterValue (unsigned index) const override { return values.at (index); }
    void setParameterNotifyingHost (unsigned index, float normalised) override
    {
        values.at (index) = normalised;
        ++notifications;
    }

    // The processor's slot for mPresetUuidChanged.
    void setLastPresetRecorded (const juce::String& uuid) { recorded = uuid; }

    int inputs = 2;
    int outputs = 2;
    juce::String recorded;
    std::vector<float> values;
    std::vector<bool> locks;
    int notifications = 0;
};

// The compressor's plain values that the generators of the expected preset
// files build too (with numpy's float32): values[i] = (sign * i) * scale in
// single precision, sign -1 for every third index.
inline std::vector<float> plainValues (float scale)
{
    std::vector<float> values (MRV0066::kParameterCount);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const float sign = i % 3 == 0 ? -1.0f : 1.0f;
        values[i] = sign * (float) i * scale;
    }
    return values;
}

inline std::string readFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile (const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories (file.parent_path());
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out << text;
}

class PresetFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folders.emplace ("presets");
        root = folders->root;
    }

    void TearDown() override { folders.reset(); }

    std::filesystem::path userFile() const { return folders->userFile(); }
    std::filesystem::path factoryFile() const { return folders->factoryFile(); }

    static const ParameterTable& table() { return MRV0066::parameterTable(); }
    static QWKPresetProduct product() { return presetproducts::compressor (table()); }

    // A store over the two files, wired to the host as the processor wires it.
    std::shared_ptr<QWKPresetController> makeStore()
    {
        auto store = std::make_shared<QWKPresetController> (host, product());
        store->mPresetUuidChanged.connect (&host, &FakePresetHost::setLastPresetRecorded);
        store->initSources();
        return store;
    }

    std::optional<preset_test::PresetFolderSandbox> folders;
    std::filesystem::path root;
    FakePresetHost host { MRV0066::kParameterCount };
};
