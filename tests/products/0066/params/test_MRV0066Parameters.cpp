#include "products/0066/params/MRV0066Parameters.h"

#include "params/ParameterConversions.h"
#include "params/ParameterRules.h"
#include "params/ParameterText.h"
#include "tests/params/ParameterCurveReference.h"
#include "tests/params/ProductParameterChecks.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace curve_reference;
namespace checks = product_parameter_checks;

const ParameterTable& table() { return MRV0066::parameterTable(); }

unsigned indexOf (const char* name) { return checks::indexOf (table(), name); }

// ---------------------------------------------------------------- references

// Each row's reference curve (tests/params/ParameterCurveReference.h).
Reference referenceFor (unsigned i)
{
    const auto& row = table().descriptor (i);
    const LD min = row.minValue, max = row.maxValue;
    const std::string name = row.name;
    if (name == "Ratio") return { Reference::rational, min, max, 3 };
    if (name == "Makeup Gain") return { Reference::rational, min, max, 6 };
    if (name == "Attack Time") return { Reference::offsetLog, min, max, 50 };
    if (name == "Release Time") return { Reference::offsetLog, min, max, 250 };
    if (row.valueKind == ValueKind::frequency) return { Reference::logFrequency, min, max, 0 };
    if (min == -96) return { Reference::trim, min, max, max == 36 ? -36.0L : -18.0L };
    return { Reference::linear, min, max, 0 };
}

// ---------------------------------------------------------------- conversions

// Every row against its reference curve, both ways.
TEST (MRV0066Parameters, ConversionsFollowTheirReferenceCurves)
{
    checks::expectConversionsFollowReferences (table(), referenceFor);
}

// Values that the curves were built around, in float32 as the plug-in
// computes them.
TEST (MRV0066Parameters, CentresKneesAndEnds)
{
    const auto& t = table();
    struct Case
    {
        const char* name;
        float plain;
        float normalised;
        float tolerance;
    };
    const Case cases[] = {
        { "Ratio", 3.0f, 0.5f, 1e-7f },
        { "Makeup Gain", 6.0f, 0.5f, 1e-7f },
        { "Attack Time", 50.0f, 0.5f, 1e-7f },
        { "Release Time", 250.0f, 0.5f, 1e-7f },
        { "Sidechain Freq Low", 632.45553f, 0.5f, 2e-7f }, // sqrt (20 x 20000)
        { "Comp Link Side Gain", -18.0f, 0.333f, 0.0f },   // the knee, exactly
        { "Sidechain Trim", -36.0f, 0.333f, 0.0f },
        { "Comp Link Side Gain", -96.0f, 0.0f, 0.0f }, // held at 0: the lower segment ends a few 1e-8 below
        { "Sidechain Trim", -96.0f, 0.0f, 0.0f },
        { "Comp Link Side Gain", 18.0f, 1.0f, 1e-7f },
        { "Threshold", 0.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " " << c.plain);
        EXPECT_NEAR (plainToNormalised (t, indexOf (c.name), c.plain), c.normalised, c.tolerance);
    }

    // The knee maps back exactly; normalised 0 gives the floor.
    EXPECT_EQ (normalisedToPlain (t, indexOf ("Sidechain Trim"), 0.333f), -36.0f);
    EXPECT_EQ (normalisedToPlain (t, indexOf ("LFE Link Trim"), 0.333f), -18.0f);
    EXPECT_NEAR (normalisedToPlain (t, indexOf ("Center Link Trim"), 0.0f), -96.0f, 1e-4f);
    EXPECT_NEAR (normalisedToPlain (t, indexOf ("Sidechain Freq High"), 0.5f), 632.4555f, 1e-3f);

    // The host's 0.505 on Master Mix is 50.5 in float, a tie that goes up.
    EXPECT_EQ (normalisedToSnappedPlain (t, indexOf ("Master Mix"), 0.505f), 51.0f);
    EXPECT_EQ (normalisedToSnappedPlain (t, indexOf ("Ratio"), 0.5f), 3.0f);
    // Past the last row the conversions give 0.
    EXPECT_EQ (plainToNormalised (t, 57, 1.0f), 0.0f);
    EXPECT_EQ (normalisedToPlain (t, 57, 1.0f), 0.0f);
    EXPECT_EQ (rangeEnd (t, 57), 0.0f);
    EXPECT_EQ (rangeStart (t, 1), 1.0f);
    EXPECT_EQ (rangeEnd (t, 1), 20.0f);
    EXPECT_EQ (plainDefault (t, 1), 3.0f);
}

// The conversions run on the audio thread: no heap, for any row or value.
TEST (MRV0066Parameters, ConversionsAllocateNothing)
{
    const auto& t = table();
    const float values[] = { -1e30f, -96.0f, -0.0f,   0.25f, 0.5f,
                             1.0f,   3.0f,   1234.5f, 1e30f, std::numeric_limits<float>::quiet_NaN() };
    float sink = 0.0f;
    const auto allocations = test_support::allocationsDuring ([&] {
        for (unsigned i = 0; i < t.size() + 1; ++i)
            for (const float v : values)
            {
                sink += plainToNormalised (t, i, v) + normalisedToPlain (t, i, v);
                if (i < t.size())
                    sink += normalisedToSnappedPlain (t, i, v) + snapToPrecision (t, i, v)
                            + (isValueAllowed (t, i, v) ? 1.0f : 0.0f);
            }
    });
    EXPECT_EQ (allocations, 0u);
    volatile float keep = sink; // the calls must not be optimised away
    (void) keep;
}

// ---------------------------------------------------------------- snapping

TEST (MRV0066Parameters, SnappingToTheResolution)
{
    const checks::SnapCase cases[] = {
        { "Ratio", 2.25f, 2.3f },
        { "Threshold", -12.34f, -12.3f },
        { "Attack Time", 5.55f, 5.6f }, // 0.1 ms below 10 ms
        { "Attack Time", 5.04f, 5.0f },
        { "Attack Time", 9.96f, 10.0f },
        { "Attack Time", 10.4f, 10.0f }, // 1 ms from 10 ms
        { "Attack Time", 50.4f, 50.0f },
        { "Release Time", 0.2f, 1.0f }, // below the range
        { "Sidechain Freq Low", 99.6f, 100.0f },
        { "Sidechain Freq Low", 123.4f, 123.0f },
        { "Sidechain Freq Low", 999.4f, 999.0f },
        { "Sidechain Freq Low", 1234.0f, 1230.0f }, // 10 Hz from 1000 Hz
        { "Sidechain Freq Low", 1234.5f, 1230.0f },
        { "Sidechain Freq Low", 12345.0f, 12300.0f }, // 100 Hz from 10000 Hz
        { "Sidechain Freq Low", 25000.0f, 20000.0f },
        { "Master Mix", 150.0f, 100.0f },
        { "Master Mix", 5.55f, 5.6f },
        { "Soft Clip Input", 9.994f, 9.99f }, // 0.01 dB below 10 dB
        { "Soft Clip Input", -9.996f, -10.0f },
        { "Soft Clip Input", 10.04f, 10.0f }, // 0.1 dB from 10 dB
        { "Sidechain Tilt", 0.25f, 0.3f },    // ties away from zero
        { "Sidechain Tilt", -0.25f, -0.3f },
        { "Soft Clip Readout", 2.5f, 3.0f },
        { "VU Meter Mode", -1.0f, 0.0f },
    };
    checks::expectSnapping (table(), cases);
}

// The resolution table of the product, and the compact records' flags.
TEST (MRV0066Parameters, ResolutionAndStepFlags)
{
    const auto& t = table();
    auto step = [&] (const char* name, float x) {
        const auto s = resolutionAt (t.shortInfo (indexOf (name)), x);
        return (float) s.numerator / (float) s.denominator;
    };
    EXPECT_EQ (step ("Sidechain Freq Low", 125.0f), 1.0f);
    EXPECT_EQ (step ("Sidechain Freq Low", 1234.0f), 10.0f);
    EXPECT_EQ (step ("Sidechain Freq High", 12345.0f), 100.0f);
    EXPECT_EQ (step ("Attack Time", 5.0f), 0.1f);
    EXPECT_EQ (step ("Attack Time", 50.0f), 1.0f);
    EXPECT_EQ (step ("Soft Clip Output", -9.9f), 0.01f);
    EXPECT_EQ (step ("Soft Clip Output", 10.0f), 0.1f);
    EXPECT_EQ (step ("Sidechain Trim", -5.0f), 0.1f);
    EXPECT_EQ (step ("Release Style", 5.0f), 1.0f);

    std::set<std::string> magnitude, unscaled, finer, subUnit;
    for (const auto& info : t.shortInfos)
    {
        const std::string name = t.descriptor ((std::size_t) info.index).name;
        if (info.magnitudeSteps) magnitude.insert (name);
        if (info.unscaledFineStep) unscaled.insert (name);
        if (info.finerBelowTen) finer.insert (name);
        if (info.subUnitSteps) subUnit.insert (name);
        EXPECT_FALSE (info.powerOfTwoSteps || info.subUnitStepsAlt) << name;
        EXPECT_EQ (info.snapDivisions, -1.0f) << name;
    }
    const std::set<std::string> frequencies { "Sidechain Freq Low", "Sidechain Freq High" };
    EXPECT_EQ (magnitude, frequencies);
    EXPECT_EQ (subUnit, frequencies);
    EXPECT_EQ (unscaled, (std::set<std::string> { "Attack Time", "Release Time" }));
    EXPECT_EQ (finer, (std::set<std::string> { "Attack Time", "Release Time", "Master Mix", "Soft Clip Input",
                                               "Soft Clip Output" }));
    // The compact record stores the steps fine, coarse, normal.
    const auto& tilt = t.shortInfo (indexOf ("Sidechain Tilt"));
    EXPECT_TRUE (tilt.fineStep.numerator == 1 && tilt.fineStep.denominator == 10);
    EXPECT_TRUE (tilt.coarseStep.numerator == 3 && tilt.coarseStep.denominator == 2);
    EXPECT_TRUE (tilt.normalStep.numerator == 1 && tilt.normalStep.denominator == 2);
}

TEST (MRV0066Parameters, AllowedValues)
{
    const auto& t = table();
    const unsigned readout = indexOf ("Soft Clip Readout");
    EXPECT_TRUE (isValueAllowed (t, readout, 2.0f));
    EXPECT_FALSE (isValueAllowed (t, readout, 3.0f));
    EXPECT_FALSE (isValueAllowed (t, readout, 2.6f)); // rounds to 3
    EXPECT_FALSE (isValueAllowed (t, readout, 11.0f));
    for (unsigned i = 0; i < t.size(); ++i)
    {
        const float lo = rangeStart (t, i), hi = rangeEnd (t, i);
        EXPECT_TRUE (isValueAllowed (t, i, lo) || i == readout) << i;
        EXPECT_EQ (isValueAllowed (t, i, hi), i != readout) << i;
        EXPECT_FALSE (isValueAllowed (t, i, hi + 0.001f * std::max (1.0f, std::fabs (hi)))) << i;
        EXPECT_FALSE (isValueAllowed (t, i, std::numeric_limits<float>::quiet_NaN())) << i;
    }
}

// ---------------------------------------------------------------- texts

TEST (MRV0066Parameters, HostTexts)
{
    const checks::HostTextCase cases[] = {
        { "Ratio", 3.0f, "3.0:1" },
        { "Ratio", 20.0f, "Max" },
        { "Threshold", -12.3f, "-12.3 dB" },
        { "Threshold", -0.0f, "0.0 dB" },
        { "Makeup Gain", 6.0f, "6.0 dB" },
        { "Attack Time", 5.6f, "5.6 ms" },
        { "Attack Time", 999.0f, "999 ms" },
        { "Attack Time", 1000.0f, "1.000 s" },
        { "Attack Time", 1500.0f, "1.500 s" },
        { "Release Time", 250.0f, "250 ms" },
        { "Release Style", 100.0f, "fet" },
        { "Release Style", -100.0f, "opto" },
        { "Release Style", 50.0f, "50 %" },
        { "Master Mix", 5.5f, "5.5 %" },
        { "Master Mix", 55.0f, "55 %" },
        { "Sidechain Freq Low", 632.0f, "632 Hz" },
        { "Sidechain Freq Low", 999.0f, "999 Hz" },
        { "Sidechain Freq Low", 1000.0f, "1.00 kHz" },
        { "Sidechain Freq Low", 1230.0f, "1.23 kHz" },
        { "Sidechain Freq Low", 9990.0f, "9.99 kHz" },
        { "Sidechain Freq Low", 10000.0f, "10.0 kHz" },
        { "Sidechain Freq High", 12300.0f, "12.3 kHz" },
        { "Sidechain Tilt", 3.0f, "+3.0 dB" },
        { "Sidechain Tilt", -3.0f, "-3.0 dB" },
        { "Sidechain Tilt", 0.0f, "0.0 dB" },
        { "Sidechain Trim", -96.0f, "mute" },
        { "Sidechain Trim", 12.0f, "+12.0 dB" },
        { "Comp Link Side Gain", -95.9f, "-95.9 dB" },
        { "Soft Clip Input", 5.25f, "5.25 dB" },
        { "Soft Clip Input", -12.5f, "-12.5 dB" },
        { "Preprocess Input Gain", 3.0f, "+3.0" }, // decibels without a unit text
        { "VU Meter Ref Level", -6.0f, "-6.0 dBFS" },
        { "Master On/Off", 1.0f, "On" },
        { "Apply", 0.0f, "Off" },
        { "GR Meter Range", 1.0f, "15 dB" },
        { "VU Meter Mode", 3.0f, "COMP" },
        { "Soft Clip Mode", 1.0f,
          "R\xc3\xb8"
          "dovre" },
        { "Soft Clip Readout", 3.0f, "(Reserved 1)" },
        { "Soft Clip Readout", 11.0f, "(Reserved 9)" },
        { "Sidechain Scale", 2.0f, "+-7.5 dB" },
    };
    checks::expectHostTexts (table(), cases);
}

// The controls' compact texts and the rules around special labels, units
// and languages.
TEST (MRV0066Parameters, ValueTextsAndUnitLabels)
{
    const auto& t = table();
    const unsigned tilt = indexOf ("Sidechain Tilt"), ratio = indexOf ("Ratio"), vu = indexOf ("VU Meter Mode");

    // A style-10 control shows a bare "0" with its unit, and +3.0 without one.
    EXPECT_EQ (valueToText (t, tilt, true, 0, false, 0.0f).text, "0");
    EXPECT_EQ (unitLabel (t, tilt, false, 0.0f), "dB");
    EXPECT_EQ (valueToText (t, tilt, true, 0, false, 3.0f).text, "+3.0");
    EXPECT_EQ (unitLabel (t, tilt, false, 3.0f), "");
    EXPECT_EQ (unitLabel (t, tilt, true, 3.0f), "dB");

    // Special labels apply within 0.01 and hide the unit.
    const auto max = valueToText (t, ratio, false, 0, true, 19.995f);
    EXPECT_EQ (max.text, "Max");
    EXPECT_TRUE (max.isSpecial);
    const auto near = valueToText (t, ratio, false, 0, true, 19.98f);
    EXPECT_EQ (near.text, "20.0:1");
    EXPECT_FALSE (near.isSpecial);
    EXPECT_EQ (unitLabel (t, indexOf ("Comp Link Side Gain"), true, -96.0f), "");
    EXPECT_EQ (unitLabel (t, indexOf ("Comp Link Side Gain"), true, -95.0f), "dB");

    // textWithUnit always writes the space; getText only before a unit.
    EXPECT_EQ (textWithUnit (t, ratio, 0, 3.0f), "3.0:1 ");
    EXPECT_EQ (getText (t, ratio, plainToNormalised (t, ratio, 3.0f)), "3.0:1");
    EXPECT_EQ (textWithUnit (t, tilt, 0, -0.0f), "0.0 dB");
    // valueToText formats the value it gets, -0 included.
    EXPECT_EQ (valueToText (t, tilt, false, 0, true, -0.0f).text, "-0.0");

    // Languages: "en" has its own list; others fall back to the choice labels.
    for (const int language : { 0, 5, 12, 13, -1 })
        EXPECT_EQ (valueToText (t, vu, false, language, true, 2.0f).text, "OUT") << language;
    EXPECT_STREQ (languageTag (8), "zh-Hans");
    EXPECT_STREQ (languageTag (13), "");

    // A choice position past the labels, or an index past the table, throws.
    EXPECT_THROW (valueToText (t, vu, false, 0, true, 4.0f), std::out_of_range);
    EXPECT_THROW (valueToText (t, indexOf ("GR Meter Range"), false, 0, true, -1.0f), std::out_of_range);
    EXPECT_THROW (valueToText (t, vu, false, 0, true, std::numeric_limits<float>::quiet_NaN()), std::out_of_range);
    EXPECT_THROW (valueToText (t, 57, false, 0, true, 0.0f), std::out_of_range);
    EXPECT_THROW (unitLabel (t, 57, true, 0.0f), std::out_of_range);
}

// Typed host text: what getText writes and what a user would type.
TEST (MRV0066Parameters, TextToValue)
{
    const checks::TypedTextCase cases[] = {
        { "Ratio", "3.0:1", 3.0f },
        { "Ratio", "  3.0:1 ", 3.0f },
        { "Ratio", "max", 20.0f },
        { "Threshold", "-12.3 dB", -12.3f },
        { "Threshold", "abc", 0.0f }, // no number reads as 0
        { "Attack Time", "5.6 ms", 5.6f },
        { "Attack Time", "1.500 s", 1500.0f },
        { "Attack Time", "0", 1.0f }, // held at the range start instead of a logarithm of a negative number
        { "Makeup Gain", "-10", 0.0f },
        { "Sidechain Freq Low", "632 Hz", 632.0f },
        { "Sidechain Freq Low", "1.23 kHz", 1230.0f },
        { "Sidechain Freq Low", "12.3 kHz", 12300.0f },
        { "Sidechain Freq Low", "0", 20.0f },
        { "Sidechain Freq Low", "1e12", 20000.0f },
        { "Sidechain Tilt", "+3.0 dB", 3.0f },
        { "Sidechain Trim", "mute", -96.0f },
        { "Release Style", "FET", 100.0f },
        { "Master On/Off", "On", 1.0f },
        { "Master On/Off", "off", 0.0f },
        { "GR Meter Range", "25 dB", 2.0f },
        { "Soft Clip Mode",
          "R\xc3\xb8"
          "dovre",
          1.0f },
        { "Soft Clip Readout", "(Reserved 1)", 3.0f },
        { "Master Mix", "nan", 0.0f },
    };
    checks::expectTypedTexts (table(), cases);
}

// ---------------------------------------------------------------- the table

// The focus cycle as the editor's layout lists it, and the places of the
// bottom bar and the page selector, which Tab passes over.
TEST (MRV0066Parameters, KeyboardFocusOrder)
{
    const auto& t = table();
    const std::vector<std::int32_t> expected { 2,  1,  4,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 0,
                                               15, 16, 17, 18, 19, 20, 21, 23, 25, 24, 26, 22, 27, 28, 29,
                                               37, 32, 30, 31, 33, 34, 35, 36, 39, 38, 40, 41, 42, 43, 44,
                                               45, 46, 47, 48, 49, 50, 51, 53, 54, 55, 56, 52 };
    EXPECT_EQ (keyboardFocusOrder (t), expected);

    const std::int32_t bottom[] = { 2, 3 };
    for (const auto p : { 53, 54, 55, 56, 52 })
        EXPECT_TRUE (t.descriptor ((std::size_t) p).section == 2 || t.descriptor ((std::size_t) p).section == 3);
    EXPECT_EQ (nextInFocusOrder (t, 51, bottom), 2); // wraps to place 0
    EXPECT_EQ (previousInFocusOrder (t, 2, bottom), 51);
    EXPECT_EQ (nextInFocusOrder (t, 51), 53);
}

// Short codes are found at compile time, as product code that names
// parameters by index checks its constants.
static_assert (findShortCode (MRV0066::parameterShortInfos, "power") == 0);
static_assert (findShortCode (MRV0066::parameterShortInfos, "ppog") == 56);
static_assert (findShortCode (MRV0066::parameterShortInfos, "none") == -1);

// What the host sees of the rows: names, short codes of the parameters the
// DSP host reads, automation kinds and version hints.
TEST (MRV0066Parameters, HostFacingMembers)
{
    const auto& t = table();
    ASSERT_EQ (t.size(), 57u);
    EXPECT_STREQ (t.descriptor (0).name, "Master On/Off");
    EXPECT_STREQ (t.descriptor (56).name, "Postprocess Output Gain");
    const std::pair<unsigned, const char*> codes[] = { { 0, "power" }, { 53, "hq" },   { 54, "rstm" },
                                                       { 55, "ppig" }, { 56, "ppog" }, { 30, "scfl" } };
    for (const auto& [i, code] : codes)
        EXPECT_STREQ (t.shortInfo (i).shortCode, code);

    std::set<std::int32_t> notAutomatable, momentary, linkSources;
    for (const auto& row : t.descriptors)
    {
        if (row.automationKind == AutomationKind::notAutomatable) notAutomatable.insert (row.index);
        if (row.momentary) momentary.insert (row.index);
        if (! row.dspLinkTargets.empty() || ! row.switchLinks.empty() || ! row.sourceTargets.empty())
            linkSources.insert (row.index);
        EXPECT_EQ (row.versionHint, (3 << 16) + (12 << 8) + 2);
    }
    EXPECT_EQ (notAutomatable, (std::set<std::int32_t> { 2, 6, 36, 52 }));
    EXPECT_EQ (momentary, (std::set<std::int32_t> { 6, 54 }));
    EXPECT_EQ (linkSources, (std::set<std::int32_t> { 6, 22, 23 }));
    EXPECT_EQ (t.descriptor (6).dspLinkTargets, std::vector<std::int32_t> { 5 });
    EXPECT_STREQ (t.descriptor (7).unit, "ms");
    EXPECT_EQ (t.descriptor (55).unit, nullptr);
    EXPECT_STREQ (t.descriptor (14).unit, "dBFS");
    EXPECT_EQ (t.descriptor (16).tags, std::set<std::string> { "toggleTheme" });
    EXPECT_THROW ((void) t.descriptor (57), std::out_of_range);
}

// The master switch, the section switches and VU Meter Mode steer the other
// controls and the view elements.
TEST (MRV0066Parameters, EditorDependencies)
{
    const auto& t = table();
    DependencyMarks controls, sketches;
    applyDisabledByValue (controls, t.descriptor (0), 0.0f);
    applySketchesDisabledByValue (sketches, t.descriptor (0), 0.0f);
    for (std::int32_t i = 1; i < 57; ++i)
        EXPECT_TRUE (controls.isInactive (i)) << i;
    EXPECT_FALSE (controls.isInactive (0));
    for (const int s : { 0, 2, 5, 7, 8, 9 })
        EXPECT_TRUE (sketches.isInactive (s)) << s;

    applyDisabledByValue (controls, t.descriptor (0), 1.0f);
    applySketchesDisabledByValue (sketches, t.descriptor (0), 1.0f);
    for (std::int32_t i = 0; i < 57; ++i)
        EXPECT_FALSE (controls.isInactive (i)) << i;
    for (int s = 0; s < 10; ++s)
        EXPECT_FALSE (sketches.isInactive (s)) << s;

    // Soft Clip On/Off and Sidechain Listen both silence the soft-clip page;
    // turning one back on leaves the other's marks.
    applyDisabledByValue (controls, t.descriptor (12), 0.0f);
    applyDisabledByValue (controls, t.descriptor (39), 1.0f);
    applyDisabledByValue (controls, t.descriptor (12), 1.0f);
    for (const int c : { 15, 27, 46, 47 })
        EXPECT_TRUE (controls.isMarkedBy (c, 39) && ! controls.isMarkedBy (c, 12)) << c;

    // VU Meter Ref Level shows only with "OUT".
    for (int mode = 0; mode < 4; ++mode)
    {
        const auto v = choiceVisibility (t.descriptor (13), (float) mode);
        ASSERT_TRUE (v.hidden && v.shown);
        const bool shown = std::ranges::find (*v.shown, 14) != v.shown->end();
        const bool hidden = std::ranges::find (*v.hidden, 14) != v.hidden->end();
        EXPECT_EQ (shown, mode == 2);
        EXPECT_EQ (hidden, mode != 2);
    }

    // While the in/out link is on, Soft Clip Output mirrors Soft Clip Input.
    const unsigned input = indexOf ("Soft Clip Input"), output = indexOf ("Soft Clip Output");
    const float mirrored = followerNormalised (t.descriptor (output), plainToNormalised (t, input, 6.0f));
    EXPECT_EQ (normalisedToSnappedPlain (t, output, mirrored), -6.0f);
}

// Which link parameters each layout offers, through the lookup order.
TEST (MRV0066Parameters, LayoutAvailability)
{
    const auto& t = table();
    auto available = [&] (int layout) {
        std::set<std::int32_t> offered;
        for (const auto& row : t.descriptors)
        {
            const auto* entry = findLayoutAvailability (row, layout, layout);
            if (! entry) continue;
            if (entry->state == 1)
                offered.insert (row.index);
            else
                EXPECT_EQ (entry->value.value(), 0.0f) << row.index; // set to 0 before it goes unavailable
        }
        return offered;
    };
    EXPECT_EQ (available (0), std::set<std::int32_t> {});                               // mono
    EXPECT_EQ (available (1), (std::set<std::int32_t> { 41, 42, 43, 46, 47 }));         // stereo
    EXPECT_EQ (available (2), (std::set<std::int32_t> { 44, 46, 50, 51 }));             // LCR
    EXPECT_EQ (available (4), (std::set<std::int32_t> { 44, 45, 46 }));                 // quadraphonic
    EXPECT_EQ (available (6), (std::set<std::int32_t> { 44, 45, 46, 48, 49, 50, 51 })); // 5.1

    // Mono makes Soft Clip Limiter Link "Off" and inactive.
    const auto* mono = findLayoutAvailability (t.descriptor (46), 0, 0);
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (mono->state, 2);
    EXPECT_EQ (mono->value.value(), 0.0f);
    // Differing layouts fall back to the any-layout entry.
    EXPECT_EQ (findLayoutAvailability (t.descriptor (41), 1, 6)->state, 2);
}

// A copy is deep: equal member by member, with containers of its own.
TEST (MRV0066Parameters, RowCopiesAreIndependent)
{
    const auto& row = table().descriptor (13);
    ParameterDescriptor copy = row;
    EXPECT_EQ (copy, row);
    EXPECT_NE (copy.localizedChoiceLabels.at ("en").data(), row.localizedChoiceLabels.at ("en").data());
    copy.localizedChoiceLabels.at ("en").at (0) = "changed";
    copy.layoutAvailability[{ 1, 1 }] = { 1, {} };
    EXPECT_NE (copy, row);
    EXPECT_EQ (row.localizedChoiceLabels.at ("en").at (0), "LMTR");
    EXPECT_TRUE (row.layoutAvailability.empty());
}

} // namespace
