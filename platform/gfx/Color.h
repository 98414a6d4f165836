#pragma once

// Colours.
//
// Color is an unpremultiplied 32-bit value 0xAARRGGBB, the form the whole
// editor uses (palette entries, drawing-description numbers). Color4f is the
// same in four floats 0..1. Pixels in memory are a different thing: see
// ImageInfo.h for the byte order of surfaces.

#include <cstdint>

namespace gfx
{

using Color = std::uint32_t;

constexpr Color colorARGB (unsigned a, unsigned r, unsigned g, unsigned b)
{
    return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

constexpr unsigned colorA (Color c) { return (c >> 24) & 0xFFu; }
constexpr unsigned colorR (Color c) { return (c >> 16) & 0xFFu; }
constexpr unsigned colorG (Color c) { return (c >> 8) & 0xFFu; }
constexpr unsigned colorB (Color c) { return c & 0xFFu; }

constexpr Color withAlpha (Color c, unsigned a) { return (c & 0x00FFFFFFu) | ((a & 0xFFu) << 24); }

namespace colors
{
constexpr Color transparent = 0x00000000u;
constexpr Color black = 0xFF000000u;
constexpr Color white = 0xFFFFFFFFu;
} // namespace colors

// Converts a float 0..1 to a byte: values at or below 0 give 0, at or above
// 1 give 255, others are rounded to nearest (NaN gives 0).
std::uint8_t unitToByte (float v);

struct Color4f
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    static Color4f fromColor (Color c);

    // Each channel through unitToByte.
    Color toColor() const;

    friend constexpr bool operator== (const Color4f& x, const Color4f& y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};

// Premultiplied 8-bit pixel value in the native 0xAARRGGBB word (see
// ImageInfo.h): every colour channel is multiplied by alpha / 255 and rounded.
std::uint32_t premultiply (Color c);
// The inverse, rounded; a pixel of alpha 0 gives transparent black.
Color unpremultiply (std::uint32_t pixel);

} // namespace gfx
