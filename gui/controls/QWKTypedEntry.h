#pragma once

// Typed value entry: which characters a control takes while the user types
// a value, how the text becomes a plain value, and how the typed text is
// shown.
//
// Entry modes: 0 none, 1 number ("k" for thousands; for times and
// frequencies also a fraction of a bar with "T" triplet or "D" dotted),
// 2 the digits of a choice, 3 number or note name ("a4", "C#4", "Bb3"),
// 4 a fraction a/b.
//
// The character filter is a whole-text match of the candidate text, so a
// character is refused as soon as it cannot lead to a valid entry ("12.5."
// never appears). Parsing is separate: a text the filter allows may still
// not parse ("-", "."), and then nothing is set.

#include "params/ParameterKinds.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace QWKTypedEntry
{

enum Mode : int
{
    none = 0,
    number = 1,
    choiceDigits = 2,
    numberOrNote = 3,
    fraction = 4
};

// The filter expression of an entry mode (ECMAScript syntax); null for the
// modes that take no characters (0 and 2).
const char* filterPattern (int entryMode, bool fractionEntry);
// Whether the candidate text passes the mode's filter.
bool filterAccepts (int entryMode, bool fractionEntry, const juce::String& candidate);

// The plain value of a typed text: a note name (A4 = 440 Hz, equal
// temperament), a fraction of a bar at the host tempo (for value kind 8 in
// ms, for kind 5 in Hz; 4/4 bars: 1/4 at 120 BPM is 0.5 s), "k" thousands,
// or a plain number. Nothing when the text does not parse. tempo: beats per
// minute, when the host gives one.
std::optional<float> parseValue (const juce::String& text, ValueKind valueKind, bool fractionEntry,
                                 std::optional<double> tempo);

// The frequency of a MIDI note number (69 = A4 = 440 Hz).
double noteFrequency (int note);

// The index of the element of a sorted list nearest to v (a tie takes the
// lower one); above the last element rangeEnd, below the first rangeStart.
float choiceForValue (const std::vector<float>& typedValues, float v, float rangeStart, float rangeEnd);

// The typed text as shown: a "#" or "b" right after the note letter becomes
// the sharp or flat sign, and the text is upper-cased ("c#4" shows "C♯4").
juce::String displayText (const juce::String& typed);

} // namespace QWKTypedEntry
