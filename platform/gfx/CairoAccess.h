#pragma once

// The door for layers built on gfx that draw geometry gfx does not model,
// the text layer first of all: glyph outlines reach the canvas through
// drawOutline and get the whole paint treatment (colour or shader, colour
// filter, blend mode, blur mask filter, image filter, stroke or fill, the
// canvas's matrix and clip). Only such layers include this header; the rest
// of the program uses Canvas.

#include "platform/gfx/Canvas.h"

#include <cstdint>
#include <functional>

struct _cairo;

namespace gfx
{

struct CanvasAccess
{
    // appendOutline adds the outline to the Cairo context's current path in
    // the canvas's local coordinates (the context's matrix is set; it may
    // be called more than once per draw, and must append the same outline
    // each time). The paint's path effect is ignored.
    static void drawOutline (Canvas& canvas, const Paint& paint, const std::function<void (_cairo*)>& appendOutline);

    // Paints the paint's colour or shader (with its colour filter and
    // alpha) through an 8-bit coverage mask placed at whole device pixels:
    // mask pixel (0, 0) lands on device pixel (deviceX, deviceY). Respects
    // the clip. Only for fills without mask filter or image filter, blended
    // source-over; returns false (drawing nothing) for any other paint.
    static bool drawCoverage (Canvas& canvas, const Paint& paint, const std::uint8_t* coverage, int width, int height,
                              int rowBytes, int deviceX, int deviceY);

    // The Cairo context of the canvas, for queries (the current matrix).
    static _cairo* context (Canvas& canvas);
};

} // namespace gfx
