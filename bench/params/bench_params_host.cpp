// What the host parameters cost, over the compressor plug-in's 57
// parameters: the host's normalised reads (memoised), the processor's
// per-block read of every snapped value, a set as automation and MIDI do it,
// the editor timer's poll of every parameter, and one control edit recorded
// as an undo step.
#include "params/host/QWKAudioParameter.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "tests/params/ParameterModelRig.h"

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace
{

const ParameterTable& table() { return MRV0066::parameterTable(); }

// The parameters and the two managers, owned the way the plug-in's
// processor owns them (the parameter tests' headless processor).
using BenchProcessor = params_test::HeadlessProcessor;

// A normalised value per parameter, spread over the curves.
std::vector<float> normalisedValues (std::size_t offset)
{
    std::vector<float> values;
    for (std::size_t i = 0; i < table().size(); ++i)
        values.push_back ((float) (((i + offset) * 37) % 100) / 99.0f);
    return values;
}

void BM_HostGetValueAllParameters (benchmark::State& state)
{
    BenchProcessor processor (table());
    for (auto _ : state)
        for (auto* p : processor.parameters)
            benchmark::DoNotOptimize (p->getValue());
    state.SetItemsProcessed (state.iterations() * (long) processor.parameters.size());
}
BENCHMARK (BM_HostGetValueAllParameters);

void BM_BlockReadAllParameters (benchmark::State& state)
{
    BenchProcessor processor (table());
    for (auto _ : state)
        for (auto* p : processor.parameters)
            benchmark::DoNotOptimize (p->getSnappedPlainValue());
    state.SetItemsProcessed (state.iterations() * (long) processor.parameters.size());
}
BENCHMARK (BM_BlockReadAllParameters);

// Alternating between two value sets, so every set stores a new value and
// the memo misses on the next read.
void BM_SetValueThenGetValueAllParameters (benchmark::State& state)
{
    BenchProcessor processor (table());
    const std::vector<float> sets[] = { normalisedValues (0), normalisedValues (13) };
    int which = 0;
    for (auto _ : state)
    {
        const auto& values = sets[which];
        which = 1 - which;
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            processor.parameters[i]->setValue (values[i]);
            benchmark::DoNotOptimize (processor.parameters[i]->getValue());
        }
    }
    state.SetItemsProcessed (state.iterations() * (long) processor.parameters.size());
}
BENCHMARK (BM_SetValueThenGetValueAllParameters);

// The editor timer's tick: every parameter polled, none changed.
void BM_EditorPollNoChange (benchmark::State& state)
{
    BenchProcessor processor (table());
    float newValue = 0.0f, previous = 0.0f;
    for (auto _ : state)
        for (auto* p : processor.parameters)
            benchmark::DoNotOptimize (p->consumeChange (newValue, previous));
    state.SetItemsProcessed (state.iterations() * (long) processor.parameters.size());
}
BENCHMARK (BM_EditorPollNoChange);

// A control edit: gesture, notified value, gesture end, recorded as an undo
// step (each edit a step of its own: the history grows by one per edit).
void BM_ControlEditRecorded (benchmark::State& state)
{
    BenchProcessor processor (table());
    auto& threshold = *processor.parameters[MRV0066Param::kThreshold];
    int n = 0;
    for (auto _ : state)
    {
        processor.undoManager.setNewTransaction();
        threshold.beginGestureFrom (1);
        threshold.setValueNotifyingHost ((n++ % 2) == 0 ? 0.25f : 0.75f);
        threshold.endGestureFrom (1);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_ControlEditRecorded);

} // namespace
