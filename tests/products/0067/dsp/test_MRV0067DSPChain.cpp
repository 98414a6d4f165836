// The signal chain of the soft-clip product's DSP: ceilings, listen,
// silence, readouts and the allocation-free block.

#include "dsp/resampling/MRVSRC.h"
#include "tests/dsp/limiter/TruePeakEstimator.h"
#include "tests/support/AllocationCounter.h"
#include "tests/products/0067/dsp/SoftClipRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace softclip_rig;

namespace
{

double peakOf (const Multi& y, std::size_t from = 0)
{
    double peak = 0.0;
    for (const auto& channel : y)
        for (std::size_t i = from; i < channel.size(); ++i)
            peak = std::max (peak, std::fabs (channel[i]));
    return peak;
}

// The registry's elements, collected as the editor would receive them.
struct MeterLog
{
    explicit MeterLog (MRV0067DSP& dsp, unsigned channels, unsigned block) : registry (*dsp.getMeterMessaging())
    {
        emphasis.resize (channels);
        registry.unsubscribeAll();
        registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
            emphasisMeter,
            [this] (const MeterData& d) {
                const auto& m = dynamic_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (d);
                for (unsigned c = 0; c < emphasis.size(); ++c)
                    emphasis[c].insert (emphasis[c].end(), m.buffer->getChannel (c),
                                        m.buffer->getChannel (c) + m.frames);
            },
            channels, block);
        registry.subscribe<SharedMeterTypes::DataArray<float>> (
            readoutMeter, 0,
            [this] (const MeterData& d) {
                const auto& a = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (d);
                readouts.assign (a.values.get(), a.values.get() + a.count);
            },
            12);
        registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
            vuSourceMeter,
            [this] (const MeterData& d) {
                const auto& m = dynamic_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (d);
                vuFrames += m.frames;
                for (unsigned i = 0; i < m.frames; ++i)
                    vuMinimum = std::min (vuMinimum, m.buffer->getChannel (0)[i]);
            },
            channels, block);
        registry.subscribe<SharedMeterTypes::MRVAudioBufferMeter<float>> (
            softClipCaptureMeter,
            [this] (const MeterData& d) {
                points += dynamic_cast<const SharedMeterTypes::MRVAudioBufferMeter<float>&> (d).frames;
            },
            2, block);
        registry.subscribe<SharedMeterTypes::DataArray<float>> (
            softClipCaptureMeter, 1, [this] (const MeterData&) { ++peakPushes; }, 2);
        registry.resume();
    }

    void deliver() { registry.deliverToSubscribers(); }

    MeterMessaging& registry;
    std::vector<std::vector<float>> emphasis;
    std::vector<float> readouts;
    std::size_t vuFrames = 0;
    float vuMinimum = std::numeric_limits<float>::infinity();
    std::size_t points = 0;
    std::size_t peakPushes = 0;
};

// ---- Ceilings ------------------------------------------------------------------------------

struct CeilingCase
{
    const char* name;
    unsigned mode;
    float inputDb;
    std::vector<double> (*signal) (double rate, std::size_t n);
};

std::vector<double> loudSine (double rate, std::size_t n) { return sine (997.0, 1.0, rate, n); }
std::vector<double> loudNoise (double, std::size_t n) { return noise (0.9, n, 7); }
std::vector<double> twoTones (double rate, std::size_t n)
{
    auto a = sine (3100.0, 0.6, rate, n), b = sine (14900.0, 0.6, rate, n);
    for (std::size_t i = 0; i < n; ++i)
        a[i] += b[i];
    return a;
}
std::vector<double> highSine (double rate, std::size_t n) { return sine (15000.0, 1.0, rate, n); }
// A tone swelling by 20 dB and back every 100 ms, smoothly.
std::vector<double> swells (double rate, std::size_t n)
{
    auto x = sine (440.0, 1.0, rate, n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= 0.55 + 0.45 * std::cos (2.0 * std::numbers::pi * (double) i / (0.1 * rate));
    return x;
}
// Bursts 20 dB apart, so the limiter releases and attacks again.
std::vector<double> bursts (double rate, std::size_t n)
{
    auto x = sine (440.0, 1.0, rate, n);
    for (std::size_t i = 0; i < n; ++i)
        if ((i / (std::size_t) (0.05 * rate)) % 2 == 1) x[i] *= 0.1;
    return x;
}

// Mix 100 %, drive 200 % (+40 dB on the detector): the limiter alone holds
// the section's output (before the host-rate clip) under −0.01 dB.
TEST (Ceiling, ProcessOutputStaysUnderTheLimiterCeilingAtFullDrive)
{
    const CeilingCase cases[] = {
        { "Chino sine +12 dB", 0, 12.0f, loudSine },   { "Rødovre noise +12 dB", 1, 12.0f, loudNoise },
        { "Detroit bursts +18 dB", 2, 18.0f, bursts }, { "Melbourn tones +20 dB", 3, 20.0f, twoTones },
        { "Chino noise +30 dB", 0, 30.0f, loudNoise },
    };
    for (const CeilingCase& k : cases)
    {
        SCOPED_TRACE (k.name);
        Rig rig ({ .rate = 48000 });
        rig.set (MRV0067Param::kSoftClipDrive, 200.0f);
        rig.set (MRV0067Param::kSoftClipMode, (float) k.mode);
        rig.set (MRV0067Param::kSoftClipInput, k.inputDb);
        const auto x = k.signal (48000, 24000);
        const Multi y = rig.run ({ x, x }, false);
        EXPECT_LE (peakOf (y), 0.99885);
        EXPECT_LT (rig.dsp->getHeldLimiterGainReduction(), -1.0f); // it was limiting, not idle
    }
}

// The host's band at twice its rate: a 48 kHz signal through a 2× up
// converter, as the DSP host feeds its HQ instance.
std::vector<double> atTwiceTheRate (const std::vector<double>& x)
{
    unsigned block = 512;
    MRVSRC<float> up;
    up.setup (&block, 1, 0, 48000.0, 96000.0);
    MRVAudioBuffer<float> in (1, block), out (1, up.getMaxDestLength());
    std::vector<double> y;
    for (std::size_t offset = 0; offset + block <= x.size(); offset += block)
    {
        for (unsigned i = 0; i < block; ++i)
            in.getChannel (0)[i] = (float) x[offset + i];
        unsigned produced = 0;
        up.processSrc (in, block, out, produced);
        y.insert (y.end(), out.getChannel (0), out.getChannel (0) + produced);
    }
    return y;
}

// In HQ Mode the 8× true peak of the section's output stays under −0.05 dB,
// also where the soft clipper, driven hard, multiplies content above the
// host's band into the limiter's input. Signals in the host's band, as the
// DSP host delivers them.
TEST (Ceiling, HQTruePeakStaysUnderItsCeiling)
{
    const test_limiter::TruePeakEstimator truePeak;
    const CeilingCase cases[] = {
        { "Chino sine +18 dB", 0, 18.0f, loudSine },     { "Chino 15 kHz +18 dB", 0, 18.0f, highSine },
        { "Melbourn tones +18 dB", 3, 18.0f, twoTones }, { "Melbourn noise +18 dB", 3, 18.0f, loudNoise },
        { "Rødovre noise +18 dB", 1, 18.0f, loudNoise }, { "Detroit swells +18 dB", 2, 18.0f, swells },
    };
    for (const CeilingCase& k : cases)
    {
        SCOPED_TRACE (k.name);
        Rig rig ({ .rate = 96000, .block = 1024, .factor = 2 });
        rig.set (MRV0067Param::kSoftClipDrive, 200.0f);
        rig.set (MRV0067Param::kSoftClipMode, (float) k.mode);
        rig.set (MRV0067Param::kSoftClipInput, k.inputDb);
        const auto x = atTwiceTheRate (k.signal (48000, 24576));
        const Multi y = rig.run ({ x, x }, false);
        // From 0.1 s on, and away from the end, where the estimator would see
        // the signal cut off (its sinc rings at a step).
        const std::size_t margin = 2 * test_limiter::TruePeakEstimator::kZeroCrossings;
        double peak = 0.0;
        for (const auto& channel : y)
            peak = std::max (peak, truePeak.peak (channel, 9600, channel.size() - margin));
        EXPECT_LE (peak, 0.99426);
        EXPECT_LT (rig.dsp->getHeldLimiterGainReduction(), -1.0f); // it was limiting
    }
}

// Brickwall at a mix below 100 %: the in-section fixed knee holds the
// output, although the half-mixed limiter alone lets a hot input over.
TEST (Ceiling, InSectionBrickwallHoldsTheCeilingAtPartialMix)
{
    for (const bool brickwall : { false, true })
    {
        Rig rig ({});
        rig.set (MRV0067Param::kSoftClipMix, 50.0f);
        rig.set (MRV0067Param::kLimiterBrickwall, brickwall ? 1.0f : 0.0f);
        const auto x = sine (997.0, 3.0, 48000, 24000);
        const double peak = peakOf (rig.run ({ x, x }, false), 4800);
        // The float output may round up by half a unit.
        if (brickwall)
            EXPECT_LE (peak, rig.dsp->clipper().getCeiling() + 6e-8);
        else
            EXPECT_GT (peak, 1.2);
    }
}

// The host-rate clip acts on the level before Soft Clip Output and fades in
// with Brickwall or a mix of exactly 100 %.
TEST (Ceiling, HostRateClipSitsBeforeTheOutputGain)
{
    struct Row
    {
        float mix, brickwall, outputDb;
        bool clipped;
    };
    const Row rows[] = { { 100, 0, 6, true }, { 50, 1, 6, true }, { 50, 0, 0, false }, { 100, 1, -6, true } };
    for (const Row& r : rows)
    {
        Rig rig ({});
        rig.set (MRV0067Param::kSoftClipMix, r.mix);
        rig.set (MRV0067Param::kLimiterBrickwall, r.brickwall);
        rig.set (MRV0067Param::kSoftClipOutput, r.outputDb);
        rig.set (MRV0067Param::kLimiterOnOff, 1.0f);
        rig.block (64);
        EXPECT_EQ (r.clipped ? 1.0 : 0.0, rig.dsp->brickwallFade().getOutput()) << r.mix << " " << r.brickwall;

        // A full-scale square at the host stage's input alone shows the clip.
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 64; ++i)
                rig.out.getChannel (c)[i] = (i % 2 == 0 ? 3.0f : -3.0f);
        rig.dsp->beginBlock();
        rig.dsp->processHostRate (&rig.out, 64);
        rig.dsp->endBlock();
        const double gain = std::pow (10.0, r.outputDb / 20.0 * MRV0067DSP::shapedMix (r.mix));
        const float expected = r.clipped ? (float) (MRV0067DSP::kHostClipLevel * gain) : 3.0f;
        EXPECT_FLOAT_EQ (expected, rig.out.getChannel (0)[0]);
        EXPECT_FLOAT_EQ (-expected, rig.out.getChannel (1)[1]);
    }
}

// ---- Mix 0 and limiter off: a delay ---------------------------------------------------------

TEST (Passage, MixZeroAndLimiterOffDelayTheInputExactly)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Rig rig ({ .rate = rate });
        rig.set (MRV0067Param::kSoftClipMix, 0.0f);
        rig.set (MRV0067Param::kLimiterOnOff, 0.0f);
        rig.set (MRV0067Param::kSoftClipDrive, 200.0f); // nothing of it may show
        const auto x = noise (0.99, 20000, 3);
        const Multi y = rig.run ({ x, x });
        const unsigned latency = rig.dsp->getLatencySamples();
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ ((float) (i >= latency ? x[i - latency] : 0.0), (float) y[1][i]) << rate << " at " << i;
    }
}

// ---- Listen -----------------------------------------------------------------------------

// With Emphasis Listen on, the output is the emphasis signal (as its meter
// shows it), delayed by the section's latency; at the host rate that is the
// whole latency, in HQ Mode the DSP host adds the pad.
TEST (Listen, GivesTheEmphasisSignalDelayedByTheLatency)
{
    for (const unsigned factor : { 0u, 2u })
    {
        SCOPED_TRACE (factor);
        const double rate = factor == 0 ? 48000.0 : 96000.0;
        Rig rig ({ .rate = rate, .factor = factor });
        MeterLog meters (*rig.dsp, 2, 512);
        rig.set (MRV0067Param::kEmphasisListen, 1.0f);
        rig.set (MRV0067Param::kEmphasisTilt, 6.0f);
        rig.set (MRV0067Param::kEmphasisFreqLow, 300.0f);
        rig.set (MRV0067Param::kEmphasisSlopeLow, -50.0f);
        rig.set (MRV0067Param::kEmphasisFreqHigh, 2500.0f);
        rig.set (MRV0067Param::kEmphasisResonanceHigh, 6.0f);
        rig.set (MRV0067Param::kEmphasisTrim, -3.0f);
        const auto left = noise (0.5, 40000, 11), right = noise (0.3, 40000, 12);
        const Multi y = rig.run ({ left, right }, factor == 0, [&] (std::size_t) { meters.deliver(); });
        meters.deliver();

        const unsigned delay = rig.dsp->getSectionLatency();
        const auto* pad = rig.dsp->getLatencySanitizer();
        EXPECT_EQ (rig.dsp->getLatencySamples(), delay + (pad != nullptr ? pad->getExtraDelay() : 0u));
        ASSERT_EQ (y[0].size(), meters.emphasis[0].size());
        const std::size_t settled = (std::size_t) (0.12 * rate) + delay;
        double energy = 0.0;
        for (unsigned c = 0; c < 2; ++c)
            for (std::size_t i = settled; i < y[c].size(); ++i)
            {
                ASSERT_EQ (meters.emphasis[c][i - delay], (float) y[c][i]) << c << " at " << i;
                energy += y[c][i] * y[c][i];
            }
        EXPECT_GT (energy, 1.0);
        // The VU's limiter source shows no reduction while listening, and the
        // held reduction does not grow.
        EXPECT_EQ (1.0f, meters.vuMinimum);
        EXPECT_EQ (0.0f, rig.dsp->getHeldLimiterGainReduction());
    }
}

TEST (Listen, TurningItOffFadesBackAndEmptiesTheDelay)
{
    Rig rig ({});
    rig.set (MRV0067Param::kEmphasisListen, 1.0f);
    const auto x = noise (0.5, 9600, 5);
    rig.run ({ x, x });
    EXPECT_TRUE (rig.dsp->emphasis().isListenDelayInUse());
    rig.set (MRV0067Param::kEmphasisListen, 0.0f);
    rig.run ({ x, x });
    EXPECT_FALSE (rig.dsp->emphasis().isListenDelayInUse());
    EXPECT_EQ (1.0, rig.dsp->listenFade().getOutput());
}

// ---- Silence, readouts, allocation -----------------------------------------------------

struct Setting
{
    unsigned index;
    float value;
};

TEST (Silence, GivesExactZeros)
{
    const std::vector<std::vector<Setting>> settings = {
        {},
        { { MRV0067Param::kSoftClipDrive, 200 }, { MRV0067Param::kSoftClipMode, 3 } },
        { { MRV0067Param::kSatSlew, 200 }, { MRV0067Param::kSoftClipInput, 30 }, { MRV0067Param::kSoftClipMode, 2 } },
        { { MRV0067Param::kEmphasisTilt, -30 }, { MRV0067Param::kEmphasisTrim, -96 }, { MRV0067Param::kGainComp, 1 } },
        { { MRV0067Param::kEmphasisListen, 1 }, { MRV0067Param::kSoftClipMix, 40 } },
        { { MRV0067Param::kLinkSideGain, -96 }, { MRV0067Param::kLimiterLink, 2 }, { MRV0067Param::kSatSlew, 0 } },
    };
    for (const unsigned factor : { 0u, 2u })
        for (std::size_t s = 0; s < settings.size(); ++s)
        {
            Rig rig ({ .rate = factor == 0 ? 44100.0 : 88200.0, .factor = factor });
            MeterLog meters (*rig.dsp, 2, 512);
            for (const Setting& k : settings[s])
                rig.set (k.index, k.value);
            const std::vector<double> x (30000, 0.0);
            const Multi y = rig.run ({ x, x }, factor == 0, [&] (std::size_t) { meters.deliver(); });
            for (const auto& channel : y)
                for (std::size_t i = 0; i < channel.size(); ++i)
                    ASSERT_EQ (0.0, channel[i]) << "setting " << s << " factor " << factor << " at " << i;
            EXPECT_EQ (0.0f, rig.dsp->getHostMeterValues()[0]);
            EXPECT_GT (rig.dsp->getHeldLimiterGainReduction(), -1e-9f);
        }
}

TEST (Readouts, LongTermLoudnessIsMinusInfinityOnSilence)
{
    Rig rig ({});
    MeterLog meters (*rig.dsp, 2, 512);
    rig.set (MRV0067Param::kSoftClipMix, 0.0f);
    auto run = [&] (const std::vector<double>& x) {
        rig.run ({ x, x }, true, [&] (std::size_t) { meters.deliver(); });
        meters.deliver();
    };
    run (std::vector<double> (48000 * 4, 0.0));
    ASSERT_EQ (12u, meters.readouts.size());
    EXPECT_EQ (-std::numeric_limits<float>::infinity(), meters.readouts[1]);
    EXPECT_EQ (0.0f, meters.readouts[2]);
    EXPECT_EQ (0.0f, meters.readouts[0]);

    // A stereo 1 kHz sine at −20 dBFS peak reads −20 LUFS (its K-weighting
    // at 1 kHz and the −0.691 offset cancel for a sine's −3 dB); measured
    // from a reset, so no window straddles the silence before it.
    rig.dsp->resetMeters();
    run (sine (1000.0, 0.1, 48000, 48000 * 4));
    EXPECT_NEAR (-20.0f, meters.readouts[1], 0.1f);

    // A reset makes it invalid again until the next 400 ms are measured.
    rig.dsp->resetMeters();
    run (std::vector<double> (48000 / 5, 0.0));
    EXPECT_EQ (-std::numeric_limits<float>::infinity(), meters.readouts[1]);
}

TEST (Readouts, HeldGainReductionFollowsTheLimiterUntilReset)
{
    Rig rig ({});
    MeterLog meters (*rig.dsp, 2, 512);
    rig.set (MRV0067Param::kSoftClipInput, 12.0f);
    const auto x = loudSine (48000, 9600);
    rig.run ({ x, x }, true, [&] (std::size_t) { meters.deliver(); });
    meters.deliver();
    const float held = rig.dsp->getHeldLimiterGainReduction();
    EXPECT_LT (held, -6.0f);
    EXPECT_EQ (held, meters.readouts[0]);
    EXPECT_GT (rig.dsp->getHostMeterValues()[0], 0.4f);
    EXPECT_GT (meters.points, 0u);
    EXPECT_GT (meters.peakPushes, 0u);
    rig.dsp->resetMeters();
    EXPECT_EQ (0.0f, rig.dsp->getHeldLimiterGainReduction());
}

// Every block allocates nothing, whatever changes and with every meter
// subscribed.
TEST (Allocation, NoneInAnyBlock)
{
    const std::vector<Setting> changes = {
        { MRV0067Param::kSoftClipMode, 2 },       { MRV0067Param::kSoftClipDrive, 180 },
        { MRV0067Param::kSatSlew, 20 },           { MRV0067Param::kSatSlew, 170 },
        { MRV0067Param::kEmphasisTilt, 12 },      { MRV0067Param::kEmphasisFreqLow, 400 },
        { MRV0067Param::kEmphasisSlopeHigh, 60 }, { MRV0067Param::kEmphasisTrim, -96 },
        { MRV0067Param::kEmphasisListen, 1 },     { MRV0067Param::kVUMeterMode, 1 },
        { MRV0067Param::kEmphasisListen, 0 },     { MRV0067Param::kVUMeterMode, 2 },
        { MRV0067Param::kSoftClipMode, 3 },       { MRV0067Param::kGainComp, 1 },
        { MRV0067Param::kSoftClipMix, 60 },       { MRV0067Param::kLimiterBrickwall, 0 },
        { MRV0067Param::kLimiterLink, 2 },        { MRV0067Param::kLinkSideGain, -12 },
        { MRV0067Param::kSoftClipOutput, -4 },    { MRV0067Param::kEmphasisSource, 1 },
        { MRV0067Param::kLimiterOnOff, 0 },       { MRV0067Param::kSoftClipMode, 9 },
        { MRV0067Param::kSaturationOnOff, 0 },    { MRV0067Param::kLimiterSlew, 0 },
    };
    for (const unsigned factor : { 0u, 2u })
    {
        SCOPED_TRACE (factor);
        Rig rig ({ .rate = factor == 0 ? 48000.0 : 96000.0, .sidechains = 2, .factor = factor });
        MeterLog meters (*rig.dsp, 2, 512);
        const auto x = noise (0.9, 512, 9);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 512; ++i)
            {
                rig.in.getChannel (c)[i] = (float) x[i];
                rig.side.getChannel (c)[i] = (float) x[511 - i];
            }
        rig.block (512, factor == 0, true); // first settings
        meters.deliver();
        std::size_t allocations = 0;
        for (std::size_t b = 0; b < 4 * changes.size(); ++b)
        {
            if (b % 4 == 0) rig.set (changes[b / 4].index, changes[b / 4].value);
            allocations += test_support::allocationsDuring ([&] { rig.block (512, factor == 0, true); });
            meters.deliver();
        }
        EXPECT_EQ (0u, allocations);
        EXPECT_GT (meters.vuFrames, 0u);
    }
}

} // namespace
