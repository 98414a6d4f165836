#pragma once

// What the text layer asks ICU about a text: bidirectional levels, script
// runs, break opportunities (lines, words, graphemes) and character
// classes. Offsets are bytes of the UTF-8 text for the shaper's runs and
// code points for the paragraph (see Utf.h for the tables between them).
// ICU's break iterators are made per call, so any thread may call these.

#include "platform/gfx/detail/Utf.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gfx::detail
{

// Logical runs of equal embedding level as (end byte, level). level: 0 or
// 1 force the paragraph direction, 254/255 detect it from the first strong
// character (defaulting to left-to-right / right-to-left). False when ICU
// fails.
bool bidiRuns (const char* utf8, std::size_t bytes, std::uint8_t level,
               std::vector<std::pair<std::size_t, std::uint8_t>>& runs);

// The level of every code point (same level convention).
bool bidiLevels (const DecodedText& text, std::uint8_t level, std::vector<std::uint8_t>& levels);

// Visual order of items with the given levels: result[visual] = logical.
std::vector<int> visualOrder (const std::vector<std::uint8_t>& levels);

// Runs of one script as (end byte, ISO 15924 tag). Common and inherited
// characters join the run they are in; a run of them alone gets
// defaultScript.
void scriptRuns (const char* utf8, std::size_t bytes, std::uint32_t defaultScript,
                 std::vector<std::pair<std::size_t, std::uint32_t>>& runs);
// The script tag of every code point after the same resolution.
std::vector<std::uint32_t> resolvedScripts (const DecodedText& text, std::uint32_t defaultScript);

struct LineBreak
{
    std::size_t position; // code point index a line may start at
    bool hard;            // a line must end here (after a line separator)
};
// Every line break opportunity after the start, in order; the text's end
// is always the last one.
std::vector<LineBreak> lineBreaks (const DecodedText& text, const std::string& locale);

// Code point indices where a grapheme cluster starts, plus the end.
std::vector<bool> graphemeStarts (const DecodedText& text);

// The word (or run of spaces or punctuation) around a code point index, as
// ICU's word iterator cuts the text: [start, end).
std::pair<std::size_t, std::size_t> wordBoundary (const DecodedText& text, std::size_t offset);

bool isMark (char32_t c);
bool isWhitespace (char32_t c);
bool isLineSeparator (char32_t c); // LF, CR, NEL, LS, PS, VT, FF
bool isControl (char32_t c);

// The process's language as a BCP 47 tag ("en-US").
std::string defaultLanguageTag();

} // namespace gfx::detail
