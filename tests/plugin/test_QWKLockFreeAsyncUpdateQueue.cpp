#include "plugin/QWKLockFreeAsyncUpdateQueue.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{

using juce::QWKLockFreeAsyncUpdateQueue;

// Counts the updates JUCE delivers; can stop the message loop after a given
// number of them.
class CountingQueue : public QWKLockFreeAsyncUpdateQueue
{
public:
    void handleAsyncUpdate() override
    {
        ++updates;
        QWKLockFreeAsyncUpdateQueue::handleAsyncUpdate();
        if (updates == stopAfterUpdates) stopLoop();
    }

    static void stopLoop() { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    int updates = 0;
    int stopAfterUpdates = -1;
};

// This thread is the message thread; every test runs JUCE's message loop on
// it until a function or an update stops it, so nothing waits on a clock.
class AsyncUpdateQueueTest : public ::testing::Test
{
protected:
    void runMessageLoop() { juce::MessageManager::getInstance()->runDispatchLoop(); }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    std::vector<int> ran;
};

TEST_F (AsyncUpdateQueueTest, FunctionsFromAnotherThreadRunOnTheMessageThreadInOrder)
{
    CountingQueue queue;
    static constexpr int count = 50;
    bool allOnMessageThread = true;

    std::thread audio ([&] {
        for (int i = 0; i < count; ++i)
            queue.post ([this, i, &allOnMessageThread] (QWKLockFreeAsyncUpdateQueue*) {
                allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                ran.push_back (i);
                if (i == count - 1) CountingQueue::stopLoop();
            });
    });

    runMessageLoop();
    audio.join();

    std::vector<int> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back (i);
    EXPECT_EQ (ran, expected);
    EXPECT_TRUE (allOnMessageThread);
    EXPECT_GE (queue.updates, 1);
}

TEST_F (AsyncUpdateQueueTest, PostsBeforeTheUpdateRunShareOneUpdateAndRunInOrder)
{
    CountingQueue queue;
    queue.post ([this] (QWKLockFreeAsyncUpdateQueue*) { ran.push_back (1); });
    queue.post ([this] (QWKLockFreeAsyncUpdateQueue*) {
        ran.push_back (2);
        CountingQueue::stopLoop();
    });

    runMessageLoop();

    EXPECT_EQ (ran, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (queue.updates, 1);
}

// A full ring drops what does not fit (post says so), and the update still
// comes for what it holds.
TEST_F (AsyncUpdateQueueTest, AFullRingDropsTheRestAndStillUpdates)
{
    CountingQueue queue;
    queue.stopAfterUpdates = 1;
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ (queue.post ([this, i] (QWKLockFreeAsyncUpdateQueue*) { ran.push_back (i); }), i < 99) << i;

    runMessageLoop();

    ASSERT_EQ (ran.size(), 99u);
    EXPECT_EQ (ran.front(), 0);
    EXPECT_EQ (ran.back(), 98);
}

// A post made during an update (after it began) runs in that same drain and
// also asks for one more update, which then finds nothing to run.
TEST_F (AsyncUpdateQueueTest, APostDuringTheDrainRunsInItAndTriggersOneMoreUpdate)
{
    CountingQueue queue;
    queue.stopAfterUpdates = 2;
    queue.post ([this, &queue] (QWKLockFreeAsyncUpdateQueue*) {
        ran.push_back (1);
        queue.post ([this, &queue] (QWKLockFreeAsyncUpdateQueue*) { ran.push_back (queue.updates * 10 + 2); });
    });

    runMessageLoop();

    // The second function ran during the first update.
    EXPECT_EQ (ran, (std::vector<int> { 1, 12 }));
    EXPECT_EQ (queue.updates, 2);
}

// The message thread posts too (a parameter announcing, after a host's call
// has returned, a value a link changed): never run at once, it waits for the
// next drain, behind what the audio thread put in the ring meanwhile, and
// the ring keeps the audio thread as its one producer. What a function posts
// from the message thread during a drain waits for the next one.
TEST_F (AsyncUpdateQueueTest, MessageThreadPostsRunAtTheNextDrainBehindTheRing)
{
    CountingQueue queue;
    static constexpr int count = 50;
    queue.postOnMessageThread ([this, &queue] (QWKLockFreeAsyncUpdateQueue*) {
        ran.push_back (1000 + queue.updates);
        queue.postOnMessageThread ([this, &queue] (QWKLockFreeAsyncUpdateQueue*) {
            ran.push_back (2000 + queue.updates);
            CountingQueue::stopLoop();
        });
    });
    EXPECT_TRUE (ran.empty());

    std::thread audio ([&] {
        for (int i = 0; i < count; ++i)
            queue.post ([this, i] (QWKLockFreeAsyncUpdateQueue*) { ran.push_back (i); });
    });
    audio.join();
    runMessageLoop();

    // The ring's functions first, in order, then the message thread's, the
    // second one an update later.
    std::vector<int> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back (i);
    const auto first = std::find (ran.begin(), ran.end(), 1001);
    ASSERT_NE (first, ran.end());
    EXPECT_EQ (std::vector<int> (ran.begin(), first), expected);
    EXPECT_EQ (std::vector<int> (first, ran.end()), (std::vector<int> { 1001, 2002 }));
}

// Destroyed with an update on its way, the queue cancels it: the message
// that JUCE already holds is delivered to nobody.
TEST_F (AsyncUpdateQueueTest, DestroyingTheQueueCancelsItsPendingUpdate)
{
    bool functionRan = false;
    {
        QWKLockFreeAsyncUpdateQueue queue;
        queue.post ([&] (QWKLockFreeAsyncUpdateQueue*) { functionRan = true; });
    }

    // The destructor waited for the trigger, so its message (if any) is
    // queued before this one.
    juce::MessageManager::callAsync ([] { CountingQueue::stopLoop(); });
    runMessageLoop();

    EXPECT_FALSE (functionRan);
}

// Closed with an update on its way (from another thread, as a wrapper that
// destroys the processor on the host's thread does), the queue runs none of
// its functions, though JUCE still delivers the update it holds.
TEST_F (AsyncUpdateQueueTest, AClosedQueueRunsNothingWhenItsUpdateArrives)
{
    CountingQueue queue;
    bool functionRan = false;
    queue.post ([&] (QWKLockFreeAsyncUpdateQueue*) { functionRan = true; });
    std::thread host ([&] { queue.close(); });
    host.join();
    // A late update (as one that JUCE was delivering while the queue closed)
    // finds it closed too.
    queue.triggerAsyncUpdate();
    queue.stopAfterUpdates = 1;
    runMessageLoop();

    EXPECT_FALSE (functionRan);
    EXPECT_EQ (queue.updates, 1);
}

// Disposed on another thread, the queue is deleted on the message thread,
// after the messages queued there before (JUCE's update message names it),
// and none of its functions runs.
TEST_F (AsyncUpdateQueueTest, DisposedOnAnotherThreadItDiesOnTheMessageThread)
{
    struct Watched : CountingQueue
    {
        ~Watched() override
        {
            *diedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            stopLoop();
        }
        bool* diedOnMessageThread = nullptr;
    };
    bool diedOnMessageThread = false, functionRan = false;
    auto queue = std::make_unique<Watched>();
    queue->diedOnMessageThread = &diedOnMessageThread;
    queue->post ([&] (QWKLockFreeAsyncUpdateQueue*) { functionRan = true; });
    queue->triggerAsyncUpdate();
    const auto* updates = &queue->updates;

    std::thread host ([&] { QWKLockFreeAsyncUpdateQueue::dispose (std::move (queue)); });
    host.join();
    EXPECT_EQ (*updates, 0) << "alive until the message thread deletes it";
    runMessageLoop();

    EXPECT_TRUE (diedOnMessageThread);
    EXPECT_FALSE (functionRan);
}

} // namespace
