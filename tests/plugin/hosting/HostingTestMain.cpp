// main() of the hosting test: no X display. Loading a plug-in starts its
// JUCE, which connects to the X server in DISPLAY (":0.0" when DISPLAY is
// unset) and ends the process when that connection breaks, as it does when
// a shared virtual server goes away mid-run. Nothing here opens a window, so
// DISPLAY names a display no server offers: JUCE then runs without X.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::setenv ("DISPLAY", ":65500", 1);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
