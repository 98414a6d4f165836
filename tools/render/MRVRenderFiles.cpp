#include "tools/render/MRVRenderFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// ---- The header's own frame count ------------------------------------------

std::uint64_t littleEndian (const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::uint64_t bigEndian (const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool readBytes (std::ifstream& in, unsigned char* to, std::size_t n)
{
    in.read (reinterpret_cast<char*> (to), (std::streamsize) n);
    return (std::size_t) in.gcount() == n;
}

// Past the rest of a chunk and its pad byte (chunks start on even offsets).
bool skip (std::ifstream& in, std::uint64_t chunkSize, std::uint64_t alreadyRead)
{
    const std::uint64_t rest = chunkSize + (chunkSize & 1) - std::min (alreadyRead, chunkSize);
    in.seekg ((std::streamoff) rest, std::ios::cur);
    return (bool) in;
}

// WAV codings whose block align is the size of one frame (compressed ones
// pack many frames in a block, and libsndfile counts them another way).
bool framePerBlock (std::uint64_t tag)
{
    return tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xFFFE; // PCM, float, A-law, mu-law, extensible
}

// RIFF, RF64 and BW64: the data chunk's size over the block align of the
// fmt chunk before it; a 64-bit file's size is in its ds64 chunk.
std::optional<std::uint64_t> waveFrames (std::ifstream& in)
{
    std::optional<std::uint64_t> blockAlign, largeDataSize;
    unsigned char header[8];
    while (readBytes (in, header, 8))
    {
        const std::string_view id (reinterpret_cast<const char*> (header), 4);
        const std::uint64_t size = littleEndian (header + 4, 4);
        if (id == "fmt ")
        {
            unsigned char fmt[16];
            if (size < 16 || ! readBytes (in, fmt, 16)) return std::nullopt;
            if (! framePerBlock (littleEndian (fmt, 2))) return std::nullopt;
            blockAlign = littleEndian (fmt + 12, 2);
            if (! skip (in, size, 16)) return std::nullopt;
        }
        else if (id == "ds64")
        {
            unsigned char ds64[16];
            if (size < 16 || ! readBytes (in, ds64, 16)) return std::nullopt;
            largeDataSize = littleEndian (ds64 + 8, 8);
            if (! skip (in, size, 16)) return std::nullopt;
        }
        else if (id == "data")
        {
            if (! blockAlign || *blockAlign == 0) return std::nullopt;
            const std::uint64_t bytes = size == 0xFFFFFFFF && largeDataSize ? *largeDataSize : size;
            return bytes / *blockAlign;
        }
        else if (! skip (in, size, 0))
            return std::nullopt;
    }
    return std::nullopt;
}

// AIFF and AIFF-C: the COMM chunk counts the frames itself.
std::optional<std::uint64_t> aiffFrames (std::ifstream& in)
{
    unsigned char header[8];
    while (readBytes (in, header, 8))
    {
        const std::string_view id (reinterpret_cast<const char*> (header), 4);
        const std::uint64_t size = bigEndian (header + 4, 4);
        if (id == "COMM")
        {
            unsigned char comm[6];
            if (size < 6 || ! readBytes (in, comm, 6)) return std::nullopt;
            return bigEndian (comm + 2, 4);
        }
        if (! skip (in, size, 0)) return std::nullopt;
    }
    return std::nullopt;
}

// ---- The temporary file of the render in progress --------------------------

// One render per process registers its temporary file for removePendingOutput
// (the renderer binary renders one); a signal handler reads these.
char pendingPath[4096];
std::atomic<bool> pendingSet { false };
std::atomic<bool> pendingSlotTaken { false };
static_assert (std::atomic<bool>::is_always_lock_free, "read from a signal handler");

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset (&set);
    for (const int s : pendingOutputSignals)
        sigaddset (&set, s);
    return set;
}

// The file a path names once symbolic links are followed (it need not
// exist); nothing for a loop.
std::optional<fs::path> throughLinks (fs::path path)
{
    for (int hop = 0; hop < 40; ++hop)
    {
        std::error_code ec;
        if (! fs::is_symlink (fs::symlink_status (path, ec))) return path;
        auto target = fs::read_symlink (path, ec);
        if (ec) return std::nullopt;
        path = target.is_absolute() ? std::move (target) : path.parent_path() / target;
    }
    return std::nullopt;
}

// The longest file name the folder takes (NAME_MAX where it does not say).
std::size_t longestName (const fs::path& folder)
{
    const long most = ::pathconf (folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? (std::size_t) most : (std::size_t) NAME_MAX;
}

// The first bytes of a name, at most `most`, ending before a character
// rather than inside one (UTF-8).
std::string leading (const std::string& name, std::size_t most)
{
    std::size_t n = std::min (most, name.size());
    while (n > 0 && n < name.size() && ((unsigned char) name[n] & 0xC0) == 0x80)
        --n;
    return name.substr (0, n);
}

// ".<name>.<12 random hex digits>.part": 19 bytes more than the target's
// name, whose end is left out where the folder takes no name that long (a
// name of 237 to 255 bytes would otherwise have no temporary file).
std::string temporaryName (const fs::path& target, std::size_t longest)
{
    constexpr std::size_t digits = 12;
    const std::string suffix = ".part";
    const std::size_t added = 1 + 1 + digits + suffix.size();
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit (0, 15);
    std::string name (1, '.');
    name.append (leading (target.filename().string(), longest > added ? longest - added : 0));
    name.push_back ('.');
    for (std::size_t i = 0; i < digits; ++i)
        name.push_back ("0123456789abcdef"[digit (device)]);
    name.append (suffix);
    return name;
}

std::string cannotWrite (const std::string& path, const std::string& why)
{
    return "cannot write " + path + ": " + why;
}

} // namespace

std::string outputIsInput (const std::string& inputPath, const std::string& outputPath)
{
    struct stat in {}, out {};
    if (::stat (inputPath.c_str(), &in) != 0 || ::stat (outputPath.c_str(), &out) != 0) return {};
    if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return {};
    return "--out " + outputPath + " is the input file " + inputPath
           + " (the same file, or a link to it); a render cannot overwrite what it reads";
}

std::optional<std::uint64_t> headerFrames (const std::string& path)
{
    // A pipe or device read a second time would lose the bytes read here.
    std::error_code ec;
    if (! fs::is_regular_file (path, ec)) return std::nullopt;
    std::ifstream in (path, std::ios::binary);
    unsigned char header[12];
    if (! in || ! readBytes (in, header, 12)) return std::nullopt;
    const std::string_view form (reinterpret_cast<const char*> (header), 4);
    const std::string_view kind (reinterpret_cast<const char*> (header) + 8, 4);
    if ((form == "RIFF" || form == "RF64" || form == "BW64") && kind == "WAVE") return waveFrames (in);
    if (form == "FORM" && (kind == "AIFF" || kind == "AIFC")) return aiffFrames (in);
    return std::nullopt;
}

MRVPendingOutput::~MRVPendingOutput() { discard(); }

std::string MRVPendingOutput::open (const std::string& outputPath)
{
    discard();
    mDirect.clear();
    mOutput = outputPath;
    const auto target = throughLinks (outputPath);
    if (! target) return cannotWrite (outputPath, "too many levels of symbolic links");
    mTarget = target->string();

    struct stat existing {};
    const bool exists = ::stat (mTarget.c_str(), &existing) == 0;
    if (exists && S_ISDIR (existing.st_mode)) return cannotWrite (outputPath, "it is a folder");
    if (exists && ! S_ISREG (existing.st_mode))
    {
        mDirect = mTarget;
        return {};
    }

    const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path (".");
    const std::size_t longest = longestName (folder);
    // Known before a frame is rendered: the render could never be renamed.
    if (target->filename().string().size() > longest) return cannotWrite (outputPath, std::strerror (ENAMETOOLONG));

    // Blocked while the file is made and registered, so a signal cannot end
    // the process between the two and leave the file behind.
    const sigset_t block = terminationSignals();
    sigset_t previous;
    pthread_sigmask (SIG_BLOCK, &block, &previous);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && mFd < 0 && error == EEXIST; ++attempt)
    {
        mTemporary = (folder / temporaryName (*target, longest)).string();
        // 0666: a new file gets the mode the umask leaves, as any file the
        // user creates.
        mFd = ::open (mTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
    }
    if (mFd >= 0 && mTemporary.size() < sizeof pendingPath && ! pendingSlotTaken.exchange (true))
    {
        std::memcpy (pendingPath, mTemporary.c_str(), mTemporary.size() + 1);
        pendingSet.store (true);
        mRegistered = true;
    }
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    if (mFd < 0)
    {
        mTemporary.clear();
        return cannotWrite (outputPath, std::strerror (error));
    }

    if (exists)
    {
        // A file replaced keeps its owner where the user may set it (root
        // rendering over a user's file) and its permissions; never set-id bits.
        if (::fchown (mFd, existing.st_uid, existing.st_gid) != 0)
        {
            // Not allowed for another owner: the file becomes the user's.
        }
        if (::fchmod (mFd, existing.st_mode & 0777) != 0) return cannotWrite (outputPath, std::strerror (errno));
    }
    return {};
}

std::string MRVPendingOutput::commit()
{
    if (! mDirect.empty()) return {};
    if (mFd < 0) return cannotWrite (mOutput, "no file open");
    const bool synced = ::fsync (mFd) == 0;
    const int syncError = errno;
    const bool closed = ::close (mFd) == 0;
    const int closeError = errno;
    mFd = -1;
    if (! synced || ! closed) return cannotWrite (mOutput, std::strerror (synced ? closeError : syncError));
    if (::rename (mTemporary.c_str(), mTarget.c_str()) != 0) return cannotWrite (mOutput, std::strerror (errno));
    mTemporary.clear();
    discard();

    // The rename itself on disk, where the folder can be opened.
    const fs::path folder = fs::path (mTarget).has_parent_path() ? fs::path (mTarget).parent_path() : fs::path (".");
    const int dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }
    return {};
}

void MRVPendingOutput::discard()
{
    if (mFd >= 0) ::close (mFd);
    mFd = -1;
    if (! mTemporary.empty()) ::unlink (mTemporary.c_str());
    mTemporary.clear();
    if (mRegistered)
    {
        pendingSet.store (false);
        pendingSlotTaken.store (false);
        mRegistered = false;
    }
}

void removePendingOutput() noexcept
{
    if (pendingSet.load()) ::unlink (pendingPath);
}
