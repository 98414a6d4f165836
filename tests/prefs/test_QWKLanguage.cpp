/*
 * Checks the lookups between a language's number, its stored name and its tag, and the order in
 * which the languages are displayed. The table drives both directions: number to name and tag,
 * then name back to number. The other tests cover text that matches no name and the completeness
 * of the display order.
 */
#include "prefs/QWKLanguage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// Every language with its stored name and its tag (the tags are the BCP 47
// tags of the languages, "zxx" for no linguistic content).
TEST (QWKLanguage, NamesAndTags)
{
    struct Row
    {
        int number;
        const char* name;
        const char* tag;
    };
    const Row rows[] = {
        { 0, "English", "en" },
        { 1, "Korean", "ko" },
        { 2, "Japanese", "ja" },
        { 3, "Portuguese", "pt" },
        { 4, "French", "fr" },
        { 5, "Italian", "it" },
        { 6, "Spanish", "es" },
        { 7, "Arabic", "ar" },
        { 8, "ChineseSimplified", "zh-Hans" },
        { 9, "ChineseTraditional", "zh-Hant" },
        { 10, "Asemic", "zxx" },
        { 11, "Hebrew", "he" },
        { 12, "None", "none" },
        { 13, "", "" },
        { -1, "", "" },
        { 1000, "", "" },
    };

    for (const auto& r : rows)
    {
        // Numbers 13, -1 and 1000 stand for no language, and both lookups must answer them with
        // empty text.
        const auto language = static_cast<QWKLanguage::Language> (r.number);
        EXPECT_EQ (QWKLanguage::languageName (language), r.name) << r.number;
        EXPECT_EQ (QWKLanguage::languageTag (language), r.tag) << r.number;
        if (*r.name != '\0')
        {
            // Skipped for the nameless rows: empty text reads as none, which is 12, so row 13
            // could not lead back to itself.
            EXPECT_EQ (QWKLanguage::languageFromName (r.name), language);
        }
    }
}

TEST (QWKLanguage, OnlyAnExactNameMatches)
{
    for (const char* text : { "english", "ENGLISH", " English", "English ", "Chinese", "", "none", "en" })
        EXPECT_EQ (QWKLanguage::languageFromName (text), QWKLanguage::none) << '"' << text << '"';
}

TEST (QWKLanguage, DisplayOrderListsEveryLanguageOnce)
{
    const std::set<int> seen (QWKLanguage::displayOrder.begin(), QWKLanguage::displayOrder.end());
    // As many distinct numbers as there are languages, with least 0 and greatest numLanguages - 1,
    // leave no gap in between.
    EXPECT_EQ (seen.size(), std::size_t (QWKLanguage::numLanguages));
    EXPECT_EQ (*seen.begin(), 0);
    EXPECT_EQ (*seen.rbegin(), QWKLanguage::numLanguages - 1);
}

} // namespace
