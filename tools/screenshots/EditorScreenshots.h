#pragma once

// Pictures of a product's editor, so a person can look at it: the editor
// opened on the desktop (an X display: run it under a virtual server, see
// run.sh) at window sizes 100 % and 200 %, in the light and the dark scheme,
// with the advanced pane closed and open, each written as a PNG file
// <product>_<pane>_<scheme>@<scale>x.png into the output folder.
//
// The preferences, presets and support files of the run live in a temporary
// folder: the user's own settings are neither read nor changed.

#include "plugin/QWKAudioProcessor.h"

namespace screenshots
{

using EditorFactory = juce::AudioProcessorEditor* (*) (juce::QWKAudioProcessor&);

// Returns the process exit code: 0 when every picture was written.
int run (const juce::QWKProduct& product, EditorFactory makeEditor, int argc, char** argv);

} // namespace screenshots
