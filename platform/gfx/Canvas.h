#pragma once

// The drawing interface. A canvas belongs to one Surface and draws into its
// pixels; it keeps a stack of saved states (matrix and clip, and layers that
// are composited back when they are restored).
//
// Coordinates are transformed by the current matrix, which starts as the
// identity (one unit = one pixel of the surface). Clips only ever shrink
// until the state that set them is restored. Every draw respects the
// current matrix and clip; clear() and drawColor() fill the clip.
//
// Text: the drawing functions below take glyphs of a Font (gfx/Font.h) or
// a TextBlob (gfx/TextBlob.h, made by the shaper); they are built in
// TextDraw.cpp on CairoAccess.h and draw glyph outlines with the whole
// paint treatment.
//
// A canvas is used by one thread at a time (in the editor, the thread that
// paints). Nothing here throws; geometry that is not finite, or a matrix that
// cannot be inverted, draws nothing.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/ImageInfo.h"
#include "platform/gfx/Matrix.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/RRect.h"
#include "platform/gfx/Sampling.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct _cairo;
struct _cairo_surface;

namespace gfx
{

class Font;
class GpuContext;
class Surface;
class TextBlob;
enum class TextEncoding;
using GlyphID = std::uint16_t;

enum class ClipOp
{
    intersect, // keep what lies inside the shape
    difference // keep what lies outside it
};

enum class PointMode
{
    points, // each point a dot of the stroke width
    lines,  // each pair of points a separate line
    polygon // one open polyline through all points
};

class Canvas
{
public:
    ~Canvas();
    Canvas (const Canvas&) = delete;
    Canvas& operator= (const Canvas&) = delete;

    // ------------------------------------------------------------- state
    // Both return the save count before the call. The count starts at 1.
    int save();
    // A layer: drawing goes into a transparent offscreen picture until the
    // matching restore, which composites it with the paint's alpha, colour
    // filter, image filter and blend mode (a null paint: plain source-over).
    // `bounds` is a hint in local coordinates that may limit the layer.
    int saveLayer (const Rect* bounds, const Paint* paint);
    int saveLayerAlpha (const Rect* bounds, unsigned alpha);
    // Restores the last saved state; does nothing at count 1.
    void restore();
    // Restores until the save count is `count` (at least 1).
    void restoreToCount (int count);
    int saveCount() const;

    // ------------------------------------------------------------ matrix
    void translate (float dx, float dy);
    void scale (float sx, float sy);
    // Degrees; positive turns +x towards +y. The second form turns about a point.
    void rotate (float degrees);
    void rotate (float degrees, float px, float py);
    // The current matrix becomes current * m (m applies to coordinates first).
    void concat (const Matrix& m);
    void setMatrix (const Matrix& m);
    void resetMatrix();
    Matrix localToDevice() const;

    // ------------------------------------------------------------- clips
    void clipRect (const Rect& r, ClipOp op = ClipOp::intersect, bool antiAlias = false);
    void clipRRect (const RRect& rr, ClipOp op = ClipOp::intersect, bool antiAlias = false);
    void clipPath (const Path& p, ClipOp op = ClipOp::intersect, bool antiAlias = false);
    // The pixels the clip may still touch (device coordinates).
    IRect deviceClipBounds() const;
    bool isClipEmpty() const;

    // ----------------------------------------------------------- drawing
    // Fills the clip with the colour, replacing what is there.
    void clear (Color c);
    void drawColor (Color c, BlendMode mode = BlendMode::srcOver);
    // Fills the clip with the paint (its geometry effects do not apply).
    void drawPaint (const Paint& paint);
    void drawRect (const Rect& r, const Paint& paint);
    void drawRRect (const RRect& rr, const Paint& paint);
    void drawOval (const Rect& oval, const Paint& paint);
    void drawCircle (float cx, float cy, float radius, const Paint& paint);
    // An arc of the oval (degrees); with useCentre a wedge to the centre.
    void drawArc (const Rect& oval, float startDegrees, float sweepDegrees, bool useCentre, const Paint& paint);
    // Always stroked, whatever the paint's style.
    void drawLine (float x0, float y0, float x1, float y1, const Paint& paint);
    void drawLine (Point a, Point b, const Paint& paint) { drawLine (a.x, a.y, b.x, b.y, paint); }
    void drawPath (const Path& path, const Paint& paint);
    // Always stroked (points as dots of the stroke width, round or square
    // after the paint's cap).
    void drawPoints (PointMode mode, int count, const Point pts[], const Paint& paint);

    // Images, with the top-left corner at (x, y) or fitted to `dst` (from
    // the part `src` of the image). Without a paint: opaque source-over.
    // The paint's alpha, colour filter, image filter, mask filter and blend
    // mode apply; its colour and shader do not.
    void drawImage (const Image& image, float x, float y, const SamplingOptions& sampling = {},
                    const Paint* paint = nullptr);
    void drawImageRect (const Image& image, const Rect& dst, const SamplingOptions& sampling = {},
                        const Paint* paint = nullptr);
    void drawImageRect (const Image& image, const Rect& src, const Rect& dst, const SamplingOptions& sampling,
                        const Paint* paint);

    // -------------------------------------------------------------- text
    // Glyphs, filled or stroked after the paint's style, with its colour or
    // shader, filters and blend mode; anti-aliased unless the font's edging
    // is alias (the paint's anti-alias flag does not apply). Filled text on
    // a canvas that is only scaled and translated is drawn from cached
    // glyph coverage at quarter-pixel positions; anything else from the
    // outlines.
    // (x, y) is the origin: the baseline's start for simple text.
    void drawTextBlob (const TextBlob& blob, float x, float y, const Paint& paint);
    void drawTextBlob (const std::shared_ptr<const TextBlob>& blob, float x, float y, const Paint& paint);
    // The text's nominal glyphs, unshaped (see gfx/Font.h): the pen
    // advances exactly as Font::measureText counts.
    void drawSimpleText (const void* text, std::size_t byteLength, TextEncoding encoding, float x, float y,
                         const Font& font, const Paint& paint);
    void drawString (const std::string& utf8, float x, float y, const Font& font, const Paint& paint);
    void drawGlyphs (int count, const GlyphID glyphs[], const Point positions[], Point origin, const Font& font,
                     const Paint& paint);

    // ------------------------------------------------------------ device
    // The surface's size and format.
    ImageInfo imageInfo() const;
    ISize baseLayerSize() const;
    // The GPU context of a surface made on one (see GpuContext.h), else null.
    GpuContext* recordingContext() const;
    Surface* surface() const;
    // Finishes pending work; for a surface over a GPU texture, uploads it.
    void flush();

private:
    friend class Surface;
    friend struct CanvasAccess;
    Canvas (Surface& owner, _cairo_surface* target, int width, int height);

    // Draws a surface's pixels (also an Image's) - see Canvas.cpp.
    void drawPixels (_cairo_surface* pixels, int width, int height, const Rect& src, const Rect& dst,
                     const SamplingOptions& sampling, const Paint* paint);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace gfx
