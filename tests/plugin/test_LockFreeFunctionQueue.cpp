#include "plugin/LockFreeFunctionQueue.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{

// The consumer: records the numbers of the functions it ran, in order.
struct Consumer
{
    std::vector<int> ran;
};

using Queue = LockFreeFunctionQueue<Consumer>;

Queue::Function record (int n)
{
    return [n] (Consumer* c) { c->ran.push_back (n); };
}

std::vector<int> range (int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back (i);
    return v;
}

TEST (LockFreeFunctionQueue, HoldsNinetyNineFunctionsAndRefusesTheHundredth)
{
    Queue queue (false);
    Consumer consumer;

    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE (queue.push (record (i))) << i;

    EXPECT_FALSE (queue.push (record (99)));
    EXPECT_EQ (queue.size(), 99);

    queue.drain (&consumer);
    EXPECT_EQ (consumer.ran, range (0, 99)); // the refused function never runs
    EXPECT_EQ (queue.size(), 0);

    // Emptied, the ring takes 99 again.
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE (queue.push (record (100 + i))) << i;
    EXPECT_FALSE (queue.push (record (-1)));
}

// A slot is given back only once its function has run: while the first
// function of a full ring runs, the ring is still full; while the second
// runs, exactly one slot is free. What is pushed during the drain runs in it.
TEST (LockFreeFunctionQueue, EachDrainedFunctionFreesExactlyOneSlot)
{
    Queue queue (false);
    Consumer consumer;
    std::vector<bool> pushResults;

    queue.push ([&] (Consumer* c) {
        c->ran.push_back (0);
        pushResults.push_back (queue.push (record (-1)));
    });
    queue.push ([&] (Consumer* c) {
        c->ran.push_back (1);
        pushResults.push_back (queue.push (record (100)));
        pushResults.push_back (queue.push (record (-2)));
    });
    for (int i = 2; i < 99; ++i)
        ASSERT_TRUE (queue.push (record (i)));
    ASSERT_FALSE (queue.push (record (-3)));

    queue.drain (&consumer);

    EXPECT_EQ (pushResults, (std::vector<bool> { false, true, false }));
    auto expected = range (0, 99);
    expected.push_back (100);
    EXPECT_EQ (consumer.ran, expected);
}

// The indices wrap at 100: over 250 rounds of pushes and drains every
// function runs once, in push order, whatever the batch size.
TEST (LockFreeFunctionQueue, IndicesWrapWithoutLosingOrRepeating)
{
    for (const int batch : { 1, 3, 99 })
    {
        Queue queue (false);
        Consumer consumer;
        int next = 0;

        for (int round = 0; round < 250; ++round)
        {
            for (int i = 0; i < batch; ++i)
                ASSERT_TRUE (queue.push (record (next++))) << "batch " << batch << " round " << round;
            queue.drain (&consumer);
        }

        EXPECT_EQ (consumer.ran, range (0, next)) << "batch " << batch;
        // Enough pushes to pass every slot more than once.
        EXPECT_GT (next, 2 * Queue::capacity);
    }
}

// Producers ask before pushing: a queue for a consumer that may not exist
// (an editor that is not open) refuses until the consumer has drained once,
// and again after it left.
TEST (LockFreeFunctionQueue, WaitsForItsConsumerWhenAskedTo)
{
    struct Case
    {
        bool waitForConsumer;
        bool before, whilePresent, afterLeaving;
    };
    const Case cases[] = {
        { true, false, true, false },
        { false, true, true, true },
    };

    for (const auto& c : cases)
    {
        Queue queue (c.waitForConsumer);
        Consumer consumer;

        EXPECT_EQ (queue.pushIfAccepted (record (1)), c.before);
        queue.consumerArrived();
        queue.drain (&consumer);
        EXPECT_EQ (queue.pushIfAccepted (record (2)), c.whilePresent);
        queue.drain (&consumer);
        queue.consumerLeft();
        EXPECT_EQ (queue.pushIfAccepted (record (3)), c.afterLeaving);
        queue.drain (&consumer);

        std::vector<int> expected;
        if (c.before) expected.push_back (1);
        if (c.whilePresent) expected.push_back (2);
        if (c.afterLeaving) expected.push_back (3);
        EXPECT_EQ (consumer.ran, expected) << "waitForConsumer " << c.waitForConsumer;
    }
}

// What a function captured is freed when a producer overwrites its slot, a
// full lap later, not when the consumer runs it.
TEST (LockFreeFunctionQueue, CapturedDataIsFreedByTheNextPushIntoTheSlot)
{
    Queue queue (false);
    Consumer consumer;

    auto token = std::make_shared<int> (7);
    std::weak_ptr<int> watch = token;
    queue.push ([token] (Consumer* c) { c->ran.push_back (*token); });
    token.reset();

    queue.drain (&consumer);
    EXPECT_FALSE (watch.expired()) << "freed by the consumer";

    // The other 99 slots, then the first one again.
    for (int i = 1; i < Queue::capacity; ++i)
    {
        ASSERT_TRUE (queue.push (record (i)));
        queue.drain (&consumer);
        ASSERT_FALSE (watch.expired()) << "freed early, at push " << i;
    }
    ASSERT_TRUE (queue.push (record (Queue::capacity)));
    EXPECT_TRUE (watch.expired());
}

// The audio thread pushes and drains: with captures that fit the function's
// own storage (a pointer and a value, as the processor's functions carry),
// neither touches the heap.
TEST (LockFreeFunctionQueue, PushAndDrainDoNotAllocate)
{
    Queue queue (false);
    Consumer consumer;
    consumer.ran.reserve (1000);

    double tempo = 120.0;
    const Queue::Function f = [&consumer, tempo] (Consumer* c) {
        c->ran.push_back (int (tempo) + int (&consumer == c));
    };

    const auto allocations = test_support::allocationsDuring ([&] {
        for (int round = 0; round < 5; ++round)
        {
            for (int i = 0; i < 99; ++i)
                queue.push (f);
            queue.drain (&consumer);
        }
    });

    EXPECT_EQ (allocations, 0u);
    ASSERT_EQ (consumer.ran.size(), 5u * 99u);
    EXPECT_EQ (consumer.ran.front(), 121);

    // The counter does see a capture too large for the function's storage.
    const std::array<double, 8> large {};
    const Queue::Function big = [large] (Consumer* c) { c->ran.push_back (int (large[0])); };
    EXPECT_GT (test_support::allocationsDuring ([&] { queue.push (big); }), 0u);
}

TEST (LockFreeFunctionQueue, DrainStampsItsStart)
{
    Queue queue (false);
    Consumer consumer;

    const auto built = queue.lastDrain();
    const auto beforeDrain = Queue::Clock::now();
    EXPECT_LE (built, beforeDrain);

    queue.push ([&] (Consumer*) { EXPECT_GE (queue.lastDrain(), beforeDrain); });
    queue.drain (&consumer);
    EXPECT_GE (queue.lastDrain(), beforeDrain);
    EXPECT_LE (queue.lastDrain(), Queue::Clock::now());
}

} // namespace
