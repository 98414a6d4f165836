#pragma once

// Calls into an object that one thread may take away or change while others
// call it, with no lock on the calling side.
//
// The processor tells a VST3 host values through the host's edit controller
// from several threads (the host's own inside its calls, JUCE's message
// thread), among them the thread that runs the blocks when the host runs
// them on its UI thread: a call may not lock or wait there. The host takes
// the controller down, or gives it another component handler, on its UI
// thread. Each call counts itself in, then looks whether the gate is open;
// closing marks the gate, then waits until no call is counted. One of the
// two always sees the other (both sequentially consistent), so no call runs
// into what the closing thread then takes down.
//
// A thread that closes or changes the gate from inside a call of its own (a
// host answering our call with a teardown) does not wait for itself, only
// for the other threads' calls: close() then says so, and what it would take
// down must stay until that call ends. A call that finds the gate open
// neither locks nor waits: the thread running blocks may make one.

#include <atomic>
#include <thread>

class CallGate
{
public:
    // Any thread: runs f() unless the gate is closed, and returns whether it
    // ran. While another thread changes the gate, waits until it is open or
    // closed again (only threads that may wait meet a change: see above).
    template <typename F>
    bool call (F&& f)
    {
        for (;;)
        {
            callers.fetch_add (1);
            const int s = state.load();
            if (s == open)
            {
                const OwnCall own (*this);
                f();
                leave();
                return true;
            }
            leave();
            if (s == closed || changer.load() == std::this_thread::get_id() || ownCalls() > 0) return false;
            state.wait (changing);
        }
    }

    // The thread that owns the object: calls may run from now on.
    void openGate()
    {
        state.store (open);
        state.notify_all();
    }

    // The thread that owns the object: no call runs from now on; returns
    // once no other call is in progress. False when the calling thread is
    // inside a call itself (which then still runs).
    bool close()
    {
        state.store (closed);
        state.notify_all();
        return waitForOthers();
    }

    // The thread that owns the object: f() runs while no call does; the gate
    // is as it was afterwards. From inside a call of its own, f() runs at once.
    template <typename F>
    void change (F&& f)
    {
        const int before = state.exchange (changing);
        changer.store (std::this_thread::get_id());
        waitForOthers();
        f();
        changer.store (std::thread::id {});
        state.store (before == changing ? open : before);
        state.notify_all();
    }

    bool isOpen() const { return state.load() == open; }

private:
    enum : int
    {
        closed,
        open,
        changing
    };

    // The last call out wakes a thread that waits for none. So does every
    // call that leaves while the gate is closing or changing: the thread
    // doing that may be inside a call of its own, and then waits for the
    // count to fall to its own calls, not to 0 (it waited for ever when
    // another thread's call ended meanwhile). The state is read after the
    // count, as the closing thread reads the count after the state: one of
    // the two sees the other.
    void leave()
    {
        if (callers.fetch_sub (1) == 1 || state.load() != open) callers.notify_all();
    }

    // Waits until the only calls left are the calling thread's own; whether
    // there were none of those.
    bool waitForOthers()
    {
        const int own = ownCalls();
        for (int n = callers.load(); n != own; n = callers.load())
            callers.wait (n);
        return own == 0;
    }

    // The calls in progress on this thread, gate by gate: a few nested at
    // most, kept without allocating.
    struct Nesting
    {
        const CallGate* gate[4] {};
        int depth[4] {};
    };
    static Nesting& nesting()
    {
        thread_local Nesting n;
        return n;
    }
    int ownCalls() const
    {
        const auto& n = nesting();
        for (int i = 0; i < 4; ++i)
            if (n.gate[i] == this) return n.depth[i];
        return 0;
    }
    struct OwnCall
    {
        explicit OwnCall (const CallGate& g)
        {
            auto& n = nesting();
            slot = 0;
            while (slot < 4 && n.gate[slot] != &g)
                ++slot;
            for (int free = 0; slot == 4 && free < 4; ++free)
                if (n.gate[free] == nullptr) slot = free;
            if (slot == 4) return; // more gates nested than any host makes: uncounted
            n.gate[slot] = &g;
            ++n.depth[slot];
        }
        ~OwnCall()
        {
            if (slot == 4) return;
            auto& n = nesting();
            if (--n.depth[slot] == 0) n.gate[slot] = nullptr;
        }
        int slot = 4;
    };

    std::atomic<int> state { closed };
    std::atomic<int> callers { 0 };
    std::atomic<std::thread::id> changer {};
};
