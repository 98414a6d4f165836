// The response curve: its point grid against the logarithmic axis in long
// double, the triangular smoothing against a correlation worked out here,
// the dB mapping (not clamped) and pixel probes of curve, reference line
// and grid.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/sketch/MeterTestProduct.h"

#include "gui/sketch/MRVFreqResp.h"
#include "platform/gfx/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace meter_test;

namespace
{

// The filter display of the compressor's layout: 273 x 240.
constexpr float width = 273.0f, height = 240.0f;
constexpr MRVRange<float> audible { 20.0f, 20000.0f };

// The triangular kernel of half-width h, summing to 1, in long double.
std::vector<long double> triangle (unsigned h)
{
    std::vector<long double> k (2 * h + 1);
    const long double norm = (h + 1.0L) * (h + 1.0L);
    for (unsigned i = 0; i < k.size(); ++i)
        k[i] = (i < h ? i + 1.0L : 2.0L * h + 1.0L - i) / norm;
    return k;
}

long double yOf (long double db, long double lo, long double hi) { return height - (db - lo) * height / (hi - lo); }

} // namespace

TEST (MRVFreqResp, PointsSpanTheViewEvenlyOnALogarithmicAxis)
{
    MRVFreqResp view (product(), filterId, audible, 1.0f);
    ASSERT_EQ (view.mPointCount, 274u);
    const long double lnLo = std::log (20.0L), lnHi = std::log (20000.0L);
    for (unsigned i = 0; i < view.mPointCount; ++i)
    {
        EXPECT_NEAR (view.mPointX[i], static_cast<long double> (i), 2e-4L) << i;
        const long double f = std::exp (lnLo + i / 273.0L * (lnHi - lnLo));
        EXPECT_NEAR (view.mFrequencies[i] / f, 1.0L, 2e-6L) << i;
    }
    EXPECT_FLOAT_EQ (view.mFrequencies[0], 20.0f);
    EXPECT_FLOAT_EQ (view.mFrequencies[273], 20000.0f);
    EXPECT_FLOAT_EQ (view.mPointX[273], width);

    // Never below 1 Hz.
    MRVFreqResp low (product(), filterId, { 0.25f, 1000.0f }, 1.0f);
    EXPECT_EQ (low.mFrequencies[0], 1.0f);
    EXPECT_GT (low.mFrequencies[273], 999.0f);

    EXPECT_THROW (MRVFreqResp (product(), 99, audible, 1.0f), std::out_of_range);
}

TEST (MRVFreqResp, ResolutionSetsThePointCountAndTheSmoothingKernel)
{
    const struct
    {
        float resolution;
        unsigned points, smoothingWidth, kernelLength;
    } cases[] = {
        { 1.0f, 274, 4, 5 },  // both products: {1, 2, 3, 2, 1} / 9
        { 0.2f, 55, 1, 0 },   // round(0.4) = 0: no smoothing
        { 0.25f, 69, 2, 3 },  // round(0.5) = 1, half away from zero
        { 2.0f, 547, 8, 9 },  // two points per unit
        { 0.0f, 1, 1, 0 },    // a single point, no smoothing
        { -1.0f, 274, 1, 0 }, // counted by its magnitude, smoothing off
        { -0.5f, 137, 1, 0 },
    };
    for (const auto& c : cases)
    {
        MRVFreqResp view (product(), filterId, audible, c.resolution);
        EXPECT_EQ (view.mPointCount, c.points) << c.resolution;
        EXPECT_EQ (view.mSmoothingWidth, c.smoothingWidth) << c.resolution;
        EXPECT_EQ (view.mKernelLength, c.kernelLength) << c.resolution;
        if (c.kernelLength == 0) continue;
        const auto reference = triangle (c.smoothingWidth / 2);
        ASSERT_EQ (reference.size(), c.kernelLength);
        for (unsigned i = 0; i < c.kernelLength; ++i)
            EXPECT_NEAR (view.mSmoothingKernel[i], reference[i], 1e-7L) << c.resolution << " tap " << i;
    }
}

TEST (MRVFreqResp, AStepIsDrawnAsARampOverTheFiveColumnsFromIt)
{
    // Columns before s at -6 dB, from s on at +6 dB: the smoothing takes each
    // point with the four before it, so the step shows at s .. s + 4 as 1/9,
    // 3/9, 6/9, 8/9 and all of it, and nothing moves before s.
    for (const unsigned s : { 1u, 100u, 269u })
    {
        MRVFreqResp view (product(), filterId, audible, 1.0f);
        std::vector<float> db (view.mPointCount);
        for (unsigned i = 0; i < db.size(); ++i)
            db[i] = i < s ? -6.0f : 6.0f;
        view.setMagnitudes (db.data());

        const long double before = yOf (-6.0L, -12.0L, 12.0L), after = yOf (6.0L, -12.0L, 12.0L);
        const long double share[] = { 0.0L, 1.0L / 9, 3.0L / 9, 6.0L / 9, 8.0L / 9, 1.0L };
        for (int d = -1; d <= 4; ++d)
        {
            const auto i = static_cast<unsigned> (static_cast<int> (s) + d);
            EXPECT_NEAR (view.mPointY[i], before + (after - before) * share[d + 1], 1e-4L) << s << " column " << i;
        }
        for (unsigned i = 0; i < s; ++i)
            EXPECT_NEAR (view.mPointY[i], before, 1e-4L) << s << " column " << i;
        for (unsigned i = s + 4; i < view.mPointCount; ++i)
            EXPECT_NEAR (view.mPointY[i], after, 1e-4L) << s << " column " << i;
    }
}

TEST (MRVFreqResp, SmoothingIsTheTriangularAverageOfEachPointAndThoseBefore)
{
    // Arbitrary values against the correlation in long double, the missing
    // points before the first taken as the first.
    MRVFreqResp view (product(), filterId, audible, 2.0f);
    const unsigned n = view.mPointCount;
    std::vector<float> db (n);
    for (unsigned i = 0; i < n; ++i)
        db[i] = static_cast<float> (10.0 * std::sin (0.05 * i) + 3.0 * std::cos (0.31 * i));
    view.setMagnitudes (db.data());

    const auto k = triangle (4);
    const auto y = [&] (long i) { return yOf (db[static_cast<unsigned> (std::max (i, 0L))], -12.0L, 12.0L); };
    for (unsigned i = 0; i < n; ++i)
    {
        long double sum = 0.0L;
        for (unsigned j = 0; j < k.size(); ++j)
            sum += y (static_cast<long> (i) + static_cast<long> (j) - 8) * k[j];
        EXPECT_NEAR (view.mPointY[i], sum, 2e-4L) << i;
    }
}

TEST (MRVFreqResp, RangeEndsLieOnTheEdgesAndValuesOutsideAreNotClamped)
{
    // No smoothing, so every point maps on its own.
    MRVFreqResp view (product(), filterId, audible, -1.0f);
    EXPECT_FALSE (view.mCurvePath.isValid());
    view.mDbRange = { -30.0f, 30.0f };
    const float values[] = { -30.0f, 30.0f, 0.0f, -45.0f, 60.0f, 12.5f };
    std::vector<float> db (view.mPointCount, 0.0f);
    for (unsigned i = 0; i < 6; ++i)
        db[i] = values[i];
    view.setMagnitudes (db.data());
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_NEAR (view.mPointY[i], yOf (values[i], -30.0L, 30.0L), 1e-4L) << values[i];
    EXPECT_NEAR (view.mPointY[0], height, 1e-4f);
    EXPECT_NEAR (view.mPointY[1], 0.0f, 1e-4f);
    EXPECT_GT (view.mPointY[3], height);
    EXPECT_LT (view.mPointY[4], 0.0f);

    // The path runs through every point in order.
    ASSERT_TRUE (view.mCurvePath.isValid());
    const auto& points = view.mCurvePath.value().points();
    ASSERT_EQ (points.size(), view.mPointCount);
    EXPECT_EQ (view.mPathPointCount, view.mPointCount);
    for (unsigned i = 0; i < view.mPointCount; ++i)
    {
        EXPECT_EQ (points[i].x, view.mPointX[i]);
        EXPECT_EQ (points[i].y, view.mPointY[i]);
    }
}

TEST (MRVFreqResp, CurveReferenceLineAndGridInThePicture)
{
    MRVFreqResp view (product(), filterId, audible, 1.0f);
    const float y0 = view.yOf (0.0f);
    const float y6 = view.yOf (6.0f);
    ASSERT_NEAR (y0, 120.0f, 1e-4f);
    ASSERT_NEAR (y6, 60.0f, 1e-4f);

    // Before any magnitudes: only the dashed reference line at 0 dB.
    Picture p (view, 2.0f);
    p.draw (true);
    unsigned lit = 0, dark = 0;
    for (float x = 0.25f; x < width; x += 0.5f)
        (p.alphaAt (x, y0) > 100 ? lit : dark) += 1;
    EXPECT_GT (lit, 250u) << "dashes of 3 with gaps of 1.5";
    EXPECT_GT (dark, 60u);
    EXPECT_EQ (p.maxAlphaAround (136.0f, y6, 2), 0u);
    EXPECT_EQ (p.maxAlphaAround (136.0f, 200.0f, 2), 0u);

    // The grid every 6 dB except at the reference; the line off.
    view.mShowReferenceLine = false;
    view.mShowGrid = true;
    // The owner marks the cached layers after changing what they show.
    view.layers[0].state = view.layers[1].state = SketchLayerState::dirty;
    p.draw (true);
    EXPECT_GT (p.alphaAt (136.0f, y6), 100u);
    EXPECT_GT (p.alphaAt (136.0f, view.yOf (-12.0f) - 0.25f), 50u) << "the bottom edge";
    EXPECT_EQ (p.maxAlphaAround (136.0f, y0, 2), 0u);
    EXPECT_EQ (p.maxAlphaAround (136.0f, view.yOf (3.0f), 2), 0u);

    // A flat curve at +3 dB in the light colour, then the dark one.
    view.mShowGrid = false;
    view.layers[1].state = SketchLayerState::dirty;
    std::vector<float> flat (view.mPointCount, 3.0f);
    view.setMagnitudes (flat.data());
    p.draw (true);
    const float y3 = view.yOf (3.0f);
    const auto light = view.mLightColour.toColor();
    EXPECT_LE (colourDistance (p.at (136.0f, y3), light), 3);
    EXPECT_EQ (p.maxAlphaAround (136.0f, y3 + 3.0f, 1), 0u) << "width 2: one unit either side";
    view.setDarkMode (true);
    p.draw (true);
    EXPECT_LE (colourDistance (p.at (136.0f, y3), view.mDarkColour.toColor()), 3);
}
