// What one meter element costs the two threads together: its push on the
// audio thread (a point, a 64-value array, a stereo block of 512 double
// frames converted to float) and its delivery on the render thread. Both are
// timed together: pausing the timer around every delivery would cost more
// than the work measured. A dropped push (paused registry) is timed alone.
#include "dsp/meters/MeterMessaging.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace SharedMeterTypes;

namespace
{

// Fills the ring of a subscribed key with 45 pushes per iteration and
// delivers them; the items rate gives the cost of one element.
template <typename Subscribe, typename Push>
void pushLoop (benchmark::State& state, Subscribe&& subscribe, Push&& push)
{
    MeterMessaging registry (1);
    subscribe (registry);
    registry.resume();
    constexpr unsigned perIteration = MeterMessaging::fifoCapacity - 1;
    for (auto _ : state)
    {
        for (unsigned i = 0; i < perIteration; ++i)
            push (registry);
        registry.deliverToSubscribers();
    }
    state.SetItemsProcessed (state.iterations() * perIteration);
}

void MeterPushPoint (benchmark::State& state)
{
    pushLoop (
        state, [] (MeterMessaging& r) { r.subscribe<DataPoint<float>> (0, [] (const MeterData&) {}); },
        [] (MeterMessaging& r) { r.push (0, 0, 0.5f); });
}
BENCHMARK (MeterPushPoint);

void MeterPushArray64 (benchmark::State& state)
{
    const std::vector<float> values (64, 0.5f);
    pushLoop (
        state,
        [] (MeterMessaging& r) {
            r.subscribe<DataArray<float>> (
                0, 0, [] (const MeterData&) {}, 64u);
        },
        [&] (MeterMessaging& r) { r.push (0, 0, values.data(), 64); });
}
BENCHMARK (MeterPushArray64);

void MeterPushStereoBlock512 (benchmark::State& state)
{
    const MRVAudioBuffer<double> block (2, 512);
    pushLoop (
        state,
        [] (MeterMessaging& r) {
            r.subscribe<MRVAudioBufferMeter<float>> (
                0, [] (const MeterData&) {}, 2u, 512u);
        },
        [&] (MeterMessaging& r) { r.push (0, 0, block, 512); });
}
BENCHMARK (MeterPushStereoBlock512);

// A paused registry: the cost of a push that is dropped at once.
void MeterPushPaused (benchmark::State& state)
{
    MeterMessaging registry (1);
    for (auto _ : state)
        registry.push (0, 0, 0.5f);
}
BENCHMARK (MeterPushPaused);

// Ten point meters of a registry of ten ids (200 keys to walk), eight
// elements each per pass.
void MeterDeliverTenKeys (benchmark::State& state)
{
    MeterMessaging registry (10);
    float sum = 0.0f;
    for (unsigned id = 0; id < 10; ++id)
        registry.subscribe<DataPoint<float>> (
            id, [&sum] (const MeterData& d) { sum += static_cast<const DataPoint<float>&> (d).value; });
    registry.resume();
    for (auto _ : state)
    {
        for (unsigned id = 0; id < 10; ++id)
            for (int i = 0; i < 8; ++i)
                registry.push (id, 0, 1.0f);
        registry.deliverToSubscribers();
    }
    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations() * 80);
}
BENCHMARK (MeterDeliverTenKeys);

} // namespace
