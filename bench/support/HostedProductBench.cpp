/*
 * Builds a seeded stereo signal and times the DSP host on it one block at a time. The signal is
 * generated before timing starts, and a single block counter runs through warm-up and measurement,
 * so the timed blocks carry on where the warm-up stopped.
 */
#include "bench/support/HostedProductBench.h"

#include <cmath>
#include <random>

namespace HostedProductBench
{

std::unique_ptr<MRVAudioBuffer<float>> programme()
{
    auto buffer = std::make_unique<MRVAudioBuffer<float>> (2, kBlock * kBlocks);
    auto& x = *buffer;
    std::mt19937 rng (3);
    std::normal_distribution<float> noise (0.0f, 0.15f);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < x.getNumFrames(); ++i)
        {
            const bool loud = (i / 5760) % 2 == 0;
            const float tones = 0.3f * std::sin (0.0131f * (float) i + (float) c) + 0.2f * std::sin (0.31f * (float) i);
            x.getChannel (c)[i] = (loud ? 1.0f : 0.045f) * (tones + noise (rng));
        }
    return buffer;
}

void run (benchmark::State& state, MRVPublicDSP& host, unsigned warmupBlocks, unsigned frames)
{
    const auto input = programme();
    const MRVAudioBuffer<float>& x = *input;
    MRVAudioBuffer<float> out (2, frames), sidechain (1, frames);
    MRVAudioBuffer<float> view (x, 0, 2);
    // Blocks of any size that divides the programme's length walk through it
    // in order, so every block size sees the same signal.
    const unsigned cycle = kBlock * kBlocks / frames;
    unsigned b = 0;
    auto block = [&] {
        view.pointAt (x, 0, (b++ % cycle) * frames, frames);
        host.processBlock (view, out, sidechain, frames, false);
    };
    // The warm-up is counted in kBlock units, so smaller blocks need more calls: 64 units at 32
    // frames make 64 * 16 = 1024 calls.
    for (unsigned i = 0; i < warmupBlocks * (kBlock / frames); ++i)
        block();
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize (out.getChannel (0)[0]);
        benchmark::ClobberMemory();
    }
    // An inverted rate is elapsed seconds divided by frames: 1000 iterations of 512 frames in 5.12
    // ms give 1e-8 s, displayed as 10n.
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * frames,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace HostedProductBench
