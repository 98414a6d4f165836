#pragma once

// What the display must offer before a window of ours goes on it, checked
// on the message thread with requests whose failure we trap ourselves: an X
// error that reaches the host's handler ends many hosts (Xlib's default
// handler exits the process), and JUCE installs a handler of its own only
// in a standalone application.

#include <juce_opengl/juce_opengl.h>

namespace juce
{

// Whether JUCE's X display can give the OpenGL context JUCE's context will
// ask for: the extension, the framebuffer configuration JUCE picks (the
// format with the multisampling asked for, else without) and a context of
// the version made on it, created and destroyed here under an X error
// handler of our own that is restored afterwards. JUCE's context takes all
// of this for granted: on a server without GLX it crashes its render
// thread, and below the version it sends a request that fails
// (GLXBadFBConfig) to the host's handler. When this is false, nothing of OpenGL may be
// attached. Message thread.
bool displayOffersOpenGL (const OpenGLPixelFormat& format, bool multisampling, OpenGLContext::OpenGLVersion version);

// Creates on JUCE's X display the ICCCM and EWMH atoms that JUCE's window
// code names (WM_PROTOCOLS, WM_STATE, _NET_WM_WINDOW_TYPE, …) when the
// server has not got them yet, and has JUCE read its table of them again.
// JUCE looks them up once, when it opens its display, and only if they
// exist: a server without a window manager has none of them, and JUCE then
// sends 0 in their place (X_ChangeProperty when it creates a window,
// X_GetProperty whenever it asks whether a window is minimised), which is
// BadAtom. Call it before any window of ours goes on the display. Creating
// them is what Xlib's own XSetWMProtocols does. Message thread.
void createMissingWindowAtoms();

} // namespace juce
