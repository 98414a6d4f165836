#pragma once

// The audio thread's queue of work for the message thread.
//
// The audio thread posts functions (a learned MIDI mapping for the plug-in
// state, gestures and host notifications for parameters that MIDI moved);
// the message thread runs them in JUCE's asynchronous update. The ring is a
// LockFreeFunctionQueue with 99 usable slots; a full ring drops the function
// silently and still makes sure an update is on its way. The audio thread
// never touches JUCE's message queue: the update is triggered from the
// queue's own worker thread (AsyncUpdateTrigger), at most once per drain.
//
// The processor owns one as its asyncQueue and knows the type by its own
// name: QWKAudioProcessor declares
//     using LockFreeAsyncUpdateQueue = QWKLockFreeAsyncUpdateQueue;
// so the functions are std::function<void (QWKAudioProcessor::
// LockFreeAsyncUpdateQueue*)>. They capture the processor themselves; the
// queue they receive is only the consumer's identity.
//
// Build and destroy it on the message thread, while no audio thread posts.

#include "plugin/AsyncUpdateTrigger.h"
#include "plugin/LockFreeFunctionQueue.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{

class QWKLockFreeAsyncUpdateQueue : public AsyncUpdater
{
public:
    using Function = std::function<void (QWKLockFreeAsyncUpdateQueue*)>;
    using Clock = LockFreeFunctionQueue<QWKLockFreeAsyncUpdateQueue>::Clock;

    static constexpr std::int32_t capacity = LockFreeFunctionQueue<QWKLockFreeAsyncUpdateQueue>::capacity;

    QWKLockFreeAsyncUpdateQueue();

    // Waits for a trigger still on the worker, stops the worker, then cancels
    // an update already queued with JUCE, so no update reaches a destroyed
    // queue.
    ~QWKLockFreeAsyncUpdateQueue() override;

    // Producer (the audio thread). Queues a copy of f, or drops it when the
    // ring is full; either way an update is triggered unless one is already
    // on its way.
    // Returns whether f was queued.
    bool post (const Function& f);

    // Message thread, called by JUCE: runs every queued function in order,
    // those posted during the drain included.
    void handleAsyncUpdate() override;

    // When the latest drain began.
    Clock::time_point lastDrain() const noexcept { return ring.lastDrain(); }

private:
    LockFreeFunctionQueue<QWKLockFreeAsyncUpdateQueue> ring { false };
    AsyncUpdateTrigger trigger;

    JUCE_DECLARE_NON_COPYABLE (QWKLockFreeAsyncUpdateQueue)
};

} // namespace juce
