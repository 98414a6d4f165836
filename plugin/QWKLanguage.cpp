/*
 * Looks up a language's name and tag in one table whose rows must follow the order of the enum's
 * values, and finds a language again by its name.
 */
#include "plugin/QWKLanguage.h"

namespace QWKLanguage
{
namespace
{

struct LanguageTexts
{
    const char* name;
    const char* tag;
};

// Indexed by Language.
constexpr std::array<LanguageTexts, numLanguages> texts { {
    { "English", "en" },
    { "Korean", "ko" },
    { "Japanese", "ja" },
    { "Portuguese", "pt" },
    { "French", "fr" },
    { "Italian", "it" },
    { "Spanish", "es" },
    { "Arabic", "ar" },
    { "ChineseSimplified", "zh-Hans" },
    { "ChineseTraditional", "zh-Hant" },
    { "Asemic", "zxx" },
    { "Hebrew", "he" },
    { "None", "none" },
} };

const LanguageTexts* textsOf (Language language)
{
    // A Language can carry a number outside the enum, so both ends are checked: -1 gives nullptr,
    // which the callers turn into an empty string.
    const auto i = static_cast<std::int32_t> (language);
    return i >= 0 && i < numLanguages ? &texts[std::size_t (i)] : nullptr;
}

} // namespace

std::string languageName (Language language)
{
    const auto* t = textsOf (language);
    return t != nullptr ? t->name : "";
}

std::string languageTag (Language language)
{
    const auto* t = textsOf (language);
    return t != nullptr ? t->tag : "";
}

Language languageFromName (std::string_view name)
{
    // The match is exact and case-sensitive, so "korean" finds nothing and gives none.
    for (const auto language : displayOrder)
        if (name == texts[std::size_t (language)].name) return language;
    return none;
}

} // namespace QWKLanguage
