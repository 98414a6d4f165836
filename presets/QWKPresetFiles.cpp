#include "presets/QWKPresetFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <stdexcept>

namespace presetfiles
{

bool readWholeFile (const std::filesystem::path& file, std::string& text, std::size_t maxBytes)
{
    text.clear();
    // The size is taken from the opened file, never from the path: another
    // instance may replace the file in between, and a size from the old file
    // would cut the new one short.
    std::ifstream in (file, std::ios::binary | std::ios::ate);
    if (! in) return false;
    const auto end = in.tellg();
    if (end < 0 || (std::uint64_t) end > maxBytes) return false;
    in.seekg (0);

    text.resize ((std::size_t) end);
    in.read (text.data(), (std::streamsize) text.size());
    if (in.bad() || (std::size_t) in.gcount() != text.size())
    {
        text.clear();
        return false;
    }
    return true;
}

nlohmann::json parseDocument (const std::string& text)
{
    auto depthGuard = [] (int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > kMaxDepth) throw std::runtime_error ("preset document nested too deeply");
        return true;
    };
    return nlohmann::json::parse (text, depthGuard, true, false);
}

std::string serialise (const nlohmann::json& document)
{
    const auto text = document.dump (4, ' ', false, nlohmann::json::error_handler_t::strict);

    std::string out;
    out.reserve (text.size() + text.size() / 16);
    for (char c : text)
    {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

namespace
{

std::string temporaryName (const std::filesystem::path& file)
{
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit (0, 15);
    char suffix[18] = ".000000000000.tmp";
    for (int i = 1; i <= 12; ++i)
        suffix[i] = "0123456789abcdef"[digit (device)];
    std::string name (1, '.');
    name.append (file.filename().string());
    name.append (suffix);
    return name;
}

bool writeAll (int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0)
    {
        const auto written = ::write (fd, p, left);
        if (written < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        p += written;
        left -= (std::size_t) written;
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> linkTarget (std::filesystem::path file)
{
    for (int hop = 0; hop < kMaxLinkHops; ++hop)
    {
        std::error_code error;
        const auto status = std::filesystem::symlink_status (file, error);
        if (error && error != std::errc::no_such_file_or_directory) return std::nullopt;
        if (! std::filesystem::is_symlink (status)) return file;
        const auto target = std::filesystem::read_symlink (file, error);
        if (error) return std::nullopt;
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return std::nullopt;
}

bool replaceWithText (const std::filesystem::path& link, const std::string& text)
{
    if (link.empty()) return false;

    // A rename onto a symbolic link would replace the link by a regular
    // file, and the file it pointed to would never see this or any later
    // save: the new text goes beside the target and replaces the target.
    const auto target = linkTarget (link);
    if (! target) return false;
    const auto& file = *target;

    std::error_code error;
    std::filesystem::create_directories (file.parent_path(), error);

    const auto temporary = file.parent_path() / temporaryName (file);
    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;

    const bool ok = writeAll (fd, text) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;
    if (! ok || ! closed || ::rename (temporary.c_str(), file.c_str()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }
    return true;
}

std::filesystem::path lockFileFor (const std::filesystem::path& file)
{
    auto lock = file;
    lock += ".lock";
    return lock;
}

FileLock::FileLock (const std::filesystem::path& presetFile)
{
    if (presetFile.empty()) return;

    // Beside the file the writes reach, so that every link to one file
    // takes the same lock.
    const auto target = linkTarget (presetFile).value_or (presetFile);

    std::error_code error;
    std::filesystem::create_directories (target.parent_path(), error);

    const auto lockFile = lockFileFor (target);
    mFd = ::open (lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file left by another account cannot be opened for writing, but
    // flock works on a read-only descriptor as well and still excludes.
    if (mFd < 0) mFd = ::open (lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (mFd < 0) return;

    int result;
    do
        result = ::flock (mFd, LOCK_EX);
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        ::close (mFd);
        mFd = -1;
    }
}

FileLock::~FileLock()
{
    if (mFd >= 0) ::close (mFd); // closing releases the lock
}

} // namespace presetfiles
