#include "params/ParameterText.h"

#include "params/ParameterConversions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace
{

constexpr int kDisplayRuleKiloHertz = 1;
constexpr int kDisplayRuleFineStepDecimals = 7;

// The label at a choice position: the value truncated towards zero. A NaN,
// a value at or below -1 or past the list has no label.
template <typename Labels>
const auto& labelAt (const Labels& labels, float plain)
{
    if (! (plain > -1.0f) || ! (plain < (float) labels.size()))
        throw std::out_of_range ("value text: choice position past the labels");
    return labels[(std::size_t) plain];
}

const std::vector<std::string>* localizedLabels (const ParameterDescriptor& row, int language)
{
    if (row.localizedChoiceLabels.empty()) return nullptr;
    const auto found = row.localizedChoiceLabels.find (languageTag (language));
    return found == row.localizedChoiceLabels.end() ? nullptr : &found->second;
}

// The special-value label within 0.01 of the value (difference in float,
// compared in double), if any.
const SpecialValueLabel* specialLabelFor (const ParameterDescriptor& row, float plain)
{
    for (const auto& special : row.specialValues)
        if ((double) std::fabs (plain - special.value) < 0.01) return &special;
    return nullptr;
}

bool isEmptyText (const char* text) { return text == nullptr || *text == 0; }

juce::String format (const std::string& pattern, float value)
{
    return juce::String::formatted (juce::String (pattern), (double) value);
}

// ".<decimals>f" (built by appending: GCC 12 warns falsely on "." + string).
std::string precisionSuffix (long long decimals)
{
    std::string suffix (".");
    suffix += std::to_string (decimals);
    suffix += 'f';
    return suffix;
}

std::string fixedDecimals (long long decimals) { return "%0" + precisionSuffix (decimals); }

// Decimals a resolution needs: ceil (-log10 (p / q)) below 1, else 0. The
// tiny allowance keeps exact powers of ten exact whatever the last bit of
// the logarithm.
long long decimalsFor (StepSize step)
{
    const double r = (double) step.numerator / (double) step.denominator;
    if (! (r < 1.0)) return 0;
    return std::clamp ((long long) std::ceil (-std::log10 (r) - 1e-9), 0LL, 15LL);
}

// The row's format with every ".<digits>f" given `decimals` digits instead
// (what the regular expression \.(\d+)f replaced by ".<decimals>f" does,
// match by match from the left).
std::string withDecimals (const std::string& pattern, long long decimals)
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size())
    {
        std::size_t end = i + 1;
        if (pattern[i] == '.')
            while (end < pattern.size() && isDigit (pattern[end]))
                ++end;
        if (pattern[i] == '.' && end > i + 1 && end < pattern.size() && pattern[end] == 'f')
        {
            out += precisionSuffix (decimals);
            i = end + 1;
        }
        else
        {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

juce::String numberText (const ParameterTable& table, unsigned index, bool exactZero, float x)
{
    const auto& row = table.descriptor (index);
    const auto& info = table.shortInfo (index);

    std::string pattern = row.format ? row.format : "";
    if (x <= 0.0f && ! pattern.empty() && pattern.front() == '+') pattern.erase (0, 1);

    if (x >= 1000.0f && row.displayRule == kDisplayRuleKiloHertz && row.valueKind == ValueKind::frequency)
        return format (x < 10000.0f ? "%0.2f" : "%0.1f", x / 1000.0f);

    if (row.displayRule == kDisplayRuleFineStepDecimals)
    {
        double q = info.fineStep.denominator;
        if (info.finerBelowTen && (! info.magnitudeSteps || info.unscaledFineStep)
            && std::fabs (rangeStart (table, index)) < 10.0f)
            q *= 10.0;
        const double digits = std::max (0.0, std::log10 (q));
        return format (fixedDecimals (std::clamp (std::llround (digits), 0LL, 15LL)), x);
    }

    const long long d = decimalsFor (resolutionAt (info, x));
    if (x != 0.0f && row.finerBelowTen && std::fabs (x) < 10.0f) return format (withDecimals (pattern, d), x);
    if (row.valueKind == ValueKind::milliseconds)
        return x >= 1000.0f ? format (fixedDecimals (d + 3), x / 1000.0f) : format (fixedDecimals (d), x);
    if (x == 0.0f && ! exactZero && row.widgetStyle == WidgetStyle::compact) return format ("%0.0f", x);
    return format (pattern, x);
}

// Blanks and one pair of enclosing parentheses (the host text of an
// excluded value) removed.
juce::String bareText (const juce::String& text)
{
    auto bare = text.trim();
    if (bare.startsWithChar ('(') && bare.endsWithChar (')')) bare = bare.substring (1, bare.length() - 1).trim();
    return bare;
}

// The plain value a text names by a word: a special-value label or a choice
// label of the host's language.
bool labelledValue (const ParameterDescriptor& row, const juce::String& text, float& plain)
{
    const auto bare = bareText (text);
    if (bare.isEmpty()) return false;

    for (const auto& special : row.specialValues)
        if (! isEmptyText (special.label) && bare.equalsIgnoreCase (juce::String::fromUTF8 (special.label)))
        {
            plain = special.value;
            return true;
        }

    if (const auto* localized = localizedLabels (row, 0))
        for (std::size_t i = 0; i < localized->size(); ++i)
            if (bare.equalsIgnoreCase (juce::String::fromUTF8 ((*localized)[i].c_str())))
            {
                plain = (float) i;
                return true;
            }

    for (std::size_t i = 0; i < row.choiceLabels.size(); ++i)
        if (! isEmptyText (row.choiceLabels[i]) && bare.equalsIgnoreCase (juce::String::fromUTF8 (row.choiceLabels[i])))
        {
            plain = (float) i;
            return true;
        }
    return false;
}

// The leading number as JUCE reads it (0 when there is none), times 1000
// when a frequency is followed by kHz or a time by s.
double numberInText (const ParameterDescriptor& row, const juce::String& text)
{
    auto cursor = text.getCharPointer();
    const double number = juce::CharacterFunctions::readDoubleValue (cursor);
    const auto unit = juce::String (cursor).trim().toLowerCase();

    if (row.valueKind == ValueKind::frequency && (unit.startsWith ("khz") || unit == "k")) return number * 1000.0;
    if (row.valueKind == ValueKind::milliseconds && (unit == "s" || unit == "sec")) return number * 1000.0;
    return number;
}

} // namespace

const char* languageTag (int language) noexcept
{
    static constexpr const char* tags[] = { "en", "ko",      "ja",      "pt",  "fr", "it",  "es",
                                            "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none" };
    if (language < 0 || language >= (int) std::size (tags)) return "";
    return tags[language];
}

ValueText valueToText (const ParameterTable& table, unsigned index, bool controlText, int language, bool exactZero,
                       float plain)
{
    const auto& row = table.descriptor (index);

    if (const auto* localized = localizedLabels (row, language))
        return { juce::String::fromUTF8 (labelAt (*localized, plain).c_str()), false };

    if (row.choiceLabels.size() == 1)
    {
        if (row.widgetKind == WidgetKind::indexedButton && ! controlText) return { plain > 0.0f ? "On" : "Off", false };
        return { juce::String::fromUTF8 (row.choiceLabels.front()), false };
    }
    if (row.choiceLabels.size() > 1) return { juce::String::fromUTF8 (labelAt (row.choiceLabels, plain)), false };

    if (const auto* special = specialLabelFor (row, plain); special && ! isEmptyText (special->label))
        return { juce::String::fromUTF8 (special->label), true };

    return { numberText (table, index, exactZero, plain), false };
}

juce::String unitLabel (const ParameterTable& table, unsigned index, bool hostText, float plain)
{
    const auto& row = table.descriptor (index);

    if (const auto* special = specialLabelFor (row, plain); special && ! isEmptyText (special->label)) return {};
    if (row.displayRule == kDisplayRuleKiloHertz && plain >= 1000.0f && row.valueKind == ValueKind::frequency)
        return "kHz";
    if (plain >= 1000.0f && row.valueKind == ValueKind::milliseconds) return "s";
    // A compact style-10 control shows its unit only beside a one-character
    // value (the bare "0" at the centre of a bipolar range).
    if (! hostText && row.widgetStyle == WidgetStyle::compact
        && valueToText (table, index, true, 0, false, plain).text.length() > 1)
        return {};
    return row.unit ? juce::String::fromUTF8 (row.unit) : juce::String();
}

juce::String textWithUnit (const ParameterTable& table, unsigned index, int language, float plain)
{
    if (plain == 0.0f) plain = 0.0f; // -0 shows as 0
    return valueToText (table, index, false, language, true, plain).text + " " + unitLabel (table, index, true, plain);
}

juce::String getText (const ParameterTable& table, unsigned index, float normalised)
{
    float plain = normalisedToSnappedPlain (table, index, normalised);
    if (plain == 0.0f) plain = 0.0f; // -0 shows as 0

    auto text = valueToText (table, index, false, 0, true, plain).text;
    const auto unit = unitLabel (table, index, true, plain);
    if (unit.isNotEmpty()) text << " " << unit;
    if (isExcludedBit (table.descriptor (index).excludedValues, plain)) text = "(" + text + ")";
    return text;
}

float getValueForText (const ParameterTable& table, unsigned index, const juce::String& text)
{
    const auto& row = table.descriptor (index);

    float plain = 0.0f;
    if (! labelledValue (row, text, plain))
    {
        plain = (float) numberInText (row, text);
        if (std::isnan (plain)) plain = 0.0f;
    }

    const float lo = std::min (rangeStart (table, index), rangeEnd (table, index));
    const float hi = std::max (rangeStart (table, index), rangeEnd (table, index));
    const float normalised = plainToNormalised (table, index, std::clamp (plain, lo, hi));
    return std::isnan (normalised) ? 0.0f : std::clamp (normalised, 0.0f, 1.0f);
}
