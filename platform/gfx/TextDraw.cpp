// Text on the canvas.
//
// The usual case - a filled paint drawn source-over, on a canvas that is
// only scaled and translated - goes through glyph coverage masks
// (detail/GlyphCache.h): each glyph's mask at its device size and
// quarter-pixel offset is added into one mask for the whole text, which the
// paint (colour or shader, colour filter, alpha) is painted through once.
//
// Everything else (strokes, mask and image filters, other blend modes,
// rotated or skewed canvases, huge glyphs) appends the glyph outlines to
// the renderer's path and gets exactly the treatment of any other shape.

#include "platform/gfx/CairoAccess.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/TextBlob.h"
#include "platform/gfx/detail/GlyphCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfx
{

namespace
{

// Glyphs larger than this on the device are drawn as outlines (their masks
// would take more memory than they save time).
constexpr float largestMaskedSize = 256.0f;

struct GlyphRef
{
    const Font* font;
    GlyphID glyph;
    Point at; // local coordinates of the glyph's origin
};

bool maskable (const Canvas& canvas, const Paint& paint, const std::vector<GlyphRef>& glyphs)
{
    if (paint.style() != Paint::Style::fill || paint.maskFilter() || paint.imageFilter()
        || paint.blendMode() != BlendMode::srcOver)
        return false;
    const Matrix m = canvas.localToDevice();
    if (! m.isScaleTranslate() || ! (m.sx > 0.0f) || ! (m.sy > 0.0f) || ! m.isFinite()) return false;
    for (const GlyphRef& g : glyphs)
        if (g.font->size() * std::max (m.sx, m.sy) * std::max (1.0f, std::fabs (g.font->scaleX())) > largestMaskedSize)
            return false;
    return true;
}

// Whole device pixel and quarter-pixel step of a coordinate.
void quantise (float v, bool subpixel, int& whole, int& quarter)
{
    if (! subpixel)
    {
        whole = static_cast<int> (std::floor (v + 0.5f));
        quarter = 0;
        return;
    }
    const float f = std::floor (v);
    whole = static_cast<int> (f);
    quarter = static_cast<int> (std::floor ((v - f) * 4.0f + 0.5f));
    if (quarter == 4) ++whole, quarter = 0;
}

void drawMasked (Canvas& canvas, const Paint& paint, const std::vector<GlyphRef>& glyphs)
{
    const Matrix m = canvas.localToDevice();
    const Matrix deviceScale = Matrix::scale (m.sx, m.sy);
    struct Placed
    {
        std::shared_ptr<const detail::GlyphMask> mask;
        int x, y;
    };
    std::vector<Placed> placed;
    placed.reserve (glyphs.size());
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const GlyphRef& g : glyphs)
    {
        const auto face = g.font->typefaceOrDefault();
        if (face == nullptr) continue;
        const Point device = m.map (g.at);
        if (! device.isFinite()) continue;
        int ix = 0, iy = 0, qx = 0, qy = 0;
        quantise (device.x, g.font->isSubpixel(), ix, qx);
        quantise (device.y, g.font->isSubpixel(), iy, qy);
        auto mask = detail::glyphMask (*face, g.glyph, deviceScale.preConcat (g.font->glyphMatrix()), qx, qy,
                                       g.font->edging() != FontEdging::alias);
        if (mask->width == 0) continue;
        const int x = ix + mask->left, y = iy + mask->top;
        if (placed.empty())
            left = x, top = y, right = x + mask->width, bottom = y + mask->height;
        else
        {
            left = std::min (left, x), top = std::min (top, y);
            right = std::max (right, x + mask->width), bottom = std::max (bottom, y + mask->height);
        }
        placed.push_back ({ std::move (mask), x, y });
    }
    if (placed.empty()) return;

    // Only the part the clip can show is assembled.
    const IRect clip = canvas.deviceClipBounds();
    const IRect area = IRect { left, top, right - left, bottom - top }.intersected (clip);
    if (area.isEmpty()) return;
    std::vector<std::uint8_t> coverage (static_cast<std::size_t> (area.width) * static_cast<std::size_t> (area.height));
    for (const Placed& p : placed)
    {
        const int x0 = std::max (p.x, area.x), x1 = std::min (p.x + p.mask->width, area.right());
        const int y0 = std::max (p.y, area.y), y1 = std::min (p.y + p.mask->height, area.bottom());
        for (int y = y0; y < y1; ++y)
        {
            const std::uint8_t* src = p.mask->coverage.data()
                                      + static_cast<std::size_t> (y - p.y) * static_cast<std::size_t> (p.mask->width)
                                      + static_cast<std::size_t> (x0 - p.x);
            std::uint8_t* dst = coverage.data()
                                + static_cast<std::size_t> (y - area.y) * static_cast<std::size_t> (area.width)
                                + static_cast<std::size_t> (x0 - area.x);
            for (int x = x0; x < x1; ++x, ++src, ++dst)
                *dst = static_cast<std::uint8_t> (std::min (255, *dst + *src));
        }
    }
    CanvasAccess::drawCoverage (canvas, paint, coverage.data(), area.width, area.height, area.width, area.x, area.y);
}

void drawOutlines (Canvas& canvas, const Paint& paint, const std::vector<GlyphRef>& glyphs, bool antiAlias)
{
    struct Placed
    {
        std::shared_ptr<const Path> outline;
        Matrix toLocal;
    };
    std::vector<Placed> placed;
    for (const GlyphRef& g : glyphs)
    {
        const auto face = g.font->typefaceOrDefault();
        if (face == nullptr) continue;
        auto outline = face->glyphPath (g.glyph);
        if (outline == nullptr || outline->isEmpty() || ! g.at.isFinite()) continue;
        placed.push_back (
            { std::move (outline), Matrix::translate (g.at.x, g.at.y).preConcat (g.font->glyphMatrix()) });
    }
    if (placed.empty()) return;
    Paint p = paint;
    p.setAntiAlias (antiAlias);
    CanvasAccess::drawOutline (canvas, p, [&placed] (cairo_t* cr) {
        for (const auto& g : placed)
            detail::appendOutline (cr, *g.outline, g.toLocal);
    });
}

void drawGlyphRefs (Canvas& canvas, const Paint& paint, const std::vector<GlyphRef>& glyphs)
{
    if (glyphs.empty()) return;
    if (maskable (canvas, paint, glyphs))
    {
        drawMasked (canvas, paint, glyphs);
        return;
    }
    // Outlines: one shape per kind of edging.
    std::vector<GlyphRef> smooth, hard;
    for (const GlyphRef& g : glyphs)
        (g.font->edging() != FontEdging::alias ? smooth : hard).push_back (g);
    drawOutlines (canvas, paint, smooth, true);
    drawOutlines (canvas, paint, hard, false);
}

} // namespace

void Canvas::drawGlyphs (int count, const GlyphID glyphs[], const Point positions[], Point origin, const Font& font,
                         const Paint& paint)
{
    if (glyphs == nullptr || positions == nullptr || count <= 0) return;
    std::vector<GlyphRef> refs;
    refs.reserve (static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        refs.push_back ({ &font, glyphs[i], origin + positions[i] });
    drawGlyphRefs (*this, paint, refs);
}

void Canvas::drawTextBlob (const TextBlob& blob, float x, float y, const Paint& paint)
{
    std::vector<GlyphRef> refs;
    for (const auto& run : blob.runs())
        for (std::size_t i = 0; i < run.glyphs.size(); ++i)
            refs.push_back ({ &run.font, run.glyphs[i], Point { x, y } + run.positions[i] });
    drawGlyphRefs (*this, paint, refs);
}

void Canvas::drawTextBlob (const std::shared_ptr<const TextBlob>& blob, float x, float y, const Paint& paint)
{
    if (blob != nullptr) drawTextBlob (*blob, x, y, paint);
}

void Canvas::drawSimpleText (const void* text, std::size_t byteLength, TextEncoding encoding, float x, float y,
                             const Font& font, const Paint& paint)
{
    const auto glyphs = font.textToGlyphs (text, byteLength, encoding);
    std::vector<Point> positions (glyphs.size());
    font.getPos (glyphs.data(), static_cast<int> (glyphs.size()), positions.data());
    drawGlyphs (static_cast<int> (glyphs.size()), glyphs.data(), positions.data(), { x, y }, font, paint);
}

void Canvas::drawString (const std::string& utf8, float x, float y, const Font& font, const Paint& paint)
{
    drawSimpleText (utf8.data(), utf8.size(), TextEncoding::utf8, x, y, font, paint);
}

} // namespace gfx
