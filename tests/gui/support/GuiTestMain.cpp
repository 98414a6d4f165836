// main() of the GUI test executables: a virtual X server when no display is
// given, X set up for JUCE's threads, a non-fatal X error handler (without a
// window manager some requests fail), and JUCE's GUI initialised.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        if (const char* d = std::getenv ("DISPLAY"); d != nullptr && d[0] != '\0') return;

        int fds[2];
        if (::pipe (fds) != 0) return;

        // -displayfd lets the server pick a free display number.
        const std::string fd = std::to_string (fds[1]);
        const char* argv[] = { "Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                               "1280x800x24", "-nolisten",  "tcp",      nullptr };
        if (::posix_spawnp (&pid, "Xvfb", nullptr, nullptr, const_cast<char**> (argv), environ) != 0) pid = 0;
        ::close (fds[1]);

        std::string number;
        char c;
        while (pid != 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (fds[0]);

        if (! number.empty()) ::setenv ("DISPLAY", (":" + number).c_str(), 1);
    }

    ~VirtualDisplay()
    {
        if (pid != 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

private:
    pid_t pid = 0;
};

int ignoreXError (Display*, XErrorEvent*) { return 0; }

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests (as the build does) needs no display.
    if (GTEST_FLAG_GET (list_tests)) return RUN_ALL_TESTS();

    VirtualDisplay display;
    XInitThreads();
    XSetErrorHandler (ignoreXError);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
