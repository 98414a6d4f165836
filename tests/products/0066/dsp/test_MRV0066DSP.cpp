#include "products/0066/dsp/MRV0066DSP.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"

#include "dsp/dynamics/MRVChannelGroups.h"
#include "dsp/resampling/MRVResamplerPair.h"
#include "tests/support/AllocationCounter.h"
#include "tests/products/0066/dsp/DSPRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace test_MRV0066DSP
{

namespace
{

using namespace MRV0066Param;
using dsp_rig::FakeEditor;
using dsp_rig::Rig;

// ---- Latency ------------------------------------------------------------------

// The round trip of a resampler pair as the stages build theirs, DSP-rate
// samples.
unsigned pairLatency (double rate, unsigned block, unsigned factor, unsigned quality)
{
    MRVResamplerPair pair;
    pair.setup ({ .blockSize = block, .sampleRate = rate, .channelCount = 1 }, factor, quality);
    return (unsigned) pair.getLatency();
}

// The latency from its parts, each from its own definition: the
// compressor's detector lookahead f·ceil(fs·0.00245/(2f)) and its peak
// window round(16·fs/88200) (made even in HQ Mode), the limiter's lookahead
// f·ceil(fs·0.008/(2f)) and, in HQ Mode, its true-peak converters (preset 6,
// which passes the DSP rate's whole band, 8× below 176.4 kHz) and the saturation stage's converters (preset 8, 16×
// below 176.4 kHz); an odd HQ total gets one sample more.
unsigned expectedLatency (double hostRate, bool hq, unsigned hostBlock)
{
    const unsigned f = hq ? 2 : 1;
    const double fs = hostRate * f;
    const unsigned lookahead = f * (unsigned) std::ceil (fs * 0.0024500000000000004 / (2 * f));
    unsigned window = (unsigned) std::lround (16 * fs / 88200);
    if (hq && window % 2 == 1) ++window;
    unsigned limiter = f * (unsigned) std::ceil (fs * 0.008 / (2 * f));
    unsigned total = lookahead + window + limiter;
    if (! hq) return total;
    const unsigned multiples = std::max (1u, (unsigned) std::floor (fs / 88200));
    total += pairLatency (fs, f * hostBlock, 8 / multiples, 6);
    total += pairLatency (fs, f * hostBlock, 16 / multiples, 8);
    return total + total % 2;
}

struct LatencyCase
{
    double hostRate;
    bool hq;
    unsigned expected; // without HQ Mode the Part's totals; 0: from expectedLatency
};

class DSPLatency : public ::testing::TestWithParam<LatencyCase>
{};

TEST_P (DSPLatency, IsTheSumOfTheStagesMadeEvenInHQ)
{
    const auto& c = GetParam();
    const unsigned f = c.hq ? 2 : 1;
    MRV0066DSP dsp (f * 512, f * c.hostRate, 2, 2, 0, QWChannelSet::stereo, QWChannelSet::stereo, QWChannelSet::none,
                    c.hq ? 2 : 0);
    const unsigned expected = c.expected != 0 ? c.expected : expectedLatency (c.hostRate, c.hq, 512);
    EXPECT_EQ (expected, expectedLatency (c.hostRate, c.hq, 512));
    EXPECT_EQ (expected, dsp.getLatencySamples());
    RecordProperty ("latency", (int) dsp.getLatencySamples());

    EXPECT_EQ (c.hq, dsp.xformer().mEnabled);
    EXPECT_EQ (c.hq, dsp.limiter().hasTruePeak());
    EXPECT_EQ (dsp.getSectionLatency(),
               dsp.limiter().getLatency() + (c.hq ? (unsigned) dsp.xformer().mResampler->getLatency() : 0u));
    if (c.hq)
    {
        EXPECT_EQ (0u, dsp.getLatencySamples() % 2);
        const unsigned parts = dsp.comp().getLatencySamples() + dsp.getSectionLatency();
        ASSERT_EQ (parts % 2 == 1, dsp.getLatencySanitizer() != nullptr);
        if (dsp.getLatencySanitizer() != nullptr)
        {
            EXPECT_EQ (1u, dsp.getLatencySanitizer()->getExtraDelay());
        }
    }
    else
    {
        EXPECT_EQ (nullptr, dsp.getLatencySanitizer());
    }

    // Sidechain Listen hears the sidechain through a delay of the whole
    // latency; the section's input waits for the section.
    EXPECT_EQ (dsp.getLatencySamples(), dsp.comp().sidechain().listenDelay().getBaseDelay());
    EXPECT_EQ (dsp.getSectionLatency(), dsp.inputDelay().getBaseDelay());
}

INSTANTIATE_TEST_SUITE_P (Rates, DSPLatency,
                          ::testing::Values (LatencyCase { 44100, false, 240 }, LatencyCase { 48000, false, 260 },
                                             LatencyCase { 96000, false, 519 }, LatencyCase { 44100, true, 0 },
                                             LatencyCase { 48000, true, 0 }, LatencyCase { 96000, true, 0 }));

// ---- Construction for every layout ---------------------------------------------

struct LayoutCase
{
    const char* name;
    unsigned inputs, outputs;
    std::vector<int> types;
};

const std::vector<LayoutCase>& layouts()
{
    static const std::vector<LayoutCase> cases {
        { "mono", 1, 1, { 3 } },
        { "stereo", 2, 2, { 1, 2 } },
        { "LCR", 3, 3, { 1, 2, 3 } },
        { "quadraphonic", 4, 4, { 1, 2, 5, 6 } },
        { "5.1", 6, 6, { 1, 2, 3, 4, 5, 6 } },
        { "6.1", 7, 7, { 1, 2, 3, 4, 5, 6, 9 } },
        { "7.1", 8, 8, { 1, 2, 3, 4, 10, 11, 20, 21 } },
        { "centre and top front centre", 4, 4, { 1, 2, 3, 14 } },
        { "5.1 with LFE 2", 7, 7, { 1, 2, 3, 4, 5, 6, 19 } },
        { "7.1.4", 12, 12, { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21 } },
        { "mono into stereo", 1, 2, { 1, 2 } },
        // More input than output channels: the processor refuses such
        // layouts, the DSP still must not step outside its buffers.
        { "stereo into mono", 2, 1, { 3 } },
        { "5.1 into stereo", 6, 2, { 1, 2 } },
    };
    return cases;
}

class DSPLayout : public ::testing::TestWithParam<std::tuple<std::size_t, bool>>
{};

// Built, given its channel types, run and destroyed for every layout, HQ
// Mode on and off (the address sanitizer build runs this too): everything
// the blocks touch is sized for the channels that feed it, and steady
// blocks allocate nothing.
TEST_P (DSPLayout, BuildsRunsAndTearsDown)
{
    const auto& [index, hq] = GetParam();
    const LayoutCase& layout = layouts()[index];
    SCOPED_TRACE (layout.name);
    const unsigned f = hq ? 2 : 1;
    const unsigned nCh = std::max (layout.inputs, layout.outputs);
    Rig rig ({ .blockSize = 128,
               .sampleRate = 44100.0,
               .inputs = layout.inputs,
               .outputs = layout.outputs,
               .sidechains = layout.inputs,
               .hq = hq },
             layout.types);
    MRV0066DSP& dsp = *rig.dsp;

    EXPECT_EQ (nCh, dsp.getWorkChannels());
    EXPECT_EQ (nCh, dsp.emphasisFilters().getNumChannels());
    EXPECT_EQ (nCh, dsp.gainFilters().getNumChannels());
    EXPECT_EQ (nCh, dsp.slewShelf().getNumChannels());
    EXPECT_EQ (nCh, dsp.inputDelay().getNumChannels());
    EXPECT_EQ (layout.outputs, dsp.softClipCapture().getNumChannels());
    EXPECT_EQ (layout.outputs, dsp.loudness().getNumChannels());
    EXPECT_EQ (layout.outputs == 2, dsp.sideLinkGain() != nullptr);
    EXPECT_EQ (std::max (f * 128, dsp.xformer().getOversampledBlockSize()), dsp.getCurveScratchLength());
    EXPECT_EQ (hq ? 16u : 1u, dsp.xformer().mFactor);
    EXPECT_EQ (hq ? 2048u : 1024u, dsp.driveCurveEQ().mFftSize);
    if (auto* sanitizer = dsp.getLatencySanitizer())
    {
        EXPECT_EQ (layout.outputs, sanitizer->getChannelCount());
    }

    FakeEditor editor (*dsp.getMeterMessaging(), nCh, f * 128, dsp.softClipCapture().getPointsPerBlock());
    const auto x = dsp_rig::noise (f * 128 * 6, 0.3f, 3);
    rig.run (x);
    editor.deliver();
    EXPECT_GT (editor.total(), 0u);

    // After the first blocks (every parameter new) the blocks are steady.
    for (const int vuMode : { 0, 1, 2, 3 })
    {
        rig.set (kVuMeterMode, (float) vuMode);
        rig.block (f * 128);
        EXPECT_EQ (0u, test_support::allocationsDuring ([&] {
                       for (int b = 0; b < 3; ++b)
                           rig.block (f * 128 - (unsigned) b);
                   }))
            << vuMode;
        editor.deliver();
    }
    dsp.reset();
    dsp.resetMeters();
    rig.run (x);
}

INSTANTIATE_TEST_SUITE_P (Layouts, DSPLayout,
                          ::testing::Combine (::testing::Range<std::size_t> (0, 13), ::testing::Bool()));

// A stage that refuses the configuration (the saturation stage's
// converters below 8 kHz) makes the whole construction fail with its
// exception; what was built by then is released (the address sanitizer
// build also checks for leaks).
TEST (MRV0066DSP, AStageThatRefusesTheRateFailsTheConstruction)
{
    try
    {
        MRV0066DSP dsp (256, 7000.0, 2, 2, 0, QWChannelSet::stereo, QWChannelSet::stereo, QWChannelSet::none, 2);
        FAIL() << "built at 7 kHz in HQ Mode";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ ("MRVSRC: source Sr is out of bounds", e.what());
    }
    // The same rate without HQ Mode has no converters to refuse it.
    EXPECT_NO_THROW (
        MRV0066DSP (256, 7000.0, 2, 2, 0, QWChannelSet::stereo, QWChannelSet::stereo, QWChannelSet::none, 0));
}

// ---- Channel types and link groups ----------------------------------------------

struct GroupCase
{
    const char* name;
    std::vector<int> types;
    std::vector<unsigned> centre, lfe, left, right;
    std::vector<std::pair<unsigned, unsigned>> pairs;
    bool linkCentreTrim, linkLfeTrim;
};

// The lists each layout gives, from the table of channel types to link
// groups: centre 3, 14, 17; LFE 4 (not 19); left 1, 7, 13, 16, 22, 24 and
// the left surrounds 5, 10, 20 (also back); right their mirror images; Cs
// back only; everything else in no list.
TEST (MRV0066DSPChannelTypes, GiveTheLinkListsAndTrims)
{
    const std::vector<GroupCase> cases {
        { "mono", { 3 }, { 0 }, {}, {}, {}, {}, true, false },
        { "stereo", { 1, 2 }, {}, {}, { 0 }, { 1 }, { { 0, 1 } }, false, false },
        { "LCR", { 1, 2, 3 }, { 2 }, {}, { 0 }, { 1 }, { { 0, 1 } }, true, false },
        { "quadraphonic", { 1, 2, 5, 6 }, {}, {}, { 0, 2 }, { 1, 3 }, { { 0, 1 }, { 2, 3 } }, false, false },
        { "5.1", { 1, 2, 3, 4, 5, 6 }, { 2 }, { 3 }, { 0, 4 }, { 1, 5 }, { { 0, 1 }, { 4, 5 } }, true, true },
        { "6.1 (Cs on both sides, in no pair)",
          { 1, 2, 3, 4, 5, 6, 9 },
          { 2 },
          { 3 },
          { 0, 4, 6 },
          { 1, 5, 6 },
          { { 0, 1 }, { 4, 5 } },
          true,
          true },
        { "7.1 (side and rear pairs apart)",
          { 1, 2, 3, 4, 10, 11, 20, 21 },
          { 2 },
          { 3 },
          { 0, 4, 6 },
          { 1, 5, 7 },
          { { 0, 1 }, { 4, 5 }, { 6, 7 } },
          true,
          true },
        { "centre and Tfc (two centres: no link trim)",
          { 1, 2, 3, 14 },
          { 2, 3 },
          {},
          { 0 },
          { 1 },
          { { 0, 1 } },
          false,
          false },
        { "5.1 with LFE 2",
          { 1, 2, 3, 4, 5, 6, 19 },
          { 2 },
          { 3 },
          { 0, 4 },
          { 1, 5 },
          { { 0, 1 }, { 4, 5 } },
          true,
          true },
        { "Lc without Rc, top middle, unknown codes",
          { 1, 2, 7, 12, 0, 26 },
          {},
          {},
          { 0, 2 },
          { 1 },
          { { 0, 1 } },
          false,
          false },
    };
    for (const GroupCase& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto channels = (unsigned) c.types.size();
        Rig rig ({ .blockSize = 64, .sampleRate = 48000.0, .inputs = channels, .outputs = channels }, c.types);
        MRV0066DSP& dsp = *rig.dsp;
        auto& link = dsp.comp().link();

        EXPECT_EQ (c.centre, link.centreChannels());
        EXPECT_EQ (c.lfe, link.lfeChannels());
        EXPECT_EQ (c.left, link.leftChannels());
        EXPECT_EQ (c.right, link.rightChannels());
        EXPECT_EQ (c.pairs, link.stereoPairs());
        EXPECT_EQ (c.linkCentreTrim, link.centreTrim() != nullptr);
        EXPECT_EQ (c.linkLfeTrim, link.lfeTrim() != nullptr);
        ASSERT_EQ (channels, link.channelGroups().size());

        // The section and the limiter: every centre and LFE channel, however
        // many, with a trim and a group block when there is one.
        EXPECT_EQ (c.centre, dsp.centreChannels());
        EXPECT_EQ (c.lfe, dsp.lfeChannels());
        EXPECT_EQ (! c.centre.empty(), dsp.centreLinkTrim() != nullptr);
        EXPECT_EQ (! c.lfe.empty(), dsp.lfeLinkTrim() != nullptr);
        EXPECT_EQ (std::set<int> (c.centre.begin(), c.centre.end()),
                   std::set<int> (dsp.limiter().getCentreSet().begin(), dsp.limiter().getCentreSet().end()));
        EXPECT_EQ (std::set<int> (c.lfe.begin(), c.lfe.end()),
                   std::set<int> (dsp.limiter().getLfeSet().begin(), dsp.limiter().getLfeSet().end()));

        // The loudness meter weighs the channels by these types.
        for (unsigned i = 0; i < channels; ++i)
            EXPECT_EQ (MRVLoudnessMeter::weightForChannelType (c.types[i]), dsp.loudness().getWeight (i)) << i;
    }
}

// Types handed over again give the same lists, not each channel twice.
TEST (MRV0066DSPChannelTypes, HandedOverTwiceGiveTheSameLists)
{
    Rig rig ({ .blockSize = 64, .sampleRate = 48000.0, .inputs = 6, .outputs = 6 }, { 1, 2, 3, 4, 5, 6 });
    rig.dsp->setChannelTypes ({ 1, 2, 3, 4, 5, 6 });
    EXPECT_EQ (std::vector<unsigned> { 2 }, rig.dsp->centreChannels());
    EXPECT_EQ (std::vector<unsigned> { 3 }, rig.dsp->lfeChannels());
    EXPECT_EQ (std::vector<unsigned> { 2 }, rig.dsp->comp().link().centreChannels());
    EXPECT_EQ ((std::vector<std::pair<unsigned, unsigned>> { { 0, 1 }, { 4, 5 } }),
               rig.dsp->comp().link().stereoPairs());
}

TEST (MRV0066DSPChannelTypes, PairIndicesCountEarlierChannelsOfTheSameGroups)
{
    const auto records = channelGroupsOf ({ 1, 2, 3, 4, 10, 11, 20, 21, 5 });
    const std::vector<MRVChannelGroups> expected {
        { { 2 }, 0 },    { { 3 }, 0 },    { { 0 }, 0 },    { { 1 }, 0 },    { { 2, 4 }, 0 },
        { { 3, 4 }, 0 }, { { 2, 4 }, 1 }, { { 3, 4 }, 1 }, { { 2, 4 }, 2 },
    };
    EXPECT_EQ (expected, records);
}

// ---- Meters ----------------------------------------------------------------------

// The capture's stride: a tenth of a millisecond at the DSP rate.
TEST (MRV0066DSPMeters, CaptureTakesAPointEveryTenthOfAMillisecond)
{
    for (const auto& [rate, k] : { std::pair { 48000.0, 5u }, { 88200.0, 9u }, { 96000.0, 10u } })
    {
        SCOPED_TRACE (rate);
        const Rig rig ({ .blockSize = 256, .sampleRate = rate });
        EXPECT_EQ (k, rig.dsp->softClipCapture().getDecimation());
        EXPECT_EQ ((256 + k - 1) / k, rig.dsp->softClipCapture().getPointsPerBlock());
    }
}

// With a subscriber every key the product writes receives its element each
// block: the compressor's reduction and held reduction, its sidechain signal
// in both precisions, the VU source of the selected mode, the curve points
// and peaks, the readouts.
TEST (MRV0066DSPMeters, ASubscriberReceivesEveryKeyEachBlock)
{
    constexpr unsigned B = 256;
    Rig rig ({ .blockSize = B, .sampleRate = 48000.0 });
    MRV0066DSP& dsp = *rig.dsp;
    FakeEditor editor (*dsp.getMeterMessaging(), 2, B, dsp.softClipCapture().getPointsPerBlock());

    struct ModeCase
    {
        int mode;
        unsigned vuBlocks; // meter 6 elements from 4 blocks
    };
    const auto x = dsp_rig::noise (4 * B, 0.5f, 3);
    // (DRIVE, mode 1, comes from the section's distortion meter.)
    rig.set (kSoftClipOnOff, 0.0f);
    for (const ModeCase c : { ModeCase { 3, 4 }, ModeCase { 2, 4 }, ModeCase { 0, 4 } })
    {
        SCOPED_TRACE (c.mode);
        rig.set (kVuMeterMode, (float) c.mode);
        editor.received = {};
        std::vector<std::vector<float>> y (2);
        for (unsigned b = 0; b < 4; ++b)
        {
            for (unsigned ch = 0; ch < 2; ++ch)
                std::copy_n (x.begin() + b * B, B, rig.in.getChannel (ch));
            rig.block (B);
            if (b == 3)
            {
                // What the last block should carry.
                const auto& signal = dsp.comp().sidechain().signal();
                editor.deliver();
                const auto& sidechain = editor.received[3][0].channels;
                ASSERT_EQ (2u, sidechain.size());
                for (unsigned i = 0; i < B; ++i)
                    ASSERT_EQ ((float) signal.getChannel (1)[i], sidechain[1][i]) << i;
                EXPECT_EQ (sidechain, editor.received[9][0].channels);
                EXPECT_EQ (std::vector<float> { dsp.hostMeterManager().mCompressorGrDb }, editor.received[0][0].values);
                EXPECT_EQ (std::vector<float> { dsp.comp().getHeldGainReduction() }, editor.received[2][0].values);
                if (c.mode == 3)
                {
                    for (unsigned i = 0; i < B; ++i)
                        ASSERT_EQ ((float) dsp.comp().gain().getChannel (0)[i], editor.received[6][0].channels[0][i]);
                }
                if (c.mode == 2)
                {
                    for (unsigned i = 0; i < B; ++i)
                        ASSERT_EQ (rig.out.getChannel (0)[i], editor.received[6][0].channels[0][i]);
                }
                if (c.mode == 0) // the section is off: unit gain
                {
                    for (const auto& channel : editor.received[6][0].channels)
                        EXPECT_EQ (std::vector<float> (B, 1.0f), channel);
                }
            }
        }
        EXPECT_EQ (4u, editor.received[0][0].count);
        EXPECT_EQ (4u, editor.received[2][0].count);
        EXPECT_EQ (4u, editor.received[3][0].count);
        EXPECT_EQ (4u, editor.received[9][0].count);
        EXPECT_EQ (c.vuBlocks, editor.received[6][0].count);
        EXPECT_EQ (4u, editor.received[7][0].count);
        EXPECT_EQ (4u, editor.received[7][1].count);
        EXPECT_EQ (4u, editor.received[8][0].count);
        ASSERT_EQ (12u, editor.received[8][0].values.size());
        EXPECT_EQ (-INFINITY, editor.received[8][0].values[1]); // nothing measured yet
        for (unsigned i = 3; i < 12; ++i)
            EXPECT_EQ (0.0f, editor.received[8][0].values[i]);
        // Points: channel 0 the section's input levels, channel 1 its output.
        EXPECT_EQ (dsp.softClipCapture().getPointCount(), editor.received[7][0].channels[0].size());
        EXPECT_EQ ((std::vector<float> { dsp.softClipCapture().getInputPeak(), dsp.softClipCapture().getOutputPeak() }),
                   editor.received[7][1].values);
    }
}

// Without an editor no meter work runs and nothing is pushed, and the audio
// is exactly what it is with one.
TEST (MRV0066DSPMeters, WithoutASubscriberNothingIsPushedAndTheAudioIsTheSame)
{
    constexpr unsigned B = 512;
    const auto x = dsp_rig::noise (20 * B, 0.7f, 11);
    Rig watched ({ .blockSize = B, .sampleRate = 48000.0 }), unwatched ({ .blockSize = B, .sampleRate = 48000.0 });
    FakeEditor editor (*watched.dsp->getMeterMessaging(), 2, B, watched.dsp->softClipCapture().getPointsPerBlock());
    for (Rig* rig : { &watched, &unwatched })
    {
        rig->set (kThreshold, -24.0f);
        rig->set (kRatio, 4.0f);
    }
    const auto a = watched.run (x);
    const auto b = unwatched.run (x);
    EXPECT_EQ (a, b);

    editor.deliver();
    EXPECT_GT (editor.total(), 0u);
    EXPECT_FALSE (unwatched.dsp->getMeterMessaging()->isSubscribed());
    EXPECT_EQ (0u, unwatched.dsp->softClipCapture().getPointCount());
    EXPECT_EQ (0.0f, unwatched.dsp->softClipCapture().getInputPeak());
    EXPECT_LT (unwatched.dsp->hostMeterManager().mCompressorGrDb, 0.0f); // it compressed

    // An editor that comes and goes: after unsubscribing nothing arrives.
    watched.dsp->getMeterMessaging()->unsubscribeAll();
    editor.received = {};
    watched.run (x);
    editor.deliver();
    EXPECT_EQ (0u, editor.total());
}

// A full queue drops the block's element and raises the overflow flag; the
// other keys go on receiving theirs.
TEST (MRV0066DSPMeters, AFullQueueSetsOverflowAndLeavesTheOthers)
{
    constexpr unsigned B = 128;
    Rig rig ({ .blockSize = B, .sampleRate = 48000.0 });
    MeterMessaging& registry = *rig.dsp->getMeterMessaging();
    FakeEditor editor (registry, 2, B, rig.dsp->softClipCapture().getPointsPerBlock());
    for (unsigned i = 0; i + 1 < MeterMessaging::fifoCapacity; ++i)
        pushMeterPoint (registry, compressorGainReduction, 1.0f + (float) i);
    EXPECT_FALSE (registry.hasOverflowed());

    rig.block (B);
    EXPECT_TRUE (registry.hasOverflowed());
    editor.deliver();
    EXPECT_FALSE (registry.hasOverflowed());
    // Key 0 hands over only its newest element, the last one that fitted.
    EXPECT_EQ (1u, editor.received[0][0].count);
    EXPECT_EQ (std::vector<float> { (float) MeterMessaging::fifoCapacity - 1.0f }, editor.received[0][0].values);
    EXPECT_EQ (1u, editor.received[2][0].count);
    EXPECT_EQ (1u, editor.received[3][0].count);

    // The next block is pushed as usual.
    rig.block (B);
    editor.deliver();
    EXPECT_EQ (2u, editor.received[0][0].count);
    EXPECT_EQ (std::vector<float> { rig.dsp->hostMeterManager().mCompressorGrDb }, editor.received[0][0].values);
}

// ---- Published values ------------------------------------------------------------

TEST (MRV0066DSP, PublishesOneMinusTheBlocksTotalGain)
{
    Rig rig;
    rig.set (kThreshold, -30.0f);
    rig.set (kRatio, 8.0f);
    rig.run (dsp_rig::noise (48000, 0.5f, 3));
    const auto& m = rig.dsp->hostMeterManager();
    ASSERT_LT (m.mCompressorGrDb, -1.0f);
    const float expected = 1.0f - (float) std::pow (10.0, (m.mCompressorGrDb + m.mLimiterGrDb) / 20.0);
    EXPECT_NEAR (expected, rig.dsp->getHostMeterValues()[0], 1e-6f);

    // A new DSP has no suggestion, and reset keeps none from appearing.
    EXPECT_FALSE (m.readSuggestedMakeup().has_value());
    rig.dsp->reset();
    EXPECT_EQ (0.0f, m.mCompressorGrDb);
    EXPECT_EQ (0.0f, m.mLimiterGrDb);
}

} // namespace

} // namespace test_MRV0066DSP
