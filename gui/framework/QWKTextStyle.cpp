/*
 * Builds the ready-to-use font that a text style carries from its role, size and variation
 * coordinates. The constructor passes these to makeStyleFont, which gets the typeface from the
 * shared role table. Changing a style's size or coordinates afterwards leaves its font as it was.
 */
#include "gui/framework/QWKTextStyle.h"

#include "gui/framework/QWKTypefaces.h"

namespace juce
{

namespace
{

gfx::Font makeStyleFont (std::int32_t role, float size, const QWKVariationCoordinates& coordinates)
{
    std::vector<gfx::VariationCoordinate> coords;
    // Tags that convert to zero are dropped; if none remain, getTypeface returns the role's shared
    // face.
    for (const auto& [tag, value] : coordinates)
        if (const std::uint32_t t = gfx::fourCharTag (tag); t != 0) coords.push_back ({ t, value });
    gfx::Font font (getTypeface (role, coords), size);
    font.setEdging (gfx::FontEdging::subpixelAntiAlias);
    font.setHinting (gfx::FontHinting::none);
    font.setSubpixel (true);
    return font;
}

} // namespace

QWKTextStyle::QWKTextStyle() : QWKTextStyle (0, 0xff111111, 1, 0xff111111, 0, 24.0f) {}

// The font reads the coordinates before they are moved into the last member, so
// variationCoordinates must stay declared after font.
QWKTextStyle::QWKTextStyle (std::int32_t typefaceIdIn, std::uint32_t colourIn, std::int32_t alignmentIn,
                            std::uint32_t secondColourIn, std::int32_t flagsIn, float sizeIn,
                            QWKVariationCoordinates coordinates)
    : typefaceId (typefaceIdIn), font (makeStyleFont (typefaceIdIn, sizeIn, coordinates)), size (sizeIn),
      colour (colourIn), alignment (alignmentIn), secondColour (secondColourIn), flags (flagsIn),
      variationCoordinates (std::move (coordinates))
{}

} // namespace juce
