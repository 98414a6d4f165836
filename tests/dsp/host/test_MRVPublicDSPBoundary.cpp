// What a caller of the DSP host can hand it that the plug-in never does: an
// index past the parameters, a value or an input sample that is not a
// number or infinite, a sample rate the DSP cannot run at, and an HQ Mode
// change while the clean-up of the previous one still runs.

#include "dsp/host/MRVPublicDSP.h"
#include "tests/dsp/host/HostRig.h"
#include "tests/dsp/host/HostTestProducts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace test_MRVPublicDSPBoundary
{

using namespace host_test;

namespace
{

const auto& P = kCompressorHostParameters;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// The converter pair of HQ Mode at 44.1 kHz delays by 65 + 65 host samples.
constexpr unsigned kConverterLatency44k = 130;

struct SwapCount : QWKSignals::Trackable
{
    void swapped() { ++n; }
    int n = 0;
};

bool sameStates (const std::vector<MRVParameterState>& a, const std::vector<MRVParameterState>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].value != b[i].value || a[i].previous != b[i].previous || a[i].changed != b[i].changed
            || a[i].rose != b[i].rose || a[i].fell != b[i].fell)
            return false;
    return true;
}

// ---- setParameter ---------------------------------------------------------------

// Refused at the boundary: nothing is written (under the address sanitizer
// an index past the table would be a write past the parameter states), no
// switch starts, and the next valid value is taken as usual.
TEST (HostBoundary, AnIndexPastTheTableOrAValueThatIsNotFiniteWritesNothing)
{
    const struct
    {
        unsigned index;
        float value;
    } rows[] = {
        { kParameterCount, 1.0f }, { kParameterCount + 1, 0.0f }, { 1000, 0.5f }, { 0xFFFFFFFFu, 1.0f },
        { 3, nan },                { 3, inf },                    { 3, -inf },    { P.hq, nan },
        { P.hq, inf },             { P.power, nan },              { P.inputGain, -inf },
    };
    for (const bool mapper : { false, true })
    {
        auto host = makeHost (delayProduct());
        const auto before = host->getActiveDSP().getParameterStates();
        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message() << "index " << row.index << " value " << row.value << " mapper " << mapper);
            EXPECT_FALSE (host->setParameter (row.index, row.value, mapper));
            EXPECT_TRUE (sameStates (before, host->getActiveDSP().getParameterStates()));
            EXPECT_FALSE (host->isSwitching());
            EXPECT_FALSE (host->isHQActive());
        }
        EXPECT_TRUE (host->setParameter (3, 0.25f, false));
        EXPECT_EQ (0.25f, host->getActiveDSP().getParameterState (3).value);
        EXPECT_TRUE (host->getActiveDSP().getParameterState (3).changed);
    }
}

// ---- Sample rates ------------------------------------------------------------------

// A rate outside what the host runs at is refused before anything is built,
// with the reason; the limits themselves run.
TEST (HostRates, ARateTheDSPCannotRunIsRefusedBeforeAnythingIsBuilt)
{
    const double refused[] = { 1234.5678,
                               7999.0,
                               7999.999,
                               0.0,
                               -48000.0,
                               MRVPublicDSP::kMaxSampleRate + 1.0,
                               1.0e9,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity() };
    for (const double rate : refused)
    {
        SCOPED_TRACE (rate);
        auto probe = std::make_shared<Probe>();
        EXPECT_FALSE (MRVPublicDSP::isSampleRateSupported (rate));
        EXPECT_THROW (makeHost (delayProduct ({}, probe), { .sampleRate = rate }), std::invalid_argument);
        EXPECT_EQ (0, probe->built.load());
    }
    for (const double rate : { MRVPublicDSP::kMinSampleRate, 44100.0, MRVPublicDSP::kMaxSampleRate })
        for (const bool hq : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << (hq ? " HQ" : ""));
            EXPECT_TRUE (MRVPublicDSP::isSampleRateSupported (rate));
            auto host = makeHost (delayProduct(), { .sampleRate = rate, .hq = hq });
            const auto y = render (*host, std::vector<float> (256, 0.5f), 64)[0];
            EXPECT_EQ (hq, host->isHQActive());
            for (const float v : y)
                ASSERT_TRUE (std::isfinite (v));
        }
}

// ---- Input that is not finite ----------------------------------------------------

// A sample that is not a number or infinite counts as 0 from the host's first
// step on, on the main input and the sidechain: the output (processed and,
// power off, dry) is bit for bit that of a 0 there, HQ Mode or not, and the
// product never sees the sample.
TEST (HostInput, SamplesThatAreNotFiniteCountAsZeroOnEveryInput)
{
    const float bad[] = { nan, inf, -inf };
    for (const bool hq : { false, true })
        for (const bool power : { true, false })
            for (const float value : bad)
            {
                SCOPED_TRACE (testing::Message() << (hq ? "HQ " : "") << (power ? "power on " : "power off ") << value);
                std::vector<std::vector<float>> outputs;
                std::vector<float> sidechainPeaks;
                for (const bool corrupt : { true, false })
                {
                    auto host = makeHost (delayProduct ({ 3, 8 }), { .sidechains = 2, .hq = hq });
                    host->setParameter (P.power, power ? 1.0f : 0.0f, false);
                    host->reset();
                    MRVAudioBuffer<float> in (2, 64), out (2, 64), sidechain (2, 64);
                    std::vector<float> y;
                    float sidechainPeak = 0.0f;
                    for (int block = 0; block < 40; ++block)
                    {
                        for (unsigned c = 0; c < 2; ++c)
                            for (unsigned i = 0; i < 64; ++i)
                            {
                                const float x = 0.5f * std::sin (0.05f * (float) (64 * block + (int) i) + (float) c);
                                in.getChannel (c)[i] = x;
                                sidechain.getChannel (c)[i] = -x;
                            }
                        if (block == 5)
                        {
                            in.getChannel (0)[17] = corrupt ? value : 0.0f;
                            sidechain.getChannel (1)[40] = corrupt ? value : 0.0f;
                        }
                        if (block == 9)
                            for (unsigned i = 0; i < 64; ++i)
                                in.getChannel (1)[i] = sidechain.getChannel (0)[i] = corrupt ? value : 0.0f;
                        host->processBlock (in, out, sidechain, 64, true);
                        sidechainPeak = std::max (sidechainPeak, activeProduct (host->getActiveDSP()).sidechainPeak);
                        for (unsigned c = 0; c < 2; ++c)
                            y.insert (y.end(), out.getChannel (c), out.getChannel (c) + 64);
                    }
                    outputs.push_back (y);
                    sidechainPeaks.push_back (sidechainPeak);
                }
                ASSERT_EQ (outputs[0].size(), outputs[1].size());
                for (std::size_t i = 0; i < outputs[0].size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (outputs[0][i])) << i;
                    ASSERT_EQ (outputs[1][i], outputs[0][i]) << i;
                }
                EXPECT_TRUE (std::isfinite (sidechainPeaks[0]));
                EXPECT_EQ (sidechainPeaks[1], sidechainPeaks[0]);
            }
}

// ---- Changes while not running ---------------------------------------------------------

// An offline renderer's order: HQ Mode first confirmed off (the DSP that
// waited for HQ is released on the work thread, here slowly), then set on
// while that clean-up runs, then a reset. Before the first block changes
// take effect at once: HQ runs from the first sample, its latency is the
// one reported before that block, and no switch (no fade) follows.
TEST (PublicDSP, AnHQChangeDuringTheCleanUpOfAnotherTakesEffectAtOnceBeforeTheFirstBlock)
{
    auto probe = std::make_shared<Probe>();
    probe->destroyMilliseconds = 30;
    auto host = makeHost (delayProduct ({ 0, 10 }, probe));
    host->setParameter (P.hq, 0.0f, false);
    host->setParameter (P.hq, 1.0f, false);
    EXPECT_TRUE (host->isHQActive());
    host->waitForWorkThread();
    host->reset();
    EXPECT_TRUE (host->isHQActive());
    EXPECT_FALSE (host->isSwitching());
    const unsigned latency = host->getReportedLatency();
    EXPECT_EQ (5 + kConverterLatency44k, latency);

    SwapCount swaps;
    host->dspChanged.connect (&swaps, &SwapCount::swapped);
    // A constant 1 comes out as 1 once past the converters' settling: never
    // faded to silence on the way.
    const auto y = render (*host, std::vector<float> (8192, 1.0f), 64)[0];
    for (std::size_t i = 2 * latency; i < y.size(); ++i)
        ASSERT_NEAR (1.0f, y[i], 1e-3f) << i;
    EXPECT_EQ (0, swaps.n);
    EXPECT_EQ (latency, host->getReportedLatency());
}

// A change that came during a running switch is served by the reset that
// follows, at once: no block after the reset fades.
TEST (PublicDSP, ResetServesAnHQChangeThatCameDuringTheSwitch)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({ 0, 10 }, probe));
    render (*host, std::vector<float> (640, 1.0f), 64, [&] (std::size_t offset) {
        if (offset == 64) host->setParameter (P.hq, 1.0f, false);
        if (offset == 320) host->setParameter (P.hq, 0.0f, false); // mid fade-out: waits
    });
    ASSERT_TRUE (host->isSwitching());

    host->reset();
    host->waitForWorkThread();
    EXPECT_FALSE (host->isHQActive());
    EXPECT_FALSE (host->isSwitching());
    EXPECT_EQ (0u, host->getReportedLatency());
    const auto y = render (*host, std::vector<float> (4096, 1.0f), 64)[0];
    for (std::size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ (1.0f, y[i]) << i;
    EXPECT_FALSE (host->isSwitching());
}

} // namespace

} // namespace test_MRVPublicDSPBoundary
