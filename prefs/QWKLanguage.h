#pragma once

// The interface languages.
//
// A language is stored in the user preferences by its name and picks its
// texts by its tag. Numbers outside the list have an empty name and tag.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace QWKLanguage
{

enum Language : std::int32_t
{
    english = 0,
    korean = 1,
    japanese = 2,
    portuguese = 3,
    french = 4,
    italian = 5,
    spanish = 6,
    arabic = 7,
    chineseSimplified = 8,
    chineseTraditional = 9,
    asemic = 10,
    hebrew = 11,
    none = 12 // no language chosen: follow the system
};

inline constexpr int numLanguages = 13;

// The order in which a stored name is matched against the languages (and
// in which the language menu lists them).
inline constexpr std::array<Language, numLanguages> displayOrder {
    english, spanish,           portuguese,         french, italian, korean, japanese, arabic,
    hebrew,  chineseSimplified, chineseTraditional, asemic, none
};

// "English", "Korean", ..., "ChineseSimplified", ..., "None"; empty for a
// number outside the list.
std::string languageName (Language language);

// "en", "ko", "ja", "pt", "fr", "it", "es", "ar", "zh-Hans", "zh-Hant",
// "zxx" (no linguistic content), "he", "none"; empty for a number outside
// the list.
std::string languageTag (Language language);

// The language whose name is exactly the text (letter case included), in
// display order; none for any other text.
Language languageFromName (std::string_view name);

} // namespace QWKLanguage
