#pragma once

// The exit functions the graphics driver registers while the editor sets up
// OpenGL for the first time in the process, held back until the set-up has
// ended.
//
// exit() runs its list of functions newest first, and the stop that must
// come before the driver's destructors (QWKRenderThreadStop.h) can only be
// registered after them. The driver (Mesa, its shader compiler LLVM)
// registers destructors whenever a code path of its own first runs, and
// goes on using what they destroy: the display check runs those paths on a
// thread of ours (QWKDisplayCheck.cpp), and an exit() on another thread
// while it compiles would run their destructors before the stop, whose
// entry is older, and so before the stop waits for that thread (the render
// thread, which ran those paths before, met LLVM's objects so destroyed:
// SIGSEGV in its instruction selection in 16 of 40 hosts).
//
// While an object of this class lives, every library's calls of
// __cxa_atexit (atexit() in a library calls it too) reach a function here
// instead of the C library's: on a thread that holds back (holdBackHere)
// the registration is kept, and registered, in order, when the object ends,
// before the stop joins the list again; on any other thread it goes on to
// the C library at once, unchanged. The calls are redirected in each
// library's table of imported functions (its GOT entry for __cxa_atexit),
// restored as they were when the object ends. This binary's own calls
// (plugin/BinaryStatics.h) and the C library's are left alone.
//
// One at a time in a binary; the display check makes it on the message
// thread. A library loaded while it lives registers as usual.

namespace juce
{

class QWKExitFunctionsHeldBack
{
public:
    // Redirects the libraries' registrations; the calling thread holds back.
    QWKExitFunctionsHeldBack();
    // Restores them, then registers what was kept, in order.
    ~QWKExitFunctionsHeldBack();

    QWKExitFunctionsHeldBack (const QWKExitFunctionsHeldBack&) = delete;
    QWKExitFunctionsHeldBack& operator= (const QWKExitFunctionsHeldBack&) = delete;

    // The calling thread's registrations are held back while an object
    // lives (until it ends).
    static void holdBackHere() noexcept;

    // How many registrations were held back by the last object, for tests.
    static int heldBackLastTime() noexcept;
};

} // namespace juce
