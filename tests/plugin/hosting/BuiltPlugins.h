#pragma once

// Our built plug-in binaries, and loading one as a host does: each VST3
// through JUCE's VST3 hosting, each LV2 through JUCE's LV2 hosting (lilv
// inside).
//
// The binaries' paths come from the build (the OSTREL_PLUGIN_* definitions
// of the executables that include this).

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace hosting_test
{

struct BuiltPlugin
{
    const char* product; // the tests' name for it
    const char* format;  // "VST3" or "LV2"
    const char* path;    // the VST3 bundle, or the folder holding the LV2 bundle
    const char* lv2Uri;
};

inline constexpr BuiltPlugin compressorVST3 { "Ostrel", "VST3", OSTREL_PLUGIN_0066_VST3, OSTREL_PLUGIN_0066_LV2URI };
inline constexpr BuiltPlugin compressorLV2 { "Ostrel", "LV2", OSTREL_PLUGIN_0066_LV2DIR, OSTREL_PLUGIN_0066_LV2URI };
inline constexpr BuiltPlugin softClipperVST3 { "OstrelSoftClip", "VST3", OSTREL_PLUGIN_0067_VST3,
                                               OSTREL_PLUGIN_0067_LV2URI };
inline constexpr BuiltPlugin softClipperLV2 { "OstrelSoftClip", "LV2", OSTREL_PLUGIN_0067_LV2DIR,
                                              OSTREL_PLUGIN_0067_LV2URI };

// GoogleTest prints a case's plug-in by its name.
inline void PrintTo (const BuiltPlugin& plugin, std::ostream* os) { *os << plugin.product << " " << plugin.format; }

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
