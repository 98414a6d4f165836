#include "dsp/base/MRVWorkThread.h"

#include <stdexcept>
#include <utility>

namespace
{
std::vector<MRVWorkThread::Job> checkedJobs (std::vector<MRVWorkThread::Job> jobs)
{
    if (jobs.size() > MRVWorkThread::maxJobs)
        throw std::invalid_argument ("MRVWorkThread: at most 32 jobs (one bit each)");
    return jobs;
}

// Whether `count` has reached `target`, on counters that wrap.
bool reached (std::uint32_t count, std::uint32_t target) noexcept
{
    return static_cast<std::int32_t> (count - target) >= 0;
}
} // namespace

MRVWorkThread::MRVWorkThread (std::vector<Job> jobList)
    : jobs (checkedJobs (std::move (jobList))), thread ([this] { run(); })
{}

MRVWorkThread::~MRVWorkThread()
{
    quit = true;
    wake.release();
    thread.join();
}

void MRVWorkThread::request (std::size_t job) noexcept
{
    if (job >= jobs.size()) return;
    // The bit before the count: a worker that reads the count and then takes
    // the pending word finds the bit of every request it counted.
    pending.fetch_or (std::uint32_t { 1 } << job);
    requested.fetch_add (1);
    wake.release();
}

bool MRVWorkThread::isIdle() const noexcept { return reached (served.load(), requested.load()); }

void MRVWorkThread::waitUntilIdle()
{
    const std::uint32_t target = requested.load();
    for (std::uint32_t now = served.load(); ! reached (now, target); now = served.load())
        served.wait (now);
}

void MRVWorkThread::run()
{
    for (;;)
    {
        wake.acquire();
        if (quit) return;

        const std::uint32_t counted = requested.load();
        const std::uint32_t bits = pending.exchange (0);
        for (std::size_t j = 0; j < jobs.size(); ++j)
        {
            if ((bits & (std::uint32_t { 1 } << j)) == 0) continue;
            // A throwing job must neither end the process nor keep the jobs
            // after it from running.
            try
            {
                jobs[j]();
            }
            catch (...)
            {}
        }
        served = counted;
        served.notify_all();
    }
}
