#include "dsp/meters/MeterMessaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

using namespace SharedMeterTypes;

namespace
{

// Element n carries the float whose bit pattern is that of 1.0f plus n: a
// positive normal float, so the sequence compares increasing as floats and
// survives every copy bit for bit, far beyond the 2^24 integers a float
// holds exactly.
float sequenceValue (std::uint32_t n) { return std::bit_cast<float> (0x3F800000u + n); }

// One callback's view of a stream: every element it receives must be newer
// than the last one, and whole (all of its values equal).
struct Tracker
{
    float last = 0.0f;
    long delivered = 0;
    bool ordered = true;
    bool whole = true;

    void see (const float* values, unsigned count)
    {
        if (count == 0) return;
        ordered = ordered && values[0] > last;
        for (unsigned i = 1; i < count; ++i)
            whole = whole && values[i] == values[0];
        last = values[0];
        ++delivered;
    }
};

// An audio-like thread pushes to three streams as fast as it can while a
// render-like thread keeps unsubscribing, subscribing (also over live keys,
// which replaces their rings under the producer) and delivering. Under the
// sanitizer build any access to a freed ring or unsynchronised element is
// reported; here, a callback seeing an element twice, out of order or half
// overwritten fails the test.
TEST (MeterMessagingConcurrency, ResubscribingWhileTheProducerPushesIsSafe)
{
    constexpr unsigned channels = 2, frames = 32, length = 8;
    auto registry = std::make_shared<MeterMessaging> (2);
    std::atomic<bool> stop { false };

    std::thread producer ([&] {
        MRVAudioBuffer<float> block (channels, frames);
        float array[length];
        for (std::uint32_t n = 1; ! stop.load (std::memory_order_relaxed); ++n)
        {
            const float v = sequenceValue (n);
            registry->push (0, 0, v);
            std::fill (array, array + length, v);
            registry->push (1, 3, array, length);
            for (unsigned c = 0; c < channels; ++c)
                std::fill (block.getChannel (c), block.getChannel (c) + frames, v);
            registry->push (1, 0, block, frames);
        }
    });

    std::vector<std::unique_ptr<Tracker>> trackers;
    const auto track = [&trackers] {
        trackers.push_back (std::make_unique<Tracker>());
        return trackers.back().get();
    };
    const auto subscribeAll = [&] {
        auto* point = track();
        auto* array = track();
        auto* buffer = track();
        registry->subscribe<DataPoint<float>> (
            0, [point] (const MeterData& d) { point->see (&static_cast<const DataPoint<float>&> (d).value, 1); });
        registry->subscribe<DataArray<float>> (
            1, 3,
            [array] (const MeterData& d) {
                const auto& a = static_cast<const DataArray<float>&> (d);
                array->see (a.values.get(), a.count);
            },
            length);
        registry->subscribe<MRVAudioBufferMeter<float>> (
            1,
            [buffer] (const MeterData& d) {
                const auto& m = static_cast<const MRVAudioBufferMeter<float>&> (d);
                buffer->see (m.buffer->getChannel (0), m.frames);
                for (unsigned i = 0; i < m.frames; ++i)
                    buffer->whole = buffer->whole && m.buffer->getChannel (1)[i] == m.buffer->getChannel (0)[0];
            },
            channels, frames);
    };

    long delivered = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        registry->unsubscribeAll();
        for (const auto& t : trackers)
            delivered += t->delivered;
        trackers.clear();
        subscribeAll();
        registry->resume();
        for (int pass = 0; pass < 20; ++pass)
        {
            if (pass == 10 && round % 2 == 0) subscribeAll(); // over the live keys, not paused
            registry->deliverToSubscribers();
            std::this_thread::yield();
        }
        for (const auto& t : trackers)
        {
            ASSERT_TRUE (t->ordered) << "round " << round;
            ASSERT_TRUE (t->whole) << "round " << round;
        }
    }
    stop = true;
    producer.join();
    EXPECT_GT (delivered, 0);
}

} // namespace
