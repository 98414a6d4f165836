// The filter display both product sketches share: the frequency axis and
// the analysers' rate against long-double references, the tilt against the
// shelf formula in long double and against its published values, the
// scale choices, and a curve computed from the displayed parameters.

#include "tests/gui/views/ViewTestProduct.h"

#include "products/0066/params/MRV0066Layout.h"
#include "gui/views/SketchFilterDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace test_SketchFilterDisplay
{

using view_test::configuration;
using view_test::product;

namespace
{

// The display under test is given this filter number, and its response view is later expected to
// draw at zOrder 9.
constexpr int filterId = 9;

// The tilt's part of the curve, straight from its definition: two
// first-order shelves at 20 Hz and 20 kHz, (A + K B) raised to -t / T.
long double tiltReferenceDb (long double t, long double f)
{
    // The span is twice the tilt but at least 12 dB, which keeps the logarithm's argument above
    // zero and the division by span defined at a tilt of 0.
    const long double span = std::max (std::fabs (2.0L * t), 12.0L);
    // This makes 1000^p equal 10^(span/10) - 1, so k comes out as 10^(-span/10). For a tilt of 6
    // dB the span is 12, p is 0.39057 and k is 0.063096.
    const long double p = 2.0L * std::log (std::pow (10.0L, span / 10.0L) - 1.0L) / std::log (1.0e6L);
    const long double k = 1.0L / (std::pow (1000.0L, p) + 1.0L);
    // Without the floor a frequency of 0 would divide by zero in the upper shelf below.
    f = std::max (f, 1.0L);
    const long double a = 1.0L / (std::pow (f / 20.0L, p) + 1.0L);
    const long double b = std::sqrt (1.0L / (std::pow (20000.0L / f, p) + 1.0L));
    // At 6 dB and 20 Hz, a is 0.5 and k * b about 0.0158; 0.5158 to the power -0.5 is 2.875 dB,
    // and taking off the tilt leaves -3.125 dB. Changing the sign of t changes only the sign of
    // the result, since span, p, a, b and k depend on its magnitude.
    return 20.0L * std::log10 (std::pow (a + k * b, -t / span)) - t;
}

// Views of n parameters over caller-owned values and flags.
struct Views
{
    // Each entry points into values and changed, so neither may be resized or replaced while the
    // entries are in use. The flags start false and the values at 0.
    explicit Views (unsigned n) : values (n, 0.0f), changed (new bool[n] {}), entries (n)
    {
        for (unsigned i = 0; i < n; ++i)
            entries[i] = { &values[i], &changed[i], nullptr, nullptr };
    }
    std::vector<float> values;
    // A plain bool array, because std::vector<bool> packs its elements and cannot give out a bool
    // pointer for an entry.
    std::unique_ptr<bool[]> changed;
    std::vector<ParameterViewEntry> entries;
};

} // namespace

TEST (FilterFrequencyAxis, TwentyHertzAndTwentyKilohertzSitThirtyNineUnitsInside)
{
    // The three decades from 20 Hz to 20 kHz fill 195 of the 273 units, leaving 39 on each side.
    // That is 39 / 195 = 0.2 of the three decades, hence the exponents -0.2 and 1.2 on 1000.
    const auto axis = filterFrequencyAxis (273.0f);
    EXPECT_NEAR (axis.lo, 20.0L * std::pow (1000.0L, -0.2L), 1e-5L * 5.024L);
    EXPECT_NEAR (axis.hi, 20.0L * std::pow (1000.0L, 1.2L), 1e-5L * 79621.0L);
    EXPECT_NEAR (axis.lo, 5.024f, 0.0005f);
    EXPECT_NEAR (axis.hi, 79621.0f, 1.0f);

    // On a logarithmic axis of 273 units, 20 Hz and 20 kHz land at 39 and 234.
    const long double span = std::log (static_cast<long double> (axis.hi) / axis.lo);
    EXPECT_NEAR (273.0L * std::log (20.0L / axis.lo) / span, 39.0L, 1e-3L);
    EXPECT_NEAR (273.0L * std::log (20000.0L / axis.lo) / span, 234.0L, 1e-3L);

    // The rate is twice the axis's upper end, rounded up to a whole 1000 Hz: 2 * 79621 = 159242
    // gives 160000. An exact multiple stays as it is, while 20001 Hz needs 40002 and so goes up to
    // 41000.
    EXPECT_EQ (filterAnalyserRate (axis), 160000.0f);
    EXPECT_EQ (filterAnalyserRate ({ 1.0f, 20000.0f }), 40000.0f);
    EXPECT_EQ (filterAnalyserRate ({ 1.0f, 20001.0f }), 41000.0f);
}

TEST (FilterTilt, ShapeMatchesTheDefinition)
{
    // Tilts up to 6 dB in magnitude share the minimum span of 12; the larger ones get twice their
    // magnitude, as 9.5 gives 19.
    for (const float t : { 0.0f, 3.0f, -6.0f, 6.0f, 9.5f, -15.0f, 15.0f, 24.0f })
    {
        const auto s = tiltShape (t);
        const long double span = std::max (std::fabs (2.0L * t), 12.0L);
        const long double p = std::log10 (std::pow (10.0L, span / 10.0L) - 1.0L) / 3.0L;
        // Exact equality holds because doubling these tilts loses nothing in single precision; the
        // exponent and weight go through powers and logarithms and need a tolerance.
        EXPECT_EQ (s.span, static_cast<float> (span)) << t;
        EXPECT_NEAR (s.exponent, p, 2e-6L) << t;
        EXPECT_NEAR (s.upperWeight, 1.0L / (std::pow (1000.0L, p) + 1.0L), 2e-6L) << t;
    }
    // Fixed figures guard against an error shared by the code and the formula above. At 15 dB the
    // span is 30, and log10(999) / 3 is 0.99986.
    EXPECT_NEAR (tiltShape (6.0f).exponent, 0.39057f, 5e-6f);
    EXPECT_NEAR (tiltShape (6.0f).upperWeight, 0.063096f, 5e-7f);
    EXPECT_NEAR (tiltShape (15.0f).exponent, 0.99986f, 5e-6f);
}

TEST (FilterTilt, CurveAgainstTheShelfFormulaAndItsPublishedValues)
{
    struct Row
    {
        float tilt, frequency, publishedDb;
    };
    // Opposite tilts must give mirrored curves and a tilt of 0 a flat one.
    const Row rows[] = {
        { 6.0f, 20.0f, -3.125f },  { 6.0f, 1000.0f, 0.798f },    { 6.0f, 20000.0f, 3.677f },
        { -6.0f, 20.0f, 3.125f },  { -6.0f, 1000.0f, -0.798f },  { -6.0f, 20000.0f, -3.677f },
        { 15.0f, 20.0f, -11.99f }, { 15.0f, 20000.0f, 12.677f }, { 0.0f, 20.0f, 0.0f },
        { 0.0f, 1000.0f, 0.0f },   { 0.0f, 20000.0f, 0.0f },
    };
    for (const auto& r : rows)
    {
        // Starts far outside any expected result, so a call that writes nothing fails.
        float db = 1e9f;
        tiltCurveDb (r.tilt, &r.frequency, &db, 1);
        EXPECT_NEAR (db, tiltReferenceDb (r.tilt, r.frequency), 1e-4L) << r.tilt << " dB at " << r.frequency;
        // The looser tolerance allows for the rounding of the published figures, one of which has
        // only two decimals.
        EXPECT_NEAR (db, r.publishedDb, 0.0015f) << r.tilt << " dB at " << r.frequency;
    }

    // A whole axis of points, below 1 Hz included (floored there).
    std::vector<float> f { 0.0f, 0.5f, 1.0f, 5.024f, 63.0f, 440.0f, 5000.0f, 79621.0f };
    std::vector<float> db (f.size());
    // The allowed error grows with the tilt, because the curve's size does too.
    for (const float t : { -24.0f, -3.0f, 4.5f, 24.0f })
    {
        tiltCurveDb (t, f.data(), db.data(), static_cast<unsigned> (f.size()));
        for (std::size_t i = 0; i < f.size(); ++i)
            EXPECT_NEAR (db[i], tiltReferenceDb (t, f[i]), 2e-4L * std::max (1.0f, std::fabs (t))) << t << " " << f[i];
    }
}

TEST (FilterScale, ChoicesGiveTheHalfRanges)
{
    // Choices 0 to 2 halve the range step by step, and values outside them, here 3 and -1, fall
    // back to 30 dB.
    const std::pair<float, float> rows[] = {
        { 0.0f, 30.0f }, { 1.0f, 15.0f }, { 2.0f, 7.5f }, { 3.0f, 30.0f }, { -1.0f, 30.0f }
    };
    for (const auto& [choice, range] : rows)
        EXPECT_EQ (filterScaleHalfRange (choice), range) << choice;
}

TEST (SketchFilterDisplay, CurveFollowsTheDisplayedParametersOnTheSharedAxis)
{
    const auto& groups = MRV0066::productLayout().filterControlGroups;
    SketchFilterDisplay display (product(), filterId, configuration(), groups);
    display.configure();
    // One point per unit plus the closing one, so a point's index is its position on the axis and
    // 20 Hz sits at index 39.
    ASSERT_EQ (display.mPointCount, 274u);
    EXPECT_NEAR (display.mFreqResp->mFrequencies[39], 20.0f, 0.02f);
    EXPECT_NEAR (display.mFreqResp->mFrequencies[234], 20000.0f, 20.0f);
    EXPECT_EQ (display.mFreqResp->zOrder, 9);
    EXPECT_FALSE (display.mFreqResp->mShowGrid);
    EXPECT_TRUE (display.mColorBars->autoGain);
    ASSERT_NE (display.mHighAnalyser, nullptr);
    ASSERT_NE (display.mLowAnalyser, nullptr);
    EXPECT_TRUE (display.mLowAnalyser->lowSection);
    EXPECT_FALSE (display.mHighAnalyser->lowSection);

    const auto p = display.curveParameters();
    // Compared as one list, so a failure prints the whole mapping. The numbers are the parameter
    // indices used to fill the views below.
    EXPECT_EQ (std::vector<int> ({ p.lowFrequency, p.lowResonance, p.lowSlope, p.highFrequency, p.highResonance,
                                   p.highSlope, p.tilt, p.scale }),
               std::vector<int> ({ 30, 31, 32, 33, 34, 35, 29, 36 }));

    // Indices 0 to 56 cover the highest one used, 36. Both sets start with the same values, so the
    // first curve does not depend on which of them is read.
    Views latest (57), displayed (57);
    for (auto* v : { &latest, &displayed })
    {
        v->values[30] = 125.0f;
        v->values[33] = 4000.0f;
        v->values[29] = 6.0f;
    }
    EXPECT_TRUE (display.frameUpdate (true, latest.entries, displayed.entries));

    // The curve is the tilt plus the two sections' product, at each point's
    // own frequency; the sections' magnitudes come from the analysers.
    for (const unsigned i : { 0u, 39u, 120u, 234u, 273u })
    {
        // Uses the display's own stored frequency, so rounding in the axis does not count as an
        // error of the curve.
        const long double f = display.mFreqResp->mFrequencies[i];
        // The product is floored at about -96 dB, which keeps the logarithm finite where the two
        // sections together let almost nothing through.
        const long double ladder = std::max (static_cast<long double> (display.mHighAnalyser->magnitudes[i])
                                                 * display.mLowAnalyser->magnitudes[i],
                                             1.5848942e-5L);
        EXPECT_NEAR (display.mCurveDb[i], tiltReferenceDb (6.0L, f) + 20.0L * std::log10 (ladder), 2e-3L) << i;
    }
    EXPECT_EQ (display.mHighAnalyser->frequency, 4000.0f);
    EXPECT_EQ (display.mLowAnalyser->frequency, 125.0f);
    EXPECT_FALSE (display.mColorBars->clipPath.isEmpty()) << "the spectrum is clipped under the curve";

    // A scale change (latest) rescales the three views.
    latest.values[36] = 2.0f;
    // The flag has to be raised by hand, since writing a value in Views does not mark it as
    // changed.
    latest.changed[36] = true;
    // Choice 2 means a half range of 7.5 dB. The update returns false although the views were
    // rescaled, so the result does not tell whether anything changed.
    EXPECT_FALSE (display.frameUpdate (false, latest.entries, displayed.entries));
    EXPECT_EQ (display.mFreqResp->mDbRange.lo, -7.5f);
    EXPECT_EQ (display.mFreqResp->mDbRange.hi, 7.5f);
    EXPECT_EQ (display.mFilterBackground->mHalfRangeDb, 7.5f);
    EXPECT_EQ (display.mFilterControls->mHalfRangeDb, 7.5f);

    // A changed handle value reaches the handles without a new curve.
    latest.changed[36] = false;
    // With the scale's flag lowered, the high frequency is the only change this update sees.
    latest.values[33] = 5000.0f;
    latest.changed[33] = true;
    EXPECT_FALSE (display.frameUpdate (false, latest.entries, displayed.entries));
    EXPECT_EQ (display.mFilterControls->mCurrentValues.at (33).load(), 5000.0f);
}

TEST (SketchFilterDisplay, ParameterPastTheViewsIsReported)
{
    SketchFilterDisplay display (product(), filterId, configuration(), MRV0066::productLayout().filterControlGroups);
    display.configure();
    // Thirty entries end at index 29, so the tilt still fits but the low frequency at 30 is the
    // first index past the end.
    Views shortViews (30);
    EXPECT_THROW (display.computeCurve (shortViews.entries), std::out_of_range);
}

} // namespace test_SketchFilterDisplay
