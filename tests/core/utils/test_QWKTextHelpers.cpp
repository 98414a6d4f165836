#include "core/utils/QWKTextHelpers.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

juce::String glyph (juce::juce_wchar c) { return juce::String::charToString (c); }

TEST (ExpSeries, ValuesOfTheSystem)
{
    EXPECT_EQ (expSeries (0.0f), 1.0f);
    EXPECT_EQ (expSeries (-5.0f), 0.0067379479f);
    EXPECT_NEAR (expSeries (1.0f), 2.718282f, 1e-6f);
}

// Against e^x in long double. Each step below 0 divides by the float value
// of e, so the error grows a little with every unit below 0.
TEST (ExpSeries, FollowsTheExponential)
{
    for (float x = -30.0f; x <= 80.0f; x += 0.37f)
    {
        const long double reference = std::exp (static_cast<long double> (x));
        const long double tolerance = 1e-6L * (2.0L + std::fabs (x));
        EXPECT_NEAR (expSeries (x) / reference, 1.0L, tolerance) << "x = " << x;
    }
}

// Arguments the series cannot settle on must still end, NaN in giving NaN out.
TEST (ExpSeries, EndsOnEveryArgument)
{
    const float inf = std::numeric_limits<float>::infinity();

    EXPECT_TRUE (std::isnan (expSeries (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (expSeries (-inf), 0.0f);
    EXPECT_EQ (expSeries (-1e30f), 0.0f);
    EXPECT_EQ (expSeries (-1e7f), 0.0f);
    EXPECT_EQ (expSeries (-150.0f), 0.0f);
    EXPECT_EQ (expSeries (100.0f), inf);
    EXPECT_EQ (expSeries (1e30f), inf);
    EXPECT_EQ (expSeries (inf), inf);
}

TEST (UnitSymbolText, Glyphs)
{
    struct Case
    {
        const char* unit;
        int mode;
        juce::String expected;
    };

    const Case cases[] = {
        { "Hz", 0, glyph (0xE802) },
        { "Hz", 1, glyph (0xEB02) },
        { "Hz", 2, glyph (0xEC02) },
        { "dB/Oct", 0, glyph (0xE800) },
        { "dB/Oct", 2, glyph (0xEC00) },
        { "ms", 1, glyph (0xEB06) },
        { "kHz", 7, glyph (0xE801) }, // other modes use the default list
        { "BPM", 1, glyph (0xE808) }, // not in mode 1: the default list
        { "x", 2, glyph (0xE809) },
        { "#", 0, glyph (0x266F) },
        { "b", 0, glyph (0x266D) },
        { "b", 1, glyph (0x266D) },
        { "bb", 0, "bb" }, // begins with an entry: unchanged
        { "HZ", 0, "HZ" }, // case differs: unchanged
        { "db", 1, "db" },
        { "", 0, "" },
        { "semitones", 2, "semitones" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (unitSymbolText (c.unit, c.mode), c.expected) << c.unit << " mode " << c.mode;
}

TEST (CurlyQuoted, Quotes)
{
    EXPECT_EQ (curlyQuoted (""), glyph (0x201C) + glyph (0x201D));
    EXPECT_EQ (curlyQuoted (juce::String::fromUTF8 ("Rødovre")), juce::String::fromUTF8 ("\xE2\x80\x9CR\xC3\xB8"
                                                                                         "dovre\xE2\x80\x9D"));
}

bool haveDisplay = false;

TEST (EffectivePixelScale, WithoutWindowIsZero)
{
    EXPECT_EQ (effectivePixelScale (nullptr), 0.0f);

    juce::Component offScreen;
    offScreen.setSize (200, 100);
    EXPECT_EQ (effectivePixelScale (&offScreen), 0.0f);
}

// A top-level window on a display whose scale is s, holding a child that its
// own transform scales by t: the child covers ceil(width * t * s) physical
// pixels.
TEST (EffectivePixelScale, OnScreen)
{
    if (! haveDisplay) GTEST_SKIP() << "no X display could be started";

    struct Case
    {
        float displayScale;
        int childWidth;
        float childScale;
        float expected;
    };

    const Case cases[] = {
        { 2.0f, 200, 1.0f, 2.0f },       { 1.0f, 200, 1.0f, 1.0f },
        { 1.0f, 100, 1.5f, 1.5f },       { 1.0f, 3, 1.25f, 4.0f / 3.0f }, // 3.75 pixels round up to 4
        { 2.0f, 3, 1.25f, 8.0f / 3.0f },                                  // 7.5 pixels round up to 8
    };

    for (const auto& c : cases)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (c.displayScale);
        ASSERT_FLOAT_EQ (static_cast<float> (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale),
                         c.displayScale);

        juce::Component window, child;
        window.setBounds (10, 10, 400, 300);
        window.addAndMakeVisible (child);
        child.setBounds (0, 0, c.childWidth, 20);
        child.setTransform (juce::AffineTransform::scale (c.childScale));

        window.addToDesktop (0);
        ASSERT_NE (window.getPeer(), nullptr);

        EXPECT_FLOAT_EQ (effectivePixelScale (&child), c.expected)
            << "display " << c.displayScale << ", child " << c.childWidth << " x " << c.childScale;

        child.setSize (0, 20);
        EXPECT_EQ (effectivePixelScale (&child), 0.0f) << "a child without width";

        window.removeFromDesktop();
    }

    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

// A virtual X server of our own for the windows of the tests (an inherited
// display may be another test's server, gone when that test ends).
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        int fds[2];
        if (::pipe (fds) != 0) return;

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

private:
    pid_t pid = 0;
};

// Without a window manager some requests fail; that must not end the test.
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
    haveDisplay = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();

    return RUN_ALL_TESTS();
}
