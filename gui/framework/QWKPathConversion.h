#pragma once

// JUCE paths (the widgets' hit shapes and handle outlines) into gfx paths
// for drawing.

#include "platform/gfx/Path.h"

#include <juce_graphics/juce_graphics.h>

// Moves, lines, quadratics, cubics and closes, in order; the fill rule
// follows the JUCE path's (non-zero winding or even-odd).
gfx::Path toSkPath (const juce::Path& path);
