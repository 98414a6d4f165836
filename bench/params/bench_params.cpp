// What the parameter conversions and texts cost, over the compressor
// plug-in's 57 parameters: the per-block snapping of every value (what a
// processor does without its memo), the host's normalised reads, and the
// texts a host asks for while it draws its generic editor or automation
// lanes.
#include "params/ParameterConversions.h"
#include "params/ParameterText.h"
#include "products/0066/params/MRV0066Parameters.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

const ParameterTable& table() { return MRV0066::parameterTable(); }

// A normalised value per parameter, spread so that every curve segment and
// text rule is visited across the rows.
std::vector<float> normalisedValues()
{
    std::vector<float> values;
    for (unsigned i = 0; i < table().size(); ++i)
        values.push_back ((float) ((i * 37) % 100) / 99.0f);
    return values;
}

void BM_SnapAllParameters (benchmark::State& state)
{
    const auto values = normalisedValues();
    for (auto _ : state)
        for (unsigned i = 0; i < values.size(); ++i)
            benchmark::DoNotOptimize (normalisedToSnappedPlain (table(), i, values[i]));
    state.SetItemsProcessed (state.iterations() * (long) values.size());
}
BENCHMARK (BM_SnapAllParameters);

void BM_PlainToNormalisedAllParameters (benchmark::State& state)
{
    std::vector<float> plain;
    for (unsigned i = 0; i < table().size(); ++i)
        plain.push_back (normalisedToSnappedPlain (table(), i, normalisedValues()[i]));
    for (auto _ : state)
        for (unsigned i = 0; i < plain.size(); ++i)
            benchmark::DoNotOptimize (plainToNormalised (table(), i, plain[i]));
    state.SetItemsProcessed (state.iterations() * (long) plain.size());
}
BENCHMARK (BM_PlainToNormalisedAllParameters);

void BM_HostTextAllParameters (benchmark::State& state)
{
    const auto values = normalisedValues();
    for (auto _ : state)
        for (unsigned i = 0; i < values.size(); ++i)
            benchmark::DoNotOptimize (getText (table(), i, values[i]));
    state.SetItemsProcessed (state.iterations() * (long) values.size());
}
BENCHMARK (BM_HostTextAllParameters);

void BM_TextToValueAllParameters (benchmark::State& state)
{
    std::vector<juce::String> texts;
    for (unsigned i = 0; i < table().size(); ++i)
        texts.push_back (getText (table(), i, normalisedValues()[i]));
    for (auto _ : state)
        for (unsigned i = 0; i < texts.size(); ++i)
            benchmark::DoNotOptimize (getValueForText (table(), i, texts[i]));
    state.SetItemsProcessed (state.iterations() * (long) texts.size());
}
BENCHMARK (BM_TextToValueAllParameters);

} // namespace
