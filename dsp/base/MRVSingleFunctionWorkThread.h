#pragma once

// A background thread that runs one posted job at a time.
//
// There is a single job slot. post() hands a job over and returns; if the
// previous job has not been taken and finished yet, post() first waits until
// it has. The worker holds the hand-over mutex while it runs a job, so a
// post() or waitUntilIdle() made during a job waits for the job to end.
//
// post() can block: a poster on a real-time thread must only post when it
// knows the previous job is finished or nearly so.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class MRVSingleFunctionWorkThread
{
public:
    MRVSingleFunctionWorkThread();

    // Stops the worker. A running job finishes first; a job posted but not
    // yet started is never run.
    ~MRVSingleFunctionWorkThread();

    MRVSingleFunctionWorkThread (const MRVSingleFunctionWorkThread&) = delete;
    MRVSingleFunctionWorkThread& operator= (const MRVSingleFunctionWorkThread&) = delete;

    // Stores a copy of the job (after waiting for the previous one to finish)
    // and wakes the worker. The job stays in the slot after it has run, until
    // the next post() replaces it. One posting thread at a time.
    void post (const std::function<void()>& job);

    // Returns once no job is pending or running.
    void waitUntilIdle();

private:
    void run();

    std::function<void()> job = [] {};
    std::mutex mutex;
    // Wakes the worker for a job or for quit, and the waiters when a job ends.
    std::condition_variable wake;
    std::atomic<bool> quit { false };
    std::atomic<bool> hasJob { false };
    // Last member: the worker starts only once everything above exists.
    std::thread thread;
};
