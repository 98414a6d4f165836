#include "tools/swapcount/SwapCounter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

std::atomic<std::int64_t> swaps { 0 };

using SwapFunction = void (*) (Display*, GLXDrawable);

// The driver's function, found once: the next definition after this one.
SwapFunction driverSwap() noexcept
{
    static const auto next = reinterpret_cast<SwapFunction> (::dlsym (RTLD_NEXT, "glXSwapBuffers"));
    return next;
}

// The count file, opened once; -1 when none is named or it cannot be opened.
int countFile() noexcept
{
    static const int fd = [] {
        const char* path = std::getenv ("OSTREL_SWAP_COUNT_FILE");
        return path != nullptr ? ::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

void writeCount (std::int64_t count) noexcept
{
    const int fd = countFile();
    if (fd < 0) return;
    char text[32];
    const int n = std::snprintf (text, sizeof text, "%lld\n", (long long) count);
    // A failed write leaves the previous count, which the reader sees as
    // fewer swaps: nothing else to do about it from inside a swap.
    if (n > 0 && ::pwrite (fd, text, (size_t) n, 0) == n) (void) ::ftruncate (fd, n);
}

} // namespace

std::int64_t swap_counter::buffersSwapped() noexcept { return swaps.load(); }

extern "C" std::int64_t ostrel_buffers_swapped() { return swaps.load(); }

extern "C" void glXSwapBuffers (Display* display, GLXDrawable drawable)
{
    writeCount (swaps.fetch_add (1) + 1);
    if (auto* swap = driverSwap()) swap (display, drawable);
}
