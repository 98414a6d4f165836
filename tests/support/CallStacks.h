#pragma once

// Where the counted calls of one thread come from.
//
// While a recorder is started on a thread, each call that the counters of
// tests/support count on it (allocations and releases, AllocationCounter.h;
// locks and waits, LockCounter.h) also leaves its call stack there: the
// return addresses, innermost first, and the name of the counted function.
// Recording allocates nothing and takes no lock: the recorder holds room for
// a fixed number of stacks, made when it is built, and counts the calls it
// had no room for. A test names the functions on a stack itself (a plug-in
// binary's own functions are in its symbol table only).
//
//   test_support::CallStackRecorder recorder (256);
//   recorder.startOnThisThread();
//   process();
//   recorder.stop();
//   for (const auto& stack : recorder.stacks()) …

#include <cstddef>
#include <span>
#include <vector>

namespace test_support
{

class CallStackRecorder
{
public:
    static constexpr int maxFrames = 64;

    struct Stack
    {
        const char* call; // the counted function ("malloc", "pthread_mutex_lock", …)
        int frames;
        void* addresses[maxFrames];
    };

    explicit CallStackRecorder (std::size_t capacity);
    // Stops recording if it records.
    ~CallStackRecorder();

    CallStackRecorder (const CallStackRecorder&) = delete;
    CallStackRecorder& operator= (const CallStackRecorder&) = delete;

    // From here on the calling thread's counted calls are recorded here, until
    // stop() (on the same thread). One recorder per thread at a time.
    void startOnThisThread();
    void stop() noexcept;

    std::span<const Stack> stacks() const { return { slots.data(), used }; }
    // Counted calls that found no room.
    std::size_t unrecorded() const { return missed; }
    void clear() noexcept
    {
        used = 0;
        missed = 0;
    }

private:
    friend void recordCallStack (const char* call) noexcept;

    std::vector<Stack> slots;
    std::size_t used = 0;
    std::size_t missed = 0;
    bool recording = false;
};

// The counters' side: records the calling thread's stack in the recorder
// started on it, if any.
void recordCallStack (const char* call) noexcept;

// True while the calling thread is inside the recorder (taking a stack may
// lock or allocate in the unwinder the first times): the counters leave
// such calls out.
bool insideCallStackRecorder() noexcept;

} // namespace test_support
