#pragma once

// Small helpers for pixel-probe tests of the drawing layer.

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace gfxtest
{

// A raster surface cleared to transparent.
inline std::shared_ptr<gfx::Surface> makeSurface (int w, int h)
{
    return gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (w, h));
}

struct Rgba
{
    int r, g, b, a;
};

// The premultiplied channels of a pixel.
inline Rgba premul (std::uint32_t px)
{
    return { static_cast<int> ((px >> 16) & 0xFF), static_cast<int> ((px >> 8) & 0xFF), static_cast<int> (px & 0xFF),
             static_cast<int> (px >> 24) };
}

inline int alphaAt (const gfx::Surface& s, int x, int y) { return premul (s.pixel (x, y)).a; }

// Largest difference of any channel of any pixel of two surfaces of a's size.
inline int maxPixelDifference (const gfx::Surface& a, const gfx::Surface& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max (worst, std::abs (static_cast<int> ((a.pixel (x, y) >> shift) & 0xFF)
                                                   - static_cast<int> ((b.pixel (x, y) >> shift) & 0xFF)));
    return worst;
}

// Sum of alpha / 255 over the whole surface.
inline long double totalCoverage (const gfx::Surface& s)
{
    long double sum = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            sum += static_cast<long double> (alphaAt (s, x, y)) / 255.0L;
    return sum;
}

// Standard normal cumulative distribution, long double.
inline long double phi (long double x) { return 0.5L * std::erfc (-x / std::sqrt (2.0L)); }

} // namespace gfxtest
