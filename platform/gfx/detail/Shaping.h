#pragma once

// One stretch of text shaped by HarfBuzz (one font, one direction, one
// script, one language): what the shaper hands to run handlers and what the
// paragraph lays out. Glyphs come in HarfBuzz's output order, which is
// visual order (reversed for right-to-left); clusters are byte offsets in
// the whole text.

#include "platform/gfx/Font.h"
#include "platform/gfx/Shaper.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx::detail
{

struct ShapedRun
{
    Font font;
    std::uint8_t level = 0;
    std::size_t start = 0; // bytes [start, end) of the text
    std::size_t end = 0;
    std::vector<GlyphID> glyphs;
    std::vector<Point> advances;
    std::vector<Point> offsets;
    std::vector<std::uint32_t> clusters;
    Point advance;
};

ShapedRun shapeStretch (const char* utf8, std::size_t bytes, std::size_t start, std::size_t end, const Font& font,
                        std::uint8_t level, std::uint32_t script, const char* language, const Shaper::Feature* features,
                        std::size_t featureCount);

} // namespace gfx::detail
