/*
 * Runs QWKUserPrefs against real domain files and compares what its entries report with what lies
 * on disk afterwards. A test puts values into the store first and then constructs the preferences,
 * because construction is what reads the store, fills in missing keys and repairs invalid values.
 * Settings are split between a maker's domain, shared by the products, and a domain for each
 * product. Tables of cases use a new folder for each case, so that nothing written for one is
 * found by the next.
 */
#include "prefs/QWKUserPrefs.h"

#include "platform/preferences/PreferenceStore.h"
#include "tests/platform/preferences/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>

namespace
{

using json = nlohmann::json;
using Prefs = juce::QWKUserPrefs::Prefs;
using juce::QWKUserPrefs;

// Each test starts with an empty store in a folder of its own. The domain
// files are read back as JSON, independently of the code under test.
class UserPrefsTest : public ::testing::Test
{
protected:
    static constexpr const char* maker = "com.ostrel";
    // The maker's domain followed by the product number, so it matches only preferences
    // constructed with "0066"; those for "0067" write to another domain.
    static constexpr const char* product = "com.ostrel.0066";

    // What a new process would find on disk.
    json onDisk (const std::string& domain) const
    {
        // Reads the file itself, not the store's view of it, so a value that was set but not yet
        // written does not show up. A domain without a file counts as an empty object, which lets
        // callers ask for a key without a special case; a file that is not valid JSON makes the
        // parser throw and the test fail.
        std::ifstream in (preferences::domainFile (domain));
        if (! in) return json::object();
        return json::parse (in);
    }

    // Values put into the store as another process (or an older version)
    // would have left them.
    void store (const std::string& domain, const std::string& key, const preferences::Value& v)
    {
        preferences::setValue (domain, key, v);
        // The value has to be in the file before the process state is dropped, since the
        // preferences constructed next are meant to find it there. A failed assertion returns from
        // this helper only, not from the test that called it.
        ASSERT_TRUE (preferences::synchronize (domain));
        preferences::discardProcessState();
    }

    // Belongs to the fixture, which GoogleTest constructs anew for each test, so it is in place
    // before the test body runs and goes after it.
    ScopedConfigFolder folder;
};

TEST_F (UserPrefsTest, AnEmptyStoreGetsEveryKeyWithItsDefault)
{
    QWKUserPrefs prefs ("0066");

    // Compares whole documents, so an unexpected extra key fails as well as a missing one. No
    // entry has been read or set yet: the constructor alone must have written the defaults. The
    // language is stored by name, the other settings as integers.
    EXPECT_EQ (onDisk (maker), json::parse (R"({
        "DarkMode": 2, "Metering": 1, "DoubleClickKeyEntry": 0, "Scrolling": 1, "Tooltips": 1,
        "Language": "None", "HoverMarkers": 1, "Granularity": 0, "GPUAcceleration": 1 })"));
    EXPECT_EQ (onDisk (product), json::parse (R"({ "AlwaysOpenAdvPane": 0, "UIScale": 100 })"));

    EXPECT_EQ (prefs.darkMode.get(), QWKUserPrefs::DarkMode::automatic);
    EXPECT_EQ (prefs.language.get(), QWKLanguage::none);
    EXPECT_EQ (prefs.uiScale.get(), 100);
    EXPECT_EQ (prefs.gpuAcceleration.get(), QWKUserPrefs::GPUAcceleration::enabled);
    // The scope is the product's even though this entry can also take its value from the maker's
    // domain.
    EXPECT_EQ (prefs.alwaysOpenAdvPane.getScope(), QWKUserPrefs::PrefScope::product);
    EXPECT_EQ (prefs.uiScale.getScope(), QWKUserPrefs::PrefScope::product);
    EXPECT_EQ (prefs.metering.getScope(), QWKUserPrefs::PrefScope::maker);
}

// Every identifier leads to its entry, with the entry's key and label.
TEST_F (UserPrefsTest, EntriesByIdentifier)
{
    const QWKUserPrefs prefs ("0066");

    struct Row
    {
        Prefs id;
        const char* key;
        const char* label;
        const char* current;
    };
    // The store is empty, so the last column holds the labels of the defaults: dark mode 2 gives
    // "Auto", and key entry 0 gives "Single-Click".
    const Row rows[] = {
        { Prefs::AlwaysOpenAdvPane, "AlwaysOpenAdvPane", "Always Open Advanced Pane", "Disabled" },
        { Prefs::DarkMode, "DarkMode", "Dark Mode", "Auto" },
        { Prefs::Metering, "Metering", "Enable Metering", "Enabled" },
        { Prefs::DoubleClickKeyEntry, "DoubleClickKeyEntry", "Keyboard Focus", "Single-Click" },
        { Prefs::Scrolling, "Scrolling", "Enable Scroll Input", "Enabled" },
        { Prefs::Tooltips, "Tooltips", "Enable Tooltips", "Enabled" },
        { Prefs::UIScale, "UIScale", "Window Size", "Standard (1.0x)" },
        { Prefs::Language, "Language", "Language", "None" },
        { Prefs::HoverMarkers, "HoverMarkers", "Enable Hover Markers", "Enabled" },
        { Prefs::Granularity, "Granularity", "Control Granularity", "Standard" },
        { Prefs::GPUAcceleration, "GPUAcceleration", "GPU Acceleration", "Enabled" },
    };

    // An entry added to the class without a row here fails this check.
    EXPECT_EQ (prefs.getEntries().size(), std::size (rows));
    for (const auto& r : rows)
    {
        const auto& e = prefs.entry (r.id);
        EXPECT_EQ (e.key(), r.key);
        EXPECT_EQ (e.label(), r.label) << r.key;
        EXPECT_EQ (e.currentOptionLabel(), r.current) << r.key;
    }
}

// A stored value is kept when valid; otherwise it reads as the default and
// the default replaces it in the store. A value of the wrong type counts as
// missing.
TEST_F (UserPrefsTest, InvalidStoredValuesAreRepairedInPlace)
{
    struct Case
    {
        Prefs id;
        const char* key;
        preferences::Value stored;
        int expectedNumber;
        json expectedOnDisk;
    };
    // Each row gives the stored value, the number it must read as and the JSON it must leave
    // behind. 4294967297 is 2^32 + 1: cut to 32 bits it would be 1, a valid dark mode, so the
    // expected 2 shows that it is rejected at its full width. The text "1" is of the wrong type
    // for dark mode and the number 3 is of the wrong type for the language, so both give the
    // default.
    const Case cases[] = {
        { Prefs::DarkMode, "DarkMode", preferences::Value (5), 2, 2 },
        { Prefs::DarkMode, "DarkMode", preferences::Value (1), 1, 1 },
        { Prefs::DarkMode, "DarkMode", preferences::Value (0), 0, 0 },
        { Prefs::DarkMode, "DarkMode", preferences::Value ("1"), 2, 2 },
        // Not an integer: read as 1, and rewritten as the integer it reads as.
        { Prefs::DarkMode, "DarkMode", preferences::Value (1.5), 1, 1 },
        { Prefs::DarkMode, "DarkMode", preferences::Value (std::int64_t (4'294'967'297)), 2, 2 },
        { Prefs::Tooltips, "Tooltips", preferences::Value (-1), 1, 1 },
        { Prefs::Tooltips, "Tooltips", preferences::Value (0), 0, 0 },
        { Prefs::Metering, "Metering", preferences::Value (0), 0, 0 },
        { Prefs::Scrolling, "Scrolling", preferences::Value (2), 1, 1 },
        { Prefs::HoverMarkers, "HoverMarkers", preferences::Value (0), 0, 0 },
        { Prefs::DoubleClickKeyEntry, "DoubleClickKeyEntry", preferences::Value (1), 1, 1 },
        { Prefs::DoubleClickKeyEntry, "DoubleClickKeyEntry", preferences::Value (-2), 0, 0 },
        { Prefs::Granularity, "Granularity", preferences::Value (1), 1, 1 },
        { Prefs::Granularity, "Granularity", preferences::Value (2), 0, 0 },
        { Prefs::GPUAcceleration, "GPUAcceleration", preferences::Value (0), 0, 0 },
        { Prefs::GPUAcceleration, "GPUAcceleration", preferences::Value (7), 1, 1 },
        { Prefs::Language, "Language", preferences::Value ("Korean"), QWKLanguage::korean, "Korean" },
        { Prefs::Language, "Language", preferences::Value ("ChineseSimplified"), QWKLanguage::chineseSimplified,
          "ChineseSimplified" },
        { Prefs::Language, "Language", preferences::Value ("korean"), QWKLanguage::none, "None" },
        { Prefs::Language, "Language", preferences::Value ("Klingon"), QWKLanguage::none, "None" },
        { Prefs::Language, "Language", preferences::Value (3), QWKLanguage::none, "None" },
        { Prefs::UIScale, "UIScale", preferences::Value (95), 95, 95 },
        { Prefs::UIScale, "UIScale", preferences::Value (127), 127, 127 },
    };

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE ("case " + std::to_string (i));
        ScopedConfigFolder caseFolder;
        // The window size is the only setting in this table kept in the product's domain; the
        // advanced pane, the other one there, has tests of its own.
        const std::string domain = c.id == Prefs::UIScale ? product : maker;
        store (domain, c.key, c.stored);

        const QWKUserPrefs prefs ("0066");

        // For a language this is its number while the file holds its name: "Korean" reads as 1.
        EXPECT_EQ (prefs.entry (c.id).currentNumber(), c.expectedNumber);
        EXPECT_EQ (onDisk (domain)[c.key], c.expectedOnDisk);
    }
}

// A window size the editor cannot take reads as 100 and is rewritten; the
// sizes its constraints accept are kept.
TEST_F (UserPrefsTest, WindowSizeOutsideTheEditorsRangeFallsBackTo100)
{
    struct Case
    {
        preferences::Value stored;
        int expected;
    };
    // Both bounds are accepted, 80 and 800, and their neighbours 79 and 801 are not. 2^40 and
    // 1.0e300 do not fit an int and must still end as 100, not as some converted remainder. "140"
    // would be a valid size as a number, but as text it counts as missing.
    const Case cases[] = {
        { preferences::Value (0), 100 },
        { preferences::Value (-120), 100 },
        { preferences::Value (79), 100 },
        { preferences::Value (80), 80 },
        { preferences::Value (200), 200 },
        { preferences::Value (800), 800 },
        { preferences::Value (801), 100 },
        { preferences::Value (2147483647), 100 },
        { preferences::Value (std::int64_t (1) << 40), 100 },
        { preferences::Value (1.0e300), 100 },
        { preferences::Value ("140"), 100 },
    };

    for (const auto& c : cases)
    {
        ScopedConfigFolder caseFolder;
        store (product, "UIScale", c.stored);

        const QWKUserPrefs prefs ("0066");

        EXPECT_EQ (prefs.uiScale.get(), c.expected) << "case expecting " << c.expected;
        EXPECT_EQ (onDisk (product)["UIScale"], c.expected);
    }
}

TEST_F (UserPrefsTest, WindowSizeLabels)
{
    const QWKUserPrefs prefs ("0066");

    // The multiplier is the size in tenths, halves away from zero.
    struct Case
    {
        int percent;
        const char* label;
    };
    // Only the exact sizes 80, 100, 120, 140 and 200 have names: 95 also rounds to 1.0x but stays
    // "Custom". 125 is 12.5 tenths, which becomes 13 and so 1.3x; 94 is 9.4 tenths, which becomes
    // 9; -15 is -1.5 tenths, which becomes -2. The largest int gives 214748365 tenths, so the
    // rounding must not overflow. Labels are given for sizes outside 80 to 800 too.
    const Case cases[] = {
        { 80, "Small (0.8x)" },    { 100, "Standard (1.0x)" },
        { 120, "Large (1.2x)" },   { 140, "Extra Large (1.4x)" },
        { 200, "XXL (2.0x)" },     { 95, "Custom (1.0x)" },
        { 94, "Custom (0.9x)" },   { 150, "Custom (1.5x)" },
        { 125, "Custom (1.3x)" },  { 127, "Custom (1.3x)" },
        { 104, "Custom (1.0x)" },  { 105, "Custom (1.1x)" },
        { 800, "Custom (8.0x)" },  { 0, "Custom (0.0x)" },
        { -15, "Custom (-0.2x)" }, { 2147483647, "Custom (21474836.5x)" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (prefs.uiScale.optionLabel (c.percent), c.label);
        // The same entry reached by identifier and plain number must give the same label as the
        // typed one.
        EXPECT_EQ (prefs.entry (Prefs::UIScale).optionLabelOfNumber (c.percent), c.label);
    }
}

TEST_F (UserPrefsTest, OptionLabels)
{
    const QWKUserPrefs prefs ("0066");
    using Q = QWKUserPrefs;

    EXPECT_EQ (prefs.darkMode.optionLabel (Q::DarkMode::off), "Off");
    EXPECT_EQ (prefs.darkMode.optionLabel (Q::DarkMode::on), "On");
    EXPECT_EQ (prefs.darkMode.optionLabel (Q::DarkMode::automatic), "Auto");
    EXPECT_EQ (prefs.doubleClickKeyEntry.optionLabel (Q::DoubleClickKeyEntry::doubleClick), "Double-Click");
    EXPECT_EQ (prefs.granularity.optionLabel (Q::Granularity::coarse), "Coarse");
    EXPECT_EQ (prefs.gpuAcceleration.optionLabel (Q::GPUAcceleration::reduced), "Reduced");
    EXPECT_EQ (prefs.hoverMarkers.optionLabel (Q::HoverMarkers::disabled), "Disabled");
    // The label of a language is the name under which it is stored.
    EXPECT_EQ (prefs.language.optionLabel (QWKLanguage::chineseTraditional), "ChineseTraditional");
    // Dark mode has the options 0 to 2; a number beyond them gives an empty label.
    EXPECT_EQ (prefs.entry (Prefs::DarkMode).optionLabelOfNumber (3), "");
}

// The advanced-pane setting once lived in the maker's domain: missing from
// the product's, a valid value there is used without being copied; an
// invalid one is repaired into the product's domain, not the maker's.
TEST_F (UserPrefsTest, AdvancedPaneFallsBackToTheMakersDomain)
{
    struct Case
    {
        std::optional<int> inMaker;
        int expected;
        json productOnDisk; // null: no key
        json makerOnDisk;
    };
    // With 4 in the maker's domain, the entry reads as 0, the product's domain receives that 0 and
    // the maker's keeps its 4. With no value in either domain, the default 0 goes into the
    // product's alone.
    const Case cases[] = {
        { 1, 1, nullptr, 1 },
        { 0, 0, nullptr, 0 },
        { 4, 0, 0, 4 },
        { std::nullopt, 0, 0, nullptr },
    };

    for (const auto& c : cases)
    {
        ScopedConfigFolder caseFolder;
        if (c.inMaker) store (maker, "AlwaysOpenAdvPane", *c.inMaker);

        const QWKUserPrefs prefs ("0066");

        EXPECT_EQ (int (prefs.alwaysOpenAdvPane.get()), c.expected);
        const auto p = onDisk (product);
        const auto m = onDisk (maker);
        // The key is looked up only once it is known to be there, because indexing a const JSON
        // object with a missing key is undefined in nlohmann::json. A missing key becomes JSON
        // null, which equals the nullptr in the table.
        EXPECT_EQ (p.contains ("AlwaysOpenAdvPane") ? p["AlwaysOpenAdvPane"] : json(), c.productOnDisk);
        EXPECT_EQ (m.contains ("AlwaysOpenAdvPane") ? m["AlwaysOpenAdvPane"] : json(), c.makerOnDisk);
    }
}

// The product's own value wins over the maker's, and the window size never
// falls back.
TEST_F (UserPrefsTest, ProductDomainComesFirst)
{
    store (product, "AlwaysOpenAdvPane", 0);
    store (maker, "AlwaysOpenAdvPane", 1);
    // A valid size, so reading 100 below can only mean that the maker's domain was not consulted
    // for it.
    store (maker, "UIScale", 140);

    const QWKUserPrefs prefs ("0066");

    EXPECT_EQ (prefs.alwaysOpenAdvPane.get(), QWKUserPrefs::AlwaysOpenAdvPane::disabled);
    EXPECT_EQ (prefs.uiScale.get(), 100);
}

TEST_F (UserPrefsTest, SetWritesAtOnceIntoTheEntrysDomain)
{
    QWKUserPrefs prefs ("0067");

    // Nothing here synchronizes the store after the three calls, so the file checks below pass
    // only if set itself writes through to disk.
    prefs.language.set (QWKLanguage::korean);
    prefs.uiScale.set (140);
    prefs.darkMode.set (QWKUserPrefs::DarkMode::on);

    EXPECT_EQ (prefs.language.get(), QWKLanguage::korean);
    EXPECT_EQ (onDisk (maker)["Language"], "Korean");
    EXPECT_EQ (onDisk (maker)["DarkMode"], 1);
    EXPECT_EQ (onDisk ("com.ostrel.0067")["UIScale"], 140);
    EXPECT_FALSE (onDisk (maker).contains ("UIScale"));

    // Another product shares the maker's settings, not the window size.
    preferences::discardProcessState();
    // Constructed after the process state was dropped, so the language and dark mode it reports
    // come from the maker's file. Its own domain holds no window size yet, hence 100 rather than
    // the 140 set for "0067".
    const QWKUserPrefs other ("0066");
    EXPECT_EQ (other.language.get(), QWKLanguage::korean);
    EXPECT_EQ (other.darkMode.get(), QWKUserPrefs::DarkMode::on);
    EXPECT_EQ (other.uiScale.get(), 100);
}

// The number completes the name of the product's domain, so without one there is no product to
// keep settings for, and the constructor throws.
TEST_F (UserPrefsTest, AnEmptyProductNumberIsRefused) { EXPECT_THROW (QWKUserPrefs (""), std::invalid_argument); }

} // namespace
