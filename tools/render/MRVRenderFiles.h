#pragma once

// The renderer's file handling: what it refuses to read or write, and how an
// output replaces a file. A render reads its whole input while it writes, so
// an output opened onto the input (directly or through a link) would empty
// the input before a single frame is read; an output written in place would
// leave a partial file, or none, wherever the render stops.

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

// One line when the output names the input file (the same device and inode,
// through any symbolic or hard link), else empty. Opens nothing.
std::string outputIsInput (const std::string& inputPath, const std::string& outputPath);

// The number of frames a WAV, RF64 or AIFF header says the file's sound data
// holds, from the file's own chunks; nothing for other formats, headers
// that cannot be read and anything but a regular file. libsndfile reports only the frames present, so a file
// cut short would otherwise render as if it were whole.
std::optional<std::uint64_t> headerFrames (const std::string& path);

// The file a render writes: a temporary file beside the file the output path
// names (symbolic links followed, so a link keeps pointing at the render),
// renamed over it by commit. Its name, ".<name>.<12 hex digits>.part", is
// the target's own with its end cut off where the whole would be longer
// than the folder takes, so any name the output may have fits. Until then an existing file stays as it was,
// and destroying the object without commit removes the temporary file. The
// render takes the mode (and, where allowed, the owner) of the file it
// replaces, else the mode a new file gets under the process's umask.
//
// An output that is a device or a pipe (/dev/null for a timing run) is
// written directly: there is no file to keep and no folder to rename in.
class MRVPendingOutput
{
public:
    MRVPendingOutput() = default;
    MRVPendingOutput (const MRVPendingOutput&) = delete;
    MRVPendingOutput& operator= (const MRVPendingOutput&) = delete;
    ~MRVPendingOutput();

    // Empty on success, else one line saying why nothing can be written.
    std::string open (const std::string& outputPath);

    // The path libsndfile opens when writing directly, else empty.
    const std::string& directPath() const { return mDirect; }
    // The temporary file's descriptor (-1 when writing directly); it stays
    // owned by this object.
    int descriptor() const { return mFd; }

    // Flushes the temporary file to disk and renames it over the target.
    // Empty on success, else one line saying why (the target is untouched).
    std::string commit();

private:
    void discard();

    std::string mOutput, mTarget, mTemporary, mDirect;
    int mFd = -1;
    bool mRegistered = false;
};

// The signals that end a render: those a user or a session's end sends to
// stop a program, and SIGXFSZ, which the system sends when the output grows
// past the file size limit (ulimit -f). Their default action ends the
// process; a handler of them calls removePendingOutput first.
inline constexpr int pendingOutputSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ };

// Removes the temporary file of the render in progress, if any, so that a
// render ended by a signal leaves nothing behind: call it from a handler of
// pendingOutputSignals. Async-signal-safe.
void removePendingOutput() noexcept;
