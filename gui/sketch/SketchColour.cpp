/*
 * Blends two colours through hue, saturation and lightness and packs colours into 32-bit pixels.
 * mixColoursHSL splits both ends with rgbToHsl, interpolates the parts and rebuilds the result
 * with hslToRgb. The functions share no state.
 */
#include "gui/sketch/SketchColour.h"

#include <algorithm>
#include <cmath>

SketchHSL rgbToHsl (float r, float g, float b)
{
    const float hi = std::max ({ r, g, b });
    const float lo = std::min ({ r, g, b });
    SketchHSL out;
    out.lightness = (hi + lo) * 0.5f;
    const float d = hi - lo;
    // Greys leave here with hue and saturation 0, before d serves as a divisor; a NaN spread
    // leaves too.
    if (! (d > 0.0f)) return out;

    out.saturation = out.lightness > 0.5f ? d / (2.0f - hi - lo) : d / (hi + lo);
    float h;
    // Red 1, green 0, blue 0.5 gives -0.5 + 6 = 5.5, so 330 degrees rather than -30.
    if (hi == r)
        h = (g - b) / d + (g < b ? 6.0f : 0.0f);
    else if (hi == g)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    out.hue = h * 60.0f;
    return out;
}

gfx::Color4f hslToRgb (float hue, float saturation, float lightness)
{
    const float c = saturation * (1.0f - std::fabs (2.0f * lightness - 1.0f));
    const float x = c * (1.0f - std::fabs (std::fmod (hue / 60.0f, 2.0f) - 1.0f));
    const float m = lightness - c * 0.5f;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (hue >= 0.0f && hue < 60.0f)
        r = c, g = x;
    else if (hue >= 60.0f && hue < 120.0f)
        r = x, g = c;
    else if (hue >= 120.0f && hue < 180.0f)
        g = c, b = x;
    else if (hue >= 180.0f && hue < 240.0f)
        g = x, b = c;
    else if (hue >= 240.0f && hue < 300.0f)
        r = x, b = c;
    else if (hue >= 300.0f && hue < 360.0f)
        r = c, b = x;
    else if (hue == 360.0f)
        r = c, g = x;
    return { r + m, g + m, b + m, 1.0f };
}

gfx::Color4f mixColoursHSL (float t, gfx::Color4f a, gfx::Color4f b)
{
    SketchHSL p = rgbToHsl (a.r, a.g, a.b);
    SketchHSL q = rgbToHsl (b.r, b.g, b.b);
    // A grey has no hue of its own: blending towards a colour only changes
    // its saturation and lightness.
    if (p.saturation == 0.0f) p.hue = q.hue;
    if (q.saturation == 0.0f) q.hue = p.hue;

    float hue;
    if (std::fabs (p.hue - q.hue) <= 180.0f)
        hue = p.hue + (q.hue - p.hue) * t;
    else
    {
        // The short way passes 0: lift the smaller hue by a turn.
        if (p.hue < q.hue)
            p.hue += 360.0f;
        else
            q.hue += 360.0f;
        // From 350 to 20 the end becomes 380; halfway is 365, wrapped to 5, because hslToRgb has
        // no sector above 360.
        hue = std::fmod (p.hue + (q.hue - p.hue) * t, 360.0f);
    }
    const float s = p.saturation + (q.saturation - p.saturation) * t;
    const float l = p.lightness + (q.lightness - p.lightness) * t;
    auto out = hslToRgb (hue, s, l);
    // hslToRgb returns alpha 1, so the blended alpha has to be set afterwards.
    out.a = a.a + (b.a - a.a) * t;
    return out;
}

std::uint32_t toARGB (gfx::Color4f c)
{
    // Widening to unsigned 32 bits before the shifts keeps an alpha of 128 or more out of a sign
    // bit.
    const auto byte = [] (float v) { return static_cast<std::uint32_t> (gfx::unitToByte (v)); };
    return (byte (c.a) << 24) | (byte (c.r) << 16) | (byte (c.g) << 8) | byte (c.b);
}
