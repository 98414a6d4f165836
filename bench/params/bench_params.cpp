// What the parameter conversions and texts cost, over all parameters of
// each product (the compressor's 57, the soft clipper's 40): the per-block
// snapping of every value (what a processor does without its memo), the
// host's normalised reads, and the texts a host asks for while it draws its
// generic editor or automation lanes. Items are parameters, so the two
// products' figures compare per parameter.
#include "params/ParameterConversions.h"
#include "params/ParameterText.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0067/params/MRV0067Parameters.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

using TableFunction = const ParameterTable& (*) ();

// A normalised value per parameter, spread so that every curve segment and
// text rule is visited across the rows.
std::vector<float> normalisedValues (const ParameterTable& table)
{
    std::vector<float> values;
    for (unsigned i = 0; i < table.size(); ++i)
        values.push_back ((float) ((i * 37) % 100) / 99.0f);
    return values;
}

void BM_SnapAllParameters (benchmark::State& state, TableFunction product)
{
    const ParameterTable& table = product();
    const auto values = normalisedValues (table);
    for (auto _ : state)
        for (unsigned i = 0; i < values.size(); ++i)
            benchmark::DoNotOptimize (normalisedToSnappedPlain (table, i, values[i]));
    state.SetItemsProcessed (state.iterations() * (long) values.size());
}
BENCHMARK_CAPTURE (BM_SnapAllParameters, compressor, &MRV0066::parameterTable);
BENCHMARK_CAPTURE (BM_SnapAllParameters, softClipper, &MRV0067::parameterTable);

void BM_PlainToNormalisedAllParameters (benchmark::State& state, TableFunction product)
{
    const ParameterTable& table = product();
    std::vector<float> plain;
    for (unsigned i = 0; i < table.size(); ++i)
        plain.push_back (normalisedToSnappedPlain (table, i, normalisedValues (table)[i]));
    for (auto _ : state)
        for (unsigned i = 0; i < plain.size(); ++i)
            benchmark::DoNotOptimize (plainToNormalised (table, i, plain[i]));
    state.SetItemsProcessed (state.iterations() * (long) plain.size());
}
BENCHMARK_CAPTURE (BM_PlainToNormalisedAllParameters, compressor, &MRV0066::parameterTable);
BENCHMARK_CAPTURE (BM_PlainToNormalisedAllParameters, softClipper, &MRV0067::parameterTable);

void BM_HostTextAllParameters (benchmark::State& state, TableFunction product)
{
    const ParameterTable& table = product();
    const auto values = normalisedValues (table);
    for (auto _ : state)
        for (unsigned i = 0; i < values.size(); ++i)
            benchmark::DoNotOptimize (getText (table, i, values[i]));
    state.SetItemsProcessed (state.iterations() * (long) values.size());
}
BENCHMARK_CAPTURE (BM_HostTextAllParameters, compressor, &MRV0066::parameterTable);
BENCHMARK_CAPTURE (BM_HostTextAllParameters, softClipper, &MRV0067::parameterTable);

void BM_TextToValueAllParameters (benchmark::State& state, TableFunction product)
{
    const ParameterTable& table = product();
    std::vector<juce::String> texts;
    for (unsigned i = 0; i < table.size(); ++i)
        texts.push_back (getText (table, i, normalisedValues (table)[i]));
    for (auto _ : state)
        for (unsigned i = 0; i < texts.size(); ++i)
            benchmark::DoNotOptimize (getValueForText (table, i, texts[i]));
    state.SetItemsProcessed (state.iterations() * (long) texts.size());
}
BENCHMARK_CAPTURE (BM_TextToValueAllParameters, compressor, &MRV0066::parameterTable);
BENCHMARK_CAPTURE (BM_TextToValueAllParameters, softClipper, &MRV0067::parameterTable);

} // namespace
