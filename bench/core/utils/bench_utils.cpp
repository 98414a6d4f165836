// Costs that the audio and render threads pay: emitting a signal of plain
// values, and the data mover's read with and without a new record.
#include "core/utils/MRVDataMover.h"
#include "core/utils/QWKSignals.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{

// Each benchmark builds its signal or data mover before the timing loop, so the loop holds the
// emit, write and read calls. The signal cases connect three Counter objects whose slots do almost
// nothing, which leaves mainly the cost of dispatch. All calls come from the benchmark's own
// thread, so the figures include no contention between threads.
struct Counter : QWKSignals::Trackable
{
    void hit() { ++count; }
    void add (unsigned a, unsigned b) { count += a + b; }
    unsigned count = 0;
};

void SignalEmitPlain (benchmark::State& state)
{
    std::array<Counter, 3> receivers;
    // Declared after the receivers and so destroyed before them, while they still exist.
    QWKSignals::Signal<void()> signal;
    for (auto& r : receivers)
        signal.connect (&r, &Counter::hit);

    for (auto _ : state)
        signal.emit();

    benchmark::DoNotOptimize (receivers[0].count);
    // An item is one slot call, not one emit: 1000 iterations count as 3000 items.
    state.SetItemsProcessed (state.iterations() * 3);
}
BENCHMARK (SignalEmitPlain);

void SignalEmitTwoArguments (benchmark::State& state)
{
    std::array<Counter, 3> receivers;
    QWKSignals::Signal<void (unsigned, unsigned)> signal;
    for (auto& r : receivers)
        signal.connect (&r, &Counter::add);

    unsigned i = 0;
    for (auto _ : state)
        signal.emit (i++, 1);

    benchmark::DoNotOptimize (receivers[0].count);
    state.SetItemsProcessed (state.iterations() * 3);
}
BENCHMARK (SignalEmitTwoArguments);

struct PainterRecord
{
    std::array<float, 16> values {};
};

void DataMoverReadNothingNew (benchmark::State& state)
{
    MRVDataMover<PainterRecord> mover;
    // Read once before timing, so that each timed read follows another read with no write in
    // between.
    mover.read();
    for (auto _ : state)
        benchmark::DoNotOptimize (&mover.read());
}
BENCHMARK (DataMoverReadNothingNew);

void DataMoverPublishAndRead (benchmark::State& state)
{
    MRVDataMover<PainterRecord> mover;
    float v = 0.0f;
    for (auto _ : state)
    {
        mover.write()->values[0] = v;
        v += 1.0f;
        benchmark::DoNotOptimize (&mover.read());
    }
}
BENCHMARK (DataMoverPublishAndRead);

} // namespace
