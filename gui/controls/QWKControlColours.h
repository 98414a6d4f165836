#pragma once

// The colours every control kind derives from its parameter's row: one
// definition, so the byte rounding and the scheme choice cannot drift apart
// between the kinds.

#include "gui/framework/QWKColourScheme.h"
#include "params/ParameterDescriptor.h"

#include <cmath>
#include <cstdint>

namespace juce
{

// A colour channel 0..1 as a byte: at or below 0 (and NaN) gives 0, at or
// above 1 gives 255, else rounded.
inline std::uint32_t colourChannelByte (float c)
{
    if (! (c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return (std::uint32_t) std::lround (c * 255.0f);
}

// The row's accent as ARGB: its secondary colour in the second colour
// scheme (1), else its primary one.
inline std::uint32_t accentColour (const ParameterDescriptor& row, int colourScheme, std::uint32_t alpha = 0xff)
{
    const RgbColour& c = colourScheme == QWKColourScheme::dark ? row.secondaryColour : row.primaryColour;
    return (alpha << 24) | (colourChannelByte (c.red) << 16) | (colourChannelByte (c.green) << 8)
           | colourChannelByte (c.blue);
}

} // namespace juce
