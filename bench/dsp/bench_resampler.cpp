// HQ-style oversampling: a stereo block of 512 frames up by 2, then back
// down, as the DSP host does around an oversampled product DSP. Reported per
// channel-sample of the base rate, beside the round trip's latency in
// base-rate samples.

#include "dsp/resampling/MRVResamplerPair.h"
#include "dsp/resampling/MRVSRC.h"

#include "core/vector/MRVDispatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr unsigned kBlock = 512;
constexpr unsigned kChannels = 2;

void fillNoise (MRVAudioBuffer<float>& b)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        for (unsigned i = 0; i < b.getNumFrames(); ++i)
            b.getChannel (c)[i] = d (rng);
}

void report (benchmark::State& state, int latency)
{
    state.counters["per_channel_sample"] = benchmark::Counter (
        kBlock * kChannels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["latency"] = latency;
}

template <typename Up, typename Down>
void roundTrip (benchmark::State& state, Up& up, Down& down)
{
    MRVAudioBuffer<float> in (kChannels, kBlock), stage (kChannels, up.getMaxDestLength()), out (kChannels, kBlock);
    fillNoise (in);
    vMRV_dazftzSentry denormals;
    for (auto _ : state)
    {
        unsigned staged = 0, back = 0;
        up.processSrc (in, kBlock, stage, staged);
        down.processSrc (stage, staged, out, back);
        benchmark::DoNotOptimize (out.getChannel (1)[back - 1]);
    }
}

// The DSP host's main path: double-precision converters, linear phase.
void BM_RoundTripDouble (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const unsigned quality = (unsigned) state.range (1);
    const unsigned upLength = kBlock, downLength = 2 * kBlock;
    MRVSRC<double> up, down;
    up.setup (&upLength, nullptr, kChannels, quality, 0, rate, 2 * rate);
    down.setup (&downLength, nullptr, kChannels, quality, 0, 2 * rate, rate);
    roundTrip (state, up, down);
    report (state, (int) std::lround (up.getLatency()) / 2 + (int) std::lround (down.getLatency()));
}

// The pair of single-precision converters.
void BM_RoundTripPair (benchmark::State& state)
{
    MRVResamplerPair pair;
    pair.setup ({ .blockSize = kBlock, .sampleRate = (double) state.range (0), .channelCount = kChannels }, 2,
                (unsigned) state.range (1));
    roundTrip (state, pair.up(), pair.down());
    report (state, pair.getLatency());
}
} // namespace

// Arguments: base rate, quality preset (0: the HQ Mode preset, 8: the
// product's short oversampling filter).
BENCHMARK (BM_RoundTripDouble)->Args ({ 48000, 0 })->Args ({ 44100, 0 })->Args ({ 48000, 8 });
BENCHMARK (BM_RoundTripPair)->Args ({ 48000, 0 })->Args ({ 44100, 0 })->Args ({ 48000, 8 });
