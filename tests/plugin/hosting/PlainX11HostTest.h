#pragma once

// The editor-hosting test runs its plain-X11-host cases in host processes of
// their own (this executable again): the environment variable tells such a
// process's main() to start only a virtual X server (no JUCE, no X error
// handler) and to register the one test it runs; its value names the case
// (see test_EditorsInAPlainX11Host.cpp).

inline constexpr const char* plainX11HostVariable = "OSTREL_EDITOR_HOSTING_PLAIN_X11_HOST";

void registerEditorsInAPlainX11HostTest (const char* scenario);
