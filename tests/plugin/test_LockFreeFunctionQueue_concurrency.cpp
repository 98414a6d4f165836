// The queues between threads, driven from two threads at full speed. Run in
// the ThreadSanitizer build too, where a slot read before it is published
// or overwritten before it is consumed is reported as a race.
#include "plugin/AsyncUpdateTrigger.h"
#include "tests/support/LockCounter.h"
#include "plugin/LockFreeFunctionQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

struct Consumer
{
    std::vector<std::int64_t> ran;
};

using Queue = LockFreeFunctionQueue<Consumer>;

// Each function carries its sequence number and a token; the token's
// destructor notes the thread that freed it.
struct Token
{
    std::atomic<int>* freedOffProducer;
    std::thread::id producer;

    ~Token()
    {
        if (std::this_thread::get_id() != producer) freedOffProducer->fetch_add (1, std::memory_order_relaxed);
    }
};

constexpr std::int64_t itemCount = 200'000;

// The producer retries a refused push, so every function reaches the
// consumer: the ring must then deliver each exactly once, in order.
TEST (LockFreeFunctionQueueConcurrency, ProducerAndConsumerAtFullSpeedLoseAndRepeatNothing)
{
    Queue queue (false);
    Consumer consumer;
    consumer.ran.reserve (std::size_t (itemCount));
    std::atomic<int> freedOffProducer { 0 };
    std::atomic<std::int64_t> refused { 0 };

    std::thread producer ([&] {
        const auto self = std::this_thread::get_id();
        for (std::int64_t n = 0; n < itemCount; ++n)
        {
            auto token = std::make_shared<Token> (Token { &freedOffProducer, self });
            const Queue::Function f = [n, token] (Consumer* c) { c->ran.push_back (n); };
            while (! queue.push (f))
            {
                refused.fetch_add (1, std::memory_order_relaxed);
                std::this_thread::yield();
            }
        }
    });

    while (std::int64_t (consumer.ran.size()) < itemCount)
        queue.drain (&consumer);
    producer.join();

    ASSERT_EQ (std::int64_t (consumer.ran.size()), itemCount);
    for (std::int64_t n = 0; n < itemCount; ++n)
        ASSERT_EQ (consumer.ran[std::size_t (n)], n);

    // Captured data was freed by the producer's pushes, never by the
    // consumer. (The last lap's tokens are freed with the queue.)
    EXPECT_EQ (freedOffProducer.load(), 0);
    // The test is only meaningful if the ring filled up now and then.
    RecordProperty ("refusedPushes", std::to_string (refused.load()));
}

// A consumer thread that sleeps until woken, as the message thread does,
// draining after every wake-up. Work is queued at full speed from a
// producer thread, each push followed by a request for a wake-up; the
// coalesced wake-ups must still leave no function without a drain after it.
class WokenConsumer
{
public:
    explicit WokenConsumer (Queue& q) : queue (q) {}

    void wake()
    {
        {
            std::lock_guard lock (mutex);
            ++wakeUps;
        }
        cv.notify_one();
    }

    // Runs until it has seen `count` functions.
    void run (AsyncUpdateTrigger& trigger, std::int64_t count)
    {
        std::uint64_t handled = 0;
        while (std::int64_t (consumer.ran.size()) < count)
        {
            {
                std::unique_lock lock (mutex);
                cv.wait (lock, [&] { return wakeUps > handled; });
                handled = wakeUps;
            }
            ++updates;
            trigger.updateBegins();
            queue.drain (&consumer);
        }
    }

    Consumer consumer;
    std::uint64_t updates = 0;
    std::uint64_t wakeUps = 0;

private:
    Queue& queue;
    std::mutex mutex;
    std::condition_variable cv;
};

TEST (AsyncUpdateTriggerConcurrency, EveryQueuedFunctionIsFollowedByAWakeUp)
{
    constexpr std::int64_t count = 50'000;
    Queue queue (false);
    WokenConsumer woken (queue);
    woken.consumer.ran.reserve (std::size_t (count));

    {
        AsyncUpdateTrigger trigger ([&] { woken.wake(); });

        std::thread consumerThread ([&] { woken.run (trigger, count); });

        for (std::int64_t n = 0; n < count; ++n)
        {
            const Queue::Function f = [n] (Consumer* c) { c->ran.push_back (n); };
            while (! queue.push (f))
            {
                trigger.request();
                std::this_thread::yield();
            }
            trigger.request();
        }

        consumerThread.join();
    }

    ASSERT_EQ (std::int64_t (woken.consumer.ran.size()), count);
    for (std::int64_t n = 0; n < count; ++n)
        ASSERT_EQ (woken.consumer.ran[std::size_t (n)], n);

    EXPECT_GE (woken.updates, 1u);
}

// Requests before the consumer starts an update make one wake-up; a request
// after the update began makes another.
TEST (AsyncUpdateTriggerConcurrency, RequestsCoalesceUntilTheNextUpdateBegins)
{
    std::mutex mutex;
    std::condition_variable cv;
    int wakeUps = 0;

    AsyncUpdateTrigger trigger ([&] {
        std::lock_guard lock (mutex);
        ++wakeUps;
        cv.notify_all();
    });

    auto waitFor = [&] (int n) {
        std::unique_lock lock (mutex);
        cv.wait (lock, [&] { return wakeUps >= n; });
    };

    trigger.request();
    trigger.request();
    trigger.request();
    waitFor (1);
    EXPECT_TRUE (trigger.isUpdatePending());

    trigger.updateBegins();
    EXPECT_FALSE (trigger.isUpdatePending());
    trigger.request();
    trigger.request();
    waitFor (2);

    // Stopping waits for any posted job, so the count is final here.
    trigger.stop();
    std::lock_guard lock (mutex);
    EXPECT_EQ (wakeUps, 2);
}

// Stopping right after a request still runs the wake-up that was posted:
// the owner relies on none arriving after stop() returns.
TEST (AsyncUpdateTriggerConcurrency, StopRunsThePostedWakeUpFirst)
{
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<int> wakeUps { 0 };
        AsyncUpdateTrigger trigger ([&] { wakeUps.fetch_add (1); });
        trigger.request();
        trigger.stop();
        ASSERT_EQ (wakeUps.load(), 1) << "round " << round;
    }
}

// The audio thread requests: it takes no lock and does not wait, even while
// the worker is still inside the previous wake-up (here held there until the
// request has returned).
TEST (AsyncUpdateTriggerConcurrency, RequestNeverLocksOrWaitsForTheWorker)
{
    std::atomic<bool> inWakeUp { false }, release { false };
    std::atomic<int> wakeUps { 0 };
    AsyncUpdateTrigger trigger ([&] {
        if (wakeUps.fetch_add (1) == 0)
        {
            inWakeUp = true;
            while (! release.load())
                std::this_thread::yield();
        }
    });
    EXPECT_EQ (0u, test_support::locksDuring ([&] { trigger.request(); }));
    while (! inWakeUp.load())
        std::this_thread::yield();

    trigger.updateBegins();
    EXPECT_EQ (0u, test_support::locksDuring ([&] { trigger.request(); }));
    release = true;
    trigger.stop();
    EXPECT_EQ (2, wakeUps.load());
}

} // namespace
