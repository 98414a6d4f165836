#pragma once

// Our built plug-in binaries (BuiltPluginPaths.h), and loading one as a host
// does: each VST3 through JUCE's VST3 hosting, each LV2 through JUCE's LV2
// hosting (lilv inside).

#include "tests/plugin/hosting/BuiltPluginPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace hosting_test
{

// A test case's name from its plug-in ("Ostrel_VST3"), for any case type
// that holds its plug-in as `plugin`.
template <typename Case>
std::string builtPluginName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (info.param.plugin.product) + "_" + info.param.plugin.format;
}

// Finds and instantiates the built binaries. Make it after JUCE is running:
// the formats need the message manager.
class PluginLoader
{
public:
    // A fresh instance at the rate and block size; null when the binary is
    // not found or does not instantiate, with the reason in `error`.
    std::unique_ptr<juce::AudioPluginInstance> load (const BuiltPlugin& plugin, double rate, int block,
                                                     juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        juce::AudioPluginFormat* format = nullptr;
        if (std::string (plugin.format) == "VST3")
        {
            format = &vst3;
            vst3.findAllTypesForFile (found, std::filesystem::weakly_canonical (plugin.path).string());
        }
        else
        {
            format = &lv2;
            lv2.searchPathsForPlugins (juce::FileSearchPath (plugin.path), true, false);
            lv2.findAllTypesForFile (found, plugin.lv2Uri);
        }
        if (found.isEmpty())
        {
            error = juce::String ("no plug-in found in ") + plugin.path;
            return {};
        }
        return format->createInstanceFromDescription (*found[0], rate, block, error);
    }

private:
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};

} // namespace hosting_test
