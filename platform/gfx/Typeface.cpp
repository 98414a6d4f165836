// Typefaces on HarfBuzz: the font data is one hb_face shared by all clones;
// every typeface has its own immutable hb_font carrying its variation
// coordinates and, for a synthetic width, a horizontal scale that differs
// from the vertical one. HarfBuzz then applies the synthetic width to
// advances, positioning and outlines alike.

#include "platform/gfx/Typeface.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace gfx
{

std::uint32_t fourCharTag (const std::string& text)
{
    // The 0 for a wrong length names no axis: makeClone skips coordinates that carry it.
    if (text.size() != 4) return 0;
    return fourCharTag (text[0], text[1], text[2], text[3]);
}

std::string tagToString (std::uint32_t tag)
{
    std::string s (4, ' ');
    // The first character sits in the highest byte: 0x77676874 gives 'w' (0x77), 'g', 'h', 't'.
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t> (i)] = static_cast<char> ((tag >> (24 - 8 * i)) & 0xFF);
    return s;
}

namespace
{

constexpr std::uint32_t tagWght = fourCharTag ('w', 'g', 'h', 't');
constexpr std::uint32_t tagWdth = fourCharTag ('w', 'd', 't', 'h');
constexpr std::uint32_t tagSlnt = fourCharTag ('s', 'l', 'n', 't');
constexpr std::uint32_t tagItal = fourCharTag ('i', 't', 'a', 'l');

// Each constructed typeface takes the next number, clones included, so two variations of one font
// have different ids.
std::atomic<std::uint32_t> nextTypefaceID { 1 };

// Big-endian reads from a font table (0 past its end).
struct TableReader
{
    // A reference owned by this reader and released in its destructor, which is why copying is
    // disabled. data points into it and must not be used after the reader is gone.
    hb_blob_t* blob = nullptr;
    const unsigned char* data = nullptr;
    unsigned length = 0;

    TableReader (hb_face_t* face, std::uint32_t tag) : blob (hb_face_reference_table (face, tag))
    {
        data = reinterpret_cast<const unsigned char*> (hb_blob_get_data (blob, &length));
    }
    ~TableReader() { hb_blob_destroy (blob); }
    TableReader (const TableReader&) = delete;
    TableReader& operator= (const TableReader&) = delete;

    unsigned u16 (unsigned offset) const
    {
        if (data == nullptr || offset + 2 > length) return 0;
        return (static_cast<unsigned> (data[offset]) << 8) | data[offset + 1];
    }
    // The step through 16 bits restores the sign: 0xFF38 reads as -200, not 65336.
    int s16 (unsigned offset) const { return static_cast<std::int16_t> (static_cast<std::uint16_t> (u16 (offset))); }
    // Asked before a group of fields is read, so that the zeros of a truncated table are not taken
    // for real values.
    bool has (unsigned bytes) const { return data != nullptr && length >= bytes; }
};

// Outline collection through HarfBuzz's draw callbacks: font units of the
// typeface's hb_font (x already carries the synthetic width), y up.
struct OutlineSink
{
    Path path;
    float scale = 1.0f;
    // Turns HarfBuzz's upward y into the downward y of Path. With a scale of 0.001 the point (500,
    // 700) becomes (0.5, -0.7).
    Point at (float x, float y) const { return { x * scale, -y * scale }; }
};

// In this and the following callbacks, data is the OutlineSink that glyphPath hands to
// hb_font_get_glyph_shape.
void sinkMove (hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    auto* s = static_cast<OutlineSink*> (data);
    s->path.moveTo (s->at (x, y));
}
void sinkLine (hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    auto* s = static_cast<OutlineSink*> (data);
    s->path.lineTo (s->at (x, y));
}
void sinkQuad (hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*)
{
    auto* s = static_cast<OutlineSink*> (data);
    s->path.quadTo (s->at (cx, cy), s->at (x, y));
}
void sinkCubic (hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
                float y, void*)
{
    auto* s = static_cast<OutlineSink*> (data);
    s->path.cubicTo (s->at (c1x, c1y), s->at (c2x, c2y), s->at (x, y));
}
void sinkClose (hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*)
{
    static_cast<OutlineSink*> (data)->path.close();
}

// One set of callbacks for the process, immutable, so any thread may use it.
hb_draw_funcs_t* outlineFuncs()
{
    // The language runs this initialiser once even when several threads arrive together.
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func (f, sinkMove, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func (f, sinkLine, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func (f, sinkQuad, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func (f, sinkCubic, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func (f, sinkClose, nullptr, nullptr);
        hb_draw_funcs_make_immutable (f);
        return f;
    }();
    return funcs;
}

std::string readName (hb_face_t* face, hb_ot_name_id_t nameId)
{
    unsigned length = 0;
    // HB_LANGUAGE_INVALID asks for the English name (or the first there is).
    length = hb_ot_name_get_utf8 (face, nameId, HB_LANGUAGE_INVALID, &length, nullptr);
    if (length == 0) return {};
    std::string s (length + 1, '\0');
    // Going in, size counts the terminating zero; coming out, it does not. A five-letter name
    // needs a buffer of 6 and reports 5, so the resize below cuts off the zero.
    unsigned size = length + 1;
    hb_ot_name_get_utf8 (face, nameId, HB_LANGUAGE_INVALID, &size, s.data());
    s.resize (size);
    return s;
}

int widthClassFromPercent (float percent)
{
    // The usWidthClass steps of the OS/2 table.
    static constexpr float steps[] = { 50.0f, 62.5f, 75.0f, 87.5f, 100.0f, 112.5f, 125.0f, 150.0f, 200.0f };
    int best = 5;
    float bestDistance = 1e9f;
    for (int i = 0; i < 9; ++i)
        if (const float d = std::fabs (steps[i] - percent); d < bestDistance) bestDistance = d, best = i + 1;
    return best;
}

} // namespace

// What all clones of a font have in common. Each typeface holds it through a shared_ptr, so it
// lives until the last clone is gone.
struct Typeface::Shared
{
    std::mutex mutex; // see harfBuzzMutex()
    std::vector<unsigned char> ownedBytes;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    int index = 0;
    int upem = 1000;
    int glyphCount = 0;
    std::string family;
    std::vector<VariationAxis> axes;
    FontStyle baseStyle;

    // ownedBytes is destroyed after this body, so the bytes outlast the blob that points at them.
    // A load that failed early arrives here with null handles, which HarfBuzz's destroy functions
    // accept.
    ~Shared()
    {
        hb_face_destroy (face);
        hb_blob_destroy (blob);
    }

    const VariationAxis* axis (std::uint32_t tag) const
    {
        for (const auto& a : axes)
            if (a.tag == tag) return &a;
        return nullptr;
    }
};

// Takes a Shared with blob and index set and fills in the rest. Each early return drops the last
// reference to it, so its destructor releases whatever was opened.
std::shared_ptr<const Typeface> Typeface::fromShared (std::shared_ptr<Shared> data)
{
    if (data->blob == nullptr || hb_blob_get_length (data->blob) == 0) return nullptr;
    // Checked beforehand because hb_face_create reports no error for a bad index; it would just
    // give an empty face.
    if (data->index < 0 || static_cast<unsigned> (data->index) >= hb_face_count (data->blob)) return nullptr;

    data->face = hb_face_create (data->blob, static_cast<unsigned> (data->index));
    data->glyphCount = static_cast<int> (hb_face_get_glyph_count (data->face));
    if (data->glyphCount <= 0) return nullptr;
    data->upem = static_cast<int> (hb_face_get_upem (data->face));

    // The typographic family is preferred because the older family name may include a weight or
    // width.
    data->family = readName (data->face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (data->family.empty()) data->family = readName (data->face, HB_OT_NAME_ID_FONT_FAMILY);

    unsigned axisCount = hb_ot_var_get_axis_count (data->face);
    std::vector<hb_ot_var_axis_info_t> infos (axisCount);
    // axisCount is the capacity on the way in and the number of entries written on the way out.
    hb_ot_var_get_axis_infos (data->face, 0, &axisCount, infos.data());
    for (unsigned i = 0; i < axisCount; ++i)
        data->axes.push_back ({ infos[i].tag, infos[i].min_value, infos[i].default_value, infos[i].max_value,
                                (infos[i].flags & HB_OT_VAR_AXIS_FLAG_HIDDEN) != 0 });

    const TableReader os2 (data->face, fourCharTag ('O', 'S', '/', '2'));
    // 64 bytes reach just past the selection flags, the last field read here, at offset 62.
    if (os2.has (64))
    {
        data->baseStyle.weight = static_cast<int> (os2.u16 (4));
        data->baseStyle.width = static_cast<int> (os2.u16 (6));
        const unsigned selection = os2.u16 (62);
        // Bit 0 marks italic and bit 9 oblique; a font with both counts as italic.
        if (selection & 1u)
            data->baseStyle.slant = FontStyle::Slant::italic;
        else if (selection & (1u << 9))
            data->baseStyle.slant = FontStyle::Slant::oblique;
    }
    // Also covers fonts without a usable OS/2 table: regular weight, normal width.
    if (data->baseStyle.weight <= 0) data->baseStyle.weight = 400;
    if (data->baseStyle.width < 1 || data->baseStyle.width > 9) data->baseStyle.width = 5;

    // The default instance: every axis at its default.
    std::vector<VariationCoordinate> defaults;
    for (const auto& a : data->axes)
        defaults.push_back ({ a.tag, a.defaultValue });
    return std::shared_ptr<const Typeface> (new Typeface (std::move (data), std::move (defaults)));
}

std::shared_ptr<const Typeface> Typeface::makeFromFile (const std::string& path, int index)
{
    auto data = std::make_shared<Shared>();
    // Null when the file can't be read, which fromShared turns into a null typeface.
    data->blob = hb_blob_create_from_file_or_fail (path.c_str());
    data->index = index;
    return fromShared (std::move (data));
}

std::shared_ptr<const Typeface> Typeface::makeFromMemory (const void* bytes, std::size_t size, int index)
{
    if (bytes == nullptr || size == 0 || size > 0x7FFFFFFFu) return nullptr;
    auto data = std::make_shared<Shared>();
    // The bytes are neither copied nor released here, so the caller must keep them alive and
    // unchanged for as long as this typeface or a clone of it exists.
    data->blob = hb_blob_create_or_fail (static_cast<const char*> (bytes), static_cast<unsigned> (size),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    data->index = index;
    return fromShared (std::move (data));
}

std::shared_ptr<const Typeface> Typeface::makeFromBytes (std::vector<unsigned char> bytes, int index)
{
    if (bytes.empty() || bytes.size() > 0x7FFFFFFFu) return nullptr;
    auto data = std::make_shared<Shared>();
    // Moved into Shared before the blob is made, so that the blob points at memory with the same
    // lifetime as the font data.
    data->ownedBytes = std::move (bytes);
    data->blob = hb_blob_create_or_fail (reinterpret_cast<const char*> (data->ownedBytes.data()),
                                         static_cast<unsigned> (data->ownedBytes.size()), HB_MEMORY_MODE_READONLY,
                                         nullptr, nullptr);
    data->index = index;
    return fromShared (std::move (data));
}

Typeface::Typeface (std::shared_ptr<Shared> data, std::vector<VariationCoordinate> coordinates)
    : shared (std::move (data)), id (nextTypefaceID.fetch_add (1))
{
    // Keep font axes (clamped) in the font's axis order; a missing 'wdth'
    // becomes the synthetic width.
    std::vector<hb_variation_t> variations;
    for (const auto& a : shared->axes)
    {
        float v = a.defaultValue;
        // With a range of 100 to 900, a request for 1000 becomes 900. An axis that isn't
        // mentioned, or has a value that isn't finite, stays at its default; if an axis is listed
        // twice, the last finite value wins. Coordinates for axes the font lacks never get into
        // coords.
        for (const auto& c : coordinates)
            if (c.axis == a.tag && std::isfinite (c.value)) v = std::clamp (c.value, a.minimum, a.maximum);
        coords.push_back ({ a.tag, v });
        variations.push_back ({ a.tag, v });
    }
    if (shared->axis (tagWdth) == nullptr)
        for (const auto& c : coordinates)
            if (c.axis == tagWdth && std::isfinite (c.value) && c.value > 0.0f)
            {
                // A width of 80 gives a synthX of 0.8. A real width axis rules this branch out, so
                // the width is not applied twice.
                synthWidthValue = std::clamp (c.value, 1.0f, 1000.0f);
                synthX = synthWidthValue / 100.0f;
                hasSyntheticWidth = true;
            }

    font = hb_font_create (shared->face);
    // Only the horizontal scale carries the synthetic width. Values read from this font are
    // divided by the plain emScale later, which leaves the width in them.
    hb_font_set_scale (font, static_cast<int> (std::lround (static_cast<double> (emScale) * synthX)), emScale);
    if (! variations.empty())
        hb_font_set_variations (font, variations.data(), static_cast<unsigned> (variations.size()));
    // Scale and variations have to be set before this, since HarfBuzz ignores changes to an
    // immutable font.
    hb_font_make_immutable (font);

    style = shared->baseStyle;
    // coords has an entry for each axis of the font, so on a variable font even a default value
    // replaces the weight or width from the OS/2 table.
    for (const auto& c : coords)
    {
        if (c.axis == tagWght) style.weight = static_cast<int> (std::lround (c.value));
        if (c.axis == tagWdth) style.width = widthClassFromPercent (c.value);
        // A slant only turns an upright style oblique; a font already marked italic stays italic.
        if (c.axis == tagSlnt && c.value != 0.0f && style.slant == FontStyle::Slant::upright)
            style.slant = FontStyle::Slant::oblique;
        if (c.axis == tagItal && c.value >= 0.5f) style.slant = FontStyle::Slant::italic;
    }
    if (hasSyntheticWidth) style.width = widthClassFromPercent (synthWidthValue);

    // Comes last because it reads both the finished hb_font and synthX.
    readMetrics();
}

Typeface::~Typeface() { hb_font_destroy (font); }

void Typeface::readMetrics()
{
    // Gives a metric in ems. If the font has no value for the tag, HarfBuzz supplies a substitute.
    auto position = [this] (hb_ot_metrics_tag_t tag) {
        hb_position_t p = 0;
        hb_ot_metrics_get_position_with_fallback (font, tag, &p);
        return static_cast<float> (p) / static_cast<float> (emScale);
    };
    // HarfBuzz measures upwards and these metrics downwards, hence the minus signs: an ascender of
    // 0.9 becomes -0.9, and a descender of -0.2 becomes 0.2.
    fontMetrics.ascent = -position (HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    fontMetrics.descent = -position (HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    fontMetrics.lineGap = position (HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
    fontMetrics.capHeight = position (HB_OT_METRICS_TAG_CAP_HEIGHT);
    fontMetrics.xHeight = position (HB_OT_METRICS_TAG_X_HEIGHT);
    fontMetrics.underlinePosition = -position (HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    fontMetrics.underlineThickness = position (HB_OT_METRICS_TAG_UNDERLINE_SIZE);

    const float perUnit = 1.0f / static_cast<float> (shared->upem);
    const TableReader head (shared->face, fourCharTag ('h', 'e', 'a', 'd'));
    // 44 bytes cover the four box values at offsets 36 to 43; with a shorter table the box keeps
    // its initial values.
    if (head.has (44))
    {
        // These are raw table units that never pass through the hb_font, so the synthetic width is
        // applied by hand, to x only. An xMax of 2000 at 1000 units per em and a synthX of 0.8
        // gives 1.6.
        fontMetrics.xMin = static_cast<float> (head.s16 (36)) * perUnit * synthX;
        fontMetrics.bottom = -static_cast<float> (head.s16 (38)) * perUnit;
        fontMetrics.xMax = static_cast<float> (head.s16 (40)) * perUnit * synthX;
        fontMetrics.top = -static_cast<float> (head.s16 (42)) * perUnit;
    }
    const TableReader os2 (shared->face, fourCharTag ('O', 'S', '/', '2'));
    if (os2.has (4)) fontMetrics.avgCharWidth = static_cast<float> (os2.s16 (2)) * perUnit * synthX;
}

// Changes only the axes it is given: a clone of a weight 700 typeface with just a new width keeps
// its 700. The constructor clamps the merged values again.
std::shared_ptr<const Typeface> Typeface::makeClone (const std::vector<VariationCoordinate>& coordinates) const
{
    std::vector<VariationCoordinate> merged = coords;
    // coords holds only axes of the font, so the synthetic width has to be added separately or the
    // clone would lose it.
    if (hasSyntheticWidth) merged.push_back ({ tagWdth, synthWidthValue });
    for (const auto& c : coordinates)
    {
        if (c.axis == 0) continue;
        auto it = std::find_if (merged.begin(), merged.end(), [&] (const auto& m) { return m.axis == c.axis; });
        if (it != merged.end())
            it->value = c.value;
        else
            merged.push_back (c);
    }
    return std::shared_ptr<const Typeface> (new Typeface (shared, std::move (merged)));
}

const std::string& Typeface::familyName() const { return shared->family; }
// The same mutex for all clones, because they share one hb_face.
std::mutex& Typeface::harfBuzzMutex() const { return shared->mutex; }
int Typeface::unitsPerEm() const { return shared->upem; }
int Typeface::countGlyphs() const { return shared->glyphCount; }
int Typeface::faceIndex() const { return shared->index; }
std::vector<VariationAxis> Typeface::variationAxes() const { return shared->axes; }

// Includes the synthetic width, so passing the result to makeClone gives a typeface with the same
// settings.
std::vector<VariationCoordinate> Typeface::variationCoordinates() const
{
    auto result = coords;
    if (hasSyntheticWidth) result.push_back ({ tagWdth, synthWidthValue });
    return result;
}

GlyphID Typeface::unicharToGlyph (Unichar c) const
{
    if (c < 0 || c > 0x10FFFF) return 0;
    hb_codepoint_t glyph = 0;
    if (! hb_font_get_nominal_glyph (font, static_cast<hb_codepoint_t> (c), &glyph)) return 0;
    // Glyph ids are kept in 16 bits; a larger one counts as missing, glyph 0, instead of being cut
    // down to some other glyph.
    return glyph <= 0xFFFF ? static_cast<GlyphID> (glyph) : 0;
}

// In ems, with the synthetic width already included through the font's horizontal scale.
float Typeface::glyphAdvance (GlyphID glyph) const
{
    return static_cast<float> (hb_font_get_glyph_h_advance (font, glyph)) / static_cast<float> (emScale);
}

Rect Typeface::glyphBounds (GlyphID glyph) const
{
    hb_glyph_extents_t e {};
    // Glyphs without ink, such as a space, give an empty rectangle.
    if (! hb_font_get_glyph_extents (font, glyph, &e) || e.width == 0 || e.height == 0) return {};
    const float s = 1.0f / static_cast<float> (emScale);
    // HarfBuzz gives the top as y_bearing and a height that is normally negative. In ems, a
    // bearing of 0.7 and a height of -0.9 give a top of -0.7 and a bottom of 0.2.
    return Rect::fromLTRB (static_cast<float> (e.x_bearing) * s, static_cast<float> (-e.y_bearing) * s,
                           static_cast<float> (e.x_bearing + e.width) * s,
                           static_cast<float> (-(e.y_bearing + e.height)) * s)
        .sorted();
}

// Returns the outline in ems with y down, cached per typeface because variations change the shape.
// Being shared, an outline stays valid for a caller even after the typeface is gone.
std::shared_ptr<const Path> Typeface::glyphPath (GlyphID glyph) const
{
    if (static_cast<int> (glyph) >= shared->glyphCount) return nullptr;
    {
        const std::lock_guard<std::mutex> lock (pathMutex);
        if (auto it = paths.find (glyph); it != paths.end()) return it->second;
    }
    // Made outside the lock: HarfBuzz reads from an immutable font, and two
    // threads making the same outline at once just make it twice.
    OutlineSink sink;
    sink.scale = 1.0f / static_cast<float> (emScale);
    {
        // pathMutex is free at this point, so the two locks are never held together here.
        const std::lock_guard<std::mutex> lock (shared->mutex);
        hb_font_get_glyph_shape (font, glyph, outlineFuncs(), &sink);
    }
    auto made = std::make_shared<const Path> (std::move (sink.path));

    const std::lock_guard<std::mutex> lock (pathMutex);
    // If another thread stored this glyph in the meantime, emplace keeps that entry and this copy
    // is dropped, so both callers get the same outline.
    return paths.emplace (glyph, std::move (made)).first->second;
}

} // namespace gfx
