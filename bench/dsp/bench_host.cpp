// Cost of the DSP host per stereo frame at 48 kHz in blocks of 512, around a
// product DSP that only copies its input to its output: everything measured
// is the host's own work (gather, gains, bypass, and in HQ Mode the 2× up and
// down converters). Items are frames, so the reported rate converts directly
// to ns per stereo frame.
#include "dsp/host/MRVPublicDSP.h"
#include "tests/dsp/host/HostTestProducts.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{

constexpr unsigned kBlock = 512;
constexpr double kRate = 48000.0;

void HostPerStereoFrame (benchmark::State& state)
{
    const bool hq = state.range (0) != 0;
    MRVPublicDSP host (host_test::delayProduct(), kBlock, kRate, 2, 2, 0, QWChannelSet::stereo, QWChannelSet::stereo,
                       QWChannelSet::none, hq);
    const auto& p = kCompressorHostParameters;
    // Settle the waiting DSP the way the first block of a session does.
    host.setParameter (p.hq, hq ? 1.0f : 0.0f, false);

    MRVAudioBuffer<float> in (2, kBlock), out (2, kBlock), sidechain (1, kBlock);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < kBlock; ++i)
            in.getChannel (c)[i] = noise (rng);

    for (int i = 0; i < 16; ++i)
        host.processBlock (in, out, sidechain, kBlock, false);
    for (auto _ : state)
    {
        host.processBlock (in, out, sidechain, kBlock, false);
        benchmark::DoNotOptimize (out.getChannel (0)[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
    state.SetLabel (hq ? "HQ on" : "HQ off");
}

BENCHMARK (HostPerStereoFrame)->Arg (0)->Arg (1);

} // namespace
