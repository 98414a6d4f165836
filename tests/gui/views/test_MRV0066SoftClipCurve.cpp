// The soft-clip transfer plot: point capacity per configuration, the level
// mapping against 20 log10 in long double, the ring keeping the newest
// points, the held peaks' decay against 10^(-1/30), the trace's alpha ramp,
// the trail's fade per redraw, the peak marker, and a silent sample that
// must not blank the trace.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/views/ViewTestProduct.h"
#include "tests/support/AllocationCounter.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/views/MRV0066SoftClipCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using view_test::configuration;
using view_test::product;

namespace
{

constexpr int curveId = 7;

long double dbOf (long double m) { return 20.0L * std::log10 (m); }
long double xOf (long double db) { return (db + 60.0L) * 168.0L / 70.0L; }
long double yOf (long double db) { return 168.0L - (db + 60.0L) * 168.0L / 70.0L; }

SharedMeterTypes::MRVAudioBufferMeter<float> block (const std::vector<float>& in, const std::vector<float>& out)
{
    SharedMeterTypes::MRVAudioBufferMeter<float> b (2, static_cast<unsigned> (in.size()));
    for (unsigned i = 0; i < in.size(); ++i)
    {
        b.buffer->getChannel (0)[i] = in[i];
        b.buffer->getChannel (1)[i] = out[i];
    }
    b.frames = static_cast<unsigned> (in.size());
    return b;
}

SharedMeterTypes::DataArray<float> peaks (float in, float out)
{
    SharedMeterTypes::DataArray<float> p (2);
    const float v[2] = { in, out };
    p.assign (v, 2);
    return p;
}

// Magnitudes from dB, for a line of points along the identity curve.
std::vector<float> levels (float fromDb, float toDb, unsigned n)
{
    std::vector<float> m (n);
    for (unsigned i = 0; i < n; ++i)
        m[i] = static_cast<float> (std::pow (10.0L, (fromDb + (toDb - fromDb) * i / (n - 1.0L)) / 20.0L));
    return m;
}

} // namespace

TEST (MRV0066SoftClipCurve, PointCapacityFollowsRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int block;
        unsigned expected;
    };
    // 2 ceil(B / ceil(fs / 10000)).
    const Case cases[] = { { 48000, 512, 206 }, { 44100, 512, 206 }, { 96000, 512, 104 },
                           { 192000, 512, 52 }, { 48000, 64, 26 },   { 22050, 100, 68 } };
    for (const auto& c : cases)
    {
        MRV0066SoftClipCurve curve (product(), curveId, configuration (c.rate, c.block));
        EXPECT_EQ (curve.mPointCapacity, c.expected) << c.rate << " / " << c.block;
        EXPECT_EQ (curve.mPoints.capacity(), c.expected);
    }
    EXPECT_THROW (MRV0066SoftClipCurve (product(), 42, configuration()), std::out_of_range);
}

TEST (MRV0066SoftClipCurve, LevelsMapOntoTheSeventyDecibelSquare)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration());
    const std::vector<float> in = { 1.0f, 0.001f, 3.1622777f, 0.5f };
    const std::vector<float> out = { 1.0f, 0.001f, 3.1622777f, 0.25f };
    curve.updatePoints (block (in, out));
    ASSERT_EQ (curve.mPoints.fill(), 4u);
    const float* xs = curve.mPoints.oldest (0);
    const float* ys = curve.mPoints.oldest (1);
    // 0 dB at (144, 24), -60 dB on the left and bottom edges, +10 dB on the
    // right and top ones.
    EXPECT_NEAR (xs[0], 144.0f, 1e-3f);
    EXPECT_NEAR (ys[0], 24.0f, 1e-3f);
    for (unsigned i = 0; i < in.size(); ++i)
    {
        EXPECT_NEAR (xs[i], xOf (dbOf (in[i])), 2e-3L) << i;
        EXPECT_NEAR (ys[i], yOf (dbOf (out[i])), 2e-3L) << i;
    }
    EXPECT_THROW (curve.updatePoints (peaks (1, 1)), std::bad_cast);
    EXPECT_THROW (curve.updatePeaks (block (in, out)), std::bad_cast);
}

TEST (MRV0066SoftClipCurve, RingKeepsTheNewestPoints)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration (48000, 512)); // N = 206
    const unsigned n = curve.mPointCapacity;

    // One block longer than the ring: only its first N points are used.
    auto first = levels (-60.0f, 0.0f, n + 20);
    curve.updatePoints (block (first, first));
    ASSERT_EQ (curve.mPoints.fill(), n);
    EXPECT_NEAR (curve.mPoints.oldest (0)[n - 1], xOf (dbOf (first[n - 1])), 2e-3L);

    // A full ring drops as many old points as a new block brings.
    const auto second = levels (5.0f, 10.0f, 5);
    curve.updatePoints (block (second, second));
    ASSERT_EQ (curve.mPoints.fill(), n);
    EXPECT_NEAR (curve.mPoints.oldest (0)[0], xOf (dbOf (first[5])), 2e-3L);
    EXPECT_NEAR (curve.mPoints.oldest (0)[n - 1], xOf (10.0L), 2e-3L);

    // An empty block changes nothing and marks nothing.
    curve.layers[1].state = SketchLayerState::clean;
    auto empty = block ({ 1.0f }, { 1.0f });
    empty.frames = 0;
    curve.updatePoints (empty);
    EXPECT_EQ (curve.layers[1].state, SketchLayerState::clean);
    EXPECT_EQ (curve.mPoints.fill(), n);

    // A meter reset takes the trace away and redraws it (its trail goes
    // with it).
    curve.resetMeter();
    EXPECT_EQ (curve.mPoints.fill(), 0u);
    EXPECT_TRUE (curve.tracePath().isEmpty());
    EXPECT_NE (curve.layers[1].state, SketchLayerState::clean);
}

TEST (MRV0066SoftClipCurve, HeldPeaksRiseAtOnceAndFallByATenthOfADecibelScaleFactorPerFrame)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration());
    curve.advance (1.0f / 60.0f);
    EXPECT_EQ (curve.mHeldInputPeak, 0.0f); // invalid peaks leave the held ones

    curve.updatePeaks (peaks (1.0f, 0.8f));
    curve.advance (1.0f / 60.0f);
    EXPECT_EQ (curve.mHeldInputPeak, 1.0f);
    EXPECT_EQ (curve.mHeldOutputPeak, 0.8f);

    curve.updatePeaks (peaks (0.5f, 0.8f));
    const long double decay = std::pow (10.0L, -1.0L / 30.0L);
    for (int frame = 1; frame <= 60; ++frame)
    {
        curve.advance (1.0f / 60.0f);
        EXPECT_NEAR (curve.mHeldInputPeak, 0.5L + 0.5L * std::pow (decay, frame), 1e-6L) << frame;
        EXPECT_EQ (curve.mHeldOutputPeak, 0.8f);
    }

    curve.resetMeter();
    EXPECT_EQ (curve.mHeldInputPeak, 0.0f);
    EXPECT_FALSE (curve.mInputPeak.isValid());
    EXPECT_TRUE (curve.peakMarkerPath().isEmpty());
}

TEST (MRV0066SoftClipCurve, TraceAlphaRampsFromEightyFiveToOneHundredThirtyFive)
{
    const auto t = MRV0066SoftClipCurve::traceAlphaTable();
    for (int i = 0; i <= 84; ++i)
        EXPECT_EQ (t[i], 0) << i;
    EXPECT_EQ (t[110], 127);
    for (int i = 135; i < 256; ++i)
        EXPECT_EQ (t[i], 255) << i;
    // The ramp between: half of 255 over each 25 steps, truncated.
    for (int i = 85; i < 135; ++i)
    {
        if (i == 110) continue;
        const long double expected = i < 110 ? (i - 85) / 25.0L * 127.5L : 127.0L + (i - 110) / 25.0L * 127.5L;
        EXPECT_NEAR (t[i], std::trunc (expected), 1.0L) << i;
        EXPECT_LE (t[i - 1], t[i]) << i;
    }
}

TEST (MRV0066SoftClipCurve, PeakMarkerLegsFollowTheHeldPeaks)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration());
    curve.mHeldInputPeak = 0.1f;   // -20 dB: x = 96
    curve.mHeldOutputPeak = 0.01f; // -40 dB: y = 120
    auto pts = curve.peakMarkerPath().points();
    ASSERT_EQ (pts.size(), 3u);
    EXPECT_NEAR (pts[0].y, yOf (-40.0L), 1e-3L);
    EXPECT_EQ (pts[1].y, 168.0f);
    EXPECT_NEAR (pts[2].x, xOf (-20.0L), 1e-3L);

    curve.mHeldOutputPeak = 0.0f; // only the horizontal leg
    pts = curve.peakMarkerPath().points();
    ASSERT_EQ (pts.size(), 2u);
    EXPECT_EQ (pts[0].x, 0.0f);
    EXPECT_NEAR (pts[1].x, xOf (-20.0L), 1e-3L);

    curve.mHeldInputPeak = 100.0f; // far above: clamped to the width
    pts = curve.peakMarkerPath().points();
    EXPECT_EQ (pts[1].x, 168.0f);
}

TEST (MRV0066SoftClipCurve, FirstTwoPointsDrawTheTraceAndOneDoesNot)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration());
    meter_test::Picture picture (curve);
    curve.updatePoints (block ({ 0.1f }, { 0.1f }));
    picture.draw (true);
    EXPECT_EQ (picture.maxAlphaAround (96.0f, 72.0f, 2), 0u);

    curve.updatePoints (block ({ 1.0f }, { 1.0f })); // from -20 dB to 0 dB
    picture.draw (true);
    EXPECT_GT (picture.maxAlphaAround (120.0f, 48.0f, 2), 100u); // halfway along
}

TEST (MRV0066SoftClipCurve, ASilentSampleKeepsTheTraceDrawn)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration());
    meter_test::Picture picture (curve);
    auto in = levels (-40.0f, 0.0f, 40);
    in[20] = 0.0f; // one silent sample in the middle of the block
    auto out = in;
    curve.updatePoints (block (in, out));
    EXPECT_TRUE (curve.tracePath().isFinite());
    picture.draw (true);
    // The parts of the trace before and after the silent point still show.
    EXPECT_GT (picture.maxAlphaAround (xOf (-35.0L), yOf (-35.0L), 2), 100u);
    EXPECT_GT (picture.maxAlphaAround (xOf (-5.0L), yOf (-5.0L), 2), 100u);
}

TEST (MRV0066SoftClipCurve, TrailFadesOncePerRedrawAndSaturationRecoloursTheBrightTrace)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration (48000, 64)); // N = 26
    meter_test::Picture picture (curve);
    const auto low = levels (-50.0f, -30.0f, 26);
    curve.updatePoints (block (low, low));
    picture.draw (true);
    ASSERT_NE (curve.mTrail, nullptr);
    const int px = static_cast<int> (xOf (-40.0L)), py = static_cast<int> (yOf (-40.0L));
    unsigned before = 0;
    int bx = px, by = py;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (const unsigned a = curve.mTrail->pixel (px + dx, py + dy) >> 24; a > before)
                before = a, bx = px + dx, by = py + dy;
    ASSERT_GT (before, 5u);

    // New points elsewhere push the old ones out: where they were, the trail
    // is only the old trail faded once.
    const auto high = levels (-10.0f, 5.0f, 26);
    curve.updatePoints (block (high, high));
    picture.draw (true);
    const unsigned after = curve.mTrail->pixel (bx, by) >> 24;
    EXPECT_NEAR (static_cast<double> (after), before * 0.967925429, 1.01);

    // The bright trace: "alt" while saturation is off, the entry colour
    // (213, 57, 67) while it is on.
    curve.mSaturationOn = true;
    curve.updatePoints (block (high, high));
    picture.draw (true);
    bool entryColoured = false;
    for (float dy = -2.0f; dy <= 2.0f && ! entryColoured; dy += 0.5f)
        for (float dx = -2.0f; dx <= 2.0f && ! entryColoured; dx += 0.5f)
        {
            const auto p = picture.at (static_cast<float> (xOf (0.0L)) + dx, static_cast<float> (yOf (0.0L)) + dy);
            entryColoured =
                gfx::colorA (p) > 200
                && meter_test::colourDistance (gfx::withAlpha (p, 255), gfx::colorARGB (255, 213, 57, 67)) < 12;
        }
    EXPECT_TRUE (entryColoured);
}

TEST (MRV0066SoftClipCurve, MeterDeliveryAndAdvanceAllocateNothing)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration (48000, 512));
    const auto a = block (levels (-40.0f, 6.0f, 512), levels (-40.0f, 0.0f, 512));
    const auto p = peaks (1.5f, 1.0f);
    curve.updatePoints (a); // the ring fills once
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                   for (int i = 0; i < 8; ++i)
                   {
                       curve.updatePoints (a);
                       curve.updatePeaks (p);
                       curve.advance (1.0f / 60.0f);
                   }
               }));
}

TEST (MRV0066SoftClipCurve, PeakMarkerTakesTheEntryColourBeyondZeroDecibels)
{
    MRV0066SoftClipCurve curve (product(), curveId, configuration());
    meter_test::Picture picture (curve, 2.0f);
    curve.mHeldInputPeak = 2.0f;   // +6 dB: the horizontal leg reaches x = 158.4
    curve.mHeldOutputPeak = 0.01f; // -40 dB
    curve.layers[2].state = SketchLayerState::forced;
    picture.draw (true);
    // Beyond 0 dB (x > 144) the leg is the entry colour, opaque; below it
    // "meter" at alpha 0x40.
    const auto beyond = picture.at (152.0f, 166.5f);
    EXPECT_GT (gfx::colorA (beyond), 200u);
    EXPECT_LT (meter_test::colourDistance (gfx::withAlpha (beyond, 255), gfx::colorARGB (255, 213, 57, 67)), 12);
    const auto below = picture.at (60.0f, 166.5f);
    EXPECT_NEAR (static_cast<double> (gfx::colorA (below)), 0x40, 8.0);
    EXPECT_LT (meter_test::colourDistance (gfx::withAlpha (below, 255), gfx::colorARGB (255, 95, 114, 142)), 12);
    // The vertical leg up to the held output level only (above it only the
    // frame's soft shadow shows).
    EXPECT_GT (picture.alphaAt (1.5f, 130.0f), 40u);
    EXPECT_LT (picture.alphaAt (1.5f, 110.0f), 10u);
}
