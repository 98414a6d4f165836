// The gate the processor tells a VST3 host through: calls from several
// threads never run into what the owning thread takes down or changes, and a
// call into an open gate neither locks nor waits.

#include "plugin/CallGate.h"
#include "tests/support/LockCounter.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace
{

// What the gate guards: a value the owner takes down and brings back, and
// counts of calls that met it down or met another call's change.
struct Guarded
{
    std::atomic<bool> alive { false };
    std::atomic<bool> changing { false };
    std::atomic<int> metDown { 0 }, metChange { 0 }, ran { 0 };
};

// Caller threads call the gate in a loop until told to stop.
class Callers
{
public:
    Callers (CallGate& gate, Guarded& guarded, int count)
    {
        for (int t = 0; t < count; ++t)
            threads.emplace_back ([&] {
                while (! stop.load())
                    gate.call ([&] {
                        if (! guarded.alive.load()) ++guarded.metDown;
                        if (guarded.changing.load()) ++guarded.metChange;
                        ++guarded.ran;
                    });
            });
    }
    ~Callers()
    {
        stop = true;
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

TEST (CallGate, NoCallMeetsWhatTheOwnerTookDownOrIsChanging)
{
    CallGate gate;
    Guarded guarded;
    std::mt19937 random (20261217);
    {
        const Callers callers (gate, guarded, 3);
        for (int round = 0; round < 3000; ++round)
        {
            switch (random() % 3)
            {
                case 0: // taken down, then brought back
                    gate.close();
                    guarded.alive = false;
                    std::this_thread::yield();
                    guarded.alive = true;
                    gate.openGate();
                    break;
                case 1: // changed while open
                    gate.change ([&] {
                        guarded.changing = true;
                        std::this_thread::yield();
                        guarded.changing = false;
                    });
                    break;
                default:
                    if (! gate.isOpen())
                    {
                        guarded.alive = true;
                        gate.openGate();
                    }
                    std::this_thread::yield();
            }
        }
        // Calls ran in the end, whatever the first rounds did.
        guarded.alive = true;
        gate.openGate();
        const int before = guarded.ran.load();
        while (guarded.ran.load() < before + 100)
            std::this_thread::yield();
    }
    EXPECT_EQ (guarded.metDown.load(), 0);
    EXPECT_EQ (guarded.metChange.load(), 0);
}

TEST (CallGate, AClosedGateRunsNothingAndAnOpenOneNeitherLocksNorWaits)
{
    CallGate gate;
    int ran = 0;
    EXPECT_FALSE (gate.call ([&] { ++ran; }));
    gate.openGate();
    const auto call = [&] { EXPECT_TRUE (gate.call ([&] { ++ran; })); };
    EXPECT_EQ (test_support::locksDuring (call), 0u);
    EXPECT_EQ (test_support::waitsDuring (call), 0u);
    EXPECT_EQ (ran, 2);
    gate.close();
    EXPECT_FALSE (gate.call ([&] { ++ran; }));
    EXPECT_EQ (ran, 2);
}

TEST (CallGate, TheOwnerClosingFromInsideItsOwnCallDoesNotWaitForItself)
{
    CallGate gate;
    gate.openGate();
    bool closedCleanly = true, changed = false;
    // As a host that answers a call of ours by taking the plug-in down, or
    // by giving it another handler, on the same thread.
    EXPECT_TRUE (gate.call ([&] {
        gate.change ([&] { changed = true; });
        closedCleanly = gate.close();
    }));
    EXPECT_TRUE (changed);
    EXPECT_FALSE (closedCleanly) << "the call was still in progress";
    EXPECT_FALSE (gate.call ([] {}));
    EXPECT_TRUE (gate.close()) << "no call in progress any more";
}

// As a host that answers a call of ours on its UI thread by taking the
// plug-in down, or by giving it another handler, while the plug-in's message
// thread is telling it something: the owner closes or changes the gate from
// inside its own call while another thread's call is in progress. It must
// wait for that call, and only for it (it waited for ever when that call
// ended while it waited).
struct InsideOwnCall
{
    const char* name;
    // The owner's operation; true when the guarded thing may go at once
    // (close()'s answer).
    std::function<bool (CallGate&)> operation;
};

const InsideOwnCall insideOwnCall[] = {
    { "close", [] (CallGate& gate) { return gate.close(); } },
    { "change",
      [] (CallGate& gate) {
          gate.change ([] {});
          return false;
      } },
};

TEST (CallGate, TheOwnerInsideItsOwnCallWaitsForTheOtherThreadsCallsOnly)
{
    for (const auto& c : insideOwnCall)
        test_support::endsWithin (std::chrono::seconds (60), c.name, [&] {
            for (int round = 0; round < 50; ++round)
            {
                CallGate gate;
                gate.openGate();
                std::atomic<bool> otherInside { false }, otherEnded { false };
                // The other call ends once the owner has begun (the gate is
                // no longer open), while the owner waits for it.
                std::thread other ([&] {
                    gate.call ([&] {
                        otherInside = true;
                        while (gate.isOpen())
                            std::this_thread::yield();
                        otherEnded = true;
                    });
                });
                bool mayGo = true, sawOtherEnded = false;
                EXPECT_TRUE (gate.call ([&] {
                    while (! otherInside.load())
                        std::this_thread::yield();
                    mayGo = c.operation (gate);
                    sawOtherEnded = otherEnded.load();
                })) << c.name;
                other.join();
                EXPECT_FALSE (mayGo) << c.name << ": its own call was still in progress";
                EXPECT_TRUE (sawOtherEnded) << c.name << " returned before the other thread's call ended";
            }
        });
}

} // namespace
