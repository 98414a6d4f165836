#include "dsp/host/MRVPublicDSP.h"
#include "tests/dsp/host/HostRig.h"
#include "tests/dsp/host/HostTestProducts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace host_test;

namespace
{

const auto& P = kCompressorHostParameters;

// HQ Mode toggled faster than a switch completes, while another thread reads
// the latency state: the DSP ends up following the parameter, only the active
// DSP is left, and every DSP swapped out died on the work thread.
TEST (PublicDSPConcurrency, TogglingHQWhileProcessingStaysConsistent)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({ 12, 30 }, probe), { .sidechains = 2 });

    std::atomic<bool> done { false };
    std::atomic<unsigned> reads { 0 };
    std::thread reader ([&] {
        unsigned sink = 0;
        while (! done.load())
        {
            sink += host->getReportedLatency() + (host->isSwitching() ? 1u : 0u) + (host->isHQActive() ? 1u : 0u);
            reads.fetch_add (1);
            std::this_thread::yield();
        }
        EXPECT_GT (sink, 0u);
    });
    // On a loaded machine the reader may not be scheduled before the blocks
    // below are done; wait for its first read so it really overlaps them.
    while (reads.load() == 0)
        std::this_thread::yield();

    MRVAudioBuffer<float> in (2, 64), out (2, 64), sidechain (2, 64);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 64; ++i)
            in.getChannel (c)[i] = sidechain.getChannel (c)[i] = 0.25f * (float) std::sin (0.05 * i);

    bool hq = false;
    for (int b = 0; b < 1200; ++b)
    {
        if (b % 23 == 0)
        {
            hq = ! hq;
            host->setParameter (P.hq, hq ? 1.0f : 0.0f, false);
        }
        host->processBlock (in, out, sidechain, 64, b % 3 != 0);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (out.getChannel (c)[i]));
    }
    ASSERT_TRUE (processUntil (*host, [&] { return ! host->isSwitching() && host->isHQActive() == hq; }));
    done = true;
    reader.join();

    EXPECT_EQ (hq, host->getActiveDSP().isOversampled());
    EXPECT_EQ (1, probe->built.load() - probe->destroyed.load());
    // The host-rate DSP built with the host was swapped out by the first
    // switch (to the waiting oversampled DSP); all of them went on the work
    // thread, none on this (the audio) thread.
    const auto threads = probe->destructionThreads();
    EXPECT_GE (threads.size(), 3u);
    for (const auto& id : threads)
        EXPECT_NE (std::this_thread::get_id(), id);
}

// reset() waits for a build in progress and completes the swap; the reported
// latency turns to the new DSP's as soon as it is built, before the swap.
TEST (PublicDSPConcurrency, ResetWaitsForABuildAndCompletesTheSwap)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({ 12, 30 }, probe));
    // The first HQ value drops the DSP waiting since construction, so the next
    // change has to build one.
    render (*host, std::vector<float> (128, 0.0f), 64, [&] (std::size_t) { host->setParameter (P.hq, 0.0f, false); });
    ASSERT_TRUE (processUntilIdle (*host));

    probe->buildMilliseconds = 40;
    // A block first, so the host is running and the change goes to the work thread.
    render (*host, std::vector<float> (128, 0.0f), 64, [&] (std::size_t offset) {
        if (offset == 64) host->setParameter (P.hq, 1.0f, false);
    });
    EXPECT_TRUE (host->isSwitching());
    host->reset();
    EXPECT_TRUE (host->isHQActive());
    EXPECT_EQ (15u + 130u, host->getLatency());

    ASSERT_TRUE (processUntilIdle (*host));
    probe->buildMilliseconds = 0;
    render (*host, std::vector<float> (128, 0.0f), 64, [&] (std::size_t offset) {
        if (offset == 64) host->setParameter (P.hq, 0.0f, false);
    });
    // No block is processed meanwhile, so the swap waits.
    host->waitForWorkThread();
    ASSERT_TRUE (host->isUpcomingReady());
    EXPECT_TRUE (host->isHQActive());
    EXPECT_EQ (12u, host->getReportedLatency());
    EXPECT_EQ (15u + 130u, host->getLatency());
    ASSERT_TRUE (processUntilIdle (*host));
    EXPECT_FALSE (host->isHQActive());
}

} // namespace
