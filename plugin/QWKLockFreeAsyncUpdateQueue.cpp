#include "plugin/QWKLockFreeAsyncUpdateQueue.h"

namespace juce
{

QWKLockFreeAsyncUpdateQueue::QWKLockFreeAsyncUpdateQueue() : trigger ([this] { triggerAsyncUpdate(); }) {}

QWKLockFreeAsyncUpdateQueue::~QWKLockFreeAsyncUpdateQueue()
{
    // In this order: a trigger job that ran after the cancel would queue a
    // fresh update message for a queue about to be destroyed.
    trigger.stop();
    cancelPendingUpdate();
}

bool QWKLockFreeAsyncUpdateQueue::post (const Function& f)
{
    const bool queued = ring.push (f);
    trigger.request();
    return queued;
}

void QWKLockFreeAsyncUpdateQueue::handleAsyncUpdate()
{
    // Cleared before the drain: a post that lands during the drain triggers
    // another update rather than relying on this drain to see it.
    trigger.updateBegins();
    ring.drain (this);
}

} // namespace juce
