#include "core/utils/MRVChecked.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{

// Reading an invalid value must fail loudly with the one fixed message,
// whether it was never set or was reset after being set.
void expectNotValid (const MRVChecked<float>& checked)
{
    EXPECT_FALSE (checked.isValid());
    EXPECT_FALSE ((bool) checked);
    try
    {
        (void) checked.value();
        ADD_FAILURE() << "reading an invalid value did not throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "MRVChecked: value not valid");
    }
}

TEST (MRVChecked, ValidOnlyBetweenSettingAndReset)
{
    MRVChecked<float> checked;
    expectNotValid (checked);
    EXPECT_EQ (checked.valueOr (7.0f), 7.0f);

    checked = 0.0f; // zero is a value like any other
    EXPECT_TRUE (checked.isValid());
    EXPECT_EQ (checked.value(), 0.0f);
    EXPECT_EQ (checked.valueOr (7.0f), 0.0f);

    checked.set (-96.0f);
    EXPECT_EQ (checked.value(), -96.0f);

    checked.reset();
    expectNotValid (checked);

    const MRVChecked<float> constructed (2.5f);
    EXPECT_EQ (constructed.value(), 2.5f);
}

// Invalid ones are equal whatever they once held; a valid one never equals
// an invalid one, even when the invalid one still stores the same value.
TEST (MRVChecked, EqualityLooksAtValuesOnlyWhenValid)
{
    MRVChecked<int> a, b;
    EXPECT_EQ (a, b);
    a = 3;
    EXPECT_NE (a, b);
    b = 3;
    EXPECT_EQ (a, b);
    b = 4;
    EXPECT_NE (a, b);
    a.reset();
    b.reset();
    EXPECT_EQ (a, b);
}

// Works with types that are not numbers, and the value can be changed in place.
TEST (MRVChecked, HoldsClassTypes)
{
    MRVChecked<std::string> text;
    EXPECT_THROW ((void) text.value(), std::runtime_error);
    text = std::string ("MidiMap");
    text.value() += " cache";
    EXPECT_EQ (text.value(), "MidiMap cache");
}

} // namespace
