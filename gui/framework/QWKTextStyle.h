#pragma once

// The style record that every text-drawing part of the editor passes
// around: a font role, its font at a size, colours and alignment.

#include "platform/gfx/Font.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace juce
{

// (four-character axis tag, value) pairs, such as { "wght", 400 }. Entries
// whose tag is not four characters (an empty one stands for "no axes")
// change nothing.
using QWKVariationCoordinates = std::vector<std::pair<std::string, float>>;

class QWKTextStyle
{
public:
    // Where a line of text sits in the width it is given.
    enum Alignment : std::int32_t
    {
        alignLeft = 0,
        alignCentre = 1,
        alignRight = 2
    };

    // Role 0, colour 0xff111111, centred, second colour 0xff111111, no
    // outline, size 24.
    QWKTextStyle();
    // With variation coordinates the role's typeface is cloned with them
    // for `font` (paragraphs use the role's own typeface).
    QWKTextStyle (std::int32_t typefaceId, std::uint32_t colour, std::int32_t alignment, std::uint32_t secondColour,
                  std::int32_t flags, float size, QWKVariationCoordinates variationCoordinates = {});

    std::int32_t typefaceId = 0; // QWKFontRole
    // The role's typeface at `size`: anti-aliased (grey-scale; the layer
    // has no LCD rendering), no hinting, subpixel positions.
    gfx::Font font;
    float size = 24.0f;                // pixels
    std::uint32_t colour = 0xff111111; // ARGB
    std::int32_t alignment = alignCentre; // an Alignment
    std::uint32_t secondColour = 0xff111111;
    // Text runs read it as the outline width in pixels (0: no outline).
    std::int32_t flags = 0;
    QWKVariationCoordinates variationCoordinates;
};

} // namespace juce
