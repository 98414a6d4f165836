// Cost of each product per stereo frame at 48 kHz, block 512 (the
// "ns_per_frame" counter), HQ off and on, at four levels:
//   DSPHost/<product>/<hq>    the bare DSP host (what the processor drives)
//   Processor/<product>/<hq>  the processor's processBlock, called directly
//   VST3/<product>/<hq>       the built VST3 loaded through JUCE's VST3
//                             hosting, processBlock as a host calls it
//   LV2/<product>/<hq>        the built LV2 through JUCE's LV2 hosting
// product 0: the compressor, 1: the soft clipper. The wrapper and processor
// overhead is VST3 against DSPHost.
//
// In the same run, the peer LV2 plug-ins of the distribution that are
// installed (x42-plugins, lsp-plugins-lv2, zam-plugins), through the same
// LV2 hosting, on the same programme:
//   Peer/<name>               ns per stereo frame
// and after the runs a table of ours (LV2) ÷ each peer. A peer that is not
// installed is left out with a line saying so; none is needed to build.
//
//   taskset -c 5 build/bench/plugin/bench_plugin_hosting --benchmark_repetitions=5
//   (the table takes the medians)

#include "bench/core/vector/SummaryReporter.h"

#include "dsp/host/MRVPublicDSP.h"
#include "plugin/QWKAudioProcessor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

const juce::QWKProduct& productOf (int i) { return i == 0 ? MRV0066::product() : MRV0067::product(); }
const char* vst3Of (int i) { return i == 0 ? OSTREL_PLUGIN_0066_VST3 : OSTREL_PLUGIN_0067_VST3; }
const char* lv2UriOf (int i) { return i == 0 ? OSTREL_PLUGIN_0066_LV2URI : OSTREL_PLUGIN_0067_LV2URI; }

// Four channels (main and sidechain) of quiet-to-loud programme.
juce::AudioBuffer<float> programme()
{
    juce::AudioBuffer<float> b (4, kBlock);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < kBlock; ++i)
            b.setSample (c, i, 0.6f * std::sin (0.037f * (float) i + (float) c) * std::sin (0.003f * (float) i));
    return b;
}

// Nanoseconds per frame: the inverse of a rate of kBlock × 1e-9 per
// iteration.
void finish (benchmark::State& state)
{
    state.counters["ns_per_frame"] =
        benchmark::Counter (kBlock * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void DSPHost (benchmark::State& state)
{
    const auto& product = productOf ((int) state.range (0));
    const bool hq = state.range (1) != 0;
    MRVPublicDSP host (product.hosted(), kBlock, kRate, 2, 2, 2, QWChannelSet (1), QWChannelSet (1), QWChannelSet (1),
                       hq);
    MRVAudioBuffer<float> in (2, kBlock), out (2, kBlock), side (2, kBlock);
    const auto b = programme();
    for (unsigned c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
        {
            in.getChannel (c)[i] = b.getSample ((int) c, i);
            side.getChannel (c)[i] = b.getSample ((int) c + 2, i);
        }
    for (auto _ : state)
    {
        host.processBlock (in, out, side, kBlock, true);
        benchmark::DoNotOptimize (out.getChannel (0)[0]);
    }
    finish (state);
}

void Processor (benchmark::State& state)
{
    juce::QWKAudioProcessor p (productOf ((int) state.range (0)));
    p.parameter (productOf ((int) state.range (0)).hqModeIndex).setValue (state.range (1) != 0 ? 1.0f : 0.0f);
    p.setRateAndBufferSizeDetails (kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);
    const auto source = programme();
    juce::AudioBuffer<float> b (4, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        b.makeCopyOf (source, true);
        p.processBlock (b, midi);
        benchmark::DoNotOptimize (b.getSample (0, 0));
    }
    finish (state);
}

// One LV2 format for the process, made and released while JUCE runs: it
// loads the distribution's bundles once (lilv's world), and ours are added.
std::unique_ptr<juce::LV2PluginFormat> gLV2;

juce::LV2PluginFormat& lv2Format() { return *gLV2; }

std::unique_ptr<juce::AudioPluginInstance> loadLV2 (const juce::String& uri, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    lv2Format().findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        error = "not installed: " + uri;
        return {};
    }
    return lv2Format().createInstanceFromDescription (*found[0], kRate, kBlock, error);
}

// A parameter by its LV2 port's symbol (JUCE's identifier "sym:<symbol>")
// or its name.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
    {
        auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (parameter);
        if ((hosted != nullptr && hosted->getParameterID() == "sym:" + id) || parameter->getName (100) == id)
            return parameter;
    }
    return nullptr;
}

// Sets a parameter to a normalised value, or from its text (a number, or an
// enumeration's label), and checks that it took: a plug-in whose setting
// silently failed would be measured in another mode.
bool setNormalised (juce::AudioPluginInstance& p, const juce::String& id, float value, juce::String& error)
{
    auto* parameter = findParameter (p, id);
    if (parameter == nullptr)
    {
        error = "no parameter " + id;
        return false;
    }
    parameter->setValueNotifyingHost (value);
    if (std::abs (parameter->getValue() - value) > 1e-6f)
    {
        error = id + " did not take " + juce::String (value);
        return false;
    }
    return true;
}

bool setByText (juce::AudioPluginInstance& p, const juce::String& id, const juce::String& text, juce::String& error)
{
    auto* parameter = findParameter (p, id);
    if (parameter == nullptr)
    {
        error = "no parameter " + id;
        return false;
    }
    return setNormalised (p, id, parameter->getValueForText (text), error);
}

using Settings = std::vector<std::pair<const char*, const char*>>;

// processBlock as a host calls it, on every channel the plug-in has (main
// and sidechain), filled with the programme. `settings` (symbol, text) are
// made after prepareToPlay: JUCE's LV2 hosting makes a new instance there
// and restores the old one's state, which holds the control ports' values
// from before the settings reached them.
void runHosted (benchmark::State& state, juce::AudioPluginInstance& p, const Settings& settings = {})
{
    p.setRateAndBufferSizeDetails (kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);
    juce::String error;
    for (const auto& [id, text] : settings)
        if (! setByText (p, id, text, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
    const int channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    const auto full = programme();
    juce::AudioBuffer<float> source (channels, kBlock);
    for (int c = 0; c < channels; ++c)
        source.copyFrom (c, 0, full, c % full.getNumChannels(), 0, kBlock);
    juce::AudioBuffer<float> b (channels, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        b.makeCopyOf (source, true);
        p.processBlock (b, midi);
        benchmark::DoNotOptimize (b.getSample (0, 0));
    }
    p.releaseResources();
    finish (state);
}

void VST3 (benchmark::State& state)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, std::filesystem::weakly_canonical (vst3Of ((int) state.range (0))).string());
    if (found.isEmpty())
    {
        state.SkipWithError ("VST3 not found");
        return;
    }
    juce::String error;
    auto p = format.createInstanceFromDescription (*found[0], kRate, kBlock, error);
    if (p == nullptr || ! setNormalised (*p, "HQ Mode", state.range (1) != 0 ? 1.0f : 0.0f, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    runHosted (state, *p);
}

void LV2 (benchmark::State& state)
{
    juce::String error;
    auto p = loadLV2 (lv2UriOf ((int) state.range (0)), error);
    if (p == nullptr || ! setNormalised (*p, "HQ Mode", state.range (1) != 0 ? 1.0f : 0.0f, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    runHosted (state, *p);
}

// The peers and the settings they are measured with (LSP's oversampling:
// "Full" oversamples the side chain too, "2L" is its two-lobe filter).
struct Peer
{
    const char* name;
    const char* uri;
    Settings settings;
};

const std::vector<Peer>& peers()
{
    static const std::vector<Peer> list {
        { "x42-dpl-truepeak", "http://gareus.org/oss/lv2/dpl#stereo", { { "truepeak", "1" } } },
        { "lsp-limiter-1x", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "ovs", "None" } } },
        { "lsp-limiter-2x", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "ovs", "Full x2(2L)" } } },
        { "lsp-limiter-4x", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "ovs", "Full x4(2L)" } } },
        { "lsp-compressor", "http://lsp-plug.in/plugins/lv2/compressor_stereo", {} },
        { "zam-compx2", "urn:zamaudio:ZamCompX2", {} },
    };
    return list;
}

void peer (benchmark::State& state, const Peer& who)
{
    juce::String error;
    auto p = loadLV2 (who.uri, error);
    if (p == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    runHosted (state, *p, who.settings);
}

// Registers the installed peers; says which are left out.
void registerPeers()
{
    for (const Peer& who : peers())
    {
        juce::OwnedArray<juce::PluginDescription> found;
        lv2Format().findAllTypesForFile (found, who.uri);
        if (found.isEmpty())
        {
            std::printf ("peer %s skipped: %s is not installed\n", who.name, who.uri);
            continue;
        }
        benchmark::RegisterBenchmark ((std::string ("Peer/") + who.name).c_str(),
                                      [&who] (benchmark::State& s) { peer (s, who); });
    }
}

std::string ourName (int product, int hq)
{
    return "LV2/product:" + std::to_string (product) + "/hq:" + std::to_string (hq);
}

void printRatios (const SummaryReporter& times)
{
    std::printf ("\nns per stereo frame (48 kHz, block 512) and ours (LV2) / peer, same run\n");
    std::printf ("%-20s %9s", "", "ns");
    for (int product = 0; product < 2; ++product)
        for (int hq = 0; hq < 2; ++hq)
            std::printf ("  %4s HQ %-3s", product == 0 ? "0066" : "0067", hq != 0 ? "on" : "off");
    std::printf ("\n%-20s %9s", "ours", "");
    for (int product = 0; product < 2; ++product)
        for (int hq = 0; hq < 2; ++hq)
            std::printf ("  %11.1f", times.counter (ourName (product, hq), "ns_per_frame"));
    std::printf ("\n");
    for (const Peer& who : peers())
    {
        const double ns = times.counter (std::string ("Peer/") + who.name, "ns_per_frame");
        if (ns <= 0) continue;
        std::printf ("%-20s %9.1f", who.name, ns);
        for (int product = 0; product < 2; ++product)
            for (int hq = 0; hq < 2; ++hq)
                std::printf ("  %11.2f", times.counter (ourName (product, hq), "ns_per_frame") / ns);
        std::printf ("\n");
    }
}

void args (benchmark::internal::Benchmark* b)
{
    b->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "product", "hq" });
}

BENCHMARK (DSPHost)->Apply (args);
BENCHMARK (Processor)->Apply (args);
BENCHMARK (VST3)->Apply (args);
BENCHMARK (LV2)->Apply (args);

} // namespace

int main (int argc, char** argv)
{
    // No window is opened: the plug-in's JUCE runs without an X server.
    ::setenv ("DISPLAY", ":65500", 1);
    juce::ScopedJuceInitialiser_GUI juce;
    gLV2 = std::make_unique<juce::LV2PluginFormat>();
    lv2Format().searchPathsForPlugins (juce::FileSearchPath (juce::String (OSTREL_PLUGIN_0066_LV2DIR) + ";"
                                                             + OSTREL_PLUGIN_0067_LV2DIR),
                                       true, false);
    registerPeers();
    const int result = runWithSummary (argc, argv, printRatios);
    gLV2.reset();
    return result;
}
