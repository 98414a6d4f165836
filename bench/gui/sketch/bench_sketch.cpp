// What the sketch base costs per frame on the raster path, without GL:
//   BM_ParameterGlide     the host's parameter update while a glide runs
//                         (57 parameters, the first product's count)
//   BM_SketchFrame        one 253 x 384 sketch of three layers drawn into its
//                         texture's pixels: only compositing (steady), or one
//                         layer repainted every frame; scale 1 and 2

#include "platform/gfx/Surface.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/QWKSketchAbstract.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace
{

constexpr unsigned parameters = 57;

float identity (unsigned, float v) { return v; }

// Both objects are function-local statics, built on the first call. The product keeps a pointer to
// the specs, so these must live as long as it does; callers may hold the returned reference.
const SketchProduct& product()
{
    static const SketchElementSpecs specs = [] {
        SketchElementSpecs m;
        SketchElementSpec s;
        s.id = 0;
        // The areas adjoin: the sketch spans 247 to 500, where the sidebar strip starts, the strip
        // ends at 562, and the advanced pane runs from there to the canvas width of 946.
        s.bounds = { 247, 0, 253, 384 };
        s.metering = true;
        m[0] = s;
        return m;
    }();
    static const SketchProduct p = [] {
        SketchProduct r;
        r.parameterCount = parameters;
        r.resetMetersIndex = 54;
        r.canvasWidth = 946;
        r.canvasHeight = 436;
        r.sidebarStrip = { 500, 0, 62, 436 };
        r.advancedPane = { 562, 0, 384, 436 };
        r.elementSpecs = &specs;
        r.normalisedToPlain = identity;
        // Rounds to hundredths, so 0.123 becomes 0.12.
        r.normalisedToPlainSnapped = [] (unsigned, float v) { return std::round (v * 100.0f) / 100.0f; };
        r.plainToNormalised = identity;
        r.snapToPrecision = identity;
        return r;
    }();
    return p;
}

// Packs the bit patterns of two floats into one word that a single atomic store can publish: the
// newest in the low 32 bits, the earlier in the high 32. pair (1.0f, 0.0f) gives 0x3F800000.
std::uint64_t pair (float newest, float earlier)
{
    std::uint32_t n, e;
    std::memcpy (&n, &newest, 4);
    std::memcpy (&e, &earlier, 4);
    return (std::uint64_t (e) << 32) | n;
}

void BM_ParameterGlide (benchmark::State& state)
{
    QWKSketchAbstract host (product(), { 946, 436, false });
    auto pairs = std::make_unique<std::atomic<std::uint64_t>[]> (parameters);
    for (unsigned i = 0; i < parameters; ++i)
        pairs[i].store (pair (0.0f, 0.0f));
    // Hands over all zeros before the timing starts, so the first timed change, to 0.9, has a
    // defined starting point.
    host.updateParameters (false, pairs.get());
    float v = 0.0f;
    int frame = 0;
    for (auto _ : state)
    {
        // Every parameter moves every seventh frame; the glide runs between.
        const bool change = frame++ % 7 == 0;
        if (change)
        {
            // Alternates between two distant values, so each change differs from the last: 0 goes
            // to 0.9, then 0.1, then 0.9 again.
            v = v > 0.5f ? 0.1f : 0.9f;
            for (unsigned i = 0; i < parameters; ++i)
                pairs[i].store (pair (v, v));
        }
        // The update comes before the step, so a change is handed over in the same iteration that
        // advances the glide.
        host.updateParameters (change, pairs.get());
        host.glideStep();
        benchmark::DoNotOptimize (host.displayedNormalised.data());
    }
}
BENCHMARK (BM_ParameterGlide);

// The first argument is the scale, the second whether layer 1 is repainted before each draw. The
// layers are a plain fill, a stroked curve and a blurred outline, and their callbacks capture the
// size by value.
void BM_SketchFrame (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    const bool repaint = state.range (1) != 0;
    MRVSketch sketch (product(), 0, {});
    const float w = 253.0f, h = 384.0f;
    sketch.defineSkiaDrawLayer (
        0, [w, h] (gfx::Canvas* c) { c->drawRect (gfx::Rect::fromWH (w, h), gfx::Paint (0xFF202830)); });
    sketch.defineSkiaDrawLayer (1, [w, h] (gfx::Canvas* c) {
        gfx::Paint p (0xFFD53943);
        p.setAntiAlias (true);
        p.setStyle (gfx::Paint::Style::stroke);
        p.setStrokeWidth (1.5f);
        gfx::Path path;
        // The path starts in the bottom left corner and then takes 64 segments to the right edge;
        // the sine keeps their ends between 0.1 and 0.9 of the height, 38.4 to 345.6.
        path.moveTo (0, h);
        for (int i = 1; i <= 64; ++i)
            path.lineTo (w * static_cast<float> (i) / 64.0f,
                         h * (0.5f + 0.4f * std::sin (static_cast<float> (i) * 0.3f)));
        c->drawPath (path, p);
    });
    sketch.defineSkiaDrawLayer (2, [w] (gfx::Canvas* c) { drawBlurredRectOutline (c, 4, 4, w - 4, 40); });

    // Rounding up keeps a fractional size from losing its last row or column; scale 2 gives
    // exactly 506 x 768.
    const int pw = static_cast<int> (std::ceil (w * scale)), ph = static_cast<int> (std::ceil (h * scale));
    auto target = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (pw, ph));
    target->canvas()->scale (scale, scale);
    // One draw before the loop keeps the layers' first painting out of the timing.
    sketch.draw (target->canvas(), true);
    for (auto _ : state)
    {
        // Layer 1 is the curve. The state is set again in each iteration, so every timed draw gets
        // the request.
        if (repaint) sketch.layers[1].state = SketchLayerState::forced;
        // The src mode replaces the pixels; blending a transparent colour over them would leave
        // the previous frame in place.
        target->canvas()->drawColor (gfx::colors::transparent, gfx::BlendMode::src);
        sketch.draw (target->canvas(), false);
        target->flush();
        // Reading a pixel after the flush makes the finished drawing an observed result.
        benchmark::DoNotOptimize (target->pixel (1, 1));
    }
}
BENCHMARK (BM_SketchFrame)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
