#include "dsp/host/MRVPublicDSP.h"
#include "products/0067/params/MRV0067HostParameters.h"
#include "tests/dsp/host/HostRig.h"
#include "tests/dsp/host/HostTestProducts.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace host_test;

namespace
{

const auto& P = kCompressorHostParameters;

// The converter pair of HQ Mode at 44.1 kHz (preset 0, linear phase) delays
// by 65 + 65 host samples.
constexpr unsigned kConverterLatency44k = 130;

std::vector<float> impulse (std::size_t length, std::size_t at)
{
    std::vector<float> x (length, 0.0f);
    x[at] = 1.0f;
    return x;
}

std::vector<float> sine (std::size_t length, double frequency, double sampleRate, float amplitude = 0.5f)
{
    std::vector<float> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * M_PI * frequency * (double) i / sampleRate);
    return x;
}

std::size_t argmaxAbs (const std::vector<float>& y)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < y.size(); ++i)
        if (std::abs (y[i]) > std::abs (y[best])) best = i;
    return best;
}

struct SignalLog : QWKSignals::Trackable
{
    void latency() { events.push_back ("latency"); }
    void dsp() { events.push_back ("dsp"); }
    std::vector<std::string> events;
};

// ---- Latency --------------------------------------------------------------------

struct LatencyCase
{
    bool hq;
    unsigned latency;            // host-rate product
    unsigned oversampledLatency; // oversampled product, at twice the rate
    unsigned expected;           // host samples
};

class HostLatency : public ::testing::TestWithParam<LatencyCase>
{};

// The reported latency is where an impulse comes out, processed and dry.
TEST_P (HostLatency, IsReportedAndMeasuredOnProcessedAndDryPaths)
{
    const auto& c = GetParam();
    auto host = makeHost (delayProduct ({ c.latency, c.oversampledLatency }), { .hq = c.hq });
    EXPECT_EQ (c.hq, host->isHQActive());
    EXPECT_EQ (c.expected, host->getLatency());
    EXPECT_EQ (c.expected, host->getReportedLatency());
    EXPECT_DOUBLE_EQ ((double) kConverterLatency44k, host->getHQExtraLatency());

    constexpr std::size_t at = 100;
    const auto wet = render (*host, impulse (2048, at), 64);
    for (const auto& y : wet)
        EXPECT_EQ (at + c.expected, argmaxAbs (y));

    // Power off: the dry input delayed by the same latency, exactly.
    host->reset();
    host->setParameter (P.power, 0.0f, false);
    const auto dry = render (*host, impulse (2048, at), 64);
    for (const auto& y : dry)
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ (i == at + c.expected ? 1.0f : 0.0f, y[i]) << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, HostLatency,
                          ::testing::Values (LatencyCase { false, 0, 0, 0 }, LatencyCase { false, 37, 80, 37 },
                                             LatencyCase { true, 37, 0, kConverterLatency44k },
                                             LatencyCase { true, 37, 80, 40 + kConverterLatency44k },
                                             // 81 is padded to 82 by the product's sanitizer.
                                             LatencyCase { true, 37, 81, 41 + kConverterLatency44k }));

// A host may run at a rate with a fraction (a clock measured rather than
// nominal). HQ Mode still converts by exactly 2: the converters see the
// whole rate, so latency and output are those of the whole rate, to the bit.
TEST (HostLatency, AFractionalHostRateConvertsByExactlyTwo)
{
    std::vector<std::vector<float>> outputs;
    for (const double rate : { 44100.0, 44100.5 })
    {
        auto host = makeHost (delayProduct ({ 37, 80 }), { .sampleRate = rate, .hq = true });
        EXPECT_DOUBLE_EQ ((double) kConverterLatency44k, host->getHQExtraLatency()) << rate;
        EXPECT_EQ (40 + kConverterLatency44k, host->getLatency()) << rate;
        outputs.push_back (render (*host, sine (1500, 997.0, 44100.0), 64)[0]);
    }
    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_EQ (outputs[0][i], outputs[1][i]) << i;
}

// ---- Construction and the waiting DSP -----------------------------------------

TEST (PublicDSP, ConstructedInHQRunsOversampledAtOnceWithoutHostRateDSP)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({ 10, 20 }, probe), { .hq = true });
    EXPECT_TRUE (host->getActiveDSP().isOversampled());
    EXPECT_FALSE (host->isSwitching());
    EXPECT_EQ (2, probe->built.load());
    // The host-rate DSP is gone already, released by the constructing thread.
    ASSERT_EQ (1, probe->destroyed.load());
    EXPECT_EQ (std::this_thread::get_id(), probe->destructionThreads()[0]);
    EXPECT_EQ (10 + kConverterLatency44k, host->getReportedLatency());
}

TEST (PublicDSP, FirstHQValueOffReleasesWaitingDSPOnWorkThreadWithoutSwitch)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({}, probe));
    SignalLog log;
    host->latencyChanged.connect (&log, &SignalLog::latency);
    host->dspChanged.connect (&log, &SignalLog::dsp);

    render (*host, std::vector<float> (64, 0.0f), 64, [&] (std::size_t) { host->setParameter (P.hq, 0.0f, false); });
    ASSERT_TRUE (processUntilIdle (*host));

    EXPECT_TRUE (log.events.empty());
    EXPECT_FALSE (host->getActiveDSP().isOversampled());
    ASSERT_EQ (1, probe->destroyed.load());
    EXPECT_NE (std::this_thread::get_id(), probe->destructionThreads()[0]);
}

// The oversampled DSP built with the host is told the channel types too, so
// it has derived its channel grouping by the time it is swapped in.
TEST (PublicDSP, WaitingDSPReceivesChannelTypes)
{
    auto host = makeHost (delayProduct());
    host->setChannelTypes ({ 1, 2 });
    host->setParameter (P.hq, 1.0f, false); // not running: swaps at once
    ASSERT_TRUE (host->getActiveDSP().isOversampled());
    EXPECT_EQ ((std::vector<int> { 1, 2 }), host->getActiveDSP().getChannelTypes());
    EXPECT_EQ (1, activeProduct (host->getActiveDSP()).channelTypesChangedCalls);
}

// ---- The HQ Mode switch while running -----------------------------------------

TEST (PublicDSP, HQToggleFadesOutSwapsAtSilenceAndFadesBackIn)
{
    constexpr unsigned block = 64;
    constexpr double fs = 44100.0;
    constexpr std::size_t toggleAt = 20 * block;
    const std::size_t fadeSamples = (std::size_t) std::ceil (0.050 * fs); // 50 ms

    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({}, probe), { .blockSize = block, .sampleRate = fs });
    SignalLog log;
    host->latencyChanged.connect (&log, &SignalLog::latency);
    host->dspChanged.connect (&log, &SignalLog::dsp);

    // Note the block in which the DSP changes from inside the signal.
    std::size_t currentOffset = 0, swapOffset = 0;
    unsigned latencyAtSignal = 0;
    struct SwapMark : QWKSignals::Trackable
    {
        std::function<void()> f;
        void mark() { f(); }
    } mark;
    mark.f = [&] {
        swapOffset = currentOffset;
        latencyAtSignal = host->getReportedLatency();
    };
    host->latencyChanged.connect (&mark, &SwapMark::mark);

    const std::vector<float> dc (toggleAt + 3 * fadeSamples + 1024, 1.0f);
    const auto y = render (*host, dc, block, [&] (std::size_t offset) {
        currentOffset = offset;
        if (offset == 0) host->setParameter (P.outputGain, 6.0f, false);
        if (offset == toggleAt) host->setParameter (P.hq, 1.0f, false);
    })[0];
    ASSERT_TRUE (processUntilIdle (*host));

    // Fade out: never rising, reaching exactly 0 after 45 to 50 ms.
    const float unity = y[toggleAt - 1];
    EXPECT_NEAR (std::pow (10.0f, 6.0f / 20.0f), unity, 1e-5f);
    std::size_t firstZero = toggleAt;
    while (firstZero < y.size() && y[firstZero] != 0.0f)
    {
        ASSERT_LE (y[firstZero], firstZero == toggleAt ? unity : y[firstZero - 1]);
        ++firstZero;
    }
    EXPECT_GE (firstZero - toggleAt, (std::size_t) (0.045 * fs));
    EXPECT_LE (firstZero - toggleAt, fadeSamples);

    // The swap comes with the first block that starts silent.
    EXPECT_EQ ((firstZero / block + 1) * block, swapOffset) << "silence from " << firstZero;
    for (std::size_t i = firstZero; i < swapOffset; ++i)
        ASSERT_EQ (0.0f, y[i]) << i;

    EXPECT_EQ ((std::vector<std::string> { "latency", "dsp" }), log.events);
    EXPECT_TRUE (host->isHQActive());
    EXPECT_TRUE (host->getActiveDSP().isOversampled());
    EXPECT_EQ (kConverterLatency44k, latencyAtSignal);
    // The new DSP took over the live parameter values.
    EXPECT_EQ (6.0f, host->getActiveDSP().getParameterState (P.outputGain).value);

    // Fade in over 50 ms, after which the DC comes through the converters at
    // unity again; nothing overshoots on the way.
    for (std::size_t i = swapOffset; i < y.size(); ++i)
        ASSERT_LE (y[i], unity * 1.001f) << i;
    const std::size_t settled = swapOffset + fadeSamples + kConverterLatency44k + 256;
    ASSERT_LT (settled, y.size());
    for (std::size_t i = settled; i < y.size(); ++i)
        ASSERT_NEAR (unity, y[i], unity * 1e-3f) << i;

    // Built with the host, never rebuilt; the old DSP died on the work thread.
    EXPECT_EQ (2, probe->built.load());
    ASSERT_EQ (1, probe->destroyed.load());
    EXPECT_NE (std::this_thread::get_id(), probe->destructionThreads()[0]);
}

// Before the first block (and after reset) a change takes effect at once.
TEST (PublicDSP, ChangesBeforeTheFirstBlockTakeEffectAtOnce)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({}, probe), { .hq = true });
    host->setParameter (P.hq, 0.0f, false); // builds the host-rate DSP here
    EXPECT_FALSE (host->isHQActive());
    EXPECT_EQ (0u, host->getReportedLatency());

    const auto y = render (*host, std::vector<float> (64, 1.0f), 64)[0];
    for (float v : y)
        ASSERT_EQ (1.0f, v); // no fade
}

TEST (PublicDSP, ResetCompletesASwitchWhoseDSPIsReady)
{
    auto host = makeHost (delayProduct ({ 0, 10 }));
    render (*host, std::vector<float> (128, 1.0f), 64, [&] (std::size_t offset) {
        if (offset == 64) // running by now, so the switch fades
            host->setParameter (P.hq, 1.0f, false);
    });
    ASSERT_TRUE (host->isSwitching());
    EXPECT_EQ (5 + kConverterLatency44k, host->getReportedLatency()); // the coming DSP's, once it is ready
    EXPECT_FALSE (host->isHQActive());

    host->reset();
    EXPECT_TRUE (host->isHQActive());
    EXPECT_EQ (5 + kConverterLatency44k, host->getLatency());
    ASSERT_TRUE (processUntilIdle (*host));
}

// A swap late in the blocks before a reset (a work thread slow under load)
// leaves the switch gain on its way back in. After the reset the host must
// sound as another at the same values does: from unity, not mid-fade.
TEST (PublicDSP, ResetEndsTheFadeBackInOfASwitch)
{
    auto host = makeHost (delayProduct ({}));
    render (*host, std::vector<float> (64, 1.0f), 64);
    host->setParameter (P.hq, 1.0f, false);
    ASSERT_TRUE (processUntil (*host, [&] { return host->isHQActive(); }));
    host->reset();

    auto fresh = makePreparedHost (delayProduct ({}), { .hq = true });
    const auto x = sine (4096, 997.0, 44100.0);
    const auto y = render (*host, x, 64);
    const auto expected = render (*fresh, x, 64);
    for (std::size_t c = 0; c < expected.size(); ++c)
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (expected[c][i], y[c][i]) << "channel " << c << ", sample " << i;
}

// Offline the host renders as fast as it can. Each HQ switch there takes
// the same blocks whether its DSP builds at once or slowly: the silence
// between the fades lasts one block, not as long as the build (which, in an
// export running many times faster than real time, was seconds of silence
// that depended on the machine).
TEST (PublicDSP, OfflineASwitchTakesTheSameBlocksHoweverLongItsBuildTakes)
{
    constexpr unsigned block = 64;
    constexpr double fs = 44100.0;
    const auto offlineRender = [&] (int buildMilliseconds) {
        auto probe = std::make_shared<Probe>();
        auto host = makeHost (delayProduct ({ 0, 10 }, probe), { .blockSize = block, .sampleRate = fs });
        host->getActiveDSP().setNonRealtime (true);
        host->setParameter (P.hq, 0.0f, false);
        probe->buildMilliseconds = buildMilliseconds;
        const auto y = render (*host, std::vector<float> (200 * block, 1.0f), block, [&] (std::size_t offset) {
            if (offset == 10 * block) host->setParameter (P.hq, 1.0f, false);
            if (offset == 100 * block) host->setParameter (P.hq, 0.0f, false);
        })[0];
        // Both with the host, then one per switch.
        EXPECT_EQ (4, probe->built.load());
        EXPECT_FALSE (host->isHQActive());
        return y;
    };

    const auto quick = offlineRender (0);
    const auto slow = offlineRender (50);
    ASSERT_EQ (quick.size(), slow.size());
    for (std::size_t i = 0; i < quick.size(); ++i)
        ASSERT_EQ (quick[i], slow[i]) << "frame " << i;

    // Each switch is silent from the end of its fade-out to the end of that
    // block only.
    std::size_t silent = 0, longest = 0;
    for (float v : quick)
    {
        silent = v == 0.0f ? silent + 1 : 0;
        longest = std::max (longest, silent);
    }
    EXPECT_GT (longest, 0u);
    EXPECT_LT (longest, (std::size_t) block);
}

// ---- Faults -----------------------------------------------------------------------

// A change that arrives while a switch runs is served when the switch ends,
// so the DSP follows the parameter.
TEST (PublicDSP, HQChangeDuringASwitchIsServedAfterIt)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({}, probe));
    SignalLog log;
    host->dspChanged.connect (&log, &SignalLog::dsp);

    render (*host, std::vector<float> (640, 1.0f), 64, [&] (std::size_t offset) {
        if (offset == 64) host->setParameter (P.hq, 1.0f, false);
        if (offset == 320) host->setParameter (P.hq, 0.0f, false); // mid fade-out
        if (offset == 384)
        {
            ASSERT_TRUE (host->isSwitching());
        }
    });
    processUntil (
        *host, [&] { return ! host->isSwitching() && log.events.size() >= 2; }, 1.0f);

    EXPECT_EQ (2u, log.events.size());
    EXPECT_FALSE (host->isHQActive());
    EXPECT_FALSE (host->getActiveDSP().isOversampled());
    EXPECT_EQ (0.0f, host->getActiveDSP().getParameterState (P.hq).value);
    EXPECT_EQ (3, probe->built.load());
}

// A product DSP that cannot be built leaves the old one running: the output
// fades back in, the switch ends, and a later change works.
TEST (PublicDSP, FailedBuildKeepsOldDSPAndFadesBackIn)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({}, probe), { .hq = true });
    probe->failBuilds = 1;

    render (*host, std::vector<float> (640, 1.0f), 64, [&] (std::size_t offset) {
        if (offset == 320) host->setParameter (P.hq, 0.0f, false);
    });
    ASSERT_TRUE (processUntilIdle (*host));
    EXPECT_TRUE (host->isHQActive());
    EXPECT_TRUE (host->isHQRequested());
    EXPECT_EQ (0, probe->failBuilds.load());

    // Back to unity within the fade time once the failure is known.
    const std::vector<float> dc (4096, 1.0f);
    const auto after = render (*host, dc, 64)[0];
    EXPECT_NEAR (1.0f, after.back(), 1e-3f);

    // The next change of the parameter builds and swaps normally.
    host->setParameter (P.hq, 1.0f, false);
    host->setParameter (P.hq, 0.0f, false);
    processUntil (*host, [&] { return ! host->isHQActive() && ! host->isSwitching(); });
    EXPECT_FALSE (host->isHQActive());
    EXPECT_FALSE (host->getActiveDSP().isOversampled());
}

TEST (PublicDSP, FailedBuildBeforeTheFirstBlockKeepsOldDSP)
{
    auto probe = std::make_shared<Probe>();
    auto host = makeHost (delayProduct ({}, probe), { .hq = true });
    probe->failBuilds = 1;
    EXPECT_NO_THROW (host->setParameter (P.hq, 0.0f, false));
    EXPECT_FALSE (host->isSwitching());
    EXPECT_TRUE (host->isHQActive());

    const auto y = render (*host, std::vector<float> (2048, 1.0f), 64)[0];
    EXPECT_NEAR (1.0f, y.back(), 1e-3f); // not muted
}

class LongBlocks : public ::testing::TestWithParam<bool>
{};

// A call longer than the block size is processed whole, as consecutive
// blocks: the output is the input delayed by the latency throughout.
TEST_P (LongBlocks, AreProcessedWhole)
{
    const bool hq = GetParam();
    auto host = makeHost (delayProduct ({ 7, 0 }), { .blockSize = 64, .hq = hq });
    const unsigned latency = host->getLatency();
    const auto x = sine (5 * 209, 1000.0, 44100.0);
    const auto y = render (*host, x, 209);
    for (const auto& channel : y)
        for (std::size_t i = 400; i < x.size(); ++i)
        {
            if (hq)
                ASSERT_NEAR (x[i - latency], channel[i], 2e-3f) << i;
            else
                ASSERT_EQ (x[i - latency], channel[i]) << i;
        }
}

// Empty blocks, which some hosts send to pass parameter changes on, write
// nothing and leave the stream intact.
TEST_P (LongBlocks, EmptyOnesWriteNothing)
{
    const bool hq = GetParam();
    auto host = makeHost (delayProduct ({ 7, 0 }), { .blockSize = 64, .hq = hq });
    const unsigned latency = host->getLatency();
    const auto x = sine (64 * 20, 1000.0, 44100.0);
    MRVAudioBuffer<float> in (2, 64), out (2, 64), sidechain (1, 64);
    std::vector<float> y;
    for (std::size_t offset = 0; offset < x.size(); offset += 64)
    {
        for (unsigned c = 0; c < 2; ++c)
            std::copy_n (x.begin() + (std::ptrdiff_t) offset, 64, in.getChannel (c));
        std::fill_n (out.getChannel (0), 64, 9.0f);
        host->processBlock (in, out, sidechain, 0, false);
        ASSERT_EQ (9.0f, *std::min_element (out.getChannel (0), out.getChannel (0) + 64));
        host->processBlock (in, out, sidechain, 64, false);
        y.insert (y.end(), out.getChannel (0), out.getChannel (0) + 64);
    }
    for (std::size_t i = 400; i < x.size(); ++i)
        ASSERT_NEAR (x[i - latency], y[i], 2e-3f) << i;
}

INSTANTIATE_TEST_SUITE_P (HQ, LongBlocks, ::testing::Bool());

// ---- Power, gains, Reset Meters --------------------------------------------------

class PowerSwitch : public ::testing::TestWithParam<bool>
{};

// Power off crossfades over 50 ms to the dry input delayed by the latency.
TEST_P (PowerSwitch, CrossfadesToDelayedDryInput)
{
    constexpr double fs = 48000.0;
    constexpr unsigned block = 128;
    constexpr std::size_t offAt = 16 * block;
    const std::size_t fade = (std::size_t) (0.050 * fs);
    // The product halves its input, so the processed path differs from the dry one.
    auto host = makeHost (delayProduct ({ 100, 60, 0.5f }), { .blockSize = block, .sampleRate = fs, .hq = GetParam() });
    const unsigned latency = host->getLatency();

    const auto x = sine (offAt + 2 * fade, 300.0, fs);
    const auto y = render (*host, x, block, [&] (std::size_t offset) {
        if (offset == offAt) host->setParameter (P.power, 0.0f, false);
    });
    auto dry = [&] (std::size_t i) { return i >= latency ? x[i - latency] : 0.0f; };

    for (const auto& channel : y)
    {
        // Still fading well inside the 50 ms, the dry signal alone after them
        // (the crossfade ends one block after its weight arrives).
        float gapLate = 0.0f;
        for (std::size_t i = offAt + fade - 400; i < offAt + fade - 200; ++i)
            gapLate = std::max (gapLate, std::abs (channel[i] - dry (i)));
        EXPECT_GT (gapLate, 1e-3f);
        for (std::size_t i = offAt + fade; i < offAt + fade + block; ++i)
            ASSERT_NEAR (dry (i), channel[i], 1e-6f) << i;
        for (std::size_t i = offAt + fade + block; i < channel.size(); ++i)
            ASSERT_EQ (dry (i), channel[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (HQ, PowerSwitch, ::testing::Bool());

struct GainCase
{
    bool output; // the output gain, else the input gain
    float dB;
};

class GainRamp : public ::testing::TestWithParam<GainCase>
{};

// A gain change of d dB takes max(12.5 ms, d / 240 s) and arrives exactly.
TEST_P (GainRamp, MovesAt240dBPerSecond)
{
    const auto& c = GetParam();
    constexpr double fs = 48000.0;
    constexpr std::size_t changeAt = 8 * 64;
    auto host = makeHost (delayProduct(), { .sampleRate = fs });
    const std::size_t length = (std::size_t) std::ceil (std::max (0.0125, std::abs (c.dB) / 240.0) * fs);

    const std::vector<float> dc (changeAt + length + 1024, 1.0f);
    const auto y = render (*host, dc, 64, [&] (std::size_t offset) {
        if (offset == changeAt) host->setParameter (c.output ? P.outputGain : P.inputGain, c.dB, false);
    })[0];

    const float target = (float) std::pow (10.0L, (long double) c.dB / 20.0L);
    EXPECT_EQ (1.0f, y[changeAt - 1]);
    // Still on its way at 95 % of the time, there at the end, never turning back.
    const std::size_t late = changeAt + length * 95 / 100;
    EXPECT_GT (std::abs (y[late] - target), target * 1e-4f);
    for (std::size_t i = changeAt + length - 1; i < y.size(); ++i)
        ASSERT_NEAR (target, y[i], target * 1e-6f) << i;
    const float slack = std::max (1.0f, target) * 1e-6f;
    for (std::size_t i = changeAt + 1; i < changeAt + length; ++i)
        ASSERT_TRUE (c.dB > 0 ? y[i] >= y[i - 1] - slack : y[i] <= y[i - 1] + slack) << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, GainRamp,
                          ::testing::Values (GainCase { false, 24.0f }, GainCase { true, 24.0f },
                                             GainCase { false, 1.0f }, GainCase { true, -48.0f }));

TEST (PublicDSP, ResetMetersFiresOncePerRisingEdge)
{
    auto host = makeHost (delayProduct());
    const std::vector<float> block (64, 0.0f);
    auto step = [&] (std::vector<float> values) {
        render (*host, block, 64, [&] (std::size_t) {
            for (float v : values)
                host->setParameter (P.resetMeters, v, false);
        });
        return activeProduct (host->getActiveDSP()).resetMetersCalls;
    };
    EXPECT_EQ (0, step ({}));
    EXPECT_EQ (1, step ({ 1.0f }));
    EXPECT_EQ (1, step ({}));
    EXPECT_EQ (1, step ({ 1.0f }));
    EXPECT_EQ (1, step ({ 0.0f }));
    EXPECT_EQ (2, step ({ 1.0f }));
    EXPECT_EQ (3, step ({ 0.0f, 1.0f })); // down and up again within one block
}

// ---- Link gating ------------------------------------------------------------------

struct LinkCase
{
    const MRVHostParameters* parameters;
    unsigned inputs, outputs;
    std::set<unsigned> kept;
};

class LinkGating : public ::testing::TestWithParam<LinkCase>
{};

TEST_P (LinkGating, PassesOnlySupportedLinksOn)
{
    const auto& c = GetParam();
    auto host = makeHost (delayProduct ({}, {}, *c.parameters), { .inputs = c.inputs, .outputs = c.outputs });
    for (const auto& gate : c.parameters->linkGates)
        host->setParameter (gate.index, 0.75f, false);
    host->setParameter (10, 0.75f, false); // not a link parameter

    for (const auto& gate : c.parameters->linkGates)
        EXPECT_EQ (c.kept.count (gate.index) ? 0.75f : 0.0f, host->getActiveDSP().getParameterState (gate.index).value)
            << "parameter " << gate.index << " at " << c.inputs << " in, " << c.outputs << " out";
    EXPECT_EQ (0.75f, host->getActiveDSP().getParameterState (10).value);
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, LinkGating,
    ::testing::Values (LinkCase { &kCompressorHostParameters, 1, 1, {} },
                       LinkCase { &kCompressorHostParameters, 1, 2, { 46 } },
                       LinkCase { &kCompressorHostParameters, 2, 2, { 41, 42, 43, 46, 47 } },
                       LinkCase { &kCompressorHostParameters, 2, 6, { 46 } },
                       LinkCase { &kCompressorHostParameters, 3, 3, { 44, 46, 50, 51 } },
                       LinkCase { &kCompressorHostParameters, 4, 4, { 44, 45, 46, 50, 51 } },
                       LinkCase { &kCompressorHostParameters, 6, 6, { 44, 45, 46, 48, 49, 50, 51 } },
                       LinkCase { &kCompressorHostParameters, 9, 9, { 44, 45, 46, 50, 51 } },
                       LinkCase { &kCompressorHostParameters, 16, 16, { 44, 45, 46, 48, 49, 50, 51 } },
                       LinkCase { &kSoftClipHostParameters, 1, 1, {} },
                       LinkCase { &kSoftClipHostParameters, 2, 2, { 29, 30 } },
                       LinkCase { &kSoftClipHostParameters, 5, 5, { 29, 33, 34 } },
                       LinkCase { &kSoftClipHostParameters, 8, 8, { 29, 31, 32, 33, 34 } }));

// ---- Sidechain --------------------------------------------------------------------

class Sidechain : public ::testing::TestWithParam<bool>
{};

// An absent sidechain reaches the product as silence, whatever the buffer holds.
TEST_P (Sidechain, IsSilentWhenNotPresent)
{
    auto host = makeHost (delayProduct(), { .sidechains = 2, .hq = GetParam() });
    MRVAudioBuffer<float> in (2, 64), out (2, 64), sidechain (2, 64);
    for (unsigned c = 0; c < 2; ++c)
        std::fill_n (sidechain.getChannel (c), 64, 0.5f);

    for (bool present : { true, false, true })
    {
        for (int i = 0; i < 8; ++i)
            host->processBlock (in, out, sidechain, 64, present);
        const auto& product = activeProduct (host->getActiveDSP());
        EXPECT_TRUE (product.sidechainGiven);
        EXPECT_EQ (present, product.sidechainFlag);
        if (present)
            EXPECT_GT (product.sidechainPeak, 0.4f);
        else
            EXPECT_EQ (0.0f, product.sidechainPeak);
    }
}

INSTANTIATE_TEST_SUITE_P (HQ, Sidechain, ::testing::Bool());

// ---- Real-time safety -------------------------------------------------------------

class SteadyBlocks : public ::testing::TestWithParam<bool>
{};

// Steady processing, parameter changes included, neither allocates nor locks.
TEST_P (SteadyBlocks, NeitherAllocateNorLock)
{
    auto host = makeHost (delayProduct ({ 30, 61 }),
                          { .blockSize = 512, .sampleRate = 48000.0, .sidechains = 2, .hq = GetParam() });
    MRVAudioBuffer<float> in (2, 512), out (2, 512), sidechain (2, 512);
    const auto x = sine (512, 1000.0, 48000.0);
    for (unsigned c = 0; c < 2; ++c)
    {
        std::copy (x.begin(), x.end(), in.getChannel (c));
        std::copy (x.begin(), x.end(), sidechain.getChannel (c));
    }
    for (int i = 0; i < 4; ++i)
        host->processBlock (in, out, sidechain, 512, true);

    auto blocks = [&] {
        for (int i = 0; i < 40; ++i)
        {
            if (i == 3) host->setParameter (P.power, 0.0f, false);
            if (i == 20) host->setParameter (P.power, 1.0f, false);
            host->setParameter (P.inputGain, (float) (i % 7), false);
            host->setParameter (P.resetMeters, (float) (i % 2), false);
            host->setParameter (P.hq, GetParam() ? 1.0f : 0.0f, false);
            host->processBlock (in, out, sidechain, i % 3 == 0 ? 100u : 512u, i % 5 != 0);
        }
    };
    // The first HQ value lets the host drop its waiting DSP on the work thread.
    host->setParameter (P.hq, GetParam() ? 1.0f : 0.0f, false);
    ASSERT_TRUE (processUntilIdle (*host));

    if (test_support::countsCAllocations())
    {
        EXPECT_EQ (0u, test_support::allocationsDuring (blocks));
    }
    EXPECT_EQ (0u, test_support::locksDuring (blocks));
}

INSTANTIATE_TEST_SUITE_P (HQ, SteadyBlocks, ::testing::Bool());

// Blocks of a sine on the calling thread, as an audio thread runs them, with
// every buffer made beforehand.
class AudioThread
{
public:
    explicit AudioThread (MRVPublicDSP& h) : host (h)
    {
        const auto x = sine (64, 1000.0, 44100.0);
        for (unsigned c = 0; c < 2; ++c)
            std::copy (x.begin(), x.end(), in.getChannel (c));
    }

    void block() { host.processBlock (in, out, sidechain, 64, false); }

    // Blocks until the switch in progress has ended, its clean-up on the
    // work thread included. The work thread gets the time the blocks take,
    // as in real time; nothing here waits for it.
    bool runUntilTheSwitchHasEnded()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        do
        {
            block();
            std::this_thread::yield();
        } while (host.isSwitching() && std::chrono::steady_clock::now() < giveUp);
        return ! host.isSwitching();
    }

private:
    MRVPublicDSP& host;
    MRVAudioBuffer<float> in { 2, 64 }, out { 2, 64 }, sidechain { 1, 64 };
};

// Whole HQ Mode switches while running, each with a build on the work
// thread (the DSP waiting since construction was let go by the first
// value the host was prepared with): fade-out, build, swap at silence,
// fade-in, clean-up. The audio
// thread hands the build and the clean-up over by a request that returns
// at once: it allocates nothing and takes no lock, whatever the work thread
// is doing.
TEST (PublicDSP, HQSwitchesNeitherAllocateNorLockOnTheAudioThread)
{
    auto host = makePreparedHost (delayProduct ({ 10, 30 }));
    AudioThread audio (*host);
    audio.block();

    bool ended = true;
    const auto switches = [&] {
        for (const float hq : { 1.0f, 0.0f, 1.0f })
        {
            host->setParameter (P.hq, hq, false);
            ended = audio.runUntilTheSwitchHasEnded() && ended;
        }
    };
    std::size_t locks = 0;
    const std::size_t allocations =
        test_support::allocationsDuring ([&] { locks = test_support::locksDuring (switches); });
    ASSERT_TRUE (ended);
    EXPECT_TRUE (host->isHQActive());
    EXPECT_EQ (0u, locks);
    if (test_support::countsCAllocations())
    {
        EXPECT_EQ (0u, allocations);
    }
}

// A real-time block's values before the first block: a change of HQ Mode
// never builds a DSP or waits on the audio thread. With the DSP built with
// the host still waiting, it takes effect at once (no build); without it
// (let go by an earlier value), it fades while the work thread builds one.
TEST (PublicDSP, RealTimeValuesBeforeTheFirstBlockNeitherAllocateNorLock)
{
    for (const bool waiting : { true, false })
    {
        SCOPED_TRACE (waiting ? "the DSP built with the host waits" : "none waits");
        auto probe = std::make_shared<Probe>();
        auto host = waiting ? makeHost (delayProduct ({}, probe)) : makePreparedHost (delayProduct ({}, probe));
        AudioThread audio (*host);

        std::size_t locks = 0;
        const std::size_t allocations = test_support::allocationsDuring ([&] {
            locks = test_support::locksDuring ([&] {
                host->setBlockValuesRealtime (true);
                host->setParameter (P.hq, 1.0f, false);
                audio.block();
            });
        });
        EXPECT_EQ (host->isHQActive(), waiting) << "at once only with a DSP waiting";
        EXPECT_EQ (0u, locks);
        if (test_support::countsCAllocations())
        {
            EXPECT_EQ (0u, allocations);
        }

        ASSERT_TRUE (audio.runUntilTheSwitchHasEnded());
        EXPECT_TRUE (host->isHQActive());
        EXPECT_EQ (waiting ? 2 : 3, probe->built.load()) << "two with the host, one for the switch without";
        for (const auto& thread : probe->destructionThreads())
            EXPECT_NE (std::this_thread::get_id(), thread) << "a DSP was destroyed on the audio thread";
    }
}

} // namespace
