#pragma once

// Colour arithmetic of the meter views: hue, saturation and lightness
// conversions and the hue-aware blend that the level meter uses to move
// from its empty colour to its full colour and on to the clip colour.
//
// Colours are unpremultiplied floats 0..1 (gfx::Color4f); hues are degrees.

#include "platform/gfx/Color.h"

#include <cstdint>

struct SketchHSL
{
    float hue = 0.0f; // degrees, 0 .. 360
    float saturation = 0.0f;
    float lightness = 0.0f;
};

// The usual conversion; a grey has hue 0 and saturation 0.
SketchHSL rgbToHsl (float r, float g, float b);

// The six-sector formula: chroma c = s (1 - |2l - 1|), second component
// x = c (1 - |(h / 60 mod 2) - 1|), offset l - c / 2. A hue of exactly 360
// falls in the first sector; any hue outside [0, 360] (NaN included) gives
// the grey l - c / 2. Alpha is 1.
gfx::Color4f hslToRgb (float hue, float saturation, float lightness);

// The blend at t (0 gives a, 1 gives b) in hue, saturation and lightness:
// a colour without saturation takes the other's hue, the hue goes the short
// way round the circle, saturation, lightness and alpha are linear.
gfx::Color4f mixColoursHSL (float t, gfx::Color4f a, gfx::Color4f b);

// 0xAARRGGBB with every channel times 255 rounded to nearest (clamped to
// 0..255, NaN as 0).
std::uint32_t toARGB (gfx::Color4f c);
