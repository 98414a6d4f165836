// Text on the canvas: glyph outlines (in ems, kept by the typeface) are
// mapped by the font's glyph matrix and the glyph's position and appended
// to the renderer's path, so text gets exactly the paint treatment of any
// other shape. There is no glyph bitmap cache: outlines are cached per
// typeface and Cairo rasterises them with analytic coverage at whatever
// matrix the canvas has, which keeps rotated, scaled and fractional
// positions exact.

#include "gfx/CairoAccess.h"
#include "gfx/Canvas.h"
#include "gfx/Font.h"
#include "gfx/TextBlob.h"

#include <cairo.h>

#include <cstring>
#include <vector>

namespace gfx
{

namespace
{

struct PlacedGlyph
{
    std::shared_ptr<const Path> outline; // in ems
    Matrix toLocal;                      // ems -> canvas local coordinates
};

void appendGlyph (cairo_t* cr, const PlacedGlyph& g)
{
    const Matrix& m = g.toLocal;
    g.outline->visit ([&] (const PathSegment& s) {
        switch (s.verb)
        {
            case PathVerb::move:
            {
                const Point p = m.map (s.pts[0]);
                cairo_move_to (cr, p.x, p.y);
                break;
            }
            case PathVerb::line:
            {
                const Point p = m.map (s.pts[1]);
                cairo_line_to (cr, p.x, p.y);
                break;
            }
            case PathVerb::quad:
            case PathVerb::conic: // outlines from fonts have no conics; treat one as a quadratic
            {
                const Point p0 = m.map (s.pts[0]), p1 = m.map (s.pts[1]), p2 = m.map (s.pts[2]);
                const Point c1 = p0 + (p1 - p0) * (2.0f / 3.0f);
                const Point c2 = p2 + (p1 - p2) * (2.0f / 3.0f);
                cairo_curve_to (cr, c1.x, c1.y, c2.x, c2.y, p2.x, p2.y);
                break;
            }
            case PathVerb::cubic:
            {
                const Point p1 = m.map (s.pts[1]), p2 = m.map (s.pts[2]), p3 = m.map (s.pts[3]);
                cairo_curve_to (cr, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
                break;
            }
            case PathVerb::close: cairo_close_path (cr); break;
        }
    });
}

void drawPlaced (Canvas& canvas, const std::vector<PlacedGlyph>& placed, const Paint& paint, bool antiAlias)
{
    if (placed.empty()) return;
    Paint p = paint;
    p.setAntiAlias (antiAlias);
    CanvasAccess::drawOutline (canvas, p, [&placed] (cairo_t* cr) {
        for (const auto& g : placed)
            appendGlyph (cr, g);
    });
}

void placeRun (std::vector<PlacedGlyph>& placed, const Font& font, int count, const GlyphID glyphs[],
               const Point positions[], Point origin)
{
    const auto face = font.typefaceOrDefault();
    if (face == nullptr || glyphs == nullptr || positions == nullptr) return;
    const Matrix gm = font.glyphMatrix();
    for (int i = 0; i < count; ++i)
    {
        auto outline = face->glyphPath (glyphs[i]);
        if (outline == nullptr || outline->isEmpty()) continue;
        const Point at = origin + positions[i];
        if (! at.isFinite()) continue;
        placed.push_back ({ std::move (outline), Matrix::translate (at.x, at.y).preConcat (gm) });
    }
}

} // namespace

void Canvas::drawGlyphs (int count, const GlyphID glyphs[], const Point positions[], Point origin, const Font& font,
                         const Paint& paint)
{
    std::vector<PlacedGlyph> placed;
    placeRun (placed, font, count, glyphs, positions, origin);
    drawPlaced (*this, placed, paint, font.edging() != FontEdging::alias);
}

void Canvas::drawTextBlob (const TextBlob& blob, float x, float y, const Paint& paint)
{
    // Runs of different fonts may differ in edging; runs are drawn in
    // groups of equal anti-aliasing, each group as one shape.
    std::vector<PlacedGlyph> smooth, hard;
    for (const auto& run : blob.runs())
        placeRun (run.font.edging() != FontEdging::alias ? smooth : hard, run.font, static_cast<int> (run.glyphs.size()),
                  run.glyphs.data(), run.positions.data(), { x, y });
    drawPlaced (*this, smooth, paint, true);
    drawPlaced (*this, hard, paint, false);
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
