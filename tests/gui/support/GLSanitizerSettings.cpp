#include "tests/gui/support/GLSanitizerSettings.h"

#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

// Mesa's software driver is not instrumented: its own threads lock and
// destroy its own mutexes in ways the sanitizer only half sees, so calls
// made from inside the GL libraries are left out. The driver's code
// generator registers its code with the unwinder while JUCE's render thread
// holds its own locks, which looks like a lock-order cycle but never runs the
// other way round. GCC 12's std::atomic<std::shared_ptr> guards its pointer
// with a lock bit that load() releases with a relaxed store, so the sanitizer
// cannot order a load's read of the pointer before the next store's write
// (harmless on x86-64, where every store releases); races inside that class
// are left out, while the objects it hands over stay checked. Everything
// else of ours and JUCE's stays checked for races.
// a tie to Mesa's, LLVM's and the C++ library's internals: docs/developers.md
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libGLX.so.0\n"
           "called_from_lib:libGLdispatch.so.0\n"
           "called_from_lib:libOpenGL.so.0\n"
           "called_from_lib:libGL.so.1\n"
           "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libGLX_mesa.so.0\n"
           "called_from_lib:libglapi.so.0\n"
           "called_from_lib:libLLVM-15.so.1\n"
           "deadlock:__register_frame_info_bases\n"
           "race:std::_Sp_atomic\n";
}

// Xlib's display lock (with XCB's beneath it, locked and unlocked from every
// X library) is recursive by its own bookkeeping over plain mutexes, which
// the sanitizer reports as double locks and foreign unlocks. Such misuse
// reports are off; the locks still order memory for the race checks.
// a tie to Xlib's internals: docs/developers.md
extern "C" const char* __tsan_default_options() { return "report_mutex_bugs=0 report_destroy_locked=0"; }

namespace gl_sanitizer
{

// a tie to Mesa's internals: docs/developers.md
void keepGLLibrariesLoaded()
{
    std::vector<std::string> paths;
    ::dl_iterate_phdr (
        [] (dl_phdr_info* info, std::size_t, void* out) {
            const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            for (const char* name : { "swrast_dri", "libGL", "libOpenGL", "libglapi", "libLLVM" })
                if (path.find (name) != std::string::npos)
                    static_cast<std::vector<std::string>*> (out)->push_back (path);
            return 0;
        },
        &paths);
    for (const auto& path : paths)
        ::dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace gl_sanitizer
