// The level meter and the level indicator over the Threshold and Makeup Gain
// controls of the compressor's parameter table: ballistics and lamp against
// the exponentials in long double, block peaks in dB, the indicator's
// windows and reductions against sums worked out here, and pixel probes of
// both drawn on a raster surface from known meter pushes.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/sketch/MeterTestProduct.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/sketch/MRVLevelMeter.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace meter_test;

namespace
{

// One display frame in seconds. The expected curves below use n / 60 as the elapsed time, so each
// advance (frame) has to stand for exactly this step.
constexpr float frame = 1.0f / 60.0f;

using Block = SharedMeterTypes::MRVAudioBufferMeter<double>;

// Builds a planar block from one list of samples per channel. The list must hold at least one
// channel, and the first channel sets the length for all, so later channels must not be longer.
std::unique_ptr<Block> block (const std::vector<std::vector<double>>& channels, unsigned frames)
{
    auto b =
        std::make_unique<Block> (static_cast<unsigned> (channels.size()), static_cast<unsigned> (channels[0].size()));
    for (unsigned c = 0; c < channels.size(); ++c)
        for (unsigned i = 0; i < channels[c].size(); ++i)
            b->buffer->getChannel (c)[i] = channels[c][i];
    // Set apart from the buffer's length, so a case can store four samples and declare only two of
    // them as belonging to the block.
    b->frames = frames;
    return b;
}

// The track of a parameter's control in the view's units, from its row.
struct Track
{
    float x0, y0, w, h;
};

// A row's content rectangle is relative to the row, and the row and the view's spec share one
// coordinate space. Subtracting the spec's origin therefore gives view units. The two arguments
// index different tables, so callers must pass an id and a parameter that belong together.
Track trackOf (int sketchId, int parameter)
{
    const auto& spec = product().spec (sketchId);
    const auto& row = product().parameterTable->descriptor (static_cast<std::size_t> (parameter));
    return { row.bounds.x - spec.bounds.x + row.contentRect.x, row.bounds.y - spec.bounds.y + row.contentRect.y,
             row.contentRect.width, row.contentRect.height };
}

// Textbook lightness of an RGB colour.
long double lightnessOf (long double r, long double g, long double b)
{
    // The mean of the largest and the smallest component, as in HSL. For (1, 0.5, 0.5) that is
    // 0.75.
    return (std::max ({ r, g, b }) + std::min ({ r, g, b })) / 2.0L;
}

} // namespace

// ------------------------------------------------------------------ meter

TEST (MRVLevelMeter, TakesTheParametersRangeAndStartsAtItsMinimum)
{
    MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
    EXPECT_EQ (meter.rangeMinimum, -60.0f);
    EXPECT_EQ (meter.rangeMaximum, 0.0f);
    // Level and target start equal, so a new meter has nothing to move towards until a block
    // arrives.
    EXPECT_EQ (meter.level, -60.0f);
    EXPECT_EQ (meter.targetLevel, -60.0f);
    ASSERT_EQ (meter.layers.size(), 1u);

    // The unlinked control has the range 0 .. 1 instead of Threshold's decibels.
    MRVLevelMeter plain (product(), unlinkedId, MRVLevelMeter::ColorPreset::neutral);
    EXPECT_EQ (plain.rangeMinimum, 0.0f);
    EXPECT_EQ (plain.rangeMaximum, 1.0f);
    EXPECT_THROW (MRVLevelMeter (product(), 99, MRVLevelMeter::ColorPreset::neutral), std::out_of_range);
}

TEST (MRVLevelMeter, BallisticsFollowTheExponentialWithAttackAndReleaseSwappedWhenInverted)
{
    // Attack is 10 ms and release 250 ms. Inversion swaps which direction counts as the attack, so
    // each direction is run both ways.
    const struct
    {
        const char* what;
        int inverted;
        float from, to;
        long double tauMs;
    } cases[] = {
        { "rising attacks in 10 ms", 0, -60.0f, -10.0f, 10.0L },
        { "falling releases in 250 ms", 0, -10.0f, -60.0f, 250.0L },
        { "inverted: falling attacks", 1, -10.0f, -60.0f, 10.0L },
        { "inverted: rising releases", 1, -60.0f, -10.0f, 250.0L },
    };
    for (const auto& c : cases)
    {
        MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
        meter.inverted = c.inverted;
        // Level and target are written directly, bypassing update(), so that only the smoothing in
        // advance() is measured.
        meter.level = c.from;
        meter.targetLevel = c.to;
        for (int n = 1; n <= 40; ++n)
        {
            meter.advance (frame);
            // The closed form is to + (from - to) * e^(-t / tau), with t = n / 60 s and tau in ms.
            // Rising from -60 to -10 with 10 ms, the first frame leaves e^(-1.667) = 0.189 of the
            // 50 dB, giving about -19.4. Falling back with 250 ms, it leaves 0.936 and gives about
            // -13.2.
            const long double expected =
                (c.from - c.to) * std::exp (-1000.0L / c.tauMs * n / 60.0L) + static_cast<long double> (c.to);
            ASSERT_NEAR (meter.level, expected, 2e-4) << c.what << ", frame " << n;
        }
    }

    MRVLevelMeter direct (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
    // Without ballistics a single step lands exactly on the target, hence the exact comparison.
    direct.ballistics = false;
    direct.targetLevel = -12.5f;
    direct.advance (frame);
    EXPECT_EQ (direct.level, -12.5f);
}

TEST (MRVLevelMeter, UpdateTakesTheBlockPeakOverAllChannelsInDecibels)
{
    // Peaks are magnitudes, so -0.5 counts as 0.5, or -6.02 dB. With two frames the -0.5 at index
    // 2 is left out and -0.25 wins, giving -12.04 dB. Silence has no finite level in dB and ends
    // at -60, while 2.0 would be +6.02 dB and is held at 0.
    const struct
    {
        const char* what;
        std::vector<std::vector<double>> samples;
        unsigned frames;
        float expected;
    } cases[] = {
        { "peak 0.5 on the second channel",
          { { 0.1, -0.25, 0.0, 0.0 }, { 0.0, 0.0, -0.5, 0.05 } },
          4,
          static_cast<float> (20.0L * std::log10 (0.5L)) },
        { "only the block's frames count",
          { { 0.1, -0.25, 0.0, 0.0 }, { 0.0, 0.0, -0.5, 0.05 } },
          2,
          static_cast<float> (20.0L * std::log10 (0.25L)) },
        { "a silent block shows the range minimum", { { 0.0, 0.0 }, { 0.0, 0.0 } }, 2, -60.0f },
        { "above full scale is held at the range maximum", { { 2.0, 0.0 } }, 2, 0.0f },
    };
    for (const auto& c : cases)
    {
        MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
        const auto b = block (c.samples, c.frames);
        // The return value is the number of frames the block declares, not the number of samples
        // stored.
        EXPECT_EQ (meter.update (*b), c.frames) << c.what;
        EXPECT_NEAR (meter.targetLevel, c.expected, 1e-4f) << c.what;
    }

    // With decibels off the target is the peak's magnitude itself. The unlinked range 0 .. 1
    // leaves 0.7 unclamped.
    MRVLevelMeter linear (product(), unlinkedId, MRVLevelMeter::ColorPreset::neutral);
    linear.decibels = false;
    linear.update (*block ({ { 0.3, -0.7 } }, 2));
    EXPECT_NEAR (linear.targetLevel, 0.7f, 1e-7f);

    // update() accepts the common meter type and casts it to the audio block it needs. Other data
    // must end in an exception, not in a misread buffer.
    SharedMeterTypes::DataPoint<float> wrong;
    EXPECT_THROW (linear.update (wrong), std::bad_cast);
}

// The peaks of a steady tone's blocks after a resampler waver by hundredths
// of a dB: the bar stays where it is (the meter rests, and redraws nothing),
// while a change of a tenth of a dB, or a fall to silence, moves it.
TEST (MRVLevelMeter, PeaksWithinAHairOfTheTargetKeepItAndLargerChangesMoveIt)
{
    MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
    // The inverse of 20 log10, so -12 dB becomes an amplitude of about 0.251.
    const auto at = [] (long double db) { return static_cast<double> (std::pow (10.0L, db / 20.0L)); };
    meter.update (*block ({ { at (-12.0L), 0.0 } }, 2));
    // The meter's own rounded result is the reference, so the loop can demand exact equality
    // instead of a tolerance that would hide small moves.
    const float steady = meter.targetLevel;
    // These lie at most 0.015 dB from the held target, on both sides of it. Neighbouring entries
    // differ by up to 0.025 dB, but it is the distance to the target that is kept small.
    for (const long double db : { -12.015L, -11.99L, -12.0L, -11.985L })
    {
        meter.update (*block ({ { at (db), 0.0 } }, 2));
        EXPECT_EQ (meter.targetLevel, steady) << static_cast<double> (db);
    }
    meter.update (*block ({ { at (-11.9L), 0.0 } }, 2));
    EXPECT_NEAR (meter.targetLevel, -11.9f, 1e-4f);
    meter.update (*block ({ { 0.0, 0.0 } }, 2));
    EXPECT_EQ (meter.targetLevel, -60.0f);
}

TEST (MRVLevelMeter, ClipLampRisesWithTenMillisecondsAndFallsWithOneSecond)
{
    MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
    // The lamp goes by the target, not by the smoothed level: after one frame the level is still
    // near -11 dB, yet the lamp already stands at 0.81.
    meter.targetLevel = 0.0f; // at the top: a clip
    for (int n = 1; n <= 10; ++n)
    {
        meter.advance (frame);
        // The approach lands on 1 once closer than a display shows (1e-5).
        const long double rising = 1.0L - std::exp (-100.0L * n / 60.0L);
        // At n = 6 the gap is e^(-10), about 4.5e-5, so the curve still holds. At n = 7 it is
        // about 8.6e-6, below the limit, and exactly 1 is expected from there on.
        ASSERT_NEAR (meter.lamp, 1.0L - rising <= 1.0e-5L ? 1.0L : rising, 1e-6L) << n;
    }
    // The fall is measured from the value actually reached, so the second loop does not depend on
    // how the rise ended.
    const float lit = meter.lamp;
    // Just a tenth of a dB under the top already ends the clip. After the 60 frames, one time
    // constant, the lamp is down to e^(-1), about 0.37 of where it was.
    meter.targetLevel = -0.1f;
    for (int n = 1; n <= 60; ++n)
    {
        meter.advance (frame);
        ASSERT_NEAR (meter.lamp, lit * std::exp (-static_cast<long double> (n) / 60.0L), 1e-6L) << n;
    }

    // This preset switches the lamp off, so even a target at the top of the range must leave it at
    // 0.
    MRVLevelMeter withoutLamp (product(), thresholdId, MRVLevelMeter::ColorPreset::layoutEntry);
    EXPECT_FALSE (withoutLamp.clipLamp);
    withoutLamp.targetLevel = 0.0f;
    withoutLamp.advance (frame);
    EXPECT_EQ (withoutLamp.lamp, 0.0f);
}

TEST (MRVLevelMeter, ResetGoesToTheEndTheBarStartsFrom)
{
    MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
    // A value away from both ends, so the reset has to move level and target in either direction
    // to pass.
    meter.level = meter.targetLevel = -20.0f;
    meter.resetMeter();
    EXPECT_EQ (meter.level, -60.0f);
    EXPECT_EQ (meter.targetLevel, -60.0f);
    // An inverted bar grows from the other end, so its resting value is the range maximum, here 0
    // dB.
    meter.inverted = 1;
    meter.resetMeter();
    EXPECT_EQ (meter.level, 0.0f);
    EXPECT_EQ (meter.targetLevel, 0.0f);
}

TEST (MRVLevelMeter, PositionFollowsTheParametersScaleOrTheMapping)
{
    MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
    // Each step then puts the level on its target at once, and the position can be checked without
    // any smoothing in it.
    meter.ballistics = false;
    for (const float level : { -60.0f, -30.0f, -6.0f, 0.0f })
    {
        meter.targetLevel = level;
        meter.advance (frame);
        EXPECT_FLOAT_EQ (meter.position, product().plainToNormalised (threshold, level)) << level;
    }
    // A mapping replaces the parameter's scale. At -45 it yields 1.5, which shows up as 1 while
    // clamping is on and as 1.5 once it is off.
    meter.valueMapping = [] (float v) { return v / -30.0f; };
    meter.targetLevel = -45.0f;
    meter.advance (frame);
    EXPECT_EQ (meter.position, 1.0f) << "clamped";
    meter.clampPosition = false;
    meter.advance (frame);
    EXPECT_EQ (meter.position, 1.5f);
    meter.valueMapping = nullptr;
    // The position now is the level itself, in the parameter's units. Clamping is still off from
    // the step above, so -45 passes through.
    meter.rawPosition = true;
    meter.advance (frame);
    EXPECT_EQ (meter.position, -45.0f);
}

TEST (MRVLevelMeter, FadingOutHidesTheLayersOnceWithinOnePercent)
{
    MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
    meter.targetOpacity = 0.0f;
    // e^(-4 n / 60) first falls below 0.01 at n = 70.
    for (int n = 1; n < 70; ++n)
    {
        // Cleared before each step, so every frame of the fade has to ask for its own redraw and
        // an old request cannot satisfy the check.
        meter.fullRedrawRequested = false;
        meter.advance (frame);
        ASSERT_NEAR (meter.opacity, std::exp (-4.0L * n / 60.0L), 1e-6L) << n;
        ASSERT_FALSE (meter.layers[0].hidden) << n;
        ASSERT_TRUE (meter.fullRedrawRequested);
    }
    // The 70th step. e^(-4.667) is about 0.0094, so the opacity goes to exactly 0 and the layer is
    // hidden.
    meter.advance (frame);
    EXPECT_EQ (meter.opacity, 0.0f);
    EXPECT_TRUE (meter.layers[0].hidden);
    // Showing must undo the hiding on the very first step, while the opacity is still small, or
    // the fade in would not be seen.
    meter.targetOpacity = 1.0f;
    meter.advance (frame);
    EXPECT_FALSE (meter.layers[0].hidden);
}

TEST (MRVLevelMeter, ColourPresets)
{
    const auto& row = product().parameterTable->descriptor (threshold);
    MRVLevelMeter fromParameter (product(), thresholdId, MRVLevelMeter::ColorPreset::parameter);
    const auto& c = fromParameter.colours;
    // For the light scheme the primary colour's lightness is halved and held to at most 0.3: 0.5
    // becomes 0.25, and 0.8 becomes 0.3 rather than 0.4.
    const long double lightLightness =
        std::min (lightnessOf (row.primaryColour.red, row.primaryColour.green, row.primaryColour.blue) * 0.5L, 0.3L);
    // For the dark scheme the secondary colour is kept, but lifted to a lightness of at least 0.3
    // so that it stands out.
    const long double darkLightness =
        std::max (lightnessOf (row.secondaryColour.red, row.secondaryColour.green, row.secondaryColour.blue), 0.3L);
    // Entries 0 to 2 belong to the light scheme and 3 to 5 to the dark one. The last of each three
    // is the colour the lamp blends towards.
    EXPECT_NEAR (lightnessOf (c[0].r, c[0].g, c[0].b), lightLightness, 1e-5);
    EXPECT_NEAR (lightnessOf (c[3].r, c[3].g, c[3].b), darkLightness, 1e-5);
    EXPECT_EQ (c[0], c[1]);
    EXPECT_EQ (c[3], c[4]);
    EXPECT_EQ (c[0].a, 0.5f);
    EXPECT_EQ (c[2], (gfx::Color4f { 1, 0, 0, 0.5f }));
    EXPECT_EQ (c[5], (gfx::Color4f { 1, 0.5f, 0.5f, 0.6f }));
    EXPECT_TRUE (fromParameter.clipLamp);

    MRVLevelMeter fromEntry (product(), thresholdId, MRVLevelMeter::ColorPreset::layoutEntry);
    const auto& spec = product().spec (thresholdId);
    EXPECT_EQ (fromEntry.colours[1], (gfx::Color4f { spec.color1.red, spec.color1.green, spec.color1.blue, 0.5f }));
    EXPECT_EQ (fromEntry.colours[4], (gfx::Color4f { spec.color2.red, spec.color2.green, spec.color2.blue, 0.75f }));
    EXPECT_EQ (fromEntry.colours[3], (gfx::Color4f { 1, 1, 1, 0.2f }));

    // A value outside the presets matches no case and leaves all colours at their default.
    MRVLevelMeter unknown (product(), thresholdId, static_cast<MRVLevelMeter::ColorPreset> (7));
    for (const auto& colour : unknown.colours)
        EXPECT_EQ (colour, (gfx::Color4f {}));

    // This preset takes its colours from a parameter's row, so a control without one is refused at
    // construction.
    EXPECT_THROW (MRVLevelMeter (product(), unlinkedId, MRVLevelMeter::ColorPreset::parameter), std::runtime_error);
}

TEST (MRVLevelMeter, BarsArcAndRoundedEndsDrawWhereTheControlsTrackIs)
{
    const auto t = trackOf (thresholdId, threshold);
    // The probes rely on these sizes: one lies 9 units from the left edge, beside an 8 unit bar,
    // and another bar is moved up by 20. A smaller track would make them meaningless.
    ASSERT_GT (t.w, 8.0f);
    ASSERT_GT (t.h, 40.0f);
    // The neutral bar colour of the light scheme, black at half opacity.
    const gfx::Color halfBlack = gfx::colorARGB (128, 0, 0, 0);

    // Vertical, edge-aligned (the row's style 11): 8 wide at the track's
    // left edge, from the bottom up to half the track.
    {
        MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
        ASSERT_EQ (product().parameterTable->descriptor (threshold).widgetStyle, WidgetStyle::edgeAligned);
        // A constant mapping fixes the fill whatever the level is. The position is computed in
        // advance(), so one step has to come before the drawing.
        meter.valueMapping = [] (float) { return 0.5f; };
        meter.advance (frame);
        Picture p (meter);
        p.draw (true);
        // y grows downwards, so 0.75 of the height lies in the filled lower half and 0.25 in the
        // empty upper half.
        EXPECT_LE (colourDistance (p.at (t.x0 + 4, t.y0 + t.h * 0.75f), halfBlack), 1);
        // The outermost corner is filled too, which shows that the ends are square by default.
        EXPECT_LE (colourDistance (p.at (t.x0 + 0.5f, t.y0 + t.h - 0.5f), halfBlack), 1);
        EXPECT_EQ (p.alphaAt (t.x0 + 4, t.y0 + t.h * 0.25f), 0u) << "above the level";
        EXPECT_EQ (p.alphaAt (t.x0 + 9, t.y0 + t.h * 0.75f), 0u) << "beside the bar";
        EXPECT_TRUE (meter.drawn);
    }
    // Inverted: from the top down, by 1 - position.
    {
        MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
        meter.inverted = 1;
        // Inverted, 0.25 fills 1 - 0.25 = 0.75 of the track from the top, so the probes at 0.7 and
        // 0.8 straddle the edge.
        meter.valueMapping = [] (float) { return 0.25f; };
        meter.advance (frame);
        Picture p (meter);
        p.draw (true);
        EXPECT_GT (p.alphaAt (t.x0 + 4, t.y0 + t.h * 0.7f), 100u);
        EXPECT_EQ (p.alphaAt (t.x0 + 4, t.y0 + t.h * 0.8f), 0u);
    }
    // Horizontal with rounded ends, full: the caps stick out half the
    // thickness beyond the track's ends; the insets move the bar.
    {
        MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
        meter.orientation = MRVLevelMeter::horizontal;
        meter.endStyle = MRVLevelMeter::roundedEnds;
        meter.thickness = 6.0f;
        meter.insetX = -4.0f;
        meter.insetY = 20.0f;
        meter.valueMapping = [] (float) { return 1.0f; };
        meter.advance (frame);
        Picture p (meter, 2.0f);
        p.draw (true);
        const float cy = t.y0 + t.h - 3.0f - 20.0f; // bottom-aligned, moved up
        // The horizontal inset shifts both ends by the same 4 units, so the bar moves and keeps
        // its length.
        const float left = t.x0 - 4.0f, right = t.x0 + t.w - 4.0f;
        EXPECT_GT (p.alphaAt (left - 2.0f, cy), 100u) << "start cap";
        EXPECT_GT (p.alphaAt (right + 2.0f, cy), 100u) << "end cap";
        EXPECT_GT (p.alphaAt ((left + right) / 2, cy), 100u);
        EXPECT_EQ (p.alphaAt (left - 3.6f, cy), 0u) << "beyond the start cap";
        EXPECT_EQ (p.alphaAt (right + 3.6f, cy), 0u) << "beyond the end cap";
        // 2.6 units out and 2.6 up is about 3.7 from the cap's centre. That is beyond the radius
        // of 3 but inside the square around it, so a square cap would fail here.
        EXPECT_EQ (p.alphaAt (left - 2.6f, cy - 2.6f), 0u) << "the cap is round";
        EXPECT_EQ (p.alphaAt ((left + right) / 2, cy - 3.6f), 0u);
    }
    // Half full with rounded ends: the start cap is filled, the end cap not.
    {
        MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
        meter.orientation = MRVLevelMeter::horizontal;
        meter.endStyle = MRVLevelMeter::roundedEnds;
        meter.valueMapping = [] (float) { return 0.5f; };
        meter.advance (frame);
        Picture p (meter, 2.0f);
        p.draw (true);
        // Half of the default thickness of 8 above the track's bottom edge.
        const float cy = t.y0 + t.h - 4.0f;
        EXPECT_GT (p.alphaAt (t.x0 - 2.0f, cy), 100u);
        EXPECT_EQ (p.alphaAt (t.x0 + t.w + 2.0f, cy), 0u);
    }
    // The arc: from 135 degrees through the top to 45 degrees, stroked 3
    // wide on the track inset by 2.
    {
        MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
        meter.orientation = MRVLevelMeter::arc;
        meter.valueMapping = [] (float) { return 1.0f; };
        meter.advance (frame);
        Picture p (meter, 2.0f);
        p.draw (true);
        // The radii lose the 2 unit inset, so the probes fall on the middle of the stroke. Angles
        // run clockwise from the right because y points down, which puts 270 degrees at the top.
        const float cx = t.x0 + t.w / 2, cy = t.y0 + t.h / 2, rx = t.w / 2 - 2, ry = t.h / 2 - 2;
        EXPECT_GT (p.alphaAt (cx - rx, cy), 100u) << "180 degrees";
        EXPECT_GT (p.alphaAt (cx, cy - ry), 100u) << "270 degrees (top)";
        EXPECT_EQ (p.alphaAt (cx, cy + ry), 0u) << "90 degrees (bottom) is outside the sweep";
        EXPECT_EQ (p.alphaAt (cx, cy), 0u);
    }
}

TEST (MRVLevelMeter, ColourMovesTowardsTheClipColourWithTheLamp)
{
    const auto t = trackOf (thresholdId, threshold);
    MRVLevelMeter meter (product(), thresholdId, MRVLevelMeter::ColorPreset::neutral);
    meter.setDarkMode (true);
    // The level jumps to full, but the lamp keeps its own 10 ms rise, so the frames below are
    // still needed.
    meter.ballistics = false;
    meter.update (*block ({ { 1.0, 0.0 } }, 2)); // 0 dB: full and clipping
    for (int n = 0; n < 30; ++n)
        meter.advance (frame);
    ASSERT_GT (meter.lamp, 0.99f);
    Picture p (meter);
    p.draw (true);
    // Dark scheme: white at 0.5 blended into (1, 0.5, 0.5) at 0.6.
    const auto expected = mixColoursHSL (meter.lamp, { 1, 1, 1, 0.5f }, { 1, 0.5f, 0.5f, 0.6f });
    EXPECT_LE (colourDistance (p.at (t.x0 + 4, t.y0 + t.h / 2), expected.toColor()), 2);
}

// -------------------------------------------------------------- indicator

namespace
{

// An indicator on Makeup Gain at 48 kHz. The reset follows the change of mode, so that it runs
// under the mode being tested.
struct Indicator
{
    explicit Indicator (int mode = MRVLevelIndicator::maximum, float initial = 0.0f)
        : view (product(), makeupId, configuration (48000.0), initial)
    {
        view.mode = mode;
        view.resetMeter();
    }
    // What the DSP pushes: the value and the frames it covers.
    void push (float value, float frames)
    {
        // The order matters: element 0 is the value and element 1 the number of frames, which the
        // view turns into seconds with its sample rate.
        SharedMeterTypes::DataArray<float> element (2);
        const float pair[2] = { value, frames };
        element.assign (pair, 2);
        view.update (element);
    }
    MRVLevelIndicator view;
};

} // namespace

TEST (MRVLevelIndicator, SixThousandFramesAt48kHzCloseOneWindowAndTwelveAreKept)
{
    Indicator i;
    // 6000 / 48000 = 0.125 s, exactly one window, so each push closes one and leaves no time over.
    // Fifteen pushes are three more than are kept.
    for (int n = 1; n <= 15; ++n)
    {
        i.push (static_cast<float> (n), 6000.0f);
        ASSERT_EQ (i.view.windowTime, 0.0) << n;
        ASSERT_EQ (i.view.windows.size(), std::min<std::size_t> (static_cast<std::size_t> (n), 12)) << n;
    }
    // The oldest were dropped: windows 4 .. 15 remain.
    EXPECT_EQ (i.view.windows.front(), 4.0f);
    EXPECT_EQ (i.view.windows.back(), 15.0f);

    Indicator half;
    half.push (5.0f, 3000.0f);
    EXPECT_TRUE (half.view.windows.empty());
    // Half a window: the time is held and nothing is stored until the second push completes the
    // 0.125 s.
    EXPECT_DOUBLE_EQ (half.view.windowTime, 0.0625);
    half.push (7.0f, 3000.0f);
    EXPECT_EQ (half.view.windows.size(), 1u);
}

TEST (MRVLevelIndicator, WindowsReduceToTheirMaximumWeightedMeanOrMinimum)
{
    // Three windows of two values each: (value, seconds) pairs.
    const float values[3][2][2] = {
        { { 4.0f, 0.05f }, { 10.0f, 0.075f } },
        { { 20.0f, 0.1f }, { 2.0f, 0.025f } },
        { { 6.0f, 0.125f }, { 0.0f, 0.0f } },
    };
    // The expected result of one window. In the first, the maximum is 10, the minimum 4 and the
    // mean (4 * 0.05 + 10 * 0.075) / 0.125 = 7.6. The third holds a single value, so its pair
    // without duration must not pull the minimum down to 0.
    const auto windowResult = [&] (int mode, int w) -> long double {
        const auto& v = values[w];
        switch (mode)
        {
            case MRVLevelIndicator::maximum: return std::max (v[0][0], v[1][0]);
            case MRVLevelIndicator::minimum: return v[1][1] == 0.0f ? v[0][0] : std::min (v[0][0], v[1][0]);
            default:
                return (static_cast<long double> (v[0][0]) * v[0][1] + static_cast<long double> (v[1][0]) * v[1][1])
                       / (static_cast<long double> (v[0][1]) + v[1][1]);
        }
    };
    for (const int mode : { MRVLevelIndicator::maximum, MRVLevelIndicator::weightedMean, MRVLevelIndicator::minimum })
    {
        Indicator i (mode);
        // Seconds go straight to setValue(), without the conversion from frames. Each window's
        // durations add up to 0.125, so each closes after its last value.
        for (const auto& window : values)
            for (const auto& [value, seconds] : window)
                if (seconds > 0.0f) i.view.setValue (value, seconds);
        ASSERT_EQ (i.view.windows.size(), 3u) << mode;
        // The maximum and minimum start from the first window, since 0 could win against real
        // values. The means are summed from 0: (7.6 + 16.4 + 6) / 3 = 10.
        long double reduced = mode == MRVLevelIndicator::weightedMean ? 0.0L : windowResult (mode, 0);
        for (int w = 0; w < 3; ++w)
        {
            EXPECT_NEAR (i.view.windows[static_cast<std::size_t> (w)], windowResult (mode, w), 1e-5)
                << mode << " " << w;
            if (mode == MRVLevelIndicator::maximum) reduced = std::max (reduced, windowResult (mode, w));
            if (mode == MRVLevelIndicator::minimum) reduced = std::min (reduced, windowResult (mode, w));
            if (mode == MRVLevelIndicator::weightedMean) reduced += windowResult (mode, w) / 3.0L;
        }
        // Snapped to the Makeup Gain's resolution.
        EXPECT_EQ (i.view.reducedValue, product().snapToPrecision (makeupGain, static_cast<float> (reduced))) << mode;
        // The marker's target is derived from the snapped value, so it agrees with the value
        // reported.
        EXPECT_FLOAT_EQ (i.view.targetPosition,
                         std::clamp (product().plainToNormalised (makeupGain, i.view.reducedValue), 0.0f, 1.0f));
    }
}

TEST (MRVLevelIndicator, TheFirstValueOfAMeanWindowReplacesTheStartValue)
{
    Indicator i (MRVLevelIndicator::weightedMean);
    // A value this large would swallow any small number averaged with it, so a trace of it in a
    // later window could not be missed.
    i.view.setValue (1.0e30f, 0.01f);
    EXPECT_EQ (i.view.accumulator, 1.0e30f);
    // 0.01 + 0.2 s passes the window's 0.125 s and closes it, so the next value opens a new one.
    i.view.setValue (-3.0f, 0.2f);
    // A value without duration at the start of a window is taken as it is.
    i.view.setValue (7.5f, 0.0f);
    EXPECT_EQ (i.view.accumulator, 7.5f);
    // Both values in this window have no duration, so the weights add up to 0. A plain weighted
    // mean would divide 0 by 0 and give NaN.
    i.view.setValue (2.5f, 0.0f);
    EXPECT_FALSE (std::isnan (i.view.accumulator));
}

TEST (MRVLevelIndicator, InfiniteValuesHideTheMarkerWithoutTouchingTheWindows)
{
    Indicator i;
    // One finished window, so there is something that the infinite values could disturb.
    i.push (10.0f, 6000.0f);
    i.view.advance (frame);
    EXPECT_EQ (i.view.opacity, 1.0f);
    const auto windows = i.view.windows;
    const double time = i.view.windowTime;
    for (const float v : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        // 6000 frames would close a window if they counted, so unchanged windows and time show
        // that the whole push is ignored.
        i.push (v, 6000.0f);
        EXPECT_EQ (i.view.presence, 0.0f);
        EXPECT_EQ (i.view.windows, windows);
        EXPECT_EQ (i.view.windowTime, time);
        i.view.advance (frame);
        // Without the fade a single step takes the marker from fully visible to gone.
        EXPECT_EQ (i.view.opacity, 0.0f);
    }
    i.push (12.0f, 1000.0f);
    EXPECT_EQ (i.view.presence, 1.0f);
    i.view.advance (frame);
    EXPECT_EQ (i.view.opacity, 1.0f);

    // With the fade the marker eases back in from nothing.
    i.view.fade = true;
    // Hiding is immediate even with the fade on. The opacity is back at 0 after one step, so the
    // next one reaches 1 - e^(-4/60), about 0.065.
    i.push (std::numeric_limits<float>::infinity(), 10.0f);
    i.view.advance (frame);
    i.push (12.0f, 10.0f);
    i.view.advance (frame);
    EXPECT_NEAR (i.view.opacity, 1.0L - std::exp (-4.0L / 60.0L), 1e-6L);
}

TEST (MRVLevelIndicator, MarkerGlidesWith250MillisecondsAndResetKeepsTheWindows)
{
    Indicator i (MRVLevelIndicator::maximum, 0.0f);
    i.push (15.0f, 6000.0f);
    const float target = i.view.targetPosition;
    ASSERT_GT (target, 0.0f);
    for (int n = 1; n <= 20; ++n)
    {
        i.view.advance (frame);
        // The glide starts from position 0 and covers about 6.5 % of the remaining way per frame.
        ASSERT_NEAR (i.view.position, target * (1.0L - std::exp (-4.0L * n / 60.0L)), 1e-6L) << n;
    }
    // This dims the marker to a quarter. It stays set below, where hiding the marker has to win
    // over it.
    i.view.quarter = true;
    i.view.advance (frame);
    EXPECT_EQ (i.view.opacity, 0.25f);
    i.view.shown = false;
    i.view.advance (frame);
    EXPECT_EQ (i.view.opacity, 0.0f);

    // The reset returns value and position to the initial 0 dB at once, without a glide, but keeps
    // the finished window.
    i.view.resetMeter();
    EXPECT_EQ (i.view.windows.size(), 1u);
    EXPECT_EQ (i.view.reducedValue, 0.0f);
    EXPECT_EQ (i.view.position, product().plainToNormalised (makeupGain, 0.0f));
    EXPECT_EQ (i.view.opacity, 0.0f);

    // The indicator needs a parameter for its scale and resolution, so an unlinked control is
    // refused.
    EXPECT_THROW (MRVLevelIndicator (product(), unlinkedId, configuration(), 0.0f), std::runtime_error);
    SharedMeterTypes::DataPoint<float> wrong;
    EXPECT_THROW (i.view.update (wrong), std::bad_cast);
}

TEST (MRVLevelIndicator, MarkerSitsOnTheTracksEdgeAtThePosition)
{
    const auto t = trackOf (makeupId, makeupGain);
    const gfx::Color grey = gfx::colorARGB (255, 128, 128, 128);

    // Vertical at the left edge: tip `size` to the right of x 0.
    Indicator left;
    left.push (15.0f, 6000.0f);
    // Written by hand and drawn without advance(), so the picture shows exactly these values and
    // not a step of the glide.
    left.view.position = 0.5f;
    left.view.opacity = 1.0f;
    Picture p (left.view, 2.0f);
    p.draw (true);
    const float y = t.y0 + t.h * 0.5f;
    EXPECT_LE (colourDistance (p.at (3.0f, y), grey), 2);
    EXPECT_EQ (p.alphaAt (14.5f, y), 0u);
    // The marker is small along the track as well: 10 units above its centre nothing is drawn.
    EXPECT_EQ (p.alphaAt (3.0f, y - 10.0f), 0u);
    EXPECT_TRUE (left.view.drawn);

    // Horizontal at the bottom edge, at half opacity.
    Indicator bottom;
    bottom.view.vertical = false;
    bottom.view.position = 0.25f;
    bottom.view.opacity = 0.5f;
    Picture q (bottom.view, 2.0f);
    q.draw (true);
    const float x = t.x0 + t.w * 0.25f;
    // Half of 255 is about 128. The marker is opaque in itself, so the opacity alone sets its
    // alpha.
    EXPECT_NEAR (static_cast<int> (q.alphaAt (x, t.y0 + t.h - 2.0f)), 128, 3);
    EXPECT_EQ (q.alphaAt (x, t.y0 + t.h - 14.5f), 0u);

    // Nothing while the opacity is below 0.001.
    bottom.view.opacity = 0.0005f;
    bottom.view.drawn = false;
    // The opacity was changed behind the view's back, so the layer is marked by hand to be painted
    // again.
    bottom.view.layers[0].state = SketchLayerState::dirty;
    q.draw (true);
    // The draw counts as done although no marker was painted, and the earlier one must be gone
    // from the picture.
    EXPECT_TRUE (bottom.view.drawn);
    EXPECT_EQ (q.alphaAt (x, t.y0 + t.h - 2.0f), 0u);
}
