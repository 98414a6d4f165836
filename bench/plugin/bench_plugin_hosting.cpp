// Cost of each product per stereo frame at 48 kHz, block 512 (the
// "ns_per_frame" counter), HQ off and on, at three levels:
//   DSPHost/<product>/<hq>    the bare DSP host (what the processor drives)
//   Processor/<product>/<hq>  the processor's processBlock, called directly
//   VST3/<product>/<hq>       the built VST3 loaded through JUCE's VST3
//                             hosting, processBlock as a host calls it
// product 0: the compressor, 1: the soft clipper. The wrapper and processor
// overhead is VST3 against DSPHost.
//
//   build/bench/plugin/bench_plugin_hosting --benchmark_min_time=2

#include "dsp/host/MRVPublicDSP.h"
#include "plugin/QWKAudioProcessor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

const juce::QWKProduct& productOf (int i) { return i == 0 ? MRV0066::product() : MRV0067::product(); }
const char* vst3Of (int i) { return i == 0 ? OSTREL_PLUGIN_0066_VST3 : OSTREL_PLUGIN_0067_VST3; }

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
    if (p == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    for (auto* parameter : p->getParameters())
        if (parameter->getName (100) == "HQ Mode")
            parameter->setValueNotifyingHost (state.range (1) != 0 ? 1.0f : 0.0f);
    p->setRateAndBufferSizeDetails (kRate, kBlock);
    p->prepareToPlay (kRate, kBlock);
    const auto source = programme();
    juce::AudioBuffer<float> b (4, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        b.makeCopyOf (source, true);
        p->processBlock (b, midi);
        benchmark::DoNotOptimize (b.getSample (0, 0));
    }
    finish (state);
}

void args (benchmark::internal::Benchmark* b)
{
    b->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "product", "hq" });
}

BENCHMARK (DSPHost)->Apply (args);
BENCHMARK (Processor)->Apply (args);
BENCHMARK (VST3)->Apply (args);

} // namespace

int main (int argc, char** argv)
{
    // No window is opened: the plug-in's JUCE runs without an X server.
    ::setenv ("DISPLAY", ":65500", 1);
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
