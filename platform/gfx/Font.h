#pragma once

// A font: a typeface at a size, with the settings that decide how its glyphs
// are placed and drawn. A small value type.
//
// There is no hinting and positions are never snapped: every metric,
// advance and outline is the typeface's, scaled by the size (and by scaleX
// horizontally). The hinting, subpixel and edging settings are kept for the
// callers that set them; edging decides anti-aliasing (alias draws hard
// edges, the other two grey-scale coverage - this layer has no LCD
// rendering).
//
// A font without a typeface uses the system's default typeface (what a
// caller gets when a font file could not be loaded).
//
// Text given to these functions is measured without shaping: each code
// point maps to the typeface's nominal glyph (no kerning, no ligatures, no
// fallback fonts), and drawSimpleText on a canvas places exactly these
// glyphs at exactly these advances, so measureText and drawSimpleText
// always agree. Shaped text goes through gfx::Shaper.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Typeface.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace gfx
{

enum class TextEncoding
{
    utf8,
    utf16,
    utf32,
    glyphID
};

enum class FontEdging
{
    alias,
    antiAlias,
    subpixelAntiAlias
};

enum class FontHinting
{
    none,
    slight,
    normal,
    full
};

// Metrics at the font's size in pixels, y down: ascent and top are
// negative (above the baseline), descent and bottom positive.
struct FontMetrics
{
    float top = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    float bottom = 0.0f;
    float leading = 0.0f;
    float avgCharWidth = 0.0f;
    float xMin = 0.0f;
    float xMax = 0.0f;
    float xHeight = 0.0f;
    float capHeight = 0.0f;
    float underlineThickness = 0.0f;
    float underlinePosition = 0.0f;
};

class Font
{
public:
    Font() = default;
    explicit Font (std::shared_ptr<const Typeface> typeface, float size = 12.0f, float scaleX = 1.0f,
                   float skewX = 0.0f);

    // The typeface as set (may be null) and the one actually used.
    const std::shared_ptr<const Typeface>& typeface() const { return face; }
    std::shared_ptr<const Typeface> typefaceOrDefault() const;
    void setTypeface (std::shared_ptr<const Typeface> t) { face = std::move (t); }

    float size() const { return textSize; }
    // Negative and non-finite sizes are ignored.
    void setSize (float s);
    float scaleX() const { return xScale; }
    void setScaleX (float s) { xScale = s; }
    float skewX() const { return xSkew; }
    void setSkewX (float s) { xSkew = s; }

    FontEdging edging() const { return fontEdging; }
    void setEdging (FontEdging e) { fontEdging = e; }
    FontHinting hinting() const { return fontHinting; }
    void setHinting (FontHinting h) { fontHinting = h; }
    bool isSubpixel() const { return subpixel; }
    void setSubpixel (bool on) { subpixel = on; }
    bool isLinearMetrics() const { return linearMetrics; }
    void setLinearMetrics (bool on) { linearMetrics = on; }

    Font makeWithSize (float s) const;

    // Fills the metrics (when given) and returns the line spacing:
    // descent - ascent + leading.
    float getMetrics (FontMetrics* metrics) const;
    float getSpacing() const { return getMetrics (nullptr); }

    // The advance of the text (unshaped, see above); bounds, when asked,
    // receive the union of the glyphs' ink relative to the pen's start.
    float measureText (const void* text, std::size_t byteLength, TextEncoding encoding, Rect* bounds = nullptr) const;

    // Number of glyphs the text maps to (one per code point).
    int countText (const void* text, std::size_t byteLength, TextEncoding encoding) const;
    // Writes up to maxGlyphCount glyphs; returns how many the text has.
    int textToGlyphs (const void* text, std::size_t byteLength, TextEncoding encoding, GlyphID glyphs[],
                      int maxGlyphCount) const;
    std::vector<GlyphID> textToGlyphs (const void* text, std::size_t byteLength, TextEncoding encoding) const;
    GlyphID unicharToGlyph (Unichar c) const;

    // Advances (and ink bounds relative to each glyph's origin) at this size.
    void getWidths (const GlyphID glyphs[], int count, float widths[], Rect bounds[] = nullptr) const;
    // Pen positions of the glyphs set one after the other from the origin.
    void getPos (const GlyphID glyphs[], int count, Point positions[], Point origin = {}) const;
    Rect getBounds (GlyphID glyph) const;

    // The outline of one glyph at this size, origin at (0, 0). False (and
    // an empty path) for a glyph the typeface does not have.
    bool getPath (GlyphID glyph, Path* path) const;

    // Hands the outline of every glyph (null for a glyph without one) to
    // the procedure with the matrix that maps it from ems to this size;
    // the outline itself stays in ems. Callers append it with the matrix
    // and their own offset to build the outline of a whole text.
    using GlyphPathProc = void (*) (const Path* pathOrNull, const Matrix& matrix, void* context);
    void getPaths (const GlyphID glyphs[], int count, GlyphPathProc proc, void* context) const;

    // Ems to pixels: size * scaleX horizontally (with the skew), size vertically.
    Matrix glyphMatrix() const;

    friend bool operator== (const Font& a, const Font& b);

private:
    std::shared_ptr<const Typeface> face;
    float textSize = 12.0f;
    float xScale = 1.0f;
    float xSkew = 0.0f;
    FontEdging fontEdging = FontEdging::antiAlias;
    FontHinting fontHinting = FontHinting::normal;
    bool subpixel = false;
    bool linearMetrics = false;
};

} // namespace gfx
