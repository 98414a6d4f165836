#pragma once

// The VST3 and LV2 binaries' calls of glXMakeCurrent and glXSwapBuffers,
// JUCE's OpenGL context's among them: none reaches a drawable that is gone
// (openGLMayUseDrawable in gui/framework/QWKDisplayCheck.h says why and
// how it is known) or a display whose connection broke (displayLost in
// gui/framework/QWKDisplayLoss.h), and none holds JUCE's X display lock
// while GLX runs (DisplayLockGivenBack there; JUCE takes it around each
// call). A context made current while the connection broke is released
// again and refused: Mesa read the drawable's size from a reply that never
// came. Linked with --wrap=glXMakeCurrent and --wrap=glXSwapBuffers
// (cmake/OstrelPlugin.cmake).
//
// A host may destroy the window our editor is in before it detaches the
// editor, and a parent id that names no window leaves the editor's windows
// unmade. JUCE's render thread would go on making its context current on
// the window and swapping it until the editor goes, and its detach makes
// the context current once more to release it. Refused, JUCE's frame finds
// no current context and draws nothing; the release runs with none current,
// and destroying the context frees what it held. A refusal while the
// process ends tells the stop that the render thread has come
// (gui/framework/QWKRenderThreadStop.h).

// The binaries' calls of dlsym, JUCE's lookups of Xlib among them, go
// through --wrap=dlsym too: JUCE's display lock functions are looked up as
// ones that count how deep each thread holds the lock
// (displayLockFunctionFor in gui/framework/QWKDisplayLoss.h), so that
// DisplayLockGivenBack knows what to give back, with nothing of JUCE's
// written later under the threads that call through it.

// GLX's types as the C linkage sees them (Bool, GLXDrawable, GLXContext):
// GLX's header would come before JUCE's OpenGL header, which refuses that.
struct _XDisplay;
struct __GLXcontextRec;

extern "C"
{
// False, without asking GLX, for a context and a drawable that is gone;
// else glXMakeCurrent.
int __wrap_glXMakeCurrent (_XDisplay* display, unsigned long drawable, __GLXcontextRec* context);

// Nothing for a drawable known to be gone; else glXSwapBuffers.
void __wrap_glXSwapBuffers (_XDisplay* display, unsigned long drawable);

// dlsym, with JUCE's display lock functions counted.
void* __wrap_dlsym (void* library, const char* name);
void* __real_dlsym (void* library, const char* name);

// GLX's own (the linker's names for them under --wrap).
int __real_glXMakeCurrent (_XDisplay* display, unsigned long drawable, __GLXcontextRec* context);
void __real_glXSwapBuffers (_XDisplay* display, unsigned long drawable);
}
