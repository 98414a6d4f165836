// Kernel benchmark: each operation in each kernel build this processor runs,
// at n = 64 … 65536, beside a plain loop compiled with -O3 -march=native.
// After the Google Benchmark output it prints a summary: the speed of each
// build relative to the plain loop (plain time / build time; 1.0 = as fast).
//
//   bench_kernels [--summary-only] [google benchmark flags]

#include "core/vector/MRVDispatch.h"
#include "core/vector/MRVSIMDBuilds.h"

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
void vAdd (const float* a, const float* b, float* out, unsigned n);
void vMul (const float* a, const float* b, float* out, unsigned n);
float sumSq (const float* x, unsigned n);
void vClip (const float* x, float lo, float hi, float* out, unsigned n);
} // namespace plain

namespace
{

struct Build
{
    const char* name;
    int level;
    bool fma;
};

const Build kBuilds[] = { { "SSE41", 5, false }, { "AVX", 7, false }, { "AVXFMA", 7, true }, { "AVX2FMA", 8, true }, { "AVX512F", 9, true } };

// Aligned storage so both sides see the same, favourable alignment.
struct AlignedBuffers
{
    explicit AlignedBuffers (unsigned n)
    {
        for (auto** p : { &a, &b, &out })
        {
            void* m = nullptr;
            if (posix_memalign (&m, 64, (n + 16) * sizeof (float)) != 0)
                throw std::bad_alloc();
            *p = static_cast<float*> (m);
        }
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> d (-2.0f, 2.0f);
        for (unsigned i = 0; i < n + 16; ++i)
        {
            a[i] = d (rng);
            b[i] = d (rng);
            out[i] = 0;
        }
    }
    ~AlignedBuffers()
    {
        free (a);
        free (b);
        free (out);
    }
    float *a = nullptr, *b = nullptr, *out = nullptr;
};

struct Op
{
    const char* name;
    std::function<void (const MRVSIMD&, AlignedBuffers&, unsigned)> kernel;
    std::function<void (AlignedBuffers&, unsigned)> plainLoop;
};

const std::vector<Op>& ops()
{
    static const std::vector<Op> o {
        { "vAdd", [] (const MRVSIMD& k, AlignedBuffers& m, unsigned n) { k.vAdd (m.a, m.b, m.out, n); },
          [] (AlignedBuffers& m, unsigned n) { plain::vAdd (m.a, m.b, m.out, n); } },
        { "vMul", [] (const MRVSIMD& k, AlignedBuffers& m, unsigned n) { k.vMul (m.a, m.b, m.out, n); },
          [] (AlignedBuffers& m, unsigned n) { plain::vMul (m.a, m.b, m.out, n); } },
        { "sumSq",
          [] (const MRVSIMD& k, AlignedBuffers& m, unsigned n) {
              k.sumSq (m.a, m.out, n);
              benchmark::DoNotOptimize (m.out[0]);
          },
          [] (AlignedBuffers& m, unsigned n) {
              float s = plain::sumSq (m.a, n);
              benchmark::DoNotOptimize (s);
          } },
        { "vClip", [] (const MRVSIMD& k, AlignedBuffers& m, unsigned n) { k.vClip (m.a, -1.0f, 1.0f, m.out, n); },
          [] (AlignedBuffers& m, unsigned n) { plain::vClip (m.a, -1.0f, 1.0f, m.out, n); } },
    };
    return o;
}

const unsigned kSizes[] = { 64, 256, 1024, 4096, 16384, 65536 };

// Collects the time per iteration of every run for the summary.
class Collector : public benchmark::ConsoleReporter
{
public:
    explicit Collector (bool quiet) : mQuiet (quiet) {}
    bool ReportContext (const Context& c) override { return mQuiet ? true : ConsoleReporter::ReportContext (c); }
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (! r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        if (! mQuiet)
            ConsoleReporter::ReportRuns (runs);
    }
    std::map<std::string, double> times;

private:
    bool mQuiet;
};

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
        if (std::strcmp (argv[i], "--summary-only") == 0)
            summaryOnly = true;
        else
            args.push_back (argv[i]);
    }
    int n = (int) args.size();
    benchmark::Initialize (&n, args.data());

    std::vector<std::pair<const Build*, std::shared_ptr<MRVSIMD>>> available;
    for (const auto& b : kBuilds)
    {
        const bool ok = MRVCPUDetect::instrset_detect() >= b.level && (! b.fma || MRVCPUDetect::hasFMA3());
        if (ok)
            available.emplace_back (&b, std::shared_ptr<MRVSIMD> (GetSIMDFor (b.level, b.fma)));
        else
            std::printf ("skipping %s: this processor does not support it\n", b.name);
    }

    for (const auto& op : ops())
        for (unsigned size : kSizes)
        {
            benchmark::RegisterBenchmark (key (op.name, "plain", size).c_str(), [&op, size] (benchmark::State& st) {
                AlignedBuffers m (size);
                for (auto _ : st)
                {
                    op.plainLoop (m, size);
                    benchmark::ClobberMemory();
                }
                st.SetItemsProcessed ((int64_t) st.iterations() * size);
            });
            for (const auto& [b, simd] : available)
            {
                auto k = simd;
                benchmark::RegisterBenchmark (key (op.name, b->name, size).c_str(), [&op, k, size] (benchmark::State& st) {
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

    std::printf ("\nKernel speed relative to a plain -O3 -march=native loop (plain time / kernel time):\n");
    std::printf ("%-6s %6s %10s", "op", "n", "plain ns");
    for (const auto& a : available)
        std::printf (" %9s", a.first->name);
    std::printf ("\n");
    for (const auto& op : ops())
        for (unsigned size : kSizes)
        {
            const auto p = collector.times.find (key (op.name, "plain", size));
            if (p == collector.times.end())
                continue;
            std::printf ("%-6s %6u %10.1f", op.name, size, p->second);
            for (const auto& a : available)
            {
                const auto t = collector.times.find (key (op.name, a.first->name, size));
                if (t == collector.times.end())
                    std::printf (" %9s", "-");
                else
                    std::printf (" %8.2fx", p->second / t->second);
            }
            std::printf ("\n");
        }
    benchmark::Shutdown();
    return 0;
}
