#include "products/0067/params/MRV0067Parameters.h"

#include "params/ParameterConversions.h"
#include "params/ParameterRules.h"
#include "params/ParameterText.h"
#include "tests/params/ParameterCurveReference.h"
#include "tests/params/ProductParameterChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace curve_reference;
namespace checks = product_parameter_checks;

const ParameterTable& table() { return MRV0067::parameterTable(); }

unsigned indexOf (const char* name) { return checks::indexOf (table(), name); }

std::set<std::int32_t> range (std::int32_t first, std::int32_t last)
{
    std::set<std::int32_t> s;
    for (auto i = first; i <= last; ++i)
        s.insert (i);
    return s;
}

// ---------------------------------------------------------------- conversions

// Each row's reference curve: the emphasis frequencies are logarithmic, the
// trims and side gains two-segment curves with their knee at -36 dB (range
// up to 36 dB) or -18 dB (up to 18 dB), everything else a straight line
// through the range ends (0 … 1 rows included, whose line is the identity).
Reference referenceFor (unsigned i)
{
    const auto& row = table().descriptor (i);
    const LD min = row.minValue, max = row.maxValue;
    if (row.valueKind == ValueKind::frequency) return { Reference::logFrequency, min, max, 0 };
    if (min == -96) return { Reference::trim, min, max, max == 36 ? -36.0L : -18.0L };
    return { Reference::linear, min, max, 0 };
}

// Every row against its reference curve, both ways.
TEST (MRV0067Parameters, ConversionsFollowTheirReferenceCurves)
{
    checks::expectConversionsFollowReferences (table(), referenceFor);
}

// The values the curves are known by, in float32 as the plug-in computes
// them. Plain -> normalised, normalised -> plain, or both ways.
TEST (MRV0067Parameters, ConversionTable)
{
    enum Way
    {
        toNormalised,
        toPlain,
        bothWays
    };
    struct Case
    {
        const char* name;
        float plain;
        float normalised;
        Way way;
        float tolerance; // of the value computed
    };
    const Case cases[] = {
        { "Emphasis Freq Low", 20.0f, 0.0f, toNormalised, 1e-7f },
        { "Emphasis Freq Low", 125.0f, 0.26529f, toNormalised, 1e-5f },
        { "Emphasis Freq Low", 1000.0f, 0.56632f, toNormalised, 1e-5f },
        { "Emphasis Freq High", 4000.0f, 0.76701f, toNormalised, 1e-5f },
        { "Emphasis Freq High", 20000.0f, 1.0f, toNormalised, 6e-8f }, // 0.99999994 with a correctly rounded logf
        { "Emphasis Freq Low", 632.455f, 0.5f, toPlain, 1e-3f },       // the geometric middle, sqrt (20 x 20000)
        { "Emphasis Freq High", 20000.0f, 1.0f, toPlain, 0.02f },
        { "Emphasis Trim", -36.0f, 0.333f, bothWays, 0.0f }, // the knee, exactly, from the upper segment
        { "Emphasis Trim", 0.0f, 0.6665f, toNormalised, 1e-6f },
        { "Emphasis Trim", -17.973f, 0.5f, toPlain, 1e-3f },
        { "Emphasis Trim", -70.080f, 0.1f, toPlain, 1e-3f },
        { "Emphasis Trim", 36.0f, 1.0f, bothWays, 1e-5f },
        { "Emphasis Trim", -96.0f, 0.0f, bothWays, 1e-4f },
        { "Soft Clip Link Side Gain", -18.0f, 0.333f, bothWays, 0.0f },
        { "LFE Link Trim", 0.0f, 0.6665f, toNormalised, 1e-6f },
        { "Center Link Trim", 18.0f, 1.0f, bothWays, 1e-5f },
        { "Center Link Trim", -96.0f, 0.0f, bothWays, 1e-4f },
        { "VU Meter Mode", 2.0f, 1.0f, bothWays, 0.0f }, // "OUT"
        { "VU Meter Mode", 1.0f, 0.5f, bothWays, 0.0f }, // "DRIVE"
        { "Adv Page", 1.0f, 1.0f, bothWays, 0.0f },      // the identity
        { "Soft Clip Mode", 1.0f, 1.0f / 3.0f, bothWays, 1e-7f },
        { "Soft Clip Input", -30.0f, 0.0f, bothWays, 0.0f },
        { "Soft Clip Input", 0.0f, 0.5f, bothWays, 0.0f },
        { "Emphasis Slope Low", 50.0f, 0.75f, bothWays, 0.0f },
        { "VU Meter Ref Level", -5.0f, 0.75f, bothWays, 0.0f },
    };
    const auto& t = table();
    for (const auto& c : cases)
    {
        const unsigned i = indexOf (c.name);
        SCOPED_TRACE (testing::Message() << c.name << ": " << c.plain << " <-> " << c.normalised);
        if (c.way != toPlain)
        {
            EXPECT_NEAR (plainToNormalised (t, i, c.plain), c.normalised, c.tolerance);
        }
        if (c.way != toNormalised)
        {
            EXPECT_NEAR (normalisedToPlain (t, i, c.normalised), c.plain, c.tolerance);
        }
    }

    // The knee belongs to the upper segment; a hair below it already takes
    // the lower one, and the two meet there.
    const unsigned trim = indexOf ("Emphasis Trim");
    EXPECT_EQ (plainToNormalised (t, trim, -36.0f), 0.333f);
    EXPECT_EQ (normalisedToPlain (t, trim, 0.333f), -36.0f);
    const float below = plainToNormalised (t, trim, -36.0001f);
    EXPECT_LT (below, 0.333f);
    EXPECT_NEAR (below, 0.332999f, 1e-6f);

    // The top of the frequency range comes back a hair above 20 kHz and is
    // snapped onto it.
    EXPECT_EQ (normalisedToPlainSnapped (t, indexOf ("Emphasis Freq High"), 1.0f), 20000.0f);

    // Past the last row every conversion gives 0.
    for (const unsigned past : { 40u, 41u, 1000u })
    {
        EXPECT_EQ (plainToNormalised (t, past, 1.0f), 0.0f);
        EXPECT_EQ (normalisedToPlain (t, past, 1.0f), 0.0f);
        EXPECT_EQ (rangeStart (t, past), 0.0f);
        EXPECT_EQ (rangeEnd (t, past), 0.0f);
        EXPECT_EQ (plainDefault (t, past), 0.0f);
    }
}

// The trims' floor: the lower segment computes a value a few 1e-8 below 0
// at -96 dB, which the host would store; the host gets 0 instead, and every
// value of every trim stays inside 0 … 1.
TEST (MRV0067Parameters, TrimFloorsGiveZero)
{
    const auto& t = table();
    for (const char* name : { "Emphasis Trim", "Soft Clip Link Side Gain", "LFE Link Trim", "Center Link Trim" })
    {
        const unsigned i = indexOf (name);
        SCOPED_TRACE (name);
        EXPECT_EQ (plainToNormalised (t, i, -96.0f), 0.0f);
        EXPECT_EQ (normalisedToPlainSnapped (t, i, 0.0f), -96.0f);
        for (float x = -96.0f; x <= rangeEnd (t, i); x += 0.1f)
        {
            const float n = plainToNormalised (t, i, x);
            ASSERT_TRUE (n >= 0.0f && n <= 1.0f) << x;
        }
    }
}

// The functions of (index, value) that callers holding function pointers
// take are the shared conversions with this product's table.
TEST (MRV0067Parameters, ConversionsAsFunctionsOfIndexAndValue)
{
    using C = MRV0067::Conversions;
    float (*toNormalised) (unsigned, float) = &C::plainToNormalised;
    const auto& t = table();
    for (unsigned i = 0; i <= t.size(); ++i)
    {
        const float x = plainDefault (t, i);
        EXPECT_EQ (toNormalised (i, x), plainToNormalised (t, i, x));
        EXPECT_EQ (C::normalisedToPlain (i, 0.37f), normalisedToPlain (t, i, 0.37f));
        EXPECT_EQ (C::rangeEnd (i), rangeEnd (t, i));
    }
    EXPECT_EQ (C::normalisedToPlainSnapped (18, 0.5f), 632.0f);
    EXPECT_EQ (C::snapToPrecision (11, 9.994f), 9.99f);
}

// ---------------------------------------------------------------- snapping

// Frequencies keep three significant digits; Soft Clip Input and Output
// keep 0.01 dB below 10 dB in magnitude; ties go away from zero; values are
// held inside the range.
TEST (MRV0067Parameters, SnappingToTheResolution)
{
    const checks::SnapCase cases[] = {
        { "Emphasis Freq Low", 99.6f, 100.0f },
        { "Emphasis Freq Low", 123.4f, 123.0f },
        { "Emphasis Freq Low", 999.4f, 999.0f },      // 1 Hz below 1 kHz
        { "Emphasis Freq Low", 1234.0f, 1230.0f },    // 10 Hz from 1 kHz
        { "Emphasis Freq High", 12345.0f, 12300.0f }, // 100 Hz from 10 kHz
        { "Emphasis Freq High", 20000.01f, 20000.0f },
        { "Emphasis Freq High", 25000.0f, 20000.0f },
        { "Soft Clip Input", 9.994f, 9.99f },
        { "Soft Clip Input", -9.996f, -10.0f },
        { "Soft Clip Input", 10.04f, 10.0f },
        { "Soft Clip Output", 5.554f, 5.55f },
        { "Soft Clip Output", -12.34f, -12.3f },
        { "Emphasis Tilt", 0.25f, 0.3f },
        { "Emphasis Tilt", -0.25f, -0.3f },
        { "Emphasis Trim", -95.96f, -96.0f },
        { "Emphasis Trim", -120.0f, -96.0f },
        { "Soft Clip Mix", 55.5f, 56.0f },
        { "Soft Clip Mix", 5.55f, 6.0f }, // whole percent: only Input and Output go finer below 10
        { "Soft Clip Readout", 2.5f, 3.0f },
        { "VU Meter Mode", 3.0f, 2.0f },
    };
    const auto& t = table();
    checks::expectSnapping (t, cases);

    const auto& info = t.shortInfo (indexOf ("Emphasis Freq Low"));
    auto step = [&] (float x) {
        const auto s = resolutionAt (info, x);
        return (float) s.numerator / (float) s.denominator;
    };
    EXPECT_EQ (step (999.0f), 1.0f);
    EXPECT_EQ (step (1000.0f), 10.0f);
    EXPECT_EQ (step (9990.0f), 10.0f);
    EXPECT_EQ (step (10000.0f), 100.0f);
}

// The compact records: steps stored fine, coarse, normal; the rounding flags
// on the frequencies and on Soft Clip Input and Output only; no snapping
// bounds anywhere.
TEST (MRV0067Parameters, CompactRecordFlags)
{
    const auto& t = table();
    std::set<std::int32_t> magnitude, finer;
    for (const auto& info : t.shortInfos)
    {
        if (info.magnitudeSteps) magnitude.insert (info.index);
        if (info.finerBelowTen) finer.insert (info.index);
        EXPECT_FALSE (info.unscaledFineStep || info.subUnitSteps || info.powerOfTwoSteps || info.subUnitStepsAlt)
            << info.index;
        EXPECT_EQ (info.snapDivisions, -1.0f) << info.index;
    }
    EXPECT_EQ (magnitude, (std::set<std::int32_t> { 18, 21 }));
    EXPECT_EQ (finer, (std::set<std::int32_t> { 11, 15 }));

    const auto& tilt = t.shortInfo (indexOf ("Emphasis Tilt"));
    EXPECT_EQ (tilt.fineStep, (StepSize { 1, 10 }));
    EXPECT_EQ (tilt.coarseStep, (StepSize { 3, 2 }));
    EXPECT_EQ (tilt.normalStep, (StepSize { 1, 2 }));
    EXPECT_EQ (MRV0067::parameterShortInfos[12].defaultValue, 100.0f);
    EXPECT_EQ (MRV0067::parameterShortInfos[21].defaultValue, 4000.0f);
}

// ---------------------------------------------------------------- layouts

// Which link rows each main-bus layout offers, and the value a row is set
// to before it goes unavailable (and inactive).
TEST (MRV0067Parameters, LayoutRules)
{
    enum : int
    {
        available = -1
    };
    struct Case
    {
        const char* layout;
        std::int32_t code;
        // Rows 29 (limiter link), 30 (side gain), 31 and 32 (LFE), 33 and 34
        // (centre): available, or the value forced with state 2.
        int rows[6];
    };
    const Case cases[] = {
        { "mono", 0, { 0, 0, 0, 0, 0, 0 } },
        { "stereo", 1, { available, available, 0, 0, 0, 0 } },
        { "LCR", 2, { available, 0, 0, 0, available, available } },
        { "5.1", 6, { available, 0, available, available, available, available } },
    };
    const auto& t = table();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout);
        for (unsigned k = 0; k < 6; ++k)
        {
            const auto* rule = findLayoutAvailability (t.descriptor (29 + k), c.code, c.code);
            ASSERT_NE (rule, nullptr) << "row " << 29 + k;
            if (c.rows[k] == available)
            {
                EXPECT_EQ (rule->state, 1) << "row " << 29 + k;
                continue;
            }
            EXPECT_EQ (rule->state, 2) << "row " << 29 + k;
            ASSERT_TRUE (rule->value.isValid()) << "row " << 29 + k;
            EXPECT_EQ (rule->value.value(), (float) c.rows[k]) << "row " << 29 + k;
        }
        // No other row depends on the layout.
        for (unsigned i = 0; i < t.size(); ++i)
        {
            const bool linkRow = i >= 29 && i <= 34;
            EXPECT_EQ (findLayoutAvailability (t.descriptor (i), c.code, c.code) != nullptr, linkRow) << i;
        }
    }
    // Mono forces Soft Clip Limiter Link to "Off".
    EXPECT_EQ (getText (t, 29, plainToNormalised (t, 29, 0.0f)), "Off");
    // Differing layouts fall back to the rule for any layout.
    EXPECT_EQ (findLayoutAvailability (t.descriptor (30), 1, 6)->state, 2);
    EXPECT_EQ (findLayoutAvailability (t.descriptor (29), 0, 1)->state, 1);
}

// ---------------------------------------------------------------- texts

TEST (MRV0067Parameters, HostTexts)
{
    const checks::HostTextCase cases[] = {
        { "Master On/Off", 0.0f, "Off" },
        { "VU Meter Mode", 0.0f, "LMTR" },
        { "VU Meter Mode", 2.0f, "OUT" },
        { "VU Meter Ref Level", -6.0f, "-6.0 dBFS" },
        { "Soft Clip Mode", 1.0f,
          "R\xc3\xb8"
          "dovre" },
        { "Soft Clip Mode", 3.0f, "Melbourn" },
        { "Soft Clip Sat Slew", 150.0f, "150 %" },
        { "Soft Clip Readout", 1.0f, "LUFS (LT)" },
        { "Soft Clip Readout", 3.0f, "(Reserved 1)" },
        { "Soft Clip Readout", 11.0f, "(Reserved 9)" },
        { "Soft Clip Limiter Brickwall", 0.0f, "Follows Mix" },
        { "Soft Clip Input", 5.25f, "5.25 dB" },
        { "Soft Clip Input", -12.5f, "-12.5 dB" },
        { "Soft Clip Gain Comp", 1.0f, "Manual" },
        { "Emphasis Tilt", 3.0f, "+3.0 dB" },
        { "Emphasis Tilt", -3.0f, "-3.0 dB" },
        { "Emphasis Freq Low", 125.0f, "125 Hz" },
        { "Emphasis Freq Low", 999.0f, "999 Hz" },
        { "Emphasis Freq Low", 1000.0f, "1.00 kHz" },
        { "Emphasis Freq High", 12300.0f, "12.3 kHz" },
        { "Emphasis Scale", 1.0f, "+-15 dB" },
        { "Emphasis Trim", -96.0f, "mute" },
        { "Emphasis Trim", 12.0f, "+12.0 dB" },
        { "Emphasis Source", 1.0f, "external" },
        { "Soft Clip Limiter Link", 1.0f, "Hybrid" },
        { "Soft Clip Link Side Gain", -95.9f, "-95.9 dB" },
        { "LFE Link Trim", -96.0f, "mute" },
        { "Center Link Amount", 40.0f, "40 %" },
        { "Adv Page", 1.0f, "Linking" },
        { "Reset Meters", 1.0f, "On" },
        { "Preprocess Input Gain", 3.0f, "+3.0" }, // decibels without a unit text
    };
    const auto& t = table();
    checks::expectHostTexts (t, cases);

    // The four trims show "mute" within 0.01 of their floor, without a unit.
    for (const unsigned i : { 25u, 30u, 32u, 34u })
    {
        EXPECT_EQ (valueToText (t, i, false, 0, true, -95.995f).text, "mute") << i;
        EXPECT_TRUE (valueToText (t, i, false, 0, true, -95.995f).isSpecial) << i;
        EXPECT_EQ (valueToText (t, i, false, 0, true, -95.98f).text, "-96.0") << i;
        EXPECT_EQ (unitLabel (t, i, true, -96.0f), "") << i;
        EXPECT_EQ (unitLabel (t, i, true, -95.0f), "dB") << i;
    }
    // VU Meter Mode has labels of its own for English.
    EXPECT_EQ (valueToText (t, 1, false, 0, true, 1.0f).text, "DRIVE");
    EXPECT_THROW (valueToText (t, 40, false, 0, true, 0.0f), std::out_of_range);
}

// Typed host text: what getText writes and what a user would type, always
// held inside the parameter's range.
TEST (MRV0067Parameters, TextToValue)
{
    const checks::TypedTextCase cases[] = {
        { "Emphasis Trim", "mute", -96.0f },
        { "Emphasis Trim", " MUTE ", -96.0f },
        { "Emphasis Trim", "-200", -96.0f },
        { "Emphasis Trim", "+12.0 dB", 12.0f },
        { "Center Link Trim", "40", 18.0f },
        { "Emphasis Freq Low", "1.23 kHz", 1230.0f },
        { "Emphasis Freq Low", "632 Hz", 632.0f },
        { "Emphasis Freq Low", "0", 20.0f },
        { "Emphasis Freq High", "1e12", 20000.0f },
        { "Soft Clip Input", "-9.994", -9.99f },
        { "Soft Clip Limiter Link", "Full", 2.0f },
        { "Adv Page", "linking", 1.0f },
        { "Emphasis Source", "external", 1.0f },
        { "Emphasis Scale", "+-7.5 dB", 2.0f },
        { "VU Meter Mode", "OUT", 2.0f },
        { "Soft Clip Mode", "Detroit", 2.0f },
        { "Soft Clip Readout", "(Reserved 1)", 3.0f },
        { "Soft Clip Mix", "nan", 0.0f },
    };
    checks::expectTypedTexts (table(), cases);
}

// ---------------------------------------------------------------- the rows

// The master switch, the section switches and the listen switch steer the
// other controls and the view elements (0 the soft-clip curve, 1 the readout
// display, 3 the emphasis filter view).
TEST (MRV0067Parameters, EditorDependencies)
{
    const auto& t = table();
    auto inactiveControls = [&] (unsigned row, float value) {
        DependencyMarks marks;
        applyDisabledByValue (marks, t.descriptor (row), value);
        std::set<std::int32_t> inactive;
        for (std::int32_t i = 0; i < (std::int32_t) t.size(); ++i)
            if (marks.isInactive (i)) inactive.insert (i);
        return inactive;
    };
    auto inactiveSketches = [&] (unsigned row, float value) {
        DependencyMarks marks;
        applySketchesDisabledByValue (marks, t.descriptor (row), value);
        std::set<std::int32_t> inactive;
        for (std::int32_t s = 0; s < 10; ++s)
            if (marks.isInactive (s)) inactive.insert (s);
        return inactive;
    };
    struct Case
    {
        const char* name;
        float value;
        std::set<std::int32_t> controls;
        std::set<std::int32_t> sketches;
    };
    std::set<std::int32_t> listenTargets = range (3, 15);
    listenTargets.insert ({ 29, 30 });
    std::set<std::int32_t> filterTargets = range (17, 23);
    filterTargets.insert (25);
    const Case cases[] = {
        { "Master On/Off", 0.0f, range (1, 39), { 0, 1, 3 } },
        { "Master On/Off", 1.0f, {}, {} },
        { "Soft Clip Saturation On/Off", 0.0f, { 4, 5, 30 }, {} },
        { "Soft Clip Limiter On/Off", 0.0f, { 6, 8, 9, 29 }, { 1 } },
        { "Soft Clip In/Out Link", 1.0f, { 15 }, {} },
        { "Soft Clip In/Out Link", 0.0f, {}, {} },
        { "Emphasis Filter On/Off", 0.0f, filterTargets, { 3 } },
        { "Emphasis Source", 0.0f, { 28 }, {} },
        { "Emphasis Source", 1.0f, {}, {} },
        { "Emphasis Listen", 1.0f, listenTargets, { 0, 1 } },
        { "Emphasis Listen", 0.0f, {}, {} },
    };
    for (const auto& c : cases)
    {
        const unsigned i = indexOf (c.name);
        EXPECT_EQ (inactiveControls (i, c.value), c.controls) << c.name << " " << c.value;
        EXPECT_EQ (inactiveSketches (i, c.value), c.sketches) << c.name << " " << c.value;
    }

    // VU Meter Ref Level shows only with "OUT".
    for (int mode = 0; mode < 3; ++mode)
    {
        const auto v = choiceVisibility (t.descriptor (1), (float) mode);
        ASSERT_TRUE (v.hidden && v.shown);
        EXPECT_EQ (*v.shown, mode == 2 ? std::vector<std::int32_t> { 2 } : std::vector<std::int32_t> {});
        EXPECT_EQ (*v.hidden, mode == 2 ? std::vector<std::int32_t> {} : std::vector<std::int32_t> { 2 });
    }

    // While the in/out link is on, Soft Clip Output mirrors Soft Clip Input.
    const auto& link = t.descriptor (10);
    ASSERT_TRUE (link.switchLinks.contains (11));
    EXPECT_EQ (link.switchLinks.at (11), std::vector<std::int32_t> { 15 });
    const float mirrored = followerNormalised (t.descriptor (15), plainToNormalised (t, 11, 6.0f));
    EXPECT_EQ (normalisedToPlainSnapped (t, 15, mirrored), -6.0f);
}

// Rows whose labels, exclusions or behaviour are out of the ordinary.
TEST (MRV0067Parameters, ChoicesTriggersAndHostFacingMembers)
{
    const auto& t = table();
    ASSERT_EQ (t.size(), 40u);
    EXPECT_STREQ (t.productNumber, "0067");

    // Soft Clip Readout: twelve values and labels, the nine reserved ones
    // excluded, three long labels.
    const auto& readout = t.descriptor (6);
    EXPECT_EQ (readout.choiceLabels.size(), 12u);
    EXPECT_EQ (readout.longLabels.size(), 3u);
    for (int v = 0; v < 12; ++v)
        EXPECT_EQ (isValueAllowed (t, 6, (float) v), v < 3) << v;

    // Reset Meters: a trigger with two labels and one long label.
    const auto& reset = t.descriptor (37);
    EXPECT_EQ (reset.momentary, 1);
    EXPECT_EQ (reset.choiceLabels.size(), 2u);
    ASSERT_EQ (reset.longLabels.size(), 1u);
    EXPECT_STREQ (reset.longLabels.front(), "Reset Meters");

    std::set<std::int32_t> notAutomatable, discrete, momentary, kHz, sketchRows, choiceRectRows, tinted;
    for (const auto& row : t.descriptors)
    {
        if (row.automationKind == AutomationKind::notAutomatable) notAutomatable.insert (row.index);
        if (row.automationKind == AutomationKind::discrete) discrete.insert (row.index);
        if (row.momentary) momentary.insert (row.index);
        if (row.displayRule == 1) kHz.insert (row.index);
        if (row.sketchId == 3) sketchRows.insert (row.index);
        if (! row.choiceRects.empty()) choiceRectRows.insert (row.index);
        if (row.spareFlagA) tinted.insert (row.index);
        EXPECT_EQ (row.versionHint, (3 << 16) + (12 << 8) + 2);
        EXPECT_EQ (row.linkFloorIndex, -1);
        EXPECT_EQ (row.linkCeilingIndex, -1);
        EXPECT_TRUE (row.sketchId == 3 || row.sketchId == -1);
        EXPECT_EQ (row.tags.empty(), row.index != 4);
    }
    EXPECT_EQ (notAutomatable, (std::set<std::int32_t> { 24, 35 }));
    EXPECT_EQ (discrete, (std::set<std::int32_t> { 0, 1, 3, 4, 6, 7, 8, 10, 13, 16, 26, 27, 29, 36, 37 }));
    EXPECT_EQ (momentary, (std::set<std::int32_t> { 37 }));
    EXPECT_EQ (kHz, (std::set<std::int32_t> { 18, 21 }));
    EXPECT_EQ (sketchRows, range (18, 24));
    EXPECT_EQ (choiceRectRows,
               (std::set<std::int32_t> { 0, 1, 3, 4, 6, 7, 8, 10, 13, 16, 24, 26, 27, 29, 35, 36, 37 }));
    std::set<std::int32_t> expectedTinted { 2, 3, 5, 6, 7, 8, 9, 13, 36, 37, 38, 39 };
    expectedTinted.merge (range (29, 34));
    EXPECT_EQ (tinted, expectedTinted);
    EXPECT_EQ (t.descriptor (4).tags, std::set<std::string> { "toggleTheme" });
    EXPECT_EQ (t.descriptor (38).unit, nullptr);
    EXPECT_STREQ (t.descriptor (2).unit, "dBFS");
    EXPECT_EQ (t.descriptor (1).localizedChoiceLabels,
               (std::map<std::string, std::vector<std::string>> { { "en", { "LMTR", "DRIVE", "OUT" } } }));
    EXPECT_THROW ((void) t.descriptor (40), std::out_of_range);
}

// A choice rectangle is the control's value area placed at its bounds,
// except where a toggle lays its choices out itself (Soft Clip Mode,
// Emphasis Source, Adv Page).
TEST (MRV0067Parameters, ChoiceRectanglesCoverTheValueArea)
{
    const auto& t = table();
    for (const auto& row : t.descriptors)
    {
        if (row.choiceRects.empty() || row.index == 4 || row.index == 26 || row.index == 35) continue;
        const DescriptorRect expected { row.bounds.x + row.contentRect.x, row.bounds.y + row.contentRect.y,
                                        row.contentRect.width, row.contentRect.height };
        for (const auto& r : row.choiceRects)
            EXPECT_EQ (r, expected) << "row " << row.index;
    }
    EXPECT_EQ (t.descriptor (35).choiceRects,
               (std::vector<DescriptorRect> { { 617, 390, 121, 19 }, { 744, 390, 121, 19 } }));
    EXPECT_EQ (t.descriptor (4).choiceRects.at (3), (DescriptorRect { 132, 99.5f, 96, 18.5f }));
}

} // namespace
