#pragma once

// Checks that every product's parameter test runs on its own table with
// its own cases: finding a row by its display name, the conversion sweep
// against the reference curves, and the case tables of snapping, host texts
// and typed texts. Each product keeps its data (which reference a row
// follows, which values and texts it expects); the loops that hold the
// table against that data are written once, so a fix to how a case is
// checked reaches both products.

#include "params/ParameterConversions.h"
#include "params/ParameterTable.h"
#include "params/ParameterText.h"
#include "tests/params/ParameterCurveReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>

namespace product_parameter_checks
{

// The row of a display name, found by scanning the rows, so that a test
// names what it means and a shifted row shows up as a wrong name.
inline unsigned indexOf (const ParameterTable& table, const char* name)
{
    for (const auto& row : table.descriptors)
        if (std::strcmp (row.name, name) == 0) return (unsigned) row.index;
    ADD_FAILURE() << "no parameter named " << name;
    return 0;
}

// Every row against its reference at both ends, the centre and a handful of
// values between, in both directions; the curves are single precision, so a
// few units of the last place are allowed.
inline void expectConversionsFollowReferences (const ParameterTable& table,
                                               const std::function<curve_reference::Reference (unsigned)>& referenceFor)
{
    using curve_reference::LD;
    for (unsigned i = 0; i < table.size(); ++i)
    {
        const auto ref = referenceFor (i);
        SCOPED_TRACE (testing::Message() << "row " << i << " (" << table.descriptor (i).name << ")");
        for (const LD fraction : { 0.0L, 0.01L, 0.1L, 0.25L, 0.333L, 0.5L, 0.75L, 0.9L, 1.0L })
        {
            const float x = (float) (ref.min + fraction * (ref.max - ref.min));
            const LD expected = curve_reference::referenceNormalised (ref, (LD) x);
            EXPECT_NEAR ((LD) plainToNormalised (table, i, x), expected, 6e-7L) << "plain " << x;
            const float n = (float) expected;
            EXPECT_NEAR ((LD) normalisedToPlain (table, i, n), (LD) x, 2e-6L * std::max (1.0L, std::fabs ((LD) x)))
                << "normalised " << n;
        }
    }
}

// A plain value and what snapping it to the row's resolution gives.
struct SnapCase
{
    const char* name;
    float in;
    float out;
};

inline void expectSnapping (const ParameterTable& table, std::span<const SnapCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (snapToPrecision (table, indexOf (table, c.name), c.in), c.out) << c.name << " " << c.in;
}

// A plain value and the text the host shows for it.
struct HostTextCase
{
    const char* name;
    float plain;
    const char* text; // UTF-8
};

inline void expectHostTexts (const ParameterTable& table, std::span<const HostTextCase> cases)
{
    for (const auto& c : cases)
    {
        const unsigned i = indexOf (table, c.name);
        EXPECT_EQ (getText (table, i, plainToNormalised (table, i, c.plain)), juce::String::fromUTF8 (c.text))
            << c.name << " " << c.plain;
    }
}

// A typed text and the snapped plain value it must give.
struct TypedTextCase
{
    const char* name;
    const char* text; // UTF-8
    float plain;
};

// Whatever is typed, the host gets a normalised value inside 0 … 1.
inline void expectTypedTexts (const ParameterTable& table, std::span<const TypedTextCase> cases)
{
    for (const auto& c : cases)
    {
        const unsigned i = indexOf (table, c.name);
        const float n = getValueForText (table, i, juce::String::fromUTF8 (c.text));
        EXPECT_TRUE (n >= 0.0f && n <= 1.0f) << c.name << " \"" << c.text << "\"";
        EXPECT_EQ (normalisedToSnappedPlain (table, i, n), c.plain) << c.name << " \"" << c.text << "\"";
    }
}

} // namespace product_parameter_checks
