#include "dsp/softclip/MRVHostMeterManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{

// The audio thread publishes 1, 2, 3, … while another thread reads: every
// value read is one that was published, whole. (A read may come back empty
// when it falls between two publications back to back, as the audio thread
// never makes them: it publishes at most once a block.)
TEST (MRVHostMeterManagerConcurrency, ReadersSeeOnlyPublishedValues)
{
    const MRVAudioSetup setup { 64, 48000.0, std::make_shared<MRVResetter>(), 2 };
    MRVSoftClip::HostMeterManager manager (setup);
    constexpr int count = 200000;
    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 };

    std::thread reader ([&] {
        while (! done.load())
        {
            const auto v = manager.readSuggestedMakeup();
            if (! v.has_value()) continue;
            if (! (*v >= 1.0f && *v <= (float) count && std::floor (*v) == *v)) ++bad;
        }
    });
    for (int i = 1; i <= count; ++i)
        manager.publishSuggestedMakeup ((float) i);
    done = true;
    reader.join();
    EXPECT_EQ (0, bad.load());
    EXPECT_EQ ((float) count, manager.readSuggestedMakeup());
}

} // namespace
