/*
 * Runs a function once after a delay, timed either by JUCE's timer or by a queue of due times that
 * a test moves forward. Both routes end in timerCallback(), which clears the pending call before
 * it runs the function, so the function may start itself again.
 */
#include "gui/chrome/QWKAsyncFunction.h"

#include <algorithm>

namespace juce::QWKHelpers
{

AsyncFunction::~AsyncFunction()
{
    stop();
    function = nullptr;
}

void AsyncFunction::start (int delayMs)
{
    if (manualClock != nullptr)
        manualClock->schedule (*this, delayMs);
    else
        startTimer (delayMs);
}

void AsyncFunction::stop()
{
    if (manualClock != nullptr) manualClock->cancel (*this);
    stopTimer();
}

bool AsyncFunction::isPending() const
{
    return manualClock != nullptr ? manualClock->isScheduled (*this) : isTimerRunning();
}

void AsyncFunction::timerCallback()
{
    stop();
    if (function) function();
}

void AsyncFunction::useClock (ManualClock* clock)
{
    // Stops under the old clock first, so that its queue keeps no pointer to this object.
    stop();
    manualClock = clock;
}

void ManualClock::schedule (AsyncFunction& f, int delayMs)
{
    cancel (f);
    queue.emplace_back (nowMs + std::max (delayMs, 0), &f);
}

void ManualClock::cancel (AsyncFunction& f)
{
    std::erase_if (queue, [&f] (const auto& entry) { return entry.second == &f; });
}

bool ManualClock::isScheduled (const AsyncFunction& f) const
{
    return std::any_of (queue.begin(), queue.end(), [&f] (const auto& entry) { return entry.second == &f; });
}

void ManualClock::advance (int milliseconds)
{
    const std::int64_t target = nowMs + std::max (milliseconds, 0);
    // One due call at a time: a call may schedule or cancel others.
    for (;;)
    {
        auto due = std::min_element (queue.begin(), queue.end(),
                                     [] (const auto& a, const auto& b) { return a.first < b.first; });
        if (due == queue.end() || due->first > target) break;
        // Time stands at the due moment during the call: in advance (60) from 0, a call due at 30
        // that restarts with delay 20 lands at 50 and still fires.
        nowMs = due->first;
        AsyncFunction* f = due->second;
        queue.erase (due);
        f->timerCallback();
    }
    nowMs = target;
}

} // namespace juce::QWKHelpers
