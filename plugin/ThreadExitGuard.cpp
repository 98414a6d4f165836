#include "plugin/ThreadExitGuard.h"

#include <cerrno>
#include <new>

namespace
{

struct Start
{
    void* (*routine) (void*);
    void* argument;
};

// Its destructor is what holds the binary: registered per thread on first
// use, run when the thread ends. A user-provided destructor, so that it is
// registered at all.
struct HoldsTheBinary
{
    ~HoldsTheBinary() { held = false; }
    bool held = true;
};

thread_local HoldsTheBinary holdsTheBinary;

void* startGuarded (void* pending)
{
    const Start start = *static_cast<Start*> (pending);
    delete static_cast<Start*> (pending);
    [[maybe_unused]] const volatile bool registered = holdsTheBinary.held;
    return start.routine (start.argument);
}

} // namespace

extern "C" int __wrap_pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                                      void* argument)
{
    auto* start = new (std::nothrow) Start { routine, argument };
    if (start == nullptr) return EAGAIN;
    const int result = __real_pthread_create (thread, attributes, &startGuarded, start);
    if (result != 0) delete start;
    return result;
}
