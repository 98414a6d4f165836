// Preparing to play: when the DSP host is kept and when it is rebuilt, the
// record the editor reads, the channel-layout rules, and on both real
// products the reported latency against the measured delay of an impulse
// and a steady block that allocates nothing and takes no lock.

#include "tests/plugin/processor/ProcessorRig.h"

#include "products/0067/plugin/MRV0067Product.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace test_QWKAudioProcessorPrepare
{

namespace
{

using juce::AudioChannelSet;
using juce::QWKAudioProcessor;
using processor_test::ProcessorRig;

// Kept or rebuilt is read from the address of the DSP host: the same pointer after a preparation
// means a reset only, another pointer means a new host.
TEST (Prepare, SameRateSmallerBlockAndSameLayoutsOnlyResets)
{
    ProcessorRig rig;
    auto& p = rig.p();
    rig.prepare (48000.0, 512);
    const auto* first = p.dspHost.get();
    ASSERT_NE (first, nullptr);

    // Pushed once, this work can run once at most, so the count tells which preparation drained
    // the queue: 0 after the one that keeps the host, 1 after the rebuilds below.
    int ran = 0;
    p.audioQueue.push ([&ran] (QWKAudioProcessor*) { ++ran; });
    rig.prepare (48000.0, 256);
    EXPECT_EQ (p.dspHost.get(), first);
    EXPECT_EQ (ran, 0) << "the queue is left for the next block";

    struct Change
    {
        const char* what;
        double rate;
        int block;
        bool sidechain;
    };
    // The rows build on each other: each is compared with what the row before prepared. The block
    // stays at 1024 after the first row and the rate at 44100 in the last, so a single thing
    // changes per row. 48000 against 48000.5 fails if rates are compared as whole numbers.
    const Change changes[] = { { "larger block", 48000.0, 1024, true },
                               { "a fractional rate", 48000.5, 1024, true },
                               { "another rate", 44100.0, 1024, true },
                               { "mono sidechain", 44100.0, 1024, false } };
    for (const auto& c : changes)
    {
        const auto* before = p.dspHost.get();
        if (! c.sidechain)
        {
            // Input bus 1 is the sidechain; the main buses keep their layout, so the sidechain
            // alone must force the rebuild.
            auto layout = p.getBusesLayout();
            layout.inputBuses.getReference (1) = AudioChannelSet::mono();
            ASSERT_TRUE (p.setBusesLayout (layout));
        }
        rig.prepare (c.rate, c.block);
        EXPECT_NE (p.dspHost.get(), before) << c.what;
    }
    EXPECT_EQ (ran, 1) << "a rebuild runs the queued work";
    EXPECT_EQ (p.dspHost->getSidechainChannels(), 1u);
}

TEST (Prepare, RecordForTheEditorDescribesTheActiveDSP)
{
    ProcessorRig rig;
    auto& p = rig.p();
    // Before any preparation the records hold values that no real preparation gives: a block of 0
    // frames and a layout of -1.
    EXPECT_EQ (p.paramsForEditor.read().blockSize, 0);
    EXPECT_EQ (p.paramsForRenderer.read().inputLayout, -1);

    // HQ Mode on before the first preparation, as a host's 0.8 sets it (and
    // reads it back).
    p.parameter (53).setValue (0.8f);
    // With HQ on, the DSP runs at twice the host's rate on twice the frames: 300 becomes 600 and
    // 44100 becomes 88200, while the host fields keep the host's own numbers.
    rig.prepare (44100.0, 300);
    for (auto* mover : { &p.paramsForEditor, &p.paramsForRenderer })
    {
        const auto& r = mover->read();
        EXPECT_EQ (r.blockSize, 600);
        EXPECT_EQ (r.hostBlockSize, 300);
        EXPECT_EQ (r.sampleRate, 88200.0);
        EXPECT_EQ (r.hostSampleRate, 44100.0);
        EXPECT_EQ (r.numInputs, 2);
        EXPECT_EQ (r.numOutputs, 2);
        EXPECT_EQ (r.latencySamples, p.getLatencySamples());
        EXPECT_EQ (r.inputLayout, 1);
        EXPECT_EQ (r.outputLayout, 1);
        // The record does not keep the meters alive; they must still exist once the preparation
        // has returned.
        EXPECT_FALSE (r.meters.expired());
    }
    EXPECT_TRUE (p.dspHost->isHQActive());
}

// One instance goes from 5.1 to mono to stereo, and the order matters: parameter 41 is hidden and
// at 0 in the first two, so the stereo step shows that it comes back at its default and not at the
// 0 left behind.
TEST (Prepare, ChannelLayoutRulesEnableAndHideLinkParameters)
{
    ProcessorRig rig;
    auto& p = rig.p();
    // Main input, main output and sidechain change together, in one layout request. The new layout
    // reaches the parameters' checks only after the preparation that follows each call.
    const auto setMain = [&p] (const AudioChannelSet& set) {
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (0) = set;
        layout.outputBuses.getReference (0) = set;
        layout.inputBuses.getReference (1) = set;
        ASSERT_TRUE (p.setBusesLayout (layout));
    };

    setMain (AudioChannelSet::create5point1());
    rig.prepare (48000.0, 256);
    for (int i : { 48, 50, 44 })
        EXPECT_TRUE (p.parameter (i).isAvailable() && ! p.parameter (i).isHiddenForLayout()) << i;
    for (int i : { 41, 42, 43, 47 })
    {
        EXPECT_FALSE (p.parameter (i).isAvailable()) << i;
        EXPECT_TRUE (p.parameter (i).isHiddenForLayout()) << i;
        EXPECT_EQ (p.parameter (i).getPlainValue(), 0.0f) << i;
    }

    setMain (AudioChannelSet::mono());
    rig.prepare (48000.0, 256);
    // Mono hides the whole range, including 44, 48 and 50, which 5.1 had just shown.
    for (int i = 41; i <= 51; ++i)
    {
        EXPECT_TRUE (p.parameter (i).isHiddenForLayout()) << i;
        EXPECT_EQ (p.parameter (i).getPlainValue(), 0.0f) << i;
    }

    setMain (AudioChannelSet::stereo());
    rig.prepare (48000.0, 256);
    auto& mode = p.parameter (41);
    EXPECT_TRUE (mode.isAvailable() && ! mode.isHiddenForLayout());
    EXPECT_EQ (mode.getPlainValue(), mode.getDefaultPlain());
    // 48 and 50 are shown in 5.1 but stay hidden in stereo, as they were in mono.
    for (int i : { 48, 50 })
        EXPECT_TRUE (p.parameter (i).isHiddenForLayout()) << i;
}

// The LV2 wrapper derives a name from every identifier that may not start
// with a digit: its instances prefix the index, and a state saved by another
// format still loads.
TEST (Identifiers, LV2InstancesHaveDistinctNamesAndShareTheState)
{
    ProcessorRig rig;
    rig.p().parameter (3).setValue (0.2f);
    juce::MemoryBlock state;
    rig.p().getStateInformation (state);

    // The base class constructor reads this type, so it is set just before the instance is made
    // and put back right after; otherwise processors made later would take themselves for LV2 too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    QWKAudioProcessor lv2 (*rig.product);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // A set drops duplicates, so equal sizes mean that no two parameters share an identifier.
    std::set<juce::String> ids;
    for (auto* p : lv2.getHostParameters())
        ids.insert (p->paramID);
    EXPECT_EQ (ids.size(), lv2.getHostParameters().size());
    EXPECT_EQ (lv2.parameter (13).paramID, "p13");
    EXPECT_EQ (rig.p().parameter (13).paramID, "13");

    // The state comes from an instance whose identifiers have no prefix: what was saved for "3"
    // must reach the parameter named "p3".
    lv2.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (lv2.parameter (3).getValue(), rig.p().parameter (3).getValue());
}

// ---- The real products ----------------------------------------------------

struct Product
{
    const char* name;
    // A function, not a reference, so that the product is first asked for when a test runs and not
    // while this table is initialised.
    const juce::QWKProduct& (*product)();
};
const Product products[] = { { "compressor", &MRV0066::product }, { "soft clipper", &MRV0067::product } };

class RealProduct : public ::testing::TestWithParam<Product>
{
protected:
    void SetUp() override
    {
        // The sandbox comes before the processor and goes after it in TearDown, so the processor
        // never lives outside it.
        folders.emplace ("real");
        processor = std::make_unique<QWKAudioProcessor> (GetParam().product());
    }
    void TearDown() override
    {
        processor.reset();
        folders.reset();
    }

    void prepare (double rate, int block)
    {
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    // Set before prepare, the mode is in force from the first block. Set while playing, it needs
    // blocks to run before the switch is done, which is what settle is for.
    void setHQ (bool on) { processor->parameter (GetParam().product().hqModeIndex).setValue (on ? 1.0f : 0.0f); }

    // Frames from an impulse at frame 0 to the largest output, over `length`
    // frames processed in blocks of `block`.
    int measuredDelay (int block, int length)
    {
        juce::MidiBuffer midi;
        int peakAt = -1;
        float peak = 0.0f;
        // Whole blocks are processed, so `length` should be a multiple of `block`: 8192 is 16
        // blocks of 512 or 32 of 256.
        for (int start = 0; start < length; start += block)
        {
            juce::AudioBuffer<float> b (4, block);
            b.clear();
            if (start == 0)
                for (int c = 0; c < 2; ++c)
                    b.setSample (c, 0, 0.25f);
            processor->processBlock (b, midi);
            // Strictly greater keeps the earliest of equal peaks. A peak at index 20 of the second
            // 512-frame block gives 512 + 20 = 532.
            for (int i = 0; i < block; ++i)
                if (std::abs (b.getSample (0, i)) > peak)
                {
                    peak = std::abs (b.getSample (0, i));
                    peakAt = start + i;
                }
        }
        // An output that never exceeds 0.01 counts as no impulse at all; -1 then fails the
        // comparison with a reported latency.
        return peak > 0.01f ? peakAt : -1;
    }

    // Runs silent blocks until an HQ switch has finished.
    void settle (int block)
    {
        juce::MidiBuffer midi;
        // At least 20 blocks run, since the switch may not have begun when the first check is
        // made. The limit of 1000 ends the loop if it never finishes, so callers check isHQActive
        // themselves.
        for (int i = 0; i < 1000 && (processor->dspHost->isSwitching() || i < 20); ++i)
        {
            juce::AudioBuffer<float> b (4, block);
            b.clear();
            processor->processBlock (b, midi);
            // Waiting here after each block keeps the number of blocks needed from depending on
            // how the work thread is scheduled.
            processor->dspHost->waitForWorkThread();
        }
    }

    // Declared first and so destroyed last: JUCE's message manager outlives the processor.
    juce::ScopedJuceInitialiser_GUI juceRunning;
    std::optional<preset_test::PresetFolderSandbox> folders;
    std::unique_ptr<QWKAudioProcessor> processor;
};

TEST_P (RealProduct, ReportedLatencyIsTheMeasuredDelay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool hq : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << (hq ? " HQ" : ""));
            // A new instance for each combination, so no tail or latency carries over from the one
            // before.
            processor = std::make_unique<QWKAudioProcessor> (GetParam().product());
            setHQ (hq);
            prepare (rate, 512);
            EXPECT_EQ (processor->dspHost->isHQActive(), hq);
            EXPECT_EQ (measuredDelay (512, 8192), processor->getLatencySamples());
        }
}

TEST_P (RealProduct, LatencyFollowsAnHQSwitchWhilePlaying)
{
    prepare (48000.0, 256);
    const int before = processor->getLatencySamples();
    setHQ (true);
    settle (256);
    ASSERT_TRUE (processor->dspHost->isHQActive());
    // The audio thread swapped the DSP: the message thread sets the latency
    // (here the test's thread, running what the audio thread queued).
    EXPECT_EQ (processor->getLatencySamples(), before) << "set on the audio thread";
    processor->asyncQueue->handleAsyncUpdate();
    EXPECT_NE (processor->getLatencySamples(), before);
    EXPECT_EQ (processor->paramsForEditor.read().latencySamples, processor->getLatencySamples());
    processor->reset(); // clears the converters: the impulse meets silence
    EXPECT_EQ (measuredDelay (256, 8192), processor->getLatencySamples());
}

TEST_P (RealProduct, SteadyBlocksAllocateNothingAndTakeNoLock)
{
    for (bool hq : { false, true })
    {
        SCOPED_TRACE (hq ? "HQ" : "host rate");
        processor = std::make_unique<QWKAudioProcessor> (GetParam().product());
        setHQ (hq);
        prepare (48000.0, 512);
        juce::AudioBuffer<float> b (4, 512);
        juce::MidiBuffer midi;
        // Eight blocks of a continuous sine come first, so that work done once at the start is not
        // counted as steady state.
        for (int i = 0; i < 8; ++i)
        {
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 512; ++k)
                    b.setSample (c, k, 0.3f * std::sin (0.02f * (float) (k + 512 * i)));
            processor->processBlock (b, midi);
        }
        // The buffer and the MIDI list are made outside the counted call, and each count has a
        // block of its own. The block's input is the output of the one before, so it is not
        // silence.
        EXPECT_EQ (test_support::allocationsDuring ([&] { processor->processBlock (b, midi); }), 0u);
        EXPECT_EQ (test_support::locksDuring ([&] { processor->processBlock (b, midi); }), 0u);
    }
}

// Under the address sanitizer this is the overrun check: the scratch
// buffers hold 512 frames and the host hands 4096.
TEST_P (RealProduct, HostBlockLargerThanPreparedMatchesPreparedBlocks)
{
    auto other = std::make_unique<QWKAudioProcessor> (GetParam().product());
    other->setRateAndBufferSizeDetails (48000.0, 4096);
    other->prepareToPlay (48000.0, 4096);
    prepare (48000.0, 512);

    juce::AudioBuffer<float> a (4, 4096);
    // Each channel has its own frequency, so mixed-up channels would show as a difference.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4096; ++k)
            a.setSample (c, k, 0.5f * std::sin (0.013f * (float) k * (float) (c + 1)));
    // Copied before either processor runs, because processBlock overwrites its input.
    juce::AudioBuffer<float> b (a);
    juce::MidiBuffer midi;
    processor->processBlock (a, midi);
    other->processBlock (b, midi);
    // Channels 0 and 1 are the main output; 2 and 3 carried the sidechain in and are not compared.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4096; ++k)
            ASSERT_NEAR (a.getSample (c, k), b.getSample (c, k), 1e-5f) << c << " " << k;
}

// Test names may hold only letters, digits and underscores, so "soft clipper" cannot be used as it
// stands. Any name not starting with 'c' becomes SoftClipper; a third product needs a branch of
// its own, as names must be unique.
std::string productName (const ::testing::TestParamInfo<Product>& p)
{
    return p.param.name[0] == 'c' ? "Compressor" : "SoftClipper";
}

INSTANTIATE_TEST_SUITE_P (BothProducts, RealProduct, ::testing::ValuesIn (products), productName);

} // namespace

} // namespace test_QWKAudioProcessorPrepare
