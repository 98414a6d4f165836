#pragma once

// A typeface: one face of a font file at one point of its variation space.
//
// Typefaces are immutable and shared (std::shared_ptr<const Typeface>): the
// message thread shapes and measures with the same object the render thread
// draws with. Everything a typeface answers is computed from the font with
// HarfBuzz at one fixed internal scale (there is no hinting, so metrics and
// outlines scale linearly with the size); glyph outlines are made once per
// glyph and kept.
//
// Variation: makeClone() gives a typeface at other axis coordinates. An
// axis the font has is applied to the font itself (advances, outlines,
// metrics follow the font's variation tables). A width axis ('wdth') that
// the font lacks becomes a synthetic horizontal scale of value / 100 applied
// to advances, outlines and positioning, so a role asked for at width 60
// really is 60 % as wide. Other axes the font lacks are ignored.
//
// Units: everything here is in ems (1.0 = the font size), y pointing down
// (negative is above the baseline), like the rest of the drawing layer.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct hb_font_t;

namespace gfx
{

using GlyphID = std::uint16_t;
using Unichar = std::int32_t; // a Unicode code point

constexpr std::uint32_t fourCharTag (char a, char b, char c, char d)
{
    return (static_cast<std::uint32_t> (static_cast<unsigned char> (a)) << 24)
           | (static_cast<std::uint32_t> (static_cast<unsigned char> (b)) << 16)
           | (static_cast<std::uint32_t> (static_cast<unsigned char> (c)) << 8)
           | static_cast<std::uint32_t> (static_cast<unsigned char> (d));
}
// "wght" -> tag; anything that is not exactly four characters gives 0.
std::uint32_t fourCharTag (const std::string& text);
std::string tagToString (std::uint32_t tag);

struct VariationCoordinate
{
    std::uint32_t axis = 0;
    float value = 0.0f;
};

struct VariationAxis
{
    std::uint32_t tag = 0;
    float minimum = 0.0f;
    float defaultValue = 0.0f;
    float maximum = 0.0f;
    bool hidden = false;
};

// Weight 100..900 (400 normal, 700 bold), width 1..9 (5 normal), slant.
struct FontStyle
{
    enum class Slant
    {
        upright,
        italic,
        oblique
    };

    int weight = 400;
    int width = 5;
    Slant slant = Slant::upright;

    constexpr FontStyle() = default;
    constexpr FontStyle (int w, int wd, Slant s) : weight (w), width (wd), slant (s) {}
    static constexpr FontStyle normal() { return {}; }
    static constexpr FontStyle bold() { return { 700, 5, Slant::upright }; }
    static constexpr FontStyle italic() { return { 400, 5, Slant::italic }; }

    friend constexpr bool operator== (const FontStyle& a, const FontStyle& b)
    {
        return a.weight == b.weight && a.width == b.width && a.slant == b.slant;
    }
};

// The font's vertical metrics in ems, y down (ascent negative).
struct TypefaceMetrics
{
    float ascent = 0.0f;    // typographic ascender (negative)
    float descent = 0.0f;   // typographic descender (positive)
    float lineGap = 0.0f;   // extra space between lines
    float capHeight = 0.0f; // height of flat capitals (positive), OS/2
    float xHeight = 0.0f;   // height of flat lower-case letters (positive)
    float top = 0.0f;       // highest point of any glyph (negative), head table
    float bottom = 0.0f;    // lowest point of any glyph (positive)
    float xMin = 0.0f;      // leftmost and rightmost ink of any glyph
    float xMax = 0.0f;
    float avgCharWidth = 0.0f;
    float underlinePosition = 0.0f; // below the baseline (positive)
    float underlineThickness = 0.0f;
};

class Typeface
{
public:
    ~Typeface();
    Typeface (const Typeface&) = delete;
    Typeface& operator= (const Typeface&) = delete;

    // Null when the file cannot be read or is not a font with glyphs. The
    // file is mapped, not copied.
    static std::shared_ptr<const Typeface> makeFromFile (const std::string& path, int faceIndex = 0);
    // Uses the bytes where they are, without a copy: they must stay valid
    // and unchanged while any typeface made from them (clones included)
    // lives. Embedded resources are static, so they qualify.
    static std::shared_ptr<const Typeface> makeFromMemory (const void* data, std::size_t size, int faceIndex = 0);
    // Takes its own copy of the bytes.
    static std::shared_ptr<const Typeface> makeFromBytes (std::vector<unsigned char> bytes, int faceIndex = 0);

    // The same face at other coordinates. Coordinates not given keep this
    // typeface's values; values beyond an axis's range are limited to it.
    // The clone shares the font data.
    std::shared_ptr<const Typeface> makeClone (const std::vector<VariationCoordinate>& coordinates) const;

    // Unique for the process; clones get their own.
    std::uint32_t uniqueID() const { return id; }
    // Typographic family name from the name table ("Inter").
    const std::string& familyName() const;
    FontStyle fontStyle() const { return style; }
    int unitsPerEm() const;
    int countGlyphs() const;
    int faceIndex() const;
    // Whether both are the same face of the same font data (coordinates may differ).
    bool sameFace (const Typeface& other) const { return shared == other.shared; }

    std::vector<VariationAxis> variationAxes() const;
    // One entry per axis of the font, with the value in use, then 'wdth'
    // when it is synthetic.
    std::vector<VariationCoordinate> variationCoordinates() const;
    // The synthetic horizontal scale (1 unless a missing 'wdth' was asked for).
    float syntheticWidth() const { return synthX; }

    // 0 (.notdef) when the font has no glyph for the code point.
    GlyphID unicharToGlyph (Unichar c) const;
    bool hasGlyph (Unichar c) const { return unicharToGlyph (c) != 0; }

    // Horizontal advance in ems (synthetic width applied).
    float glyphAdvance (GlyphID glyph) const;
    // The box of the outline's points in ems, control points included, so
    // it holds all the ink (empty for a glyph without outline).
    Rect glyphBounds (GlyphID glyph) const;
    // The outline in ems at the origin, y down; made once and kept. Null
    // for a glyph id beyond the font; an empty path for a blank glyph.
    std::shared_ptr<const Path> glyphPath (GlyphID glyph) const;

    const TypefaceMetrics& metrics() const { return fontMetrics; }

    // HarfBuzz's font for shaping: immutable, em = emScale units in y and
    // emScale * syntheticWidth() in x.
    static constexpr int emScale = 1 << 16;
    hb_font_t* harfBuzzFont() const { return font; }
    // Held while shaping with this typeface's font data and while making
    // outlines from it. HarfBuzz fills its per-face caches (shape plans,
    // table accelerators) on first use; serialising those first uses per
    // face keeps every write to them ordered before any other thread's
    // read, which ThreadSanitizer can then see too.
    std::mutex& harfBuzzMutex() const;

private:
    struct Shared;
    Typeface (std::shared_ptr<Shared> data, std::vector<VariationCoordinate> coordinates);
    static std::shared_ptr<const Typeface> fromShared (std::shared_ptr<Shared> data);
    void readMetrics();

    std::shared_ptr<Shared> shared;
    std::vector<VariationCoordinate> coords; // as applied (clamped), font axes only
    float synthX = 1.0f;
    float synthWidthValue = 100.0f;
    bool hasSyntheticWidth = false;
    hb_font_t* font = nullptr;
    std::uint32_t id = 0;
    FontStyle style;
    TypefaceMetrics fontMetrics;

    // Glyph outlines made so far. Guarded because the message thread (glyph
    // paths of shaped text) and the render thread (drawing) both fill it.
    mutable std::mutex pathMutex;
    mutable std::unordered_map<GlyphID, std::shared_ptr<const Path>> paths;
};

} // namespace gfx
