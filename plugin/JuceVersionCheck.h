#pragma once

// The units that compile JUCE's plug-in wrappers reach into their internals
// (and into JUCE's window system's): those ties hold for JUCE 7.0.5 only,
// and another version may break them without a compile error. The
// configuration refuses any other JUCE (cmake/OstrelJuce.cmake); this stops
// a unit whose include path was pointed at another one. Include it after
// JUCE's headers.

#ifndef JUCE_MAJOR_VERSION
    #error "include JUCE's headers before plugin/JuceVersionCheck.h"
#endif

static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "JUCE 7.0.5 exactly is required: check each tie listed in docs/developers.md, section \"Ties to "
               "JUCE's and Xlib's internals\", before building with another JUCE");
