#include "tests/support/CallStacks.h"

#include <stdexcept>

#include <execinfo.h>

namespace
{
thread_local test_support::CallStackRecorder* tRecorder = nullptr;
thread_local bool tInside = false;

// Marks the calling thread as inside the recorder for its lifetime.
struct Inside
{
    Inside() noexcept { tInside = true; }
    ~Inside() { tInside = false; }
    Inside (const Inside&) = delete;
    Inside& operator= (const Inside&) = delete;
};
} // namespace

namespace test_support
{

CallStackRecorder::CallStackRecorder (std::size_t capacity) : slots (capacity) {}

CallStackRecorder::~CallStackRecorder() { stop(); }

void CallStackRecorder::startOnThisThread()
{
    if (tRecorder != nullptr) throw std::logic_error ("a call stack recorder already records on this thread");
    {
        // The first stack loads the unwinder (an allocation): taken here,
        // before anything is recorded.
        const Inside inside;
        void* warmUp[4];
        backtrace (warmUp, 4);
    }
    recording = true;
    tRecorder = this;
}

void CallStackRecorder::stop() noexcept
{
    if (! recording) return;
    recording = false;
    // Only the thread that started it stops it.
    if (tRecorder == this) tRecorder = nullptr;
}

void recordCallStack (const char* call) noexcept
{
    CallStackRecorder* recorder = tRecorder;
    if (recorder == nullptr || tInside) return;
    const Inside inside;
    if (recorder->used == recorder->slots.size())
    {
        ++recorder->missed;
        return;
    }
    auto& slot = recorder->slots[recorder->used++];
    slot.call = call;
    slot.frames = backtrace (slot.addresses, CallStackRecorder::maxFrames);
}

bool insideCallStackRecorder() noexcept { return tInside; }

} // namespace test_support
