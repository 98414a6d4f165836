#pragma once

// Where separately installed, machine-wide support files live (the
// interface-language tables, installed next to the plug-ins).
//
// On the original platform this is "/Library/Application Support"; here it
// is the XDG data folder: $XDG_DATA_HOME when it is set and absolute, else
// ~/.local/share. File names below the root keep their platform form
// ("Morvane/v3.12.2/0066_i18n.gz"), so the installed tree is the same on
// every platform.
//
// Tests point the root elsewhere with setSupportFolderOverride. All
// functions are thread-safe.

#include <filesystem>
#include <optional>

namespace supportfolder
{

// The root folder; not necessarily existing.
std::filesystem::path supportFolder();

// Replaces the root for this process (nullopt: back to the platform's).
void setSupportFolderOverride (std::optional<std::filesystem::path> root);

} // namespace supportfolder
