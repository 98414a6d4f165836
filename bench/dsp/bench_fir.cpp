// Long FIRs (4096, 8192 and 16384 taps) on two channels in host blocks of
// 512 frames: the partitioned FFT convolver beside the direct-form FIR (the
// vector kernel's convolution, L multiply-adds per sample). Items are
// channel-samples; the per_sample counter is the time per channel-sample.
//   FFTConvolver/call:128: each block cut into whole 128-frame partitions,
//                          as the FIR equaliser calls it.
//   FFTConvolver/call:100: calls of 100 frames, never on the partition grid,
//                          so every call runs the 256-tap direct head.
//   DirectFIR:             the whole kernel in direct form.
#include "dsp/fir/MRVDirectFIR.h"
#include "dsp/fir/MRVFFTConvolver.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

constexpr unsigned kChannels = 2;
constexpr unsigned kBlock = 512;

template <typename T>
std::vector<T> noise (std::size_t n, unsigned seed)
{
    std::vector<T> x (n);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-1, 1);
    for (auto& v : x)
        v = (T) d (rng);
    return x;
}

template <typename T>
void fillNoise (MRVAudioBuffer<T>& buffer, unsigned frames)
{
    const auto x = noise<T> ((std::size_t) frames * buffer.getNumChannels(), 2);
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        std::copy_n (x.begin() + (std::ptrdiff_t) c * frames, frames, buffer.getChannel (c));
}

void perSample (benchmark::State& state, unsigned framesPerIteration)
{
    const double items = (double) framesPerIteration * kChannels;
    state.SetItemsProcessed ((int64_t) (state.iterations() * items));
    state.counters["per_sample"] =
        benchmark::Counter (items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// range(1) frames per call: 128 on the partition grid, as the FIR equaliser
// cuts its blocks; 100 never on it.
template <typename T>
void FFTConvolver (benchmark::State& state)
{
    const auto call = (unsigned) state.range (1);
    const auto taps = noise<T> ((std::size_t) state.range (0), 1);
    MRVFFTConvolver<T> conv (kChannels, (unsigned) taps.size());
    conv.loadKernel (taps.data());
    MRVAudioBuffer<T> in (kChannels, kBlock), out (kChannels, kBlock);
    fillNoise (in, kBlock);
    for (auto _ : state)
    {
        for (unsigned offset = 0; offset + call <= kBlock; offset += call)
            conv.process (in, out, call, offset);
        benchmark::DoNotOptimize (out.getChannel (0)[kBlock - 1]);
    }
    perSample (state, kBlock / call * call);
}

template <typename T>
void DirectFIR (benchmark::State& state)
{
    const auto taps = noise<T> ((std::size_t) state.range (0), 1);
    MRVDirectFIR<T> fir ({ .blockSize = kBlock, .channelCount = kChannels }, (unsigned) taps.size());
    std::copy (taps.begin(), taps.end(), fir.kernel().taps.data());
    MRVAudioBuffer<T> in (kChannels, kBlock), out (kChannels, kBlock);
    fillNoise (in, kBlock);
    for (auto _ : state)
    {
        fir.process (in, out, kBlock);
        benchmark::DoNotOptimize (out.getChannel (0)[kBlock - 1]);
    }
    perSample (state, kBlock);
}

void lengths (benchmark::internal::Benchmark* b)
{
    b->Arg (4096)->Arg (8192)->Arg (16384)->Unit (benchmark::kMicrosecond);
}

void lengthsAndCalls (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "taps", "call" })
        ->ArgsProduct ({ { 4096, 8192, 16384 }, { 128, 100 } })
        ->Unit (benchmark::kMicrosecond);
}

BENCHMARK (FFTConvolver<float>)->Apply (lengthsAndCalls);
BENCHMARK (FFTConvolver<double>)->Apply (lengthsAndCalls);
BENCHMARK (DirectFIR<float>)->Apply (lengths);
BENCHMARK (DirectFIR<double>)->Apply (lengths);

} // namespace
