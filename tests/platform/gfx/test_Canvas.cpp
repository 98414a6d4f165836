/*
 * Draws small scenes through a Canvas onto in-memory surfaces and checks single pixels against
 * values worked out by hand. A typical test makes a fresh surface, sets clip, matrix or paint
 * state on its canvas, draws, then reads pixels back with alphaAt or pixel. Clip and matrix stay
 * on the canvas until restored or reset, so the order of calls inside a test matters. Probes sit
 * at pixel centres, so pixel x stands for the coordinate x + 0.5, and most are placed away from
 * edges to avoid depending on rounding.
 */
#include "tests/platform/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace gfx;
using namespace gfxtest;

namespace
{

TEST (SurfaceFormat, NativeByteOrderIsBGRAPremultiplied)
{
    // The surface draws straight into this vector, so it is declared first and thereby outlives
    // the surface.
    std::vector<std::uint32_t> memory (4 * 4, 0);
    auto s = Surface::makeRasterDirect (ImageInfo::makeNative (4, 4), memory.data(), 16);
    ASSERT_NE (s, nullptr);
    s->canvas()->clear (colorARGB (128, 255, 0, 0)); // red at half alpha
    // Drawing must be flushed before the raw memory is read. Red 255 at alpha 128 premultiplies to
    // 128, giving the word 0x80800000, whose lowest byte, blue, comes first on a little-endian
    // machine.
    s->flush();
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (memory.data());
    EXPECT_EQ (bytes[0], 0);   // B
    EXPECT_EQ (bytes[1], 0);   // G
    EXPECT_EQ (bytes[2], 128); // R, premultiplied
    EXPECT_EQ (bytes[3], 128); // A
}

TEST (SurfaceFormat, RefusesWhatItCannotDrawInto)
{
    // Eight rows of 32 bytes fill 64 words. The extra word keeps the area inside the allocation
    // even when the start is moved by two bytes below.
    std::vector<std::uint32_t> memory (64 + 1, 0);
    void* p = memory.data();
    EXPECT_EQ (Surface::makeRasterDirect (ImageInfo::make (8, 8, ColorType::rgba8888), p, 32), nullptr);
    EXPECT_EQ (
        Surface::makeRasterDirect (ImageInfo::make (8, 8, ColorType::bgra8888, AlphaType::unpremultiplied), p, 32),
        nullptr);
    // Eight pixels of four bytes need at least 32 bytes a row. The next case, 34, is long enough
    // and so is refused for its alignment alone.
    EXPECT_EQ (Surface::makeRasterDirect (ImageInfo::makeNative (8, 8), p, 30), nullptr); // rows too short
    EXPECT_EQ (Surface::makeRasterDirect (ImageInfo::makeNative (8, 8), p, 34), nullptr); // not a multiple of 4
    EXPECT_EQ (Surface::makeRasterDirect (ImageInfo::makeNative (8, 8), reinterpret_cast<char*> (p) + 2, 32), nullptr);
    EXPECT_EQ (Surface::makeRasterDirect (ImageInfo::makeNative (0, 8), p, 32), nullptr);
    // The control case: the same memory and row length as most refusals above, so those come from
    // the one argument each of them changes.
    EXPECT_NE (Surface::makeRasterDirect (ImageInfo::makeNative (8, 8), p, 32), nullptr);
}

// The edge pixel of a clip at x = 10.25: anti-aliased it is 3/4 covered,
// aliased its centre (10.5) lies inside and it is fully covered.
TEST (CanvasClip, AntiAliasedAndAliasedEdgePixel)
{
    struct Case
    {
        const char* what;
        bool aa;
        bool roundRect;
        // Alpha at pixel (10, 20). The clip covers 10.25 to 11 of that pixel, so anti-aliased it
        // is 0.75 * 255 = 191.25, hence 191.
        int expected;
    };
    const Case cases[] = {
        { "rect, anti-aliased", true, false, 191 },
        { "rect, aliased", false, false, 255 },
        { "rounded rect, anti-aliased", true, true, 191 },
        { "rounded rect, aliased", false, true, 255 },
    };
    for (const auto& c : cases)
    {
        // A new surface for each case, because clips accumulate on a canvas and would intersect
        // with the previous one.
        auto s = makeSurface (40, 40);
        const Rect r = Rect::fromLTRB (10.25f, 0, 30, 40);
        // The corners have radius 4 and the probes are in row 20, halfway down, so the rounded
        // rect has a straight edge there and must match the plain rect.
        if (c.roundRect)
            s->canvas()->clipRRect (RRect::makeRectXY (r, 4, 4), ClipOp::intersect, c.aa);
        else
            s->canvas()->clipRect (r, ClipOp::intersect, c.aa);
        s->canvas()->drawColor (colors::black);
        EXPECT_NEAR (alphaAt (*s, 10, 20), c.expected, 2) << c.what;
        EXPECT_EQ (alphaAt (*s, 9, 20), 0) << c.what;
        EXPECT_EQ (alphaAt (*s, 11, 20), 255) << c.what;
    }
}

TEST (CanvasClip, DifferenceKeepsTheOutside)
{
    auto s = makeSurface (40, 40);
    s->canvas()->clipRRect (RRect::makeRectXY (Rect::fromLTRB (10, 10, 30, 30), 3, 3), ClipOp::difference, true);
    s->canvas()->drawColor (colors::black);
    EXPECT_EQ (alphaAt (*s, 20, 20), 0);
    EXPECT_EQ (alphaAt (*s, 5, 5), 255);
    EXPECT_EQ (alphaAt (*s, 35, 20), 255);
    // The corner's arc is centred on (13, 13) with radius 3. The pixel's centre (10.5, 10.5) is
    // about 3.54 away, so it lies outside the shape, though part of the pixel may still be
    // covered; hence only a lower bound.
    EXPECT_GT (alphaAt (*s, 10, 10), 0); // the rounded corner leaves the corner pixel outside
}

TEST (CanvasClip, SavedStateRestoresClipAndMatrix)
{
    auto s = makeSurface (20, 20);
    Canvas& c = *s->canvas();
    EXPECT_EQ (c.saveCount(), 1);
    // Saving returns the count from before the save, which is the value to hand to restoreToCount
    // to undo it. A layer counts as a save too, so the next call returns 2 and leaves the count at
    // 3.
    EXPECT_EQ (c.save(), 1);
    c.clipRect (Rect::fromLTRB (0, 0, 5, 5));
    c.translate (3, 4);
    EXPECT_EQ (c.saveLayerAlpha (nullptr, 255), 2);
    EXPECT_EQ (c.saveCount(), 3);
    // Pops the layer and the plain save together, which must undo both the clip and the
    // translation.
    c.restoreToCount (1);
    EXPECT_EQ (c.saveCount(), 1);
    EXPECT_TRUE (c.localToDevice().isIdentity());
    EXPECT_EQ (c.deviceClipBounds(), (IRect { 0, 0, 20, 20 }));
    c.restore(); // at count 1: nothing
    EXPECT_EQ (c.saveCount(), 1);
}

// Two overlapping discs in a layer of alpha 0.5: the overlap is one disc at
// half alpha (the layer is composited once), not two half-alpha discs.
TEST (CanvasLayer, AlphaLayerCompositesTheGroupOnce)
{
    auto layered = makeSurface (60, 40), single = makeSurface (60, 40);
    Paint p (colors::black);
    p.setAntiAlias (true);
    layered->canvas()->saveLayerAlpha (nullptr, 128);
    layered->canvas()->drawCircle (22, 20, 12, p);
    layered->canvas()->drawCircle (38, 20, 12, p);
    layered->canvas()->restore();

    p.setAlpha (128);
    single->canvas()->drawCircle (22, 20, 12, p);

    // The discs span x 10 to 34 and 26 to 50, so x = 30 is in both. Blending two half-alpha discs
    // separately would give about 128 + 128 * 127 / 255 = 192 here.
    EXPECT_EQ (alphaAt (*layered, 30, 20), 128); // the overlap
    EXPECT_EQ (alphaAt (*single, 30, 20), 128);
    EXPECT_EQ (alphaAt (*layered, 14, 20), 128);
    EXPECT_EQ (alphaAt (*layered, 55, 5), 0);
}

// Unpremultiplied linear interpolation between two colours, long double.
std::array<long double, 4> mix (Color a, Color b, long double t)
{
    // The cast comes before the subtraction because unsigned y - x would wrap when y is smaller,
    // as for red going from 255 to 0.
    auto ch = [t] (unsigned x, unsigned y) { return x + (static_cast<long double> (y) - x) * t; };
    // The order is alpha, red, green, blue, so callers find red at index 1 and blue at 3.
    return { ch (colorA (a), colorA (b)), ch (colorR (a), colorR (b)), ch (colorG (a), colorG (b)),
             ch (colorB (a), colorB (b)) };
}

TEST (CanvasShader, LinearGradientClampsOutsideItsEnds)
{
    const Color c0 = 0xFFFF0000, c1 = 0xFF0000FF;
    const Color colors[] = { c0, c1 };
    auto s = makeSurface (100, 4);
    Paint p;
    p.setShader (Shader::makeLinearGradient ({ 20, 0 }, { 80, 0 }, colors, nullptr, 2, TileMode::clamp));
    s->canvas()->drawPaint (p);

    for (const int x : { 0, 5, 19, 80, 90, 99 })
    {
        // Samples at the pixel's centre: x = 19 gives -0.5 / 60, clamped to 0, and x = 80 gives
        // 60.5 / 60, clamped to 1. All the listed columns therefore show a pure end colour.
        const long double t = std::clamp ((x + 0.5L - 20) / 60, 0.0L, 1.0L);
        const auto e = mix (c0, c1, t);
        const Rgba px = premul (s->pixel (x, 2));
        EXPECT_NEAR (px.r, static_cast<double> (e[1]), 1.0) << "x " << x;
        EXPECT_NEAR (px.b, static_cast<double> (e[3]), 1.0) << "x " << x;
        EXPECT_EQ (px.a, 255);
    }
    EXPECT_EQ (s->pixel (2, 2), 0xFFFF0000u);
    EXPECT_EQ (s->pixel (97, 2), 0xFF0000FFu);
    // Here t = 30.5 / 60, about 0.508, so red is near 125.4 and blue near 129.6, both within the
    // tolerance of 2.
    const Rgba mid = premul (s->pixel (50, 2));
    EXPECT_NEAR (mid.r, 127, 2);
    EXPECT_NEAR (mid.b, 128, 2);
}

// Positions {0, p, p}: the first colour up to radius p R, the second beyond.
TEST (CanvasShader, RadialHardStop)
{
    const Color c0 = 0x40123456, c1 = 0xFFD53943;
    const Color colors[] = { c0, c0, c1 };
    // p is 142 / 166, about 0.855. Using it for two stops leaves no width to interpolate over, so
    // the colour must jump.
    const float w = 168, p = (w - 26) / (w - 2);
    const float positions[] = { 0, p, p };
    auto s = makeSurface (200, 200);
    Paint paint;
    paint.setShader (Shader::makeRadialGradient ({ 2, 198 }, w - 2, colors, positions, 3, TileMode::clamp));
    s->canvas()->drawPaint (paint);

    const float edge = p * (w - 2); // = w - 26 = 142 from the centre
    // Truncation and the half-pixel centre shift the sampled distance slightly, so the probes near
    // the edge keep a margin: edge - 2 samples at about 140.5 and edge + 1 at about 143.5, on
    // either side of 142.
    auto probe = [&] (float distance) { return s->pixel (static_cast<int> (2 + distance), 198); };
    EXPECT_EQ (probe (edge - 2.0f), premultiply (c0));
    EXPECT_EQ (probe (edge + 1.0f), premultiply (c1));
    EXPECT_EQ (probe (5), premultiply (c0));
    EXPECT_EQ (probe (190), premultiply (c1)); // clamped beyond the radius
}

TEST (CanvasBlend, SourceReplacesAndClearErases)
{
    auto s = makeSurface (30, 30);
    Canvas& c = *s->canvas();
    c.clear (colors::white);

    Paint src (colorARGB (64, 0, 0, 255));
    // The result must keep alpha 64 although the surface is opaque white; ordinary source-over
    // blending would leave it opaque.
    src.setBlendMode (BlendMode::src);
    c.drawRect (Rect::fromLTRB (0, 0, 10, 10), src);
    EXPECT_EQ (s->pixel (5, 5), premultiply (colorARGB (64, 0, 0, 255)));

    // A ring stroked with the clear mode cuts a transparent ring.
    Paint cut (colors::black);
    cut.setBlendMode (BlendMode::clear);
    cut.setStyle (Paint::Style::stroke);
    // Width 2 around radius 6 covers radii 5 to 7. The probes lie at about 6.5, 0.7 and 9.5 from
    // the centre: in the ring, inside it and outside it.
    cut.setStrokeWidth (2);
    c.drawCircle (20, 20, 6, cut);
    EXPECT_EQ (alphaAt (*s, 26, 20), 0);
    EXPECT_EQ (alphaAt (*s, 20, 20), 255);
    EXPECT_EQ (alphaAt (*s, 29, 20), 255);
}

TEST (CanvasStroke, HairlineIsOneDevicePixelWide)
{
    auto s = makeSurface (20, 40);
    s->canvas()->scale (4, 4);
    Paint p (colors::black);
    p.setStyle (Paint::Style::stroke);
    // Width 0 asks for a hairline, which ignores the scale. A width of 1 would become four device
    // pixels and spill into rows 19 and 21.
    p.setStrokeWidth (0);
    s->canvas()->drawLine (0, 5.125f, 5, 5.125f, p); // device y 20.5: the centre of row 20
    EXPECT_EQ (alphaAt (*s, 10, 20), 255);
    EXPECT_EQ (alphaAt (*s, 10, 19), 0);
    EXPECT_EQ (alphaAt (*s, 10, 21), 0);
}

TEST (CanvasMatrix, RotationAboutAPivotAndSingularMatrices)
{
    auto s = makeSurface (40, 40);
    Canvas& c = *s->canvas();
    c.rotate (90, 20, 20);
    // (25..35, 19..21) turns into (19..21, 25..35).
    c.drawRect (Rect::fromLTRB (25, 19, 35, 21), Paint (colors::black));
    EXPECT_EQ (alphaAt (*s, 20, 30), 255);
    EXPECT_EQ (alphaAt (*s, 30, 20), 0);

    c.resetMatrix();
    c.scale (0, 1); // nothing can be drawn through it
    c.drawRect (Rect::fromLTRB (0, 0, 40, 40), Paint (colors::black));
    // The bar drawn earlier lies far from (5, 5), so this pixel is still untouched and can show
    // whether the singular matrix let anything through.
    EXPECT_EQ (alphaAt (*s, 5, 5), 0);
    c.resetMatrix();
    c.drawRect (Rect::fromLTRB (0, 0, 10, 10), Paint (colors::black)); // and the canvas still works
    EXPECT_EQ (alphaAt (*s, 5, 5), 255);
}

TEST (CanvasPoints, LinesModeDrawsPairs)
{
    auto s = makeSurface (20, 20);
    const Point pts[] = { { 0, 5.5f }, { 20, 5.5f }, { 0, 12.5f }, { 20, 12.5f } };
    Paint p (colors::black);
    // A width of 1 centred on y = 5.5 fills row 5 exactly, and likewise row 12 for y = 12.5, so
    // full alpha is expected.
    p.setStrokeWidth (1);
    s->canvas()->drawPoints (PointMode::lines, 4, pts, p);
    EXPECT_EQ (alphaAt (*s, 10, 5), 255);
    EXPECT_EQ (alphaAt (*s, 10, 12), 255);
    EXPECT_EQ (alphaAt (*s, 10, 9), 0); // no line joins the pairs
}

TEST (CanvasEffects, DashLeavesGaps)
{
    auto s = makeSurface (40, 10);
    Paint p (colors::black);
    p.setStyle (Paint::Style::stroke);
    p.setStrokeWidth (2);
    // Four on, four off, starting at phase 0: ink covers x 0 to 4 and 8 to 12, with gaps at 4 to 8
    // and 12 to 16. Each probe is near the middle of one of these.
    const float intervals[] = { 4, 4 };
    p.setPathEffect (PathEffect::makeDash (intervals, 2, 0));
    s->canvas()->drawLine (0, 5, 40, 5, p);
    EXPECT_EQ (alphaAt (*s, 2, 5), 255);
    EXPECT_EQ (alphaAt (*s, 6, 5), 0);
    EXPECT_EQ (alphaAt (*s, 10, 5), 255);
    EXPECT_EQ (alphaAt (*s, 14, 5), 0);
}

} // namespace

namespace
{

// Offscreen work (blur masks, image filters, cubic resampling) must land on
// the same pixels whether it is drawn straight or inside a layer, and with
// the matrix translated.
TEST (CanvasLayer, EffectsLandOnTheSamePixelsInsideALayer)
{
    Bitmap b;
    b.allocPixels (ImageInfo::makeNative (6, 6));
    b.eraseColor (0xFF3366CC);
    const auto image = b.asImage();

    auto scene = [&] (Canvas& c) {
        c.translate (7, 5);
        Paint blurred (0xFF000000);
        blurred.setMaskFilter (MaskFilter::makeBlur (BlurStyle::normal, 2));
        c.drawRect (Rect::fromXYWH (5, 5, 10, 8), blurred);
        Paint filtered;
        filtered.setImageFilter (ImageFilter::makeBlur (1.5f, 1.5f, TileMode::decal));
        c.drawImage (*image, 30, 10, {}, &filtered);
        c.drawImageRect (*image, Rect::fromXYWH (20, 25, 12, 12), SamplingOptions::mitchell(), nullptr);
    };

    auto direct = makeSurface (60, 50), layered = makeSurface (60, 50);
    scene (*direct->canvas());
    // The clip starts at (3, 2), so a layer bounded by it has an origin other than the surface's,
    // and an effect that mixed up the two would land shifted.
    layered->canvas()->clipRect (Rect::fromLTRB (3, 2, 58, 47));
    layered->canvas()->saveLayer (nullptr, nullptr);
    scene (*layered->canvas());
    layered->canvas()->restoreToCount (1);

    // Only pixels inside the clip are compared, since the direct scene is drawn without one.
    for (int y = 2; y < 47; ++y)
        for (int x = 3; x < 58; ++x)
            ASSERT_EQ (direct->pixel (x, y), layered->pixel (x, y)) << x << "," << y;
    // This is the middle of the blurred rect, which the translation moves to (12..22, 10..18).
    // Without this check two blank surfaces would pass as equal.
    EXPECT_GT (alphaAt (*direct, 17, 14), 200); // something was drawn
}

} // namespace
