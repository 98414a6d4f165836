#pragma once

// Value texts of a product's parameters: a plain value as a choice name, a
// special-value word or a number in the parameter's format and resolution;
// the unit that follows it (kHz and seconds for large frequencies and times);
// the host's text of a normalised value; and typed host text back to a
// normalised value.
//
// The controls call valueToText and unitLabel for their value fields (the
// compact variant, controlText true); the host parameter forwards its
// getText and getValueForText here. All functions read the table only, so
// they may run on any thread that asks for a text; they allocate strings.

#include "params/ParameterTable.h"

#include <juce_core/juce_core.h>

// A value text and whether it is a special-value label ("Max", "mute"); the
// unit label is empty exactly then.
struct ValueText
{
    juce::String text;
    bool isSpecial = false;
};

// The language tag whose localized choice labels apply to an interface
// language (0 "en" … 12 "none"); empty for any other number.
const char* languageTag (int language) noexcept;

// The text of a plain value. controlText: the controls' compact variant;
// language: interface language (0 for host texts); exactZero: false lets a
// style-10 control show a zero as "0". Throws std::out_of_range for an index
// past the table and for a choice position past its labels (a NaN included).
ValueText valueToText (const ParameterTable& table, unsigned index, bool controlText, int language, bool exactZero,
                       float plain);

// The unit to show after the value text; hostText is false for the
// controls. Empty after a special label. Throws std::out_of_range for an
// index past the table.
juce::String unitLabel (const ParameterTable& table, unsigned index, bool hostText, float plain);

// The host-style value text, one space and the unit label; the space is
// written also when the unit label is empty. -0 is shown as 0.
juce::String textWithUnit (const ParameterTable& table, unsigned index, int language, float plain);

// The host's text of a normalised value: snapped, formatted, with its unit
// after a space when it has one, in parentheses when the value is excluded.
juce::String getText (const ParameterTable& table, unsigned index, float normalised);

// The normalised value of a text typed into the host. Accepts what getText
// writes: a special-value word or choice label (case and surrounding blanks
// and parentheses do not matter), or a leading number as JUCE reads numbers,
// with "kHz" after a frequency and "s" after a time scaling it by 1000. A
// text without a number reads as 0. The plain value is held inside the range
// before it is converted and the result is held inside 0 … 1, so a host
// sending "0" for a logarithmic range, "nan" or "1e12" gets a finite
// normalised value.
float getValueForText (const ParameterTable& table, unsigned index, const juce::String& text);
