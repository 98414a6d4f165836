#include "platform/paths/PluginFolders.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace pluginfolders
{

namespace
{

std::mutex overrideMutex;
std::optional<std::filesystem::path> homeOverride;
std::optional<std::filesystem::path> bundleOverride;

std::filesystem::path platformHome()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/') return home;
    return {};
}

std::filesystem::path platformBundle()
{
    // The address of a function of this file lies in the binary that was
    // loaded, whether that is a plug-in inside a host or a test executable.
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&platformBundle), &info) == 0 || info.dli_fname == nullptr) return {};

    std::error_code error;
    auto binary = std::filesystem::weakly_canonical (info.dli_fname, error);
    if (error) return {};
    return bundleFolderOf (binary.parent_path());
}

} // namespace

std::filesystem::path bundleFolderOf (const std::filesystem::path& binaryFolder)
{
    const auto contents = binaryFolder.parent_path();
    // "/Contents/x" has the root above its Contents: no bundle to be in.
    if (contents.filename() == "Contents" && contents.has_parent_path()
        && contents.parent_path() != contents.root_path())
        return contents.parent_path();
    return binaryFolder;
}

std::filesystem::path homeFolder()
{
    {
        std::lock_guard lock (overrideMutex);
        if (homeOverride) return *homeOverride;
    }
    return platformHome();
}

std::filesystem::path bundleFolder()
{
    {
        std::lock_guard lock (overrideMutex);
        if (bundleOverride) return *bundleOverride;
    }
    return platformBundle();
}

std::filesystem::path expandHome (const std::string& path)
{
    if (path == "~") return homeFolder();
    if (path.size() >= 2 && path[0] == '~' && path[1] == '/')
    {
        auto home = homeFolder();
        // Without a home folder a "~" path has nowhere to go: an empty
        // result, never a path relative to the host's working folder.
        if (home.empty()) return {};
        return home / path.substr (2);
    }
    return path;
}

void setHomeFolderOverride (std::optional<std::filesystem::path> root)
{
    std::lock_guard lock (overrideMutex);
    homeOverride = std::move (root);
}

void setBundleFolderOverride (std::optional<std::filesystem::path> root)
{
    std::lock_guard lock (overrideMutex);
    bundleOverride = std::move (root);
}

} // namespace pluginfolders
