#include "plugin/QWKAudioProcessor.h"

#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "products/0067/plugin/MRV0067Product.h"
#include "tests/products/ProductProcessorTest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

// The shared processor is tested in depth with the compressor's table; these
// tests check what the soft clipper's description changes: its names, its
// 40 parameters, its default preset and its state round trip.
namespace
{

constexpr int parameterCount = 40;

// Every instance reads the factory file we ship.
class Processor0067 : public product_test::ProcessorTest
{
protected:
    Processor0067() : ProcessorTest (MRV0067::product(), "0067") {}

    void SetUp() override
    {
        ProcessorTest::SetUp();
        document = installFactoryPresets()["OSS1"];
    }

    nlohmann::json document;
};

TEST_F (Processor0067, NamesAndParametersAreTheSoftClippers)
{
    auto p = make();
    EXPECT_EQ (p->getName(), "Ostrel Soft Clip");
    const auto names = p->getAlternateDisplayNames();
    const char* expected[] = { "Mrv Ostrel Soft Clip 3 C1", "Ostrel Soft Clip 3", "OS 3", "OS3", "OS", "O" };
    ASSERT_EQ (names.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (names[i], expected[i]) << i;

    const auto& parameters = p->getParameters();
    ASSERT_EQ (parameters.size(), parameterCount);
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withID, nullptr);
        EXPECT_EQ (withID->paramID, juce::String (i));
    }
    EXPECT_FALSE (p->hasEditor());
}

// The factory file's default preset, read here from the file itself, gives
// the parameters their defaults; what it does not store keeps the row's.
TEST_F (Processor0067, DefaultsComeFromTheDefaultPreset)
{
    const std::string favourite = document["favorite"];
    const auto& stored = product_test::presetValues (document, favourite);
    ASSERT_TRUE (stored.is_object());

    auto p = make();
    const auto& table = MRV0067::parameterTable();
    for (int i = 0; i < parameterCount; ++i)
    {
        const float expected = product_test::expectedDefault (stored, table, (unsigned) i);
        EXPECT_NEAR (p->parameter (i).getPlainValue(), expected, product_test::defaultTolerance (expected)) << i;
    }
    EXPECT_EQ (p->pluginState.getLastPresetRecorded(), juce::String (favourite));
}

// A session saved by one instance restores every parameter in another.
TEST_F (Processor0067, StateRoundTrip)
{
    auto first = make();
    for (int i = 0; i < parameterCount; ++i)
        first->parameter (i).setValueNotifyingHost (std::fmod (0.37f * (float) (i + 1), 1.0f));
    juce::MemoryBlock blob;
    first->getStateInformation (blob);

    auto second = make();
    second->setStateInformation (blob.getData(), (int) blob.getSize());
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (second->parameter (i).getValue(), first->parameter (i).getValue()) << i;
}

TEST (Product0067, StateURLStartsWithTheProductPage)
{
    EXPECT_EQ (std::string (MRV0067::product().presets.webAddress), MRV0067::productIdentity().productPageAddress);
    EXPECT_EQ (MRV0067::product().hqModeIndex, 36);
}

} // namespace
