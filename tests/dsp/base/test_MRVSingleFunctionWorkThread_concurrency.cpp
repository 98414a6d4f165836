#include "dsp/base/MRVSingleFunctionWorkThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Holds a job on the worker until the test opens it.
class Gate
{
public:
    void wait() { opened.wait(); }
    void open() { promise.set_value(); }

private:
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
};

TEST (MRVSingleFunctionWorkThread, SecondPostWaitsForTheFirstJobAndBothRunInOrder)
{
    MRVSingleFunctionWorkThread worker;
    std::vector<int> ran; // written by the jobs, read after the hand-over
    Gate gate;
    std::promise<void> firstStarted;

    worker.post ([&] {
        firstStarted.set_value();
        gate.wait();
        ran.push_back (1);
    });
    firstStarted.get_future().wait();

    auto second = std::async (std::launch::async, [&] { worker.post ([&] { ran.push_back (2); }); });
    EXPECT_EQ (second.wait_for (50ms), std::future_status::timeout) << "post returned while the first job ran";

    gate.open();
    second.get();
    worker.waitUntilIdle();
    EXPECT_EQ (ran, (std::vector<int> { 1, 2 }));
}

TEST (MRVSingleFunctionWorkThread, WaitUntilIdleAndDestructorWaitForARunningJob)
{
    std::atomic<int> finished { 0 };
    {
        MRVSingleFunctionWorkThread worker;
        worker.post ([&] {
            std::this_thread::sleep_for (20ms);
            ++finished;
        });
        worker.waitUntilIdle();
        EXPECT_EQ (finished, 1);

        std::promise<void> started;
        worker.post ([&] {
            started.set_value();
            std::this_thread::sleep_for (20ms);
            ++finished;
        });
        started.get_future().wait(); // destroyed while the job runs
    }
    EXPECT_EQ (finished, 2);

    // Built and destroyed idle: returns at once.
    MRVSingleFunctionWorkThread idle;
}

// The slot keeps the last job (and what it holds) until the next post or the
// destructor replaces it.
TEST (MRVSingleFunctionWorkThread, JobStaysInTheSlotUntilReplaced)
{
    auto token = std::make_shared<int> (0);
    {
        MRVSingleFunctionWorkThread worker;
        worker.post ([token] {});
        worker.waitUntilIdle();
        EXPECT_EQ (token.use_count(), 2);

        worker.post ([] {});
        EXPECT_EQ (token.use_count(), 1);

        worker.post ([token] {});
        worker.waitUntilIdle();
    }
    EXPECT_EQ (token.use_count(), 1);
}

// A throwing job must neither end the process nor leave the slot busy.
TEST (MRVSingleFunctionWorkThread, ThrowingJobDoesNotBlockLaterPosts)
{
    MRVSingleFunctionWorkThread worker;
    bool ran = false;
    worker.post ([] { throw std::runtime_error ("out of memory"); });
    worker.post ([&] { ran = true; });
    worker.waitUntilIdle();
    EXPECT_TRUE (ran);
}

// Many hand-overs between a poster and the worker, with plain (not atomic)
// data on both sides: the hand-over must order them. Run under
// ThreadSanitizer in CI.
TEST (MRVSingleFunctionWorkThread, HandOverOrdersPlainData)
{
    MRVSingleFunctionWorkThread worker;
    std::vector<int> seen;
    int next = 0;

    for (int i = 0; i < 2000; ++i)
    {
        next = i; // read by the job on the worker
        worker.post ([&seen, value = i, &next] { seen.push_back (value == next ? value : -1); });
        if (i % 3 == 0)
            worker.waitUntilIdle();
        else
            worker.post ([] {});
    }
    worker.waitUntilIdle();

    ASSERT_EQ (seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (seen[std::size_t (i)], i);
}

} // namespace
