#pragma once

#include <ostream>

// Where the build puts our plug-in binaries: the OSTREL_PLUGIN_* definitions
// of the executables that include this (ostrel_loads_built_plugins,
// cmake/OstrelPlugin.cmake). No JUCE here: hosts of plain interfaces use it
// too (BuiltPlugins.h adds loading through JUCE's hosting).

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

} // namespace hosting_test
