// The compressor's detector blocks and the loudness meter, stereo, block 512,
// in ns per stereo frame (the "ns_per_frame" counter).
//   HilbertEnvelope: the envelope of both channels (48 kHz: 119 taps).
//   HilbertQuadrature: one channel's quadrature part alone, in ns per frame,
//                    by the direct odd-symmetric convolution (partition 0)
//                    or by MRVQuadratureConvolver (partition 1: the size it
//                    picks; otherwise that size), for half lengths N
//                    (2N + 1 taps) in calls of the given length.
//   SidechainFilter: source selection, both ladder filters with resonance and
//                    slope, the tilt equaliser with a tilt set (its FIR is
//                    4096 taps up to 48 kHz, 8192 at 96 kHz and 16384 at
//                    192 kHz: the argument is the rate) and the trim.
//   LoudnessMeter:   the measurement as both products run it (integrated
//                    loudness and range), and with every result enabled.
#include "dsp/dynamics/MRV0066Sidechain.h"
#include "dsp/dynamics/MRVHilbert.h"
#include "dsp/dynamics/MRVHilbertQuadrature.h"
#include "dsp/dynamics/MRVQuadratureConvolver.h"
#include "dsp/loudness/MRVLoudnessMeter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr unsigned kBlock = 512;
constexpr unsigned kChannels = 2;
constexpr unsigned kBlocks = 64; // distinct input blocks, cycled

template <typename T>
std::unique_ptr<MRVAudioBuffer<T>> noiseBlocks()
{
    auto buffer = std::make_unique<MRVAudioBuffer<T>> (kChannels, kBlock * kBlocks);
    auto& x = *buffer;
    std::mt19937 rng (1);
    std::normal_distribution<double> d (0, 0.1);
    for (unsigned c = 0; c < kChannels; ++c)
        for (unsigned i = 0; i < kBlock * kBlocks; ++i)
            x.getChannel (c)[i] = (T) d (rng);
    return buffer;
}

void perFrame (benchmark::State& state)
{
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * kBlock,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HilbertEnvelope (benchmark::State& state)
{
    MRVHilbert<double> hilbert (MRVAudioSetup { kBlock, 48000.0, nullptr, kChannels }, 0,
                                MRVHilbert<double>::kCompressorDesignTime);
    const auto noise = noiseBlocks<double>();
    const auto& source = *noise;
    MRVAudioBuffer<double> in (source, 0, kChannels), envelope (kChannels, kBlock);
    unsigned b = 0;
    for (auto _ : state)
    {
        in.pointAt (source, 0, (b++ % kBlocks) * kBlock, kBlock);
        hilbert.process (in, envelope, kBlock);
        benchmark::DoNotOptimize (envelope.getChannel (0));
    }
    perFrame (state);
}

// Arguments: half length N, call length, partition (0 direct, 1 picked).
void BM_HilbertQuadrature (benchmark::State& state)
{
    const auto N = (unsigned) state.range (0);
    const auto block = (unsigned) state.range (1);
    const auto partition = (unsigned) state.range (2);
    std::vector<double> taps (2 * N + 1), odd ((N + 1) / 2);
    MRVHilbert<double>::designKernel (taps.data(), N, 2.7);
    for (unsigned t = 0; t < odd.size(); ++t)
        odd[t] = taps[N - (2 * t + 1)];
    const auto noise = noiseBlocks<double>();
    const double* const x = noise->getChannel (0);
    const unsigned total = kBlock * kBlocks;
    std::vector<double> y (block);

    if (partition == 0)
    {
        // The history window of MRVHilbertFIR, moved back only when full.
        const unsigned past = 2 * N, span = past + std::max (block, 1024u);
        std::vector<double> history (span);
        const auto kernel = hilbertEnvelopeKernel();
        unsigned start = 0, pos = 0;
        for (auto _ : state)
        {
            if (start + past + block > span)
            {
                std::copy_n (history.begin() + start, past, history.begin());
                start = 0;
            }
            if (pos + block > total) pos = 0;
            std::copy_n (x + pos, block, history.begin() + start + past);
            kernel (history.data() + start, odd.data(), (unsigned) odd.size(), N, nullptr, y.data(), block);
            benchmark::DoNotOptimize (y.data());
            start += block;
            pos += block;
        }
        state.SetLabel ("direct");
    }
    else
    {
        MRVQuadratureConvolver fast (1, taps.data(), (unsigned) taps.size(), partition == 1 ? 0 : partition);
        unsigned pos = 0;
        for (auto _ : state)
        {
            if (pos + block > total) pos = 0;
            fast.process (0, x + pos, nullptr, y.data(), block);
            benchmark::DoNotOptimize (y.data());
            pos += block;
        }
        state.SetLabel ("partition " + std::to_string (fast.getPartitionSize()));
    }
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * block,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SidechainFilter (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    auto setup = MRVAudioSetup { kBlock, rate, std::make_shared<MRVResetter>(), kChannels };
    MRV0066Sidechain sidechain (setup);
    setup.resetter->resetAll();
    sidechain.setTilt (6, 1);
    sidechain.setTrim (3, 1);
    sidechain.setLowFilter (100, 6, -50, 1);
    sidechain.setHighFilter (8000, 3, -25, 1);
    sidechain.setSourceBlend (0, 100);
    const auto noise = noiseBlocks<double>();
    const auto& source = *noise;
    MRVAudioBuffer<double> main (source, 0, kChannels);
    MRVAudioBuffer<float> external (kChannels, kBlock);
    for (int i = 0; i < 100; ++i) // past the settings' glides and the equaliser's crossfade
    {
        main.pointAt (source, 0, (unsigned) (i % kBlocks) * kBlock, kBlock);
        sidechain.selectSource (main, external, false, kBlock);
        sidechain.filter (kBlock);
    }
    unsigned b = 0;
    for (auto _ : state)
    {
        main.pointAt (source, 0, (b++ % kBlocks) * kBlock, kBlock);
        sidechain.selectSource (main, external, false, kBlock);
        sidechain.filter (kBlock);
        benchmark::DoNotOptimize (sidechain.signal().getChannel (0));
    }
    state.SetLabel ("tilt FIR " + std::to_string (sidechain.getTiltLength()) + " taps");
    perFrame (state);
}

void loudness (benchmark::State& state, const std::vector<int>& kinds)
{
    MRVLoudnessMeter meter (kChannels, MRVAudioSetup { kBlock, 48000.0, nullptr, kChannels }, kinds);
    meter.setChannelTypes ({ 1, 2 });
    const auto noise = noiseBlocks<double>();
    const auto& source = *noise;
    MRVAudioBuffer<double> in (source, 0, kChannels);
    unsigned b = 0;
    for (auto _ : state)
    {
        in.pointAt (source, 0, (b++ % kBlocks) * kBlock, kBlock);
        meter.process (in, kBlock);
    }
    benchmark::DoNotOptimize (meter.getValue (MRVLoudnessMeter::loudnessRange));
    perFrame (state);
}

void BM_LoudnessMeter (benchmark::State& state)
{
    loudness (state, { MRVLoudnessMeter::longTerm, MRVLoudnessMeter::loudnessRange });
}

void BM_LoudnessMeterEveryResult (benchmark::State& state) { loudness (state, { 0, 1, 2, 3, 4, 5, 6 }); }

} // namespace

BENCHMARK (BM_HilbertEnvelope);
BENCHMARK (BM_HilbertQuadrature)
    ->ArgNames ({ "N", "block", "partition" })
    ->ArgsProduct ({ { 48, 59, 80, 96, 118, 192, 384, 768, 1536, 3072 }, { 32, 512 }, { 0, 1, 16, 32, 64, 128, 256 } });
BENCHMARK (BM_SidechainFilter)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (BM_LoudnessMeter);
BENCHMARK (BM_LoudnessMeterEveryResult);
