#pragma once

// The two roots the preset files hang from: the user's home folder (for
// paths written with a leading "~") and the plug-in bundle folder (for files
// shipped with the plug-in, given relative to it).
//
// The bundle folder is found from the binary that holds this code: the
// plug-in's shared object when a host loaded it, the executable otherwise.
// It is the binary's folder, except where the binary sits in a platform
// folder of a bundle's "Contents" (a VST3's <name>.vst3/Contents/x86_64-linux
// or Contents/MacOS, an Audio Unit's or an app's Contents/MacOS): there it
// is the bundle itself, so that "Contents/Resources/..." names the bundle's
// own resource folder. An LV2 bundle, the Standalone and the test programs
// have their binary at the top: their own folder. It is asked of the dynamic
// loader, never of the host's working folder, so a host started from
// anywhere finds the same files.
//
// Tests point either root elsewhere with the overrides. All functions are
// thread-safe.

#include <filesystem>
#include <optional>
#include <string>

namespace pluginfolders
{

// $HOME when it is set and absolute; empty otherwise.
std::filesystem::path homeFolder();

// The bundle of the loaded binary (above); empty when the loader cannot tell.
std::filesystem::path bundleFolder();

// The bundle folder for a binary in `binaryFolder`, by the rule above.
std::filesystem::path bundleFolderOf (const std::filesystem::path& binaryFolder);

// A path as registered: a leading "~" (alone or followed by "/") stands for
// the home folder; any other path is taken as it is.
std::filesystem::path expandHome (const std::string& path);

// Replace a root for this process (nullopt: back to the platform's).
void setHomeFolderOverride (std::optional<std::filesystem::path> root);
void setBundleFolderOverride (std::optional<std::filesystem::path> root);

} // namespace pluginfolders
