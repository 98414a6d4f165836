#include "params/ParameterConversions.h"
#include "tests/params/OwnedParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A small table of our own, so that these tests exercise the shared code on
// cases no product has: narrowed snapping bounds, a range written from high
// to low, a range so wide that the magnitude rule runs out of digits.
struct SyntheticTable : params_test::OwnedParameterTable
{
    enum Row : unsigned
    {
        tenths,   // -10 … 10, step 1/10
        narrowed, // -10 … 10, step 1, snapping held inside -10/4 … 10/4
        reversed, // 10 … -10 (the range end below its start)
        wide,     // 1 … 1e30, three significant digits
        choice,   // 0 … 11 with values 3 … 11 excluded
        rowCount
    };

    SyntheticTable()
    {
        addRow (-10, 10, { 1, 10 });
        addRow (-10, 10, { 1, 1 });
        infos.back().snapDivisions = 4;
        addRow (10, -10, { 1, 1 });
        addRow (1, 1e30f, { 1, 1 }, ParameterCurve::logFrequency (0, 1 / std::log (1e30f), std::log (1e30f)));
        infos.back().magnitudeSteps = true;
        addRow (0, 11, { 1, 1 }).excludedValues = { false, false, false, true, true, true,
                                                    true,  true,  true,  true, true, true };
        finish ("test");
    }
};

const SyntheticTable& synthetic()
{
    static const SyntheticTable table;
    return table;
}

TEST (ParameterConversions, IndexPastTheTable)
{
    const auto& t = synthetic().view;
    const unsigned past = SyntheticTable::rowCount;
    EXPECT_EQ (plainToNormalised (t, past, 3.0f), 0.0f);
    EXPECT_EQ (normalisedToPlain (t, past, 0.5f), 0.0f);
    EXPECT_EQ (rangeStart (t, past), 0.0f);
    EXPECT_EQ (rangeEnd (t, past), 0.0f);
    EXPECT_EQ (plainDefault (t, past), 0.0f);
    EXPECT_THROW (snapToPrecision (t, past, 0.0f), std::out_of_range);
    EXPECT_THROW (isValueAllowed (t, past, 0.0f), std::out_of_range);
}

// Ties go away from zero; the rounding adds just under a half, so a value a
// hair below a tie goes down.
TEST (ParameterConversions, RoundHalfAwayFromZero)
{
    struct Case
    {
        float value;
        long long expected;
    };
    for (const auto c : { Case { 0.5f, 1 }, Case { -0.5f, -1 }, Case { 2.5f, 3 }, Case { -2.5f, -3 },
                          Case { 2.4999998f, 2 }, Case { 0.0f, 0 }, Case { -0.0f, 0 }, Case { 0x1p60f, 1LL << 60 } })
    {
        long long out = 99;
        ASSERT_TRUE (roundHalfAwayToInt64 (c.value, out)) << c.value;
        EXPECT_EQ (out, c.expected) << c.value;
    }
    for (const float refused : { nan, inf, -inf, 1e19f, -1e19f, 3e38f })
    {
        long long out = 99;
        EXPECT_FALSE (roundHalfAwayToInt64 (refused, out)) << refused;
        EXPECT_EQ (out, 99);
    }
}

// Whatever arrives, the snapped value is a finite value inside the bounds:
// a NaN takes the range start, infinities and huge values the range ends.
TEST (ParameterConversions, SnapHoldsAnyInputInsideTheBounds)
{
    const auto& t = synthetic().view;
    struct Case
    {
        unsigned row;
        float in;
        float expected;
    };
    const Case cases[] = {
        { SyntheticTable::tenths, 0.25f, 0.3f }, // tie away from zero
        { SyntheticTable::tenths, -0.25f, -0.3f },      { SyntheticTable::tenths, 10.04f, 10.0f },
        { SyntheticTable::tenths, nan, -10.0f },        { SyntheticTable::tenths, inf, 10.0f },
        { SyntheticTable::tenths, -inf, -10.0f },       { SyntheticTable::tenths, -3e38f, -10.0f },
        { SyntheticTable::narrowed, 9.0f, 2.5f }, // bounds -2.5 … 2.5: max (-10, -10/4), min (10, 10/4)
        { SyntheticTable::narrowed, -9.0f, -2.5f },     { SyntheticTable::narrowed, 1.4f, 1.0f },
        { SyntheticTable::reversed, 30.0f, 10.0f },     { SyntheticTable::reversed, -30.0f, -10.0f },
        { SyntheticTable::reversed, 3.6f, 4.0f },       { SyntheticTable::reversed, nan, 10.0f },
        { SyntheticTable::wide, 123456.0f, 123000.0f }, { SyntheticTable::wide, 1e30f, 1e30f },
        { SyntheticTable::wide, inf, 1e30f },           { SyntheticTable::wide, nan, 1.0f },
        { SyntheticTable::wide, -5.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row << ", in " << c.in);
        const float out = snapToPrecision (t, c.row, c.in);
        EXPECT_TRUE (std::isfinite (out));
        if (c.row == SyntheticTable::wide && c.in > 1e12f && std::isfinite (c.in))
            EXPECT_NEAR (out, c.expected, 1e-6f * c.expected); // past the multiplier cap the value stays as it is
        else
            EXPECT_EQ (out, c.expected);
    }
}

// The magnitude rule keeps three significant digits while the multiplier is
// exact, and stops growing (instead of overflowing) beyond.
TEST (ParameterConversions, MagnitudeStepsOfAWideRange)
{
    const auto& info = synthetic().infos[SyntheticTable::wide];
    struct Case
    {
        float value;
        std::int32_t numerator;
    };
    for (const auto c : { Case { 999.0f, 1 }, Case { 1500.0f, 10 }, Case { 20000.0f, 100 }, Case { 2e11f, 1000000000 },
                          Case { 1e30f, 1000000000 }, Case { 0.5f, 1 }, Case { -3.0f, 1 }, Case { nan, 1 } })
    {
        const auto step = resolutionAt (info, c.value);
        EXPECT_EQ (step.numerator, c.numerator) << c.value;
        EXPECT_EQ (step.denominator, 1) << c.value;
    }
}

TEST (ParameterConversions, AllowedValues)
{
    const auto& t = synthetic().view;
    const unsigned choice = SyntheticTable::choice;
    struct Case
    {
        unsigned row;
        float value;
        bool allowed;
    };
    const Case cases[] = {
        { choice, 0.0f, true },
        { choice, 2.0f, true },
        { choice, 2.4f, true },
        { choice, 2.6f, false },
        { choice, 3.0f, false },
        { choice, 11.0f, false },
        { choice, 11.6f, false },
        { choice, -0.4f, false },
        { choice, -1e30f, false }, // below the range
        { choice, 1e30f, false },
        { choice, nan, false },
        { choice, inf, false },
        { SyntheticTable::tenths, -10.0f, true },
        { SyntheticTable::tenths, 10.0f, true },
        { SyntheticTable::tenths, 10.001f, false },
        { SyntheticTable::tenths, nan, false },
        { SyntheticTable::reversed, 10.0f, true },
        { SyntheticTable::reversed, -10.0f, true },
        { SyntheticTable::reversed, 0.0f, true },
        { SyntheticTable::reversed, 10.001f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValueAllowed (t, c.row, c.value), c.allowed) << "row " << c.row << ", value " << c.value;

    // Negative values never index the flags, whatever their size.
    const std::vector<bool> allExcluded (4, true);
    for (const float v : { -0.6f, -1.0f, -3e38f, -inf })
        EXPECT_FALSE (isExcludedBit (allExcluded, v)) << v;
    EXPECT_TRUE (isExcludedBit (allExcluded, -0.49f)); // rounds to 0
    EXPECT_FALSE (isExcludedBit (allExcluded, 4.0f));

    // Further excluded values; +0 and -0 are one value.
    const std::unordered_set<float> further { 0.0f, 5.5f };
    EXPECT_FALSE (isValueAllowed (t, SyntheticTable::tenths, -0.0f, {}, further));
    EXPECT_FALSE (isValueAllowed (t, SyntheticTable::tenths, 5.5f, {}, further));
    EXPECT_TRUE (isValueAllowed (t, SyntheticTable::tenths, 5.4f, {}, further));
}

} // namespace
