// main() of the hosted-editor test: a virtual X server of its own (the
// plug-ins open windows; without GLX in the second process one test starts,
// see EditorHostingWithoutGLX.h), Xlib set up for JUCE's threads, the
// preferences in a fresh folder (the editors read and repair them), JUCE's
// GUI. A plain-X11 host process (PlainX11HostTest.h) gets the server and the
// preferences only: no JUCE of its own and no X error handler.

#include "tests/gui/support/GuiDisplay.h"
#include "tests/plugin/hosting/EditorHostingWithoutGLX.h"
#include "tests/plugin/hosting/PlainX11HostTest.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (GTEST_FLAG_GET (list_tests)) return RUN_ALL_TESTS();
    namespace fs = std::filesystem;
    const auto folder = fs::temp_directory_path() / ("ostrel-editor-hosting-" + std::to_string (::getpid()));
    fs::create_directories (folder / "config");
    fs::create_directories (folder / "data");
    ::setenv ("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::unsetenv ("DISPLAY"); // never a shared server that may go away
    const bool withoutGLX = std::getenv (withoutGLXVariable) != nullptr;
    std::vector<std::string> serverOptions;
    if (withoutGLX)
    {
        serverOptions = { "-extension", "GLX" };
        registerEditorsWithoutGLXTest();
    }
    int result = 0;
    if (const char* scenario = std::getenv (plainX11HostVariable))
    {
        registerEditorsInAPlainX11HostTest (scenario);
        // Stopped at exit also when an X error ends the process through
        // Xlib's default handler (exit(), which unwinds nothing).
        static VirtualDisplay display;
        result = RUN_ALL_TESTS();
    }
    else
    {
        VirtualDisplay display (serverOptions);
        prepareXlibForJuce();
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    fs::remove_all (folder, ignored);
    return result;
}
