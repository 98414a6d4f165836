#pragma once

// Running average of the time a periodic job takes, as a share of the time
// it may take: the audio callback against the block's duration, the editor's
// frame against 1/60 s. The measuring thread calls begin/end around each
// period; another thread reads `load` and switches measuring on and off.
//
// Only `enabled` and `load` are shared (atomics). Storing -1 into `load`
// asks for a new average: the next period starts it afresh. The mean is
// kept with Welford's update, which stays accurate over millions of periods
// where a running sum would lose the newest ones to rounding.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace juce
{

struct QWKCPUUsage
{
    using Clock = std::chrono::steady_clock;

    std::atomic<bool> enabled { false };
    std::atomic<float> load { -1.0f };

    bool measuring = false;
    Clock::time_point start {};
    std::int64_t count = 0;
    double oldMean = 0.0, newMean = 0.0;
    double oldSpread = 0.0, newSpread = 0.0;

    // Starts a period, when measuring is switched on.
    void begin (Clock::time_point now) noexcept
    {
        if (! enabled.load()) return;
        if (load.load() == -1.0f) count = 0;
        start = now;
        measuring = true;
    }

    // Ends a begun period that was allowed to last `budgetSeconds` and
    // publishes the new mean, in percent.
    void end (Clock::time_point now, double budgetSeconds) noexcept
    {
        if (! measuring) return;
        measuring = false;
        add (100.0 * std::chrono::duration<double> (now - start).count() / budgetSeconds);
    }

    // One period's load in percent.
    void add (double x) noexcept
    {
        ++count;
        if (count == 1)
        {
            oldMean = newMean = x;
            oldSpread = newSpread = 0.0;
        }
        else
        {
            newMean = oldMean + (x - oldMean) / (double) count;
            newSpread = oldSpread + (x - oldMean) * (x - newMean);
            oldMean = newMean;
            oldSpread = newSpread;
        }
        load.store ((float) newMean);
    }
};

} // namespace juce
