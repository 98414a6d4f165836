// One-channel biquad cascade: vBiquadProcess in each kernel build this
// processor runs, beside a plain scalar transposed direct form II loop
// compiled here (baseline x86-64, no fusing). The recursion bounds all of
// them: each sample waits for the previous one's state, so the figure to read
// is ns per sample, not throughput.
//
//   bench_biquad [google benchmark flags]

#include "bench/core/vector/BenchBuilds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kBlock = 512;

// The plain loop: b0, b1, b2, (unused), a1, a2 per section; state s0, s1.
template <typename T>
__attribute__ ((noinline)) void plainTdf2 (T* data, unsigned n, const T* c, T* state, unsigned sections)
{
    for (unsigned i = 0; i < n; ++i)
    {
        T x = data[i];
        for (unsigned k = 0; k < sections; ++k)
        {
            const T* q = c + 6 * k;
            T& s0 = state[2 * k];
            T& s1 = state[2 * k + 1];
            const T y = q[0] * x + s0;
            s0 = q[1] * x + s1 - q[4] * y;
            s1 = q[2] * x - q[5] * y;
            x = y;
        }
        data[i] = x;
    }
}

// Stable low-pass sections (a second-order Butterworth-like section at 1 kHz
// of 48 kHz, repeated), and noise to filter.
template <typename T>
struct Fixture
{
    explicit Fixture (unsigned sections) : coefficients (6 * sections), state (2 * sections, T (0)), data (kBlock)
    {
        const double K = std::tan (3.141592653589793 * 1000.0 / 48000.0), q = 0.7071067811865476;
        const double norm = 1 / (1 + K / q + K * K);
        for (unsigned k = 0; k < sections; ++k)
        {
            T* c = coefficients.data() + 6 * k;
            c[0] = T (K * K * norm);
            c[1] = T (2 * K * K * norm);
            c[2] = T (K * K * norm);
            c[3] = T (1);
            c[4] = T (2 * (K * K - 1) * norm);
            c[5] = T ((1 - K / q + K * K) * norm);
        }
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> d (-1, 1);
        for (auto& x : data)
            x = T (d (rng));
    }
    std::vector<T> coefficients, state, data;
};

void setPerSample (benchmark::State& st)
{
    st.counters["ns/sample"] = benchmark::Counter ((double) st.iterations() * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename T>
void registerFor (const char* type, const benchbuilds::Available& available)
{
    for (unsigned sections : { 1u, 4u })
    {
        const std::string suffix = std::string ("/") + type + "/sections:" + std::to_string (sections);
        benchmark::RegisterBenchmark (("biquad/plain" + suffix).c_str(), [sections] (benchmark::State& st) {
            Fixture<T> f (sections);
            for (auto _ : st)
            {
                plainTdf2 (f.data.data(), kBlock, f.coefficients.data(), f.state.data(), sections);
                benchmark::ClobberMemory();
            }
            setPerSample (st);
        });
        for (const auto& [b, simd] : available)
        {
            auto k = simd;
            benchmark::RegisterBenchmark (
                (std::string ("biquad/") + b->name + suffix).c_str(), [k, sections] (benchmark::State& st) {
                    Fixture<T> f (sections);
                    for (auto _ : st)
                    {
                        k->vBiquadProcess (f.data.data(), kBlock, f.coefficients.data(), f.state.data(), sections);
                        benchmark::ClobberMemory();
                    }
                    setPerSample (st);
                });
        }
    }
}

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    const auto available = benchbuilds::availableBuilds();
    registerFor<float> ("float", available);
    registerFor<double> ("double", available);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
