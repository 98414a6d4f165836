// A value a host sets takes effect, whenever it sets it: before
// prepareToPlay, right after it, between blocks, while an HQ switch fades,
// together with the switch, while or right after a state is restored, around
// a second prepareToPlay and a reset. Through the built VST3 and LV2 of both
// products, rendered offline as a host exports (as fast as it can, the
// plug-in told so), each scenario ends with the hosted output compared, once
// the values' time constants have passed, with the offline renderer's output
// at the same values from the first frame (HostedSound.h): a value that did
// not reach the DSP, or a switch that lasts as long as the machine takes to
// build its DSP, leaves the two apart.

#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace host_value_timing
{

using hosting_test::BuiltPlugin;
using hosting_test::HostedRun;
using hosting_test::PlainValue;

constexpr double rate = 48000.0;
constexpr int block = 256;
// After the last action: the slowest time constant of either value set
// (a 120 ms release, 50 ms switch fades) passes several times, then the
// comparison.
constexpr long settleFrames = 48000;
constexpr long measuredFrames = 12000;
// Float rounding of two runs that took different paths to the same
// settings stays far below this; a value missing from one leaves tenths of
// a dB or more.
constexpr double agreementDb = -80.0;

// Two value sets over the same rows, far from the defaults and from each
// other: every stage of the product engaged and set, HQ on in one, off in
// the other, time constants short.
struct ValueSets
{
    std::vector<PlainValue> a, b;
};

ValueSets compressorSets()
{
    // Ratio, Threshold, Makeup Gain, Attack, Release, Release Style, Master
    // Mix, Saturation, Soft Clip Mode, Soft Clip Input, Drive, Soft Clip
    // Mix, Soft Clip Output, Sidechain Filter, Sidechain Tilt, Comp Link
    // Stereo, pre- and post-gains, HQ Mode.
    const unsigned rows[] = { 1, 3, 5, 7, 8, 9, 10, 15, 16, 23, 24, 26, 27, 28, 29, 43, 55, 56, 53 };
    const float a[] = { 4, -24, 4, 3, 60, 40, 85, 1, 2, 3, 150, 90, -2, 1, 3, 80, 2, -1.5f, 1 };
    const float b[] = { 2, -12, 0, 10, 120, -30, 100, 0, 1, -2, 70, 100, 1, 0, 0, 20, -3, 1, 0 };
    ValueSets sets;
    for (std::size_t i = 0; i < std::size (rows); ++i)
    {
        sets.a.push_back ({ rows[i], a[i] });
        sets.b.push_back ({ rows[i], b[i] });
    }
    return sets;
}

ValueSets softClipperSets()
{
    // Saturation, Soft Clip Mode, Sat Slew, Limiter Brickwall, Limiter
    // Slew, Input, Drive, Mix, Output, Emphasis Filter, Emphasis Tilt, pre-
    // and post-gains, HQ Mode. Set A holds a session script's Drive 150 %,
    // Input +3 dB and HQ on.
    const unsigned rows[] = { 3, 4, 5, 8, 9, 11, 12, 14, 15, 16, 17, 38, 39, 36 };
    const float a[] = { 1, 2, 140, 1, 60, 3, 150, 85, -2, 1, 4, 2, -1, 1 };
    const float b[] = { 0, 1, 100, 0, 100, -3, 60, 100, 1, 0, 0, -2, 1.5f, 0 };
    ValueSets sets;
    for (std::size_t i = 0; i < std::size (rows); ++i)
    {
        sets.a.push_back ({ rows[i], a[i] });
        sets.b.push_back ({ rows[i], b[i] });
    }
    return sets;
}

// What a scenario works with: the instance, its rows and the two sets.
class Stage
{
public:
    Stage (hosting_test::PluginLoader& l, const BuiltPlugin& p)
        : loader (l), plugin (p), product (hosting_test::renderProductOf (p)), table (product.table()),
          sets (std::string (product.id) == "0066" ? compressorSets() : softClipperSets()), run (fresh(), rate, block, true)
    {
        rows = hosting_test::rowParameters (*run.plugin, table);
    }

    // A fresh instance of the plug-in, not yet prepared.
    std::unique_ptr<juce::AudioPluginInstance> fresh()
    {
        juce::String error;
        auto instance = loader.load (plugin, rate, block, error);
        if (instance == nullptr) throw std::runtime_error (error.toStdString());
        return instance;
    }

    void set (const std::vector<PlainValue>& values)
    {
        for (const auto& v : values)
            rows[v.row]->setValueNotifyingHost (plainToNormalised (table, v.row, v.plain));
    }

    // Only the rows of the set that are (or are not) HQ Mode.
    std::vector<PlainValue> onlyHQ (const std::vector<PlainValue>& values) const { return filtered (values, true); }
    std::vector<PlainValue> withoutHQ (const std::vector<PlainValue>& values) const
    {
        return filtered (values, false);
    }

    // The host's state of another instance that was set to the values and
    // ran a few blocks (an LV2 plug-in hears its host's values while it
    // runs).
    juce::MemoryBlock stateWith (const std::vector<PlainValue>& values)
    {
        HostedRun other (fresh(), rate, block, true);
        other.prepare();
        auto otherRows = hosting_test::rowParameters (*other.plugin, table);
        for (const auto& v : values)
            otherRows[v.row]->setValueNotifyingHost (plainToNormalised (table, v.row, v.plain));
        other.process (4);
        juce::MemoryBlock state;
        other.plugin->getStateInformation (state);
        return state;
    }

    void restore (const juce::MemoryBlock& state)
    {
        run.plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    hosting_test::PluginLoader& loader;
    const BuiltPlugin& plugin;
    const MRVRenderProduct& product;
    const ParameterTable& table;
    const ValueSets sets;
    HostedRun run;
    std::vector<juce::AudioProcessorParameter*> rows;

private:
    std::vector<PlainValue> filtered (const std::vector<PlainValue>& values, bool hq) const
    {
        std::vector<PlainValue> kept;
        for (const auto& v : values)
            if ((std::string (table.descriptor (v.row).name) == "HQ Mode") == hq) kept.push_back (v);
        return kept;
    }
};

struct Scenario
{
    const char* name;
    // What the host does; the set whose values must be in force at the end.
    std::function<void (Stage&)> steps;
    bool endsWithA;
};

const Scenario scenarios[] = {
    { "set before prepareToPlay",
      [] (Stage& s) {
          s.set (s.sets.a);
          s.run.prepare();
      },
      true },
    { "set right after prepareToPlay",
      [] (Stage& s) {
          s.run.prepare();
          s.set (s.sets.a);
      },
      true },
    { "set between blocks, back and forth",
      [] (Stage& s) {
          s.run.prepare();
          s.set (s.sets.b);
          s.run.process (20);
          s.set (s.sets.a);
          s.run.process (1);
          s.set (s.sets.b);
          s.run.process (1);
          s.set (s.sets.a);
      },
      true },
    { "set in the same breath as an HQ switch",
      [] (Stage& s) {
          s.run.prepare();
          s.set (s.sets.b);
          s.run.process (20);
          s.set (s.sets.a);
      },
      true },
    { "set while an HQ switch fades out",
      [] (Stage& s) {
          s.run.prepare();
          s.set (s.sets.b);
          s.run.process (20);
          s.set (s.onlyHQ (s.sets.a));
          s.run.process (2);
          s.set (s.withoutHQ (s.sets.a));
      },
      true },
    { "set while an HQ switch fades back in",
      [] (Stage& s) {
          s.run.prepare();
          s.set (s.sets.a);
          s.run.process (20);
          s.set (s.onlyHQ (s.sets.b));
          s.run.process (12);
          s.set (s.withoutHQ (s.sets.b));
      },
      false },
    { "restored from a state",
      [] (Stage& s) {
          const auto state = s.stateWith (s.sets.a);
          s.run.prepare();
          s.set (s.sets.b);
          s.run.process (20);
          s.restore (state);
      },
      true },
    { "set right after a state is restored",
      [] (Stage& s) {
          const auto state = s.stateWith (s.sets.b);
          s.run.prepare();
          s.run.process (20);
          s.restore (state);
          s.set (s.sets.a);
      },
      true },
    { "restored from a state before prepareToPlay",
      [] (Stage& s) {
          s.restore (s.stateWith (s.sets.a));
          s.run.prepare();
      },
      true },
    { "set before a second prepareToPlay",
      [] (Stage& s) {
          s.run.prepare();
          s.set (s.sets.b);
          s.run.process (20);
          s.run.plugin->releaseResources();
          s.set (s.sets.a);
          s.run.prepare();
      },
      true },
    { "set before a reset",
      [] (Stage& s) {
          s.run.prepare();
          s.set (s.sets.b);
          s.run.process (20);
          s.set (s.sets.a);
          s.run.plugin->reset();
      },
      true },
};

struct TimingCase
{
    BuiltPlugin plugin;
    const Scenario* scenario;
};

void PrintTo (const TimingCase& c, std::ostream* out)
{
    *out << c.plugin.product << " " << c.plugin.format << ", " << c.scenario->name;
}

std::vector<TimingCase> timingCases()
{
    std::vector<TimingCase> cases;
    for (const auto& plugin : { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                hosting_test::softClipperVST3, hosting_test::softClipperLV2 })
        for (const auto& scenario : scenarios)
            cases.push_back ({ plugin, &scenario });
    return cases;
}

// The renderer's output for a product's set, long enough for every
// scenario, rendered once per run.
const hosting_test::Rendered& reference (const Stage& s, bool a, long frames)
{
    static std::map<std::pair<std::string, bool>, hosting_test::Rendered> rendered;
    const auto key = std::make_pair (std::string (s.product.id), a);
    auto found = rendered.find (key);
    if (found == rendered.end() || (long) found->second.output[0].size() < frames)
        found = rendered
                    .insert_or_assign (key, hosting_test::rendererOutput (s.product, rate, (unsigned) block,
                                                                         a ? s.sets.a : s.sets.b,
                                                                         frames + (long) rate))
                    .first;
    return found->second;
}

class HostValueTiming : public ::testing::TestWithParam<TimingCase>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

TEST_P (HostValueTiming, TheValuesAreInForceOnceTheNextBlockHasRun)
{
    const auto& c = GetParam();
    Stage s (loader, c.plugin);
    c.scenario->steps (s);
    ASSERT_TRUE (s.run.process (1)) << "the next block";

    // What the host reads back is what it set (to the parameter's
    // resolution).
    const auto& expected = c.scenario->endsWithA ? s.sets.a : s.sets.b;
    for (const auto& v : expected)
        EXPECT_EQ (hosting_test::actingPlain (s.table, v.row, s.rows[v.row]->getValue()),
                   snapToPrecision (s.table, v.row, v.plain))
            << s.table.descriptor (v.row).name;

    ASSERT_TRUE (s.run.process ((int) ((settleFrames + measuredFrames) / block) + 1));
    const auto& ref = reference (s, c.scenario->endsWithA, s.run.frames());
    const int latency = (int) ref.latency;
    const long to = s.run.frames() - latency;
    EXPECT_LT (hosting_test::differenceDb (s.run, latency, ref.output, to - measuredFrames, to), agreementDb);

    // The host hears of the latency of the values on its message thread.
    hosting_test::runMessageLoop();
    EXPECT_EQ (s.run.plugin->getLatencySamples(), latency);
}

INSTANTIATE_TEST_SUITE_P (Built, HostValueTiming, ::testing::ValuesIn (timingCases()),
                          [] (const ::testing::TestParamInfo<TimingCase>& c) {
                              std::string name = std::string (c.param.plugin.product) + "_"
                                                 + c.param.plugin.format + "_" + c.param.scenario->name;
                              for (auto& ch : name)
                                  if (! std::isalnum ((unsigned char) ch)) ch = '_';
                              return name;
                          });

// A host that reopens a session restores each instance's state and
// prepares it; an export made at once renders from there, without a reset
// between. The first sample is already the sound of the restored values: no
// glide from the defaults (set A is far from them, its gains among them).
class RestoredInstance : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

TEST_P (RestoredInstance, SoundsRightFromItsFirstSample)
{
    Stage s (loader, GetParam());
    s.restore (s.stateWith (s.sets.a));
    s.run.prepare();
    constexpr long checked = 14400; // 0.3 s
    ASSERT_TRUE (s.run.process ((int) (checked / block) + 8));
    const auto& ref = reference (s, true, s.run.frames());
    EXPECT_LT (hosting_test::differenceDb (s.run, (int) ref.latency, ref.output, 0, checked / 6), agreementDb)
        << "the first 50 ms";
    EXPECT_LT (hosting_test::differenceDb (s.run, (int) ref.latency, ref.output, 0, checked), agreementDb)
        << "the first 0.3 s";
}

INSTANTIATE_TEST_SUITE_P (Built, RestoredInstance,
                          ::testing::Values (hosting_test::compressorVST3, hosting_test::compressorLV2,
                                             hosting_test::softClipperVST3, hosting_test::softClipperLV2),
                          [] (const ::testing::TestParamInfo<BuiltPlugin>& c) {
                              return std::string (c.param.product) + "_" + c.param.format;
                          });

} // namespace host_value_timing
