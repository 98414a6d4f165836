// Automation of Ostrel3's compressor times through the built plug-ins, as a
// host's automation lane sets them: each VST3 through JUCE's VST3 hosting,
// each LV2 through JUCE's LV2 hosting (lilv inside), normalised values set
// between blocks while a tone runs under compression. Attack or Release
// Time stepping between fast and slow settings a block or a few apart must
// leave every output sample finite, and the sound must come back to that of
// a fresh instance given the final values.

#include "tests/plugin/hosting/BuiltPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using hosting_test::BuiltPlugin;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// A normalised value the host sets before block `block`.
struct Move
{
    int block;
    const char* parameter;
    float normalised;
};

struct AutomationCase
{
    const char* name;
    BuiltPlugin plugin;
    std::vector<Move> moves;
};

void PrintTo (const AutomationCase& k, std::ostream* os) { *os << k.name << " " << k.plugin.format; }

// Threshold −36.8 dB and Attack Time 2069 ms from the start; after 40
// blocks 8.2 ms, ten blocks later 50 ms, one block later 2.1 ms.
std::vector<Move> attackSteps()
{
    return { { 0, "Threshold", 0.387168f },
             { 0, "Attack Time", 0.904418f },
             { 40, "Attack Time", 0.298319f },
             { 50, "Attack Time", 0.5f },
             { 51, "Attack Time", 0.126764f } };
}

// Threshold −42.7 dB and Release Time 3106 ms from the start; then 1 ms,
// 2110 ms, 1 ms, 71 ms, 1 ms and 1111 ms within 22 blocks.
std::vector<Move> releaseSteps()
{
    return { { 0, "Threshold", 0.2883333f },     { 0, "Release Time", 0.9195256f }, { 40, "Release Time", 0.0f },
             { 41, "Release Time", 0.8542851f }, { 50, "Release Time", 0.0f },      { 51, "Release Time", 0.3061413f },
             { 59, "Release Time", 0.0f },       { 62, "Release Time", 0.7464265f } };
}

juce::AudioProcessorParameter& named (juce::AudioPluginInstance& p, const char* name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name) return *parameter;
    throw std::runtime_error (std::string ("no parameter ") + name);
}

class HostedAutomation : public ::testing::TestWithParam<AutomationCase>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto p = loader.load (GetParam().plugin, kRate, kBlock, error);
        EXPECT_NE (p, nullptr) << error;
        if (p == nullptr) return p;
        p->setRateAndBufferSizeDetails (kRate, kBlock);
        p->prepareToPlay (kRate, kBlock);
        return p;
    }

    // The moves due before block `b`, set as a host sets them.
    static void setMoves (juce::AudioPluginInstance& p, const std::vector<Move>& moves, int b)
    {
        for (const Move& m : moves)
            if (m.block == b) named (p, m.parameter).setValueNotifyingHost (m.normalised);
    }

    // Block `b` of a 997 Hz tone at amplitude 0.8 on both inputs, the rest
    // silent; the main output's two channels are appended to `out`.
    static void renderBlock (juce::AudioPluginInstance& p, int b, std::vector<float> (&out)[2])
    {
        const int channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, kBlock);
        buffer.clear();
        for (int i = 0; i < kBlock; ++i)
        {
            const double t = (double) (b * kBlock + i) / kRate;
            const auto x = (float) (0.8 * std::sin (2.0 * std::numbers::pi * 997.0 * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out[c].insert (out[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + kBlock);
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

// Every output sample is finite (a compressor state broken by the steps
// turns every sample into NaN a few blocks after the last step, for good),
// and once the last value has
// held for two seconds the level is within 0.1 dB of a fresh instance that
// was given the final values before its first block, over half a second.
TEST_P (HostedAutomation, StepsLeaveTheOutputFiniteAndTheSoundOfTheFinalValues)
{
    const auto& k = GetParam();
    auto p = load();
    ASSERT_NE (p, nullptr);

    constexpr int kSteps = 100;
    const int total = kSteps + (int) (2.5 * kRate) / kBlock;
    std::vector<float> y[2];
    for (int b = 0; b < total; ++b)
    {
        setMoves (*p, k.moves, b);
        renderBlock (*p, b, y);
    }
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < y[c].size(); ++i)
            ASSERT_TRUE (std::isfinite (y[c][i])) << "channel " << c << ", block " << i / kBlock;

    // The fresh instance: each parameter's last value, set before it runs.
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    for (const Move& m : k.moves)
        named (*fresh, m.parameter).setValueNotifyingHost (m.normalised);
    std::vector<float> z[2];
    for (int b = 0; b < total; ++b)
        renderBlock (*fresh, b, z);

    const std::size_t from = y[0].size() - (std::size_t) (0.5 * kRate);
    for (int c = 0; c < 2; ++c)
    {
        double e = 0.0, r = 0.0;
        for (std::size_t i = from; i < y[c].size(); ++i)
        {
            e += (double) y[c][i] * y[c][i];
            r += (double) z[c][i] * z[c][i];
        }
        EXPECT_NEAR (0.0, 10.0 * std::log10 (e / r), 0.1) << "channel " << c;
    }
}

// The values the cases set are the settings they name, as the VST3 shows
// them (JUCE's LV2 host shows normalised values as the text).
TEST (HostedAutomationValues, TheHostValuesAreTheNamedSettings)
{
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
    juce::String error;
    auto p = loader.load (hosting_test::compressorVST3, kRate, kBlock, error);
    ASSERT_NE (p, nullptr) << error;
    struct Row
    {
        const char* parameter;
        float normalised;
        const char* text;
    };
    const Row rows[] = { { "Threshold", 0.387168f, "-36.8 dB" },   { "Attack Time", 0.904418f, "2.069 s" },
                         { "Attack Time", 0.298319f, "8.2 ms" },   { "Attack Time", 0.5f, "50 ms" },
                         { "Attack Time", 0.126764f, "2.1 ms" },   { "Threshold", 0.2883333f, "-42.7 dB" },
                         { "Release Time", 0.9195256f, "3.106 s" }, { "Release Time", 0.0f, "1.0 ms" },
                         { "Release Time", 0.8542851f, "2.110 s" }, { "Release Time", 0.3061413f, "71 ms" },
                         { "Release Time", 0.7464265f, "1.111 s" } };
    for (const Row& r : rows)
    {
        auto& parameter = named (*p, r.parameter);
        EXPECT_EQ (parameter.getText (r.normalised, 100), r.text) << r.parameter << " " << r.normalised;
    }
}

INSTANTIATE_TEST_SUITE_P (Built, HostedAutomation,
                          ::testing::Values (AutomationCase { "Attack", hosting_test::compressorVST3, attackSteps() },
                                             AutomationCase { "Attack", hosting_test::compressorLV2, attackSteps() },
                                             AutomationCase { "Release", hosting_test::compressorVST3, releaseSteps() },
                                             AutomationCase { "Release", hosting_test::compressorLV2, releaseSteps() }),
                          [] (const ::testing::TestParamInfo<AutomationCase>& p) {
                              return std::string (p.param.name) + "_" + p.param.plugin.format;
                          });

} // namespace
