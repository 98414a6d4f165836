#include "dsp/base/MRVSingleFunctionWorkThread.h"

MRVSingleFunctionWorkThread::MRVSingleFunctionWorkThread() : thread ([this] { run(); }) {}

MRVSingleFunctionWorkThread::~MRVSingleFunctionWorkThread()
{
    {
        // Set under the mutex so a worker about to wait cannot miss it.
        std::lock_guard lock (mutex);
        quit = true;
    }
    wake.notify_all();
    thread.join();
}

void MRVSingleFunctionWorkThread::post (const std::function<void()>& newJob)
{
    std::unique_lock lock (mutex);
    wake.wait (lock, [this] { return ! hasJob.load(); });

    // The previous job object is destroyed here, on the posting thread.
    job = newJob;
    hasJob = true;
    lock.unlock();

    // Every waiter shares this condition variable, so wake them all: a single
    // wake-up could land on another waiter instead of the worker.
    wake.notify_all();
}

void MRVSingleFunctionWorkThread::waitUntilIdle()
{
    std::unique_lock lock (mutex);
    wake.wait (lock, [this] { return ! hasJob.load(); });
}

void MRVSingleFunctionWorkThread::run()
{
    while (! quit)
    {
        std::unique_lock lock (mutex);
        wake.wait (lock, [this] { return hasJob.load() || quit.load(); });

        if (! quit)
        {
            // A throwing job must not end the process nor leave the slot
            // marked busy, which would block every later post() for ever.
            try
            {
                job();
            }
            catch (...)
            {}
        }

        hasJob = false;
        lock.unlock();
        wake.notify_all();
    }
}
