// What a host sets, reads back, saves and restores, as a validator checks it
// (pluginval's state restoration, in random order): every automatable
// parameter set to a random value; the state saved; every parameter set to
// another random value; the state restored into the same instance and into
// a fresh one. Every value must read back within 0.1 of what was set, the
// state read again must be the state restored, and both instances must
// sound alike. Through the built VST3 and LV2 of both products, with and
// without a block processed between the steps.
//
// A parameter that takes no value from the host at the moment (one the
// stereo layout fixes, a follower while its link switch is on) keeps the
// value in force; the state stores that, and a restore reads back that.
//
// JUCE's LV2 host hands parameter values to the plug-in, and learns the
// plug-in's values, only while it processes (LV2 delivers patch messages in
// run()): the LV2 cases process a block after each step, and the
// Lv2HostTiming tests show what happens without.
//
// OSTREL_HOSTING_SEEDS=n runs n seeds per case (default 2).

#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"
#include "params/ParameterRules.h"
#include "params/QWChannelSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

namespace host_state_round_trip
{

using hosting_test::BuiltPlugin;
using hosting_test::HostedRun;

constexpr double rate = 48000.0;
constexpr int block = 512;

int seedCount()
{
    const char* text = std::getenv ("OSTREL_HOSTING_SEEDS");
    return text != nullptr && std::atoi (text) > 0 ? std::atoi (text) : 2;
}

struct RoundTripCase
{
    BuiltPlugin plugin;
    bool blockBetweenSteps;
    int seed;
};

void PrintTo (const RoundTripCase& c, std::ostream* out)
{
    *out << c.plugin.product << " " << c.plugin.format << (c.blockBetweenSteps ? ", blocks" : ", no blocks")
         << ", seed " << c.seed;
}

std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> cases;
    for (const auto& plugin : { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                hosting_test::softClipperVST3, hosting_test::softClipperLV2 })
        for (const bool blocks : { false, true })
        {
            if (! blocks && std::string (plugin.format) == "LV2") continue;
            for (int seed = 1; seed <= seedCount(); ++seed)
                cases.push_back ({ plugin, blocks, seed });
        }
    return cases;
}

// The parameters a validator moves: every automatable one but the host's
// bypass.
std::vector<juce::AudioProcessorParameter*> movable (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> list;
    for (auto* parameter : plugin.getParameters())
        if (parameter->isAutomatable() && parameter != plugin.getBypassParameter()) list.push_back (parameter);
    return list;
}

std::vector<float> readBack (const std::vector<juce::AudioProcessorParameter*>& parameters)
{
    std::vector<float> values;
    for (auto* parameter : parameters)
        values.push_back (parameter->getValue());
    return values;
}

// The normalised value a row holds whatever the host sets, from the
// product's table: a row the stereo layout fixes holds the rule's value, a
// follower whose switch is on holds its source's (mirrored) value; nothing
// for a row that takes the host's values. `values` are the normalised
// values the instance holds, by row.
std::optional<float> valueInForce (const ParameterTable& table, unsigned row, const std::vector<float>& values)
{
    const auto& d = table.descriptor (row);
    const auto stereo = (std::int32_t) QWChannelSet::stereo;
    if (! d.layoutAvailability.empty())
        if (const auto* rule = findLayoutAvailability (d, stereo, stereo); rule != nullptr
            && (rule->state == 0 || rule->state == 2))
            return plainToNormalised (table, row, rule->value.value());
    if (d.isFollower && hosting_test::actingPlain (table, (unsigned) d.followSwitch, values[(std::size_t) d.followSwitch]) != 0.0f)
    {
        const float source = values[(std::size_t) d.followSource];
        return d.followInverted == 1 ? 1.0f - source : source;
    }
    return std::nullopt;
}

class HostStateRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> fresh()
    {
        juce::String error;
        auto instance = loader.load (GetParam().plugin, rate, block, error);
        if (instance == nullptr) throw std::runtime_error (error.toStdString());
        return instance;
    }

    void step (HostedRun& run)
    {
        if (GetParam().blockBetweenSteps)
        {
            ASSERT_TRUE (run.process (1));
        }
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

TEST_P (HostStateRoundTrip, WhatTheHostSetIsReadBackSavedAndRestored)
{
    const auto& c = GetParam();
    juce::Random random (c.seed);
    HostedRun first (fresh(), rate, block);
    first.prepare();
    const auto parameters = movable (*first.plugin);

    std::vector<float> set;
    for (auto* parameter : parameters)
    {
        set.push_back (random.nextFloat());
        parameter->setValue (set.back());
    }
    step (first);
    const auto before = readBack (parameters);
    juce::MemoryBlock state;
    first.plugin->getStateInformation (state);

    for (auto* parameter : parameters)
        parameter->setValue (random.nextFloat());
    step (first);
    first.plugin->setStateInformation (state.getData(), (int) state.getSize());
    step (first);
    const auto restored = readBack (parameters);

    HostedRun second (fresh(), rate, block);
    second.prepare();
    const auto secondParameters = movable (*second.plugin);
    ASSERT_EQ (secondParameters.size(), parameters.size());
    second.plugin->setStateInformation (state.getData(), (int) state.getSize());
    step (second);
    const auto reloaded = readBack (secondParameters);

    // Our rows by host parameter (a VST3 host lists MIDI controller
    // parameters besides, which take every value).
    const auto& table = hosting_test::renderProductOf (c.plugin).table();
    const auto rows = hosting_test::rowParameters (*first.plugin, table);
    std::vector<float> restoredByRow (table.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        restoredByRow[r] = rows[r]->getValue();

    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (parameters[i]->getName (100));
        const auto row = (unsigned) (std::find (rows.begin(), rows.end(), parameters[i]) - rows.begin());
        const auto fixed = row < rows.size() ? valueInForce (table, row, restoredByRow) : std::nullopt;
        if (fixed.has_value())
            EXPECT_EQ (hosting_test::actingPlain (table, row, restored[i]), hosting_test::actingPlain (table, row, *fixed))
                << "restored into the same instance: the value in force";
        else
        {
            EXPECT_NEAR (before[i], set[i], 0.1f) << "read back after it was set";
            EXPECT_NEAR (restored[i], before[i], 0.1f) << "restored into the same instance";
        }
        EXPECT_EQ (reloaded[i], restored[i]) << "restored into a fresh instance";
    }

    juce::MemoryBlock again;
    first.plugin->getStateInformation (again);
    EXPECT_TRUE (again == state) << "the state read after the restore is the state restored";

    // The same sound from the same starting point: both run until every
    // smoothed change has arrived, then are reset (JUCE's LV2 host has no
    // reset: its instances keep what they heard, so only the VST3s start
    // over alike).
    if (std::string (c.plugin.format) != "VST3") return;
    constexpr int blocks = 32;
    for (auto* run : { &first, &second })
    {
        ASSERT_TRUE (run->process (blocks));
        run->plugin->reset();
        run->restartSignal();
        ASSERT_TRUE (run->process (blocks));
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& a = first.output (ch);
        const auto& b = second.output (ch);
        ASSERT_TRUE (std::equal (a.end() - blocks * block, a.end(), b.end() - blocks * block)) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Built, HostStateRoundTrip, ::testing::ValuesIn (roundTripCases()),
                          [] (const ::testing::TestParamInfo<RoundTripCase>& c) {
                              return std::string (c.param.plugin.product) + "_" + c.param.plugin.format
                                     + (c.param.blockBetweenSteps ? "_blocks_" : "_noBlocks_")
                                     + std::to_string (c.param.seed);
                          });

// JUCE's LV2 host (juce_LV2PluginFormat.cpp) writes the values a host sets
// into the plug-in's input only when it runs the plug-in, and reads the
// plug-in's values only from what a run reports. A state saved before a
// block has run misses the value the host just set, and after a restore the
// host reads its old value until a block has run. Our VST3s take values on
// the message thread at once; an LV2 host that delivers values only in
// run() gives the LV2s no other way (docs/in-a-host.md, "What stays as it
// is").
struct Lv2Case
{
    BuiltPlugin plugin;
    const char* movedName;
};

void PrintTo (const Lv2Case& c, std::ostream* out) { *out << c.plugin.product; }

class Lv2HostTiming : public ::testing::TestWithParam<Lv2Case>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

TEST_P (Lv2HostTiming, Lv2HostDeliversValuesOnlyWhileProcessing)
{
    const auto& c = GetParam();
    const auto load = [&] {
        juce::String error;
        auto instance = loader.load (c.plugin, rate, block, error);
        if (instance == nullptr) throw std::runtime_error (error.toStdString());
        return std::make_unique<HostedRun> (std::move (instance), rate, block);
    };
    const auto moved = [&] (HostedRun& run) -> juce::AudioProcessorParameter& {
        for (auto* parameter : run.plugin->getParameters())
            if (parameter->getName (100) == c.movedName) return *parameter;
        throw std::runtime_error (std::string ("no parameter ") + c.movedName);
    };
    // The value a fresh instance holds once restored from the state and run.
    const auto savedIn = [&] (const juce::MemoryBlock& state) {
        auto other = load();
        other->prepare();
        other->plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (other->process (1));
        return moved (*other).getValue();
    };

    auto run = load();
    run->prepare();
    ASSERT_TRUE (run->process (1));
    const float initial = moved (*run).getValue();
    ASSERT_NE (initial, 0.75f);

    moved (*run).setValueNotifyingHost (0.75f);
    EXPECT_EQ (moved (*run).getValue(), 0.75f) << "the host reads back what it set";
    juce::MemoryBlock unprocessed, processed;
    run->plugin->getStateInformation (unprocessed);
    ASSERT_TRUE (run->process (1));
    run->plugin->getStateInformation (processed);
    EXPECT_EQ (savedIn (unprocessed), initial) << "saved before a block ran: the plug-in never had the value";
    EXPECT_EQ (savedIn (processed), 0.75f);

    // The other way: a restore the host learns of in the next block.
    run->plugin->setStateInformation (unprocessed.getData(), (int) unprocessed.getSize());
    EXPECT_EQ (moved (*run).getValue(), 0.75f) << "restored, no block yet: the host still reads its own value";
    ASSERT_TRUE (run->process (1));
    EXPECT_EQ (moved (*run).getValue(), initial);
}

// The same for a value the plug-in would not take (the follower while its
// link holds it, a parameter the stereo layout fixes): the host reads what
// it set until a block has run, then the value in force.
TEST_P (Lv2HostTiming, ARefusedValueIsToldBackOnlyAfterABlock)
{
    juce::String error;
    HostedRun run (loader.load (GetParam().plugin, rate, block, error), rate, block);
    ASSERT_NE (run.plugin, nullptr) << error;
    const auto named = [&] (const char* name) -> juce::AudioProcessorParameter& {
        for (auto* parameter : run.plugin->getParameters())
            if (parameter->getName (100) == name) return *parameter;
        throw std::runtime_error (std::string ("no parameter ") + name);
    };
    auto& output = named ("Soft Clip Output");
    auto& fixed = named ("LFE Link Amount");
    run.prepare();
    named ("Soft Clip In/Out Link").setValue (1.0f);
    named ("Soft Clip Input").setValue (0.6f);
    ASSERT_TRUE (run.process (1));
    const float linked = output.getValue();
    const float inForce = fixed.getValue();
    ASSERT_NEAR (linked, 0.4f, 1.0e-6f) << "the link moved the follower: the host reads it after the block";

    const float refused = inForce < 0.5f ? 0.9f : 0.1f;
    output.setValue (0.9f);
    fixed.setValue (refused);
    EXPECT_EQ (output.getValue(), 0.9f) << "no block yet: the host reads what it set";
    EXPECT_EQ (fixed.getValue(), refused);
    ASSERT_TRUE (run.process (1));
    EXPECT_EQ (output.getValue(), linked) << "after a block: the value in force";
    EXPECT_EQ (fixed.getValue(), inForce);
}

INSTANTIATE_TEST_SUITE_P (Built, Lv2HostTiming,
                          ::testing::Values (Lv2Case { hosting_test::compressorLV2, "Threshold" },
                                             Lv2Case { hosting_test::softClipperLV2, "Soft Clip Input" }),
                          [] (const ::testing::TestParamInfo<Lv2Case>& c) {
                              return std::string (c.param.plugin.product);
                          });

} // namespace host_state_round_trip
