#pragma once

// The plug-in binary's static objects go when the binary is unloaded, never
// when the process exits.
//
// exit() destroys every static object of every loaded binary, while threads
// the host does not stop first go on: its audio thread in a block of ours,
// the editor's render thread, JUCE's message thread. A host that exits with
// its audio running (its own quit path, Xlib's or GTK's handler when the
// display goes) had its audio thread run into the FFT plans exit() had just
// freed (SIGSEGV, 22 of 26 runs). The process's end reclaims their memory
// anyway; nothing of ours writes anything when it is destroyed.
//
// The VST3 and LV2 binaries are linked with --wrap=__cxa_atexit and
// --wrap=__cxa_finalize (cmake/OstrelPlugin.cmake). Every static object of
// the binary (ours and JUCE's, which is compiled into it) has its destructor
// registered through __cxa_atexit under the binary's own handle
// (__dso_handle): each such registration is replaced by one of a function
// here, at the same place in the C library's list, which runs the destructor
// only while the binary is being unloaded. An unload runs the binary's
// finalization, whose __cxa_finalize for that handle comes here first and
// marks it; exit() calls the same functions straight from its list, unmarked.
// A host has released every instance before it unloads a binary, so nothing
// runs in it then. Registrations under any other handle (another binary's,
// a key of our own) pass through unchanged.

extern "C"
{
// What the binary's calls of __cxa_atexit reach. The same contract.
int __wrap___cxa_atexit (void (*destructor) (void*), void* object, void* handle);
int __real___cxa_atexit (void (*destructor) (void*), void* object, void* handle);

// What the binary's calls of __cxa_finalize reach (its finalization at
// unload among them). The same contract.
void __wrap___cxa_finalize (void* handle);
void __real___cxa_finalize (void* handle);
}
