#pragma once

// Small text, unit and scale helpers of the GUI.

#include <juce_gui_basics/juce_gui_basics.h>

// Approximately e to the power x, in single precision, by its Taylor series
// (arguments below 0 are brought into [0, 1) one step of 1 at a time, each
// step dividing by e). Used for animation constants. NaN gives NaN; results
// that leave the float range give 0 or infinity.
float expSeries (float x);

// The glyph of the editor's symbol font that stands for a unit ("dB", "Hz",
// "%", note signs, ...). Mode 1 and 2 pick two alternative glyph sets and fall
// back to the default set; a unit with no glyph is returned unchanged.
juce::String unitSymbolText (const juce::String& unit, int mode);

// Text whose bytes are Latin-1 characters (the parameter table's names),
// each byte one character; null gives the empty string.
juce::String latin1ToString (const char* text);

// The text between typographic double quotes.
juce::String curlyQuoted (const juce::String& text);

// Physical pixels per logical pixel of the component horizontally, including
// the scaling of its ancestors; 0 when the component is null, has no width,
// is on no display or has no window.
float effectivePixelScale (juce::Component* component);
