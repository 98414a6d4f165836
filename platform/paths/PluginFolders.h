#pragma once

// The two roots the preset files hang from: the user's home folder (for
// paths written with a leading "~") and the plug-in bundle folder (for files
// shipped with the plug-in, given relative to it).
//
// The bundle folder is the folder of the binary that holds this code: the
// plug-in's shared object when a host loaded it, the executable otherwise.
// It is asked of the dynamic loader, never of the host's working folder, so
// a host started from anywhere finds the same files.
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

// The folder of the loaded binary; empty when the loader cannot tell.
std::filesystem::path bundleFolder();

// A path as registered: a leading "~" (alone or followed by "/") stands for
// the home folder; any other path is taken as it is.
std::filesystem::path expandHome (const std::string& path);

// Replace a root for this process (nullopt: back to the platform's).
void setHomeFolderOverride (std::optional<std::filesystem::path> root);
void setBundleFolderOverride (std::optional<std::filesystem::path> root);

} // namespace pluginfolders
