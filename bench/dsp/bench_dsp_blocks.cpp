// Sliding maximum per sample, blocks of 512, windows of 64, 240 and 480
// samples: the forward/backward-maxima scheme of MRVConsecMax beside the two
// obvious alternatives, a scan of every window and a monotonic deque.
// Items are samples, so the reported rate converts directly to ns per sample.
#include "dsp/delay/MRVConsecMax.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

constexpr unsigned kBlock = 512;
constexpr int kBlocks = 64; // a signal long enough to leave the caches warm but varied

// A noise signal with the W − 1 samples before each block in front of it, as
// the sliding maximum expects; blocks are taken from it one after another.
template <typename T>
std::vector<T> noise (unsigned window)
{
    std::vector<T> x (kBlock * kBlocks + window);
    std::mt19937 rng (1);
    std::uniform_real_distribution<T> d (-1, 1);
    for (auto& v : x)
        v = d (rng);
    return x;
}

// Runs body(block input, output) once per iteration over consecutive blocks
// of the signal; the block input has the W − 1 earlier samples in front.
template <typename T, typename Body>
void perBlock (benchmark::State& state, Body&& body)
{
    const auto W = (unsigned) state.range (0);
    const auto x = noise<T> (W);
    std::vector<T> out (kBlock);
    int block = 0;
    for (auto _ : state)
    {
        body (x.data() + (std::size_t) block * kBlock, W, out.data());
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
        block = (block + 1) % kBlocks;
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

template <typename T>
void ConsecMaxPerSample (benchmark::State& state)
{
    MRVConsecMax<T> consec (kBlock, (unsigned) state.range (0));
    perBlock<T> (state, [&] (const T* in, unsigned W, T* out) {
        consec.process (in, W, kBlock);
        out[0] = consec.getOutput()[kBlock - 1];
    });
}

// Every window scanned from scratch: W comparisons per sample.
template <typename T>
void NaiveScanPerSample (benchmark::State& state)
{
    perBlock<T> (state, [] (const T* in, unsigned W, T* out) {
        for (unsigned i = 0; i < kBlock; ++i)
        {
            T m = in[i];
            for (unsigned j = 1; j < W; ++j)
                m = in[i + j] > m ? in[i + j] : m;
            out[i] = m;
        }
    });
}

// The streaming monotonic deque (indices of decreasing values), kept in a
// fixed ring so that it allocates nothing: amortised O(1) per sample, with a
// data-dependent branch for every pop.
template <typename T>
void MonotonicDequePerSample (benchmark::State& state)
{
    constexpr unsigned cap = 1024; // a power of two above any window
    std::vector<long> index (cap);
    std::vector<T> value (cap);
    unsigned head = 0, tail = 0; // occupied: head … tail − 1 (mod cap)
    long t = 0;
    perBlock<T> (state, [&] (const T* block, unsigned W, T* out) {
        const T* in = block + (W - 1); // the deque carries the earlier samples itself
        for (unsigned i = 0; i < kBlock; ++i, ++t)
        {
            const T v = in[i];
            while (tail != head && value[(tail - 1) & (cap - 1)] <= v)
                --tail;
            index[tail & (cap - 1)] = t;
            value[tail & (cap - 1)] = v;
            ++tail;
            if (index[head & (cap - 1)] <= t - (long) W) ++head;
            out[i] = value[head & (cap - 1)];
        }
    });
}

void windows (benchmark::internal::Benchmark* b)
{
    for (int w : { 64, 240, 480 })
        b->Arg (w);
}

BENCHMARK (ConsecMaxPerSample<double>)->Apply (windows);
BENCHMARK (ConsecMaxPerSample<float>)->Apply (windows);
BENCHMARK (MonotonicDequePerSample<double>)->Apply (windows);
BENCHMARK (NaiveScanPerSample<double>)->Apply (windows);

} // namespace
