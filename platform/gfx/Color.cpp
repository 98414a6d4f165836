/*
 * Converts colours between packed 8-bit, float and premultiplied form, with a single rounding rule
 * for each direction.
 */
#include "platform/gfx/Color.h"

#include <algorithm>
#include <cmath>

namespace gfx
{

std::uint8_t unitToByte (float v)
{
    // The negated test also catches NaN, which would pass a plain v <= 0 check and reach lround.
    if (! (v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t> (std::lround (v * 255.0f));
}

Color4f Color4f::fromColor (Color c)
{
    constexpr float k = 1.0f / 255.0f;
    return { static_cast<float> (colorR (c)) * k, static_cast<float> (colorG (c)) * k,
             static_cast<float> (colorB (c)) * k, static_cast<float> (colorA (c)) * k };
}

Color Color4f::toColor() const { return colorARGB (unitToByte (a), unitToByte (r), unitToByte (g), unitToByte (b)); }

namespace
{
unsigned mulDiv255 (unsigned v, unsigned a)
{
    // Exact rounding of v * a / 255 for v, a in 0..255.
    const unsigned t = v * a + 128u;
    // 255 at alpha 128: t is 32768, adding t >> 8 gives 32896, and the shift gives 128.
    return (t + (t >> 8)) >> 8;
}
} // namespace

std::uint32_t premultiply (Color c)
{
    const unsigned a = colorA (c);
    return colorARGB (a, mulDiv255 (colorR (c), a), mulDiv255 (colorG (c), a), mulDiv255 (colorB (c), a));
}

Color unpremultiply (std::uint32_t pixel)
{
    const unsigned a = colorA (pixel);
    if (a == 0) return 0;
    // A channel above its alpha is capped: 200 at alpha 100 gives 510, so 255.
    auto un = [a] (unsigned v) { return std::min (255u, (v * 255u + a / 2) / a); };
    return colorARGB (a, un (colorR (pixel)), un (colorG (pixel)), un (colorB (pixel)));
}

} // namespace gfx
