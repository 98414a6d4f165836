/*
 * Draws a response curve over a dashed reference line and a grid of 6 dB steps, each in its own
 * layer. The constructor fixes the points, their frequencies and the smoothing kernel;
 * setMagnitudes() then turns decibels into heights, smooths them and rebuilds the path that
 * drawCurve() strokes. The line and the grid place themselves through yOf(), whose mapping
 * setMagnitudes() repeats in vector form.
 */
#include "gui/sketch/MRVFreqResp.h"

#include "core/vector/vMRV.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace
{

std::uint32_t pointsFor (float width, float resolution)
{
    // A width of 300 at resolution 0.5 gives 151 points, both ends included. The sign of the
    // resolution is ignored here, whereas the constructor derives a smoothing width only from a
    // positive one.
    return static_cast<std::uint32_t> (std::trunc (std::fabs (resolution) * width)) + 1u;
}

void allocateCleared (MRVArray<float>& a, unsigned n)
{
    // A null pointer counts as a failure only when elements were requested.
    if (a.allocateArray (n) != 0 || (n > 0 && a.data() == nullptr)) throw std::bad_alloc();
    a.clear();
}

} // namespace

MRVFreqResp::MRVFreqResp (const SketchProduct& productIn, int sketchIdIn, MRVRange<float> frequencies, float resolution)
    : MRVSketch (productIn, sketchIdIn, {}), mPointCount (pointsFor (spec->bounds.width, resolution))
{
    const float w = spec->bounds.width;
    const auto& c1 = spec->color1;
    mLightColour = { c1.red, c1.green, c1.blue, 1.0f };
    mDarkColour = { spec->color2.red, spec->color2.green, spec->color2.blue, 1.0f };
    mGridColour = { c1.red * 0.9f, c1.green * 0.9f, c1.blue * 0.9f, 0.6f };

    const unsigned n = mPointCount;
    allocateCleared (mPointX, n);
    allocateCleared (mFrequencies, n);
    allocateCleared (mPathX, n);
    allocateCleared (mPointY, n);
    allocateCleared (mSpare, n);

    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) { drawReferenceLine (canvas); });
    defineSkiaDrawLayer (1, [this] (gfx::Canvas* canvas) { drawGrid (canvas); });
    defineSkiaDrawLayer (2, [this] (gfx::Canvas* canvas) { drawCurve (canvas); });
    // The curve is a setting, not a measurement: it stays while metering is
    // off.
    for (auto& layer : layers)
        layer.metering = false;

    // Evenly spaced on the logarithmic axis, never below 1 Hz.
    const float lnLo = std::log (frequencies.lo), lnHi = std::log (frequencies.hi);
    // With a single point the divisor becomes 1, so that point gets the lowest frequency instead
    // of 0 / 0.
    const float last = n > 1 ? static_cast<float> (n - 1) : 1.0f;
    for (unsigned i = 0; i < n; ++i)
        mFrequencies[i] = std::max (1.0f, std::exp (lnLo + (static_cast<float> (i) / last) * (lnHi - lnLo)));
    vMRV_vRamp (0.0f, n > 1 ? w / static_cast<float> (n - 1) : 0.0f, mPointX.data(), n);

    mReferenceDb = 0.0f;
    layers[0].markDirty();
    layers[1].markDirty();

    if (resolution > 0.0f)
    {
        // Half away from zero.
        const auto k = static_cast<std::uint32_t> (std::round (2.0f * resolution));
        // A resolution of 1 gives k = 2 and a width of 4. Below 0.25 k rounds to 0, and the width
        // of 1 turns smoothing off.
        mSmoothingWidth = k == 0 ? 1u : 2u * k;
    }
    if (mSmoothingWidth > 1)
    {
        const std::uint32_t h = mSmoothingWidth / 2;
        mKernelLength = 2 * h + 1;
        allocateCleared (mSmoothingKernel, mKernelLength);
        // The triangular weights add up to (h + 1) squared, so dividing by it keeps a flat curve
        // at its level. For h = 2 they are 1, 2, 3, 2, 1 over 9.
        const float norm = static_cast<float> ((h + 1) * (h + 1));
        for (std::uint32_t i = 0; i < mKernelLength; ++i)
            mSmoothingKernel[i] = static_cast<float> (i < h ? i + 1 : 2 * h + 1 - i) / norm;
        // Leaves room for the kernelLength - 1 padding values that setMagnitudes() puts in front
        // of the points.
        allocateCleared (mSmoothingInput, n + mKernelLength - 1);
    }
}

MRVFreqResp::~MRVFreqResp() = default;

float MRVFreqResp::yOf (float decibels) const
{
    const float h = spec->bounds.height;
    // The low end of the range lies at the bottom, y = h, and the high end at y = 0. With a range
    // of -12 to 12 and a height of 240, 0 dB falls at 240 - 12 * 10 = 120. Levels outside the
    // range land outside the view, and the two ends must differ.
    return h - (decibels - mDbRange.lo) * h / (mDbRange.hi - mDbRange.lo);
}

// Expects mPointCount values in decibels, one per point, and marks only the curve's layer for
// redrawing.
void MRVFreqResp::setMagnitudes (const float* values)
{
    const unsigned n = mPointCount;
    const float h = spec->bounds.height;
    float* y = mPointY.data();
    vMRV_vsAdd (values, -mDbRange.lo, y, n);
    // Must stay the same mapping as yOf(), or the curve would no longer line up with the grid and
    // the reference line.
    vMRV_vsMulsAdd (y, -h / (mDbRange.hi - mDbRange.lo), h, y, n);

    if (mSmoothingWidth > 1)
    {
        // Each point becomes the triangular average of itself and the points
        // before it (lower frequencies), the missing ones taken as the first.
        const unsigned pad = mKernelLength - 1;
        vMRV_vCopy (y, mSmoothingInput.data() + pad, n);
        // The fill reads y[0] before the convolution overwrites it. With h = 1 and heights 0 and
        // 8, point 1 becomes (0 + 2 * 0 + 8) / 4 = 2.
        vMRV_vFill (mSmoothingInput.data(), y[0], pad);
        vMRV_vConv (mSmoothingInput.data(), 1, mSmoothingKernel.data(), 1, y, 1, n, mKernelLength);
    }

    vMRV_vCopy (mPointX.data(), mPathX.data(), n);
    mPathPointCount = n;

    gfx::Path path;
    path.moveTo (mPathX[0], y[0]);
    for (unsigned i = 1; i < n; ++i)
        path.lineTo (mPathX[i], y[i]);
    mCurvePath = std::move (path);

    if (layers.size() > 2) layers[2].state = SketchLayerState::dirty;
}

void MRVFreqResp::drawReferenceLine (gfx::Canvas* canvas)
{
    if (canvas == nullptr || ! mShowReferenceLine) return;
    gfx::Paint paint (mGridColour);
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    // Half a unit thinner than the curve, but never below 0.5: a curve width of 2 gives 1.5.
    paint.setStrokeWidth (std::max (mLineWidth - 0.5f, 0.5f));
    const float intervals[2] = { 3.0f, 1.5f };
    paint.setPathEffect (gfx::PathEffect::makeDash (intervals, 2, 0.0f));
    const float y = yOf (mReferenceDb);
    canvas->drawLine (0.0f, y, spec->bounds.width, y, paint);
}

void MRVFreqResp::drawGrid (gfx::Canvas* canvas)
{
    if (canvas == nullptr || ! mShowGrid) return;
    const float h = spec->bounds.height, w = spec->bounds.width;
    // Rounding inwards keeps the lines within the range. From -20 to 10 dB around a reference of
    // 0, i runs from -3 to 1 and the lines fall at -18, -12, -6 and 6 dB.
    const auto first = static_cast<int> (std::ceil ((mDbRange.lo - mReferenceDb) / 6.0f));
    const auto last = static_cast<int> (std::floor ((mDbRange.hi - mReferenceDb) / 6.0f));
    std::vector<gfx::Point> lines;
    for (int i = first; i <= last; ++i)
    {
        if (i == 0) continue; // the reference level itself
        const float y = yOf (mReferenceDb + 6.0f * static_cast<float> (i));
        if (y < 0.0f || y > h) continue;
        // The points go in as pairs, since the lines mode joins each pair into a segment of its
        // own; one call then draws the whole grid.
        lines.push_back ({ 0.0f, y });
        lines.push_back ({ w, y });
    }
    if (lines.empty()) return;
    gfx::Paint paint (mGridColour);
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeWidth (1.0f);
    canvas->drawPoints (gfx::PointMode::lines, static_cast<int> (lines.size()), lines.data(), paint);
}

void MRVFreqResp::drawCurve (gfx::Canvas* canvas)
{
    // setMagnitudes() supplies the path, and without a valid one the layer stays empty.
    if (canvas == nullptr || ! mCurvePath.isValid()) return;
    gfx::Paint paint (darkMode ? mDarkColour : mLightColour);
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeWidth (mLineWidth);
    paint.setStrokeJoin (gfx::Paint::Join::round);
    // The stroke replaces what lies under it in the layer.
    paint.setBlendMode (gfx::BlendMode::src);
    canvas->drawPath (mCurvePath.value(), paint);
}
