// A host that prepares or resets the processor on one thread while a block
// runs on another. Both plug-in wrappers hold the processor's callback lock
// around each block; a VST3 host's setActive and setProcessing (prepareToPlay,
// reset) come on whatever thread it chooses. The processor must not touch
// what the running block uses: the call waits for the block (for the lock),
// and a block sees one DSP host, started at the current values, from its
// start to its end.
//
// The block in progress is this test's thread holding the lock, as a
// wrapper does, and running a block inside it; the host's call runs on a
// thread of its own. Whether that call waited for the lock is read from the
// kernel: the thread sleeps in a futex wait on the lock's own word.

#include "tests/plugin/processor/ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace test_QWKAudioProcessorHostThreads
{

using juce::QWKAudioProcessor;
using processor_test::ProcessorRig;

// Whether the thread sleeps in futex(2) on the word at `address`.
bool waitsOn (long tid, const void* address)
{
    std::ifstream file ("/proc/self/task/" + std::to_string (tid) + "/syscall");
    long number = -1;
    std::string word;
    if (! (file >> number >> word) || number != SYS_futex) return false;
    return std::stoull (word, nullptr, 16) == (std::uintptr_t) address;
}

enum class Outcome
{
    returnedDuringTheBlock,
    waitedForTheBlock,
};

// Holds the processor's callback lock as a wrapper does around a block,
// runs `call` on another thread until it has either returned or waits for
// the lock, then runs `block` (still holding the lock) and lets go.
Outcome whileABlockRuns (QWKAudioProcessor& p, const std::function<void()>& call, const std::function<void()>& block)
{
    Outcome outcome;
    std::atomic<long> tid { 0 };
    std::atomic<bool> returned { false };
    std::thread host;
    {
        const juce::ScopedLock aBlock (p.getCallbackLock());
        host = std::thread ([&] {
            tid = (long) ::syscall (SYS_gettid);
            call();
            returned = true;
        });
        while (tid.load() == 0 || (! returned.load() && ! waitsOn (tid.load(), &p.getCallbackLock())))
            std::this_thread::yield();
        outcome = returned.load() ? Outcome::returnedDuringTheBlock : Outcome::waitedForTheBlock;
        block();
    }
    host.join();
    return outcome;
}

struct Block
{
    juce::AudioBuffer<float> buffer { 4, 512 };
    juce::MidiBuffer midi;
    void run (QWKAudioProcessor& p)
    {
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.01f * (float) i + (float) c));
        p.processBlock (buffer, midi);
    }
};

struct HostCall
{
    const char* what;
    std::function<void (ProcessorRig&)> call;
};

const HostCall hostCalls[] = {
    { "reset (setProcessing false)", [] (ProcessorRig& r) { r.p().reset(); } },
    { "prepareToPlay, same configuration", [] (ProcessorRig& r) { r.prepare (48000.0, 512); } },
    { "prepareToPlay, another rate", [] (ProcessorRig& r) { r.prepare (96000.0, 512); } },
    { "prepareToPlay, another block size", [] (ProcessorRig& r) { r.prepare (48000.0, 1024); } },
};

TEST (HostThreads, APreparationOrResetWaitsForTheBlockInProgress)
{
    for (const auto& hostCall : hostCalls)
    {
        SCOPED_TRACE (hostCall.what);
        ProcessorRig rig;
        auto& p = rig.p();
        rig.prepare (48000.0, 512);
        Block b;
        b.run (p);

        const auto* hostBefore = p.dspHost.get();
        const MRVPublicDSP* hostAfterBlock = nullptr;
        const auto outcome = whileABlockRuns (
            p, [&] { hostCall.call (rig); },
            [&] {
                b.run (p);
                hostAfterBlock = p.dspHost.get();
            });
        EXPECT_EQ (outcome, Outcome::waitedForTheBlock);
        EXPECT_EQ (hostAfterBlock, hostBefore) << "the block ran the host it started with";

        // The block after the call runs what the call prepared.
        b.run (p);
        EXPECT_EQ (p.dspHost->getSampleRate(), p.getSampleRate());
    }
}

} // namespace test_QWKAudioProcessorHostThreads
