/*
 * Decides which text may be typed for a value and turns the finished text into a number. The
 * filter matches the whole candidate against the mode's expression; parsing does not know the mode
 * and picks note, fraction, thousands or plain number from the text itself. Other helpers map a
 * parsed number to the nearest choice and format the typed text for display.
 */
#include "gui/controls/QWKTypedEntry.h"

#include "core/utils/QWKTextHelpers.h"

#include <cmath>
#include <regex>

namespace QWKTypedEntry
{

namespace
{

// The expressions, verbatim. Compiled once.
const std::regex& numberPattern()
{
    // Every part is optional, so unfinished entries such as an empty text or a lone "-" pass while
    // the user is still typing.
    static const std::regex r (R"(^\-?\d*\.?\d*[Kk]?$)");
    return r;
}
const std::regex& numberFractionPattern()
{
    // One separator at most, a point or a slash: "1/4T" passes, "1.5/4" does not.
    static const std::regex r (R"(^\-?\d*[\.\/]?\d*[KkTtDd]?$)");
    return r;
}
const std::regex& numberNotePattern()
{
    static const std::regex r (R"(^\-?\d*\.?\d*[Kk]?$|^[A-Ga-g][#b]?\-?\d*$)");
    return r;
}
const std::regex& fractionPattern()
{
    static const std::regex r (R"(^\d*\/?\d*$)");
    return r;
}

// Must offer the same expressions for the same modes as filterPattern(), which returns them as
// text.
const std::regex* patternOf (int entryMode, bool fractionEntry)
{
    switch (entryMode)
    {
        case number: return fractionEntry ? &numberFractionPattern() : &numberPattern();
        case numberOrNote: return &numberNotePattern();
        case fraction: return &fractionPattern();
        default: return nullptr;
    }
}

bool containsDigit (const juce::String& text) { return text.containsAnyOf ("0123456789"); }

// Expects a first letter from A to G in either case, which parseAny() has checked; any other would
// index outside the table. Without an octave the note stays in the octave from 60, so "a" gives
// 69, or 440 Hz.
std::optional<float> parseNote (const juce::String& text)
{
    static const int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G from C
    const auto letter = juce::CharacterFunctions::toUpperCase (text[0]);
    int note = 60 + semitones[letter - 'A'];
    if (text.indexOfChar ('#') == 1)
        ++note;
    else if (text.indexOfChar ('b') == 1)
        --note;

    if (containsDigit (text))
    {
        int start = text.length();
        // Walks back over the trailing digits, so that a minus sign before them can be told apart
        // from the accidental.
        while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
            --start;
        int octave = text.substring (start).getIntValue();
        if (start > 0 && text[start - 1] == '-') octave = -octave;
        if (octave >= -1 && octave <= 10)
        {
            // Subtracting 48 removes the octave 4 already in the base: "C#4" is 48 + 61 - 48 = 61.
            // "B10" reaches the upper limit of 143, and "B#10" gives nothing.
            note = 12 * octave + note - 48;
            if (note < 0 || note > 143) return std::nullopt;
        }
    }
    return (float) noteFrequency (note);
}

} // namespace

const char* filterPattern (int entryMode, bool fractionEntry)
{
    switch (entryMode)
    {
        case number: return fractionEntry ? R"(^\-?\d*[\.\/]?\d*[KkTtDd]?$)" : R"(^\-?\d*\.?\d*[Kk]?$)";
        case numberOrNote: return R"(^\-?\d*\.?\d*[Kk]?$|^[A-Ga-g][#b]?\-?\d*$)";
        case fraction: return R"(^\d*\/?\d*$)";
        default: return nullptr;
    }
}

bool filterAccepts (int entryMode, bool fractionEntry, const juce::String& candidate)
{
    const auto* pattern = patternOf (entryMode, fractionEntry);
    // Modes without an expression refuse every candidate, even an empty one.
    return pattern != nullptr && std::regex_match (candidate.toStdString(), *pattern);
}

// The factor is the twelfth root of 2, so 12 notes double the frequency: 81 gives 880 Hz.
double noteFrequency (int note) { return 440.0 * std::pow (1.0594630943592953, note - 69); }

namespace
{

std::optional<float> parseAny (const juce::String& text, ValueKind valueKind, bool fractionEntry,
                               std::optional<double> tempo)
{
    if (text.isEmpty()) return std::nullopt;
    const auto first = text[0];
    // Notes come before the digit check, since a bare "A" is valid without any digit.
    if ((first >= 'A' && first <= 'G') || (first >= 'a' && first <= 'g')) return parseNote (text);
    if (! containsDigit (text)) return std::nullopt;

    if (text.containsChar ('/'))
    {
        const auto tokens = juce::StringArray::fromTokens (text, "/", "");
        const bool twoTokens = tokens.size() == 2;
        if (fractionEntry && tempo.has_value() && *tempo != 0.0)
        {
            if (! twoTokens) return (float) text.getDoubleValue();
            double bars = tokens[0].getDoubleValue() / tokens[1].getDoubleValue();
            if (tokens[1].containsIgnoreCase ("T"))
                bars *= 0.6666666666666666;
            else if (tokens[1].containsIgnoreCase ("D"))
                bars *= 1.5;
            // A bar is four beats of 60 / tempo seconds. "1/8T" at 120 is 0.125 * 2/3 * 2 = 0.1667
            // s, returned as 166.7 for milliseconds or 6 for a frequency.
            const double seconds = bars * 240.0 / *tempo;
            if (valueKind == ValueKind::milliseconds) return (float) (seconds * 1000.0);
            if (valueKind == ValueKind::frequency)
            {
                if (! (seconds > 0.0)) return std::nullopt;
                return (float) (1.0 / seconds);
            }
            return (float) seconds;
        }
        // Without a usable tempo, or where fractions of a bar do not apply, the slash is plain
        // division: "1/4" is 0.25.
        if (twoTokens) return (float) (tokens[0].getDoubleValue() / tokens[1].getDoubleValue());
        return (float) text.getDoubleValue();
    }

    const int k = text.indexOfIgnoreCase ("k");
    // Only the text before the k counts: "2.5k" is 2500.
    if (k >= 0) return (float) (text.substring (0, k).getDoubleValue() * 1000.0);
    return (float) text.getDoubleValue();
}

} // namespace

std::optional<float> parseValue (const juce::String& text, ValueKind valueKind, bool fractionEntry,
                                 std::optional<double> tempo)
{
    // "1/0" or "1/" would give an infinite time: nothing, rather than the
    // end of the range.
    const auto value = parseAny (text, valueKind, fractionEntry, tempo);
    if (value.has_value() && ! std::isfinite (*value)) return std::nullopt;
    return value;
}

// The list must be sorted and not empty, since both ends are read unchecked. With 20, 50 and 100,
// a value of 70 gives index 1.
float choiceForValue (const std::vector<float>& typedValues, float v, float rangeStart, float rangeEnd)
{
    if (v > typedValues.back()) return rangeEnd;
    if (v < typedValues.front()) return rangeStart;
    std::size_t best = 0;
    for (std::size_t i = 1; i < typedValues.size(); ++i)
        if (std::fabs (typedValues[i] - v) < std::fabs (typedValues[best] - v)) best = i;
    return (float) best;
}

juce::String displayText (const juce::String& typed)
{
    juce::String shown = typed;
    // The accidental is replaced before upper-casing, which would turn a flat's "b" into a "B".
    if (shown.indexOfChar ('#') == 1)
        shown = shown.replaceSection (1, 1, unitSymbolText ("#", 0));
    else if (shown.indexOfChar ('b') == 1)
        shown = shown.replaceSection (1, 1, unitSymbolText ("b", 0));
    return shown.toUpperCase();
}

} // namespace QWKTypedEntry
