// Elementary-function benchmark: exp, log, atan, atan2 and pow over n = 512
// elements, float and double, through the vector functions (in every vForce
// build this processor runs) beside a plain loop over the C library. After
// the Google Benchmark output a summary gives ns per element.
//
//   bench_elementary [google benchmark flags]

#include "bench/core/vector/SummaryReporter.h"

#include "core/vector/vMRV.h"

#include "platform/accelerate/vForce.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{

// Registers one benchmark per function, element type and implementation, then lets the summary
// find the results again by name. Each run fills its own Data and calls one row of the functions
// table on it, either the vector call or the C library loop. The active vForce build is state
// shared by the whole process: registration probes it, each vector benchmark selects its own build
// and puts the former one back, and main restores the starting build before anything runs.
// Registration has to come before runWithSummary, which runs what is registered by then.
constexpr unsigned kN = 512;

// The ranges keep results finite in float as well: positive stays above zero for log and pow, and
// the extreme power, 1e-4 to the -3, is about 1e12. x and other take both signs, so atan2 meets
// all four quadrants.
template <typename T>
struct Data
{
    // Arguments the functions are used with: levels, phases, ratios.
    std::vector<T> x = make (T (-10), T (10), 1), positive = make (T (1e-4), T (4), 2),
                   exponent = make (T (-3), T (3), 3), other = make (T (-2), T (2), 4), out = std::vector<T> (kN);

    // The fixed seed gives every implementation of a function the same arguments, so their times
    // can be compared.
    static std::vector<T> make (T lo, T hi, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<T> d (lo, hi);
        std::vector<T> v (kN);
        for (auto& e : v)
            e = d (rng);
        return v;
    }
};

// The lambdas in the table capture nothing, so they convert to plain function pointers and a row
// can be copied cheaply into each benchmark.
template <typename T>
struct Function
{
    const char* name;
    void (*ours) (Data<T>&);
    void (*libm) (Data<T>&);
};

template <typename T>
std::vector<Function<T>> functions()
{
    // Both entries of a row read the same arrays and write only to out, so the inputs stay the
    // same from one iteration to the next.
    return {
        { "exp", [] (Data<T>& d) { vMRV_vExp (d.x.data(), d.out.data(), kN); },
          [] (Data<T>& d) {
              for (unsigned i = 0; i < kN; ++i)
                  d.out[i] = std::exp (d.x[i]);
          } },
        { "log", [] (Data<T>& d) { vMRV_vLog (d.positive.data(), d.out.data(), kN); },
          [] (Data<T>& d) {
              for (unsigned i = 0; i < kN; ++i)
                  d.out[i] = std::log (d.positive[i]);
          } },
        { "atan", [] (Data<T>& d) { vMRV_vAtan (d.x.data(), d.out.data(), kN); },
          [] (Data<T>& d) {
              for (unsigned i = 0; i < kN; ++i)
                  d.out[i] = std::atan (d.x[i]);
          } },
        { "atan2", [] (Data<T>& d) { vMRV_vAtan2 (d.x.data(), d.other.data(), d.out.data(), kN); },
          [] (Data<T>& d) {
              // x is the first argument (the ordinate) and other the second, in the same order as
              // the vector call above.
              for (unsigned i = 0; i < kN; ++i)
                  d.out[i] = std::atan2 (d.x[i], d.other[i]);
          } },
        { "pow", [] (Data<T>& d) { vMRV_vPow (d.positive.data(), d.exponent.data(), d.out.data(), kN); },
          [] (Data<T>& d) {
              for (unsigned i = 0; i < kN; ++i)
                  d.out[i] = std::pow (d.positive[i], d.exponent[i]);
          } },
    };
}

// The text is both the first part of a benchmark's name and a column heading in the summary, so
// the two stay in step.
const char* buildName (accelerate::vForceBuild b)
{
    switch (b)
    {
        case accelerate::vForceBuild::Scalar: return "scalar";
        case accelerate::vForceBuild::SSE41: return "sse41";
        case accelerate::vForceBuild::AVX2FMA: return "avx2fma";
        case accelerate::vForceBuild::AVX512F: return "avx512f";
    }
    // Reached only by a value that matches none of the cases.
    return "?";
}

// Both registerAll and printSummary walk this list, so a build added here gets its benchmarks and
// its column together. Scalar has a name above but is not measured.
const accelerate::vForceBuild kBuilds[] = { accelerate::vForceBuild::SSE41, accelerate::vForceBuild::AVX2FMA,
                                            accelerate::vForceBuild::AVX512F };

template <typename T>
void registerAll (const char* type)
{
    // The table is a temporary that lives only as long as this loop, while the benchmarks run
    // later; the lambdas therefore capture f by copy.
    for (const auto& f : functions<T>())
    {
        benchmark::RegisterBenchmark ((std::string ("libm/") + f.name + "/" + type).c_str(), [f] (benchmark::State& s) {
            Data<T> d;
            for (auto _ : s)
            {
                f.libm (d);
                benchmark::DoNotOptimize (d.out.data());
            }
        });
        for (auto b : kBuilds)
        {
            // Used here as a probe: a false result means the build cannot be selected, and no
            // benchmark is registered for it.
            if (! accelerate::vForce_selectBuild (b)) continue;
            benchmark::RegisterBenchmark ((std::string (buildName (b)) + "/" + f.name + "/" + type).c_str(),
                                          [f, b] (benchmark::State& s) {
                                              // The selection made during registration no longer
                                              // holds when the benchmark runs, so the build is
                                              // selected again here, outside the timed loop, and
                                              // the former one is put back at the end.
                                              const auto previous = accelerate::vForce_activeBuild();
                                              accelerate::vForce_selectBuild (b);
                                              Data<T> d;
                                              for (auto _ : s)
                                              {
                                                  f.ours (d);
                                                  benchmark::DoNotOptimize (d.out.data());
                                              }
                                              accelerate::vForce_selectBuild (previous);
                                          });
        }
    }
}

void printSummary (const SummaryReporter& times)
{
    std::printf ("\nns per element at n = %u\n%-6s %-7s %8s", kN, "func", "type", "libm");
    for (auto b : kBuilds)
        std::printf (" %8s", buildName (b));
    std::printf ("\n");
    for (const char* f : { "exp", "log", "atan", "atan2", "pow" })
        for (const char* type : { "float", "double" })
        {
            // The name must be put together exactly as in registerAll, for example
            // avx2fma/exp/float. The stored time covers a call on 512 elements, so 1024 ns prints
            // as 2.00. A run that was skipped or filtered out is read as 0 and prints as 0.00.
            const auto get = [&] (const std::string& who) { return times.get (who + "/" + f + "/" + type) / kN; };
            std::printf ("%-6s %-7s %8.2f", f, type, get ("libm"));
            for (auto b : kBuilds)
                std::printf (" %8.2f", get (buildName (b)));
            std::printf ("\n");
        }
}

} // namespace

int main (int argc, char** argv)
{
    // Taken before registration, because the probes in registerAll change the active build.
    const auto best = accelerate::vForce_activeBuild();
    registerAll<float> ("float");
    registerAll<double> ("double");
    accelerate::vForce_selectBuild (best);
    return runWithSummary (argc, argv, printSummary);
}
