// The gain-reduction history and its cubic glide: the glide against the
// cubic Hermite segment in long double (start value and slope, flat arrival),
// the option map, the glide times, the scroll speed on a clock the test
// drives, the idle return, the vertical mapping and a pixel probe of the line.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/sketch/MeterTestProduct.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/sketch/CubicGlide.h"
#include "gui/sketch/MRVGRHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <typeinfo>

using namespace meter_test;

namespace
{

// The cubic Hermite segment from value e with slope s (per second) to T with
// slope 0 over D seconds, at progress t.
long double hermite (long double e, long double s, long double T, long double D, long double t)
{
    const long double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
    const long double h01 = -2 * t * t * t + 3 * t * t;
    return h00 * e + h10 * s * D + h01 * T;
}

SharedMeterTypes::DataPoint<float> reading (float v)
{
    SharedMeterTypes::DataPoint<float> p;
    p.value = v;
    return p;
}

// The history with a clock the test moves, configured as the compressor
// configures it.
struct History
{
    History()
    {
        view.clock = [this] { return now; };
        view.prepare ({ { MRVGRHistory::lineWidth, 2.0f },
                        { MRVGRHistory::secondsPerWidth, 4.0f },
                        { MRVGRHistory::autoRange, false },
                        { MRVGRHistory::timeGrid, false },
                        { MRVGRHistory::levelGrid, false },
                        { MRVGRHistory::fill, MRVGRHistory::Fill::none },
                        { MRVGRHistory::topInset, MRVGRHistory::TopInset::halfLineWidth } });
        view.prepare ({ { MRVGRHistory::displayRange, MRVRange<float> { -32.0f, 0.0f } } });
    }

    // One frame of dt seconds, with readings pushed before it.
    void frame (double dt = 1.0 / 60.0)
    {
        now += dt;
        view.advance (static_cast<float> (dt));
    }

    double now = 100.0;
    MRVGRHistory view { product(), historyId, false, { -32.0f, 0.0f } };
};

} // namespace

TEST (CubicGlide, FollowsTheHermiteSegmentAndArrivesFlatAtItsTarget)
{
    // From rest: the smooth step e + (T - e)(3t^2 - 2t^3), five frames for 1/12 s.
    CubicGlide g;
    g.reset (0.0f);
    g.setTarget (-10.0f, 1.0f / 12.0f);
    for (int f = 1; f <= 5; ++f)
    {
        g.step();
        const long double t = f / 5.0L;
        EXPECT_NEAR (g.value, hermite (0, 0, -10, 1.0L / 12, t), 1e-4L) << f;
    }
    EXPECT_EQ (g.value, -10.0f);
    EXPECT_FALSE (g.isGliding());
    EXPECT_EQ (g.slope(), 0.0f);

    // A target equal to the current target or the current value changes nothing.
    g.setTarget (-10.0f, 0.5f);
    EXPECT_FALSE (g.isGliding());
    g.setTarget (-4.0f, 0.5f);
    g.step();
    const float t = g.t, v = g.value;
    g.setTarget (-4.0f, 2.0f);
    EXPECT_EQ (g.t, t);
    EXPECT_EQ (g.duration, 0.5f);
    EXPECT_EQ (g.value, v);
}

TEST (CubicGlide, ARetargetKeepsTheSlopeAndStaysInsideItsSpan)
{
    const struct
    {
        float first, second;
        float firstDuration, secondDuration;
        int framesBefore;
    } cases[] = {
        { -10.0f, 0.0f, 0.25f, 0.19f, 6 },          // a recovery interrupted by the return
        { -10.0f, -20.0f, 0.5f, 1.0f / 12.0f, 10 }, // deeper while deepening
        { -10.0f, -5.0f, 1.0f, 0.3f, 20 },          // reversed mid-way
        { 6.0f, 3.0f, 0.2f, 0.8f, 2 },
    };
    for (const auto& c : cases)
    {
        CubicGlide g;
        g.reset (0.0f);
        g.setTarget (c.first, c.firstDuration);
        for (int f = 0; f < c.framesBefore; ++f)
            g.step();
        ASSERT_TRUE (g.isGliding());
        // The running segment's slope at its current progress.
        const long double t0 = g.t, D = c.firstDuration, dt = 1e-6L;
        const long double slopeBefore =
            (hermite (0, 0, c.first, D, t0 + dt) - hermite (0, 0, c.first, D, t0 - dt)) / (2 * dt) / D;
        EXPECT_NEAR (g.slope(), slopeBefore, 1e-2L * std::max (1.0L, std::fabs (slopeBefore)));
        const float start = g.value;

        g.setTarget (c.second, c.secondDuration);
        EXPECT_NEAR (g.slope(), slopeBefore, 1e-2L * std::max (1.0L, std::fabs (slopeBefore))) << "no kink";
        const float lo = std::min ({ 0.0f, c.first, c.second, start }),
                    hi = std::max ({ 0.0f, c.first, c.second, start });
        int frames = 0;
        while (g.isGliding())
        {
            g.step();
            ++frames;
            const long double expected = hermite (start, slopeBefore, c.second, c.secondDuration,
                                                  std::min (1.0L, frames / (60.0L * c.secondDuration)));
            EXPECT_GE (g.value, lo);
            EXPECT_LE (g.value, hi);
            // Where the clamp does not hold it, the value is the segment's.
            if (expected > lo && expected < hi)
            {
                EXPECT_NEAR (g.value, expected, 2e-3L) << frames;
            }
        }
        // D seconds of frames at 60 per second (the float progress may need one more).
        EXPECT_NEAR (frames, 60.0 * c.secondDuration, 1.0);
        EXPECT_EQ (g.value, c.second);
    }

    // Stepping with a progress under way but no valid ramp is refused.
    CubicGlide broken;
    broken.t = 0.5f;
    EXPECT_THROW (broken.step(), std::runtime_error);
}

TEST (IntPow, RepeatedSquaringMatchesThePower)
{
    const struct
    {
        int base;
        unsigned exp;
    } cases[] = {
        { 2, 0 }, { 2, 1 }, { 2, 10 }, { 3, 7 }, { -3, 5 }, { -2, 6 }, { 10, 9 }, { 0, 0 }, { 0, 3 }, { 7, 2 }
    };
    for (const auto& c : cases)
        EXPECT_EQ (intPow (c.base, c.exp), static_cast<long long> (std::pow (static_cast<long double> (c.base), c.exp)))
            << c.base << "^" << c.exp;
    static_assert (intPow (2, 16) == 65536);
}

TEST (MRVGRHistory, TwentyDefaultOptionsAndTypedReads)
{
    MRVGRHistory view (product(), historyId, false, { -32.0f, 0.0f });
    using H = MRVGRHistory;
    const H::OptionMap expected {
        { 0, false },
        { 1, false },
        { 2, false },
        { 3, false },
        { 4, false },
        { 5, true },
        { 6, false },
        { 7, false },
        { 8, H::GlideRule::fastWhenBelow },
        { 9, H::Fill::none },
        { 10, H::Scroll::newestLeft },
        { 11, H::TopInset::halfLineWidth },
        { 12, 0.0f },
        { 13, 0.0f },
        { 14, 2.0f },
        { 15, 1.5f },
        { 16, MRVRange<float> { -48.0f, -24.0f } },
        { 17, MRVRange<float> { -36.0f, 0.0f } },
        { 18, MRVRange<float> { 0.0f, 0.0f } },
        { 19, H::Colour { 0 } },
    };
    ASSERT_EQ (view.options.size(), 20u);
    for (const auto& [key, value] : expected)
    {
        ASSERT_TRUE (view.options.count (key)) << key;
        EXPECT_TRUE (H::sameOption (view.options.at (key), value)) << key;
    }
    // Tags in the order bool, float, the four enumerations, range, colour.
    EXPECT_EQ (view.options.at (8).index(), 2u);
    EXPECT_EQ (view.options.at (11).index(), 5u);
    EXPECT_EQ (view.options.at (17).index(), 6u);
    EXPECT_EQ (view.options.at (19).index(), 7u);
    // The defaults' range replaces the constructor's.
    EXPECT_EQ (view.range.lo, -36.0f);

    EXPECT_THROW (view.option<float> (0), std::runtime_error);
    EXPECT_THROW (view.option<bool> (20), std::out_of_range);
    EXPECT_FALSE (H::sameOption (false, 0.0f));
    EXPECT_FALSE (H::sameOption (MRVRange<float> { 0, 1 }, MRVRange<float> { 0, 2 }));

    EXPECT_THROW (MRVGRHistory (product(), 99, false, { -32.0f, 0.0f }), std::out_of_range);
}

TEST (MRVGRHistory, PrepareMergesKnownKeysAndSkipsUnchangedOnes)
{
    History h;
    auto& view = h.view;
    // An unknown key among known ones: refused, nothing stored.
    EXPECT_THROW (view.prepare ({ { MRVGRHistory::lineWidth, 3.0f }, { 42, true } }), std::out_of_range);
    EXPECT_EQ (view.option<float> (MRVGRHistory::lineWidth), 2.0f);

    // Unchanged values: not even the data layer is marked.
    view.layers[1].state = SketchLayerState::clean;
    view.prepare ({ { MRVGRHistory::lineWidth, 2.0f }, { MRVGRHistory::secondsPerWidth, 4.0f } });
    EXPECT_EQ (view.layers[1].state, SketchLayerState::clean);

    // A new idle value resets the meter to it.
    view.update (reading (-6.0f));
    h.frame();
    ASSERT_FALSE (view.history.empty());
    view.prepare ({ { MRVGRHistory::idleValue, -1.0f } });
    EXPECT_NE (view.layers[1].state, SketchLayerState::clean);
    EXPECT_TRUE (view.history.empty());
    EXPECT_EQ (view.shownValue, -1.0f);
    EXPECT_EQ (view.glide.value, -1.0f);
}

TEST (MRVGRHistory, DeepeningIsFollowedIn1Over12SecondAndRecoveryTakes12UnitsOfScroll)
{
    History h;
    auto& view = h.view;
    const long double slow = 4.0L * 12.0L / 253.0L; // 0.1897 s
    ASSERT_NEAR (slow, 0.1897L, 1e-4L);

    view.update (reading (-10.0f));
    EXPECT_FLOAT_EQ (view.glide.duration, MRVGRHistory::fastGlideSeconds);
    for (int f = 0; f < 5; ++f)
        h.frame();
    EXPECT_EQ (view.shownValue, -10.0f) << "at -10 dB after 1/12 s";

    view.update (reading (0.0f));
    EXPECT_NEAR (view.glide.duration, slow, 1e-6L);
    const int frames = static_cast<int> (std::ceil (60.0L * slow));
    for (int f = 1; f < frames; ++f)
    {
        h.frame();
        EXPECT_NEAR (view.shownValue, hermite (-10, 0, 0, slow, f / (60.0L * slow)), 2e-3L) << f;
    }
    h.frame();
    EXPECT_EQ (view.shownValue, 0.0f);

    // The other rule: fast when the reading is above the shown value.
    view.prepare ({ { MRVGRHistory::glideRule, MRVGRHistory::GlideRule::fastWhenAbove } });
    view.update (reading (-3.0f));
    EXPECT_NEAR (view.glide.duration, slow, 1e-6L);

    // Infinite readings are ignored; another element type is refused.
    const float before = view.glide.target;
    view.update (reading (-std::numeric_limits<float>::infinity()));
    view.update (reading (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ (view.glide.target, before);
    SharedMeterTypes::MRVAudioBufferMeter<float> wrong (1u, 16u);
    EXPECT_THROW (view.update (wrong), std::bad_cast);
}

TEST (MRVGRHistory, APointCrossesTheViewInFourSecondsAtAnyFrameRate)
{
    for (const double rate : { 60.0, 30.0, 144.0, 47.0 })
    {
        History h;
        auto& view = h.view;
        view.update (reading (-5.0f));
        h.frame (1.0 / rate);
        const double start = h.now;
        // Follow the first point as newer ones are inserted in front of it.
        while (h.now - start < 4.0 - 1e-9)
        {
            view.update (reading (-5.0f));
            h.frame (1.0 / rate);
        }
        const auto& oldest = view.history.back();
        EXPECT_NEAR (oldest.x, 253.0L * (h.now - start) / 4.0L, 1e-2L) << rate;
        EXPECT_LE (view.history.size(), static_cast<std::size_t> (std::ceil (4.0 * rate)) + 2u) << rate;

        // One more frame: it leaves the view and is the last one kept.
        h.frame (1.0 / rate);
        EXPECT_GT (view.history.back().x, 253.0f) << rate;
        h.frame (1.0 / rate);
        EXPECT_GT (view.history.back().x, 253.0f);
        EXPECT_LE (view.history[view.history.size() - 2].x, 253.0f) << "only one point beyond the edge";
    }
}

// A steady reduction that wavers in its last hundredths of a dB (a tone
// through a resampler) lets the history come to rest as an exact one does;
// a change of a tenth of a dB moves the line again.
TEST (MRVGRHistory, ReadingsWaveringByHundredthsOfADecibelLetTheLineRest)
{
    History h;
    auto& view = h.view;
    const float wavering[] { -5.0f, -5.012f, -4.991f, -5.018f, -4.985f };
    for (int i = 0; i < 360; ++i) // six seconds: the line spans the view
    {
        view.update (reading (wavering[i % 5]));
        h.frame (1.0 / 60.0);
    }
    // At rest the line no longer scrolls: no point is added or moves.
    EXPECT_EQ (view.shownValue, -5.0f);
    const auto line = view.history.size();
    const float oldest = view.history.back().x;
    for (int i = 0; i < 30; ++i)
    {
        view.update (reading (wavering[i % 5]));
        h.frame (1.0 / 60.0);
    }
    EXPECT_EQ (view.history.size(), line);
    EXPECT_EQ (view.history.back().x, oldest);
    view.update (reading (-5.1f));
    h.frame (1.0 / 60.0);
    EXPECT_LT (view.shownValue, -5.0f) << "a tenth of a dB moves the line";
    EXPECT_NE (view.history.front().value, -5.0f);
}

TEST (MRVGRHistory, WithoutReadingsTheLineGlidesToTheIdleValueIn250Milliseconds)
{
    History h;
    auto& view = h.view;
    view.update (reading (-8.0f));
    for (int f = 0; f < 6; ++f)
        h.frame();
    ASSERT_EQ (view.shownValue, -8.0f);

    // 0.25 s after the last reading nothing happens yet; the frame after it
    // starts the idle glide, which takes 15 frames.
    while (h.now - view.lastValueTime + 1.0 / 60.0 <= MRVGRHistory::dataTimeoutSeconds)
        h.frame();
    EXPECT_EQ (view.shownValue, -8.0f);
    h.frame();
    EXPECT_EQ (view.glide.target, 0.0f);
    EXPECT_FLOAT_EQ (view.glide.duration, 0.25f);
    for (int f = 1; f < 15; ++f)
    {
        EXPECT_LT (view.shownValue, 0.0f);
        h.frame();
    }
    EXPECT_EQ (view.shownValue, 0.0f);

    // A later reading restarts the glide.
    view.update (reading (-4.0f));
    h.frame();
    EXPECT_LT (view.shownValue, 0.0f);
    EXPECT_EQ (view.glide.target, -4.0f);
}

TEST (MRVGRHistory, ZeroDecibelsSitsOneUnitDownAndMarginsPlaceTheRangeEnds)
{
    // The compressor's options: no margins, inset by half the width of 2.
    for (const float depth : { -16.0f, -32.0f, -48.0f })
    {
        History h;
        h.view.prepare ({ { MRVGRHistory::displayRange, MRVRange<float> { depth, 0.0f } } });
        EXPECT_NEAR (h.view.yOf (0.0f), 1.0f, 1e-4f) << depth;
        EXPECT_NEAR (h.view.yOf (depth), 384.0f, 1e-3f) << depth;
    }

    // Margins: lo lands `bottom` above the bottom edge, hi `top + 1` below the top.
    History h;
    h.view.prepare ({ { MRVGRHistory::margins, MRVRange<float> { 10.0f, 20.0f } },
                      { MRVGRHistory::displayRange, MRVRange<float> { -24.0f, 0.0f } } });
    EXPECT_NEAR (h.view.yOf (0.0f), 11.0f, 1e-3f);
    EXPECT_NEAR (h.view.yOf (-24.0f), 364.0f, 1e-3f);
    EXPECT_NEAR (h.view.yOf (-12.0f), (11.0f + 364.0f) / 2.0f, 1e-3f) << "linear in dB";

    // Values above the top are held inside it by half the line width.
    h.view.update (reading (3.0f));
    for (int f = 0; f < 20; ++f)
        h.frame();
    EXPECT_EQ (h.view.displayPoints[1], 1.0f);
}

TEST (MRVGRHistory, TheLineInThePicture)
{
    History h;
    auto& view = h.view;
    for (int f = 0; f < 60; ++f)
    {
        view.update (reading (-16.0f));
        h.frame();
    }
    Picture p (view, 2.0f);
    p.draw (true);

    // A level line at -16 dB from the newest edge across the view, in the
    // entry's colour; nothing above or below it, nothing right of the
    // points that have scrolled in.
    const float y = view.yOf (-16.0f);
    ASSERT_NEAR (y, 192.5f, 1e-3f);
    const gfx::Color red = gfx::colorARGB (255, 213, 57, 67);
    for (const float x : { 5.0f, 30.0f, 55.0f })
    {
        EXPECT_LE (colourDistance (p.at (x, y), red), 3) << x;
        EXPECT_EQ (p.maxAlphaAround (x, y - 3.0f, 1), 0u) << x;
        EXPECT_EQ (p.maxAlphaAround (x, y + 3.0f, 1), 0u) << x;
    }
    EXPECT_EQ (p.maxAlphaAround (100.0f, y, 2), 0u) << "one second covers 63 units";

    // A reset clears the line.
    view.resetMeter();
    h.frame();
    p.draw (true);
    EXPECT_EQ (p.maxAlphaAround (30.0f, y, 2), 0u);
}
