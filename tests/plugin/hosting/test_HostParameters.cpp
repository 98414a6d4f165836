// What a host sets, restores and lists, heard through the built plug-ins:
// each VST3 through JUCE's VST3 hosting, each LV2 through JUCE's LV2 hosting
// (lilv inside), and which parameters it lists as choices. Levels are measured on a 1 kHz sine quiet enough to stay
// linear through every stage, so a gain the host shows is the gain heard.

#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostChoices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// The VST3 SDK's interfaces, as JUCE's hosting reads them (its headers do
// not build with our warnings).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop (juce_events); true while it
// dispatched something.
// a tie to JUCE's internals: docs/developers.md
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

using hosting_test::BuiltPlugin;

constexpr double rate = 48000.0;
constexpr int block = 480;
constexpr double sineAmplitude = 0.0316227766; // -30 dBFS
constexpr int sinePeriod = 48;                 // 1 kHz at 48 kHz

const char* const linkName = "Soft Clip In/Out Link";
const char* const inputName = "Soft Clip Input";
const char* const outputName = "Soft Clip Output";

// Soft Clip Input and Output share the linear -30 ... +30 dB scale.
float gainToNormalised (float dB) { return (dB + 30.0f) / 60.0f; }

struct HostedPlugin
{
    BuiltPlugin plugin;
};

void PrintTo (const HostedPlugin& p, std::ostream* out) { *out << p.plugin.product << " " << p.plugin.format; }

const HostedPlugin allFormats[] = { { hosting_test::compressorVST3 },
                                    { hosting_test::compressorLV2 },
                                    { hosting_test::softClipperVST3 },
                                    { hosting_test::softClipperLV2 } };

class HostedInstance
{
public:
    explicit HostedInstance (std::unique_ptr<juce::AudioPluginInstance> p) : plugin (std::move (p))
    {
        if (plugin == nullptr) return;
        plugin->setRateAndBufferSizeDetails (rate, block);
        plugin->prepareToPlay (rate, block);
        const int channels = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        buffer.setSize (channels, block);
    }

    ~HostedInstance()
    {
        if (plugin != nullptr) plugin->releaseResources();
    }

    juce::AudioProcessorParameter& named (const char* name) const
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name) return *parameter;
        throw std::runtime_error (std::string ("no parameter ") + name);
    }

    // Renders `blocks` blocks of the sine on the main input's first two
    // channels (everything else silent); returns the output's RMS level in
    // dB over the last `measuredBlocks` blocks, both channels together.
    double renderSine (int blocks, int measuredBlocks)
    {
        juce::MidiBuffer midi;
        double sum = 0.0;
        long count = 0;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int i = 0; i < block; ++i, ++phase)
            {
                const auto x = (float) (sineAmplitude
                                        * std::sin (2.0 * std::numbers::pi * (double) (phase % sinePeriod)
                                                    / (double) sinePeriod));
                for (int c = 0; c < 2 && c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, x);
            }
            plugin->processBlock (buffer, midi);
            if (b < blocks - measuredBlocks) continue;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const double y = buffer.getSample (c, i);
                    sum += y * y;
                    ++count;
                }
        }
        return 10.0 * std::log10 (sum / (double) std::max (1L, count));
    }

    // Half a second, measured over its last 0.2 s: long enough for every
    // smoothed gain to arrive and every latency to pass.
    double settledLevel() { return renderSine (50, 20); }

    std::vector<float> values() const
    {
        std::vector<float> v;
        for (auto* parameter : plugin->getParameters())
            v.push_back (parameter->getValue());
        return v;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;

private:
    juce::AudioBuffer<float> buffer;
    long phase = 0;
};

// Runs the host's message loop for a while: long enough for anything the
// plug-in posts to its own message thread to reach the host and come back.
void runHostMessageLoop()
{
    for (int round = 0; round < 40; ++round)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (5);
    }
}

class HostParameters : public ::testing::TestWithParam<HostedPlugin>
{
protected:
    HostedInstance load()
    {
        juce::String error;
        auto instance = loader.load (GetParam().plugin, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return HostedInstance (std::move (instance));
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

// A link value between the two steps shows Off: the output must then take
// the gains the host sets, and setting the link to 0 changes nothing. On, it
// holds the output at the negated input (0 dB here); Off frees it again.
TEST_P (HostParameters, TheLinkActsAsTheHostShowsIt)
{
    auto hosted = load();
    ASSERT_NE (hosted.plugin, nullptr);
    auto& link = hosted.named (linkName);
    auto& output = hosted.named (outputName);

    const double unity = hosted.settledLevel();

    struct Step
    {
        float link;
        const char* shown;
        float outputDb; // set by the host
        float heardDb;
    };
    const Step steps[] = {
        { 0.3f, "Off", 12.0f, 12.0f }, { 0.0f, "Off", 6.0f, 6.0f }, { 0.49f, "Off", -6.0f, -6.0f },
        { 1.0f, "On", 12.0f, 0.0f },   { 0.0f, "Off", 3.0f, 3.0f },
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "link " << step.link << ", output " << step.outputDb << " dB");
        link.setValueNotifyingHost (step.link);
        hosted.renderSine (1, 0);
        EXPECT_EQ (link.getText (link.getValue(), 100), step.shown);
        output.setValueNotifyingHost (gainToNormalised (step.outputDb));
        EXPECT_NEAR (hosted.settledLevel() - unity, (double) step.heardDb, 0.05);
    }
}

// The host restores a state while the link is on and the state has it off:
// afterwards every parameter holds the state's value, also once the host has
// run its message loop and processed, and the instance sounds like a fresh
// one restored from the same state. (A value is compared with the fresh
// instance's exactly and with the saved one to float rounding: an initial
// value off the grid, as a default preset may give, comes back snapped.)
TEST_P (HostParameters, RestoreWithTheLinkReleasedKeepsTheSavedState)
{
    auto hosted = load();
    ASSERT_NE (hosted.plugin, nullptr);
    auto& link = hosted.named (linkName);
    auto& input = hosted.named (inputName);
    auto& output = hosted.named (outputName);

    link.setValueNotifyingHost (0.0f);
    input.setValueNotifyingHost (0.7f);
    output.setValueNotifyingHost (0.2f);
    hosted.renderSine (1, 0);
    const auto saved = hosted.values();
    juce::MemoryBlock state;
    hosted.plugin->getStateInformation (state);

    link.setValueNotifyingHost (1.0f);
    input.setValueNotifyingHost (0.6f);
    hosted.renderSine (1, 0);

    hosted.plugin->setStateInformation (state.getData(), (int) state.getSize());
    runHostMessageLoop();
    hosted.renderSine (2, 0);

    auto fresh = load();
    ASSERT_NE (fresh.plugin, nullptr);
    fresh.plugin->setStateInformation (state.getData(), (int) state.getSize());
    runHostMessageLoop();
    fresh.renderSine (2, 0); // an LV2 host learns the values from processed blocks

    const auto restored = hosted.values();
    const auto reference = fresh.values();
    ASSERT_EQ (restored.size(), saved.size());
    ASSERT_EQ (reference.size(), saved.size());
    const auto& parameters = hosted.plugin->getParameters();
    for (std::size_t i = 0; i < saved.size(); ++i)
    {
        SCOPED_TRACE (parameters[(int) i]->getName (100));
        EXPECT_EQ (restored[i], reference[i]);
        EXPECT_NEAR (restored[i], saved[i], 1e-6f);
    }
    EXPECT_NEAR (hosted.settledLevel(), fresh.settledLevel(), 0.01);
}

// JUCE 7.0.5's LV2 hosting reads the UTF-8 labels of a description as
// Latin-1, one character per byte: "Rødovre" shows as "RÃ¸dovre" (lilv, and
// hosts built on it such as jalv, hand them on intact).
std::string asReadByJuceLv2Hosting (const std::string& label)
{
    juce::String misread;
    for (const char byte : label)
        misread += juce::String::charToString ((juce::juce_wchar) (unsigned char) byte);
    return misread.toStdString();
}

// Every choice arrives as one in either format: discrete, as many steps as
// values, and value i of n (normalised i / (n - 1), as sessions store it)
// named by its label. JUCE's hosting takes that from the VST3's step count
// and value texts, and from the LV2's enumeration and scale points. A VST3
// host is also told which of them it may automate.
TEST_P (HostParameters, EveryChoiceArrivesAsAChoice)
{
    auto hosted = load();
    ASSERT_NE (hosted.plugin, nullptr);
    const bool vst3 = std::string (GetParam().plugin.format) == "VST3";
    for (const auto& choice : hosting_test::choicesOf (GetParam().plugin))
    {
        SCOPED_TRACE (choice.name);
        auto& parameter = hosted.named (choice.name);
        EXPECT_TRUE (parameter.isDiscrete());
        EXPECT_EQ (parameter.getNumSteps(), (int) choice.labels.size());
        const auto last = (float) (choice.labels.size() - 1);
        for (std::size_t v = 0; v < choice.labels.size(); ++v)
            EXPECT_EQ (parameter.getText ((float) v / last, 100).toStdString(),
                       vst3 ? choice.labels[v] : asReadByJuceLv2Hosting (choice.labels[v]));
        if (vst3)
        {
            EXPECT_EQ (parameter.isAutomatable(), choice.automatable);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Built, HostParameters, ::testing::ValuesIn (allFormats),
                          [] (const ::testing::TestParamInfo<HostedPlugin>& p) {
                              return std::string (p.param.plugin.product) + "_" + p.param.plugin.format;
                          });

// ---- The VST3 program list ---------------------------------------------------

struct ProgramListCase
{
    BuiltPlugin plugin;
    const char* defaultPresetName;
};

// The factory default preset of each product (resources/presets).
const ProgramListCase programLists[] = { { hosting_test::compressorVST3, "Default" },
                                         { hosting_test::softClipperVST3, "Default" } };

void PrintTo (const ProgramListCase& c, std::ostream* out) { *out << c.plugin.product; }

class Vst3ProgramList : public ::testing::TestWithParam<ProgramListCase>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

// The unit interface a VST3 host (and the reference validator) reads the
// program list from: one list, one program, named.
TEST_P (Vst3ProgramList, HoldsOneProgramNamedAfterTheDefaultPreset)
{
    juce::String error;
    auto plugin = loader.load (GetParam().plugin, rate, block, error);
    ASSERT_NE (plugin, nullptr) << error;

    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, (void**) &units),
               Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    EXPECT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)),
               GetParam().defaultPresetName);
    units->release();
}

INSTANTIATE_TEST_SUITE_P (Built, Vst3ProgramList, ::testing::ValuesIn (programLists),
                          [] (const ::testing::TestParamInfo<ProgramListCase>& c) {
                              return std::string (c.param.plugin.product);
                          });

} // namespace
