#pragma once

// Wakes a consumer thread on behalf of a thread that must not call the
// consumer's wake-up itself.
//
// The audio thread hands work to the message thread through a lock-free ring,
// but waking the message thread means posting into JUCE's message queue,
// which locks and allocates. So the wake-up runs on a worker thread of its
// own: request() posts a job that calls the wake-up function there.
//
// Requests coalesce: the first request after an update began posts the job;
// later ones find updatePending set and return at once, until the consumer
// calls updateBegins() at the start of its next update. A request that comes
// after updateBegins() posts again, so work queued while the consumer drains
// is never left without a wake-up (at worst the extra update finds nothing).
//
// The requester waits only when the job it is about to post finds the
// previous job not yet finished: the worker has one job slot. Coalescing
// limits that to one job per update, so the wait is at most the short tail of
// the previous wake-up call, never a full round trip through the consumer.

#include "dsp/base/MRVSingleFunctionWorkThread.h"

#include <atomic>
#include <functional>
#include <memory>

class AsyncUpdateTrigger
{
public:
    // wake runs on the worker thread, once per posted job.
    explicit AsyncUpdateTrigger (std::function<void()> wake);

    // stop(): a pending wake-up job still runs first.
    ~AsyncUpdateTrigger();

    AsyncUpdateTrigger (const AsyncUpdateTrigger&) = delete;
    AsyncUpdateTrigger& operator= (const AsyncUpdateTrigger&) = delete;

    // Producer thread (one at a time). Makes sure a wake-up is on its way.
    void request();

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

    // Waits until a posted wake-up job has run, then stops the worker thread.
    // Nothing may request from then on. Called by an owner that must know no
    // wake-up can come any more (before it cancels one that is already
    // queued with the consumer); safe to call twice.
    void stop();

    bool isUpdatePending() const noexcept { return updatePending.load (std::memory_order_acquire); }

private:
    std::function<void()> wake;
    // Posted as is: it captures only this, so copying it into the worker's
    // slot stays inside std::function's own storage and never allocates.
    std::function<void()> job;
    std::atomic<bool> updatePending { false };
    std::unique_ptr<MRVSingleFunctionWorkThread> worker;
};
