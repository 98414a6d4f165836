// What the audio thread pays to hand work to another thread: one push into
// the function ring (with the consumer's drain beside it), and a request for
// a wake-up of the message thread when one is already on its way, which is
// every request but the first of an update.
#include "plugin/AsyncUpdateTrigger.h"
#include "plugin/LockFreeFunctionQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace
{

struct Editor
{
    double tempo = 0.0;
};

// The shape of the processor's functions: a pointer and a value.
LockFreeFunctionQueue<Editor>::Function tempoFunction (Editor* editor, double tempo)
{
    return [editor, tempo] (Editor* e) { e->tempo = tempo + double (editor == e); };
}

// Push and drain on one thread: the cost of the ring itself.
void FunctionQueuePushThenDrain (benchmark::State& state)
{
    LockFreeFunctionQueue<Editor> queue (false);
    Editor editor;
    const auto f = tempoFunction (&editor, 120.0);
    const auto batch = int (state.range (0));

    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
            queue.push (f);
        queue.drain (&editor);
    }

    benchmark::DoNotOptimize (editor.tempo);
    state.SetItemsProcessed (state.iterations() * batch);
}
BENCHMARK (FunctionQueuePushThenDrain)->Arg (1)->Arg (16)->Arg (99);

// A push while another thread drains at full speed: the cost with the
// indices' cache lines moving between the cores. Refused pushes (full ring)
// count as pushes; "accepted" is the share that found room.
void FunctionQueuePushAgainstADrainingThread (benchmark::State& state)
{
    LockFreeFunctionQueue<Editor> queue (false);
    Editor editor;
    std::atomic<bool> done { false };
    std::thread consumer ([&] {
        while (! done.load (std::memory_order_relaxed))
            queue.drain (&editor);
    });

    const auto f = tempoFunction (&editor, 120.0);
    std::int64_t accepted = 0;
    for (auto _ : state)
        accepted += queue.push (f) ? 1 : 0;

    done = true;
    consumer.join();
    state.SetItemsProcessed (state.iterations());
    state.counters["accepted"] = double (accepted) / double (state.iterations());
}
BENCHMARK (FunctionQueuePushAgainstADrainingThread)->UseRealTime();

// A request while an update is already on its way: one atomic exchange.
void TriggerRequestWhilePending (benchmark::State& state)
{
    AsyncUpdateTrigger trigger ([] {});
    trigger.request();

    for (auto _ : state)
        trigger.request();

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (TriggerRequestWhilePending);

} // namespace
