#include "tests/params/ParameterTableInvariants.h"

#include "params/ParameterConversions.h"
#include "params/ParameterRules.h"
#include "params/ParameterText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

std::string tableName (const testing::TestParamInfo<ParameterTableGetter>& info)
{
    return std::string ("Product") + info.param().productNumber;
}

namespace
{

std::set<std::int32_t> asSet (const std::vector<std::int32_t>& v) { return { v.begin(), v.end() }; }

// Values to visit in a row: every value of its fine-step grid, thinned to
// about two thousand for the long ranges, always with both range ends, each
// snapped (so the magnitude rule's coarser steps collapse onto their grid).
std::vector<float> sampleValues (const ParameterTable& t, unsigned i)
{
    const auto& info = t.shortInfo (i);
    const double step = (double) info.fineStep.numerator / info.fineStep.denominator;
    const auto count = (long) t.descriptor (i).numValues;
    const long stride = std::max (1L, count / 2000);
    std::vector<float> values;
    for (long k = 0; k < count; k += stride)
        values.push_back (snapToPrecision (t, i, (float) (info.minValue + k * step)));
    values.push_back (info.maxValue);
    std::sort (values.begin(), values.end());
    values.erase (std::unique (values.begin(), values.end()), values.end());
    return values;
}

// printf with one double argument: exactly one conversion, "%" with flags,
// width and precision, then "f".
bool isOneFloatConversion (const char* format)
{
    if (format == nullptr) return false;
    const std::string f = format;
    const auto percent = f.find ('%');
    if (percent == std::string::npos || f.find ('%', percent + 1) != std::string::npos) return false;
    std::size_t i = percent + 1;
    while (i < f.size() && std::strchr ("-+ #0", f[i]) != nullptr)
        ++i;
    while (i < f.size() && std::isdigit ((unsigned char) f[i]))
        ++i;
    if (i < f.size() && f[i] == '.')
    {
        const auto digits = ++i;
        while (i < f.size() && std::isdigit ((unsigned char) f[i]))
            ++i;
        if (i == digits) return false;
    }
    return i < f.size() && f[i] == 'f';
}

float stepAt (const ParameterShortInfo& info, float x)
{
    const auto s = resolutionAt (info, x);
    return (float) s.numerator / (float) s.denominator;
}

} // namespace

// The row shape: positions, ranges, steps, value counts and the lists sized
// by them, and the compact record agreeing with its descriptor.
TEST_P (ParameterTableInvariants, RowsAreConsistent)
{
    const auto& t = table();
    ASSERT_GT (t.size(), 0u);
    ASSERT_EQ (t.shortInfos.size(), t.size());
    ASSERT_EQ (t.curves.size(), t.size());

    std::set<std::string> shortCodes;
    for (unsigned i = 0; i < t.size(); ++i)
    {
        const auto& row = t.descriptor (i);
        const auto& info = t.shortInfo (i);
        SCOPED_TRACE (testing::Message() << "row " << i << " (" << row.name << ")");

        EXPECT_EQ (row.index, (std::int32_t) i);
        EXPECT_EQ (info.index, (std::int32_t) i);
        for (const auto& step : { row.normalStep, row.fineStep, row.coarseStep })
            EXPECT_TRUE (step.numerator > 0 && step.denominator > 0);
        EXPECT_LE (row.minValue, row.defaultValue);
        EXPECT_LE (row.defaultValue, row.maxValue);

        // numValues = (max - min) / fineStep + 1, exactly.
        const double expectedValues =
            ((double) row.maxValue - row.minValue) * row.fineStep.denominator / row.fineStep.numerator + 1.0;
        EXPECT_EQ ((double) row.numValues, expectedValues);

        const auto n = (std::size_t) row.numValues;
        EXPECT_TRUE (row.choiceLabels.empty() || row.choiceLabels.size() == n);
        EXPECT_TRUE (row.choiceRects.empty() || row.choiceRects.size() == n);
        EXPECT_TRUE (row.excludedValues.empty() || row.excludedValues.size() == n);
        EXPECT_TRUE (row.shownByChoice.empty() || row.shownByChoice.size() == n);
        EXPECT_TRUE (row.hiddenByChoice.empty() || row.hiddenByChoice.size() == n);
        EXPECT_LE (row.longLabels.size(), std::max<std::size_t> (n, 1));
        for (const auto& [tag, labels] : row.localizedChoiceLabels)
            EXPECT_EQ (labels.size(), n) << tag;

        ASSERT_EQ (row.shortCodes.size(), 1u);
        EXPECT_STREQ (row.shortCodes.front(), info.shortCode);
        EXPECT_TRUE (shortCodes.insert (info.shortCode).second) << "short code used twice: " << info.shortCode;

        std::string anchor;
        for (const char* c = row.name; *c; ++c)
            if (std::isalnum ((unsigned char) *c)) anchor += *c;
        EXPECT_EQ (anchor, row.helpAnchor);

        EXPECT_EQ (info.minValue, row.minValue);
        EXPECT_EQ (info.maxValue, row.maxValue);
        EXPECT_EQ (info.defaultValue, row.defaultValue);
        EXPECT_EQ (info.fineStep, row.fineStep);
        EXPECT_EQ (info.coarseStep, row.coarseStep);
        EXPECT_EQ (info.normalStep, row.normalStep);
        EXPECT_EQ (info.finerBelowTen, row.finerBelowTen);
        EXPECT_EQ (info.magnitudeSteps, row.displayRule == 1);
        EXPECT_EQ (info.unscaledFineStep, row.displayRule == 4);

        // The format is handed to printf with one double: it must hold exactly
        // one conversion, a floating one.
        EXPECT_TRUE (isOneFloatConversion (row.format)) << row.format;

        EXPECT_FALSE (row.textStyles.empty());
        for (const auto& c : { row.primaryColour, row.secondaryColour })
            for (const float v : { c.red, c.green, c.blue })
                EXPECT_TRUE (v >= 0.0f && v <= 1.0f);
    }
}

// The dependency members name real rows, and the target lists are exactly
// the parameters their value maps name.
TEST_P (ParameterTableInvariants, DependenciesNameRealParameters)
{
    const auto& t = table();
    const auto n = (std::int32_t) t.size();
    auto valid = [n] (std::int32_t i) { return i >= 0 && i < n; };

    for (const auto& row : t.descriptors)
    {
        SCOPED_TRACE (testing::Message() << "row " << row.index << " (" << row.name << ")");
        std::set<std::int32_t> named;
        for (const auto& [value, targets] : row.disabledByValue)
            named.insert (targets.begin(), targets.end());
        EXPECT_EQ (named, asSet (row.disableTargets));
        EXPECT_EQ (named.size(), row.disableTargets.size());

        std::set<std::int32_t> sketches;
        for (const auto& [value, targets] : row.sketchesDisabledByValue)
            sketches.insert (targets.begin(), targets.end());
        EXPECT_EQ (sketches, asSet (row.sketchDisableTargets));
        EXPECT_EQ (sketches.size(), row.sketchDisableTargets.size());

        std::vector<std::int32_t> references = row.disableTargets;
        for (const auto* list : { &row.linkedParameters, &row.dspLinkTargets, &row.sourceTargets })
            references.insert (references.end(), list->begin(), list->end());
        for (const auto& lists : { row.shownByChoice, row.hiddenByChoice })
            for (const auto& list : lists)
                references.insert (references.end(), list.begin(), list.end());
        for (const auto& [source, followers] : row.switchLinks)
        {
            references.push_back (source);
            references.insert (references.end(), followers.begin(), followers.end());
        }
        for (const auto r : references)
            EXPECT_TRUE (valid (r)) << r;

        if (row.isValueSource)
        {
            EXPECT_TRUE (valid (row.sourceSwitch));
            const auto& links = t.descriptor ((std::size_t) row.sourceSwitch).switchLinks;
            ASSERT_TRUE (links.contains (row.index));
            EXPECT_EQ (links.at (row.index), row.sourceTargets);
        }
        if (row.isFollower)
        {
            const auto& source = t.descriptor ((std::size_t) row.followSource);
            EXPECT_TRUE (source.isValueSource);
            EXPECT_EQ (source.sourceSwitch, row.followSwitch);
            EXPECT_TRUE (std::ranges::find (source.sourceTargets, row.index) != source.sourceTargets.end());
        }

        for (const auto& [key, entry] : row.layoutAvailability)
        {
            EXPECT_TRUE (entry.state >= 0 && entry.state <= 2);
            if (entry.state != 1)
            {
                ASSERT_TRUE (entry.value.isValid()) << "a layout that sets the parameter must carry the value";
                EXPECT_TRUE (entry.value.value() >= row.minValue && entry.value.value() <= row.maxValue);
            }
        }
    }
}

// The focus orders are a permutation, and stepping through the cycle visits
// every parameter once and wraps at both ends.
TEST_P (ParameterTableInvariants, FocusOrderIsOneCycle)
{
    const auto& t = table();
    const auto order = keyboardFocusOrder (t);
    ASSERT_EQ (order.size(), t.size());

    std::vector<std::int32_t> visited;
    std::int32_t p = order.front();
    for (std::size_t k = 0; k < t.size(); ++k)
    {
        visited.push_back (p);
        const auto next = nextInFocusOrder (t, p);
        EXPECT_EQ (previousInFocusOrder (t, next), p);
        p = next;
    }
    EXPECT_EQ (p, order.front()) << "the last place wraps to the first";
    EXPECT_EQ (visited, order);
    EXPECT_EQ (previousInFocusOrder (t, order.front()), order.back());
}

// Range ends map to 0 and 1, the curve rises, and every value of the grid
// comes back from its normalised value unchanged once snapped: a host that
// stores normalised values restores exactly what the user set.
TEST_P (ParameterTableInvariants, ConversionsRoundTripEveryValue)
{
    const auto& t = table();
    for (unsigned i = 0; i < t.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "row " << i << " (" << t.descriptor (i).name << ")");
        EXPECT_NEAR (plainToNormalised (t, i, rangeStart (t, i)), 0.0f, 3e-8f);
        EXPECT_NEAR (plainToNormalised (t, i, rangeEnd (t, i)), 1.0f, 1e-6f);
        EXPECT_EQ (snapToPrecision (t, i, rangeStart (t, i)), rangeStart (t, i));
        EXPECT_EQ (snapToPrecision (t, i, rangeEnd (t, i)), rangeEnd (t, i));
        EXPECT_EQ (snapToPrecision (t, i, plainDefault (t, i)), plainDefault (t, i));
        EXPECT_TRUE (isValueAllowed (t, i, plainDefault (t, i)));

        float previous = -1.0f;
        for (const float x : sampleValues (t, i))
        {
            const float n = plainToNormalised (t, i, x);
            EXPECT_GT (n, previous) << x;
            previous = n;
            EXPECT_EQ (snapToPrecision (t, i, x), x);
            EXPECT_EQ (normalisedToSnappedPlain (t, i, n), x);
            // A few float steps of the normalised value, seen through the curve.
            EXPECT_NEAR (normalisedToPlain (t, i, n), x,
                         2e-7f * (rangeEnd (t, i) - rangeStart (t, i)) + 4e-6f * std::fabs (x));
        }
    }
}

// Whatever plain value inside the range arrives, the host gets a normalised
// value inside 0 … 1: a trim's floor of -96 dB maps to 0 itself, not to the
// few 1e-8 below 0 that its lower segment computes, and the top of the
// frequency range not a hair above 1.
TEST_P (ParameterTableInvariants, NormalisedValuesLieInsideZeroToOne)
{
    const auto& t = table();
    const float inf = std::numeric_limits<float>::infinity();
    for (unsigned i = 0; i < t.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "row " << i << " (" << t.descriptor (i).name << ")");
        const float lo = rangeStart (t, i), hi = rangeEnd (t, i);
        std::vector<float> values = sampleValues (t, i);
        for (const float x : { lo, hi, std::nextafter (lo, inf), std::nextafter (hi, -inf), (lo + hi) / 2 })
            values.push_back (x);
        if (lo <= 0.0f && hi >= 0.0f) values.push_back (-0.0f);
        for (const float x : values)
        {
            const float n = plainToNormalised (t, i, x);
            ASSERT_TRUE (n >= 0.0f && n <= 1.0f) << "plain " << x << " gives " << n;
        }
        EXPECT_EQ (plainToNormalised (t, i, lo), 0.0f);
        EXPECT_EQ (normalisedToPlainSnapped (t, i, 0.0f), lo);
    }
}

// A scale label is 16 units long and centred on its value's place along the
// value area: from the area's left edge for a horizontal control, up from its
// bottom edge for a vertical one, at the value's normalised value times the
// area's length. The labels of the trims show how unevenly their curve
// spreads the decibels.
TEST_P (ParameterTableInvariants, ScaleMarksSitOnTheirValues)
{
    const auto& t = table();
    for (unsigned i = 0; i < t.size(); ++i)
    {
        const auto& row = t.descriptor (i);
        for (const auto& mark : row.scaleMarks)
        {
            SCOPED_TRACE (testing::Message() << "row " << i << " (" << row.name << "), mark " << mark.value);
            EXPECT_NEAR (mark.to - mark.from, 16.0f, 1e-4f);
            const double n = plainToNormalised (t, i, mark.value);
            const auto& area = row.contentRect;
            const double centre = row.horizontal ? area.x + n * area.width : area.y + area.height - n * area.height;
            EXPECT_NEAR ((mark.from + mark.to) / 2.0, centre, 1e-3);
        }
    }
}

// What getText writes, getValueForText reads back to within one display
// step: special words, choice labels, excluded values in parentheses, kHz
// and seconds included.
TEST_P (ParameterTableInvariants, EveryTextParsesBackToItsValue)
{
    const auto& t = table();
    for (unsigned i = 0; i < t.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "row " << i << " (" << t.descriptor (i).name << ")");
        for (const float x : sampleValues (t, i))
        {
            const auto text = getText (t, i, plainToNormalised (t, i, x));
            const float back = normalisedToSnappedPlain (t, i, getValueForText (t, i, text));
            EXPECT_LE (std::fabs (back - x), stepAt (t.shortInfo (i), x) * 1.0001f)
                << "value " << x << " shows \"" << text << "\" and reads back as " << back;
        }
    }
}

// Text a host or a user may type: always a finite normalised value inside
// 0 … 1 whose snapped plain value is allowed and has a text, never a crash.
TEST_P (ParameterTableInvariants, HostileTextGivesAFiniteValue)
{
    const char* texts[] = { "",     "nan",   "-nan",  "NaN dB",    "inf",      "-inf", "-1e39", "1e39",
                            "1e12", "-1e12", "abc",   "  3.0:1 ",  "0",        "-0",   "-10",   "1e-45",
                            "()",   "(",     "kHz",   "1e400 kHz", "9e99 s",   "-",    "+",     ".",
                            "e5",   "0x1p3", " \t\n", "((On))",    "mute mute" };
    const auto& t = table();
    for (unsigned i = 0; i < t.size(); ++i)
        for (const char* text : texts)
        {
            SCOPED_TRACE (testing::Message() << "row " << i << ", text \"" << text << "\"");
            const float n = getValueForText (t, i, juce::String (text));
            ASSERT_TRUE (std::isfinite (n));
            ASSERT_TRUE (n >= 0.0f && n <= 1.0f) << n;
            const float plain = normalisedToSnappedPlain (t, i, n);
            ASSERT_TRUE (std::isfinite (plain));
            EXPECT_TRUE (plain >= rangeStart (t, i) && plain <= rangeEnd (t, i)) << plain;
            EXPECT_NO_THROW ((void) getText (t, i, n));
        }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (ParameterTableInvariants);
