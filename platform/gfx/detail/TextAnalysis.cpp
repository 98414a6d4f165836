/*
 * Puts questions about a text to ICU through the UTF-16 copy in DecodedText, and turns the unit
 * offsets it answers with back into code points. The two run functions decode raw UTF-8
 * themselves, call the per-code-point function for levels or scripts, and merge equal neighbours
 * into runs that end at byte offsets. Small handles close the ICU objects on each return path.
 * When ICU fails, the bidi functions report false, while the break functions fall back to a
 * coarser answer that callers can use unchanged.
 */
#include "platform/gfx/detail/TextAnalysis.h"

#include "platform/gfx/Typeface.h"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>

namespace gfx::detail
{

namespace
{

// ubidi_open returns null when it cannot allocate, so b has to be tested before use; ubidi_close
// accepts null.
struct BiDiHandle
{
    UBiDi* b = ubidi_open();
    ~BiDiHandle() { ubidi_close (b); }
};

// The iterator reads the caller's UTF-16 buffer instead of a copy, so the string must outlive the
// handle and stay unchanged. A failed open leaves it null, which callers must test. Copying is
// deleted because two handles would close one iterator twice.
struct BreakHandle
{
    UBreakIterator* it = nullptr;
    BreakHandle (UBreakIteratorType type, const char* locale, const std::u16string& text)
    {
        UErrorCode error = U_ZERO_ERROR;
        it = ubrk_open (type, locale, reinterpret_cast<const UChar*> (text.data()), static_cast<int32_t> (text.size()),
                        &error);
        if (U_FAILURE (error)) it = nullptr;
    }
    ~BreakHandle()
    {
        if (it != nullptr) ubrk_close (it);
    }
    BreakHandle (const BreakHandle&) = delete;
    BreakHandle& operator= (const BreakHandle&) = delete;
};

// The two detecting values are picked out before the clamp, which would otherwise turn both into
// the highest explicit level.
UBiDiLevel icuParagraphLevel (std::uint8_t level)
{
    if (level == 254) return UBIDI_DEFAULT_LTR;
    if (level == 255) return UBIDI_DEFAULT_RTL;
    return static_cast<UBiDiLevel> (std::min<int> (level, UBIDI_MAX_EXPLICIT_LEVEL));
}

bool setParagraph (UBiDi* b, const DecodedText& text, std::uint8_t level)
{
    UErrorCode error = U_ZERO_ERROR;
    ubidi_setPara (b, reinterpret_cast<const UChar*> (text.utf16.data()), static_cast<int32_t> (text.utf16.size()),
                   icuParagraphLevel (level), nullptr, &error);
    return U_SUCCESS (error);
}

// A four-letter short name such as "Latn" becomes the tag letter by letter; anything else becomes
// Zyyy, the tag for common characters.
std::uint32_t scriptTag (UScriptCode code)
{
    const char* name = uscript_getShortName (code);
    return name != nullptr && std::char_traits<char>::length (name) == 4
               ? fourCharTag (name[0], name[1], name[2], name[3])
               : fourCharTag ('Z', 'y', 'y', 'y');
}

bool isCommonScript (UScriptCode s)
{
    return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_INVALID_CODE;
}

} // namespace

bool bidiLevels (const DecodedText& text, std::uint8_t level, std::vector<std::uint8_t>& levels)
{
    // Filled before ICU is asked, so a false return still leaves one level per code point. The low
    // bit is the direction: 254 gives 0 and 255 gives 1.
    levels.assign (text.size(), level & 1);
    if (text.size() == 0) return true;
    BiDiHandle bidi;
    if (bidi.b == nullptr || ! setParagraph (bidi.b, text, level)) return false;
    UErrorCode error = U_ZERO_ERROR;
    const UBiDiLevel* all = ubidi_getLevels (bidi.b, &error);
    if (U_FAILURE (error) || all == nullptr) return false;
    // ICU gives a level to each UTF-16 unit, and a code point takes the one of its first unit. A
    // surrogate pair in units 1 and 2 reads all[1].
    for (std::size_t i = 0; i < text.size(); ++i)
        levels[i] = all[text.utf16OfCodePoint[i]];
    return true;
}

bool bidiRuns (const char* utf8, std::size_t bytes, std::uint8_t level,
               std::vector<std::pair<std::size_t, std::uint8_t>>& runs)
{
    runs.clear();
    DecodedText text;
    text.decode (utf8, bytes);
    std::vector<std::uint8_t> levels;
    if (! bidiLevels (text, level, levels)) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Index i + 1 is valid for the last code point too, because the table ends with the byte
        // count. Levels 0, 0, 1 on code points of 1, 1 and 2 bytes give the runs (2, 0) and (4,
        // 1).
        const std::size_t end = text.byteOfCodePoint[i + 1];
        if (! runs.empty() && runs.back().second == levels[i])
            runs.back().first = end;
        else
            runs.emplace_back (end, levels[i]);
    }
    return true;
}

std::vector<int> visualOrder (const std::vector<std::uint8_t>& levels)
{
    std::vector<int> order (levels.size());
    if (levels.empty()) return order;
    std::vector<UBiDiLevel> l (levels.begin(), levels.end());
    // Levels 0, 1, 1, 0 give the order 0, 2, 1, 3: the right-to-left pair swaps and its neighbours
    // stay.
    ubidi_reorderVisual (l.data(), static_cast<int32_t> (l.size()), order.data());
    return order;
}

std::vector<std::uint32_t> resolvedScripts (const DecodedText& text, std::uint32_t defaultScript)
{
    // Each run takes the first real script in it; common characters before
    // it take it too, those after a change stay with the run they follow.
    std::vector<UScriptCode> codes (text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        UErrorCode error = U_ZERO_ERROR;
        codes[i] = uscript_getScript (static_cast<UChar32> (text.codePoints[i]), &error);
        if (U_FAILURE (error)) codes[i] = USCRIPT_COMMON;
    }
    std::vector<std::uint32_t> tags (text.size(), defaultScript);
    std::size_t runStart = 0;
    // Stays common until a real script turns up, so leading digits or spaces do not start a run of
    // their own.
    UScriptCode runScript = USCRIPT_COMMON;
    auto close = [&] (std::size_t end) {
        const std::uint32_t tag = isCommonScript (runScript) ? defaultScript : scriptTag (runScript);
        for (std::size_t k = runStart; k < end; ++k)
            tags[k] = tag;
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const UScriptCode s = codes[i];
        if (isCommonScript (s)) continue;
        if (isCommonScript (runScript))
            runScript = s;
        else if (s != runScript)
        {
            close (i);
            runStart = i;
            runScript = s;
        }
    }
    // The last run has no script change to close it. A text of common characters alone is closed
    // here as one run with defaultScript.
    close (text.size());
    return tags;
}

void scriptRuns (const char* utf8, std::size_t bytes, std::uint32_t defaultScript,
                 std::vector<std::pair<std::size_t, std::uint32_t>>& runs)
{
    runs.clear();
    DecodedText text;
    text.decode (utf8, bytes);
    const auto tags = resolvedScripts (text, defaultScript);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const std::size_t end = text.byteOfCodePoint[i + 1];
        if (! runs.empty() && runs.back().second == tags[i])
            runs.back().first = end;
        else
            runs.emplace_back (end, tags[i]);
    }
}

std::vector<LineBreak> lineBreaks (const DecodedText& text, const std::string& locale)
{
    std::vector<LineBreak> result;
    if (text.size() == 0) return result;
    BreakHandle breaks (UBRK_LINE, locale.c_str(), text.utf16);
    // Without an iterator the text's end is the one place to break.
    if (breaks.it == nullptr)
    {
        result.push_back ({ text.size(), false });
        return result;
    }
    // Starting after offset 0 leaves out the boundary at the text's start.
    for (int32_t b = ubrk_following (breaks.it, 0); b != UBRK_DONE; b = ubrk_next (breaks.it))
    {
        const int32_t status = ubrk_getRuleStatus (breaks.it);
        const std::size_t cp = text.codePointOfUtf16 (static_cast<std::size_t> (b));
        // Both ICU's status and a separator just before the position are required. "a\nb" gives a
        // hard break at 2 and a soft one at 3.
        const bool hard = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT && cp > 0
                          && isLineSeparator (text.codePoints[cp - 1]);
        result.push_back ({ cp, hard });
    }
    if (result.empty() || result.back().position != text.size()) result.push_back ({ text.size(), false });
    return result;
}

std::vector<bool> graphemeStarts (const DecodedText& text)
{
    std::vector<bool> starts (text.size() + 1, false);
    starts[text.size()] = true;
    if (text.size() == 0) return starts;
    BreakHandle breaks (UBRK_CHARACTER, "", text.utf16);
    // Without an iterator each code point counts as its own grapheme.
    if (breaks.it == nullptr)
    {
        std::fill (starts.begin(), starts.end(), true);
        return starts;
    }
    for (int32_t b = ubrk_first (breaks.it); b != UBRK_DONE; b = ubrk_next (breaks.it))
        starts[text.codePointOfUtf16 (static_cast<std::size_t> (b))] = true;
    return starts;
}

std::pair<std::size_t, std::size_t> wordBoundary (const DecodedText& text, std::size_t offset)
{
    const std::size_t n = text.size();
    offset = std::min (offset, n);
    if (n == 0) return { 0, 0 };
    BreakHandle words (UBRK_WORD, "", text.utf16);
    if (words.it == nullptr) return { offset, offset };
    const auto u = static_cast<int32_t> (text.utf16OfCodePoint[offset]);
    // ubrk_following looks strictly after u, so at the text's end u itself is the end.
    const int32_t end = offset >= n ? u : ubrk_following (words.it, u);
    // A boundary at u starts the word there, except at the text's end, which belongs to the word
    // before it. In "ab cd", offsets 3 and 5 both give [3, 5), and offset 1 gives [0, 2).
    const int32_t start = ubrk_isBoundary (words.it, u) && offset < n ? u : ubrk_preceding (words.it, u);
    // UBRK_DONE is negative, so it is replaced before the cast to an unsigned index.
    const auto cpStart = start == UBRK_DONE ? 0 : text.codePointOfUtf16 (static_cast<std::size_t> (start));
    const auto cpEnd = end == UBRK_DONE ? n : text.codePointOfUtf16 (static_cast<std::size_t> (end));
    return { cpStart, std::max (cpStart, cpEnd) };
}

bool isMark (char32_t c) { return (U_GET_GC_MASK (static_cast<UChar32> (c)) & U_GC_M_MASK) != 0; }

bool isWhitespace (char32_t c) { return u_isUWhiteSpace (static_cast<UChar32> (c)) != 0; }

bool isLineSeparator (char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Covers general category Cc alone; format characters such as U+200D are not controls here.
bool isControl (char32_t c) { return u_charType (static_cast<UChar32> (c)) == U_CONTROL_CHAR; }

std::string defaultLanguageTag()
{
    char tag[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode error = U_ZERO_ERROR;
    uloc_toLanguageTag (uloc_getDefault(), tag, sizeof (tag), false, &error);
    if (U_FAILURE (error) || tag[0] == '\0') return "en";
    return tag;
}

} // namespace gfx::detail
