// Filters and analysers per block of 256 samples at 48 kHz. Items are
// frames (samples of one channel), so the rate converts directly to ns per
// frame.
//   Biquad: a 4-section cascade steady, and over whole crossfades (old and
//           new cascades side by side for 0.15 s, then one block alone).
//   Ladder: two channels with steady controls (block path) and with the
//           cutoff always moving (coefficients recomputed per sample).
//   STFT:   one analysis of a 4096 frame, Hann, single band and three bands
//           (4096, 1024, 256); items are frame samples.
#include "dsp/filters/MRVBiquad.h"
#include "dsp/filters/MRVLadderFilter.h"
#include "dsp/spectral/MRVSTFT.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

constexpr unsigned kBlock = 256;
constexpr double kFs = 48000.0;

template <typename T>
std::vector<T> noise (std::size_t n)
{
    std::vector<T> x (n);
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> d (-1, 1);
    for (auto& v : x)
        v = (T) d (rng);
    return x;
}

std::vector<MRVBiquadSpec> bands (double f)
{
    MRVBiquadSpec lowPass, peak, shelf;
    lowPass.type = 0;
    lowPass.frequency = f;
    lowPass.order = 4;
    peak.type = 6;
    peak.frequency = 1000;
    peak.gain = 6;
    shelf.type = 4;
    shelf.frequency = 100;
    shelf.gain = -3;
    shelf.Q = 1;
    return { lowPass, peak, shelf };
}

template <typename T>
void BM_BiquadSteady (benchmark::State& state)
{
    MRVBiquad<T> filter (MRVAudioSetup { kBlock, kFs, nullptr, 1 }, 4, false);
    filter.setFilters (bands (5000));
    auto x = noise<T> (kBlock);
    for (auto _ : state)
    {
        filter.process (x.data(), kBlock);
        benchmark::DoNotOptimize (x.data());
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

template <typename T>
void BM_BiquadCrossfade (benchmark::State& state)
{
    MRVBiquad<T> filter (MRVAudioSetup { kBlock, kFs, nullptr, 1 }, 4, true);
    auto x = noise<T> (kBlock);
    filter.process (x.data(), kBlock);
    filter.process (x.data(), kBlock);
    std::int64_t samples = 0;
    bool high = false;
    for (auto _ : state)
    {
        filter.setFilters (bands (high ? 8000 : 2000));
        high = ! high;
        do
        {
            filter.process (x.data(), kBlock);
            samples += kBlock;
        } while (filter.isFading());
        benchmark::DoNotOptimize (x.data());
    }
    state.SetItemsProcessed (samples);
}

void ladder (benchmark::State& state, bool moving)
{
    MRVLadderFilterNoSVF filter ({ .blockSize = kBlock, .sampleRate = kFs, .resetter = nullptr, .channelCount = 2 },
                                 false, 0.0);
    filter.setFrequency (800);
    filter.setResonance (12);
    filter.setSlope (-0.4);
    MRVAudioBuffer<double> io (2, kBlock);
    const auto x = noise<double> (kBlock);
    for (int i = 0; i < 200; ++i)
        filter.process (io, kBlock);
    bool high = false;
    for (auto _ : state)
    {
        if (moving && ! filter.cutoffControl().isRamping())
        {
            filter.setFrequency (high ? 4000 : 400);
            high = ! high;
        }
        std::copy (x.begin(), x.end(), io.getChannel (0));
        std::copy (x.begin(), x.end(), io.getChannel (1));
        filter.process (io, kBlock);
        benchmark::DoNotOptimize (io.getChannel (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void BM_LadderSteady (benchmark::State& state) { ladder (state, false); }
void BM_LadderMoving (benchmark::State& state) { ladder (state, true); }

void BM_STFT (benchmark::State& state)
{
    MRVSTFTSettings settings;
    settings.maxSize = 4096;
    settings.bandSizes =
        state.range (0) == 1 ? std::vector<unsigned> { 4096 } : std::vector<unsigned> { 4096, 1024, 256 };
    settings.bandCount = (unsigned) settings.bandSizes.size();
    MRVMultirateSTFT<float> stft ({ .blockSize = kBlock, .channelCount = 1 }, settings);
    const auto frame = noise<float> (4096);
    for (auto _ : state)
    {
        stft.analyze (frame.data(), 0);
        benchmark::DoNotOptimize (stft.spectrum()->real().getChannel (0));
    }
    state.SetItemsProcessed (state.iterations() * 4096);
}

} // namespace

BENCHMARK_TEMPLATE (BM_BiquadSteady, float);
BENCHMARK_TEMPLATE (BM_BiquadSteady, double);
BENCHMARK_TEMPLATE (BM_BiquadCrossfade, float);
BENCHMARK_TEMPLATE (BM_BiquadCrossfade, double);
BENCHMARK (BM_LadderSteady);
BENCHMARK (BM_LadderMoving);
BENCHMARK (BM_STFT)->Arg (1)->Arg (3);
