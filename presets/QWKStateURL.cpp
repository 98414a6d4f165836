/*
 * Converts a parameter state to a web address and back. Writing takes plain values and names those
 * that differ from their default by the first short code of their table row. Reading accepts every
 * short code of a row and returns normalised values, so the two directions differ in unit. Both
 * work from the product's table and keep no state between calls. Index 0 is never written, but its
 * codes are understood when read.
 */
#include "presets/QWKStateURL.h"

#include "params/ParameterConversions.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

std::string stateURLValueText (float value)
{
    // %g is exactly the form: six significant digits, plain for exponents
    // -4 … 5, trailing zeros and a bare point dropped, two exponent digits.
    char buffer[32];
    std::snprintf (buffer, sizeof buffer, "%g", (double) value);
    return buffer;
}

std::string buildStateURL (const QWKPresetProduct& product, std::span<const float> plainValues)
{
    const auto& table = *product.table;
    const auto count = table.size();
    if (plainValues.size() != count) throw std::invalid_argument ("buildStateURL: one value per parameter expected");

    std::string query = "?";
    for (std::size_t i = 1; i < count; ++i)
    {
        const auto& row = table.descriptor (i);
        // A switch index outside the table, which includes a negative one since the cast makes it
        // huge, leaves the follower treated like an ordinary row.
        if (row.isFollower && (std::size_t) row.followSwitch < count
            && plainValues[(std::size_t) row.followSwitch] > 0.0f)
            continue;
        // A NaN differs from every default and is written.
        if (plainValues[i] == row.defaultValue || row.shortCodes.empty()) continue;
        query += row.shortCodes.front();
        query += '=';
        query += stateURLValueText (plainValues[i]);
        query += '&';
    }
    // Drops the last "&" or, when no pair was written, the "?" itself. Such an address ends with
    // the version, and parsing it finds no query and returns the defaults.
    query.pop_back();
    return std::string (product.webAddress) + "/" + product.version + query;
}

std::vector<float> parseStateURL (const QWKPresetProduct& product, const std::string& text)
{
    const auto& table = *product.table;
    const auto count = table.size();

    std::map<std::string, std::size_t> indexOfCode;
    for (std::size_t i = 0; i < count; ++i)
        for (const char* code : table.descriptor (i).shortCodes)
            indexOfCode[code] = i;

    std::vector<std::optional<float>> named (count);

    const auto segments =
        juce::StringArray::fromTokens (juce::String::fromUTF8 (text.data(), (int) text.size()), "?", "\"");
    const juce::String query = segments.size() >= 2 ? segments[1] : juce::String();

    auto readPairs = [&] (const char* pairBreak, const char* valueBreak) {
        for (const auto& pairText : juce::StringArray::fromTokens (query, pairBreak, "\""))
        {
            const auto parts = juce::StringArray::fromTokens (pairText, valueBreak, "\"");
            if (parts.isEmpty()) continue;
            const auto code = indexOfCode.find (parts[0].toStdString());
            if (code == indexOfCode.end()) continue;

            // A code alone, without a value, counts as 0 and is then clamped like a written value.
            const double value = parts.size() > 1 ? parts[1].getDoubleValue() : 0.0;
            // Pasted text comes from outside: a value that is no finite
            // number is skipped, and a finite one is held inside the range
            // the parameter can take, as a preset's values are.
            if (! std::isfinite (value)) continue;
            const auto i = code->second;
            // The ends are sorted because std::clamp is undefined when its low bound lies above
            // the high one.
            const double lo = std::min (rangeStart (table, (unsigned) i), rangeEnd (table, (unsigned) i));
            const double hi = std::max (rangeStart (table, (unsigned) i), rangeEnd (table, (unsigned) i));
            named[i] = (float) std::clamp (value, lo, hi);
        }
    };
    readPairs ("&", "=");
    readPairs ("/", ":");

    std::vector<float> normalised (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // The optional keeps an assigned 0 apart from a parameter that no pair named.
        const float plain = named[i] ? *named[i] : table.descriptor (i).defaultValue;
        normalised[i] = plainToNormalised (table, (unsigned) i, plain);
    }
    return normalised;
}
