#include "platform/preferences/PreferenceStore.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace preferences
{

ValueType Value::type() const
{
    if (std::holds_alternative<std::string> (content)) return ValueType::string;
    if (std::holds_alternative<Other> (content)) return ValueType::other;
    return ValueType::number;
}

namespace
{

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Domain
{
    bool loaded = false;
    json values = json::object();
    // Keys this process changed since its last successful write; an empty
    // optional is a removal.
    std::map<std::string, std::optional<json>, std::less<>> pending;
};

std::mutex storeMutex;
std::map<std::string, Domain, std::less<>> domains;

Domain& domainFor (std::string_view name)
{
    auto it = domains.find (name);
    if (it == domains.end()) it = domains.emplace (std::string (name), Domain {}).first;
    return it->second;
}

fs::path configFolder()
{
    // The XDG rule: a relative XDG_CONFIG_HOME is ignored.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path (xdg);

    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] != '\0') return fs::path (home) / ".config";

    if (const passwd* pw = getpwuid (getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return fs::path (pw->pw_dir) / ".config";

    return {};
}

std::string escapedFileName (std::string_view domain)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;

    for (std::size_t i = 0; i < domain.size(); ++i)
    {
        const auto c = static_cast<unsigned char> (domain[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                           || c == '_' || (c == '.' && i > 0);

        if (plain)
        {
            out += static_cast<char> (c);
        }
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }

    return out + ".json";
}

enum class FileState
{
    missing,
    read,
    unusable
};

// A domain holds a few dozen short values. A file larger or nested deeper
// than this is no file of ours and counts as unusable: every synchronise
// writes the whole domain back pretty-printed, so a value nested n deep
// costs n squared bytes of indentation (a 20 KB file became 400 MB), and
// the writer recurses once per level.
constexpr std::uintmax_t maxFileBytes = 1u << 20;
constexpr int maxNestingDepth = 16;

struct FileContent
{
    FileState state = FileState::missing;
    json values = json::object();
};

// Whether the JSON text nests arrays and objects no deeper than
// maxNestingDepth: one pass that skips strings, before any parse.
bool nestingWithinBounds (const std::string& text)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth) return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

FileContent readDomainFile (const fs::path& path)
{
    std::error_code ec;
    const auto status = fs::status (path, ec);

    if (status.type() == fs::file_type::not_found) return {};

    if (ec || status.type() != fs::file_type::regular) return { FileState::unusable, json::object() };

    // The size of the opened file, not of the path, which another process
    // may replace in between.
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    if (! in) return { errno == ENOENT ? FileState::missing : FileState::unusable, json::object() };

    const auto size = in.tellg();
    if (size < 0 || (std::uintmax_t) size > maxFileBytes) return { FileState::unusable, json::object() };
    in.seekg (0);

    std::string text ((std::size_t) size, '\0');
    in.read (text.data(), (std::streamsize) text.size());
    if (in.bad() || (std::size_t) in.gcount() != text.size()) return { FileState::unusable, json::object() };

    if (! nestingWithinBounds (text)) return { FileState::unusable, json::object() };

    auto parsed = json::parse (text, nullptr, false);
    if (parsed.is_discarded() || ! parsed.is_object()) return { FileState::unusable, json::object() };

    return { FileState::read, std::move (parsed) };
}

void loadIfNeeded (Domain& d, std::string_view name)
{
    if (d.loaded) return;

    d.values = readDomainFile (domainFile (name)).values;
    for (const auto& [key, value] : d.pending)
    {
        if (value)
            d.values[key] = *value;
        else
            d.values.erase (key);
    }
    d.loaded = true;
}

std::optional<json> toJson (const Value& v)
{
    switch (v.type())
    {
        case ValueType::string: return json (v.string());
        case ValueType::number: return v.isInteger() ? json (v.integer()) : json (v.real());
        case ValueType::other: break;
    }
    return std::nullopt;
}

Value fromJson (const json& j)
{
    if (j.is_string()) return Value (j.get<std::string>());
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t (INT64_MAX)) return Value (j.get<double>());
    if (j.is_number_integer()) return Value (j.get<std::int64_t>());
    if (j.is_number_float()) return Value (j.get<double>());
    return Value::otherType();
}

// Closes the descriptor (and so drops its lock) on every path out.
struct FileDescriptor
{
    int fd = -1;
    explicit FileDescriptor (int f) : fd (f) {}
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0) ::close (fd);
    }
};

bool writeAll (int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size())
    {
        const auto n = ::write (fd, data.data() + done, data.size() - done);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t (n);
    }
    return true;
}

// Moves an unusable domain file aside under the first free backup name.
bool moveAside (const fs::path& path)
{
    for (int i = 0; i < 1000; ++i)
    {
        fs::path backup = path;
        backup += i == 0 ? std::string (".corrupt") : ".corrupt." + std::to_string (i);

        std::error_code ec;
        if (fs::exists (backup, ec) || ec) continue;

        return ::rename (path.c_str(), backup.c_str()) == 0;
    }
    return false;
}

// The temporary file a write goes through: <domain file>.tmp.<pid>.
fs::path temporaryFor (const fs::path& path, pid_t pid)
{
    fs::path temporary = path;
    temporary += ".tmp." + std::to_string (pid);
    return temporary;
}

// Removes the temporary files of this domain that earlier writers left.
// Every write happens under the lock, which the caller holds: a temporary
// file that exists now belongs to a process that died between creating and
// renaming it (or could not unlink it after a failed write), never to a
// write in progress.
void removeStaleTemporaries (const fs::path& path)
{
    const std::string stem = path.filename().string() + ".tmp."; // then the writer's pid

    std::error_code ec;
    for (fs::directory_iterator it (path.parent_path(), ec), end; ! ec && it != end; it.increment (ec))
    {
        const std::string name = it->path().filename().string();
        const bool temporary = name.size() > stem.size() && name.compare (0, stem.size(), stem) == 0
                               && name.find_first_not_of ("0123456789", stem.size()) == std::string::npos;
        if (temporary) ::unlink (it->path().c_str());
    }
}

// The file a path names once symbolic links are followed: a domain file
// kept elsewhere and linked here is written where it lies, and a rename
// onto the link would replace the link instead. A loop or a link that
// cannot be read leaves the path as it is (the file reads as unusable and
// is moved aside like any other).
fs::path throughLinks (fs::path path)
{
    for (int hop = 0; hop < 40; ++hop)
    {
        std::error_code ec;
        if (! fs::is_symlink (fs::symlink_status (path, ec))) return path;
        auto target = fs::read_symlink (path, ec);
        if (ec) return path;
        path = target.is_absolute() ? std::move (target) : path.parent_path() / target;
    }
    return path;
}

// Writes through a temporary file in the same folder and a rename, so a
// reader sees either the old file or the new one, never a part of it.
bool replaceAtomically (const fs::path& path, const std::string& data)
{
    const fs::path temporary = temporaryFor (path, ::getpid());

    {
        FileDescriptor out (::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (out.fd < 0) return false;

        if (! writeAll (out.fd, data) || ::fsync (out.fd) != 0)
        {
            ::unlink (temporary.c_str());
            return false;
        }
    }

    if (::rename (temporary.c_str(), path.c_str()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }

    FileDescriptor folder (::open (path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) ::fsync (folder.fd);

    return true;
}

} // namespace

fs::path domainFile (std::string_view domain)
{
    const auto folder = configFolder();
    if (folder.empty()) return {};
    return folder / escapedFileName (domain);
}

std::optional<Value> copyValue (std::string_view domain, std::string_view key)
{
    std::lock_guard lock (storeMutex);
    auto& d = domainFor (domain);
    loadIfNeeded (d, domain);

    const auto it = d.values.find (key);
    if (it == d.values.end()) return std::nullopt;
    return fromJson (*it);
}

void setValue (std::string_view domain, std::string_view key, const Value& value)
{
    const auto j = toJson (value);
    if (! j) return;

    std::lock_guard lock (storeMutex);
    auto& d = domainFor (domain);
    loadIfNeeded (d, domain);

    d.values[std::string (key)] = *j;
    d.pending.insert_or_assign (std::string (key), *j);
}

void removeValue (std::string_view domain, std::string_view key)
{
    std::lock_guard lock (storeMutex);
    auto& d = domainFor (domain);
    loadIfNeeded (d, domain);

    d.values.erase (std::string (key));
    d.pending.insert_or_assign (std::string (key), std::nullopt);
}

bool synchronize (std::string_view domain)
{
    std::lock_guard lock (storeMutex);
    auto& d = domainFor (domain);

    const auto path = throughLinks (domainFile (domain));
    if (path.empty()) return d.pending.empty();

    std::error_code ec;
    fs::create_directories (path.parent_path(), ec);

    // The lock lives in a file of its own: the domain file itself is replaced
    // by every write, and a lock on a replaced file excludes nobody. flock
    // needs no write access, so the file is opened read-only: a lock file
    // another account left (mode 644, say, after a run as root) still locks.
    fs::path lockPath = path;
    lockPath += ".lock";
    FileDescriptor lockFile (::open (lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));

    if (lockFile.fd < 0)
    {
        d.loaded = false;
        loadIfNeeded (d, domain);
        return d.pending.empty();
    }

    while (::flock (lockFile.fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;

    removeStaleTemporaries (path);

    auto onDisk = readDomainFile (path);
    json merged = std::move (onDisk.values);

    if (! d.pending.empty())
    {
        for (const auto& [key, value] : d.pending)
        {
            if (value)
                merged[key] = *value;
            else
                merged.erase (key);
        }

        const bool written =
            (onDisk.state != FileState::unusable || moveAside (path))
            && replaceAtomically (path, merged.dump (4, ' ', false, json::error_handler_t::replace) + "\n");

        if (! written)
        {
            d.values = std::move (merged);
            d.loaded = true;
            return false;
        }

        d.pending.clear();
    }

    d.values = std::move (merged);
    d.loaded = true;
    return true;
}

void discardProcessState()
{
    std::lock_guard lock (storeMutex);
    domains.clear();
}

} // namespace preferences
