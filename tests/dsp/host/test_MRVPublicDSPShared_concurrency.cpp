#include "dsp/host/MRVPublicDSP.h"
#include "tests/dsp/host/HostRig.h"
#include "tests/dsp/host/HostTestProducts.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace test_MRVPublicDSPShared_concurrency
{

using namespace host_test;

namespace
{

const auto& P = kCompressorHostParameters;

// A reference taken before an HQ swap keeps the swapped-out DSP alive; when
// the audio thread lets go of it last, the DSP still dies on the work
// thread, which waited for the reference.
TEST (PublicDSPShared, AReferenceOutlivesTheSwapAndTheDSPDiesOnTheWorkThread)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({ 12, 30 }, probe));
    // The first HQ value confirms the host-rate DSP; the waiting one goes.
    host->setParameter (P.hq, 0.0f, false);
    ASSERT_TRUE (processUntilIdle (*host));
    ASSERT_EQ (1, probe->built.load() - probe->destroyed.load());

    std::shared_ptr<MRVAbstractDSP> held;
    EXPECT_EQ (0u, test_support::allocationsDuring ([&] { held = host->shareActiveDSP(); }));
    ASSERT_EQ (&host->getActiveDSP(), held.get());
    const int destroyedBefore = probe->destroyed.load();

    host->setParameter (P.hq, 1.0f, false);
    // Blocks until the swap, each followed by the work thread's part as long
    // as the held DSP is still active; once it is swapped out, the clean-up
    // waits for the reference held here, so the test does not wait for it.
    const std::vector<float> silence (64, 0.0f);
    for (int block = 0; block < 10000 && ! host->isHQActive(); ++block)
    {
        render (*host, silence, 64);
        if (! host->isHQActive()) host->waitForWorkThread();
    }
    ASSERT_TRUE (host->isHQActive());
    EXPECT_NE (held.get(), &host->getActiveDSP());
    // New references go to the new DSP; the old one is still alive.
    EXPECT_EQ (&host->getActiveDSP(), host->shareActiveDSP().get());
    EXPECT_FALSE (held->isOversampled());
    EXPECT_EQ (destroyedBefore, probe->destroyed.load());
    // The work thread waits for the reference, so the switch is not over.
    EXPECT_TRUE (host->isSwitching());

    held.reset();
    ASSERT_TRUE (processUntilIdle (*host));
    EXPECT_EQ (destroyedBefore + 1, probe->destroyed.load());
    const auto threads = probe->destructionThreads();
    ASSERT_FALSE (threads.empty());
    EXPECT_NE (std::this_thread::get_id(), threads.back());
}

// Another thread takes and drops references without pause while the audio
// thread toggles HQ Mode; the ThreadSanitizer build checks the hand-over.
// Each reference is a complete DSP, taking one allocates nothing, and no DSP
// dies on the audio thread or on the borrowing thread.
TEST (PublicDSPShared, ReferencesTakenDuringSwapsStayValid)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({ 12, 30 }, probe));

    std::atomic<bool> done { false };
    std::atomic<unsigned> borrowed { 0 };
    std::atomic<std::thread::id> borrowerId;
    std::atomic<std::size_t> borrowerAllocations { 0 };
    std::thread borrower ([&] {
        borrowerId = std::this_thread::get_id();
        do
        {
            std::size_t before = test_support::allocationsOnThisThread();
            auto dsp = host->shareActiveDSP();
            borrowerAllocations += test_support::allocationsOnThisThread() - before;
            ASSERT_NE (nullptr, dsp);
            EXPECT_GT (dsp->getBlockSize(), 0u);
            ++borrowed;
        } while (! done.load());
    });
    // The swaps start only once the borrower is taking references, so the
    // two overlap however the threads are scheduled.
    while (borrowed.load() == 0)
        std::this_thread::yield();

    MRVAudioBuffer<float> in (2, 64), out (2, 64), sidechain (1, 64);
    bool hq = false;
    for (int b = 0; b < 600; ++b)
    {
        if (b % 17 == 0)
        {
            hq = ! hq;
            host->setParameter (P.hq, hq ? 1.0f : 0.0f, false);
        }
        host->processBlock (in, out, sidechain, 64, false);
    }
    ASSERT_TRUE (processUntil (*host, [&] { return ! host->isSwitching() && host->isHQActive() == hq; }));
    done = true;
    borrower.join();

    EXPECT_EQ (0u, borrowerAllocations.load());
    EXPECT_EQ (1, probe->built.load() - probe->destroyed.load());
    for (const auto& id : probe->destructionThreads())
    {
        EXPECT_NE (std::this_thread::get_id(), id);
        EXPECT_NE (borrowerId.load(), id);
    }
}

} // namespace

} // namespace test_MRVPublicDSPShared_concurrency
