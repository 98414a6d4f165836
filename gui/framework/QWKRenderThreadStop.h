#pragma once

// JUCE's render thread and the end of the process.
//
// A host that calls exit() while an editor of ours is open (its X display
// went away, its user quit without closing the editor) runs the static
// destructors of every library it loaded while JUCE's render thread is in a
// frame or about to start one. The binary's own are left alone then
// (plugin/BinaryStatics.h), but Mesa's and its compiler's are not: a frame
// that went on would meet them destroyed. So the render thread stops first.
// It is stopped by being kept: asked for one more frame, it stays at the
// frame's start (stayForGood) until the process is gone, holding none of
// our locks. A frame that finds no context to draw with (the display lost,
// the window gone) goes back to waiting instead, and nothing asks it again.
//
// An exit() on the process's main thread (the hosts' GUI thread, where they
// make our editors) runs the stop before anything else, as a thread-exit
// destructor of that thread; this keeps the binary loaded for the rest of
// the process (QWKRenderThreadStop.cpp says why that is sound). An exit()
// elsewhere runs it from exit()'s list of functions, which runs the newest
// entry first. Mesa and its compiler add entries of their own whenever a
// code path of theirs first runs: the display check runs the editor's
// first ones on a thread of ours while the editor sets up OpenGL
// (QWKDisplayCheck.cpp), the entries they register held back until the
// set-up has ended (QWKExitFunctionsHeldBack.h); the stop joins the list
// again after every frame (and as a set-up begins, goes on and ends, when
// an editor attaches its context, or a render thread makes its own), the
// entry it replaces going, so that it runs before everything registered up
// to then. It is registered under keys of the binary's own, which unloading
// the binary finalizes: nothing of it is left behind a load.
//
// The stop first waits for every set-up of OpenGL in progress to end (the
// driver loaded, the check's context made, the first code paths run), on
// whatever thread: what a set-up goes on doing with the driver must not meet
// the driver's destructors. A set-up asked for once the stop has run does
// nothing.

namespace juce
{

class QWKFrameRenderer;

// Message thread: a renderer's context is attached (the first of a load
// arms the stop), or is about to be detached or was (nothing if it was not
// registered).
void renderingStarts (QWKFrameRenderer& renderer);
void renderingEnds (QWKFrameRenderer& renderer);

// A set-up of OpenGL on the calling thread (the display check's): the stop
// waits, at exit, until it has ended. Begins only while the process is not
// ending (false: nothing of OpenGL may be set up; graphicsSetUpEnds is not
// called then). Arms the stop, which then runs before everything registered
// so far; graphicsSetUpGoesOn arms it again (after the driver's libraries
// were loaded, say), and says whether the process is ending (the set-up
// should end at once). graphicsSetUpEnds arms it again, last. Any thread.
bool graphicsSetUpBegins();
bool graphicsSetUpGoesOn();
void graphicsSetUpEnds();

// A set-up of OpenGL for the object's scope: false when it did not begin.
class GraphicsSetUp
{
public:
    GraphicsSetUp() : began (graphicsSetUpBegins()) {}
    ~GraphicsSetUp()
    {
        if (began) graphicsSetUpEnds();
    }
    GraphicsSetUp (const GraphicsSetUp&) = delete;
    GraphicsSetUp& operator= (const GraphicsSetUp&) = delete;

    explicit operator bool() const noexcept { return began; }
    // graphicsSetUpGoesOn.
    bool goesOn() const { return began && graphicsSetUpGoesOn(); }

private:
    const bool began;
};

// Render thread, once its context is made (each time it is): marks the
// thread as a render thread of ours, and arms the stop again.
void renderThreadStarts();

// Render thread, at the end of each of our frame callbacks: arms the stop
// again.
void frameEnds();

// Whether the calling thread is JUCE's render thread: one that marked
// itself, or, before that, the thread JUCE names "OpenGL Renderer".
bool isRenderThread() noexcept;

// Whether every render thread that marked itself carried JUCE's name (the
// stop and the display's loss find a thread that has not marked itself yet
// by it). True before any did. Any thread.
bool renderThreadsCarryJuceName() noexcept;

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
