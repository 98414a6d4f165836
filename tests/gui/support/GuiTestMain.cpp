// main() of the GUI test executables: a virtual X server when no display is
// given, X set up for JUCE's threads, a non-fatal X error handler (without a
// window manager some requests fail), and JUCE's GUI initialised.

#include "tests/gui/support/GuiDisplay.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests (as the build does) needs no display.
    if (GTEST_FLAG_GET (list_tests)) return RUN_ALL_TESTS();

    VirtualDisplay display;
    prepareXlibForJuce();

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
