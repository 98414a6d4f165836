#pragma once

// A background thread that runs jobs named when it is built, on request
// from a thread that must never wait: the audio thread.
//
// A request names a job by its number. It sets the job's bit in a word of
// pending jobs, counts the request and releases a semaphore (an atomic
// increment, and a futex wake when the worker sleeps), and returns: it takes
// no lock, allocates nothing and never waits, whatever the worker is doing.
// A request carries no data; what a job works on it reads from its owner,
// which publishes it before the request (the request orders the owner's
// writes before the job's reads).
//
// The worker takes the pending word whole and runs each job whose bit is
// set, in the order of their numbers, one at a time. A job requested again
// before it has started runs once; one requested while it runs runs again
// afterwards.
//
// (A single job slot that a poster fills under a mutex, waiting while the
// previous job is still in it, would make the audio thread wait whenever it
// hands over a job right after another: at a DSP swap, the clean-up comes
// while the worker is still returning from the build.)

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <semaphore>
#include <thread>
#include <vector>

class MRVWorkThread
{
public:
    using Job = std::function<void()>;
    static constexpr std::size_t maxJobs = 32;

    // Starts the worker. Throws std::invalid_argument for more than maxJobs
    // jobs.
    explicit MRVWorkThread (std::vector<Job> jobs);

    // Stops the worker. A running job finishes first; a job requested but
    // not yet started is never run.
    ~MRVWorkThread();

    MRVWorkThread (const MRVWorkThread&) = delete;
    MRVWorkThread& operator= (const MRVWorkThread&) = delete;

    // Any thread, the audio thread included: the job numbered `job` runs
    // soon. No lock, no allocation, no wait. A number past the jobs is
    // ignored.
    void request (std::size_t job) noexcept;

    // Returns once every job requested before the call has run. Waits
    // (never on the audio thread); without such a job it returns at once,
    // taking no lock.
    void waitUntilIdle();

    // Whether every job requested so far has run.
    bool isIdle() const noexcept;

private:
    void run();

    const std::vector<Job> jobs;
    std::atomic<std::uint32_t> pending { 0 };
    // Requests made and served, counting on (wrapping); the worker serves
    // every request counted before it takes the pending word.
    std::atomic<std::uint32_t> requested { 0 };
    std::atomic<std::uint32_t> served { 0 };
    std::atomic<bool> quit { false };
    // One release per request, and one from the destructor.
    std::counting_semaphore<> wake { 0 };
    // Last member: the worker starts only once everything above exists.
    std::thread thread;
};
