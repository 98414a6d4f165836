// Steps and stepping on the compressor's parameter table: the step of a
// parameter at a value (decade scaling, ten times finer below 10, a kept
// fine step), snapping, the next grid point where the grid changes with the
// value, detents against the standard third-octave series, and discrete
// stepping over refused values. Modifiers are given as macOS key states and
// read through the input map, as a control reads them.

#include "gui/controls/QWKControlSteps.h"
#include "gui/controls/QWKInputMap.h"
#include "params/ParameterConversions.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;

namespace
{

const ParameterTable& table() { return MRV0066::parameterTable(); }

constexpr unsigned threshold = 3, attack = 7, mix = 10, softClipMode = 16, scFreqLow = 30;
constexpr int macShift = 1, macAlt = 4, macCommand = 8;

int modeFor (int macRaw, bool coarseGranularity = false)
{
    return QWKInputMap (QWKInputMap::Platform::macOS).stepMode (ModifierKeys (macRaw), coarseGranularity);
}

double stepValue (StepSize s) { return (double) s.numerator / (double) s.denominator; }

} // namespace

TEST (ControlSteps, StepSizeByModeAndValue)
{
    const struct
    {
        unsigned index;
        int mode;
        float value;
        double step;
    } rows[] = {
        // Threshold: the row's three pairs, no value rules.
        { threshold, fineStep, -12.3f, 0.1 },
        { threshold, standardStep, -12.3f, 0.5 },
        { threshold, coarseStep, -12.3f, 3.0 },
        // Attack Time keeps its fine step and is ten times finer below 10;
        // standard and coarse scale with the decade.
        { attack, fineStep, 5.0f, 0.1 },
        { attack, fineStep, 50.0f, 1.0 },
        { attack, fineStep, 1500.0f, 1.0 },
        { attack, standardStep, 3.0f, 0.1 },
        { attack, standardStep, 50.0f, 1.0 },
        { attack, standardStep, 1500.0f, 10.0 },
        { attack, coarseStep, 1500.0f, 100.0 },
        { attack, coarseStep, 50.0f, 10.0 },
        // A coarse step larger than the value becomes ten times finer.
        { attack, coarseStep, 5.0f, 1.0 },
        // Sidechain frequency: three significant digits.
        { scFreqLow, standardStep, 999.0f, 1.0 },
        { scFreqLow, standardStep, 1000.0f, 10.0 },
        { scFreqLow, standardStep, 12000.0f, 100.0 },
        { scFreqLow, fineStep, 12000.0f, 100.0 },
        // Master Mix: only the fine step gets finer below 10.
        { mix, fineStep, 5.0f, 0.1 },
        { mix, standardStep, 5.0f, 1.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "index " << row.index << " mode " << row.mode << " at " << row.value);
        EXPECT_DOUBLE_EQ (stepValue (stepForValue (table(), row.index, row.mode, row.value)), row.step);
    }
}

TEST (ControlSteps, SnapRoundsHalfAwayAndHoldsTheRange)
{
    EXPECT_FLOAT_EQ (snapToStep (table(), threshold, standardStep, -12.25f), -12.5f);
    EXPECT_FLOAT_EQ (snapToStep (table(), threshold, standardStep, -12.2f), -12.0f);
    EXPECT_FLOAT_EQ (snapToStep (table(), threshold, fineStep, -12.34f), -12.3f);
    EXPECT_FLOAT_EQ (snapToStep (table(), threshold, coarseStep, 7.0f), 0.0f);
    EXPECT_FLOAT_EQ (snapToStep (table(), threshold, fineStep, -1e9f), -60.0f);
    EXPECT_FLOAT_EQ (snapToStep (table(), threshold, fineStep, INFINITY), 0.0f);
    EXPECT_TRUE (std::isnan (snapToStep (table(), threshold, fineStep, NAN)));
    EXPECT_FLOAT_EQ (snapToStep (table(), attack, fineStep, 5.04f), 5.0f);
    EXPECT_FLOAT_EQ (snapToStep (table(), scFreqLow, standardStep, 1234.0f), 1230.0f);
}

TEST (ControlSteps, SteppingWithModifiers)
{
    const struct
    {
        unsigned index;
        float from;
        int macRaw;
        int direction;
        float expected;
    } rows[] = {
        // -12.3 lies on no standard or coarse grid point: the next one above.
        { threshold, -12.3f, 0, 1, -12.0f },
        { threshold, -12.3f, macShift, 1, -12.0f },
        { threshold, -12.3f, macCommand, 1, -12.2f },
        { threshold, -12.3f, 0, -1, -12.5f },
        { threshold, -12.3f, macShift, -1, -15.0f },
        { threshold, 0.0f, 0, 1, 0.0f },
        // Anything but Command alone or Shift alone is standard.
        { threshold, -12.3f, macShift | macCommand, 1, -12.0f },
        { threshold, -12.3f, macAlt, 1, -12.0f },
        // Where the grid changes with the value.
        { scFreqLow, 999.0f, 0, 1, 1000.0f },
        { scFreqLow, 1000.0f, 0, 1, 1010.0f },
        { scFreqLow, 1000.0f, 0, -1, 999.0f },
        { scFreqLow, 10000.0f, 0, -1, 9990.0f },
        { attack, 9.9f, 0, 1, 10.0f },
        { attack, 10.0f, 0, -1, 9.9f },
        { attack, 1500.0f, macShift, 1, 1600.0f },
        { attack, 1500.0f, 0, 1, 1510.0f },
        // Coarse steps on a row with detents go from detent to detent.
        { scFreqLow, 125.0f, macShift, 1, 160.0f },
        { scFreqLow, 125.0f, macShift, -1, 100.0f },
        { scFreqLow, 130.0f, macShift, -1, 125.0f },
        { scFreqLow, 20000.0f, macShift, 1, 20000.0f },
        { scFreqLow, 20.0f, macShift, -1, 20.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "index " << row.index << " from " << row.from << " raw " << row.macRaw
                                         << " dir " << row.direction);
        const auto g = steppedValue (table(), row.index, modeFor (row.macRaw), row.from, row.direction, false);
        ASSERT_TRUE (g.has_value());
        EXPECT_FLOAT_EQ (snapToStep (table(), row.index, fineStep, *g), row.expected);
    }
    // The Coarse granularity swaps standard and coarse.
    EXPECT_FLOAT_EQ (*steppedValue (table(), threshold, modeFor (0, true), -12.3f, 1, false), -12.0f);
    EXPECT_FLOAT_EQ (*steppedValue (table(), threshold, modeFor (0, true), -12.3f, -1, false), -15.0f);
    EXPECT_FLOAT_EQ (*steppedValue (table(), threshold, modeFor (macShift, true), -12.3f, -1, false), -12.5f);
}

TEST (ControlSteps, DetentsAreTheStandardThirdOctaveSeries)
{
    // The nominal third-octave centre frequencies of ISO 266 (R10 preferred
    // numbers), and their exact base-ten values 1000 x 10^(k/10).
    const double iso266[] = { 20,   25,   31.5, 40,   50,   63,    80,    100,   125,  160,  200,
                              250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                              3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 };
    const auto& detents = table().descriptor (scFreqLow).detents;
    ASSERT_EQ (detents.size(), std::size (iso266));
    ASSERT_EQ (table().descriptor (33).detents, detents);
    for (std::size_t k = 0; k < detents.size(); ++k)
    {
        const long double exact = 1000.0L * std::pow (10.0L, ((long double) k - 17.0L) / 10.0L);
        SCOPED_TRACE (k);
        EXPECT_LT (std::fabs ((long double) iso266[k] - exact) / exact, 0.02L);
        // Whole hertz: the parameter's resolution below 1 kHz.
        EXPECT_EQ (detents[k], (float) std::floor (iso266[k]));
    }
    // Coarse stepping walks the series in both directions.
    float v = 20.0f;
    for (std::size_t k = 1; k < detents.size(); ++k)
        EXPECT_EQ (v = *steppedValue (table(), scFreqLow, coarseStep, v, 1, false), detents[k]);
    for (std::size_t k = detents.size() - 1; k-- > 0;)
        EXPECT_EQ (v = *steppedValue (table(), scFreqLow, coarseStep, v, -1, false), detents[k]);
    // Nearest detent: ties take the lower one.
    EXPECT_EQ (nearestDetent (detents, 142.5f), 125.0f);
    EXPECT_EQ (nearestDetent (detents, 143.0f), 160.0f);
    EXPECT_EQ (nearestDetent (detents, 5.0f), 20.0f);
    EXPECT_EQ (nearestDetent (detents, 1e6f), 20000.0f);
}

TEST (ControlSteps, DiscreteSteppingSkipsRefusedValuesAndWraps)
{
    // Soft Clip Mode: four choices 0..3; choice 2 refused.
    const auto refuseTwo = [] (float v) { return v != 2.0f; };
    EXPECT_EQ (steppedValue (table(), softClipMode, standardStep, 1.0f, 1, false, refuseTwo), 3.0f);
    EXPECT_EQ (steppedValue (table(), softClipMode, standardStep, 3.0f, -1, false, refuseTwo), 1.0f);
    EXPECT_EQ (steppedValue (table(), softClipMode, standardStep, 3.0f, 1, true, refuseTwo), 0.0f);
    EXPECT_EQ (steppedValue (table(), softClipMode, standardStep, 0.0f, -1, true, refuseTwo), 3.0f);
    // Nothing acceptable above: nothing is set.
    const auto refuseThree = [] (float v) { return v != 3.0f; };
    EXPECT_FALSE (steppedValue (table(), softClipMode, standardStep, 2.0f, 1, false, refuseThree).has_value());
    // Nothing acceptable anywhere, with wrap-around: the search ends.
    EXPECT_FALSE (
        steppedValue (table(), softClipMode, standardStep, 1.0f, 1, true, [] (float) { return false; }).has_value());
}
