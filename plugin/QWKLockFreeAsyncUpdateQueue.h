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
// Build it on the message thread. Its owner may be destroyed on another
// thread (JUCE's LV2 wrapper destroys the processor on the host's thread,
// and so does the VST3 one while the plug-in's own message thread runs),
// while the message thread drains functions that reach into the owner: the
// owner ends the queue first with dispose(), from any thread, while no
// audio thread posts.

#include "plugin/AsyncUpdateTrigger.h"
#include "plugin/LockFreeFunctionQueue.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace juce
{

class QWKLockFreeAsyncUpdateQueue : public AsyncUpdater
{
public:
    using Function = std::function<void (QWKLockFreeAsyncUpdateQueue*)>;
    using Clock = LockFreeFunctionQueue<QWKLockFreeAsyncUpdateQueue>::Clock;

    static constexpr std::int32_t capacity = LockFreeFunctionQueue<QWKLockFreeAsyncUpdateQueue>::capacity;

    QWKLockFreeAsyncUpdateQueue();

    // close(). Destroy it on the message thread (dispose() sees to that):
    // JUCE may be delivering its update to it on that thread.
    ~QWKLockFreeAsyncUpdateQueue() override;

    // Any thread. Waits for a trigger still on the worker and stops the
    // worker, waits for a drain in progress on the message thread, and
    // cancels an update already queued with JUCE: no queued function runs
    // from then on. Safe to call twice.
    void close();

    // Any thread: close(), then the queue is deleted on the message thread
    // after every message queued there before (JUCE's update message, which
    // the message thread may be delivering at this moment, names the
    // queue), or at once on the message thread or without a message loop.
    // A message loop that ends first frees the queue as it clears its
    // messages.
    static void dispose (std::unique_ptr<QWKLockFreeAsyncUpdateQueue> queue);

    // Producer (the audio thread). Queues a copy of f, or drops it when the
    // ring is full; either way an update is triggered unless one is already
    // on its way.
    // Returns whether f was queued.
    bool post (const Function& f);

    // Message thread: runs f at the next drain, after what the ring holds.
    // A function posted here is never refused (this thread may allocate),
    // and the ring keeps its one producer.
    void postOnMessageThread (Function f);

    // Work the owner keeps elsewhere (in slots any thread may write), done
    // at the end of every drain. Set once, on the message thread, before
    // anything requests an update.
    void setWorkAfterDrain (std::function<void()> work) { afterDrain = std::move (work); }

    // Any thread, several at once: makes sure a drain is on its way, without
    // locking, waiting or allocating (for the work after the drain).
    void requestUpdate() noexcept { trigger.request(); }

    // Message thread, called by JUCE: runs every queued function in order,
    // those posted during the drain included; nothing once closed.
    void handleAsyncUpdate() override;

    // When the latest drain began.
    Clock::time_point lastDrain() const noexcept { return ring.lastDrain(); }

private:
    LockFreeFunctionQueue<QWKLockFreeAsyncUpdateQueue> ring { false };
    // What the message thread posted itself; only that thread touches it.
    std::vector<Function> messageThreadFunctions;
    std::function<void()> afterDrain;
    AsyncUpdateTrigger trigger;
    // Held by the message thread for each drain and by close(), which sets
    // `closed`: a closing thread waits out a drain in progress.
    std::mutex drainLock;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (QWKLockFreeAsyncUpdateQueue)
};

} // namespace juce
