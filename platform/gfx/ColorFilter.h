#pragma once

// Colour filters map every source colour to another before it is blended:
// the paint's colour, each sample of a shader or an image, or every pixel of
// a restored layer. They work on unpremultiplied colours. Immutable and
// shared.

#include "platform/gfx/Color.h"

#include <array>
#include <cstdint>
#include <memory>

namespace gfx
{

class ColorFilter
{
public:
    virtual ~ColorFilter() = default;

    // The same 256-entry table applied to each of the four 8-bit channels.
    static std::shared_ptr<const ColorFilter> makeTable (const std::array<std::uint8_t, 256>& table);

    // A 4 x 5 matrix, row major (rows R, G, B, A; columns R, G, B, A, 1) on
    // channels 0..1; the last column is the translation, also in 0..1.
    // Results are clamped to 0..1.
    static std::shared_ptr<const ColorFilter> makeMatrix (const std::array<float, 20>& rowMajor);

    // outer after inner: c -> outer (inner (c)). A null operand is skipped.
    static std::shared_ptr<const ColorFilter> makeComposed (std::shared_ptr<const ColorFilter> outer,
                                                            std::shared_ptr<const ColorFilter> inner);

    // One unpremultiplied colour.
    virtual Color4f filter (Color4f c) const = 0;

    // Convenience: an 8-bit unpremultiplied colour through the filter.
    Color filterColor (Color c) const;

    // In place over premultiplied pixels held as native 0xAARRGGBB words,
    // the layer's pixel form (see ImageInfo.h): a row of `count`, or an area
    // of `height` rows `rowPixels` apart.
    void filterPremultipliedPixels (std::uint32_t* pixels, int count) const;
    void filterPremultipliedPixels (std::uint32_t* pixels, int width, int height, int rowPixels) const;
};

} // namespace gfx
