// The integrated loudness of both products on every bus layout they
// accept, through the processor a host runs (setBusesLayout, prepareToPlay,
// processBlock, Reset Meters between cases), against libebur128 given the
// loudspeaker position of every channel.

#include "dsp/loudness/MRVLoudnessMeter.h"
#include "plugin/QWKAudioProcessor.h"
#include "plugin/QWKChannelLayouts.h"
#include "products/0066/dsp/MRV0066DSP.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/plugin/MRV0067Product.h"
#include "tests/products/ProductProcessorTest.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using juce::AudioChannelSet;

// libebur128's kind for the loudspeaker of each channel type, by its
// ITU-R BS.2051 label (BS.775's ±110° for the 5.1 surrounds); the library
// weighs M±060, M±090 and M±110 by 1.41 and leaves the LFE out.
int referenceKind (AudioChannelSet::ChannelType type)
{
    switch (type)
    {
        case AudioChannelSet::left: return EBUR128_Mp030;
        case AudioChannelSet::right: return EBUR128_Mm030;
        case AudioChannelSet::centre: return EBUR128_Mp000;
        case AudioChannelSet::LFE:
        case AudioChannelSet::LFE2: return EBUR128_UNUSED;
        case AudioChannelSet::leftSurround: return EBUR128_Mp110;
        case AudioChannelSet::rightSurround: return EBUR128_Mm110;
        case AudioChannelSet::leftCentre: return EBUR128_MpSC;
        case AudioChannelSet::rightCentre: return EBUR128_MmSC;
        case AudioChannelSet::centreSurround: return EBUR128_Mp180;
        case AudioChannelSet::leftSurroundSide: return EBUR128_Mp090;
        case AudioChannelSet::rightSurroundSide: return EBUR128_Mm090;
        case AudioChannelSet::leftSurroundRear: return EBUR128_Mp135;
        case AudioChannelSet::rightSurroundRear: return EBUR128_Mm135;
        case AudioChannelSet::wideLeft: return EBUR128_Mp060;
        case AudioChannelSet::wideRight: return EBUR128_Mm060;
        case AudioChannelSet::topMiddle: return EBUR128_Tp000;
        case AudioChannelSet::topFrontLeft: return EBUR128_Up045;
        case AudioChannelSet::topFrontCentre: return EBUR128_Up000;
        case AudioChannelSet::topFrontRight: return EBUR128_Um045;
        case AudioChannelSet::topRearLeft: return EBUR128_Up135;
        case AudioChannelSet::topRearCentre: return EBUR128_Up180;
        case AudioChannelSet::topRearRight: return EBUR128_Um135;
        case AudioChannelSet::topSideLeft: return EBUR128_Up090;
        case AudioChannelSet::topSideRight: return EBUR128_Um090;
        default: ADD_FAILURE() << "no position for channel type " << (int) type; return EBUR128_UNUSED;
    }
}

struct Product
{
    const char* name; // for the test's name
    const juce::QWKProduct& product;
    const char* presetFolder;
    std::function<const MRVLoudnessMeter&(const MRVAbstractDSP&)> meterOf;
};

// What a failing case's name shows of its product.
void PrintTo (const Product& p, std::ostream* os) { *os << p.name; }

const Product products[] = {
    { "Compressor", MRV0066::product(), "0066",
      [] (const MRVAbstractDSP& d) -> const MRVLoudnessMeter& {
          return dynamic_cast<const MRV0066DSP&> (d).loudness();
      } },
    { "SoftClipper", MRV0067::product(), "0067",
      [] (const MRVAbstractDSP& d) -> const MRVLoudnessMeter& {
          return dynamic_cast<const MRV0067DSP&> (d).loudness();
      } },
};

constexpr double kRate = 48000;
constexpr int kBlock = 480;
// One momentary block (0.4 s) and a block more: the integrated loudness of
// a steady tone.
constexpr std::int64_t kToneFrames = 41 * kBlock;

// A processor of the product on one layout, prepared as a host prepares it,
// that measures one case after another: the previous case's output dies
// away in silence, Reset Meters starts a new measurement, and libebur128
// follows the output from that block on. The host's blocks hold
// `hostBlock` frames (the last of the silence and of the signal may hold
// fewer), and may be longer than the prepared block size.
class Bench
{
public:
    Bench (std::unique_ptr<juce::QWKAudioProcessor> processor, const Product& product, const AudioChannelSet& set,
           int preparedBlock = kBlock, int hostBlock = kBlock)
        : p (std::move (processor)), mProduct (product), mTypes (set.getChannelTypes()), n (set.size()),
          block (hostBlock), buffer (n + 1, hostBlock), interleaved ((std::size_t) (n * hostBlock))
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { set, AudioChannelSet::mono() };
        layout.outputBuses = { set };
        ready = p->setBusesLayout (layout);
        p->setRateAndBufferSizeDetails (kRate, preparedBlock);
        p->prepareToPlay (kRate, preparedBlock);
    }

    struct Result
    {
        double expected; // libebur128's integrated loudness
        bool valid;
        float measured;
        double expectedRange; // libebur128's loudness range
        bool rangeValid;
        float range;
    };

    // A 1 kHz sine of the given peak amplitude in every channel (0: silent).
    Result measure (const std::vector<double>& amplitudes)
    {
        return measure (kToneFrames, [&] (int c, std::int64_t t) {
            return amplitudes[(std::size_t) c] * std::sin (2 * std::numbers::pi * 1000 * (double) t / kRate);
        });
    }

    // `frames` of the signal (channel, frame since its start).
    template <typename Signal>
    Result measure (std::int64_t frames, Signal&& signal)
    {
        const auto resetMeters = mProduct.product.hosted().parameters.resetMeters;
        p->parameter (resetMeters).setValue (0.0f);
        // The same length whatever the host's block size: every block size
        // meets the product in the same state.
        const std::int64_t silence = ((std::int64_t) p->getLatencySamples() / kBlock + 2) * kBlock;
        for (std::int64_t t = 0; t < silence; t += block)
            process (t, (int) std::min<std::int64_t> (block, silence - t), [] (int, std::int64_t) { return 0.0; });
        p->parameter (resetMeters).setValue (1.0f);

        ebur128_state* ref = ebur128_init ((unsigned) n, (unsigned long) kRate, EBUR128_MODE_I | EBUR128_MODE_LRA);
        for (int c = 0; c < n; ++c)
            ebur128_set_channel (ref, (unsigned) c, referenceKind (mTypes[c]));
        for (std::int64_t t = 0; t < frames; t += block)
        {
            const int length = (int) std::min<std::int64_t> (block, frames - t);
            process (t, length, signal);
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < n; ++c)
                    interleaved[(std::size_t) (i * n + c)] = buffer.getSample (c, i);
            ebur128_add_frames_float (ref, interleaved.data(), (std::size_t) length);
        }
        Result r {};
        ebur128_loudness_global (ref, &r.expected);
        ebur128_loudness_range (ref, &r.expectedRange);
        ebur128_destroy (&ref);
        const auto& meter = mProduct.meterOf (p->dspHost->getActiveDSP());
        r.valid = meter.isValid (MRVLoudnessMeter::longTerm);
        r.measured = meter.getValue (MRVLoudnessMeter::longTerm);
        r.rangeValid = meter.isValid (MRVLoudnessMeter::loudnessRange);
        r.range = meter.getValue (MRVLoudnessMeter::loudnessRange);
        return r;
    }

    int size() const { return n; }
    bool ready = false;

private:
    // One host block of `length` frames of the signal from frame `from` on.
    template <typename Signal>
    void process (std::int64_t from, int length, Signal&& signal)
    {
        buffer.setSize (n + 1, length, false, false, true);
        buffer.clear();
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, (float) signal (c, from + i));
        p->processBlock (buffer, midi);
    }

    std::unique_ptr<juce::QWKAudioProcessor> p;
    const Product& mProduct;
    juce::Array<AudioChannelSet::ChannelType> mTypes;
    int n;
    int block;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> interleaved;
};

// Both read silence (an LFE alone: libebur128 −inf, the meter nothing above
// the gate), or they agree within 0.05 LU.
void expectAgreement (const Bench::Result& r)
{
    if (std::isinf (r.expected))
        EXPECT_FALSE (r.valid) << r.measured;
    else
    {
        ASSERT_TRUE (r.valid);
        EXPECT_NEAR (r.expected, r.measured, 0.05);
    }
}

class LoudnessByChannelPosition : public product_test::ProcessorTest, public testing::WithParamInterface<Product>
{
protected:
    LoudnessByChannelPosition() : ProcessorTest (GetParam().product, GetParam().presetFolder) {}

    Bench benchFor (const AudioChannelSet& set) { return Bench (make(), GetParam(), set); }
};

// Every channel at once, each 0.7 dB below the one before (−14 dBFS peak
// for the first), on every layout the products accept.
TEST_P (LoudnessByChannelPosition, AllChannelsOnEveryLayout)
{
    for (int code = 0; code < numChannelSets; ++code)
    {
        const auto set = juce::channelSetFromIndex (code);
        SCOPED_TRACE (set.getDescription().toStdString());
        auto bench = benchFor (set);
        ASSERT_TRUE (bench.ready);
        std::vector<double> amplitudes;
        for (int c = 0; c < bench.size(); ++c)
            amplitudes.push_back (std::pow (10.0, (-14.0 - 0.7 * c) / 20.0));
        expectAgreement (bench.measure (amplitudes));
    }
}

// A host's blocks may hold a frame or many, up to the prepared size, and a
// larger one the processor runs in parts of that size. In every one of
// them a stereo programme (a 1 kHz tone, 2 s at −14 dBFS peak, 1.5 s at −24,
// then 0.5 s at −14 again) reads the same integrated loudness and loudness
// range, to the bit, and libebur128 the same to within 0.05 and 0.1 LU.
TEST_P (LoudnessByChannelPosition, HostBlocksOfAnySize)
{
    const struct
    {
        int prepared, host;
    } rows[] = {
        { 480, 480 },
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__) // many times slower there
        { 480, 7 },
        { 480, 479 },
        { 4096, 4096 },
#endif
        { 4096, 4801 },
        { 4096, 20000 },
    };
    const auto programme = [] (int, std::int64_t t) {
        const double a = t >= 2 * kRate && t < 3.5 * kRate ? 0.063 : 0.2;
        return a * std::sin (2 * std::numbers::pi * 1000 * (double) t / kRate);
    };
    std::optional<Bench::Result> first;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << row.host << ", prepared for " << row.prepared);
        Bench bench (make(), GetParam(), AudioChannelSet::stereo(), row.prepared, row.host);
        ASSERT_TRUE (bench.ready);
        const Bench::Result r = bench.measure ((std::int64_t) (4 * kRate), programme);
        expectAgreement (r);
        ASSERT_TRUE (r.rangeValid);
        EXPECT_NEAR (r.expectedRange, r.range, 0.1);
        if (! first) first = r;
        EXPECT_EQ (first->measured, r.measured) << "integrated loudness";
        EXPECT_EQ (first->range, r.range) << "loudness range";
    }
}

// Each channel alone at −20 dBFS peak. Its cost grows with the square of
// the channel count (every channel is processed in every case), so it runs
// on the cheaper of the two chains, which reaches the meter through the same
// processor and channel codes; under the sanitizers on the layouts that
// together hold every channel type the layouts use.
class LoudnessOneChannelAtATime : public LoudnessByChannelPosition
{};

TEST_P (LoudnessOneChannelAtATime, EveryLayout)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::vector<QWChannelSet> layouts { QWChannelSet::surround6_1, QWChannelSet::surround7_1SDDS,
                                              QWChannelSet::surround9_1_6 };
#else
    std::vector<QWChannelSet> layouts;
    for (int code = 0; code < numChannelSets; ++code)
        layouts.push_back ((QWChannelSet) code);
#endif
    for (auto code : layouts)
    {
        const auto set = juce::channelSetFromIndex ((int) code);
        SCOPED_TRACE (set.getDescription().toStdString());
        auto bench = benchFor (set);
        ASSERT_TRUE (bench.ready);
        for (int soloed = 0; soloed < bench.size(); ++soloed)
        {
            SCOPED_TRACE ("channel " + std::to_string (soloed) + " alone");
            std::vector<double> amplitudes ((std::size_t) bench.size(), 0.0);
            amplitudes[(std::size_t) soloed] = 0.1;
            expectAgreement (bench.measure (amplitudes));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothProducts, LoudnessByChannelPosition, testing::ValuesIn (products),
                          [] (const auto& p) { return std::string (p.param.name); });
INSTANTIATE_TEST_SUITE_P (SoftClipper, LoudnessOneChannelAtATime, testing::Values (products[1]),
                          [] (const auto& p) { return std::string (p.param.name); });

} // namespace
