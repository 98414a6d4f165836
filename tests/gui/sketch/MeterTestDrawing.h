#pragma once

// Draws a sketch the way the sketch host does on the raster path (layers
// composited onto a canvas scaled to device pixels), without GL, and reads
// the picture back in layout units.

#include "platform/gfx/Surface.h"
#include "gui/sketch/MRVSketch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace meter_test
{

class Picture
{
public:
    explicit Picture (MRVSketch& sketchIn, float scaleIn = 1.0f) : sketch (sketchIn), scale (scaleIn)
    {
        const auto& b = sketch.spec->bounds;
        surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (
            static_cast<int> (std::ceil (b.width * scale)), static_cast<int> (std::ceil (b.height * scale))));
        surface->canvas()->scale (scale, scale);
    }

    // One frame: the texture cleared, the sketch drawn (repainting what is
    // dirty, or everything). Animating layers are repainted every frame, as
    // the host does.
    void draw (bool all = false)
    {
        sketch.forceAnimatingLayers();
        surface->canvas()->drawColor (gfx::colors::transparent, gfx::BlendMode::src);
        sketch.draw (surface->canvas(), all);
        surface->flush();
    }

    // Unpremultiplied colour of the device pixel under a layout point.
    gfx::Color at (float x, float y) const
    {
        return gfx::unpremultiply (
            surface->pixel (static_cast<int> (std::floor (x * scale)), static_cast<int> (std::floor (y * scale))));
    }
    unsigned alphaAt (float x, float y) const { return gfx::colorA (at (x, y)); }

    // The largest alpha among the device pixels within `pixels` of the one
    // under a layout point (for thin or anti-aliased lines).
    unsigned maxAlphaAround (float x, float y, int pixels = 1) const
    {
        const int cx = static_cast<int> (std::floor (x * scale)), cy = static_cast<int> (std::floor (y * scale));
        unsigned best = 0;
        for (int dy = -pixels; dy <= pixels; ++dy)
            for (int dx = -pixels; dx <= pixels; ++dx)
                best = std::max (best, (surface->pixel (cx + dx, cy + dy) >> 24) & 0xFFu);
        return best;
    }

    MRVSketch& sketch;
    const float scale;
    std::shared_ptr<gfx::Surface> surface;
};

// Channel distance of two colours (the largest of the four).
inline int colourDistance (gfx::Color a, gfx::Color b)
{
    const auto d = [] (unsigned x, unsigned y) { return std::abs (static_cast<int> (x) - static_cast<int> (y)); };
    return std::max ({ d (gfx::colorA (a), gfx::colorA (b)), d (gfx::colorR (a), gfx::colorR (b)),
                       d (gfx::colorG (a), gfx::colorG (b)), d (gfx::colorB (a), gfx::colorB (b)) });
}

} // namespace meter_test
