// FFT benchmark: one forward plus one inverse transform of the FFT classes,
// real (Fwd_RtoC + Inv_CtoR) and complex (Fwd_CtoC + Inv_CtoC), float and
// double, N = 64 … 16384, at every instruction-set level of the stand-in's
// own transforms this processor runs, beside the same pair done directly
// with FFTW on its own interleaved arrays, planned with FFTW_ESTIMATE and
// with FFTW_MEASURE (FFTW's measured best). The classes work on split
// arrays and scale their inverse; FFTW on interleaved arrays without the
// 1/N, which only flatters FFTW.
//
// The ratios come from paired runs: each round times a batch of our pairs
// and then a batch of FFTW_MEASURE pairs, and the ratio is the median over
// the rounds, so that a machine whose load changes from second to second
// slows both sides of each ratio alike. After the Google Benchmark output a
// summary gives ns per pair and these ratios per level, then the time to make
// the first set-up of each length (twiddle tables or plans, once per
// process).
//
//   bench_fft --benchmark_repetitions=5   (the summary takes the medians)

#include "bench/core/vector/SummaryReporter.h"

#include "core/vector/fft/vMRV_FFT.h"

#include "platform/accelerate/FFTWOf.h"
#include "platform/accelerate/vDSP_fft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

using accelerate::vForceBuild;

const std::vector<unsigned> kSizes { 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384 };

struct Level
{
    vForceBuild build;
    const char* name;
};

// The stand-in's levels, best first; "fftw" leaves every length to FFTW.
const Level kLevels[] = { { vForceBuild::AVX512F, "avx512f" },
                          { vForceBuild::AVX2FMA, "avx2fma" },
                          { vForceBuild::SSE41, "sse41" },
                          { vForceBuild::Scalar, "fftw-estimate-split" } };

template <typename T>
const char* typeName()
{
    return std::is_same_v<T, float> ? "float" : "double";
}

template <typename T>
struct Aligned
{
    explicit Aligned (std::size_t n) : p (static_cast<T*> (fftw_malloc (n * sizeof (T)))), size (n)
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<T> d (-1, 1);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = d (rng);
    }
    ~Aligned() { fftw_free (p); }
    Aligned (const Aligned&) = delete;
    T* p;
    std::size_t size;
};

// Objects are built at the chosen level; the default is restored at once.
template <typename F>
auto atLevel (vForceBuild build, F make)
{
    const vForceBuild before = accelerate::vDSP_fft_activeBuild();
    accelerate::vDSP_fft_selectBuild (build);
    auto made = make();
    accelerate::vDSP_fft_selectBuild (before);
    return made;
}

template <typename T>
void fftwReal (benchmark::State& state, unsigned n, unsigned flags)
{
    using F = accelerate::FFTWOf<T>;
    Aligned<T> x (n), y (n), z (n + 2);
    auto* c = reinterpret_cast<typename F::Complex*> (z.p);
    const auto f = F::r2c ((int) n, x.p, c, flags);
    const auto b = F::c2r ((int) n, c, y.p, flags);
    for (auto _ : state)
    {
        F::execute (f);
        F::execute (b);
        benchmark::DoNotOptimize (y.p);
    }
    F::destroy (f);
    F::destroy (b);
}

template <typename T>
void fftwComplex (benchmark::State& state, unsigned n, unsigned flags)
{
    using F = accelerate::FFTWOf<T>;
    Aligned<T> x (2 * n), z (2 * n);
    auto* cx = reinterpret_cast<typename F::Complex*> (x.p);
    auto* cz = reinterpret_cast<typename F::Complex*> (z.p);
    const auto f = F::c2c ((int) n, cx, cz, FFTW_FORWARD, flags);
    const auto b = F::c2c ((int) n, cz, cx, FFTW_BACKWARD, flags);
    for (auto _ : state)
    {
        F::execute (f);
        F::execute (b);
        benchmark::DoNotOptimize (x.p);
    }
    F::destroy (f);
    F::destroy (b);
}

// One forward + inverse pair of ours and of FFTW_MEASURE, as callables.
template <typename T>
struct RealPairs
{
    explicit RealPairs (vForceBuild build, unsigned n)
        : fwd (atLevel (build, [n] { return std::make_unique<vMRV_FFT::Fwd_RtoC<T>> (n); })),
          inv (atLevel (build, [n] { return std::make_unique<vMRV_FFT::Inv_CtoR<T>> (n); })), x (n), re (n / 2),
          im (n / 2), y (n), fx (n), fy (n), fz (n + 2)
    {
        using F = accelerate::FFTWOf<T>;
        auto* c = reinterpret_cast<typename F::Complex*> (fz.p);
        f = F::r2c ((int) n, fx.p, c, FFTW_MEASURE);
        b = F::c2r ((int) n, c, fy.p, FFTW_MEASURE);
    }
    ~RealPairs()
    {
        accelerate::FFTWOf<T>::destroy (f);
        accelerate::FFTWOf<T>::destroy (b);
    }
    void ours()
    {
        fwd->execute (x.p, re.p, im.p);
        inv->execute (re.p, im.p, y.p);
        benchmark::DoNotOptimize (y.p);
    }
    void fftw()
    {
        accelerate::FFTWOf<T>::execute (f);
        accelerate::FFTWOf<T>::execute (b);
        benchmark::DoNotOptimize (fy.p);
    }
    std::unique_ptr<vMRV_FFT::Fwd_RtoC<T>> fwd;
    std::unique_ptr<vMRV_FFT::Inv_CtoR<T>> inv;
    Aligned<T> x, re, im, y, fx, fy, fz;
    typename accelerate::FFTWOf<T>::Plan f {}, b {};
};

template <typename T>
struct ComplexPairs
{
    explicit ComplexPairs (vForceBuild build, unsigned n)
        : fwd (atLevel (build, [n] { return std::make_unique<vMRV_FFT::Fwd_CtoC<T>> (n); })),
          inv (atLevel (build, [n] { return std::make_unique<vMRV_FFT::Inv_CtoC<T>> (n); })), xr (n), xi (n), zr (n),
          zi (n), yr (n), yi (n), fx (2 * n), fz (2 * n)
    {
        using F = accelerate::FFTWOf<T>;
        auto* cx = reinterpret_cast<typename F::Complex*> (fx.p);
        auto* cz = reinterpret_cast<typename F::Complex*> (fz.p);
        f = F::c2c ((int) n, cx, cz, FFTW_FORWARD, FFTW_MEASURE);
        b = F::c2c ((int) n, cz, cx, FFTW_BACKWARD, FFTW_MEASURE);
    }
    ~ComplexPairs()
    {
        accelerate::FFTWOf<T>::destroy (f);
        accelerate::FFTWOf<T>::destroy (b);
    }
    void ours()
    {
        fwd->execute (xr.p, xi.p, zr.p, zi.p);
        inv->execute (zr.p, zi.p, yr.p, yi.p);
        benchmark::DoNotOptimize (yr.p);
    }
    void fftw()
    {
        accelerate::FFTWOf<T>::execute (f);
        accelerate::FFTWOf<T>::execute (b);
        benchmark::DoNotOptimize (fx.p);
    }
    std::unique_ptr<vMRV_FFT::Fwd_CtoC<T>> fwd;
    std::unique_ptr<vMRV_FFT::Inv_CtoC<T>> inv;
    Aligned<T> xr, xi, zr, zi, yr, yi, fx, fz;
    typename accelerate::FFTWOf<T>::Plan f {}, b {};
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Each iteration is one round: a batch of ours, then a batch of FFTW's, each
// about 20 µs long; counters hold the medians over the rounds.
template <typename Pairs>
void paired (benchmark::State& state, vForceBuild build, unsigned n)
{
    Pairs pairs (build, n);
    using Clock = std::chrono::steady_clock;
    const int batch = std::max (1, (int) (40000u / (n * 5u)));
    std::vector<double> ours, fftw, ratio;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i)
            pairs.ours();
        const auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i)
            pairs.fftw();
        const auto t2 = Clock::now();
        const double o = std::chrono::duration<double, std::nano> (t1 - t0).count() / batch;
        const double f = std::chrono::duration<double, std::nano> (t2 - t1).count() / batch;
        ours.push_back (o);
        fftw.push_back (f);
        ratio.push_back (o / f);
    }
    state.counters["ours_ns"] = median (ours);
    state.counters["fftw_measure_ns"] = median (fftw);
    state.counters["ratio"] = median (ratio);
}

std::string name (const std::string& who, const char* kind, const char* type, unsigned n)
{
    return who + "/" + kind + "/" + type + "/" + std::to_string (n);
}

// Microseconds to make the first set-up of each length at each level, in
// this process (a plug-in pays this once per length when it is
// instantiated; later set-ups of the length reuse the tables).
std::map<std::string, double> gFirstSetup;

template <typename T>
void measureFirstSetups (const Level& level)
{
    for (unsigned n : kSizes)
    {
        const auto start = std::chrono::steady_clock::now();
        atLevel (level.build, [n] { return std::make_unique<vMRV_FFT::Fwd_RtoC<T>> (n); });
        const auto end = std::chrono::steady_clock::now();
        gFirstSetup[name (level.name, "setup", typeName<T>(), n)] =
            std::chrono::duration<double, std::micro> (end - start).count();
    }
}

template <typename T>
void registerAll()
{
    const char* t = typeName<T>();
    const vForceBuild best = accelerate::vDSP_fft_activeBuild();
    for (const Level& level : kLevels)
    {
        const bool runs = accelerate::vDSP_fft_selectBuild (level.build);
        accelerate::vDSP_fft_selectBuild (best);
        if (! runs)
        {
            std::printf ("skipping level %s: this processor does not run it\n", level.name);
            continue;
        }
        measureFirstSetups<T> (level);
        for (unsigned n : kSizes)
        {
            const vForceBuild b = level.build;
            benchmark::RegisterBenchmark (name (level.name, "real", t, n).c_str(),
                                          [b, n] (benchmark::State& s) { paired<RealPairs<T>> (s, b, n); });
            benchmark::RegisterBenchmark (name (level.name, "complex", t, n).c_str(),
                                          [b, n] (benchmark::State& s) { paired<ComplexPairs<T>> (s, b, n); });
        }
    }
    for (unsigned n : kSizes)
    {
        benchmark::RegisterBenchmark (name ("fftw-estimate", "real", t, n).c_str(),
                                      [n] (benchmark::State& s) { fftwReal<T> (s, n, FFTW_ESTIMATE); });
        benchmark::RegisterBenchmark (name ("fftw-estimate", "complex", t, n).c_str(),
                                      [n] (benchmark::State& s) { fftwComplex<T> (s, n, FFTW_ESTIMATE); });
    }
}

void printSummary (const SummaryReporter& times)
{
    std::printf (
        "\nForward + inverse, ns per pair; in brackets ours / FFTW_MEASURE from paired runs (below 1: faster)\n");
    std::printf ("%-8s %-7s %6s %10s %10s", "kind", "type", "N", "measure", "estimate");
    for (const Level& level : kLevels)
        std::printf (" %20s", level.name);
    std::printf ("\n");
    for (const char* kind : { "real", "complex" })
        for (const char* type : { "float", "double" })
            for (unsigned n : kSizes)
            {
                double measure = 0;
                for (const Level& level : kLevels)
                    if (measure == 0) measure = times.counter (name (level.name, kind, type, n), "fftw_measure_ns");
                const double e = times.get (name ("fftw-estimate", kind, type, n));
                if (measure == 0 && e == 0) continue;
                std::printf ("%-8s %-7s %6u %10.0f %10.0f", kind, type, n, measure, e);
                for (const Level& level : kLevels)
                {
                    const std::string run = name (level.name, kind, type, n);
                    const double o = times.counter (run, "ours_ns"), r = times.counter (run, "ratio");
                    if (o == 0)
                        std::printf (" %20s", "-");
                    else
                        std::printf (" %11.0f (%5.2f)", o, r);
                }
                std::printf ("\n");
            }

    std::printf ("\nFirst set-up of a length in this process (Fwd_RtoC), microseconds\n");
    std::printf ("%-7s %6s", "type", "N");
    for (const Level& level : kLevels)
        std::printf (" %20s", level.name);
    std::printf ("\n");
    for (const char* type : { "float", "double" })
        for (unsigned n : kSizes)
        {
            std::printf ("%-7s %6u", type, n);
            for (const Level& level : kLevels)
            {
                const auto it = gFirstSetup.find (name (level.name, "setup", type, n));
                if (it == gFirstSetup.end())
                    std::printf (" %20s", "-");
                else
                    std::printf (" %20.0f", it->second);
            }
            std::printf ("\n");
        }
}

} // namespace

int main (int argc, char** argv)
{
    registerAll<float>();
    registerAll<double>();
    return runWithSummary (argc, argv, printSummary);
}
