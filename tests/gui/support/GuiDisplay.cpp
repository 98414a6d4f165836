#include "tests/gui/support/GuiDisplay.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

VirtualDisplay::VirtualDisplay()
{
    if (const char* d = std::getenv ("DISPLAY"); d != nullptr && d[0] != '\0') return;

    int fds[2];
    if (::pipe (fds) != 0) return;

    // -displayfd lets the server pick a free display number. The screen is
    // large enough for the biggest test window at scale 2. -terminate ends
    // the server when its last client goes, so a test process that dies
    // without running destructors leaves no server behind; and the server
    // gets none of our standard streams, which would otherwise keep the
    // test runner's pipes open after such a death.
    const std::string fd = std::to_string (fds[1]);
    const char* argv[] = { "Xvfb",         "-displayfd", fd.c_str(), "-screen",    "0",
                           "2048x1024x24", "-nolisten",  "tcp",      "-terminate", nullptr };
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    for (const int stream : { 0, 1, 2 })
        ::posix_spawn_file_actions_addopen (&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    ::posix_spawn_file_actions_addclose (&actions, fds[0]);
    if (::posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ) != 0) pid = 0;
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    std::string number;
    char c;
    while (pid != 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close (fds[0]);

    if (! number.empty()) ::setenv ("DISPLAY", (":" + number).c_str(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid != 0)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

namespace
{

int ignoreXError (Display*, XErrorEvent*) { return 0; }

} // namespace

void prepareXlibForJuce()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
}
