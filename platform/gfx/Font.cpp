/*
 * Turns unshaped text into glyph ids, and glyph ids into advances, ink boxes and outlines at the
 * font's size. Text is decoded in one place, forEachUnit, so counting, mapping and measuring agree
 * on the number of glyphs. The typeface's figures are in ems; they are scaled here either directly
 * by size and scaleX or through glyphMatrix, which adds the skew. When even the default typeface
 * is null, glyph lookups give 0 and advances and boxes are empty.
 */
#include "platform/gfx/Font.h"

#include "platform/gfx/FontMgr.h"
#include "platform/gfx/detail/Utf.h"

#include <cmath>
#include <cstring>

namespace gfx
{

namespace
{

// Calls fn (code point) for each code point of the text; glyph ids are
// reported through glyphFn instead. Malformed input decodes to U+FFFD.
template <typename CodePointFn, typename GlyphFn>
void forEachUnit (const void* text, std::size_t byteLength, TextEncoding encoding, CodePointFn&& fn, GlyphFn&& glyphFn)
{
    if (text == nullptr || byteLength == 0) return;
    switch (encoding)
    {
        case TextEncoding::utf8:
        {
            // decodeUtf8 moves i past what it consumed, which is why the loop has no increment.
            const auto* bytes = static_cast<const unsigned char*> (text);
            for (std::size_t i = 0; i < byteLength;)
                fn (static_cast<Unichar> (detail::decodeUtf8 (bytes, byteLength, i)));
            break;
        }
        case TextEncoding::utf16:
        {
            // An odd last byte is ignored: 5 bytes hold 2 units.
            const std::size_t n = byteLength / 2;
            for (std::size_t i = 0; i < n; ++i)
            {
                std::uint16_t u = 0, next = 0;
                // Copied rather than read through a cast pointer, because the text may not be
                // aligned for 16-bit access.
                std::memcpy (&u, static_cast<const char*> (text) + 2 * i, 2);
                if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n)
                {
                    std::memcpy (&next, static_cast<const char*> (text) + 2 * (i + 1), 2);
                    if (next >= 0xDC00 && next <= 0xDFFF)
                    {
                        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                        fn (static_cast<Unichar> (0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00)));
                        // Steps over the low half; the loop's own increment steps over the high
                        // one.
                        ++i;
                        continue;
                    }
                }
                // A surrogate without its partner is replaced alone, and the unit after it is
                // decoded on its own.
                fn (u >= 0xD800 && u <= 0xDFFF ? static_cast<Unichar> (detail::replacementCharacter)
                                               : static_cast<Unichar> (u));
            }
            break;
        }
        case TextEncoding::utf32:
        {
            const std::size_t n = byteLength / 4;
            for (std::size_t i = 0; i < n; ++i)
            {
                std::uint32_t u = 0;
                std::memcpy (&u, static_cast<const char*> (text) + 4 * i, 4);
                fn (u > 0x10FFFF ? static_cast<Unichar> (detail::replacementCharacter) : static_cast<Unichar> (u));
            }
            break;
        }
        case TextEncoding::glyphID:
        {
            const std::size_t n = byteLength / 2;
            for (std::size_t i = 0; i < n; ++i)
            {
                GlyphID g = 0;
                std::memcpy (&g, static_cast<const char*> (text) + 2 * i, 2);
                // Ids are passed on as they are, without a character lookup in the typeface.
                glyphFn (g);
            }
            break;
        }
    }
}

} // namespace

Font::Font (std::shared_ptr<const Typeface> typeface, float size, float scaleX, float skewX)
    : face (std::move (typeface)), xScale (scaleX), xSkew (skewX)
{
    // Going through setSize means an invalid size leaves the member's default of 12.
    setSize (size);
}

void Font::setSize (float s)
{
    if (std::isfinite (s) && s >= 0.0f) textSize = s;
}

std::shared_ptr<const Typeface> Font::typefaceOrDefault() const
{
    if (face != nullptr) return face;
    // Looked up once, on the first use by a font without a typeface, and kept for the rest of the
    // process, even if the result is null.
    static const std::shared_ptr<const Typeface> fallback = FontMgr::refDefault()->legacyMakeTypeface (nullptr, {});
    return fallback;
}

// An invalid size gives a copy at the current size.
Font Font::makeWithSize (float s) const
{
    Font f = *this;
    f.setSize (s);
    return f;
}

// With size 20, scaleX 0.5 and skewX -0.25 the em point (1, -1) maps to x = 10 + 5 = 15, y = -20.
// The skew term does not include scaleX.
Matrix Font::glyphMatrix() const { return Matrix::makeAll (textSize * xScale, xSkew * textSize, 0, 0, textSize, 0); }

// Vertical figures scale with the size, horizontal ones also with scaleX. Ascent is negative, so
// subtracting it adds: ascent -18, descent 5 and leading 1 give a spacing of 24. Without a
// typeface everything is 0.
float Font::getMetrics (FontMetrics* metrics) const
{
    const auto t = typefaceOrDefault();
    FontMetrics m;
    if (t != nullptr)
    {
        const TypefaceMetrics& e = t->metrics();
        const float s = textSize, sx = textSize * xScale;
        m.top = e.top * s;
        m.ascent = e.ascent * s;
        m.descent = e.descent * s;
        m.bottom = e.bottom * s;
        m.leading = e.lineGap * s;
        m.avgCharWidth = e.avgCharWidth * sx;
        m.xMin = e.xMin * sx;
        m.xMax = e.xMax * sx;
        m.xHeight = e.xHeight * s;
        m.capHeight = e.capHeight * s;
        m.underlineThickness = e.underlineThickness * s;
        m.underlinePosition = e.underlinePosition * s;
    }
    if (metrics != nullptr) *metrics = m;
    return m.descent - m.ascent + m.leading;
}

std::vector<GlyphID> Font::textToGlyphs (const void* text, std::size_t byteLength, TextEncoding encoding) const
{
    std::vector<GlyphID> glyphs;
    const auto t = typefaceOrDefault();
    forEachUnit (
        text, byteLength, encoding, [&] (Unichar c) { glyphs.push_back (t != nullptr ? t->unicharToGlyph (c) : 0); },
        [&] (GlyphID g) { glyphs.push_back (g); });
    return glyphs;
}

int Font::countText (const void* text, std::size_t byteLength, TextEncoding encoding) const
{
    int n = 0;
    forEachUnit (
        text, byteLength, encoding, [&] (Unichar) { ++n; }, [&] (GlyphID) { ++n; });
    return n;
}

// The return value is the full count even when fewer were written, so a caller can pass null
// glyphs first to learn the size it needs.
int Font::textToGlyphs (const void* text, std::size_t byteLength, TextEncoding encoding, GlyphID glyphs[],
                        int maxGlyphCount) const
{
    const auto all = textToGlyphs (text, byteLength, encoding);
    if (glyphs != nullptr)
        for (int i = 0; i < maxGlyphCount && i < static_cast<int> (all.size()); ++i)
            glyphs[i] = all[static_cast<std::size_t> (i)];
    return static_cast<int> (all.size());
}

GlyphID Font::unicharToGlyph (Unichar c) const
{
    const auto t = typefaceOrDefault();
    return t != nullptr ? t->unicharToGlyph (c) : 0;
}

// Either output may be null and is then not computed. The skew affects the boxes, through the
// matrix, but not the advances.
void Font::getWidths (const GlyphID glyphs[], int count, float widths[], Rect bounds[]) const
{
    const auto t = typefaceOrDefault();
    const Matrix m = glyphMatrix();
    for (int i = 0; i < count; ++i)
    {
        if (widths != nullptr) widths[i] = t != nullptr ? t->glyphAdvance (glyphs[i]) * textSize * xScale : 0.0f;
        if (bounds != nullptr) bounds[i] = t != nullptr ? m.mapRect (t->glyphBounds (glyphs[i])) : Rect {};
    }
}

void Font::getPos (const GlyphID glyphs[], int count, Point positions[], Point origin) const
{
    const auto t = typefaceOrDefault();
    float x = origin.x;
    for (int i = 0; i < count; ++i)
    {
        // Stored before the advance is added, so the position after the last glyph is not
        // reported; y stays that of the origin.
        positions[i] = { x, origin.y };
        if (t != nullptr) x += t->glyphAdvance (glyphs[i]) * textSize * xScale;
    }
}

Rect Font::getBounds (GlyphID glyph) const
{
    Rect r;
    getWidths (&glyph, 1, nullptr, &r);
    return r;
}

float Font::measureText (const void* text, std::size_t byteLength, TextEncoding encoding, Rect* bounds) const
{
    const auto glyphs = textToGlyphs (text, byteLength, encoding);
    const int n = static_cast<int> (glyphs.size());
    std::vector<float> widths (glyphs.size());
    // Left empty when no bounds are wanted, so getWidths skips the box work.
    std::vector<Rect> ink (bounds != nullptr ? glyphs.size() : 0);
    getWidths (glyphs.data(), n, widths.data(), bounds != nullptr ? ink.data() : nullptr);
    float x = 0.0f;
    Rect total;
    for (int i = 0; i < n; ++i)
    {
        // Boxes come relative to each glyph's own origin and are moved to the pen before joining.
        // With advances 10 and 12 the second box moves by 10 and the result is 22.
        if (bounds != nullptr) total = total.joined (ink[static_cast<std::size_t> (i)].offset (x, 0));
        x += widths[static_cast<std::size_t> (i)];
    }
    if (bounds != nullptr) *bounds = total;
    return x;
}

bool Font::getPath (GlyphID glyph, Path* path) const
{
    if (path == nullptr) return false;
    // Cleared before any lookup, so a false return leaves no old outline behind.
    path->reset();
    const auto t = typefaceOrDefault();
    const auto outline = t != nullptr ? t->glyphPath (glyph) : nullptr;
    if (outline == nullptr) return false;
    *path = outline->transformed (glyphMatrix());
    return true;
}

void Font::getPaths (const GlyphID glyphs[], int count, GlyphPathProc proc, void* context) const
{
    if (proc == nullptr) return;
    const auto t = typefaceOrDefault();
    const Matrix m = glyphMatrix();
    for (int i = 0; i < count; ++i)
    {
        const auto outline = t != nullptr ? t->glyphPath (glyphs[i]) : nullptr;
        // Called once per id, with null for a missing or empty outline, so the procedure can keep
        // count of the glyph it is at. The outline is held here only during the call.
        proc (outline != nullptr && ! outline->isEmpty() ? outline.get() : nullptr, m, context);
    }
}

bool operator== (const Font& a, const Font& b)
{
    // Typefaces compare by pointer: two loaded separately from one file differ, and a font with no
    // typeface differs from one given the default explicitly.
    return a.face == b.face && a.textSize == b.textSize && a.xScale == b.xScale && a.xSkew == b.xSkew
           && a.fontEdging == b.fontEdging && a.fontHinting == b.fontHinting && a.subpixel == b.subpixel
           && a.linearMetrics == b.linearMetrics;
}

} // namespace gfx
