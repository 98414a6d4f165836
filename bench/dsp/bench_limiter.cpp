// The soft-clip section's lookahead limiter, stereo, in ns per stereo frame
// at the host rate (the "ns_per_frame" counter): one host block of 512
// frames at 48 kHz per iteration, on noise that peaks 20 dB over the
// ceiling, so the limiter works throughout. Per block: the limiter pass,
// the gain assembly and the gain-reduction tally, as the section runs them.
//   Limiter/0:  HQ off, 512 frames at 48 kHz.
//   Limiter/1:  HQ Mode, the DSP at 96 kHz (1024 frames per host block) with
//               the 8× true-peak pass.
//   LimiterBrickwall/…: the same with the in-section brickwall active (mix
//               50 %, "Brickwall" selected).
#include "dsp/limiter/MRV0066DirivezuvuClipper.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{

constexpr unsigned kHostBlock = 512;
constexpr unsigned kChannels = 2;
constexpr unsigned kBlocks = 32; // distinct input blocks, cycled

void run (benchmark::State& state, bool brickwall)
{
    const bool hq = state.range (0) != 0;
    const unsigned block = hq ? 2 * kHostBlock : kHostBlock;
    const double rate = hq ? 96000.0 : 48000.0;
    MRV0066DirivezuvuClipper limiter (MRVAudioSetup { block, rate, nullptr, kChannels }, hq ? 2u : 0u);
    limiter.setMixState (brickwall ? 0.5 : 1.0, true, brickwall);

    auto noise = std::make_unique<MRVAudioBuffer<double>> (kChannels, block * kBlocks);
    std::mt19937 rng (1);
    std::normal_distribution<double> d (0.0, 2.5); // peaks near 10
    for (unsigned c = 0; c < kChannels; ++c)
        for (unsigned i = 0; i < block * kBlocks; ++i)
            noise->getChannel (c)[i] = d (rng);
    MRVAudioBuffer<double> in (*noise, 0, kChannels), gain (kChannels, block);

    unsigned b = 0;
    for (auto _ : state)
    {
        in.pointAt (*noise, 0, (b++ % kBlocks) * block, block);
        for (unsigned c = 0; c < kChannels; ++c)
            for (unsigned i = 0; i < block; ++i)
                gain.getChannel (c)[i] = 1.0;
        limiter.process (in, gain, block);
        limiter.applyGain (gain, block);
        limiter.applyBrickwall (in, gain, block);
        benchmark::DoNotOptimize (limiter.tallyGainReduction (kChannels, block, 1.0));
        benchmark::DoNotOptimize (gain.getChannel (0));
    }
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * kHostBlock,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Limiter (benchmark::State& state) { run (state, false); }
void BM_LimiterBrickwall (benchmark::State& state) { run (state, true); }

} // namespace

BENCHMARK (BM_Limiter)->Arg (0)->Arg (1);
BENCHMARK (BM_LimiterBrickwall)->Arg (0)->Arg (1);
