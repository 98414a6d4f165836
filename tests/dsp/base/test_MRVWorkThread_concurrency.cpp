#include "dsp/base/MRVWorkThread.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace test_MRVWorkThread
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

void waitForStart (const std::atomic<int>& starts, int count)
{
    while (starts.load() < count)
        std::this_thread::yield();
}

// The audio thread's side: a request made while the worker is busy returns
// at once, takes no lock and allocates nothing. Here the job it would wait
// for is held by a gate only this thread opens: a request that waited would
// never return.
TEST (MRVWorkThread, RequestNeitherWaitsNorLocksNorAllocatesWhileAJobRuns)
{
    Gate gate;
    std::atomic<int> starts { 0 };
    std::vector<int> ran; // written by the jobs, read once idle
    MRVWorkThread worker ({ [&] {
                               ++starts;
                               gate.wait();
                               ran.push_back (0);
                           },
                            [&] { ran.push_back (1); } });
    worker.request (0);
    waitForStart (starts, 1);

    std::size_t locks = 0;
    const std::size_t allocations =
        test_support::allocationsDuring ([&] { locks = test_support::locksDuring ([&] { worker.request (1); }); });
    EXPECT_EQ (0u, locks);
    if (test_support::countsCAllocations())
    {
        EXPECT_EQ (0u, allocations);
    }
    EXPECT_FALSE (worker.isIdle());

    gate.open();
    worker.waitUntilIdle();
    EXPECT_TRUE (worker.isIdle());
    EXPECT_EQ (ran, (std::vector<int> { 0, 1 }));
}

// Requests of one job coalesce until it starts; one made while it runs runs
// it again afterwards.
TEST (MRVWorkThread, JobRunsOnceForRequestsBeforeItStartsAndAgainForOnesWhileItRuns)
{
    Gate gate;
    std::atomic<int> starts { 0 };
    int runs = 0;
    MRVWorkThread worker ({ [&] {
        ++starts;
        gate.wait();
        ++runs;
    } });
    worker.request (0);
    waitForStart (starts, 1);
    for (int i = 0; i < 3; ++i)
        worker.request (0);
    gate.open();
    worker.waitUntilIdle();
    EXPECT_EQ (runs, 2);
}

TEST (MRVWorkThread, WaitUntilIdleAndDestructorWaitForARunningJob)
{
    std::atomic<int> finished { 0 };
    std::atomic<int> starts { 0 };
    {
        MRVWorkThread worker ({ [&] {
            ++starts;
            std::this_thread::sleep_for (20ms);
            ++finished;
        } });
        worker.request (0);
        worker.waitUntilIdle();
        EXPECT_EQ (finished, 1);

        worker.request (0);
        waitForStart (starts, 2); // destroyed while the job runs
    }
    EXPECT_EQ (finished, 2);

    // Built and destroyed idle: returns at once; nothing to wait for.
    MRVWorkThread idle ({});
    idle.waitUntilIdle();
}

// A throwing job must neither end the process nor keep the jobs after it,
// or later requests, from running.
TEST (MRVWorkThread, ThrowingJobDoesNotKeepOtherJobsFromRunning)
{
    int ran = 0;
    MRVWorkThread worker ({ [] { throw std::runtime_error ("out of memory"); }, [&] { ++ran; } });
    worker.request (0);
    worker.request (1);
    worker.waitUntilIdle();
    worker.request (0);
    worker.request (1);
    worker.waitUntilIdle();
    EXPECT_EQ (ran, 2);
}

TEST (MRVWorkThread, RefusesMoreJobsThanBitsAndIgnoresNumbersPastItsJobs)
{
    EXPECT_THROW (MRVWorkThread (std::vector<MRVWorkThread::Job> (MRVWorkThread::maxJobs + 1, [] {})),
                  std::invalid_argument);
    MRVWorkThread worker ({ [] {} });
    worker.request (1);
    worker.request (MRVWorkThread::maxJobs);
    EXPECT_TRUE (worker.isIdle());
}

// Many hand-overs between a requester and the worker, with plain (not
// atomic) data on both sides: the request and waitUntilIdle must order
// them. Run under ThreadSanitizer in CI.
TEST (MRVWorkThread, HandOverOrdersPlainData)
{
    std::vector<int> seen;
    int next = 0;
    MRVWorkThread worker ({ [&] { seen.push_back (next); } });

    for (int i = 0; i < 2000; ++i)
    {
        next = i; // read by the job on the worker
        worker.request (0);
        worker.waitUntilIdle();
    }

    ASSERT_EQ (seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (seen[std::size_t (i)], i);
}

} // namespace test_MRVWorkThread
