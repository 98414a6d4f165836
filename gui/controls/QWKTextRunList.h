#pragma once

// Draws a list of shaped text runs aligned in a rectangle: the value text
// of the number, sketch and slider controls.

#include "gui/framework/QWKTextRun.h"
#include "platform/gfx/Canvas.h"

namespace juce
{

// Nothing while the list is not ready. The union of the runs' bounds is
// placed in {x, y, width, height} at the given scale: horizontally by the
// list's alignment (1 left, 2 right, anything else centred), vertically
// always centred; a list alpha below 1 draws through a layer. The canvas
// is left as it was found.
void drawTextRunList (const QWKTextList& list, gfx::Canvas* canvas, float x, float y, float width, float height,
                      float scale);

// The rectangle in which drawTextRunList draws the runs' bounds (empty for
// a list that is not ready).
gfx::Rect textRunListBounds (const QWKTextList& list, float x, float y, float width, float height, float scale);

} // namespace juce
