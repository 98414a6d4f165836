#include "products/0066/dsp/MRV0066HostedProduct.h"

#include "dsp/host/MRVPublicDSP.h"
#include "products/0066/dsp/MRV0066DSP.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "tests/dsp/host/HostRig.h"
#include "tests/support/LockCounter.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace test_MRV0066DSPHost
{

namespace
{

using namespace MRV0066Param;
using host_test::HostConfig;
using host_test::makeHost;
using host_test::render;

// The host takes the value first and the flag after it; the other order
// converts silently between float and bool and must not compile.
template <typename H, typename V>
concept flagFirstCall = requires (H& h, V v)
{
    h.setParameter (0u, false, v);
};
template <typename H, typename V>
concept valueFirstCall = requires (H& h, V v)
{
    h.setParameter (0u, v, false);
};
static_assert (! flagFirstCall<MRVPublicDSP, float> && ! flagFirstCall<MRVPublicDSP, double>);
static_assert (valueFirstCall<MRVPublicDSP, float> && valueFirstCall<MRVPublicDSP, double>);

std::size_t argmaxAbs (const std::vector<float>& y)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < y.size(); ++i)
        if (std::abs (y[i]) > std::abs (y[best])) best = i;
    return best;
}

// Every stage out of the signal's way: the compressor and the soft-clip
// section off (each then passes its input delayed by its latency), so the
// host-rate brickwall is off too.
void makeTransparent (MRVPublicDSP& host)
{
    host.setParameter (kCompressionOnOff, 0.0f, false);
    host.setParameter (kSoftClipOnOff, 0.0f, false);
}

struct TransparencyCase
{
    double rate;
    bool hq;
};

class HostedProduct0066 : public ::testing::TestWithParam<TransparencyCase>
{};

// The whole plug-in chain as the processor runs it, every stage
// transparent: an impulse comes out exactly the reported latency later, in
// every channel; unchanged at the host rate, in HQ Mode as the host's 2×
// converters pass it.
TEST_P (HostedProduct0066, AnImpulseComesOutAtTheReportedLatency)
{
    const auto& c = GetParam();
    auto host = makeHost (mrv0066HostedProduct(), { .blockSize = 256, .sampleRate = c.rate, .hq = c.hq });
    host->setChannelTypes ({ 1, 2 });
    makeTransparent (*host);
    ASSERT_EQ (c.hq, host->isHQActive());

    const auto& dsp = host->getActiveDSP();
    const unsigned dspLatency = dsp.getLatencySamples();
    const unsigned latency = host->getReportedLatency();
    if (c.hq)
        EXPECT_EQ (dspLatency / 2 + (unsigned) host->getHQExtraLatency(), latency);
    else
        EXPECT_EQ (dspLatency, latency);

    constexpr std::size_t at = 1500;
    std::vector<float> x (8192, 0.0f);
    x[at] = 1.0f;
    const auto y = render (*host, x, 256);
    for (const auto& channel : y)
    {
        EXPECT_EQ (at + latency, argmaxAbs (channel));
        if (c.hq)
        {
            // The converters are linear-phase low-passes: the impulse comes
            // out band-limited, symmetric about its centre, with unit gain
            // at DC. Symmetry about the reported latency shows it is the
            // whole delay, not half a sample off.
            const std::size_t centre = at + latency;
            for (std::size_t k = 1; k <= 64; ++k)
                ASSERT_NEAR (channel[centre - k], channel[centre + k], 1e-5f) << k;
            double dc = 0.0;
            for (const float v : channel)
                dc += v;
            EXPECT_NEAR (1.0, dc, 1e-3);
        }
        else
        {
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_EQ (i == at + latency ? 1.0f : 0.0f, channel[i]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndModes, HostedProduct0066,
                          ::testing::Values (TransparencyCase { 44100, false }, TransparencyCase { 48000, false },
                                             TransparencyCase { 96000, false }, TransparencyCase { 44100, true },
                                             TransparencyCase { 48000, true }, TransparencyCase { 96000, true },
                                             TransparencyCase { 88200, false }, TransparencyCase { 88200, true },
                                             TransparencyCase { 192000, false }, TransparencyCase { 192000, true }));

// An HQ Mode change while running builds the oversampled product DSP on the
// host's work thread, announces its latency and swaps it in; the impulse
// then comes out at the new latency.
TEST (HostedProduct0066Switch, HQModeRebuildsTheProductAndMovesTheLatency)
{
    auto host = makeHost (mrv0066HostedProduct(), { .blockSize = 256, .sampleRate = 48000 });
    host->setChannelTypes ({ 1, 2 });
    makeTransparent (*host);
    host->setParameter (kHQMode, 0.0f, false);
    render (*host, std::vector<float> (2048, 0.0f), 256);
    ASSERT_TRUE (host_test::processUntilIdle (*host));
    const unsigned before = host->getReportedLatency();

    host->setParameter (kHQMode, 1.0f, false);
    ASSERT_TRUE (host_test::processUntil (*host, [&] { return host->isHQActive() && ! host->isSwitching(); }));
    const unsigned after = host->getReportedLatency();
    EXPECT_GT (after, before);
    const auto& dsp = host->getActiveDSP();
    EXPECT_TRUE (dsp.isOversampled());
    EXPECT_EQ ((std::vector<int> { 1, 2 }), dsp.getChannelTypes());
    // The switch handed every parameter value over.
    EXPECT_EQ (0.0f, dsp.getParameterState (kCompressionOnOff).value);

    // Let the switch's fade-in finish, then measure.
    render (*host, std::vector<float> (48000 / 2, 0.0f), 256);
    constexpr std::size_t at = 700;
    std::vector<float> x (4096, 0.0f);
    x[at] = 1.0f;
    const auto y = render (*host, x, 256);
    EXPECT_EQ (at + after, argmaxAbs (y[0]));
}

class SteadyProduct0066 : public ::testing::TestWithParam<bool>
{};

// The real product through the host, every parameter moving from block to
// block (HQ Mode held), with an editor subscribed: the audio thread neither
// allocates nor locks.
TEST_P (SteadyProduct0066, BlocksNeitherAllocateNorLock)
{
    const bool hq = GetParam();
    auto host = makeHost (mrv0066HostedProduct(), { .blockSize = 512, .sampleRate = 48000, .sidechains = 2, .hq = hq });
    host->setChannelTypes ({ 1, 2 });
    host->setParameter (kHQMode, hq ? 1.0f : 0.0f, false);

    MRVAudioBuffer<float> in (2, 512), out (2, 512), sidechain (2, 512);
    std::mt19937 rng (5);
    std::normal_distribution<float> d (0.0f, 0.3f);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 512; ++i)
            in.getChannel (c)[i] = sidechain.getChannel (c)[i] = d (rng);
    ASSERT_TRUE (host_test::processUntil (*host, [&] { return ! host->isSwitching(); }));

    auto& registry = *host->getActiveDSP().getMeterMessaging();
    registry.subscribe<SharedMeterTypes::DataPoint<float>> (0, [] (const MeterData&) {});
    registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
        6, [] (const MeterData&) {}, 2u, 1024u);
    registry.resume();

    // Two values per parameter, each inside its range: the default and one
    // drawn at random.
    const auto& table = MRV0066::parameterShortInfos;
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    std::vector<float> drawn (MRV0066DSP::kParameterCount);
    for (unsigned p = 0; p < MRV0066DSP::kParameterCount; ++p)
        drawn[p] = table[p].minValue + u (rng) * (table[p].maxValue - table[p].minValue);
    auto blocks = [&] {
        for (int b = 0; b < 24; ++b)
        {
            for (unsigned p = 0; p < MRV0066DSP::kParameterCount; ++p)
                if (p != kHQMode) host->setParameter (p, b % 2 == 0 ? drawn[p] : table[p].defaultValue, false);
            host->processBlock (in, out, sidechain, b % 3 == 0 ? 100u : 512u, b % 5 != 0);
        }
    };
    // Once with an editor taking the meters between blocks (its delivery
    // pass locks on purpose: it runs on the render thread), then counted.
    for (int round = 0; round < 3; ++round)
    {
        blocks();
        registry.deliverToSubscribers();
    }
    EXPECT_EQ (0u, test_support::allocationsDuring (blocks));
    EXPECT_EQ (0u, test_support::locksDuring (blocks));
}

INSTANTIATE_TEST_SUITE_P (HQ, SteadyProduct0066, ::testing::Bool());

} // namespace

} // namespace test_MRV0066DSPHost
