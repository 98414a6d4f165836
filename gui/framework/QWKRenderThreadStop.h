#pragma once

// JUCE's render thread and the end of the process.
//
// A host that calls exit() while an editor of ours is open (its X display
// went away, its user quit without closing the editor) runs the static
// destructors of every binary it loaded, ours among them, while JUCE's
// render thread is in a frame or about to start one: frames went on using
// the glyph cache and JUCE's record of the current context after exit()
// had destroyed them (SIGSEGV). So the render thread stops first. exit()
// runs the exiting thread's thread-local destructors before any static
// one, and the process's main thread (the hosts' GUI thread, on which they
// make our editors) gets one that stops it. The render thread is stopped by
// being kept: asked for one more frame, it stays at the frame's start
// (stayForGood) until the process is gone, holding none of our locks. A
// frame that finds no context to draw with (the display lost, the window
// gone) goes back to waiting instead, and nothing asks it again. Exiting on
// another thread stops it among the static destructors, after every one
// made before the first editor.
//
// A thread-local destructor of the binary would keep the binary loaded
// until the thread ends (the C library counts them), and the main thread
// never does: the destructor is the C++ runtime's __cxa_finalize for a
// handle of our own, under which the stop is registered (__cxa_atexit).
// Unloading the binary finalizes that handle first, so the destructor
// finds nothing of ours left to call.

namespace juce
{

class QWKFrameRenderer;

// Message thread: a renderer's context is attached (the first arms the
// stop), or is about to be detached or was (nothing if it was not
// registered).
void renderingStarts (QWKFrameRenderer& renderer);
void renderingEnds (QWKFrameRenderer& renderer);

// Whether the process is ending (the stop has begun). Any thread.
bool processEnding() noexcept;

// Render thread, at the start of each of our frame callbacks: returns
// unless the process is ending, and then never.
void stayIfProcessEnding();

// Render thread: a frame found no context to draw with (a make-current
// refused). Counted while the process is ending.
void frameRefused() noexcept;

// The calling render thread stays here until the process is gone.
[[noreturn]] void stayForGood();

} // namespace juce
