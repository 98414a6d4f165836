// The renderer: Canvas on Cairo and pixman.
//
// Cairo fills and strokes paths with analytic coverage, clips, composites
// groups and samples images with nearest and bilinear filtering. What it
// lacks is done here around it:
// - conics are converted to quadratics (then cubics) within 1/10 pixel;
// - path effects rewrite the geometry first (PathEffect.cpp);
// - a blur mask filter renders the coverage into an 8-bit mask, blurs it
//   (detail/Blur.cpp) and paints the source through it;
// - colour filters apply to the paint's colour, or, for shaders and images,
//   to an offscreen copy of the source before coverage is applied;
// - image filters and layer effects work on the pixels of an offscreen
//   group before it is composited;
// - cubic sampling resamples into an offscreen copy (detail/Resample.cpp).
//
// Cairo puts a context into a permanent error state on a singular matrix or
// bad input, so every matrix is checked before it reaches Cairo and
// non-finite geometry is dropped.

#include "platform/gfx/Canvas.h"

#include "platform/gfx/CairoAccess.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/detail/Blur.h"
#include "platform/gfx/detail/MaskCache.h"
#include "platform/gfx/detail/Resample.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace gfx
{

namespace
{

// Cairo takes the coefficients column by column (xx, yx, xy, yy, x0, y0), so ky comes second and
// kx third. The mapping is x' = sx * x + kx * y + tx and y' = ky * x + sy * y + ty; swapping the
// two skews would transpose every rotation.
cairo_matrix_t toCairo (const Matrix& m)
{
    cairo_matrix_t c;
    cairo_matrix_init (&c, m.sx, m.ky, m.kx, m.sy, m.tx, m.ty);
    return c;
}

void setCairoMatrix (cairo_t* cr, const Matrix& m)
{
    const cairo_matrix_t c = toCairo (m);
    cairo_set_matrix (cr, &c);
}

// src and clear stay limited to the covered area in Cairo: at an antialiased edge the result is
// mixed with what was there before, in proportion to the coverage.
cairo_operator_t toOperator (BlendMode mode)
{
    switch (mode)
    {
        case BlendMode::src: return CAIRO_OPERATOR_SOURCE;
        case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
        case BlendMode::srcOver: break;
    }
    return CAIRO_OPERATOR_OVER;
}

// decal falls through to EXTEND_NONE, which makes the source transparent outside its own range.
cairo_extend_t toExtend (TileMode mode)
{
    switch (mode)
    {
        case TileMode::clamp: return CAIRO_EXTEND_PAD;
        case TileMode::repeat: return CAIRO_EXTEND_REPEAT;
        case TileMode::mirror: return CAIRO_EXTEND_REFLECT;
        case TileMode::decal: break;
    }
    return CAIRO_EXTEND_NONE;
}

cairo_antialias_t toAntialias (bool aa) { return aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE; }

// Adds to the current path without starting a new one, so the caller clears the path first if it
// needs to. Coordinates go through the matrix set at this moment, and tolerance is in the same
// local units as the path.
void appendPath (cairo_t* cr, const Path& path, float tolerance)
{
    std::vector<Point> quads;
    auto curveFromQuad = [cr] (Point p0, Point p1, Point p2) {
        // Raises a quadratic to the identical cubic: each control point lies two thirds of the way
        // from an end to the quadratic's control point. On one axis, p0 = 0, p1 = 3, p2 = 6 gives
        // c1 = 2 and c2 = 4.
        const Point c1 = p0 + (p1 - p0) * (2.0f / 3.0f);
        const Point c2 = p2 + (p1 - p2) * (2.0f / 3.0f);
        cairo_curve_to (cr, c1.x, c1.y, c2.x, c2.y, p2.x, p2.y);
    };
    path.visit ([&] (const PathSegment& s) {
        switch (s.verb)
        {
            case PathVerb::move: cairo_move_to (cr, s.pts[0].x, s.pts[0].y); break;
            case PathVerb::line: cairo_line_to (cr, s.pts[1].x, s.pts[1].y); break;
            case PathVerb::quad: curveFromQuad (s.pts[0], s.pts[1], s.pts[2]); break;
            case PathVerb::conic:
            {
                // The buffer is shared by the conics of one path, so the points of the previous
                // conic must go before the new ones are added.
                quads.clear();
                curves::conicToQuads (s.pts, s.weight, tolerance, quads);
                Point start = s.pts[0];
                // The buffer holds pairs of control point and end point; the start of each piece
                // is the end of the one before. Four points q0 to q3 give the curves (start, q0,
                // q1) and (q1, q2, q3).
                for (std::size_t i = 0; i + 1 < quads.size(); i += 2)
                {
                    curveFromQuad (start, quads[i], quads[i + 1]);
                    start = quads[i + 1];
                }
                break;
            }
            case PathVerb::cubic:
                cairo_curve_to (cr, s.pts[1].x, s.pts[1].y, s.pts[2].x, s.pts[2].y, s.pts[3].x, s.pts[3].y);
                break;
            case PathVerb::close: cairo_close_path (cr); break;
        }
    });
}

// The clip's pixel bounds in the coordinates of cr's target (its device
// offset included, so a group reports the same numbers as its parent).
IRect clipBoundsOf (cairo_t* cr)
{
    // Clip extents are reported in user space, so the matrix is set to identity to read them in
    // pixels. The save and restore give the caller its matrix back.
    cairo_save (cr);
    cairo_identity_matrix (cr);
    double x1, y1, x2, y2;
    cairo_clip_extents (cr, &x1, &y1, &x2, &y2);
    cairo_restore (cr);
    return IRect::covering (Rect::fromLTRB (static_cast<float> (x1), static_cast<float> (y1), static_cast<float> (x2),
                                            static_cast<float> (y2)));
}

IRect padded (const IRect& r, int pad) { return { r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad }; }

// Takes over one reference to the surface and drops it at the end of the scope. It cannot be
// copied, since two handles would release the same reference twice; code that needs the surface
// for longer takes a reference of its own.
struct CairoSurfaceHandle
{
    cairo_surface_t* s = nullptr;
    explicit CairoSurfaceHandle (cairo_surface_t* surface) : s (surface) {}
    ~CairoSurfaceHandle() { cairo_surface_destroy (s); }
    CairoSurfaceHandle (const CairoSurfaceHandle&) = delete;
    CairoSurfaceHandle& operator= (const CairoSurfaceHandle&) = delete;
    bool ok() const { return cairo_surface_status (s) == CAIRO_STATUS_SUCCESS; }
};

// Each pixel is one 32-bit word, premultiplied, with alpha in the top byte. Code that writes
// through this pointer must mark the surface dirty afterwards, or Cairo may go on using what it
// knew of the old content.
std::uint32_t* argbData (cairo_surface_t* s)
{
    return reinterpret_cast<std::uint32_t*> (cairo_image_surface_get_data (s));
}
// Cairo gives the stride in bytes while the pixel loops step in whole pixels: a stride of 400
// bytes is 100 pixels.
int argbRowPixels (cairo_surface_t* s) { return cairo_image_surface_get_stride (s) / 4; }

// How far an image filter chain can move content, in device pixels.
int filterReach (const ImageFilter* f, const Matrix& ctm)
{
    // The reaches are added up because each filter in the chain spreads the result of the one
    // before it. A shadow adds the larger of its two offsets on top of its blur: an offset of (3,
    // -5) under a scale of 2 becomes (6, -10) and adds 10.
    int reach = 0;
    for (; f != nullptr; f = f->input().get())
    {
        const double sx = ctm.mapVector ({ f->sigmaX(), 0 }).length();
        const double sy = ctm.mapVector ({ 0, f->sigmaY() }).length();
        reach += std::max (detail::blurReach (sx), detail::blurReach (sy));
        if (f->kind() == ImageFilter::Kind::dropShadow)
        {
            const Point d = ctm.mapVector ({ f->dx(), f->dy() });
            reach += static_cast<int> (std::ceil (std::max (std::fabs (d.x), std::fabs (d.y))));
        }
    }
    return reach + 1;
}

// Applies the filter chain in place to premultiplied pixels.
void applyImageFilter (const ImageFilter& f, std::uint32_t* px, int width, int height, int rowPixels, const Matrix& ctm)
{
    // The input filter runs first and this one then works on its result, so a chain is applied
    // from the innermost filter outwards, all in the same buffer.
    if (f.input()) applyImageFilter (*f.input(), px, width, height, rowPixels, ctm);

    // Sigmas are given in local units. Mapping a vector along each axis and taking its length
    // turns them into pixels, also under rotation: a sigma of 4 at scale 2 blurs with 8.
    const double sx = ctm.mapVector ({ f.sigmaX(), 0 }).length();
    const double sy = ctm.mapVector ({ 0, f.sigmaY() }).length();

    if (f.kind() == ImageFilter::Kind::blur)
    {
        detail::blurPremultiplied (px, width, height, rowPixels, sx, sy, f.tileMode() == TileMode::clamp);
        return;
    }

    // Drop shadow: the alpha, blurred, shifted and tinted, under the picture.
    const std::size_t n = static_cast<std::size_t> (width) * static_cast<std::size_t> (height);
    // The alpha is copied out first because the last loop overwrites the pixels while it still
    // needs the shadow from other positions. This plane is tightly packed by width; the pixels
    // step by rowPixels.
    std::vector<float> alpha (n);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[static_cast<std::size_t> (y * width + x)] = static_cast<float> (px[y * rowPixels + x] >> 24) / 255.0f;
    detail::blurPlane (alpha.data(), width, height, 1, sx, sy, false);

    const Point d = ctm.mapVector ({ f.dx(), f.dy() });
    // The offset is rounded to whole pixels, so the shadow is moved without being resampled.
    const int dx = static_cast<int> (std::lround (d.x)), dy = static_cast<int> (std::lround (d.y));
    const Color4f c = Color4f::fromColor (f.color());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Looks back from the destination pixel to where its shadow came from; positions
            // outside the buffer count as transparent. With dx = 5, the pixel at x = 3 would read
            // x = -2 and gets no shadow.
            const int sxp = x - dx, syp = y - dy;
            const float a = (sxp >= 0 && syp >= 0 && sxp < width && syp < height)
                                ? alpha[static_cast<std::size_t> (syp * width + sxp)] * c.a
                                : 0.0f;
            std::uint32_t& p = px[y * rowPixels + x];
            // The shadow shows only as far as the picture is transparent. A pixel with alpha 51
            // keeps 0.8 of the shadow, so a shadow alpha of 0.5 adds 0.5 * 255 * 0.8 = 102 and the
            // result is 153. An opaque pixel stays as it is.
            const float keep = 1.0f - static_cast<float> (p >> 24) / 255.0f;
            auto over = [keep] (unsigned src, float shadow) {
                return static_cast<std::uint32_t> (
                    std::clamp (std::lround (static_cast<float> (src) + shadow * 255.0f * keep), 0L, 255L));
            };
            // The shadow colour is multiplied by its alpha for each channel because the pixels are
            // premultiplied. The right-hand side reads the old pixel completely before it is
            // replaced.
            p = (over (p >> 24, a) << 24) | (over ((p >> 16) & 0xFF, a * c.r) << 16)
                | (over ((p >> 8) & 0xFF, a * c.g) << 8) | over (p & 0xFF, a * c.b);
        }
}

} // namespace

// ------------------------------------------------------------------ impl

// What a draw covers.
struct Shape
{
    enum class Kind
    {
        path,
        rect,
        everything, // the whole clip (drawPaint)
        custom      // appended by a caller (the text layer)
    };
    Kind kind = Kind::path;
    // Borrowed, and set when the kind is path; the pointed-to path must live until the draw
    // returns.
    const Path* path = nullptr;
    Rect rect {};
    FillType fill = FillType::winding;
    // Borrowed like the path. It may be called once to measure the shape and again to draw it, so
    // it has to append the same outline each time.
    const std::function<void (cairo_t*)>* custom = nullptr;
};

// An image as a source (drawImage*): its pixels and the map from the
// canvas's user space into image pixel coordinates.
struct ImageSource
{
    cairo_surface_t* pixels;
    int width, height;
    // This is the direction Cairo expects of a pattern matrix (user space to pattern space), so it
    // is passed on without inverting it.
    Matrix userToImage;
    SamplingOptions sampling;
};

// Where a draw lands: the canvas's own context, or an offscreen one whose
// pixel (0, 0) is device pixel (ox, oy).
struct Target
{
    cairo_t* cr;
    int ox = 0, oy = 0;
};

// The state and drawing code behind Canvas. The Canvas methods describe a draw as a Shape, with an
// ImageSource for images, and hand it to draw(), which rejects what cannot be drawn, applies the
// path effect and picks renderFiltered or renderShape. renderFiltered calls renderShape on an
// offscreen target, and renderShape passes on to renderMasked when there is a mask filter. The
// matrix is held twice, in ctm and in cr, and the save stack runs in step with Cairo's own.
struct Canvas::Impl
{
    Surface& owner;
    // Not released here: the Cairo context holds its own reference to the surface, and the
    // destructor destroys just the context.
    cairo_surface_t* target;
    cairo_t* cr;
    int width, height;

    // One entry for each open save or layer. The layer flag decides how it is closed: a plain save
    // by cairo_restore, a layer by popping its Cairo group. Mixing the two up would unbalance
    // Cairo's stack.
    struct Saved
    {
        Matrix matrix;
        bool layer = false;
        std::optional<Paint> layerPaint;
    };
    std::vector<Saved> stack;
    Matrix ctm;
    // False while ctm is singular. In that state cr still holds an earlier matrix that does not
    // match ctm, so nothing that depends on the matrix may be drawn or clipped.
    bool usable = true;

    Impl (Surface& s, cairo_surface_t* t, int w, int h)
        : owner (s), target (t), cr (cairo_create (t)), width (w), height (h)
    {}
    ~Impl() { cairo_destroy (cr); }

    // An error in a Cairo context is permanent, so one check at the start of a draw also covers
    // whatever failed earlier.
    bool alive() const { return cairo_status (cr) == CAIRO_STATUS_SUCCESS; }

    // A singular matrix is remembered in ctm, so localToDevice reports it and later concats build
    // on it, but it is kept away from Cairo. Drawing resumes once an invertible matrix is set or
    // restored.
    void setMatrix (const Matrix& m)
    {
        ctm = m;
        usable = m.isInvertible();
        if (usable) setCairoMatrix (cr, m);
    }

    // Applies ctm first and then moves the target's origin to zero. With ox = 100, a point that
    // maps to device x 130 lands on x 30 of the offscreen surface.
    Matrix targetMatrix (const Target& t) const
    {
        return Matrix::translate (static_cast<float> (-t.ox), static_cast<float> (-t.oy)).preConcat (ctm);
    }

    // A tenth of a device pixel expressed in local units: at scale 4 it is 0.025. The lower bound
    // on the scale avoids a division by zero.
    float curveTolerance() const { return 0.1f / std::max (ctm.maxScale(), 1e-6f); }

    // The clip is read in the target's own pixels and moved by its origin, so that bounds from the
    // canvas and from an offscreen target can be compared and intersected directly.
    IRect clipBounds (const Target& t) const
    {
        IRect r = clipBoundsOf (t.cr);
        r.x += t.ox, r.y += t.oy;
        return r;
    }

    // Adds the shape under the matrix c has now. The current path is not cleared, so callers start
    // from cairo_new_path or a fresh context.
    void appendShape (cairo_t* c, const Shape& s, const Target& t) const
    {
        switch (s.kind)
        {
            case Shape::Kind::path: appendPath (c, *s.path, curveTolerance()); break;
            case Shape::Kind::rect:
                cairo_rectangle (c, s.rect.left, s.rect.top, s.rect.width(), s.rect.height());
                break;
            case Shape::Kind::everything:
            {
                // One extra pixel on each side keeps the rectangle's edges outside the clip:
                // bounds of (0, 0, 100, 50) become (-1, -1, 102, 52).
                const IRect b = clipBoundsOf (c);
                cairo_save (c);
                cairo_identity_matrix (c);
                cairo_rectangle (c, b.x - 1, b.y - 1, b.width + 2, b.height + 2);
                // The path is not part of the state Cairo saves, so the rectangle remains in place
                // while the matrix goes back to what it was.
                cairo_restore (c);
                break;
            }
            case Shape::Kind::custom: (*s.custom) (c); break;
        }
        (void) t;
    }

    // Cairo applies the matrix in force when the stroke is made, so the width given here scales
    // and skews with the canvas unless the matrix is changed in between.
    static void setStroke (cairo_t* c, const Paint& p)
    {
        cairo_set_line_width (c, p.strokeWidth());
        cairo_set_miter_limit (c, std::max (1.0f, p.strokeMiter()));
        switch (p.strokeCap())
        {
            case Paint::Cap::butt: cairo_set_line_cap (c, CAIRO_LINE_CAP_BUTT); break;
            case Paint::Cap::round: cairo_set_line_cap (c, CAIRO_LINE_CAP_ROUND); break;
            case Paint::Cap::square: cairo_set_line_cap (c, CAIRO_LINE_CAP_SQUARE); break;
        }
        switch (p.strokeJoin())
        {
            case Paint::Join::miter: cairo_set_line_join (c, CAIRO_LINE_JOIN_MITER); break;
            case Paint::Join::round: cairo_set_line_join (c, CAIRO_LINE_JOIN_ROUND); break;
            case Paint::Join::bevel: cairo_set_line_join (c, CAIRO_LINE_JOIN_BEVEL); break;
        }
    }

    // Fills and/or strokes the current path of c with the current source.
    // A hairline is stroked one device pixel wide. `deviceMatrix` maps
    // c's device space (identity in c) for the hairline case.
    static void fillAndStroke (cairo_t* c, const Paint& p, bool fill, bool stroke, FillType ft)
    {
        cairo_set_fill_rule (c, ft == FillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // cairo_fill uses up the path; the preserving form leaves it for the stroke that follows.
        if (fill) stroke ? cairo_fill_preserve (c) : cairo_fill (c);
        if (stroke)
        {
            setStroke (c, p);
            if (p.strokeWidth() == 0.0f)
            {
                // The path was already converted to device coordinates when it was built, so
                // switching to identity changes the pen and not the geometry: a width of 1 is one
                // pixel at any scale. The matrix is left as identity, so callers must restore it
                // or discard the context.
                cairo_identity_matrix (c);
                cairo_set_line_width (c, 1.0);
            }
            cairo_stroke (c);
        }
    }

    // Device bounds (in absolute device pixels) of what the shape covers.
    Rect shapeDeviceBounds (const Target& t, const Shape& s, const Paint& p, bool fill, bool stroke) const
    {
        // Measures with the target's own context, which drops any path being built there; call it
        // before appending the shape to draw. Cairo's extents ignore the clip, so callers
        // intersect the result themselves.
        cairo_t* c = t.cr;
        cairo_save (c);
        cairo_new_path (c);
        appendShape (c, s, t);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (stroke)
        {
            setStroke (c, p);
            if (p.strokeWidth() == 0.0f)
            {
                cairo_identity_matrix (c);
                cairo_set_line_width (c, 1.0);
            }
            cairo_stroke_extents (c, &x1, &y1, &x2, &y2);
            if (x2 <= x1 || y2 <= y1) x1 = y1 = x2 = y2 = 0; // fill extents below cover it
        }
        Rect r = Rect::fromLTRB (static_cast<float> (x1), static_cast<float> (y1), static_cast<float> (x2),
                                 static_cast<float> (y2));
        // Stroke extents are in the current (possibly identity) user space.
        cairo_matrix_t m;
        // Extents come back as a box in the user space in force, which is identity for a hairline
        // and the canvas's matrix otherwise. Reading the matrix back covers both cases when the
        // box is mapped to pixels.
        cairo_get_matrix (c, &m);
        const Matrix um =
            Matrix::makeAll (static_cast<float> (m.xx), static_cast<float> (m.xy), static_cast<float> (m.x0),
                             static_cast<float> (m.yx), static_cast<float> (m.yy), static_cast<float> (m.y0));
        Rect result = r.isEmpty() ? Rect {} : um.mapRect (r);
        if (fill || ! stroke)
        {
            // The hairline case above may have left the matrix as identity, so it is set again
            // before the fill is measured.
            setCairoMatrix (c, targetMatrix (t));
            cairo_fill_extents (c, &x1, &y1, &x2, &y2);
            const Rect f = Rect::fromLTRB (static_cast<float> (x1), static_cast<float> (y1), static_cast<float> (x2),
                                           static_cast<float> (y2));
            if (! f.isEmpty()) result = result.joined (targetMatrix (t).mapRect (f));
        }
        cairo_new_path (c);
        cairo_restore (c);
        return result.offset (static_cast<float> (t.ox), static_cast<float> (t.oy));
    }

    // ---------------------------------------------------------- sources

    struct Source
    {
        cairo_pattern_t* pattern = nullptr; // null: the solid colour
        Color4f colour {};
        double patternAlpha = 1.0;              // applied when painting a pattern
        // An extra reference to the offscreen surface, so the pixels outlast the local handle of
        // the function that made them.
        std::optional<CairoSurfaceHandle> keep; // offscreen pixels a pattern reads

        Source() = default;
        Source (const Source&) = delete;
        ~Source()
        {
            if (pattern) cairo_pattern_destroy (pattern);
        }
        // Cairo ties a pattern to the matrix in force when it becomes the source. Call this while
        // c still has the canvas's matrix, before any switch to identity, or the pattern lands in
        // the wrong place. patternAlpha is not applied here; the drawing code has to do that.
        void apply (cairo_t* c) const
        {
            if (pattern)
                cairo_set_source (c, pattern);
            else
                cairo_set_source_rgba (c, colour.r, colour.g, colour.b, colour.a);
        }
    };

    static cairo_pattern_t* gradientPattern (const Shader& s, float alpha)
    {
        cairo_pattern_t* p =
            s.kind() == Shader::Kind::linear
                ? cairo_pattern_create_linear (s.start().x, s.start().y, s.end().x, s.end().y)
                : cairo_pattern_create_radial (s.start().x, s.start().y, 0.0, s.start().x, s.start().y, s.radius());
        for (const auto& stop : s.stops())
        {
            const Color4f c = Color4f::fromColor (stop.color);
            // The paint's alpha goes into every colour stop, so a gradient needs no separate
            // patternAlpha: a stop alpha of 0.8 under a paint alpha of 0.5 becomes 0.4.
            cairo_pattern_add_color_stop_rgba (p, stop.position, c.r, c.g, c.b, static_cast<double> (c.a) * alpha);
        }
        cairo_pattern_set_extend (p, toExtend (s.tileMode()));
        // Cairo wants the map from user space into the pattern, while localMatrix places the
        // shader in user space, hence the inverse. A local scale of 2 becomes a pattern scale of
        // 0.5, which draws the gradient twice as large.
        const cairo_matrix_t m = toCairo (s.localMatrix().inverted());
        cairo_pattern_set_matrix (p, &m);
        return p;
    }

    // Renders `pattern` (in user space) into an offscreen copy covering the
    // device area, runs the colour filter over it and returns a pattern that
    // reads the copy.
    void rasterAndFilter (Source& src, const IRect& area, const ColorFilter& filter, double alpha) const
    {
        CairoSurfaceHandle tmp (cairo_image_surface_create (CAIRO_FORMAT_ARGB32, area.width, area.height));
        // If the copy cannot be made, the source keeps the pattern and alpha it came with.
        if (! tmp.ok()) return;
        cairo_t* tc = cairo_create (tmp.s);
        setCairoMatrix (tc,
                        Matrix::translate (static_cast<float> (-area.x), static_cast<float> (-area.y)).preConcat (ctm));
        cairo_set_source (tc, src.pattern);
        cairo_set_operator (tc, CAIRO_OPERATOR_SOURCE);
        cairo_paint_with_alpha (tc, alpha);
        cairo_destroy (tc);
        // Finishes Cairo's pending work before the filter touches the pixels directly; marking the
        // surface dirty afterwards tells Cairo that they changed.
        cairo_surface_flush (tmp.s);
        const int rowPixels = argbRowPixels (tmp.s);
        filter.filterPremultipliedPixels (argbData (tmp.s), area.width, area.height, rowPixels);
        cairo_surface_mark_dirty (tmp.s);

        cairo_pattern_destroy (src.pattern);
        src.pattern = cairo_pattern_create_for_surface (tmp.s);
        // Maps user space to the pixels of the copy, so the copy lands exactly where it was
        // rendered. At scale 2 with area.x = 10, user x 8 is device x 16 and reads pixel 6.
        const cairo_matrix_t m =
            toCairo (Matrix::translate (static_cast<float> (-area.x), static_cast<float> (-area.y)).preConcat (ctm));
        cairo_pattern_set_matrix (src.pattern, &m);
        // The alpha is now part of the copied pixels; leaving the old value here would apply it
        // twice.
        src.patternAlpha = 1.0;
        src.keep.emplace (cairo_surface_reference (tmp.s));
    }

    // The source of a paint (colour or shader) for a draw over `area`.
    void prepareSource (Source& src, const Paint& p, const IRect& area) const
    {
        const auto& filter = p.colorFilter();
        if (! p.shader())
        {
            // A plain colour needs no offscreen copy: filtering the single colour gives the same
            // result for each covered pixel.
            src.colour = filter ? filter->filter (p.color4f()) : p.color4f();
            return;
        }
        src.pattern = gradientPattern (*p.shader(), p.alphaf());
        if (filter && ! area.isEmpty()) rasterAndFilter (src, area, *filter, 1.0);
    }

    void prepareImageSource (Source& src, const ImageSource& img, const Paint& p, const IRect& area) const
    {
        const double alpha = std::clamp (static_cast<double> (p.alphaf()), 0.0, 1.0);

        if (img.sampling.filter == SamplingOptions::Filter::cubic)
        {
            // Leaves the pattern null, which renderShape takes as nothing to draw.
            if (area.isEmpty()) return;
            CairoSurfaceHandle tmp (cairo_image_surface_create (CAIRO_FORMAT_ARGB32, area.width, area.height));
            if (! tmp.ok()) return;
            cairo_surface_flush (tmp.s);
            // Goes from a device pixel back to user space and on into the image. The inverse
            // exists because draw() turns away singular matrices.
            const Matrix deviceToImage = img.userToImage.preConcat (ctm.inverted());
            detail::resampleCubic (argbData (img.pixels), img.width, img.height, argbRowPixels (img.pixels),
                                   deviceToImage, img.sampling.cubicB, img.sampling.cubicC, argbData (tmp.s),
                                   area.width, area.height, argbRowPixels (tmp.s), area.x, area.y);
            cairo_surface_mark_dirty (tmp.s);
            src.pattern = cairo_pattern_create_for_surface (tmp.s);
            const cairo_matrix_t m = toCairo (
                Matrix::translate (static_cast<float> (-area.x), static_cast<float> (-area.y)).preConcat (ctm));
            cairo_pattern_set_matrix (src.pattern, &m);
            // The resampled copy matches the device pixels one to one, so nearest reads each value
            // unchanged; another filter could soften it again.
            cairo_pattern_set_filter (src.pattern, CAIRO_FILTER_NEAREST);
            src.keep.emplace (cairo_surface_reference (tmp.s));
        }
        else
        {
            src.pattern = cairo_pattern_create_for_surface (img.pixels);
            const cairo_matrix_t m = toCairo (img.userToImage);
            cairo_pattern_set_matrix (src.pattern, &m);
            cairo_pattern_set_filter (src.pattern, img.sampling.filter == SamplingOptions::Filter::linear
                                                       ? CAIRO_FILTER_BILINEAR
                                                       : CAIRO_FILTER_NEAREST);
        }
        // Repeats the border pixels, so bilinear samples at the image's edge do not mix with
        // transparency and leave a faded rim.
        cairo_pattern_set_extend (src.pattern, CAIRO_EXTEND_PAD);
        src.patternAlpha = alpha;

        // Here the alpha is applied before the colour filter, so the filter sees the faded pixels,
        // and rasterAndFilter resets patternAlpha to 1.
        if (p.colorFilter() && ! area.isEmpty()) rasterAndFilter (src, area, *p.colorFilter(), alpha);
    }

    // ------------------------------------------------------------ drawing

    // Renders a shape (no image filter) onto a target whose matrix is set.
    void renderShape (const Target& t, const Shape& s, const Paint& p, const ImageSource* image) const
    {
        // Images and whole-clip fills are filled whatever the paint's style says; other shapes
        // follow the style, which may ask for both fill and stroke.
        const bool stroke = ! image && s.kind != Shape::Kind::everything && p.style() != Paint::Style::fill;
        const bool fill = image || s.kind == Shape::Kind::everything || p.style() != Paint::Style::stroke;

        // Measuring the shape costs an extra pass over its path, so it is done just for sources
        // that need an offscreen copy, and for mask filters.
        const bool needArea = image ? (image->sampling.filter == SamplingOptions::Filter::cubic || p.colorFilter())
                                    : (p.shader() && p.colorFilter());
        const auto& mask = s.kind == Shape::Kind::everything ? nullptr : p.maskFilter();

        IRect area;
        const IRect clip = clipBounds (t);
        if (needArea || mask)
        {
            const Rect b = shapeDeviceBounds (t, s, p, fill, stroke);
            area = IRect::covering (b).intersected (clip);
            // With a mask filter an empty area does not settle it: a shape just outside the clip
            // can still blur into it. renderMasked decides with its own padded area.
            if (area.isEmpty() && ! mask) return;
        }

        Source src;
        if (image)
            prepareImageSource (src, *image, p, area);
        else
            prepareSource (src, p, area);
        if (needArea && src.pattern == nullptr && image) return;

        if (mask)
        {
            renderMasked (t, s, p, src, fill, stroke, *mask);
            return;
        }

        cairo_t* c = t.cr;
        cairo_save (c);
        cairo_set_operator (c, toOperator (p.blendMode()));
        cairo_set_antialias (c, toAntialias (p.isAntiAlias()));
        src.apply (c);
        cairo_new_path (c);
        appendShape (c, s, t);

        if (src.pattern && src.patternAlpha < 1.0)
        {
            // Coverage and a constant alpha: through a group.
            cairo_push_group (c);
            // The group would otherwise inherit the paint's blend mode. The shape is composited
            // plainly into the transparent group, and popping it brings the blend mode back for
            // the paint below, where the constant alpha is applied once to the finished result.
            // The path built above survives the push.
            cairo_set_operator (c, CAIRO_OPERATOR_OVER);
            src.apply (c);
            fillAndStroke (c, p, fill, stroke, s.fill);
            cairo_pop_group_to_source (c);
            cairo_paint_with_alpha (c, src.patternAlpha);
        }
        else
        {
            fillAndStroke (c, p, fill, stroke, s.fill);
        }
        cairo_restore (c);
    }

    // What a rectangle's blurred mask depends on.
    detail::MaskKey maskKey (const Shape& s, const Paint& p, const IRect& area, double sigma, bool fill,
                             bool stroke) const
    {
        // Everything that changes the mask's bytes has to be in the key, or a draw would pick up a
        // mask made for other settings. Colour, shader and blend mode are left out because they
        // act later, when the mask is painted through.
        detail::MaskKey k;
        k.rect = s.rect;
        k.matrix = ctm;
        k.area = area;
        k.sigma = sigma;
        k.strokeWidth = p.strokeWidth();
        k.strokeMiter = p.strokeMiter();
        k.cap = p.strokeCap();
        k.join = p.strokeJoin();
        k.fillType = s.fill;
        k.antiAlias = p.isAntiAlias();
        k.fill = fill;
        k.stroke = stroke;
        return k;
    }

    void renderMasked (const Target& t, const Shape& s, const Paint& p, const Source& src, bool fill, bool stroke,
                       const MaskFilter& mf) const
    {
        // The sigma either grows with the canvas's scale or is taken directly as pixels; from here
        // on it is in pixels.
        const double sigma = mf.respectsTransform() ? ctm.mapRadius (mf.sigma()) : mf.sigma();
        const int reach = detail::blurReach (sigma) + 1;
        const Rect b = shapeDeviceBounds (t, s, p, fill, stroke);
        // The clip is widened by the same reach as the shape: coverage just outside the clip can
        // blur into view, and anything farther away cannot. This also limits the mask's size for
        // very large shapes.
        const IRect area = padded (IRect::covering (b), reach).intersected (padded (clipBounds (t), reach));
        if (area.isEmpty()) return;

        // A rectangle's mask is the same for the same key, frame after
        // frame: a kept one replaces the rendering and the blur. Unless the
        // pattern's alpha scales it, the draw reads the kept bytes in place.
        const bool scaled = src.pattern && src.patternAlpha < 1.0;
        const auto key =
            s.kind == Shape::Kind::rect ? std::optional (maskKey (s, p, area, sigma, fill, stroke)) : std::nullopt;
        auto& kept = detail::MaskCache::forThisThread();
        const detail::KeptMask* hit = key ? kept.find (*key) : nullptr;
        // A kept mask that needs no scaling is wrapped without copying. The const_cast holds
        // because the writes below run only after a miss or on a scaled copy. The cached bytes
        // must stay in place until the mask has been painted, so nothing may be added to the cache
        // on this route.
        CairoSurfaceHandle mask (
            hit != nullptr && ! scaled ? cairo_image_surface_create_for_data (
                const_cast<std::uint8_t*> (hit->bytes.data()), CAIRO_FORMAT_A8, area.width, area.height, hit->rowBytes)
                                       : cairo_image_surface_create (CAIRO_FORMAT_A8, area.width, area.height));
        if (! mask.ok()) return;
        std::uint8_t* data = cairo_image_surface_get_data (mask.s);
        const int stride = cairo_image_surface_get_stride (mask.s);
        if (hit == nullptr)
        {
            cairo_t* mc = cairo_create (mask.s);
            setCairoMatrix (
                mc, Matrix::translate (static_cast<float> (-area.x), static_cast<float> (-area.y)).preConcat (ctm));
            cairo_set_antialias (mc, toAntialias (p.isAntiAlias()));
            // An A8 surface stores alpha alone, so the colour does not matter; it has to be opaque
            // for the mask to hold pure coverage.
            cairo_set_source_rgba (mc, 0, 0, 0, 1);
            const Target maskTarget { mc, area.x, area.y };
            appendShape (mc, s, maskTarget);
            fillAndStroke (mc, p, fill, stroke, s.fill);
            cairo_destroy (mc);

            cairo_surface_flush (mask.s);
            detail::blurAlpha8 (data, area.width, area.height, stride, sigma, sigma);
            // Kept before any alpha scaling, so the same mask serves draws of different opacity.
            // Shapes other than rectangles have no key and are rendered each time.
            if (key) kept.keep (*key, data, stride);
        }
        else if (scaled)
        {
            // Scaling would change the cached bytes, so this draw works on its own copy. It goes
            // row by row because the two strides may differ.
            cairo_surface_flush (mask.s);
            for (int y = 0; y < area.height; ++y)
                std::copy_n (hit->bytes.data() + static_cast<std::ptrdiff_t> (y) * hit->rowBytes, area.width,
                             data + static_cast<std::ptrdiff_t> (y) * stride);
        }
        // The mask call takes no separate alpha, so the pattern's alpha is multiplied into the
        // coverage: 200 at an alpha of 0.5 becomes 100. A plain colour carries its alpha itself
        // and skips this.
        if (scaled)
        {
            for (int y = 0; y < area.height; ++y)
                for (int x = 0; x < area.width; ++x)
                {
                    std::uint8_t& v = data[static_cast<std::ptrdiff_t> (y) * stride + x];
                    v = static_cast<std::uint8_t> (std::lround (v * src.patternAlpha));
                }
        }
        cairo_surface_mark_dirty (mask.s);

        cairo_t* c = t.cr;
        cairo_save (c);
        cairo_set_operator (c, toOperator (p.blendMode()));
        // The source is set while the canvas's matrix is still active, which fixes gradients and
        // images in user space. The identity matrix that follows is for placing the mask on whole
        // pixels.
        src.apply (c);
        cairo_identity_matrix (c);
        // The area is in absolute device pixels, so the target's origin is taken off to get the
        // position on this target.
        cairo_mask_surface (c, mask.s, area.x - t.ox, area.y - t.oy);
        cairo_restore (c);
    }

    // A draw whose paint carries an image filter: rendered offscreen,
    // filtered, then composited with the paint's blend mode.
    void renderFiltered (const Shape& s, const Paint& p, const ImageSource* image)
    {
        const Target main { cr, 0, 0 };
        const bool stroke = ! image && s.kind != Shape::Kind::everything && p.style() != Paint::Style::fill;
        const bool fill = image || s.kind == Shape::Kind::everything || p.style() != Paint::Style::stroke;
        int reach = filterReach (p.imageFilter().get(), ctm);
        // The mask filter is applied inside the offscreen picture, before the image filter, so its
        // spread is added to the filter's.
        if (p.maskFilter())
            reach += detail::blurReach (p.maskFilter()->respectsTransform() ? ctm.mapRadius (p.maskFilter()->sigma())
                                                                            : p.maskFilter()->sigma());
        // A filter that repeats the picture's edge pixels must see the
        // picture's own edges; others see transparent margins around it.
        const ImageFilter* innermost = p.imageFilter().get();
        while (innermost->input())
            innermost = innermost->input().get();
        const bool clampEdges =
            innermost->kind() == ImageFilter::Kind::blur && innermost->tileMode() == TileMode::clamp;

        const Rect b = shapeDeviceBounds (main, s, p, fill, stroke);
        // Both boxes are widened so that content just outside the clip can still spread into it.
        // With edge clamping the shape's box stays tight, since transparent margins would be
        // repeated in place of the picture's edge pixels.
        const IRect area =
            padded (IRect::covering (b), clampEdges ? 0 : reach).intersected (padded (clipBounds (main), reach));
        if (area.isEmpty()) return;

        CairoSurfaceHandle tmp (cairo_image_surface_create (CAIRO_FORMAT_ARGB32, area.width, area.height));
        if (! tmp.ok()) return;
        cairo_t* tc = cairo_create (tmp.s);
        const Target off { tc, area.x, area.y };
        setCairoMatrix (tc, targetMatrix (off));
        // The offscreen draw keeps the colour, colour filter and mask filter, so these come before
        // the image filter. It blends plainly into the empty surface; the paint's own blend mode
        // is used once, when the result goes onto the canvas.
        Paint inner = p;
        inner.setImageFilter (nullptr);
        inner.setBlendMode (BlendMode::srcOver);
        renderShape (off, s, inner, image);
        cairo_destroy (tc);

        cairo_surface_flush (tmp.s);
        applyImageFilter (*p.imageFilter(), argbData (tmp.s), area.width, area.height, argbRowPixels (tmp.s), ctm);
        cairo_surface_mark_dirty (tmp.s);

        cairo_save (cr);
        cairo_identity_matrix (cr);
        cairo_set_operator (cr, toOperator (p.blendMode()));
        cairo_set_source_surface (cr, tmp.s, area.x, area.y);
        cairo_paint (cr);
        cairo_restore (cr);
    }

    // A paint through a coverage mask in device pixels (see CanvasAccess).
    bool drawCoverage (const Paint& p, cairo_surface_t* mask, int x, int y)
    {
        // False tells the caller that this route cannot handle the paint and that nothing was
        // drawn. The returns of true below also cover cases where there is simply nothing to draw.
        if (p.style() != Paint::Style::fill || p.maskFilter() || p.imageFilter() || p.blendMode() != BlendMode::srcOver)
            return false;
        if (! usable || ! alive()) return true;
        const Target t { cr, 0, 0 };
        // The source is prepared just for the part of the mask inside the clip; a colour filter on
        // a shader copies no more than that.
        const IRect area =
            IRect { x, y, cairo_image_surface_get_width (mask), cairo_image_surface_get_height (mask) }.intersected (
                clipBounds (t));
        if (area.isEmpty()) return true;
        Source src;
        prepareSource (src, p, area);
        cairo_save (cr);
        cairo_set_operator (cr, CAIRO_OPERATOR_OVER);
        // Set under the canvas's matrix so a shader keeps its place in user space; the mask itself
        // is then placed in plain device pixels.
        src.apply (cr);
        cairo_identity_matrix (cr);
        if (src.pattern && src.patternAlpha < 1.0)
        {
            cairo_push_group (cr);
            src.apply (cr);
            cairo_mask_surface (cr, mask, x, y);
            cairo_pop_group_to_source (cr);
            cairo_paint_with_alpha (cr, src.patternAlpha);
        }
        else
            cairo_mask_surface (cr, mask, x, y);
        cairo_restore (cr);
        return true;
    }

    void draw (const Shape& shape, const Paint& paint, const ImageSource* image = nullptr)
    {
        if (! usable || ! alive()) return;
        if (clipBounds ({ cr, 0, 0 }).isEmpty()) return;

        // Worked on as a copy, since a path effect may replace the geometry and the caller's shape
        // must stay unchanged.
        Shape s = shape;
        Path effected;
        // Path effects work on outlines, so a rectangle is turned into a path first. Images,
        // whole-clip fills and outlines appended by a caller pass through without the effect. A
        // rectangle changed this way is a path from here on, so its blurred mask is no longer
        // cached.
        if (! image && paint.pathEffect() && (s.kind == Shape::Kind::path || s.kind == Shape::Kind::rect))
        {
            Path original;
            if (s.kind == Shape::Kind::rect) original.addRect (s.rect);
            effected = paint.pathEffect()->apply (s.kind == Shape::Kind::rect ? original : *s.path);
            effected.setFillType (s.fill);
            s.kind = Shape::Kind::path;
            // Points at the local path above, which lives until this function returns and so
            // through the whole rendering.
            s.path = &effected;
        }
        // Checked after the effect, because the effect's output may be empty or non-finite even
        // when its input was not.
        if (s.kind == Shape::Kind::path && (s.path->isEmpty() || ! s.path->isFinite())) return;

        if (paint.imageFilter())
            renderFiltered (s, paint, image);
        else
            renderShape ({ cr, 0, 0 }, s, paint, image);
    }

    // ------------------------------------------------------------ layers

    void restoreOne()
    {
        // A restore without a matching save is ignored, which keeps the base state and Cairo's
        // stack intact.
        if (stack.empty()) return;
        Saved top = std::move (stack.back());
        stack.pop_back();

        if (! top.layer)
        {
            cairo_restore (cr);
            ctm = top.matrix;
            usable = ctm.isInvertible();
            return;
        }

        // Popping the group also returns cr to the matrix and clip it had at saveLayer, so no
        // cairo_restore is needed for a layer.
        cairo_pattern_t* group = cairo_pop_group (cr);
        // Set before the filters run, so their sigmas and offsets scale with the matrix from the
        // time of saveLayer and not with one set inside the layer.
        ctm = top.matrix;
        usable = ctm.isInvertible();
        if (cairo_pattern_status (group) != CAIRO_STATUS_SUCCESS)
        {
            cairo_pattern_destroy (group);
            return;
        }

        const Paint paint = top.layerPaint.value_or (Paint {});
        cairo_surface_t* pixels = nullptr;
        if ((paint.imageFilter() || paint.colorFilter())
            && cairo_pattern_get_surface (group, &pixels) == CAIRO_STATUS_SUCCESS
            && cairo_surface_get_type (pixels) == CAIRO_SURFACE_TYPE_IMAGE)
        {
            cairo_surface_flush (pixels);
            const int w = cairo_image_surface_get_width (pixels), h = cairo_image_surface_get_height (pixels);
            // The image filter comes first, so the colour filter also acts on a shadow or blur
            // that it produced.
            if (paint.imageFilter())
                applyImageFilter (*paint.imageFilter(), argbData (pixels), w, h, argbRowPixels (pixels), ctm);
            if (paint.colorFilter())
                paint.colorFilter()->filterPremultipliedPixels (argbData (pixels), w, h, argbRowPixels (pixels));
            cairo_surface_mark_dirty (pixels);
        }

        cairo_save (cr);
        cairo_set_source (cr, group);
        cairo_set_operator (cr, toOperator (paint.blendMode()));
        // Of the paint's colour only the alpha counts here: it fades the finished layer as a
        // whole, so overlapping shapes inside it do not show through one another.
        const double alpha = std::clamp (static_cast<double> (paint.alphaf()), 0.0, 1.0);
        if (alpha < 1.0)
            cairo_paint_with_alpha (cr, alpha);
        else
            cairo_paint (cr);
        cairo_restore (cr);
        cairo_pattern_destroy (group);
    }
};

// ---------------------------------------------------------------- canvas

Canvas::Canvas (Surface& owner, _cairo_surface* target, int width, int height)
    : impl (std::make_unique<Impl> (owner, target, width, height))
{}

Canvas::~Canvas()
{
    // Layers still open are closed here so that their content reaches the surface; destroying the
    // context alone would lose it.
    while (! impl->stack.empty())
        impl->restoreOne();
}

// Returns the count from before the save, which is the value restoreToCount needs to undo it: on a
// fresh canvas this returns 1 and saveCount becomes 2.
int Canvas::save()
{
    const int before = saveCount();
    impl->stack.push_back ({ impl->ctm, false, std::nullopt });
    cairo_save (impl->cr);
    return before;
}

int Canvas::saveLayer (const Rect* bounds, const Paint* paint)
{
    (void) bounds; // a hint only; the layer covers the clip
    const int before = saveCount();
    Impl::Saved s { impl->ctm, true, std::nullopt };
    if (paint) s.layerPaint = *paint;
    impl->stack.push_back (std::move (s));
    // Starts a transparent offscreen group that later draws go into. Cairo saves its own state as
    // part of this, so a cairo_save here would be one too many for restoreOne.
    cairo_push_group_with_content (impl->cr, CAIRO_CONTENT_COLOR_ALPHA);
    return before;
}

int Canvas::saveLayerAlpha (const Rect* bounds, unsigned alpha)
{
    Paint p;
    p.setAlpha (alpha);
    // Passing the address of a local is fine because saveLayer copies the paint.
    return saveLayer (bounds, &p);
}

void Canvas::restore() { impl->restoreOne(); }

void Canvas::restoreToCount (int count)
{
    // The base state counts as 1 and cannot be popped, so zero and negative counts restore
    // everything down to it.
    count = std::max (1, count);
    while (saveCount() > count)
        impl->restoreOne();
}

int Canvas::saveCount() const { return static_cast<int> (impl->stack.size()) + 1; }

void Canvas::translate (float dx, float dy) { concat (Matrix::translate (dx, dy)); }
void Canvas::scale (float sx, float sy) { concat (Matrix::scale (sx, sy)); }
void Canvas::rotate (float degrees) { concat (Matrix::rotateDegrees (degrees)); }
void Canvas::rotate (float degrees, float px, float py) { concat (Matrix::rotateDegrees (degrees, px, py)); }
// The new matrix acts on coordinates before the ones already set. After scale (2, 2) and translate
// (5, 0), x = 1 goes to 6 and then to 12.
void Canvas::concat (const Matrix& m) { impl->setMatrix (impl->ctm.preConcat (m)); }
void Canvas::setMatrix (const Matrix& m) { impl->setMatrix (m); }
void Canvas::resetMatrix() { impl->setMatrix ({}); }
Matrix Canvas::localToDevice() const { return impl->ctm; }

namespace
{

// Clips cr to the shape appended by `append` (in user space), or to
// everything outside it.
template <typename Append>
void clipTo (cairo_t* cr, ClipOp op, bool aa, FillType ft, Append&& append)
{
    cairo_new_path (cr);
    append();
    cairo_set_antialias (cr, toAntialias (aa));
    if (op == ClipOp::difference)
    {
        // Add the current clip's bounds and keep what lies in one shape
        // but not the other (the even-odd rule).
        const IRect b = clipBoundsOf (cr);
        // The matrix is kept by hand, since a cairo_save and cairo_restore pair would also undo
        // the clip made below.
        cairo_matrix_t m;
        cairo_get_matrix (cr, &m);
        cairo_identity_matrix (cr);
        // Drawn two pixels larger than the clip so its edges stay out of view. A point outside the
        // shape is then enclosed once and kept; a point inside is enclosed twice and removed.
        cairo_rectangle (cr, b.x - 2, b.y - 2, b.width + 4, b.height + 4);
        cairo_set_matrix (cr, &m);
        cairo_set_fill_rule (cr, CAIRO_FILL_RULE_EVEN_ODD);
    }
    else
    {
        cairo_set_fill_rule (cr, ft == FillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    }
    // Cairo intersects this with the clip already there and clears the path. A clip can therefore
    // only shrink until a restore brings back the earlier one.
    cairo_clip (cr);
    cairo_set_antialias (cr, CAIRO_ANTIALIAS_DEFAULT);
}

// An empty rectangle as clip leaves no pixel to draw on, and draw() then stops at its check for
// empty clip bounds. The matrix is put back by hand because cairo_restore would bring the old clip
// back too.
void clipToNothing (cairo_t* cr)
{
    cairo_matrix_t m;
    cairo_get_matrix (cr, &m);
    cairo_identity_matrix (cr);
    cairo_new_path (cr);
    cairo_rectangle (cr, 0, 0, 0, 0);
    cairo_clip (cr);
    cairo_set_matrix (cr, &m);
}

} // namespace

void Canvas::clipRect (const Rect& r, ClipOp op, bool antiAlias)
{
    if (! impl->usable || ! r.isFinite())
    {
        // A shape that covers nothing leaves nothing when intersected and takes nothing away when
        // subtracted, so difference changes nothing here.
        if (op == ClipOp::intersect) clipToNothing (impl->cr);
        return;
    }
    const Rect s = r.sorted();
    clipTo (impl->cr, op, antiAlias, FillType::winding,
            [&] { cairo_rectangle (impl->cr, s.left, s.top, s.width(), s.height()); });
}

void Canvas::clipRRect (const RRect& rr, ClipOp op, bool antiAlias)
{
    if (rr.isRect()) return clipRect (rr.rect(), op, antiAlias);
    Path p;
    p.addRRect (rr);
    clipPath (p, op, antiAlias);
}

void Canvas::clipPath (const Path& p, ClipOp op, bool antiAlias)
{
    if (! impl->usable || ! p.isFinite())
    {
        if (op == ClipOp::intersect) clipToNothing (impl->cr);
        return;
    }
    clipTo (impl->cr, op, antiAlias, p.fillType(), [&] { appendPath (impl->cr, p, impl->curveTolerance()); });
}

IRect Canvas::deviceClipBounds() const { return clipBoundsOf (impl->cr); }
bool Canvas::isClipEmpty() const { return deviceClipBounds().isEmpty(); }

// Replaces the pixels inside the clip, alpha included, so a transparent colour erases instead of
// leaving the picture as it was.
void Canvas::clear (Color c) { drawColor (c, BlendMode::src); }

void Canvas::drawColor (Color c, BlendMode mode)
{
    Paint p (c);
    p.setBlendMode (mode);
    drawPaint (p);
}

void Canvas::drawPaint (const Paint& paint)
{
    Shape s;
    s.kind = Shape::Kind::everything;
    // Whole-clip fills do not depend on the matrix, so even a singular one
    // fills (as the identity).
    const Matrix saved = impl->ctm;
    const bool wasUsable = impl->usable;
    // Gives both ctm and cr a valid matrix for this one draw; a shader in the paint is then placed
    // as if there were no transform.
    if (! wasUsable) impl->setMatrix ({});
    impl->draw (s, paint);
    if (! wasUsable)
    {
        // Puts the singular matrix back without passing it to Cairo. cr stays at identity until a
        // usable matrix is set or restored.
        impl->ctm = saved;
        impl->usable = false;
    }
}

void Canvas::drawRect (const Rect& r, const Paint& paint)
{
    if (! r.isFinite()) return;
    Shape s;
    s.kind = Shape::Kind::rect;
    // A rectangle with swapped edges is put in order and drawn the same. It stays a rectangle and
    // does not become a path, which lets its blurred mask be cached.
    s.rect = r.sorted();
    impl->draw (s, paint);
}

void Canvas::drawRRect (const RRect& rr, const Paint& paint)
{
    if (rr.isRect()) return drawRect (rr.rect(), paint);
    Path p;
    p.addRRect (rr);
    drawPath (p, paint);
}

void Canvas::drawOval (const Rect& oval, const Paint& paint)
{
    Path p;
    p.addOval (oval);
    drawPath (p, paint);
}

void Canvas::drawCircle (float cx, float cy, float radius, const Paint& paint)
{
    Path p;
    p.addCircle (cx, cy, radius);
    drawPath (p, paint);
}

void Canvas::drawArc (const Rect& oval, float startDegrees, float sweepDegrees, bool useCentre, const Paint& paint)
{
    Path p;
    if (useCentre)
    {
        // The wedge starts at the centre, runs along the arc and closes back to the centre.
        // Without useCentre the arc is a contour of its own that is left open.
        const Rect s = oval.sorted();
        p.moveTo (s.centre());
        p.arcTo (s, startDegrees, sweepDegrees, false);
        p.close();
    }
    else
    {
        p.arcTo (oval, startDegrees, sweepDegrees, true);
    }
    drawPath (p, paint);
}

void Canvas::drawLine (float x0, float y0, float x1, float y1, const Paint& paint)
{
    Path p;
    p.moveTo (x0, y0).lineTo (x1, y1);
    Paint stroke = paint;
    // A line has no inside to fill, so it is stroked whatever the paint's style; the copy leaves
    // the caller's paint alone.
    stroke.setStyle (Paint::Style::stroke);
    drawPath (p, stroke);
}

void Canvas::drawPath (const Path& path, const Paint& paint)
{
    Shape s;
    s.kind = Shape::Kind::path;
    s.path = &path;
    s.fill = path.fillType();
    impl->draw (s, paint);
}

void Canvas::drawPoints (PointMode mode, int count, const Point pts[], const Paint& paint)
{
    if (pts == nullptr || count <= 0) return;
    Path p;
    switch (mode)
    {
        case PointMode::points:
            for (int i = 0; i < count; ++i)
                p.moveTo (pts[i]).lineTo (pts[i]);
            break;
        case PointMode::lines:
            // Takes the points in pairs and drops a leftover one: five points give two lines.
            for (int i = 0; i + 1 < count; i += 2)
                p.moveTo (pts[i]).lineTo (pts[i + 1]);
            break;
        case PointMode::polygon: p.addPoly (pts, count, false); break;
    }
    Paint stroke = paint;
    stroke.setStyle (Paint::Style::stroke);
    // A dot needs a cap to show: butt caps become square ones.
    if (mode == PointMode::points && stroke.strokeCap() == Paint::Cap::butt) stroke.setStrokeCap (Paint::Cap::square);
    drawPath (p, stroke);
}

void Canvas::drawImage (const Image& image, float x, float y, const SamplingOptions& sampling, const Paint* paint)
{
    drawImageRect (image, image.bounds(),
                   Rect::fromXYWH (x, y, static_cast<float> (image.width()), static_cast<float> (image.height())),
                   sampling, paint);
}

void Canvas::drawImageRect (const Image& image, const Rect& dst, const SamplingOptions& sampling, const Paint* paint)
{
    drawImageRect (image, image.bounds(), dst, sampling, paint);
}

void Canvas::drawImageRect (const Image& image, const Rect& src, const Rect& dst, const SamplingOptions& sampling,
                            const Paint* paint)
{
    drawPixels (image.cairoSurface(), image.width(), image.height(), src, dst, sampling, paint);
}

void Canvas::drawPixels (_cairo_surface* pixels, int width, int height, const Rect& src, const Rect& dst,
                         const SamplingOptions& sampling, const Paint* paint)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // Beyond dropping bad input, this guards the division by the size of dst below.
    if (! src.isFinite() || ! dst.isFinite() || src.isEmpty() || dst.isEmpty()) return;

    // User space -> image pixels: dst onto src.
    const Matrix userToImage = Matrix::translate (src.left, src.top)
                                   .preConcat (Matrix::scale (src.width() / dst.width(), src.height() / dst.height()))
                                   .preConcat (Matrix::translate (-dst.left, -dst.top));
    // For a source from 0 to 100 drawn at x 50 with width 50, the horizontal scale is 2: user x 60
    // is 10 into the destination and reads image x 20.
    const ImageSource img { pixels, width, height, userToImage, sampling };

    Paint p = paint ? *paint : Paint {};
    // The image takes the shader's place as the source and fills its rectangle, so shader, path
    // effect and style are reset. Alpha, blend mode and the colour, mask and image filters of the
    // paint still apply.
    p.setShader (nullptr);
    p.setPathEffect (nullptr);
    p.setStyle (Paint::Style::fill);
    Shape s;
    s.kind = Shape::Kind::rect;
    s.rect = dst;
    impl->draw (s, p, &img);
}

ImageInfo Canvas::imageInfo() const { return ImageInfo::makeNative (impl->width, impl->height); }
ISize Canvas::baseLayerSize() const { return { impl->width, impl->height }; }
GpuContext* Canvas::recordingContext() const { return impl->owner.recordingContext(); }
Surface* Canvas::surface() const { return &impl->owner; }
void Canvas::flush() { impl->owner.flush(); }

// ----------------------------------------------------------- extensions

void CanvasAccess::drawOutline (Canvas& canvas, const Paint& paint, const std::function<void (_cairo*)>& appendOutline)
{
    // Calling an empty std::function would throw, so it is turned away before it reaches the
    // drawing code.
    if (! appendOutline) return;
    Shape s;
    s.kind = Shape::Kind::custom;
    s.custom = &appendOutline;
    Paint p = paint;
    p.setPathEffect (nullptr);
    canvas.impl->draw (s, p);
}

bool CanvasAccess::drawCoverage (Canvas& canvas, const Paint& paint, const std::uint8_t* coverage, int width,
                                 int height, int rowBytes, int deviceX, int deviceY)
{
    // True, because there is nothing to draw; false is kept for paints this route does not
    // support.
    if (coverage == nullptr || width <= 0 || height <= 0) return true;
    // Cairo wants its own row alignment; the mask is copied once.
    CairoSurfaceHandle mask (cairo_image_surface_create (CAIRO_FORMAT_A8, width, height));
    if (! mask.ok()) return true;
    cairo_surface_flush (mask.s);
    std::uint8_t* data = cairo_image_surface_get_data (mask.s);
    const int stride = cairo_image_surface_get_stride (mask.s);
    // Copies width bytes of each row, since the caller's rowBytes and Cairo's stride may differ.
    // The row offset is computed in ptrdiff_t so that it does not overflow int on large masks.
    for (int y = 0; y < height; ++y)
        std::copy (coverage + static_cast<std::ptrdiff_t> (y) * rowBytes,
                   coverage + static_cast<std::ptrdiff_t> (y) * rowBytes + width,
                   data + static_cast<std::ptrdiff_t> (y) * stride);
    cairo_surface_mark_dirty (mask.s);
    return canvas.impl->drawCoverage (paint, mask.s, deviceX, deviceY);
}

// The canvas keeps ownership, so callers must not destroy the context. While the canvas's matrix
// is singular, the matrix read from here is not the one localToDevice reports.
_cairo* CanvasAccess::context (Canvas& canvas) { return canvas.impl->cr; }

} // namespace gfx
