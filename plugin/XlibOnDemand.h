#pragma once

// The VST3 and LV2 binaries' calls of dlopen, JUCE's included: Xlib loads
// only once an editor was asked for (EditorDisplay.h says why); every other
// library loads as asked. Linked with --wrap=dlopen (cmake/OstrelPlugin.cmake).

extern "C"
{
// The same contract as dlopen; refuses the libraries JUCE's window system
// loads Xlib by ("libX11.so.6", "libXext.so.6") while no editor was asked
// for, as a machine without them would.
void* __wrap_dlopen (const char* file, int mode);

// The C library's dlopen (the linker's name for it under --wrap).
void* __real_dlopen (const char* file, int mode);
}
