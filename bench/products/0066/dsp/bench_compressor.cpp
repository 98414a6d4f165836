// The product's compressor stage, stereo, 48 kHz, block 512, in ns per stereo
// frame (the "ns_per_frame" counter), detector chain included.
//   CompressorStage/<filters>/<sweep>/<exact>:
//     filters 0: the sidechain filter at its defaults (neutral ladders, flat
//                tilt); 1: engaged (both ladders with resonance and slope,
//                a 6 dB tilt through its 4096-tap equaliser, a trim);
//     sweep 0:   steady settings; 1: the ratio changes every block, across
//                the whole range (the curve and table rows are
//                re-interpolated every block);
//     exact 1:   the gain computer's per-sample reference transcription.
//   GainComputer/<exact>: the gain computer alone on two channels of
//     detector levels (static curve, ballistics, fet blend).
#include "products/0066/dsp/MRV0066Comp.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

using namespace MRV0066Param;

constexpr double kRate = 48000;
constexpr unsigned kBlock = 512;
constexpr unsigned kChannels = 2;
constexpr unsigned kBlocks = 64; // distinct input blocks, cycled

// Noise whose level steps between −40 and 0 dBFS every 150 ms, so the stage
// attacks and releases throughout.
std::unique_ptr<MRVAudioBuffer<double>> programme()
{
    auto buffer = std::make_unique<MRVAudioBuffer<double>> (kChannels, kBlock * kBlocks);
    std::mt19937 rng (1);
    std::normal_distribution<double> d (0, 0.3);
    for (unsigned c = 0; c < kChannels; ++c)
        for (unsigned i = 0; i < kBlock * kBlocks; ++i)
        {
            const double level = std::pow (10.0, -2.0 * (double) ((i / 7200 + c) % 3) / 2);
            buffer->getChannel (c)[i] = level * d (rng);
        }
    return buffer;
}

std::vector<MRVParameterState> parameters (bool filtersEngaged)
{
    std::vector<MRVParameterState> p (kParameterCount);
    const std::pair<unsigned, float> values[] = {
        { 0, 1 },
        { kRatio, 4 },
        { kThreshold, -24 },
        { kCompListen, 0 },
        { kMakeupGain, 6 },
        { kAttackTime, 20 },
        { kReleaseTime, 200 },
        { kReleaseStyle, 0 },
        { kMasterMix, 100 },
        { kCompressionOnOff, 1 },
        { 28, 1 },
        { 29, 0 },
        { 30, 125 },
        { 31, 0 },
        { 32, 0 },
        { 33, 4000 },
        { 34, 0 },
        { 35, 0 },
        { 37, 0 },
        { 40, 100 },
        { kCompLinkStereo, 50 },
    };
    for (const auto& [index, value] : values)
        p[index].value = value;
    if (filtersEngaged)
    {
        p[29].value = 6;   // tilt
        p[30].value = 100; // low filter: 100 Hz, 6 dB resonance, −50 % slope
        p[31].value = 6;
        p[32].value = -50;
        p[33].value = 8000; // high filter: 8 kHz, 3 dB, −25 %
        p[34].value = 3;
        p[35].value = -25;
        p[37].value = 3; // trim
    }
    for (auto& s : p)
        s.changed = true;
    return p;
}

void perFrame (benchmark::State& state)
{
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * kBlock,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CompressorStage (benchmark::State& state)
{
    const bool filters = state.range (0) != 0, sweep = state.range (1) != 0, exact = state.range (2) != 0;
    auto params = parameters (filters);
    const MRVAudioSetup setup { kBlock, kRate, std::make_shared<MRVResetter>(), kChannels };
    MRV0066Comp comp (setup, 0, &params);
    setup.resetter->resetAll();
    if (exact) comp.setPrecision (MRV0066Comp::Precision::exact);

    const auto source = programme();
    MRVAudioBuffer<double> main (kChannels, kBlock);
    MRVAudioBuffer<float> sidechain (kChannels, kBlock);
    unsigned b = 0;
    float gr = 0;
    auto block = [&] {
        const unsigned at = (b % kBlocks) * kBlock;
        for (unsigned c = 0; c < kChannels; ++c)
            std::copy (source->getChannel (c) + at, source->getChannel (c) + at + kBlock, main.getChannel (c));
        if (sweep)
        {
            params[kRatio].value = 1.0f + (float) (b % 191) * 0.1f;
            params[kRatio].changed = true;
        }
        comp.process (main, sidechain, false, kBlock, &gr);
        for (auto& s : params)
            s.changed = false;
        ++b;
    };
    for (int i = 0; i < 100; ++i) // past the settings' glides and the equaliser's crossfade
        block();
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize (main.getChannel (0));
    }
    benchmark::DoNotOptimize (gr);
    perFrame (state);
}

void BM_GainComputer (benchmark::State& state)
{
    const bool exact = state.range (0) != 0;
    const unsigned L = 44;
    MRV0066CompBallistics ballistics (kBlock, L);
    double G[23], D[23], T[23];
    for (unsigned c = 0; c < 23; ++c)
    {
        G[c] = 0.5 * (MRV0066Comp::kGrTimeCoef[8][c] + MRV0066Comp::kGrTimeCoef[9][c]);
        D[c] = 0.5 * (MRV0066Comp::kDeltaTimeCoef[8][c] + MRV0066Comp::kDeltaTimeCoef[9][c]);
        T[c] = 0.5 * (MRV0066Comp::kDeltaTargetCoef[8][c] + MRV0066Comp::kDeltaTargetCoef[9][c]);
    }
    MRV0066CompBallistics::Curve curve;
    curve.threshold = -24;
    curve.limit = 25;
    curve.scale = 0.026;
    curve.grTime = G;
    curve.deltaTime = D;
    curve.deltaTarget = T;
    curve.timeStep = 1000.0 / (640.0 * kRate);
    curve.releaseStyle = state.range (1) * 0.5;

    // Peak-held levels of the programme: its magnitude held over 10 samples.
    const auto source = programme();
    std::vector<std::vector<double>> peaks (kChannels, std::vector<double> (kBlock * kBlocks));
    for (unsigned c = 0; c < kChannels; ++c)
        for (unsigned i = 0; i < kBlock * kBlocks; ++i)
        {
            double m = 0;
            for (unsigned k = 0; k < 10 && k <= i; ++k)
                m = std::max (m, std::fabs (source->getChannel (c)[i - k]));
            peaks[c][i] = m;
        }
    const std::vector<double> attack (kBlock, 20 / 86.27083333333334), release (kBlock, 200 / 438.125),
        fetRate (kBlock, 0.65 / kRate / (200 / 438.125));
    const MRV0066CompBallistics::Controls controls { attack.data(), release.data(), fetRate.data() };
    std::vector<std::vector<double>> history (kChannels, std::vector<double> (L + kBlock, 0.0));
    unsigned b = 0;
    for (auto _ : state)
    {
        const unsigned at = (b++ % kBlocks) * kBlock;
        MRV0066CompBallistics::Channel channels[kChannels];
        for (unsigned c = 0; c < kChannels; ++c)
            channels[c] = { peaks[c].data() + at, history[c].data() };
        if (exact)
            for (const auto& channel : channels)
                ballistics.processExact (curve, controls, channel, kBlock);
        else
            ballistics.process (curve, controls, channels, kChannels, kBlock);
        for (auto& h : history)
            std::copy (h.end() - L, h.end(), h.begin());
        benchmark::DoNotOptimize (history[0].data());
    }
    perFrame (state);
}

} // namespace

BENCHMARK (BM_CompressorStage)
    ->ArgNames ({ "filters", "sweep", "exact" })
    ->Args ({ 0, 0, 0 })
    ->Args ({ 0, 1, 0 })
    ->Args ({ 1, 0, 0 })
    ->Args ({ 1, 1, 0 })
    ->Args ({ 0, 0, 1 });
BENCHMARK (BM_GainComputer)->ArgNames ({ "exact", "style" })->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 0 })->Args ({ 0, 2 });
