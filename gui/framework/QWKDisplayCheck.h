#pragma once

// What JUCE's X display must offer, and must keep to itself, before a
// window of ours goes on it: an X error that reaches the host's handler ends
// many hosts (Xlib's default handler exits the process), and JUCE installs a
// handler of its own only in a standalone application.

#include <juce_opengl/juce_opengl.h>

namespace juce
{

// Keeps every X error of JUCE's display connection from the process's X
// error handler, on whatever thread Xlib reads it (the message thread, the
// OpenGL render thread): Xlib asks a display's per-error hook
// (XESetWireToError) before it calls the handler, and on this display every
// hook says no. The host's handler (Xlib's default exits) would otherwise
// see each request of JUCE's window code or of the render thread that fails
// once the host has destroyed the window our editor is in (BadWindow on the
// next XQueryTree or XSendEvent, BadDrawable on the next MIT-SHM paint,
// GLXBadDrawable on the next swap), and every one made in a parent that is
// no window (BadWindow in X_CreateWindow). Nothing of ours needs those
// errors: the requests fail, JUCE checks what they return, and the editor
// goes when the host detaches it. The display's own connection only: the
// host's errors still reach the host. Does nothing without a display, and
// nothing the second time. Call it when the display is open, before any
// window of ours goes on it. Message thread.
void keepDisplayErrorsFromTheHost();

// Whether `window` names a window on JUCE's X display: false without a
// display, and for an id that is none there (a window of another display,
// one destroyed, a number made up). One round trip, its error kept from the
// host. Message thread.
bool isWindowOnDisplay (unsigned long window);

// Whether an OpenGL context may be made current on `drawable` of `display`
// (JUCE's), or swapped into. Mesa's software rasteriser asks the server for
// the size of the drawable it draws into and, when the drawable is gone,
// goes on with the sizes it never received (allocations of any size, a
// corrupted heap, seen at the next free): a window the host destroyed with
// its own, or one made in a parent that was no window, must not reach it.
// With `askServer` the server is asked first (one round trip: a
// make-current, once a frame); without, only what is known (a swap). Once
// found gone a drawable stays refused; None (releasing a context) is always
// allowed. Any thread.
bool openGLMayUseDrawable (void* display, unsigned long drawable, bool askServer);

// Whether JUCE's X display can give the OpenGL context JUCE's context will
// ask for: the extension, the framebuffer configuration JUCE picks (the
// format with the multisampling asked for, else without) and a context of
// the version made on it, created and destroyed here, their errors kept
// from the host (keepDisplayErrorsFromTheHost) and read back. JUCE's
// context takes all of this for granted: on a server without GLX it crashes
// its render thread, and below the version it sends a request that fails
// (GLXBadFBConfig). When this is false, nothing of OpenGL may be attached.
// The first time in a load, the context then runs on a window of its own
// what Mesa and its compiler run first in a process (compiling, a frame
// buffer), on a thread of ours: they register destructors of their own as
// they do, and must have before the stop of the render thread is
// registered (QWKRenderThreadStop.h). Message thread.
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
