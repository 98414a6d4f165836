// The soft-clip product's DSP run by the DSP host: latency, silence, the
// link parameters by layout and HQ Mode switching.

#include "products/0067/dsp/MRV0067HostedProduct.h"
#include "tests/dsp/host/HostRig.h"
#include "tests/products/0067/dsp/SoftClipRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace softclip_rig;

namespace
{

// The soft clipper's DSP host as the plug-in prepares it.
std::unique_ptr<MRVPublicDSP> preparedHost (const host_test::HostConfig& c)
{
    return host_test::makePreparedHost (mrv0067HostedProduct(), c);
}

struct LatencyCase
{
    double rate;
    bool hq;
};

class HostedLatency : public ::testing::TestWithParam<LatencyCase>
{};

// Mix 0 and the limiter off make the section a pure delay: an impulse comes
// out exactly at the reported latency, bit for bit at the host rate and as
// the converters' band-limited pulse, peaking there, in HQ Mode.
TEST_P (HostedLatency, AnImpulseComesOutAtTheReportedLatency)
{
    const LatencyCase& k = GetParam();
    auto host = preparedHost ({ .blockSize = 512, .sampleRate = k.rate, .hq = k.hq });
    host->setParameter (P::kSoftClipMix, 0.0f, false);
    host->setParameter (P::kLimiterOnOff, 0.0f, false);
    EXPECT_EQ (k.hq, host->isHQActive());

    const unsigned latency = host->getReportedLatency();
    const auto& dsp = static_cast<const MRV0067DSP&> (host->getActiveDSP());
    if (k.hq)
        EXPECT_EQ ((unsigned) (dsp.getLatencySamples() / 2 + host->getHQExtraLatency()), latency);
    else
        EXPECT_EQ (dsp.getLatencySamples(), latency);

    const std::size_t at = 4000;
    std::vector<double> x (at + latency + 2000, 0.0);
    x[at] = 0.5;
    const auto y = host_test::render (*host, x, 512);
    for (const auto& channel : y)
    {
        std::size_t loudest = 0;
        for (std::size_t i = 0; i < channel.size(); ++i)
            if (std::fabs (channel[i]) > std::fabs (channel[loudest])) loudest = i;
        EXPECT_EQ (at + latency, loudest);
        if (k.hq)
        {
            // The converters' pulse is centred there: its neighbours match.
            EXPECT_GT (channel[loudest], 0.4);
            EXPECT_NEAR (channel[loudest - 1], channel[loudest + 1], 0.05 * channel[loudest]);
        }
        else
        {
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_EQ (i == at + latency ? 0.5 : 0.0, channel[i]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndHQ, HostedLatency,
                          ::testing::Values (LatencyCase { 44100, false }, LatencyCase { 48000, false },
                                             LatencyCase { 96000, false }, LatencyCase { 44100, true },
                                             LatencyCase { 48000, true }, LatencyCase { 96000, true }));

TEST (Hosted, SilenceGivesExactSilence)
{
    for (const bool hq : { false, true })
    {
        auto host = preparedHost ({ .blockSize = 512, .sampleRate = 48000, .hq = hq });
        host->setParameter (P::kSoftClipDrive, 200.0f, false);
        host->setParameter (P::kSoftClipMode, 1.0f, false);
        const auto y = host_test::render (*host, std::vector<double> (48000, 0.0), 512);
        for (const auto& channel : y)
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_EQ (0.0, channel[i]) << (hq ? "HQ " : "") << i;
    }
}

// Differing input and output counts: the DSP works on the larger count, a
// mono input feeds every channel (so both outputs of mono-in, stereo-out
// are the same), a wider input gives its first channels.
TEST (Hosted, DifferingChannelCountsFollowTheChannelRule)
{
    struct Row
    {
        unsigned inputs, outputs;
        bool hq;
    };
    for (const Row r : { Row { 1, 2, false }, Row { 2, 1, false }, Row { 6, 2, false }, Row { 2, 6, false },
                         Row { 1, 2, true }, Row { 2, 1, true }, Row { 6, 2, true } })
    {
        SCOPED_TRACE (std::to_string (r.inputs) + " in, " + std::to_string (r.outputs) + " out" + (r.hq ? ", HQ" : ""));
        auto host = preparedHost (
            { .blockSize = 512, .sampleRate = 48000, .inputs = r.inputs, .outputs = r.outputs, .hq = r.hq });
        host->setParameter (P::kSoftClipInput, 12.0f, false);
        const auto y = host_test::render (*host, noise (0.8, 24000, 4), 512);
        ASSERT_EQ (r.outputs, y.size());
        double energy = 0.0;
        for (const auto& channel : y)
            for (const double v : channel)
            {
                ASSERT_TRUE (std::isfinite (v));
                ASSERT_LE (std::fabs (v), MRV0067DSP::kHostClipLevel + 1e-7);
                energy += v * v;
            }
        EXPECT_GT (energy, 100.0);
        if (r.inputs == 1)
        {
            for (unsigned c = 1; c < r.outputs; ++c)
                EXPECT_EQ (y[0], y[c]);
        }
    }
}

// The host passes the link parameters only where the layout has a use for
// them; the others reach the DSP as 0.
TEST (Hosted, LinkParametersAreGatedByTheChannelCounts)
{
    struct Row
    {
        unsigned inputs, outputs;
        bool link, side, lfe, centre;
    };
    const Row rows[] = {
        { 1, 1, false, false, false, false }, { 2, 2, true, true, false, false }, { 1, 2, true, false, false, false },
        { 3, 3, true, false, false, true },   { 6, 6, true, false, true, true },  { 7, 7, true, false, true, true },
        { 9, 9, true, false, false, true },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE (std::to_string (r.inputs) + " in, " + std::to_string (r.outputs) + " out");
        auto host = preparedHost ({ .blockSize = 64, .sampleRate = 48000, .inputs = r.inputs, .outputs = r.outputs });
        const std::pair<unsigned, float> sent[] = { { P::kLimiterLink, 2 },       { P::kLinkSideGain, -6 },
                                                    { P::kLfeLinkAmount, 50 },    { P::kLfeLinkTrim, -3 },
                                                    { P::kCenterLinkAmount, 30 }, { P::kCenterLinkTrim, 4 } };
        const bool passes[] = { r.link, r.side, r.lfe, r.lfe, r.centre, r.centre };
        for (unsigned k = 0; k < 6; ++k)
        {
            host->setParameter (sent[k].first, sent[k].second, false);
            EXPECT_EQ (passes[k] ? sent[k].second : 0.0f, host->getActiveDSP().getParameterState (sent[k].first).value)
                << sent[k].first;
        }
    }
}

// An HQ Mode change that arrives while a switch runs is served once it
// ends: the host always settles where the parameter is.
TEST (Hosted, HQChangesDuringASwitchSettleOnTheLastValue)
{
    struct Row
    {
        bool hq;                   // at the start
        std::vector<float> during; // values sent while the first switch runs
    };
    const Row rows[] = {
        { false, { 0 } }, { false, { 0, 1 } }, { false, { 0, 1, 0 } }, { true, { 1 } }, { true, { 1, 0 } },
    };
    for (const Row& r : rows)
    {
        auto host = preparedHost ({ .blockSize = 64, .sampleRate = 44100, .hq = r.hq });
        host_test::render (*host, std::vector<double> (256, 0.1), 64); // running
        host->setParameter (P::kHQMode, r.hq ? 0.0f : 1.0f, false);
        host_test::render (*host, std::vector<double> (64, 0.1), 64);
        ASSERT_TRUE (host->isSwitching());
        for (const float v : r.during)
            host->setParameter (P::kHQMode, v, false);
        const bool last = r.during.back() == 1.0f;
        ASSERT_TRUE (
            host_test::processUntil (*host, [&] { return ! host->isSwitching() && host->isHQActive() == last; }));
        // And stays there.
        host_test::render (*host, std::vector<double> (4096, 0.1), 64);
        EXPECT_FALSE (host->isSwitching());
        EXPECT_EQ (last, host->isHQActive());
        EXPECT_EQ (last, host->getActiveDSP().isOversampled());
        EXPECT_EQ (last ? 1.0f : 0.0f, host->getActiveDSP().getParameterState (P::kHQMode).value);
    }
}

} // namespace
