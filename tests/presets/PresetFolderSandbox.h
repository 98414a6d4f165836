#pragma once

// Both preset roots, the user's home and the plug-in bundle, pointed into a
// fresh temporary folder for the life of the object, so a test reads and
// writes no preset file of the machine. The overrides are process-wide: one
// sandbox at a time.

#include "platform/paths/PluginFolders.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace preset_test
{

class PresetFolderSandbox
{
public:
    // tag: a word for the folder's name, telling whose folder a leftover is.
    explicit PresetFolderSandbox (const std::string& tag)
        : root (std::filesystem::temp_directory_path()
                / ("ostrel-" + tag + "-" + std::to_string (::getpid()) + "-" + std::to_string (serial()++)))
    {
        std::filesystem::remove_all (root);
        std::filesystem::create_directories (root / "home");
        std::filesystem::create_directories (root / "bundle");
        pluginfolders::setHomeFolderOverride (root / "home");
        pluginfolders::setBundleFolderOverride (root / "bundle");
    }

    ~PresetFolderSandbox()
    {
        pluginfolders::setHomeFolderOverride (std::nullopt);
        pluginfolders::setBundleFolderOverride (std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    PresetFolderSandbox (const PresetFolderSandbox&) = delete;
    PresetFolderSandbox& operator= (const PresetFolderSandbox&) = delete;

    std::filesystem::path userFile() const { return root / "home" / "Music" / "Morvane" / "MrvUserPresets.json"; }
    std::filesystem::path factoryFile() const { return root / "bundle" / "Contents" / "Resources" / "QWPresets.json"; }

    const std::filesystem::path root;

private:
    static std::atomic<int>& serial()
    {
        static std::atomic<int> next { 0 };
        return next;
    }
};

} // namespace preset_test
