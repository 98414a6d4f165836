#include "plugin/BinaryStatics.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

// This binary's handle: defined by the C runtime's start files in every
// shared object, hidden, so this is the binary's own.
extern "C" void* __dso_handle;

namespace
{

struct Destructor
{
    void (*function) (void*);
    void* object;
};

// Records for the registrations, taken in order; a binary makes a few
// hundred. Plain storage, so that nothing here has a destructor of its own
// and no record is allocated on a thread that must not allocate (a
// function-local static first reached in a block). Beyond the pool a record
// comes from malloc and goes with its destructor's call.
constexpr std::size_t poolSize = 2048;
Destructor pool[poolSize];
std::atomic<std::size_t> poolUsed { 0 };

std::atomic<bool> unloading { false };

bool inPool (const Destructor* d) { return d >= pool && d < pool + poolSize; }

Destructor* newRecord()
{
    if (const auto i = poolUsed.fetch_add (1, std::memory_order_relaxed); i < poolSize) return &pool[i];
    return static_cast<Destructor*> (std::malloc (sizeof (Destructor)));
}

// Called by the C library in place of the object's destructor: from the
// binary's finalization when it is unloaded, or from exit().
void destroyOnlyAtUnload (void* record)
{
    auto* d = static_cast<Destructor*> (record);
    if (unloading.load (std::memory_order_acquire)) d->function (d->object);
    if (! inPool (d)) std::free (d);
}

} // namespace

// a tie to the C library's internals: docs/developers.md
extern "C" int __wrap___cxa_atexit (void (*destructor) (void*), void* object, void* handle)
{
    if (handle != &__dso_handle) return __real___cxa_atexit (destructor, object, handle);
    Destructor* d = newRecord();
    if (d == nullptr) return -1; // as the C library's own fails: no memory for the entry
    *d = { destructor, object };
    const int result = __real___cxa_atexit (&destroyOnlyAtUnload, d, handle);
    if (result != 0)
    {
        if (! inPool (d)) std::free (d);
        return result;
    }
    return 0;
}

extern "C" void __wrap___cxa_finalize (void* handle)
{
    if (handle == &__dso_handle) unloading.store (true, std::memory_order_release);
    __real___cxa_finalize (handle);
}
