#include "plugin/XlibOnDemand.h"

#include "plugin/EditorDisplay.h"

#include <cstring>

namespace
{
// The names JUCE's window system loads Xlib by: it looks its functions up in
// both, and either finds them (libXext brings libX11 along).
// a tie to JUCE's internals: docs/developers.md
bool isXlib (const char* file)
{
    return std::strcmp (file, "libX11.so.6") == 0 || std::strcmp (file, "libXext.so.6") == 0;
}
} // namespace

extern "C" void* __wrap_dlopen (const char* file, int mode)
{
    if (file != nullptr && isXlib (file) && ! juce::xlibMayLoad()) return nullptr;
    return __real_dlopen (file, mode);
}
