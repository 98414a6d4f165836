#pragma once

// Image filters work on a finished picture: the content of a layer when it
// is restored, or a single draw that carries one in its paint. Sigmas and
// offsets are in the drawing's own units and follow the canvas matrix.
// Immutable and shared; a filter may take another filter's result as its
// input (null input: the picture itself).

#include "platform/gfx/Color.h"
#include "platform/gfx/Shader.h"

#include <memory>

namespace gfx
{

class ImageFilter
{
public:
    enum class Kind
    {
        blur,
        dropShadow
    };

    // Gaussian blur with separate sigmas per axis. The tile mode says what
    // lies beyond the picture's edges: clamp repeats the edge pixels, decal
    // is transparent. Both sigmas not above 0 give a filter that passes the
    // picture through.
    static std::shared_ptr<const ImageFilter> makeBlur (float sigmaX, float sigmaY, TileMode mode,
                                                        std::shared_ptr<const ImageFilter> input = nullptr);

    // The picture over its own shadow: the picture's alpha, blurred, offset
    // by (dx, dy) and tinted with the colour.
    static std::shared_ptr<const ImageFilter> makeDropShadow (float dx, float dy, float sigmaX, float sigmaY,
                                                              Color color,
                                                              std::shared_ptr<const ImageFilter> input = nullptr);

    Kind kind() const { return filterKind; }
    float sigmaX() const { return sx; }
    float sigmaY() const { return sy; }
    float dx() const { return offsetX; }
    float dy() const { return offsetY; }
    Color color() const { return shadowColor; }
    TileMode tileMode() const { return tile; }
    const std::shared_ptr<const ImageFilter>& input() const { return inputFilter; }

private:
    ImageFilter() = default;
    Kind filterKind = Kind::blur;
    float sx = 0, sy = 0, offsetX = 0, offsetY = 0;
    Color shadowColor = 0;
    TileMode tile = TileMode::decal;
    std::shared_ptr<const ImageFilter> inputFilter;
};

} // namespace gfx
