// The state URL: its value text, which parameters it lists, and what pasting
// a text sets.

#include "presets/QWKStateURL.h"

#include "params/ParameterConversions.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

const ParameterTable& table() { return MRV0066::parameterTable(); }
QWKPresetProduct product() { return presetproducts::compressor (table()); }

// Plain defaults in table order, so a test can change one parameter by its index and leave the
// others as they are.
std::vector<float> defaults()
{
    std::vector<float> values (table().size());
    for (unsigned i = 0; i < values.size(); ++i)
        values[i] = plainDefault (table(), i);
    return values;
}

const std::string kBase = "https://www.morvane.com/ostrel/3.12.2";

TEST (StateURL, ValueTextHasSixSignificantDigitsAndTheShortestForm)
{
    // 1234567 needs seven digits and is rounded to 1.23457e+06, while 0.00005 lies below 0.0001
    // and switches to the exponent form. Negative zero keeps its sign.
    const std::pair<float, const char*> cases[] = {
        { 3.0f, "3" },         { -10.5f, "-10.5" },     { 0.1f, "0.1" },
        { 4000.0f, "4000" },   { 0.00005f, "5e-05" },   { -0.0f, "-0" },
        { 0.0001f, "0.0001" }, { 100000.0f, "100000" }, { 1234567.0f, "1.23457e+06" },
        { 19.95f, "19.95" },   { 1e-20f, "1e-20" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (stateURLValueText (value), text) << value;
}

TEST (StateURL, ListsChangedParametersInIndexOrderButNeverPowerOrALinkedFollower)
{
    auto values = defaults();
    EXPECT_EQ (buildStateURL (product(), values), kBase);
    // The default is 1, so this is a real change that the URL still has to leave out.
    values[0] = 0.0f;
    EXPECT_EQ (buildStateURL (product(), values), kBase) << "Master On/Off is never written";

    values[3] = -12.5f; // Threshold
    values[1] = 4.0f;   // Ratio
    EXPECT_EQ (buildStateURL (product(), values), kBase + "?rat=4&th=-12.5");

    values = defaults();
    values[27] = -3.0f;
    EXPECT_EQ (buildStateURL (product(), values), kBase + "?sco=-3");
    // values[27] still holds -3 here, so sco disappears only because index 22 now links it to its
    // source.
    values[22] = 1.0f;
    EXPECT_EQ (buildStateURL (product(), values), kBase + "?sciol=1") << "the follower's value comes from its source";

    // The vector must hold one value per table entry; three are too few and must throw.
    EXPECT_THROW (buildStateURL (product(), std::vector<float> (3, 0.0f)), std::invalid_argument);
}

TEST (StateURL, PastingReadsBothPairFormsAndResetsWhatItDoesNotName)
{
    struct Case
    {
        const char* text;
        std::vector<std::pair<unsigned, float>> named; // everything else: its default
    };
    // Where a name repeats, the last usable value wins: rat=3 then rat=5 gives 5, but rat=7 then
    // rat=nan keeps 7. Names match exactly, so RAT sets nothing. -1e300 is beyond float's range
    // but finite as a double, so it must end at -60 instead of being skipped like -inf.
    const Case cases[] = {
        { "https://x/3.12.2?rat=3&rat=5", { { 1, 5.0f } } },
        { "?rat:4/th:-10", { { 1, 4.0f }, { 3, -10.0f } } },
        { "?rat=3/th:-10", { { 1, 3.0f }, { 3, -10.0f } } },
        { "rat=3", {} },
        { "x?y?rat=3", {} },
        { "", {} },
        { "?RAT=3&%20rat=3", {} },
        { "?power=0&mix=50", { { 0, 0.0f }, { 10, 50.0f } } },
        // Outside text: no number means 0, then held in the range (Ratio starts at 1).
        { "?rat", { { 1, 1.0f } } },
        { "?rat=abc&th=-5", { { 1, 1.0f }, { 3, -5.0f } } },
        { "?rat=1e9&th=-1e300", { { 1, 20.0f }, { 3, -60.0f } } },
        // Values that are no finite number are skipped as if absent.
        { "?rat=nan&th=inf&mup=-inf&cat=5", { { 7, 5.0f } } },
        { "?rat=7&rat=nan", { { 1, 7.0f } } },
    };

    for (const auto& c : cases)
    {
        const auto values = parseStateURL (product(), c.text);
        ASSERT_EQ (values.size(), table().size());
        // Starting from the defaults makes the loop below check the unnamed parameters too, and
        // with them the reset.
        auto expected = defaults();
        for (const auto& [index, plain] : c.named)
            expected[index] = plain;
        for (unsigned i = 0; i < values.size(); ++i)
        {
            ASSERT_FALSE (std::isnan (values[i])) << c.text;
            // parseStateURL returns normalised values although the URL carries plain ones, so the
            // expected value is converted first.
            EXPECT_FLOAT_EQ (values[i], plainToNormalised (table(), i, expected[i])) << c.text << " parameter " << i;
        }
    }
}

TEST (StateURL, ABuiltURLPastesBackToTheSameValues)
{
    // The values set here fit in six significant digits, so the text loses nothing; 1234567 would
    // not come back exactly.
    auto values = defaults();
    values[1] = 2.5f;
    values[3] = -17.5f;
    values[7] = 0.5f * 3.0f;
    values[30] = 87.0f;
    values[10] = 33.0f;
    const auto pasted = parseStateURL (product(), buildStateURL (product(), values));
    // Index 0 is left out because a built URL never carries it.
    for (unsigned i = 1; i < values.size(); ++i)
        EXPECT_FLOAT_EQ (pasted[i], plainToNormalised (table(), i, values[i])) << i;
}

} // namespace
