#pragma once

// ThreadSanitizer settings for test programs that composite through Mesa's
// OpenGL on JUCE's render thread. Compile GLSanitizerSettings.cpp into the
// test executable itself (not through a library archive): the sanitizer
// runtime looks its settings up by symbol, and an archive member nobody
// references would never be linked.

namespace gl_sanitizer
{

// The sanitizer stops the process when a library named in a suppression is
// unloaded, as Mesa unloads its driver when the display closes: call this
// once the GL context exists, and every GL library already loaded stays
// loaded.
void keepGLLibrariesLoaded();

} // namespace gl_sanitizer
