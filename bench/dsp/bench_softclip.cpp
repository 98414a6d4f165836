// The soft clipper's gain computer, in ns per detector sample (one channel):
//   computeClipGain at the host block (512) and at the HQ stage's blocks
//   (512 × 16 = 8192, and 16384: a 512-frame host block in HQ Mode at
//   48 kHz is 1024 DSP frames, 16 times oversampled), one curve;
//   the oversampler's per-block gain step (crossfade advanced, one channel)
//   while a mode change fades (two curves and the mix) and while it does
//   not (one curve).
// Detector: noise of about −10 dBFS RMS, the region the curve works in.
#include "dsp/softclip/MRVClipCurve.h"
#include "dsp/softclip/MRVXformerOversampling.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

std::vector<double> detector (unsigned n)
{
    std::vector<double> x (n);
    std::mt19937 rng (3);
    std::normal_distribution<double> d (0.0, 0.3);
    for (auto& v : x)
        v = d (rng);
    return x;
}

void perSample (benchmark::State& st, unsigned n)
{
    st.counters["ns/sample"] =
        benchmark::Counter ((double) st.iterations() * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_computeClipGain (benchmark::State& st)
{
    const auto n = (unsigned) st.range (0);
    const auto x = detector (n);
    std::vector<double> g (n), u (n), v (n);
    const auto state = MRVSoftClip::curveStateOf (softClipModes[0]);
    for (auto _ : st)
    {
        MRVSoftClip::computeClipGain (x.data(), g.data(), n, state, u.data(), v.data());
        benchmark::DoNotOptimize (g.data());
        benchmark::ClobberMemory();
    }
    perSample (st, n);
}
BENCHMARK (BM_computeClipGain)->Arg (512)->Arg (8192)->Arg (16384);

// The stage's gain step over a whole block; with fading, a fade from
// "Chino" to "Melbourn" is kept running (restarted once it ends).
void gainStep (benchmark::State& st, bool fading)
{
    const auto n = (unsigned) st.range (0);
    MRVSoftClip::XformerOversampling x (MRVAudioSetup { n, 48000.0 * 16, nullptr, 1 }, 0);
    const auto d = detector (n);
    std::copy (d.begin(), d.end(), x.mOversampledDetector.getChannel (0));
    std::vector<double> u (n), v (n);
    const auto chino = MRVSoftClip::curveStateOf (softClipModes[0]);
    const auto melbourn = MRVSoftClip::curveStateOf (softClipModes[3]);
    x.mCurveFade.jumpTo (chino);
    x.computeClipGains (1, n, u.data(), v.data());
    bool toMelbourn = true;
    for (auto _ : st)
    {
        if (fading && ! x.mCurveFade.isTransitioning() && ! x.mCurveFade.isPending())
        {
            st.PauseTiming();
            x.mCurveFade.setState (toMelbourn ? melbourn : chino);
            toMelbourn = ! toMelbourn;
            st.ResumeTiming();
        }
        x.computeClipGains (1, n, u.data(), v.data());
        benchmark::DoNotOptimize (x.mOversampledGainA.getChannel (0));
        benchmark::ClobberMemory();
    }
    perSample (st, n);
}
void BM_gainStepSteady (benchmark::State& st) { gainStep (st, false); }
void BM_gainStepFading (benchmark::State& st) { gainStep (st, true); }
BENCHMARK (BM_gainStepSteady)->Arg (512)->Arg (8192);
BENCHMARK (BM_gainStepFading)->Arg (512)->Arg (8192);

} // namespace
