#pragma once

// The editor-hosting test runs one of its tests in a second process of
// itself, on an X server without GLX: the environment variable tells that
// process's main() to start such a server and to run only that test, which
// it registers then.

inline constexpr const char* withoutGLXVariable = "OSTREL_EDITOR_HOSTING_WITHOUT_GLX";

void registerEditorsWithoutGLXTest();
