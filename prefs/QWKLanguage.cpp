#include "prefs/QWKLanguage.h"

#include "params/ParameterText.h"

namespace QWKLanguage
{
namespace
{

// Indexed by Language. The tags live with the parameter texts, whose
// localized choice labels are keyed by them.
constexpr std::array<const char*, numLanguages> names {
    "English", "Korean",  "Japanese", "Portuguese",        "French",
    "Italian", "Spanish", "Arabic",   "ChineseSimplified", "ChineseTraditional",
    "Asemic",  "Hebrew",  "None",
};

bool isListed (Language language)
{
    const auto i = static_cast<std::int32_t> (language);
    return i >= 0 && i < numLanguages;
}

} // namespace

std::string languageName (Language language) { return isListed (language) ? names[std::size_t (language)] : ""; }

std::string languageTag (Language language) { return ::languageTag (static_cast<int> (language)); }

Language languageFromName (std::string_view name)
{
    for (const auto language : displayOrder)
        if (name == names[std::size_t (language)]) return language;
    return none;
}

} // namespace QWKLanguage
