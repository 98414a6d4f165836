#include "gui/views/MRV0066SoftClipCurve.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/PathEffect.h"
#include "platform/gfx/Shader.h"
#include "platform/gfx/Surface.h"

#include <algorithm>
#include <cmath>

namespace
{

// 20 / ln 10: dB from a natural logarithm.
constexpr float dbPerNeper = 8.685889f;

// A matrix that paints one constant colour with alpha scaled by alphaScale.
std::shared_ptr<const gfx::ColorFilter> constantColour (gfx::Color4f c, float alphaScale,
                                                        std::shared_ptr<const gfx::ColorFilter> table)
{
    const std::array<float, 20> m = { 0, 0, 0, 0, c.r, 0, 0, 0, 0, c.g, 0, 0, 0, 0, c.b, 0, 0, 0, alphaScale, 0 };
    return gfx::ColorFilter::makeComposed (gfx::ColorFilter::makeMatrix (m), std::move (table));
}

} // namespace

std::uint32_t MRV0066SoftClipCurve::pointCapacityFor (const QWSketchAudioParams& configuration)
{
    const double q = std::ceil (configuration.sampleRate / 1000.0 * 0.1);
    const float perBlock = static_cast<float> (configuration.maximumBlockSize) / static_cast<float> (q);
    return 2u * static_cast<std::uint32_t> (std::ceil (perBlock));
}

std::array<std::uint8_t, 256> MRV0066SoftClipCurve::traceAlphaTable()
{
    std::array<std::uint8_t, 256> t {};
    for (int i = 0; i < 256; ++i)
    {
        double v = 0.0;
        if (i <= 84)
            v = 0.0;
        else if (i <= 109)
            v = static_cast<double> (1.0f - static_cast<float> (110 - i) / 25.0f) * 127.5;
        else if (i == 110)
            v = 127.0;
        else if (i <= 134)
            v = static_cast<double> (static_cast<float> (i - 110) / 25.0f) * 127.5 + 127.0;
        else
            v = 255.0;
        t[static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (std::trunc (v));
    }
    return t;
}

MRV0066SoftClipCurve::MRV0066SoftClipCurve (const SketchProduct& productIn, int id,
                                            const QWSketchAudioParams& configuration)
    : MRVSketch (productIn, id, {}), mPointCapacity (pointCapacityFor (configuration)),
      mPoints (2, mPointCapacity, false), mStaging (2, mPointCapacity),
      mAlphaTable (gfx::ColorFilter::makeTable (traceAlphaTable())), mPointsSinceVisible (mPointCapacity),
      mQuietRedraws (settleRedraws()), mSettleRedraws (settleRedraws())
{
    zOrder = 0;
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* c) { drawFrame (c); });
    defineSkiaDrawLayer (1, [this] (gfx::Canvas* c) { drawTrace (c); });
    defineSkiaDrawLayer (2, [this] (gfx::Canvas* c) { drawPeakMarker (c); });
    // The trail is a snapshot of this layer: it must live in memory.
    layers[1].surfaceKind = SkiaDrawLayer::rasterSurfaceKind;
}

MRV0066SoftClipCurve::~MRV0066SoftClipCurve() = default;

unsigned MRV0066SoftClipCurve::settleRedraws()
{
    const double a = trailAlpha;
    const double trail = std::log ((0.5 / (1.0 - a)) / 255.0) / std::log (a);
    const double peaks = std::log (1.0e-3) / std::log ((double) heldPeakDecay);
    return static_cast<unsigned> (std::ceil (std::max (trail, peaks))) + 1u;
}

float MRV0066SoftClipCurve::xOfDb (float db) const { return (db + 60.0f) * (spec->bounds.width / 70.0f); }

float MRV0066SoftClipCurve::yOfDb (float db) const
{
    const float h = spec->bounds.height;
    return (db + 60.0f) * (-h / 70.0f) + h;
}

void MRV0066SoftClipCurve::updatePoints (const MeterData& data)
{
    const auto& block = dynamic_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (data);
    const unsigned n = block.frames;
    if (n == 0 || block.buffer == nullptr || block.buffer->getNumChannels() < 2) return;
    const unsigned k = std::min (n, mPointCapacity);

    // The newest points are always kept: drop as many of the oldest as the
    // new ones need.
    const unsigned count = mPoints.fill();
    if (count + k > mPointCapacity) mPoints.advance (std::min ({ count + k - mPointCapacity, mPointCapacity, count }));

    const float* in = block.buffer->getChannel (0);
    const float* out = block.buffer->getChannel (1);
    float* xs = mStaging.getChannel (0);
    float* ys = mStaging.getChannel (1);
    unsigned sinceVisible = mPointsSinceVisible + k;
    for (unsigned i = 0; i < k; ++i)
    {
        xs[i] = xOfDb (std::log (std::max (in[i], magnitudeFloor)) * dbPerNeper);
        ys[i] = yOfDb (std::log (std::max (out[i], magnitudeFloor)) * dbPerNeper);
        if (in[i] >= visibleFloor || out[i] >= visibleFloor) sinceVisible = k - 1 - i;
    }
    mPoints.write (mStaging.getChannels(), 0, k);
    mPointsSinceVisible = std::min (sinceVisible, mPointCapacity);

    if (traceHoldsVisiblePoint()) mQuietRedraws = 0;
    if (mQuietRedraws >= mSettleRedraws) return;
    layers[1].markDirty();
    layers[2].markDirty();
}

void MRV0066SoftClipCurve::updatePeaks (const MeterData& data)
{
    const auto& peaks = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (data);
    if (peaks.capacity < 2) return;
    mInputPeak = peaks.values[0];
    mOutputPeak = peaks.values[1];
}

void MRV0066SoftClipCurve::advance (float)
{
    const auto hold = [] (float& held, const MRVChecked<float>& peak) {
        if (! peak.isValid()) return;
        const float p = peak.value();
        held = held < p ? p : p + (held - p) * heldPeakDecay;
    };
    hold (mHeldInputPeak, mInputPeak);
    hold (mHeldOutputPeak, mOutputPeak);
}

void MRV0066SoftClipCurve::releaseSurfaces()
{
    mScratchLayer.surface.reset();
    mTrail.reset();
    MRVSketch::releaseSurfaces();
}

void MRV0066SoftClipCurve::resetMeter()
{
    mInputPeak.reset();
    mOutputPeak.reset();
    mHeldInputPeak = 0.0f;
    mHeldOutputPeak = 0.0f;
    // The trace and its trail go as well. The trail only fades by a fixed
    // alpha per redraw, and in 8-bit pixels its faint parts stop short of
    // zero: without this the old curve would stay in view after a reset.
    mPoints.clear();
    mTrail.reset();
    mPointsSinceVisible = mPointCapacity;
    mQuietRedraws = 0;
    layers[1].markDirty();
    layers[2].markDirty();
}

gfx::Color4f MRV0066SoftClipCurve::namedColour (const char* name) const
{
    const auto& pair = spec->namedColors.at (name);
    const auto& c = darkMode ? pair.second : pair.first;
    return { c.red, c.green, c.blue, 1.0f };
}

gfx::Path MRV0066SoftClipCurve::tracePath() const
{
    gfx::Path path;
    const unsigned count = mPoints.fill();
    if (count < 2) return path;
    const float* xs = mPoints.oldest (0);
    const float* ys = mPoints.oldest (1);
    path.moveTo (xs[0], ys[0]);
    for (unsigned i = 1; i < count; ++i)
        path.lineTo (xs[i], ys[i]);
    return path;
}

gfx::Path MRV0066SoftClipCurve::peakMarkerPath() const
{
    const float w = spec->bounds.width, h = spec->bounds.height;
    const auto db = [] (float m) { return std::log (m) * dbPerNeper; };
    // A held value of 0 gives -inf dB and so the edge (max keeps NaN out:
    // std::max returns its first argument when the comparison fails).
    const float x = std::min (std::max (0.0f, (db (mHeldInputPeak) + 60.0f) * w / 70.0f), w);
    const float y = std::min (std::max (0.0f, h - (db (mHeldOutputPeak) + 60.0f) * h / 70.0f), h);
    gfx::Path path;
    if (y < h)
    {
        path.moveTo (0.0f, y).lineTo (0.0f, h);
        if (x != 0.0f) path.lineTo (x, h);
    }
    else if (x != 0.0f)
    {
        path.moveTo (0.0f, h).lineTo (x, h);
    }
    return path;
}

void MRV0066SoftClipCurve::drawFrame (gfx::Canvas* canvas)
{
    if (canvas == nullptr) return;
    const float w = spec->bounds.width, h = spec->bounds.height;
    canvas->clipRect (gfx::Rect::fromLTRB (0.0f, 24.0f, w - 24.0f, h), gfx::ClipOp::intersect, true);
    drawBlurredRectOutline (canvas, 0.0f, 24.0f, w - 24.0f, h);
}

void MRV0066SoftClipCurve::drawTrace (gfx::Canvas* canvas)
{
    if (canvas == nullptr) return;
    if (! traceHoldsVisiblePoint() && mQuietRedraws < mSettleRedraws) ++mQuietRedraws;
    const gfx::Path path = tracePath();
    if (path.isEmpty()) return;

    gfx::Paint paint;
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeJoin (gfx::Paint::Join::round);
    paint.setPathEffect (gfx::PathEffect::makeCorner (20.0f));

    prepareLayerSurface (mScratchLayer, canvas);
    gfx::Canvas* scratch = mScratchLayer.surface != nullptr ? mScratchLayer.surface->canvas() : nullptr;
    if (scratch == nullptr) return;
    scratch->resetMatrix();
    scratch->drawColor (gfx::colors::transparent, gfx::BlendMode::src);

    if (mTrail != nullptr)
    {
        gfx::Paint faded;
        faded.setAntiAlias (true);
        faded.setAlphaf (trailAlpha);
        canvas->save();
        canvas->resetMatrix();
        canvas->drawImage (*mTrail, 0.0f, 0.0f, {}, &faded);
        canvas->restore();
    }

    // The newest trace, in sketch units, at the scratch surface's identity.
    paint.setStrokeWidth (1.66f);
    paint.setColor (gfx::colors::white);
    paint.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (0.75f), true));
    scratch->drawPath (path, paint);
    mScratchLayer.surface->flush();

    // The trace covers only the sketch-unit corner of the scratch surface
    // (the surface has the device size, the path was drawn at identity):
    // only that corner is scaled up, not the whole surface, most of which
    // would land outside the layer.
    const auto trace = mScratchLayer.surface->makeImageSnapshot();
    if (trace == nullptr) return;
    const float w = spec->bounds.width, h = spec->bounds.height;
    const auto region = gfx::Rect::fromWH (std::min (w, static_cast<float> (trace->width())),
                                           std::min (h, static_cast<float> (trace->height())));
    const auto sampling = traceSampling();

    // Trail pass: a tenth of the trace joins the trail.
    paint.setColorFilter (constantColour (namedColour ("fill"), 0.1f, mAlphaTable));
    canvas->drawImageRect (*trace, region, region, sampling, &paint);

    if (auto* surface = canvas->surface(); surface != nullptr)
    {
        surface->flush();
        mTrail = surface->makeImageSnapshot();
    }
    else
    {
        mTrail.reset();
    }

    // Bright pass: the newest trace on top, not part of the trail.
    const auto& entry = spec->color1;
    const gfx::Color4f bright =
        mSaturationOn ? gfx::Color4f { entry.red, entry.green, entry.blue, 1.0f } : namedColour ("alt");
    paint.setColorFilter (constantColour (bright, 1.0f, mAlphaTable));
    canvas->drawImageRect (*trace, region, region, sampling, &paint);
}

// Bilinear, not bicubic: the drawing layer resamples cubic filtering in
// software, which cost 4.5 ms per redraw at scale 1 and 25 ms at scale 2
// (the whole frame has 4.17 ms); the trace is already blurred, so the
// difference does not show.
gfx::SamplingOptions MRV0066SoftClipCurve::traceSampling() const { return gfx::SamplingOptions::linear(); }

void MRV0066SoftClipCurve::drawPeakMarker (gfx::Canvas* canvas)
{
    if (canvas == nullptr) return;
    const float w = spec->bounds.width, h = spec->bounds.height;
    const auto meter = namedColour ("meter");
    const gfx::Color c0 = gfx::withAlpha (meter.toColor(), 0x40);
    const auto& entry = spec->color1;
    const gfx::Color c1 = gfx::Color4f { entry.red, entry.green, entry.blue, 1.0f }.toColor();
    const float p = (w - 26.0f) / (w - 2.0f);
    const gfx::Color colours[] = { c0, c0, c1 };
    const float positions[] = { 0.0f, p, p };

    gfx::Paint paint;
    paint.setAntiAlias (true);
    paint.setShader (
        gfx::Shader::makeRadialGradient ({ 2.0f, h - 2.0f }, w - 2.0f, colours, positions, 3, gfx::TileMode::clamp));
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeWidth (8.0f);
    const gfx::Path path = peakMarkerPath();
    if (! path.isEmpty()) canvas->drawPath (path, paint);
}
