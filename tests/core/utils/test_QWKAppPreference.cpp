/*
 * Checks integer and text preferences stored under a key within a domain, from which constructor
 * arguments compile up to what a read reports. A read returns a plain value even when it fails, so
 * the tests call getInt or getString first and then ask the same object whether it succeeded.
 * Where a value has to outlive the process state, the test writes it, synchronizes its domain,
 * discards the state and reads through a new object. The remaining tests read back without
 * synchronizing.
 */
#include "core/utils/QWKAppPreference.h"

#include "platform/preferences/PreferenceStore.h"
#include "tests/platform/preferences/ScopedConfigFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace test_QWKAppPreference
{

namespace
{

// A preference is (key, domain). Both are texts underneath, so the swapped
// order must not compile, and neither may two plain strings whose order the
// compiler cannot check.
static_assert (std::is_constructible_v<QWKAppPreference, const char*, QWKPreferenceDomain>);
static_assert (std::is_constructible_v<QWKAppPreference, std::string, QWKPreferenceDomain>);
static_assert (! std::is_constructible_v<QWKAppPreference, QWKPreferenceDomain, const char*>);
static_assert (! std::is_constructible_v<QWKAppPreference, QWKPreferenceDomain, std::string>);
// Wrapping both texts in their own types does not make the swapped order acceptable either.
static_assert (! std::is_constructible_v<QWKAppPreference, QWKPreferenceDomain, QWKPreferenceKey>);
static_assert (! std::is_constructible_v<QWKAppPreference, std::string, std::string>);
static_assert (! std::is_constructible_v<QWKAppPreference, const char*, const char*>);
// An implicit conversion here would let a domain slip into the key's place and defeat the checks
// above.
static_assert (! std::is_convertible_v<QWKPreferenceDomain, QWKPreferenceKey>);
static_assert (! std::is_convertible_v<std::string, QWKPreferenceDomain>);

// Every test gets its own configuration folder and starts like a new process.
class QWKAppPreferenceTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the folder exists before the domains are made and
    // goes away after them.
    ScopedConfigFolder folder;
    const QWKPreferenceDomain shared = makePreferencesAppID ("");
    const QWKPreferenceDomain product = makePreferencesAppID ("0066");
};

TEST_F (QWKAppPreferenceTest, ApplicationIDs)
{
    EXPECT_EQ (shared.text(), "com.ostrel");
    EXPECT_EQ (product.text(), "com.ostrel.0066");
}

TEST_F (QWKAppPreferenceTest, SynchronisedValueIsReadByAFreshObjectAndAFreshProcess)
{
    QWKAppPreference ("uiScale", product).setInt (5);
    QWKAppPreference ("language", product).setString ("Dansk \xC3\xB8");
    // A failed write ends the test here, since the reads below would then say nothing about a
    // fresh process.
    ASSERT_TRUE (synchronizePreferences (product));

    preferences::discardProcessState(); // as a new process would start

    QWKAppPreference scale ("uiScale", product);
    EXPECT_EQ (scale.getInt(), 5);
    EXPECT_TRUE (scale.succeeded());

    QWKAppPreference language ("language", product);
    EXPECT_EQ (language.getString(), "Dansk \xC3\xB8");
    EXPECT_TRUE (language.succeeded());
}

TEST_F (QWKAppPreferenceTest, SettersChainAndSucceed)
{
    QWKAppPreference p ("k", product);
    // Both writes go to the same key: the later one replaces the number and also changes the
    // stored type.
    EXPECT_TRUE (p.setInt (1).setString ("now text").succeeded());
    EXPECT_EQ (p.getString(), "now text");
}

TEST_F (QWKAppPreferenceTest, DomainsAreDisjoint)
{
    QWKAppPreference ("inProduct", product).setInt (1);
    QWKAppPreference ("inShared", shared).setInt (2);
    // Each domain is synchronized by its own call, before the discard.
    synchronizePreferences (product);
    synchronizePreferences (shared);
    preferences::discardProcessState();

    QWKAppPreference a ("inProduct", shared);
    // A missing key reads as 0, just like a stored 0, so only succeeded tells the two apart.
    EXPECT_EQ (a.getInt(), 0);
    EXPECT_FALSE (a.succeeded());

    QWKAppPreference b ("inShared", product);
    EXPECT_EQ (b.getInt(), 0);
    EXPECT_FALSE (b.succeeded());

    QWKAppPreference c ("inShared", shared);
    EXPECT_EQ (c.getInt(), 2);
    EXPECT_TRUE (c.succeeded());
}

TEST_F (QWKAppPreferenceTest, WrongTypeOrMissingKeyFails)
{
    QWKAppPreference text ("text", product);
    text.setString ("12");
    // The text holds digits, yet it is not parsed: a type mismatch gives 0 and a failure.
    EXPECT_EQ (text.getInt(), 0);
    EXPECT_FALSE (text.succeeded());

    QWKAppPreference number ("number", product);
    number.setInt (12);
    EXPECT_EQ (number.getString(), "");
    EXPECT_FALSE (number.succeeded());

    QWKAppPreference missing ("missing", product);
    EXPECT_EQ (missing.getString(), "");
    EXPECT_FALSE (missing.succeeded());

    QWKPreferenceValue value;
    // The type asked for must match the stored one; the same key is refused as an integer and
    // copied as a string.
    EXPECT_FALSE (copyPreferenceValue (product, "text", QWKPreferenceType::integer, value));
    EXPECT_TRUE (copyPreferenceValue (product, "text", QWKPreferenceType::string, value));
    EXPECT_EQ (value.text, "12");
}

// Numbers written by other software (or by hand) may not fit 32 bits: the
// converted value comes back, but not as a success.
TEST_F (QWKAppPreferenceTest, InexactNumbersAreConvertedAndReportedAsFailure)
{
    struct Case
    {
        preferences::Value stored;
        int expected;
        bool exact;
    };
    // Fractions are cut toward zero, so -2.75 gives -2 and not -3, and 5,000,000,000 is clamped to
    // the largest int. A double without a fraction, such as 3.0, still counts as exact.
    const Case cases[] = {
        { preferences::Value (std::int64_t (-7)), -7, true },
        { preferences::Value (3.0), 3, true },
        { preferences::Value (2.75), 2, false },
        { preferences::Value (-2.75), -2, false },
        { preferences::Value (std::int64_t (5'000'000'000)), 2147483647, false },
        { preferences::Value (std::int64_t (-5'000'000'000)), -2147483647 - 1, false },
    };

    for (const auto& c : cases)
    {
        preferences::setValue (product.text(), "n", c.stored);
        QWKAppPreference p ("n", product);
        EXPECT_EQ (p.getInt(), c.expected);
        EXPECT_EQ (p.succeeded(), c.exact) << c.expected;
    }
}

// The text is handed over through an 8,192-byte buffer, zero included.
TEST_F (QWKAppPreferenceTest, GetStringReportsATextThatDoesNotFit)
{
    QWKAppPreference p ("long", product);

    // One byte is left for the zero: 8,191 characters fill the buffer exactly.
    const std::string fits (QWKAppPreference::maxStringBytes - 1, 'x');
    p.setString (fits);
    EXPECT_EQ (p.getString(), fits);
    EXPECT_TRUE (p.succeeded());

    // One character more yields an empty string, not a shortened one, and the flag of the same
    // object turns to false.
    p.setString (fits + "y");
    EXPECT_EQ (p.getString(), "");
    EXPECT_FALSE (p.succeeded());

    // The explicit length of 8 keeps the embedded zero and the text behind it; the read stops at
    // that zero and still succeeds.
    p.setString (std::string ("cut\0here", 8));
    EXPECT_EQ (p.getString(), "cut");
    EXPECT_TRUE (p.succeeded());
}

} // namespace

} // namespace test_QWKAppPreference
