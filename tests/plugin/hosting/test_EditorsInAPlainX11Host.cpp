// Our editors opened by a host that is not a JUCE application
// (PlainX11Host.h): an X window of its own, and Xlib's default error
// handler, so that an X error anywhere in the process ends it. Each case is
// such a host process (this executable again) on a virtual X server of its
// own, with or without a window manager, and with Mesa made to offer an
// older OpenGL than the editor needs (MESA_GL_VERSION_OVERRIDE). In each,
// every editor (both products, VST3 and LV2) opens in a host window at its
// size, shows its interface (or, below OpenGL 3.2, the notice that it
// cannot draw) and closes; the host must end normally.
//
// Without a window manager the server lacks the ICCCM atoms a manager
// would create (WM_PROTOCOLS, WM_STATE): JUCE's window code used them as 0
// and the host died of BadAtom. Below OpenGL 3.2 JUCE's render thread asked
// for a 3.2 context and the host died of GLXBadFBConfig.

#include "tests/gui/support/GuiDisplay.h"
#include "tests/plugin/hosting/HostedEditors.h"
#include "tests/plugin/hosting/PlainX11Host.h"
#include "tests/plugin/hosting/PlainX11HostTest.h"
#include "tests/plugin/hosting/ScreenPixels.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct PlainHostCase
{
    const char* name;
    bool windowManager;
    const char* openGLVersion; // MESA_GL_VERSION_OVERRIDE, or none
    bool notice;               // the editors show the notice instead of drawing
};

// clang-format off
const PlainHostCase plainHostCases[] = {
    { "Bare",             false, nullptr, false },
    { "BareOpenGL2_1",    false, "2.1",   true },
    { "BareOpenGL1_4",    false, "1.4",   true },
    { "BareOpenGL3_1",    false, "3.1",   true },
    { "Openbox",          true,  nullptr, false },
    { "OpenboxOpenGL2_1", true,  "2.1",   true },
};
// clang-format on

void PrintTo (const PlainHostCase& c, std::ostream* os) { *os << c.name; }

std::string scenarioOf (const PlainHostCase& c)
{
    return std::string (c.windowManager ? "openbox" : "bare") + (c.notice ? " notice" : " interface");
}

// The host process's one test.
class EditorsInAPlainX11Host : public ::testing::Test
{
public:
    EditorsInAPlainX11Host (bool windowManagerIn, bool noticeIn) : windowManager (windowManagerIn), notice (noticeIn) {}

    void TestBody() override
    {
        // Static: stopped at exit also when an X error ends the process
        // (Xlib's default handler calls exit(), which unwinds nothing).
        static std::optional<WindowManager> manager;
        if (windowManager)
        {
            manager.emplace();
            ASSERT_TRUE (manager->running()) << "openbox did not start";
        }
        // Xlib's default handler, read back by setting it again.
        const auto defaultHandler = XSetErrorHandler (nullptr);
        plain_x11_host::RunLoop loop;
        for (const auto& e : hosting_test::hostedEditors)
        {
            SCOPED_TRACE (std::string (e.plugin.product) + " " + e.plugin.format);
            plain_x11_host::HostWindow window (loop);
            std::string error;
            auto editor = std::string (e.plugin.format) == "VST3"
                              ? plain_x11_host::openVST3Editor (e.plugin.path, window, loop, error)
                              : plain_x11_host::openLV2Editor (e.plugin.path, e.plugin.lv2Uri, window, loop, error);
            ASSERT_NE (editor, nullptr) << error;
            EXPECT_TRUE (
                loop.runUntil ([&] { return window.width() == e.closedWidth && window.height() == 436; }, 10000))
                << window.width() << " x " << window.height();
            // The first frame comes late on a loaded machine.
            std::vector<std::uint32_t> pixels;
            const bool shown = loop.runUntil (
                [&] {
                    pixels = hosting_test::screenPixels (window.id());
                    return notice ? hosting_test::showsNotice (pixels) : hosting_test::showsInterface (pixels);
                },
                30000);
            EXPECT_TRUE (shown) << (notice ? "the notice did not show: " : "the interface did not draw: ")
                                << hosting_test::describePixels (pixels);
            EXPECT_EQ (XSetErrorHandler (nullptr), defaultHandler) << "the host's X error handler was replaced";
            editor.reset();
            loop.runFor (50);
        }
    }

private:
    const bool windowManager, notice;
};

} // namespace

void registerEditorsInAPlainX11HostTest (const char* scenario)
{
    const std::string s = scenario;
    const bool windowManager = s.find ("openbox") != std::string::npos;
    const bool notice = s.find ("notice") != std::string::npos;
    ::testing::RegisterTest ("EditorsInAPlainX11Host", "OpenShowAndClose", nullptr, nullptr, __FILE__, __LINE__,
                             [=]() -> ::testing::Test* { return new EditorsInAPlainX11Host (windowManager, notice); });
}

class PlainX11Host : public ::testing::TestWithParam<PlainHostCase>
{};

TEST_P (PlainX11Host, EveryEditorOpensAndTheHostSurvives)
{
    const auto& c = GetParam();
    // The X errors our editors keep from the host (which no longer end it)
    // are noted there: an editor living as it should causes none.
    const auto errorLog = std::filesystem::temp_directory_path()
                          / ("ostrel-plain-host-x-errors-" + std::to_string (::getpid()) + "-" + c.name + ".txt");
    std::filesystem::remove (errorLog);
    std::vector<std::string> added { std::string (plainX11HostVariable) + "=" + scenarioOf (c),
                                     "OSTREL_X_ERROR_LOG=" + errorLog.string() };
    if (c.openGLVersion != nullptr) added.push_back (std::string ("MESA_GL_VERSION_OVERRIDE=") + c.openGLVersion);
    const int status = hosting_test::runThisExecutable (
        "EditorsInAPlainX11Host.*", { plainX11HostVariable, "MESA_GL_VERSION_OVERRIDE", "OSTREL_X_ERROR_LOG" }, added);
    std::ifstream log (errorLog);
    std::stringstream kept;
    kept << log.rdbuf();
    std::filesystem::remove (errorLog);
    ASSERT_NE (status, -1) << "the host process did not start";
    ASSERT_FALSE (WIFSIGNALED (status)) << "the host died of signal " << WTERMSIG (status);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0)
        << "the host died of an X error or its checks failed (its output, with Xlib's message, is above)";
    EXPECT_EQ (kept.str(), "") << "the editors caused X errors";
}

INSTANTIATE_TEST_SUITE_P (Displays, PlainX11Host, ::testing::ValuesIn (plainHostCases),
                          [] (const ::testing::TestParamInfo<PlainHostCase>& p) { return p.param.name; });
