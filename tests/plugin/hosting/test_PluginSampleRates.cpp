// Our built plug-ins prepared by a host at a sample rate their DSP cannot run
// (a reference VST3 validator tries 1234.5678 Hz; no interface runs below
// 8 kHz or above 768 kHz): nothing is thrown into the host, the audio passes
// through untouched with latency 0, and prepared again at 48 kHz the plug-in
// runs as a fresh instance does. Each VST3 through JUCE's VST3 hosting, each
// LV2 through JUCE's LV2 hosting (lilv inside).

#include "tests/plugin/hosting/BuiltPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop (juce_events); true while it
// dispatched something.
// a tie to JUCE's internals: docs/developers.md
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace test_PluginSampleRates
{

namespace
{

using hosting_test::BuiltPlugin;

struct RateCase
{
    BuiltPlugin plugin;
};

const RateCase plugins[] = { { hosting_test::compressorVST3 },
                             { hosting_test::compressorLV2 },
                             { hosting_test::softClipperVST3 },
                             { hosting_test::softClipperLV2 } };

// Below the lowest rate, just below it, and above the highest.
const double unsupportedRates[] = { 1234.5678, 7999.0, 768001.0 };

constexpr int kBlock = 256;

class UnsupportedRate : public ::testing::TestWithParam<RateCase>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate)
    {
        juce::String error;
        auto instance = loader.load (GetParam().plugin, rate, kBlock, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // As a host changes the rate of a running plug-in: the hosting instance
    // sets its own rate details (setting them first would make the VST3
    // host take the call for a repeat and skip it).
    static void prepare (juce::AudioPluginInstance& p, double rate) { p.prepareToPlay (rate, kBlock); }

    // The latency as the host learns it, once it holds `wanted`: the LV2
    // host reads the plug-in's latency port after a run, the VST3 host takes
    // the plug-in's change notice on its message loop, which the plug-in's
    // own message thread posts at a time of its own. A bounded number of
    // rounds only turns a notice that never comes into a failure.
    template <typename Wanted>
    static int hostLatencyOnce (juce::AudioPluginInstance& p, Wanted&& wanted)
    {
        render (p, 1);
        for (int round = 0; round < 400 && ! wanted (p.getLatencySamples()); ++round)
        {
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {}
            if (! wanted (p.getLatencySamples())) juce::Thread::sleep (5);
        }
        return p.getLatencySamples();
    }

    // The signal of block `b`, channel c (main and sidechain differ).
    static float input (int b, int c, int i)
    {
        const double t = (double) (b * kBlock + i);
        return (float) (0.8 * std::sin (0.021 * t + 0.7 * c) * std::sin (0.0013 * t));
    }

    // Runs `blocks` blocks; returns the main output (both channels, block by
    // block) and counts the frames that differ from the main input.
    static std::vector<float> render (juce::AudioPluginInstance& p, int blocks, int* changedFrames = nullptr)
    {
        std::vector<float> out;
        const int channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, input (b, c, i));
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                {
                    out.push_back (buffer.getSample (c, i));
                    if (changedFrames != nullptr && buffer.getSample (c, i) != input (b, c, i)) ++*changedFrames;
                }
        }
        return out;
    }

    hosting_test::PluginLoader loader;
};

TEST_P (UnsupportedRate, PassesAudioThroughUntouchedWithoutLatencyThenRunsAgainAt48k)
{
    auto reference = load (48000.0);
    ASSERT_NE (reference, nullptr);
    prepare (*reference, 48000.0);
    const int latency = hostLatencyOnce (*reference, [] (int l) { return l > 0; });
    ASSERT_GT (latency, 0) << "the plug-in delays at 48 kHz";
    reference->reset();
    const auto expected = render (*reference, 40);

    for (const double rate : unsupportedRates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // Prepared at the rate by a host that ran it at 48 kHz before, and
        // loaded at the rate from the start.
        auto running = load (48000.0);
        auto fresh = load (rate);
        ASSERT_NE (running, nullptr);
        ASSERT_NE (fresh, nullptr);
        for (auto* p : { running.get(), fresh.get() })
        {
            SCOPED_TRACE (p == running.get() ? "run at 48 kHz first" : "loaded at the rate");
            if (p == running.get())
            {
                prepare (*p, 48000.0);
                render (*p, 4);
            }
            EXPECT_NO_THROW (prepare (*p, rate));
            EXPECT_EQ (0, hostLatencyOnce (*p, [] (int l) { return l == 0; }));
            int changed = 0;
            render (*p, 8, &changed);
            EXPECT_EQ (0, changed) << "frames the plug-in changed";
        }

        // Back at a rate it runs: as a fresh instance at 48 kHz.
        EXPECT_NO_THROW (prepare (*running, 48000.0));
        EXPECT_EQ (latency, hostLatencyOnce (*running, [&] (int l) { return l == latency; }));
        running->reset();
        const auto after = render (*running, 40);
        ASSERT_EQ (expected.size(), after.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_EQ (expected[i], after[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Built, UnsupportedRate, ::testing::ValuesIn (plugins),
                          hosting_test::builtPluginName<RateCase>);

} // namespace

} // namespace test_PluginSampleRates
