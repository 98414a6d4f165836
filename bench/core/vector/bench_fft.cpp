// FFT benchmark: one forward plus one inverse transform of the FFT classes,
// real (Fwd_RtoC + Inv_CtoR) and complex (Fwd_CtoC + Inv_CtoC), float and
// double, N = 256 … 16384, beside the same pair done directly with FFTW on
// its own interleaved arrays, planned once with FFTW_ESTIMATE (the planning
// the classes use) and with FFTW_MEASURE (FFTW's measured best). After the
// Google Benchmark output a summary gives ns per pair and the ratios
// ours / FFTW.
//
//   bench_fft [google benchmark flags]

#include "SummaryReporter.h"

#include "core/vector/fft/vMRV_FFT.h"

#include "accelerate/FFTWOf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

const std::vector<unsigned> kSizes { 256, 512, 1024, 2048, 4096, 8192, 16384 };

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

template <typename T>
void oursReal (benchmark::State& state, unsigned n)
{
    vMRV_FFT::Fwd_RtoC<T> fwd (n);
    vMRV_FFT::Inv_CtoR<T> inv (n);
    Aligned<T> x (n), re (n / 2), im (n / 2), y (n);
    for (auto _ : state)
    {
        fwd.execute (x.p, re.p, im.p);
        inv.execute (re.p, im.p, y.p);
        benchmark::DoNotOptimize (y.p);
    }
}

template <typename T>
void oursComplex (benchmark::State& state, unsigned n)
{
    vMRV_FFT::Fwd_CtoC<T> fwd (n);
    vMRV_FFT::Inv_CtoC<T> inv (n);
    Aligned<T> xr (n), xi (n), zr (n), zi (n), yr (n), yi (n);
    for (auto _ : state)
    {
        fwd.execute (xr.p, xi.p, zr.p, zi.p);
        inv.execute (zr.p, zi.p, yr.p, yi.p);
        benchmark::DoNotOptimize (yr.p);
    }
}

// FFTW on its own interleaved arrays; the inverse's 1/N is left out, which
// only flatters FFTW.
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

std::string name (const char* who, const char* kind, const char* type, unsigned n)
{
    return std::string (who) + "/" + kind + "/" + type + "/" + std::to_string (n);
}

template <typename T>
void registerAll()
{
    const char* t = typeName<T>();
    for (unsigned n : kSizes)
    {
        benchmark::RegisterBenchmark (name ("ours", "real", t, n).c_str(),
                                      [n] (benchmark::State& s) { oursReal<T> (s, n); });
        benchmark::RegisterBenchmark (name ("fftw-estimate", "real", t, n).c_str(),
                                      [n] (benchmark::State& s) { fftwReal<T> (s, n, FFTW_ESTIMATE); });
        benchmark::RegisterBenchmark (name ("fftw-measure", "real", t, n).c_str(),
                                      [n] (benchmark::State& s) { fftwReal<T> (s, n, FFTW_MEASURE); });
        benchmark::RegisterBenchmark (name ("ours", "complex", t, n).c_str(),
                                      [n] (benchmark::State& s) { oursComplex<T> (s, n); });
        benchmark::RegisterBenchmark (name ("fftw-estimate", "complex", t, n).c_str(),
                                      [n] (benchmark::State& s) { fftwComplex<T> (s, n, FFTW_ESTIMATE); });
        benchmark::RegisterBenchmark (name ("fftw-measure", "complex", t, n).c_str(),
                                      [n] (benchmark::State& s) { fftwComplex<T> (s, n, FFTW_MEASURE); });
    }
}

void printSummary (const SummaryReporter& times)
{
    std::printf ("\nForward + inverse, ns per pair; ratios ours / FFTW (1.00 = as fast)\n");
    std::printf ("%-8s %-7s %6s %10s %10s %10s %9s %9s\n", "kind", "type", "N", "ours", "estimate", "measure", "/est",
                 "/meas");
    for (const char* kind : { "real", "complex" })
        for (const char* type : { "float", "double" })
            for (unsigned n : kSizes)
            {
                const auto get = [&] (const char* who) { return times.get (name (who, kind, type, n)); };
                const double o = get ("ours"), e = get ("fftw-estimate"), m = get ("fftw-measure");
                if (o == 0 || e == 0 || m == 0) continue;
                std::printf ("%-8s %-7s %6u %10.0f %10.0f %10.0f %9.2f %9.2f\n", kind, type, n, o, e, m, o / e, o / m);
            }
}

} // namespace

int main (int argc, char** argv)
{
    registerAll<float>();
    registerAll<double>();
    return runWithSummary (argc, argv, printSummary);
}
