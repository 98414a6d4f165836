#pragma once

// Wakes a consumer thread on behalf of a thread that must not call the
// consumer's wake-up itself.
//
// The audio thread hands work to the message thread through a lock-free ring,
// but waking the message thread means posting into JUCE's message queue,
// which locks and allocates. So the wake-up runs on a worker thread of its
// own, which request() signals through a semaphore: releasing it is an
// atomic increment and, when the worker sleeps, a futex wake. The requester
// takes no lock and never waits, however busy the worker is. (A worker with a
// mutex-guarded job slot would make the audio thread wait out the previous
// wake-up whenever two updates followed closely.)
//
// Requests coalesce: the first request after an update began signals the
// worker; later ones find updatePending set and return at once, until the
// consumer calls updateBegins() at the start of its next update. A request
// that comes after updateBegins() signals again, so work queued while the
// consumer drains is never left without a wake-up (at worst the extra update
// finds nothing). The worker calls the wake-up once per signal.

#include <atomic>
#include <functional>
#include <semaphore>
#include <thread>

class AsyncUpdateTrigger
{
public:
    // wake runs on the worker thread, once per posted job.
    explicit AsyncUpdateTrigger (std::function<void()> wake);

    // stop(): a pending wake-up job still runs first.
    ~AsyncUpdateTrigger();

    AsyncUpdateTrigger (const AsyncUpdateTrigger&) = delete;
    AsyncUpdateTrigger& operator= (const AsyncUpdateTrigger&) = delete;

    // Any producer thread, several at once (an exchange, an increment and a
    // semaphore release). Makes sure a wake-up is on its way.
    void request() noexcept;

    // Consumer thread, first thing in every update, before it drains: the
    // next request posts a new wake-up.
    //
    // An exchange, not a store: the producer's request is an exchange too,
    // so the two are ordered one way or the other. Either the producer sees
    // false and posts another wake-up, or the consumer reads the producer's
    // true and so also sees everything the producer queued before it. With a
    // plain store the consumer's following read of the queue could be done
    // before the store is visible (store-load reordering), and a producer
    // that still saw true would leave its function stranded with no update
    // to come.
    void updateBegins() noexcept { updatePending.exchange (false, std::memory_order_acq_rel); }

    // Waits until every requested wake-up has run, then stops the worker thread.
    // Nothing may request from then on. Called by an owner that must know no
    // wake-up can come any more (before it cancels one that is already
    // queued with the consumer); safe to call twice.
    void stop();

    bool isUpdatePending() const noexcept { return updatePending.load (std::memory_order_acquire); }

private:
    void run();

    std::function<void()> wake;
    std::atomic<bool> updatePending { false };
    // One release per wake-up to run, and one from stop() to end the loop.
    std::counting_semaphore<> signals { 0 };
    // Wake-ups requested and run: the worker runs every requested one before
    // it honours a stop, so stop() never drops a wake-up already on its way.
    std::atomic<unsigned> requested { 0 };
    unsigned served = 0; // worker thread only
    std::atomic<bool> stopping { false };
    std::thread worker;
};
