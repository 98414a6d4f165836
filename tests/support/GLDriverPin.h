#pragma once

// Keeps the OpenGL driver a test loaded mapped until the process ends, so
// that the leak check at exit sees the driver's own data.
//
// Mesa's EGL loads its driver (swrast_dri.so on these machines) when a
// display is initialised and unloads it when the display is terminated.
// The driver sets up some data of its own once per load (on some AMD
// processors Mesa 22.3's processor detection builds a table with realloc
// under pthread_once) and keeps it in its globals until it is unloaded. A
// test that terminates its display then leaves that data behind in a module
// that is gone: LeakSanitizer reported it as a leak of "<unknown module>",
// which no suppression can name, on some machines and not on others. A
// driver kept loaded sets itself up once, and its globals still hold the
// data when the leak check runs, so only a real leak is reported.
//
// One test uses it: tests/platform/gfx/test_GpuContext.cpp, the only
// executable of the address-sanitizer stage that makes GL contexts (through
// EGL, terminating its display after every case). It calls
// keepGLDriverLoaded() once its first display is initialised, and an
// environment of its own checks glDriverLoaded() after the last case. The
// other tests that make GL contexts (the GUI, editor and editor-hosting
// tests, through JUCE's GLX) run in the release stage, which checks no
// leaks; the two of them that the ThreadSanitizer stage runs keep their GL
// libraries loaded for that sanitizer's own reason
// (tests/gui/support/GLSanitizerSettings.h). A test that brings GL contexts
// into the address-sanitizer stage does as test_GpuContext does.
//
// a tie to Mesa's internals: docs/developers.md

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_support
{

namespace detail
{
// The file names of the DRI drivers now mapped in the process.
inline std::vector<std::string> mappedGLDrivers()
{
    std::vector<std::string> found;
    dl_iterate_phdr (
        [] (dl_phdr_info* info, std::size_t, void* data) {
            const char* name = info->dlpi_name;
            const std::size_t n = name != nullptr ? std::strlen (name) : 0;
            if (n > 7 && std::strcmp (name + n - 7, "_dri.so") == 0)
                static_cast<std::vector<std::string>*> (data)->emplace_back (name);
            return 0;
        },
        &found);
    return found;
}
} // namespace detail

// Marks every DRI driver now mapped as never to be unloaded; how many it
// marked (0 when no driver is loaded yet).
inline int keepGLDriverLoaded()
{
    int kept = 0;
    for (const auto& name : detail::mappedGLDrivers())
        if (dlopen (name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr) ++kept;
    return kept;
}

// Whether a DRI driver is mapped in the process.
inline bool glDriverLoaded() { return ! detail::mappedGLDrivers().empty(); }

} // namespace test_support
