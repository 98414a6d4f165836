#pragma once

// Keeps a plug-in binary mapped until every thread it started has left its
// code, and lets no thread of it be killed.
//
// A host frees our last instance and then unloads the binary (dlclose). The
// threads JUCE starts in it are detached, and JUCE reports one stopped from
// inside the thread, a few instructions before its thread function returns:
// the plug-ins' message thread, which both format wrappers start and stop,
// tells its owner it has ended and then still runs the end of JUCE's thread
// function in the binary. A host that unloads at that moment unmaps the code
// under the thread, and the process dies when the thread runs on (seen once
// in a few hundred load-process-unload runs under load; forced every time
// by holding the thread there in a debugger).
//
// The VST3 and LV2 binaries are linked with --wrap=pthread_create
// (cmake/OstrelPlugin.cmake), so every thread started from their code,
// JUCE's included, begins in this guard. Its first act is to hand the
// thread's record to a thread-local object with a destructor: the C runtime
// registers that destructor against this binary, and the dynamic loader
// leaves a binary mapped while such destructors are registered. The
// destructor runs when the thread ends, from the C library, after the
// thread's start function has returned or been left by pthread_exit or a
// cancel, so a dlclose that comes earlier leaves the binary in place (the
// next dlclose of the same binary unmaps it), and one that comes later
// unmaps it as usual. The same destructor removes the thread's record,
// however the thread ended. Threads that are joined (std::thread) are safe without it; they are
// started by the C++ library, not from our code, and pass by unguarded.
//
// JUCE stops some of its threads with a time limit and, when the limit
// passes, kills the thread (pthread_cancel): its timer thread, which every
// editor starts, is stopped with 4 s when the binary's last instance goes.
// On a machine busier than its cores can serve, a thread can go unrun for
// that long; the cancelled thread then unwinds through JUCE's catch-all
// around its run function, which ends the process ("FATAL: exception not
// rethrown"; seen twice in 134 editor cycles of 8 hosts at a load of 60 to
// 70), and a thread killed anywhere else would leave its locks held. The
// binaries are also linked with --wrap=pthread_cancel: a cancel from their
// code never cancels; it waits until the thread has ended, as the stop it
// ends would have done with no limit. (JUCE still
// logs "!! killing thread by force !!" before it asks: nothing is killed.)

#include <pthread.h>

extern "C"
{
// What the binary's calls of pthread_create reach: starts the thread in the
// guard, then in `routine`. The same contract as pthread_create.
int __wrap_pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                           void* argument);

// The C library's pthread_create (the linker's name for it under --wrap).
int __real_pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                           void* argument);

// What the binary's calls of pthread_cancel reach: waits until `thread`, if
// it was started through the guard, has ended, and returns 0. Cancels
// nothing. A thread asking this of itself gets EDEADLK at once.
int __wrap_pthread_cancel (pthread_t thread);
}

namespace thread_exit_guard
{
// Whether `thread` was started through the guard and has not ended yet.
// A thread's record goes when the thread ends, however it ends (returning,
// pthread_exit, a cancel from outside the binary): its id, which the C
// library hands to a later thread, then names nothing here.
bool isRecorded (pthread_t thread);
} // namespace thread_exit_guard
