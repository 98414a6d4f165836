#pragma once

// Glyph coverage masks, the fast way text reaches the pixels.
//
// Filling every glyph outline through Cairo for every draw costs several
// microseconds a glyph. A glyph drawn at a device size and a quarter-pixel
// offset always covers the same pixels, so its coverage is rendered once
// (from the same outline, by the same rasteriser) and kept; drawing a text
// then adds the glyphs' masks into one mask and paints through it once.
//
// The cache is shared by every thread (the message thread measures, the
// render thread draws) under one mutex; masks are immutable once made and
// handed out by shared pointer. It is bounded: past its budget it starts
// over empty.

#include "platform/gfx/Matrix.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Typeface.h"

#include <cstdint>
#include <memory>
#include <vector>

struct _cairo;

namespace gfx::detail
{

struct GlyphMask
{
    int left = 0, top = 0; // of the mask, from the glyph's whole-pixel device origin
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage; // width x height, rows packed
};

// The coverage of the glyph mapped by emToDevice (no translation) and
// moved by (subX / 4, subY / 4) of a pixel. An empty mask for a blank glyph.
std::shared_ptr<const GlyphMask> glyphMask (const Typeface& face, GlyphID glyph, const Matrix& emToDevice, int subX,
                                            int subY, bool antiAlias);

// Appends the outline, mapped by the matrix, to the context's path.
void appendOutline (_cairo* cr, const Path& outline, const Matrix& m);

// Masks kept, their bytes (for tests and benchmarks).
std::size_t glyphCacheCount();
void clearGlyphCache();

} // namespace gfx::detail
