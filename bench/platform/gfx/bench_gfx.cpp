// The drawing layer's cost per frame: a fixed editor-like scene on a
// 600 x 400 surface (goal: at most 2 ms per frame on one core), and the blur
// alone at radii 2, 6 and 10.

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/detail/Blur.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace gfx;

namespace
{

// Everything reusable is built once by the constructor, so draw() pays for little beyond drawing.
// Only `fill` changes afterwards, and draw() sets its colour before each shape or group that uses
// it.
struct Scene
{
    std::shared_ptr<Surface> surface = Surface::makeRaster (ImageInfo::makeNative (600, 400));
    std::shared_ptr<const Shader> background;
    std::shared_ptr<const Image> image;
    Path wave, shaken, panel;
    Paint shadow, stroke, shake, fill;

    Scene()
    {
        const Color stops[] = { 0xFF2B3340, 0xFF10141A };
        background = Shader::makeLinearGradient ({ 0, 0 }, { 0, 400 }, stops, nullptr, 2, TileMode::clamp);

        Bitmap b;
        b.allocPixels (ImageInfo::makeNative (120, 60));
        // The channels peak at 119 * 2 = 238 and 59 * 4 = 236, inside 8 bits. A bitmap wider than
        // 128 or taller than 64 would leave that range.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x)
                *b.addr32 (x, y) =
                    premultiply (colorARGB (255, static_cast<unsigned> (x * 2), static_cast<unsigned> (y * 4), 160));
        image = b.asImage();

        wave.moveTo (20, 300);
        // This gives 141 points, 4 pixels apart, between y = 260 and 340. The phase covers 560 *
        // 0.03 = 16.8 radians, about 2.7 periods.
        for (int x = 20; x <= 580; x += 4)
            wave.lineTo (static_cast<float> (x), 300.0f + 40.0f * std::sin (static_cast<float> (x) * 0.03f));
        shaken.addRRect (RRect::makeRectXY (Rect::fromXYWH (330, 40, 220, 120), 10, 10));
        panel.addRRect (RRect::makeRectXY (Rect::fromXYWH (40, 40, 240, 140), 8, 8));

        shadow.setColor (0x90000000);
        shadow.setAntiAlias (true);
        shadow.setMaskFilter (MaskFilter::makeBlur (BlurStyle::normal, blurRadiusToSigma (4 * 0.5f)));

        stroke.setStyle (Paint::Style::stroke);
        stroke.setStrokeWidth (2);
        stroke.setStrokeJoin (Paint::Join::round);
        stroke.setAntiAlias (true);
        stroke.setColor (0xFFD53943);

        shake.setStyle (Paint::Style::stroke);
        shake.setStrokeWidth (1.5f);
        shake.setAntiAlias (true);
        shake.setColor (0xFFE0E0E0);
        shake.setPathEffect (PathEffect::makeDiscrete (6, 1.5f, 0));

        fill.setAntiAlias (true);
    }

    void draw()
    {
        Canvas& c = *surface->canvas();
        c.clear (colors::transparent);

        Paint bg;
        bg.setShader (background);
        c.drawPaint (bg);

        // The clip leaves 10 pixels around the panel for the shadow's soft edge. Without the
        // restore it would also cut away `shaken` (from x = 330) and the wave (from y = 260).
        c.save();
        c.clipRect (Rect::fromXYWH (30, 30, 260, 160), ClipOp::intersect, true);
        c.drawPath (panel, shadow);
        c.restore();
        // The opaque fill has to follow the shadow: it covers the shadow's inside and leaves just
        // the blurred rim.
        fill.setColor (0xFF3A4452);
        c.drawPath (panel, fill);

        c.drawPath (shaken, shake);
        c.drawPath (wave, stroke);

        // The circles overlap, with centres 40 apart and radius 40. Drawn opaque into a layer,
        // they are blended as one shape at 128/255 when restore() runs, so the overlap looks no
        // denser than the rest.
        c.saveLayerAlpha (nullptr, 128);
        fill.setColor (0xFF72859D);
        c.drawCircle (400, 260, 40, fill);
        c.drawCircle (440, 260, 40, fill);
        c.restore();

        // The 120 x 60 image is enlarged 1.5 times, so linear sampling has to interpolate between
        // its pixels.
        c.drawImageRect (*image, Rect::fromXYWH (60, 220, 180, 90), SamplingOptions::linear(), nullptr);
        surface->flush();
    }
};

void Scene600x400 (benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        scene.draw();
        benchmark::DoNotOptimize (scene.surface->peekPixels().addr);
    }
}
BENCHMARK (Scene600x400)->Unit (benchmark::kMillisecond);

// A blurred shadow of a 200 x 120 rounded rectangle (mask filter).
void BlurMask (benchmark::State& state)
{
    auto surface = Surface::makeRaster (ImageInfo::makeNative (600, 400));
    Paint p (0x90000000);
    p.setAntiAlias (true);
    p.setMaskFilter (
        MaskFilter::makeBlur (BlurStyle::normal, blurRadiusToSigma (static_cast<float> (state.range (0)))));
    const RRect rr = RRect::makeRectXY (Rect::fromXYWH (200, 140, 200, 120), 8, 8);
    for (auto _ : state)
    {
        // Nothing clears the surface between iterations: the translucent shadow builds up, and no
        // clear is included in the time.
        surface->canvas()->drawRRect (rr, p);
        benchmark::DoNotOptimize (surface->peekPixels().addr);
    }
}
BENCHMARK (BlurMask)->Arg (2)->Arg (6)->Arg (10)->Unit (benchmark::kMicrosecond);

// An image blur over a whole 600 x 400 picture (the image filter's work).
void BlurImage (benchmark::State& state)
{
    std::vector<std::uint32_t> pixels (600 * 400);
    // White runs of 7 pixels alternate with 14 of half-transparent black, both valid premultiplied
    // values. As 600 is not a multiple of 21, the pattern shifts from row to row and varies
    // vertically too.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i / 7) % 3 == 0 ? 0xFFFFFFFFu : 0x80000000u;
    const double sigma = blurRadiusToSigma (static_cast<float> (state.range (0)));
    for (auto _ : state)
    {
        // The blur works in place, so each iteration blurs the previous result again; refilling
        // the pixels would add to the time.
        detail::blurPremultiplied (pixels.data(), 600, 400, 600, sigma, sigma, false);
        benchmark::DoNotOptimize (pixels.data());
    }
}
BENCHMARK (BlurImage)->Arg (2)->Arg (6)->Arg (10)->Unit (benchmark::kMillisecond);

} // namespace
