#include "plugin/AsyncUpdateTrigger.h"

#include <utility>

AsyncUpdateTrigger::AsyncUpdateTrigger (std::function<void()> wakeUp)
    : wake (std::move (wakeUp)), worker ([this] { run(); })
{}

AsyncUpdateTrigger::~AsyncUpdateTrigger() { stop(); }

void AsyncUpdateTrigger::request() noexcept
{
    if (updatePending.exchange (true, std::memory_order_acq_rel)) return;
    requested.fetch_add (1, std::memory_order_release);
    signals.release();
}

void AsyncUpdateTrigger::run()
{
    for (;;)
    {
        signals.acquire();
        while (served != requested.load (std::memory_order_acquire))
        {
            ++served;
            wake();
        }
        if (stopping.load (std::memory_order_acquire)) return;
    }
}

void AsyncUpdateTrigger::stop()
{
    if (! worker.joinable()) return;

    // The worker runs every wake-up requested before this point, then ends:
    // once it has, the owner may cancel one already delivered, knowing none
    // follows.
    stopping.store (true, std::memory_order_release);
    signals.release();
    worker.join();
}
