#include "plugin/QWKLockFreeAsyncUpdateQueue.h"

namespace juce
{

QWKLockFreeAsyncUpdateQueue::QWKLockFreeAsyncUpdateQueue() : trigger ([this] { triggerAsyncUpdate(); }) {}

QWKLockFreeAsyncUpdateQueue::~QWKLockFreeAsyncUpdateQueue() { close(); }

void QWKLockFreeAsyncUpdateQueue::close()
{
    // In this order: a trigger job that ran after the cancel would queue a
    // fresh update message for a closed queue.
    trigger.stop();
    {
        const std::lock_guard<std::mutex> lock (drainLock);
        closed = true;
    }
    cancelPendingUpdate();
}

// a tie to JUCE's internals: docs/developers.md
void QWKLockFreeAsyncUpdateQueue::dispose (std::unique_ptr<QWKLockFreeAsyncUpdateQueue> queue)
{
    if (queue == nullptr) return;
    queue->close();
    if (MessageManager::getInstanceWithoutCreating() == nullptr || MessageManager::existsAndIsCurrentThread()) return;
    // The message owns the queue: run or dropped, it deletes it.
    std::shared_ptr<QWKLockFreeAsyncUpdateQueue> owned (queue.release());
    MessageManager::callAsync ([owned] {});
}

bool QWKLockFreeAsyncUpdateQueue::post (const Function& f)
{
    const bool queued = ring.push (f);
    trigger.request();
    return queued;
}

void QWKLockFreeAsyncUpdateQueue::postOnMessageThread (Function f)
{
    messageThreadFunctions.push_back (std::move (f));
    triggerAsyncUpdate();
}

void QWKLockFreeAsyncUpdateQueue::handleAsyncUpdate()
{
    const std::lock_guard<std::mutex> lock (drainLock);
    if (closed) return;
    // Cleared before the drain: a post that lands during the drain triggers
    // another update rather than relying on this drain to see it.
    trigger.updateBegins();
    ring.drain (this);
    // Taken out first: what these functions post goes to the next drain.
    auto functions = std::move (messageThreadFunctions);
    messageThreadFunctions.clear();
    for (auto& f : functions)
        f (this);
    if (afterDrain) afterDrain();
}

} // namespace juce
