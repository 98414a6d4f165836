#include "platform/paths/SupportFolder.h"

#include <cstdlib>
#include <mutex>

namespace supportfolder
{

namespace
{

std::mutex overrideMutex;
std::optional<std::filesystem::path> overrideRoot;

std::filesystem::path platformSupportFolder()
{
    if (const char* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    // Without a home folder there is nowhere per-user to look; a relative
    // path would resolve against the host's working folder, so use none.
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path (home) / ".local" / "share";
    return {};
}

} // namespace

std::filesystem::path supportFolder()
{
    {
        std::lock_guard lock (overrideMutex);
        if (overrideRoot) return *overrideRoot;
    }
    return platformSupportFolder();
}

void setSupportFolderOverride (std::optional<std::filesystem::path> root)
{
    std::lock_guard lock (overrideMutex);
    overrideRoot = std::move (root);
}

} // namespace supportfolder
