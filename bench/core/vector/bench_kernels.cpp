// Kernel benchmark: each operation in each kernel build this processor runs,
// at n = 64 … 65536 (or a few lengths), beside a plain loop compiled with
// -O3 -march=native where there is one. After the Google Benchmark output it
// prints a summary: the speed of each build relative to the plain loop (plain
// time / build time; 1.0 = as fast), or the time per call in ns for the
// operations without a plain loop.
//
//   bench_kernels [--summary-only] [google benchmark flags]

#include "bench/core/vector/BenchBuilds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace plain
{
// Times a table of vector kernels on each available MRVSIMD object and, for the rows that have
// one, on the plain functions declared here. main removes its own flag, registers a benchmark per
// operation, length and build, runs them through Collector, and then looks the times up by the
// same key strings to print the table. The registered lambdas hold references to rows of the
// table, so it must outlive the runs. Each benchmark makes its own buffers outside the timed loop.
void vAdd (const float* a, const float* b, float* out, unsigned n);
void vMul (const float* a, const float* b, float* out, unsigned n);
float sumSq (const float* x, unsigned n);
void vClip (const float* x, float lo, float hi, float* out, unsigned n);
} // namespace plain

namespace
{

// Aligned storage so both sides see the same, favourable alignment. a and b
// hold values in [-2, 2], t weights in [0, 1]; every array has kPad elements
// past n, so a filter of up to kPad taps can read past the last output; the
// table has kTable entries.
struct AlignedBuffers
{
    // Both amounts are added to every array, so n = 64 allocates 384 floats. A 32-tap filter whose
    // output i reads inputs i to i + 31 reaches element n + 30, well inside the padding.
    static constexpr unsigned kPad = 64, kTable = 256;

    explicit AlignedBuffers (unsigned n)
    {
        // The loop goes over the addresses of the members, so that each allocation is stored in
        // the member itself.
        for (auto** p : { &a, &b, &t, &out, &out2, &table })
        {
            void* m = nullptr;
            // 64 bytes is the width of an AVX-512 register, so every build starts on an aligned
            // address.
            if (posix_memalign (&m, 64, (n + kPad + kTable) * sizeof (float)) != 0) throw std::bad_alloc();
            *p = static_cast<float*> (m);
        }
        // With a fixed seed, all builds at one length work on identical data.
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> d (-2.0f, 2.0f), w (0.0f, 1.0f);
        // Fills the whole allocation and not just n elements, so kernels that read into the
        // padding find ordinary values there. It also touches the memory before any timing starts.
        for (unsigned i = 0; i < n + kPad + kTable; ++i)
        {
            a[i] = d (rng);
            b[i] = d (rng);
            t[i] = w (rng);
            table[i] = d (rng);
            out[i] = out2[i] = 0;
        }
    }
    ~AlignedBuffers()
    {
        for (float* p : { a, b, t, out, out2, table })
            free (p);
    }
    float *a = nullptr, *b = nullptr, *t = nullptr, *out = nullptr, *out2 = nullptr, *table = nullptr;
};

// One array of n floats goes from 256 bytes at 64 to 256 KiB at 65536, so the lengths run from
// data that fits the nearest cache to data that does not.
const std::vector<unsigned> kSizes { 64, 256, 1024, 4096, 16384, 65536 };
const std::vector<unsigned> kFewSizes { 64, 1024, 16384 };

struct Op
{
    const char* name;
    std::function<void (const MRVSIMD&, AlignedBuffers&, unsigned)> kernel;
    // When empty, no plain benchmark is registered and the summary gives ns per call in place of a
    // ratio.
    std::function<void (AlignedBuffers&, unsigned)> plainLoop; // may be empty
    // A reference, not a copy: it must name a vector that outlives the table, as the two lists
    // above do. Rows that leave it out use kSizes.
    const std::vector<unsigned>& sizes = kSizes;
};

using K = const MRVSIMD&;
using M = AlignedBuffers&;

const std::vector<Op>& ops()
{
    // Built on the first call and never changed afterwards, so main can keep references to its
    // rows in the benchmarks and walk the same rows again for the summary. An empty pair of braces
    // in third place means the row has no plain loop.
    static const std::vector<Op> o {
        { "vAdd", [] (const MRVSIMD& k, AlignedBuffers& m, unsigned n) { k.vAdd (m.a, m.b, m.out, n); },
          [] (AlignedBuffers& m, unsigned n) { plain::vAdd (m.a, m.b, m.out, n); } },
        { "vMul", [] (const MRVSIMD& k, AlignedBuffers& m, unsigned n) { k.vMul (m.a, m.b, m.out, n); },
          [] (AlignedBuffers& m, unsigned n) { plain::vMul (m.a, m.b, m.out, n); } },
        { "sumSq",
          [] (const MRVSIMD& k, AlignedBuffers& m, unsigned n) {
              // The kernel writes its result to memory, whereas the plain version below returns
              // it; each is passed to DoNotOptimize so that it counts as used.
              k.sumSq (m.a, m.out, n);
              benchmark::DoNotOptimize (m.out[0]);
          },
          [] (AlignedBuffers& m, unsigned n) {
              float s = plain::sumSq (m.a, n);
              benchmark::DoNotOptimize (s);
          } },
        { "vClip", [] (const MRVSIMD& k, AlignedBuffers& m, unsigned n) { k.vClip (m.a, -1.0f, 1.0f, m.out, n); },
          [] (AlignedBuffers& m, unsigned n) { plain::vClip (m.a, -1.0f, 1.0f, m.out, n); } },
        { "vCrossfade", [] (K k, M m, unsigned n) { k.vCrossfade (m.a, m.b, m.t, m.out, n); }, {}, kFewSizes },
        { "vMulMulAdd", [] (K k, M m, unsigned n) { k.vMulMulAdd (m.a, m.b, m.t, m.a, m.out, n); }, {}, kFewSizes },
        { "vTabi",
          [] (K k, M m, unsigned n) { k.vTabi (m.a, 64.0f, 128.0f, m.table, AlignedBuffers::kTable, m.out, n); },
          {},
          kFewSizes },
        { "vTriNorm", [] (K k, M m, unsigned n) { k.vTriNorm (m.a, m.out, n); }, {}, kFewSizes },
        { "vConv32", [] (K k, M m, unsigned n) { k.vConv (m.a, 1, m.b, 1, m.out, 1, n, 32); }, {}, kFewSizes },
        { "vDownsample2x32",
          [] (K k, M m, unsigned n) { k.vDownsample2 (m.a, m.b, 2, m.t, 32, m.out, m.out2, n / 2); },
          {},
          kFewSizes },
        { "zvMul",
          [] (K k, M m, unsigned n) {
              // The float arrays are viewed as interleaved complex numbers, so n floats make n / 2
              // products: 64 floats give 32.
              k.zvMul (reinterpret_cast<const MRVComplex<float>*> (m.a),
                       reinterpret_cast<const MRVComplex<float>*> (m.b), reinterpret_cast<MRVComplex<float>*> (m.out),
                       n / 2);
          },
          {},
          kFewSizes },
        { "zvMulAdd", [] (K k, M m, unsigned n) { k.zvMulAdd (m.a, m.b, m.t, m.a, m.out, m.out2, n); }, {}, kFewSizes },
        { "dotProduct",
          [] (K k, M m, unsigned n) {
              k.dotProduct (m.a, m.b, m.out, n);
              benchmark::DoNotOptimize (m.out[0]);
          },
          {},
          kFewSizes },
    };
    return o;
}

// Collects the time per iteration of every run for the summary.
class Collector : public benchmark::ConsoleReporter
{
public:
    explicit Collector (bool quiet) : mQuiet (quiet) {}
    // Must return true even when quiet, since false tells the library not to run the benchmarks.
    bool ReportContext (const Context& c) override { return mQuiet ? true : ConsoleReporter::ReportContext (c); }
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // A failed run is left out and shows as a dash in the summary. Repetitions share one name,
        // so the last one replaces those before it; aggregates carry a suffix such as _median and
        // are stored under names the summary does not look up.
        for (const auto& r : runs)
            if (! r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        if (! mQuiet) ConsoleReporter::ReportRuns (runs);
    }
    std::map<std::string, double> times;

private:
    bool mQuiet;
};

// Registration and summary both build their names here, for example vAdd/AVX/256; a name made any
// other way would not be found.
std::string key (const char* op, const char* build, unsigned n)
{
    return std::string (op) + "/" + build + "/" + std::to_string (n);
}

} // namespace

int main (int argc, char** argv)
{
    bool summaryOnly = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        // The flag is taken out before the library parses the arguments, as it belongs to this
        // program alone. The program name at index 0 stays, as Initialize expects.
        if (std::strcmp (argv[i], "--summary-only") == 0)
            summaryOnly = true;
        else
            args.push_back (argv[i]);
    }
    int n = (int) args.size();
    benchmark::Initialize (&n, args.data());

    const auto available = benchbuilds::availableBuilds();

    for (const auto& op : ops())
        for (unsigned size : op.sizes)
        {
            // The lambda refers to op, which lives in the static table, but copies size, which
            // changes with the loop.
            if (op.plainLoop)
                benchmark::RegisterBenchmark (key (op.name, "plain", size).c_str(), [&op, size] (benchmark::State& st) {
                    // The library may call this function several times while it settles the
                    // iteration count; each call gets fresh buffers, and filling them is not
                    // timed.
                    AlignedBuffers m (size);
                    for (auto _ : st)
                    {
                        op.plainLoop (m, size);
                        // Makes the compiler treat memory as read and written here, so the stores
                        // to the output cannot be dropped or moved out of the loop.
                        benchmark::ClobberMemory();
                    }
                    st.SetItemsProcessed ((int64_t) st.iterations() * size);
                });
            for (const auto& [b, simd] : available)
            {
                // A structured binding cannot be captured by a lambda before C++20, hence the
                // named copy. It also shares ownership, which keeps the kernel object alive for as
                // long as the benchmark is registered.
                auto k = simd;
                benchmark::RegisterBenchmark (key (op.name, b->name, size).c_str(),
                                              [&op, k, size] (benchmark::State& st) {
                                                  AlignedBuffers m (size);
                                                  for (auto _ : st)
                                                  {
                                                      op.kernel (*k, m, size);
                                                      benchmark::ClobberMemory();
                                                  }
                                                  st.SetItemsProcessed ((int64_t) st.iterations() * size);
                                              });
            }
        }

    Collector collector (summaryOnly);
    benchmark::RunSpecifiedBenchmarks (&collector);

    std::printf ("\nKernel speed relative to a plain -O3 -march=native loop (plain time / kernel time),\n"
                 "or ns per call where there is no plain loop:\n");
    std::printf ("%-16s %6s %10s", "op", "n", "plain ns");
    for (const auto& a : available)
        std::printf (" %9s", a.first->name);
    std::printf ("\n");
    for (const auto& op : ops())
        for (unsigned size : op.sizes)
        {
            // Also missing when a filter left the plain run out; the row then falls back to ns per
            // call, just as for an operation without a plain loop.
            const auto p = collector.times.find (key (op.name, "plain", size));
            const bool relative = p != collector.times.end();
            if (relative)
                std::printf ("%-16s %6u %10.1f", op.name, size, p->second);
            else
                std::printf ("%-16s %6u %10s", op.name, size, "-");
            for (const auto& a : available)
            {
                // Above 1 the kernel is faster: 100 ns for the plain loop against 25 ns prints
                // 4.00x. A build without a recorded time prints a dash, so the columns stay
                // aligned.
                const auto t = collector.times.find (key (op.name, a.first->name, size));
                if (t == collector.times.end())
                    std::printf (" %9s", "-");
                else if (relative)
                    std::printf (" %8.2fx", p->second / t->second);
                else
                    std::printf (" %9.1f", t->second);
            }
            std::printf ("\n");
        }
    benchmark::Shutdown();
    return 0;
}
