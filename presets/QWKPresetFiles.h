#pragma once

// File access of the preset store: reading a whole preset file, the text
// form every writer produces, replacing a file as a whole, and the lock that
// serialises read-modify-write cycles between plug-in instances.
//
// The user preset file is shared by every instance of both products, in any
// number of host processes. Each edit reads the file, changes its document
// and writes it back; without coordination two instances editing at once
// each write their own version and one change is lost. The lock is an
// advisory flock on a separate file beside the preset file (never on the
// preset file itself, which is replaced by a rename and so changes identity
// under a holder). Readers take no lock: a replace is a rename, so a reader
// sees either the old file or the new one, never a half-written text.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace presetfiles
{

inline constexpr std::size_t kMaxPresetFileBytes = std::size_t (64) << 20;

// The whole file as bytes into text; false (text empty) when it is missing,
// unreadable or larger than maxBytes, so a runaway file cannot exhaust
// memory. Writers must tell "empty" from "unreadable": an unreadable user
// file is never replaced.
bool readWholeFile (const std::filesystem::path& file, std::string& text, std::size_t maxBytes = kMaxPresetFileBytes);

inline constexpr int kMaxDepth = 64;

// Parses a preset document strictly (no comments, no trailing commas,
// invalid UTF-8 rejected). Nesting deeper than kMaxDepth is rejected too:
// such a document is no preset file, and serialising it again would recurse
// as deep as it nests. Throws a std::exception on every failure.
nlohmann::json parseDocument (const std::string& text);

// The text form of a written preset file: the library's dump with 4-space
// indentation, members in ascending byte order of their keys, non-ASCII
// characters as UTF-8, every line feed as "\r\n", no line end at the end.
// Throws nlohmann::json::type_error for text that is not valid UTF-8.
std::string serialise (const nlohmann::json& document);

inline constexpr int kMaxLinkHops = 40;

// The file a path names once symbolic links are followed (a relative link
// read from the folder that holds it; the last one may point to nothing
// yet). The path itself when it is no link; nothing for a loop, a chain
// longer than kMaxLinkHops or a link that cannot be read.
std::optional<std::filesystem::path> linkTarget (std::filesystem::path file);

// Writes the text to a new file in the same folder, flushes it to disk and
// renames it over the target. A symbolic link is written through: the new
// file is made beside the file the link names and replaces that file, and
// the link stays. Creates missing parent folders. Returns false (the target
// untouched, the temporary file removed) on any failure, a link loop
// included.
bool replaceWithText (const std::filesystem::path& file, const std::string& text);

// The lock file of a preset file: its name with ".lock" appended.
std::filesystem::path lockFileFor (const std::filesystem::path& file);

// Holds an exclusive advisory lock on the lock file of a preset file for its
// lifetime. Blocks until the lock is granted (other holders keep it only for
// one read-modify-write). The lock file lies beside the file that a
// symbolic link names, so every link to one file shares its lock. When the
// lock file cannot be opened (read-only
// folder), isLocked() is false and the caller proceeds unlocked: the write
// that follows would fail there anyway.
class FileLock
{
public:
    explicit FileLock (const std::filesystem::path& presetFile);
    ~FileLock();

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    bool isLocked() const noexcept { return mFd >= 0; }

private:
    int mFd = -1;
};

} // namespace presetfiles
