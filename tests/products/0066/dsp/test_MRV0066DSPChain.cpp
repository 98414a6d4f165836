// The compressor plug-in's whole chain: the soft-clip section, the makeup
// measurement and Apply, Sidechain Listen, the host-rate brickwall and what
// a non-finite input leaves behind.

#include "products/0066/dsp/MRV0066DSP.h"
#include "products/0066/dsp/MRV0066HostedProduct.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include "dsp/host/MRVPublicDSP.h"
#include "dsp/softclip/MRVSoftClipSection.h"
#include "params/QWKMetaParameter.h"
#include "tests/dsp/host/HostRig.h"
#include "tests/products/0066/dsp/DSPRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace test_MRV0066DSPChain
{

namespace
{

using namespace MRV0066Param;
using dsp_rig::HostConfig;
using dsp_rig::FakeEditor;
using dsp_rig::noise;
using dsp_rig::Rig;
using LD = long double;

std::vector<float> sine (double frequency, double amplitude, double rate, std::size_t length)
{
    std::vector<float> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * frequency * (double) i / rate));
    return x;
}

double rms (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    LD sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += (LD) x[i] * x[i];
    return (double) std::sqrt (sum / (LD) (to - from));
}

double peak (const std::vector<float>& x, std::size_t from = 0)
{
    double p = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        p = std::max (p, (double) std::fabs (x[i]));
    return p;
}

// Compressor and soft-clip section out of the way.
void makeTransparent (MRVPublicDSP& host)
{
    host.setParameter (kCompressionOnOff, 0.0f, false);
    host.setParameter (kSoftClipOnOff, 0.0f, false);
}

std::unique_ptr<MRVPublicDSP> stereoHost (double rate, bool hq, unsigned block = 512)
{
    auto host = host_test::makeHost (mrv0066HostedProduct(), { .blockSize = block, .sampleRate = rate, .hq = hq });
    host->setChannelTypes ({ 1, 2 });
    host->setParameter (kHQMode, hq ? 1.0f : 0.0f, false);
    host->reset();
    return host;
}

// ---- Transparency ------------------------------------------------------------------

struct RateCase
{
    double rate;
    bool hq;
};

class Transparent0066 : public ::testing::TestWithParam<RateCase>
{};

// With the compressor and the section off the plug-in is a delay of exactly
// its reported latency: bit for bit at the host rate; in HQ Mode as the
// host's 2× converters pass tones well inside their pass band, within 1e-4
// (−80 dB below full scale) of the delayed input.
TEST_P (Transparent0066, OutputIsTheInputDelayedByTheReportedLatency)
{
    const auto [rate, hq] = GetParam();
    auto host = stereoHost (rate, hq);
    makeTransparent (*host);
    const unsigned latency = host->getReportedLatency();

    const std::size_t length = 3 * 8192;
    std::vector<float> x (length);
    if (hq)
    {
        const auto a = sine (997.0, 0.3, rate, length), b = sine (6007.0, 0.2, rate, length);
        for (std::size_t i = 0; i < length; ++i)
            x[i] = a[i] + b[i];
    }
    else
        x = noise (length, 0.3f, 7);

    const auto y = host_test::render (*host, x, 512);
    for (const auto& channel : y)
    {
        if (! hq)
        {
            for (std::size_t i = 0; i < length; ++i)
                ASSERT_EQ (i < latency ? 0.0f : x[i - latency], channel[i]) << i;
            continue;
        }
        // Past the converters' start-up, the whole second half.
        double worst = 0.0;
        for (std::size_t i = length / 2; i < length; ++i)
            worst = std::max (worst, (double) std::fabs (channel[i] - x[i - latency]));
        EXPECT_LT (worst, 1e-4) << "max error " << worst;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndModes, Transparent0066,
                          ::testing::Values (RateCase { 44100, false }, RateCase { 48000, false },
                                             RateCase { 44100, true }, RateCase { 48000, true }));

// The section alone switched off (compressor on but idle) comes out delayed
// by the section's latency on top of the compressor's: the product DSP at
// its own rate, no host around it.
TEST (SoftClipSection, OffGivesTheInputDelayedByTheSectionLatency)
{
    for (const unsigned factor : { 0u, 2u })
    {
        Rig rig ({ .blockSize = factor == 2 ? 256u : 512u, .sampleRate = 48000.0, .hq = factor == 2 });
        rig.set (kCompressionOnOff, 0.0f);
        rig.set (kSoftClipOnOff, 0.0f);
        rig.set (kSoftClipDrive, 200.0f); // whatever the section would do
        const unsigned delay = rig.dsp->comp().getLatencySamples() + rig.dsp->getSectionLatency();
        const auto x = noise (4 * 512, 0.5f, 11);
        const auto y = rig.run (x);
        for (const auto& channel : y)
            for (std::size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ (i < delay ? 0.0f : x[i - delay], channel[i]) << "factor " << factor << " at " << i;
        EXPECT_EQ (0.0f, rig.dsp->hostMeterManager().mLimiterGrDb);
    }
}

// ---- Brickwall ------------------------------------------------------------------

// A full-scale sine driven 20 dB hot into the section, limiter on and
// "Brickwall" selected: the host-rate clip holds every output sample at
// −0.01 dBFS times the Soft Clip Output gain, HQ Mode or not, from the very
// first block.
TEST (Brickwall, HoldsTheOutputUnderTheClipTimesTheOutputGain)
{
    for (const bool hq : { false, true })
        for (const float outputDb : { 0.0f, -6.0f })
        {
            auto host = stereoHost (48000, hq);
            host->setParameter (kCompressionOnOff, 0.0f, false);
            host->setParameter (kSoftClipOnOff, 1.0f, false);
            host->setParameter (kSoftClipLimiterOnOff, 1.0f, false);
            host->setParameter (kSoftClipLimiterBrickwall, 1.0f, false);
            host->setParameter (kSoftClipInput, 20.0f, false);
            host->setParameter (kSoftClipOutput, outputDb, false);
            host->setParameter (kSoftClipDrive, 200.0f, false);

            const auto x = sine (1000.0, 1.0, 48000, 48000);
            const auto y = host_test::render (*host, x, 512);
            const double bound = 0.99885 * std::pow (10.0, outputDb / 20.0);
            for (const auto& channel : y)
            {
                EXPECT_LE (peak (channel), bound) << "hq " << hq << " output " << outputDb;
                // And the signal is there: the section clips it hard (its
                // peaks sit well below the limiter's ceiling, which holds
                // the analytic envelope, not the samples).
                EXPECT_GT (peak (channel, 24000), 0.25 * bound);
            }
        }
}

// Either listen fades the brickwall out: Comp Listen on, the hot sine
// passes the host-rate stage unclipped (the compressor's listen signal).
TEST (Brickwall, IsOutWhileListening)
{
    Rig rig;
    rig.set (kCompressionOnOff, 0.0f);
    rig.set (kSoftClipOnOff, 1.0f);
    rig.set (kSoftClipLimiterOnOff, 1.0f);
    rig.set (kSoftClipLimiterBrickwall, 1.0f);
    rig.set (kSidechainListen, 1.0f);
    rig.set (kSidechainFilterOnOff, 0.0f);
    const auto y = rig.run (sine (1000.0, 2.0, 48000, 48000));
    EXPECT_GT (peak (y[0], 24000), 1.9);
}

// ---- Makeup measurement and Apply -------------------------------------------------------

// The follower and source sides of two parameters, as the host parameters
// implement them: the source's link value, the follower's last value.
class FakeParameter : public QWKMetaParameter
{
public:
    explicit FakeParameter (std::int32_t index) : QWKMetaParameter (index, false, 0.0f) {}
    void setValueWithGesture (bool notify, float normalised) override
    {
        ++calls;
        notified = notify;
        value = normalised;
    }
    void linkedValueChanged (std::int32_t) override {}
    void change (float newValue, float replaced) { storeLinkValue ({ newValue, replaced }); }

    int calls = 0;
    bool notified = false;
    float value = -1.0f;
};

struct SuggestionCase
{
    float loss, current, expected;
};

// The suggestion: the loss to the nearest 0.1 dB (halves away from zero),
// kept in 0 … 30; an infinite loss keeps the current makeup, a
// not-a-number gives 0.
TEST (Makeup, SuggestionRoundsToATenthAndStaysInRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const SuggestionCase cases[] = {
        { 12.34f, 0.0f, 12.3f }, { 12.36f, 0.0f, 12.4f }, { 0.25f, 0.0f, 0.3f },
        { 0.04f, 0.0f, 0.0f },   { 0.0f, 5.0f, 0.0f },    { 45.0f, 0.0f, 30.0f },
        { 29.96f, 0.0f, 30.0f }, { inf, 7.5f, 7.5f },     { std::nanf (""), 3.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.expected, MRV0066DSP::suggestMakeup (c.loss, c.current), 1e-5f) << c.loss;
}

// Steady compression of a 1 kHz sine with an editor subscribed: the
// published suggestion is the level the compressor takes away, measured
// here from the audio (input over output level, the section off and the
// makeup at 0), within 0.1 dB. Apply switched on hands it to Makeup Gain
// as its normalised value 4v / (3(v + 10)).
TEST (Makeup, ApplySetsTheMeasuredLoss)
{
    Rig rig;
    FakeEditor editor (*rig.dsp->getMeterMessaging(), 2, 512, 512);
    rig.set (kSoftClipOnOff, 0.0f);
    rig.set (kThreshold, -30.0f);
    rig.set (kRatio, 4.0f);
    rig.set (kMakeupGain, 0.0f);
    rig.set (kMasterMix, 100.0f);

    const auto x = sine (1000.0, 0.5, 48000, 4 * 48000);
    const auto y = rig.run (x);
    editor.deliver();
    const unsigned latency = rig.dsp->getLatencySamples();
    const std::size_t from = x.size() - 48000;
    const double lossDb = 20.0 * std::log10 (rms (x, from - latency, x.size() - latency) / rms (y[0], from, x.size()));
    ASSERT_GT (lossDb, 3.0);

    const auto suggestion = rig.dsp->hostMeterManager().readSuggestedMakeup();
    ASSERT_TRUE (suggestion.has_value());
    EXPECT_NEAR (lossDb, *suggestion, 0.1);
    // The editor sees the loss with the block's frames, and the gap to the
    // current makeup (0 dB here): one more block, its elements alone.
    rig.block (512);
    editor.deliver();
    ASSERT_EQ (2u, editor.received[compressionLoss][0].values.size());
    EXPECT_NEAR (lossDb, editor.received[compressionLoss][0].values[0], 0.1);
    EXPECT_EQ (512.0f, editor.received[compressionLoss][0].values[1]);
    ASSERT_EQ (1u, editor.received[makeupGap][0].values.size());
    EXPECT_NEAR (lossDb, editor.received[makeupGap][0].values[0], 0.1);

    // A restart starts the measurement afresh but keeps what was published.
    rig.dsp->restart();
    EXPECT_FALSE (rig.dsp->comp().inputLevel().isSmoothedValid());
    EXPECT_FALSE (rig.dsp->comp().compressedLevel().isSmoothedValid());
    EXPECT_EQ (suggestion, rig.dsp->hostMeterManager().readSuggestedMakeup());

    FakeParameter makeup ((std::int32_t) kMakeupGain), apply ((std::int32_t) kApply);
    // Off to on: Makeup Gain follows, the host notified.
    apply.change (1.0f, -0.0f);
    rig.dsp->handleParameterLink (&makeup, &apply);
    ASSERT_EQ (1, makeup.calls);
    EXPECT_TRUE (makeup.notified);
    const LD v = *suggestion;
    EXPECT_NEAR ((double) (4 * v / (3 * (v + 10))), makeup.value, 1e-6);
    // On to off, on to on, another source: nothing.
    apply.change (0.0f, 1.0f);
    rig.dsp->handleParameterLink (&makeup, &apply);
    apply.change (1.0f, 1.0f);
    rig.dsp->handleParameterLink (&makeup, &apply);
    FakeParameter other ((std::int32_t) kRatio);
    other.change (1.0f, 0.0f);
    rig.dsp->handleParameterLink (&makeup, &other);
    EXPECT_EQ (1, makeup.calls);
}

// When the music stops, the held levels fall back slowly and the loss of
// the music that stopped keeps coming for tens of seconds of silence. A
// meter reset ends it at once, so the views a reset cleared stay clear;
// the suggestion already published stays.
TEST (Makeup, AMeterResetEndsTheLossOfMusicThatStopped)
{
    Rig rig;
    FakeEditor editor (*rig.dsp->getMeterMessaging(), 2, 512, 512);
    rig.set (kSoftClipOnOff, 0.0f);
    rig.set (kThreshold, -30.0f);
    rig.set (kRatio, 4.0f);
    rig.run (sine (1000.0, 0.5, 48000, 2 * 48000));
    const std::vector<float> second (48000, 0.0f);
    rig.run (second);
    editor.deliver();
    const unsigned before = editor.received[compressionLoss][0].count;
    rig.run (second);
    editor.deliver();
    ASSERT_GT (editor.received[compressionLoss][0].count, before) << "silence alone ends nothing";
    const auto suggestion = rig.dsp->hostMeterManager().readSuggestedMakeup();

    rig.dsp->resetMeters();
    const unsigned losses = editor.received[compressionLoss][0].count;
    const unsigned gaps = editor.received[makeupGap][0].count;
    rig.run (second);
    editor.deliver();
    EXPECT_EQ (losses, editor.received[compressionLoss][0].count);
    EXPECT_EQ (gaps, editor.received[makeupGap][0].count);
    EXPECT_EQ (suggestion, rig.dsp->hostMeterManager().readSuggestedMakeup());
}

// Without a subscriber nothing is measured; with one, silence (below the
// −72 dB gate) publishes nothing either, and Apply then does nothing.
TEST (Makeup, SilenceAndNoSubscriberNeverPublish)
{
    Rig quiet;
    quiet.set (kThreshold, -30.0f);
    quiet.run (sine (1000.0, 0.5, 48000, 48000));
    EXPECT_FALSE (quiet.dsp->hostMeterManager().readSuggestedMakeup().has_value());

    Rig rig;
    FakeEditor editor (*rig.dsp->getMeterMessaging(), 2, 512, 512);
    rig.run (std::vector<float> (2 * 48000, 0.0f));
    editor.deliver();
    EXPECT_FALSE (rig.dsp->hostMeterManager().readSuggestedMakeup().has_value());
    EXPECT_EQ (0u, editor.received[compressionLoss][0].count);

    FakeParameter makeup ((std::int32_t) kMakeupGain), apply ((std::int32_t) kApply);
    apply.change (1.0f, 0.0f);
    rig.dsp->handleParameterLink (&makeup, &apply);
    EXPECT_EQ (0, makeup.calls);
}

// ---- Sidechain Listen ------------------------------------------------------------

// Listen fully on with an external sidechain: the output is the filtered
// sidechain (as the compressor's meter shows it) delayed by the compressor's
// and the section's latency, and nothing of the main signal.
TEST (SidechainListen, GivesTheDelayedFilteredSidechainOnly)
{
    HostConfig config = dsp_rig::kDefaultConfig;
    config.sidechains = 2;
    Rig rig (config);
    FakeEditor editor (*rig.dsp->getMeterMessaging(), 2, 512, 512);
    rig.set (kSidechainListen, 1.0f);
    rig.set (kSidechainFilterOnOff, 1.0f);
    rig.set (kSidechainFilterOnOff + 10, 1.0f);   // the external source
    rig.set (kSidechainFilterOnOff + 12, 100.0f); // wholly external

    const unsigned B = 512;
    const std::size_t blocks = 60;
    const auto main = sine (440.0, 0.5, 48000, blocks * B);
    const auto side = noise (blocks * B, 0.2f, 5);
    std::vector<float> heard, listened;
    for (std::size_t b = 0; b < blocks; ++b)
    {
        for (unsigned c = 0; c < 2; ++c)
        {
            std::copy_n (main.begin() + (std::ptrdiff_t) (b * B), B, rig.in.getChannel (c));
            std::copy_n (side.begin() + (std::ptrdiff_t) (b * B), B, rig.sidechain.getChannel (c));
        }
        rig.dsp->beginBlock();
        rig.dsp->process (&rig.in, &rig.out, &rig.sidechain, B, true);
        rig.dsp->processHostRate (&rig.out, B);
        rig.dsp->endBlock();
        editor.deliver();
        const auto& m = editor.received[sidechainSignal][0].channels[0];
        heard.insert (heard.end(), m.begin(), m.end());
        listened.insert (listened.end(), rig.out.getChannel (0), rig.out.getChannel (0) + B);
    }

    const unsigned delay = rig.dsp->comp().getLatencySamples() + rig.dsp->getSectionLatency();
    // After the listen has faded in (0.25 s).
    for (std::size_t i = 24000; i < listened.size(); ++i)
        ASSERT_NEAR (heard[i - delay], listened[i], 1e-6f) << i;
    // Nothing of the 440 Hz main signal: its correlation with the output.
    LD dot = 0, energy = 0;
    for (std::size_t i = 24000; i < listened.size(); ++i)
    {
        dot += (LD) listened[i] * main[i - delay];
        energy += (LD) main[i - delay] * main[i - delay];
    }
    EXPECT_LT (std::fabs ((double) (dot / energy)), 0.02);
}

// Switched off, the listen fades out over 0.25 s and then empties its delay
// once, so that the next listen starts from silence; the output is the
// processed signal again.
TEST (SidechainListen, TurningItOffFadesBackAndEmptiesTheDelay)
{
    Rig rig;
    rig.set (kCompressionOnOff, 0.0f);
    rig.set (kSoftClipOnOff, 0.0f);
    rig.set (kSidechainListen, 1.0f);
    const auto x = noise (48000, 0.2f, 4);
    rig.run (x);
    EXPECT_TRUE (rig.dsp->comp().sidechain().isListenDelayInUse());

    rig.set (kSidechainListen, 0.0f);
    rig.run (std::vector<float> (x.begin(), x.begin() + 4 * 512));
    EXPECT_TRUE (rig.dsp->comp().sidechain().isListenDelayInUse()); // still fading
    const auto y = rig.run (x);
    EXPECT_FALSE (rig.dsp->comp().sidechain().isListenDelayInUse());
    // Both stages off: the input delayed by the latency, exactly.
    const unsigned delay = rig.dsp->getLatencySamples();
    for (std::size_t i = 24000; i < x.size(); ++i)
        ASSERT_EQ (x[i - delay], y[0][i]) << i;
}

// ---- Drive --------------------------------------------------------------------

struct DriveCase
{
    float percent;
    double position; // v
};

// Drive 0/100/131.03/200 % is the position −1/−0.45/0/1, a drive gain of
// 80v dB below 0 and 40v dB above; with Gain Comp Auto and the limiter idle
// (saturation off, a quiet signal) the section lifts the signal by 5q + x
// dB, x = drive/200 and q = x^2.78: 0, about 1.23 and 6 dB.
TEST (Drive, PositionGainAndAutoLift)
{
    const DriveCase cases[] = { { 0.0f, -1.0 }, { 100.0f, -0.45 }, { 131.03f, 0.0 }, { 200.0f, 1.0 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (c.position, MRVSoftClip::drivePosition (c.percent), 1e-4) << c.percent;

        Rig rig;
        rig.set (kCompressionOnOff, 0.0f);
        rig.set (kSoftClipOnOff, 1.0f);
        rig.set (kSoftClipSaturationOnOff, 0.0f);
        rig.set (kSoftClipLimiterOnOff, 1.0f);
        rig.set (kSoftClipMix, 100.0f);
        rig.set (kMasterMix, 100.0f);
        rig.set (kSoftClipInput, 0.0f);
        rig.set (kSoftClipOutput, 0.0f);
        rig.set (kSoftClipGainComp, 0.0f);
        rig.set (kSoftClipDrive, c.percent);
        const auto x = sine (1000.0, 0.001, 48000, 48000);
        const auto y = rig.run (x);

        const LD v = c.position;
        const LD gainDb = v < 0 ? 80 * v : 40 * v;
        EXPECT_NEAR ((double) std::pow (10.0L, gainDb / 20), rig.dsp->driveGain().getOutput(),
                     1e-3 * (double) std::pow (10.0L, gainDb / 20));

        const LD xf = (LD) c.percent / 200, q = std::pow (xf, 2.78L);
        const double lift = (double) (5 * q + xf);
        const unsigned latency = rig.dsp->getLatencySamples();
        const double measured =
            20.0 * std::log10 (rms (y[0], 36000, 48000) / rms (x, 36000 - latency, 48000 - latency));
        EXPECT_NEAR (lift, measured, 0.01) << c.percent;
    }
    EXPECT_NEAR (1.23, 5 * std::pow (0.5, 2.78) + 0.5, 0.005);
}

// ---- Silence and non-finite input -------------------------------------------------------

// Every section engaged and driven hard: silence in gives exact zeros out,
// HQ Mode or not.
TEST (Silence, GivesExactSilence)
{
    for (const bool hq : { false, true })
    {
        auto host = stereoHost (48000, hq);
        host->setParameter (kSoftClipOnOff, 1.0f, false);
        host->setParameter (kSoftClipDrive, 200.0f, false);
        host->setParameter (kSoftClipSatSlew, 0.0f, false);
        host->setParameter (kSoftClipMode, 2.0f, false);
        host->setParameter (kThreshold, -60.0f, false);
        host->setParameter (kMakeupGain, 30.0f, false);
        const auto y = host_test::render (*host, std::vector<float> (48000, 0.0f), 512);
        for (const auto& channel : y)
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_EQ (0.0f, channel[i]) << "hq " << hq << " at " << i;
    }
}

// An infinite or not-a-number input sample counts as 0: the output is, bit
// for bit, that of the same input with a 0 there, so the compressor goes on
// compressing afterwards instead of holding its gain for good. After a
// reset the DSP runs on cleanly too.
TEST (NonFinite, InputSamplesCountAsZero)
{
    const float values[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    for (const bool hq : { false, true })
        for (const float bad : values)
        {
            HostConfig config = dsp_rig::kDefaultConfig;
            config.blockSize = hq ? 256 : 512;
            config.hq = hq;
            Rig a (config), b (config);
            for (Rig* r : { &a, &b })
            {
                r->set (kThreshold, -30.0f);
                r->set (kSoftClipDrive, 150.0f);
            }
            auto x = noise (16 * 512, 0.3f, 9);
            auto withZero = x;
            x[3000] = bad;
            withZero[3000] = 0.0f;
            const auto ya = a.run (x);
            const auto yb = b.run (withZero);
            for (unsigned c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < x.size(); ++i)
                    ASSERT_EQ (yb[c][i], ya[c][i]) << "hq " << hq << " channel " << c << " at " << i;
            EXPECT_LT (a.dsp->hostMeterManager().mCompressorGrDb, -1.0f);

            a.dsp->reset();
            const auto after = a.run (noise (8 * 512, 0.3f, 10));
            for (const auto& channel : after)
                for (const float v : channel)
                    ASSERT_TRUE (std::isfinite (v));
        }
}

} // namespace

} // namespace test_MRV0066DSPChain
