#include "plugin/AsyncUpdateTrigger.h"

#include <utility>

AsyncUpdateTrigger::AsyncUpdateTrigger (std::function<void()> wakeUp)
    : wake (std::move (wakeUp)), job ([this] { wake(); }), worker (std::make_unique<MRVSingleFunctionWorkThread>())
{}

AsyncUpdateTrigger::~AsyncUpdateTrigger() { stop(); }

void AsyncUpdateTrigger::request()
{
    if (updatePending.exchange (true, std::memory_order_acq_rel)) return;

    // Waits (inside post) only while the previous job has not finished.
    worker->post (job);
}

void AsyncUpdateTrigger::stop()
{
    if (worker == nullptr) return;

    // Once the posted job has run, no wake-up can still be on its way: the
    // owner may then cancel one already delivered, knowing none follows.
    worker->waitUntilIdle();
    worker.reset();
}
