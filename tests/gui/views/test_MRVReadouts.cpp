// The readouts: the number formatter as a table of cases (rounding half
// away from zero, no minus before a zero, the decimals by magnitude, the
// texts for missing and non-finite values), each widget's text and unit
// from its meter data, and where the text lands on the canvas.

#include "tests/gui/sketch/MeterTestDrawing.h"
#include "tests/gui/views/ViewTestProduct.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/views/MRVReadouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using view_test::product;

namespace
{

const std::string dash = "\xE2\x80\x93";
constexpr float inf = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();

enum : int
{
    grDisplayId = 2,
    deltaId = 5,
    numericId = 8
};

std::string text (const juce::String& s) { return s.toStdString(); }

SharedMeterTypes::DataPoint<float> point (float v)
{
    SharedMeterTypes::DataPoint<float> p;
    p.value = v;
    return p;
}

struct ReadoutCase
{
    MRVChecked<float> value;
    int mode;
    bool plus;
    std::string expected;
};

} // namespace

TEST (FormatCheckedValue, TableOfCases)
{
    const ReadoutCase cases[] = {
        { {}, 2, false, dash },
        { {}, 1, true, dash },
        // Two decimals below 10, one below 100, none from 100 up.
        { -3.2f, 2, false, "-3.20" },
        { -7.456f, 2, false, "-7.46" },
        { -12.34f, 2, false, "-12.3" },
        { -99.96f, 2, false, "-100.0" }, // decimals follow the value, not the rounded one
        { -123.4f, 2, false, "-123" },
        { 1234.5f, 2, false, "1235" },
        { -0.8f, 2, false, "-0.80" },
        // Never a minus before a zero.
        { 0.004f, 2, false, "0.00" },
        { -0.004f, 2, false, "0.00" },
        { -0.02f, 1, true, "0.0" },
        // Mode 0 and 1: one decimal; half away from zero.
        { 2.25f, 1, true, "+2.3" },
        { -2.25f, 1, true, "-2.3" },
        { 0.04f, 1, true, "0.0" },
        { -14.06f, 1, false, "-14.1" },
        { 5.55f, 1, false, "5.6" },
        { 5.55f, 0, false, "5.6" },
        { 3.26f, 1, true, "+3.3" },
        // Non-finite values.
        { inf, 2, false, "Inf" },
        { -inf, 2, false, "-Inf" },
        { inf, 1, true, "Inf" },
        // A NaN is no reading: it shows as missing, not as an infinity.
        { notANumber, 2, false, dash },
        { notANumber, 1, true, dash },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (formatCheckedValue (c.value, c.mode, c.plus)), c.expected)
            << "value " << c.value.valueOr (-999.0f) << " mode " << c.mode;
}

TEST (FormatCheckedValue, PowersOfTen)
{
    long double p = 1.0L;
    for (unsigned n = 0; n <= 9; ++n, p *= 10.0L)
        EXPECT_EQ (pow10Int (n), static_cast<int> (p)) << n;
}

TEST (MRV0066GainDelta, ShowsTheDeltaCappedAtSixtyOrTheInvertedMakeup)
{
    MRV0066GainDelta delta (product(), deltaId);
    EXPECT_EQ (delta.zOrder, 10);
    EXPECT_TRUE (delta.resetsMetersOnClick);
    EXPECT_TRUE (delta.layers.at (0).metering);
    EXPECT_EQ (text (delta.valueText()), dash);

    struct Case
    {
        float received, makeup;
        std::string expected;
    };
    const Case cases[] = {
        { 75.3f, 0.0f, ">60.0" },   // capped
        { 60.04f, 0.0f, "+60.0" },  // rounds to the cap: not capped
        { 60.2f, 0.0f, ">60.0" },   // beyond the cap by more than 0.1
        { 3.26f, 0.0f, "+3.3" },    //
        { -0.02f, 0.0f, "0.0" },    // no sign before a zero
        { 75.3f, -80.0f, "+75.3" }, // a makeup of -80 lifts the cap to 80
        { -12.0f, 0.0f, "-12.0" },  //
        { inf, 0.0f, "Inf" },       //
        { notANumber, 0.0f, dash }, //
    };
    for (const auto& c : cases)
    {
        delta.setMakeupDb (c.makeup);
        delta.update (point (c.received));
        EXPECT_EQ (text (delta.valueText()), c.expected) << c.received << " with makeup " << c.makeup;
    }

    delta.resetMeter();
    EXPECT_EQ (text (delta.valueText()), dash);
    EXPECT_THROW (delta.update (SharedMeterTypes::DataArray<float> (2)), std::bad_cast);
}

TEST (MRV0066GainDelta, UpdatesMarkTheLayerOnlyForANewValueAndMakeupForcesIt)
{
    MRV0066GainDelta delta (product(), deltaId);
    delta.layers[0].state = SketchLayerState::clean;
    delta.update (point (1.0f));
    EXPECT_EQ (delta.layers[0].state, SketchLayerState::dirty);
    delta.layers[0].state = SketchLayerState::clean;
    delta.update (point (1.0f));
    EXPECT_EQ (delta.layers[0].state, SketchLayerState::clean);
    delta.setMakeupDb (3.0f);
    EXPECT_EQ (delta.layers[0].state, SketchLayerState::forced);
}

TEST (MRV0066GRDisplay, HeldReductionAndReset)
{
    MRV0066GRDisplay display (product(), grDisplayId);
    EXPECT_EQ (display.zOrder, 100);
    EXPECT_EQ (text (display.valueText()), dash);
    display.update (point (-7.456f));
    EXPECT_EQ (text (display.valueText()), "-7.46");
    display.update (point (-0.0f));
    EXPECT_EQ (text (display.valueText()), "0.00");
    display.resetMeter();
    EXPECT_EQ (text (display.valueText()), dash);
    EXPECT_THROW (display.update (SharedMeterTypes::DataArray<float> (12)), std::bad_cast);
}

TEST (MRV0066NumericDisplay, SelectedReadoutWithItsUnit)
{
    MRV0066NumericDisplay display (product(), numericId);
    SharedMeterTypes::DataArray<float> readouts (12);
    const float values[12] = { -0.8f, -14.06f, 5.55f, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    readouts.assign (values, 12);

    display.setSelectedReadout (0);
    EXPECT_EQ (text (display.valueText()), dash);
    display.update (readouts);

    struct Case
    {
        int selection;
        std::string value, unit;
    };
    const Case cases[] = { { 0, "-0.80", "dB" }, { 1, "-14.1", "LUFS" }, { 2, "5.6", "LU" }, { 11, "9.00", "dB" } };
    for (const auto& c : cases)
    {
        display.setSelectedReadout (c.selection);
        EXPECT_EQ (text (display.valueText()), c.value) << c.selection;
        EXPECT_EQ (std::string (display.unitText()), c.unit) << c.selection;
    }

    // A reset empties the readouts but keeps the selection.
    display.setSelectedReadout (1);
    display.resetMeter();
    EXPECT_EQ (display.mSelectedReadout.value(), 1);
    EXPECT_EQ (text (display.valueText()), dash);

    display.setSelectedReadout (12);
    EXPECT_THROW ((void) display.valueText(), std::out_of_range);
    EXPECT_THROW (display.update (SharedMeterTypes::DataArray<float> (2)), std::out_of_range);
    EXPECT_THROW (display.update (point (1.0f)), std::bad_cast);
}

TEST (MRV0066NumericDisplay, OnlyTheSelectedReadoutMarksTheLayer)
{
    MRV0066NumericDisplay display (product(), numericId);
    SharedMeterTypes::DataArray<float> readouts (12);
    float values[12] = {};
    readouts.assign (values, 12);
    display.setSelectedReadout (1);
    display.update (readouts);
    display.layers[0].state = SketchLayerState::clean;

    values[2] = 4.0f; // not the selected one
    readouts.assign (values, 12);
    display.update (readouts);
    EXPECT_EQ (display.layers[0].state, SketchLayerState::clean);
    EXPECT_EQ (display.mReadouts[2].value(), 4.0f);

    values[1] = notANumber; // a NaN always differs
    readouts.assign (values, 12);
    display.update (readouts);
    EXPECT_EQ (display.layers[0].state, SketchLayerState::dirty);
}

namespace
{

// The ink's horizontal extent (alpha above a threshold) over the whole view.
std::pair<float, float> inkColumns (const meter_test::Picture& picture, float w, float h)
{
    float first = -1.0f, last = -1.0f;
    for (float x = 0.25f; x < w; x += 0.5f)
        for (float y = 0.25f; y < h; y += 0.5f)
            if (picture.alphaAt (x, y) > 100)
            {
                if (first < 0.0f) first = x;
                last = x;
                break;
            }
    return { first, last };
}

} // namespace

TEST (MRV0066NumericDisplay, NumberEndsBeforeTheUnitAndNothingIsDrawnWithoutSelection)
{
    MRV0066NumericDisplay display (product(), numericId);
    const float w = display.spec->bounds.width, h = display.spec->bounds.height; // 60 x 24
    meter_test::Picture picture (display, 2.0f);

    picture.draw (true);
    EXPECT_LT (inkColumns (picture, w, h).first, 0.0f) << "drawn without a selection";

    display.setSelectedReadout (0);
    SharedMeterTypes::DataArray<float> readouts (12);
    const float values[12] = { -0.8f };
    readouts.assign (values, 12);
    display.update (readouts);
    picture.draw (true);

    // The number's ink ends at w - 23, the unit's starts at w - 21: a gap of
    // two units with no ink, and ink on both sides of it.
    const auto [first, last] = inkColumns (picture, w, h);
    EXPECT_GT (first, 0.0f);
    EXPECT_GT (last, w - 21.0f);
    for (float x = w - 22.75f; x < w - 21.25f; x += 0.5f)
        for (float y = 0.25f; y < h; y += 0.5f)
            ASSERT_LT (picture.alphaAt (x, y), 40u) << x << ", " << y;
    // (The box holds the advance; the last figure's side bearing stays
    // clear of ink.)
    bool numberInk = false;
    for (float x = w - 25.75f; x < w - 23.0f; x += 0.5f)
        for (float y = 0.25f; y < h; y += 0.5f)
            numberInk = numberInk || picture.alphaAt (x, y) > 100;
    EXPECT_TRUE (numberInk);
}

namespace
{

// The ink's box (alpha above 100) in layout units, probing every half unit.
struct Ink
{
    float left = 1e9f, right = -1e9f, bottom = -1e9f;
};

Ink inkIn (const meter_test::Picture& picture, float x0, float x1, float h)
{
    Ink ink;
    for (float x = x0 + 0.25f; x < x1; x += 0.5f)
        for (float y = 0.25f; y < h; y += 0.5f)
            if (picture.alphaAt (x, y) > 100)
            {
                ink.left = std::min (ink.left, x);
                ink.right = std::max (ink.right, x);
                ink.bottom = std::max (ink.bottom, y);
            }
    return ink;
}

} // namespace

TEST (ReadoutPlacement, NumbersAndUnitsSitInTheirBoxes)
{
    // GR display (77 x 24): the number starts at x = 8, the unit at x = 51,
    // both on the line h - 6.25. Gain delta (51 x 22): the number ends at
    // w - 14, the unit at w - 3, both on h - 6. The ink lies within a unit
    // of those edges (side bearings, anti-aliasing).
    MRV0066GRDisplay display (product(), grDisplayId);
    display.update (point (-7.456f));
    meter_test::Picture gr (display, 2.0f);
    gr.draw (true);
    const float grH = display.spec->bounds.height;
    const auto number = inkIn (gr, 0.0f, 45.0f, grH), unit = inkIn (gr, 48.0f, 77.0f, grH);
    EXPECT_NEAR (number.left, 8.0f, 1.25f);
    EXPECT_NEAR (unit.left, 51.0f, 1.25f);
    EXPECT_NEAR (number.bottom, grH - 6.25f, 1.0f);
    EXPECT_NEAR (unit.bottom, grH - 6.25f, 1.0f);

    MRV0066GainDelta delta (product(), deltaId);
    delta.update (point (3.26f));
    meter_test::Picture dp (delta, 2.0f);
    dp.draw (true);
    const float w = delta.spec->bounds.width, h = delta.spec->bounds.height;
    const auto value = inkIn (dp, 0.0f, w - 13.0f, h), db = inkIn (dp, w - 12.5f, w, h);
    EXPECT_NEAR (value.right, w - 14.0f, 1.25f);
    EXPECT_NEAR (db.right, w - 3.0f, 1.25f);
    EXPECT_NEAR (value.bottom, h - 6.0f, 1.0f);
    EXPECT_LT (value.left, w - 30.0f); // "+3.3" is wider than a figure or two
}
