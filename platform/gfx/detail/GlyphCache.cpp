/*
 * Looks up a glyph's rendered coverage by face, glyph, scale and quarter-pixel offset, and draws
 * it with Cairo on a miss. glyphMask() builds the key, searches the shared map under its mutex,
 * releases the mutex while render() fills the outline into an A8 surface, then locks again to
 * insert the mask. The byte count must change together with the map, so both are touched only
 * under that mutex. appendOutline() is the path translation render() uses, and it is also open to
 * other callers.
 */
#include "platform/gfx/detail/GlyphCache.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace gfx::detail
{

namespace
{

// Holds the inputs that decide a mask's pixels. The matrix contributes only its four linear terms,
// so two matrices differing only in translation share an entry; this is why callers must pass one
// without translation.
struct Key
{
    std::uint32_t face;
    GlyphID glyph;
    float sx, kx, ky, sy;
    std::uint8_t subX, subY;
    bool antiAlias;

    bool operator== (const Key& o) const
    {
        return face == o.face && glyph == o.glyph && sx == o.sx && kx == o.kx && ky == o.ky && sy == o.sy
               && subX == o.subX && subY == o.subY && antiAlias == o.antiAlias;
    }
};

struct KeyHash
{
    std::size_t operator() (const Key& k) const
    {
        auto bits = [] (float f) {
            std::uint32_t u;
            std::memcpy (&u, &f, 4);
            return static_cast<std::size_t> (u);
        };
        // Mixes in the fields one at a time by xor and multiply, so their order matters. The last
        // value packs the small ones into separate bits: subX 3, subY 2 with antialiasing gives 3
        // | 32 | 256 = 291.
        std::size_t h = k.face * 0x9E3779B97F4A7C15ull;
        for (const std::size_t v :
             { static_cast<std::size_t> (k.glyph), bits (k.sx), bits (k.kx), bits (k.ky), bits (k.sy),
               static_cast<std::size_t> (k.subX | (k.subY << 4) | (k.antiAlias ? 256 : 0)) })
            h = (h ^ v) * 0x100000001B3ull;
        return h;
    }
};

constexpr std::size_t budgetBytes = 8u << 20;

struct Cache
{
    std::mutex mutex;
    std::unordered_map<Key, std::shared_ptr<const GlyphMask>, KeyHash> masks;
    std::size_t bytes = 0;
};

Cache& cache()
{
    static Cache c;
    return c;
}

// Returns an empty mask, never null, when there is nothing to draw, the bounds are unusable or the
// surface cannot be made. glyphMask() keeps that empty result too, so a blank glyph is looked up
// in the font once while its entry lasts.
std::shared_ptr<const GlyphMask> render (const Typeface& face, GlyphID glyph, const Matrix& emToDevice, int subX,
                                         int subY, bool antiAlias)
{
    auto mask = std::make_shared<GlyphMask>();
    const auto outline = face.glyphPath (glyph);
    if (outline == nullptr || outline->isEmpty()) return mask;
    // The offset is applied after emToDevice, so it is in device pixels whatever the scale: subX 3
    // moves the glyph right by 0.75 pixel.
    const Matrix m =
        Matrix::translate (static_cast<float> (subX) * 0.25f, static_cast<float> (subY) * 0.25f).preConcat (emToDevice);
    const Rect bounds = m.mapRect (outline->bounds());
    if (! bounds.isFinite()) return mask;
    // The extra pixel on each side leaves room for antialiased edges. The size limit that follows
    // bounds one surface to 4096 x 4096 bytes.
    const IRect area = IRect::covering (bounds.outset (1.0f, 1.0f));
    if (area.isEmpty() || area.width > 4096 || area.height > 4096) return mask;

    cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_A8, area.width, area.height);
    if (cairo_surface_status (surface) == CAIRO_STATUS_SUCCESS)
    {
        cairo_t* cr = cairo_create (surface);
        cairo_set_antialias (cr, antiAlias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        // Shifts the outline so that the area's top-left pixel becomes the surface's (0, 0); left
        // and top record the shift for whoever places the mask.
        appendOutline (cr, *outline,
                       Matrix::translate (static_cast<float> (-area.x), static_cast<float> (-area.y)).preConcat (m));
        cairo_fill (cr);
        cairo_destroy (cr);
        // Cairo requires a flush before the pixels are read directly.
        cairo_surface_flush (surface);
        const std::uint8_t* data = cairo_image_surface_get_data (surface);
        const int stride = cairo_image_surface_get_stride (surface);
        mask->left = area.x;
        mask->top = area.y;
        mask->width = area.width;
        mask->height = area.height;
        mask->coverage.resize (static_cast<std::size_t> (area.width) * static_cast<std::size_t> (area.height));
        // Copies row by row because Cairo's stride may be padded beyond the width, while coverage
        // is packed.
        for (int y = 0; y < area.height; ++y)
            std::memcpy (mask->coverage.data() + static_cast<std::size_t> (y) * static_cast<std::size_t> (area.width),
                         data + static_cast<std::ptrdiff_t> (y) * stride, static_cast<std::size_t> (area.width));
    }
    cairo_surface_destroy (surface);
    return mask;
}

} // namespace

void appendOutline (cairo_t* cr, const Path& outline, const Matrix& m)
{
    // For drawing segments pts[0] is the current point, already set in the Cairo path by the
    // preceding segment, so lines and cubics start from pts[1].
    outline.visit ([&] (const PathSegment& s) {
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
                // Cairo has only cubic curves, so the quadratic is raised a degree, with each
                // control point two thirds of the way from an end to p1. With x at 0, 3 and 6, c1
                // is at 2 and c2 at 4, which traces the same curve.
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

std::shared_ptr<const GlyphMask> glyphMask (const Typeface& face, GlyphID glyph, const Matrix& emToDevice, int subX,
                                            int subY, bool antiAlias)
{
    const Key key { face.uniqueID(),
                    glyph,
                    emToDevice.sx,
                    emToDevice.kx,
                    emToDevice.ky,
                    emToDevice.sy,
                    static_cast<std::uint8_t> (subX),
                    static_cast<std::uint8_t> (subY),
                    antiAlias };
    Cache& c = cache();
    {
        const std::lock_guard<std::mutex> lock (c.mutex);
        if (auto it = c.masks.find (key); it != c.masks.end()) return it->second;
    }
    // Rendered outside the lock; a mask made twice at once is made twice.
    auto mask = render (face, glyph, emToDevice, subX, subY, antiAlias);
    const std::lock_guard<std::mutex> lock (c.mutex);
    // Checked before inserting, so the new mask survives the clearing. Masks already handed out
    // stay valid, since their shared pointers keep them alive.
    if (c.bytes + mask->coverage.size() > budgetBytes)
    {
        c.masks.clear();
        c.bytes = 0;
    }
    // If another thread inserted the same key in the meantime, emplace keeps that entry and its
    // mask is returned; bytes then stays as it is, so the mask is not counted twice.
    const auto [it, added] = c.masks.emplace (key, std::move (mask));
    if (added) c.bytes += it->second->coverage.size() + sizeof (GlyphMask);
    return it->second;
}

std::size_t glyphCacheCount()
{
    const std::lock_guard<std::mutex> lock (cache().mutex);
    return cache().masks.size();
}

void clearGlyphCache()
{
    const std::lock_guard<std::mutex> lock (cache().mutex);
    cache().masks.clear();
    cache().bytes = 0;
}

} // namespace gfx::detail
