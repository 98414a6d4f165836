#pragma once

// A function called once, a while later, on the message thread: the
// deferred refresh of the preset-name display (a burst of changes within
// the delay gives one call) and the like.
//
// Time comes from JUCE's message-thread timer, or from a ManualClock that a
// test advances by hand, so no test waits on the wall clock.
//
// Message thread only.

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace juce::QWKHelpers
{

class ManualClock;

class AsyncFunction : public Timer
{
public:
    AsyncFunction() = default;
    explicit AsyncFunction (std::function<void()> f) : function (std::move (f)) {}
    // Cancels a pending call: the function never runs after its owner is gone.
    ~AsyncFunction() override;

    AsyncFunction (const AsyncFunction&) = delete;
    AsyncFunction& operator= (const AsyncFunction&) = delete;

    // Calls the function once, delayMs from now; a pending call is replaced
    // (the delay starts again).
    void start (int delayMs);
    void stop();
    bool isPending() const;

    // Stops first (so it fires once), then calls the function when one is set.
    void timerCallback() override;

    // Takes time from the clock instead of JUCE's timer (tests). The clock
    // must outlive this function; null goes back to JUCE's timer.
    void useClock (ManualClock* clock);

    std::function<void()> function;

private:
    ManualClock* manualClock = nullptr;
};

// Time that moves only when told to.
class ManualClock
{
public:
    ManualClock() = default;
    ManualClock (const ManualClock&) = delete;
    ManualClock& operator= (const ManualClock&) = delete;

    std::int64_t now() const { return nowMs; }
    // Moves time forward and fires, in time order, every call that falls due.
    void advance (int milliseconds);
    // How many calls wait.
    std::size_t pending() const { return queue.size(); }

private:
    friend class AsyncFunction;
    void schedule (AsyncFunction& f, int delayMs);
    void cancel (AsyncFunction& f);
    bool isScheduled (const AsyncFunction& f) const;

    std::int64_t nowMs = 0;
    std::vector<std::pair<std::int64_t, AsyncFunction*>> queue;
};

} // namespace juce::QWKHelpers
