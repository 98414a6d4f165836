// Input samples that are not finite (NaN, +Inf, −Inf: a single one, or a
// burst of 100) through both products as the plug-in runs them (the
// processor's block, the DSP host, HQ Mode off and on) with the saturation
// driven hard in each of its four characters. A burst also comes on the
// sidechain, which then feeds the detector. The sound behaviour: such a
// sample counts as 0. Every output sample stays finite; one second after the
// event the output is that of the same input with zeros in place of the bad
// samples (the clean render), and so are the readouts the editor shows
// (held limiter reduction, loudness, loudness range) and the gain reduction
// published to the host.

#include "tests/plugin/processor/ProcessorRig.h"

#include "dsp/meters/MeterMessaging.h"
#include "params/ParameterConversions.h"
#include "params/ParameterShortInfo.h"
#include "products/0066/dsp/MRV0066Meters.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using juce::QWKAudioProcessor;

struct ProductCase
{
    const char* name;
    const juce::QWKProduct& (*product)();
    unsigned saturationOn; // the switch that engages the saturation
    unsigned drive;
    unsigned mode;
    const char* sidechainSource; // short code of the switch (1: the detector listens to the sidechain)
    unsigned readoutMeter;    // the 12 readouts, a DataArray at sub-index 0
};

const ProductCase products[] = {
    { "compressor", &MRV0066::product, MRV0066Param::kSoftClipOnOff, MRV0066Param::kSoftClipDrive,
      MRV0066Param::kSoftClipMode, "scs", softClipReadouts },
    { "softclipper", &MRV0067::product, MRV0067Param::kSaturationOnOff, MRV0067Param::kSoftClipDrive,
      MRV0067Param::kSoftClipMode, "ems", readoutMeter },
};

struct Case
{
    ProductCase product;
    bool hq;
};

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (info.param.product.name) + (info.param.hq ? "_HQ" : "");
}

// A low rate keeps the many renders of a whole second each cheap (the
// table runs under the address sanitizer too); nothing here depends on it.
constexpr double kRate = 22050.0;
constexpr int kBlock = 441;
constexpr int kEventAt = 1000;        // the first bad sample (within the third block)
constexpr int kBurst = 100;           // frames of a burst
constexpr int kSettled = 22050;       // one second after the event
constexpr int kCompared = 1102;       // frames compared after that
constexpr int kLength = 55 * kBlock;  // the event, one second, the comparison
constexpr float kTolerance = 1.0e-6f; // −120 dBFS

static_assert (kEventAt + kBurst + kSettled + kCompared <= kLength);

struct Render
{
    std::vector<float> left, right;
    std::vector<float> readouts;
    float hostGainReduction = 0.0f;
};

class NonFiniteInput : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        folders.emplace ("nonfinite");
    }

    void TearDown() override { folders.reset(); }

    // A fresh instance set up as a host would (parameters, then
    // prepareToPlay), the readouts subscribed as the editor does, and the
    // input run through in host blocks. The input: a stereo mix of two tones
    // at about −6 dBFS; `bad` replaces `count` frames of the left channel
    // from kEventAt on, and of the right channel the second half of them. A
    // burst comes on the stereo sidechain too, which the detector then
    // listens to.
    Render render (float driveValue, float modeValue, float bad, int count)
    {
        const auto& c = GetParam();
        auto processor = std::make_unique<QWKAudioProcessor> (c.product.product());
        const auto& table = c.product.product().table;
        auto set = [&] (unsigned index, float plain) {
            processor->parameter ((int) index).setValueNotifyingHost (plainToNormalised (table, index, plain));
        };
        set (c.product.saturationOn, 1.0f);
        set (c.product.drive, driveValue);
        set (c.product.mode, modeValue);
        set ((unsigned) c.product.product().hqModeIndex, c.hq ? 1.0f : 0.0f);
        const bool sidechain = count > 1;
        const std::int32_t source = findShortCode (table.shortInfos, c.product.sidechainSource);
        EXPECT_GE (source, 0) << c.product.sidechainSource;
        set ((unsigned) source, sidechain ? 1.0f : 0.0f);
        processor->setRateAndBufferSizeDetails (kRate, kBlock);
        processor->prepareToPlay (kRate, kBlock);

        Render r;
        MeterMessaging& meters = *processor->dspHost->getActiveDSP().getMeterMessaging();
        meters.unsubscribeAll();
        meters.subscribe<SharedMeterTypes::DataArray<float>> (
            c.product.readoutMeter, 0,
            [&r] (const MeterData& d) {
                const auto& a = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (d);
                r.readouts.assign (a.values.get(), a.values.get() + a.count);
            },
            12);
        meters.resume();

        juce::AudioBuffer<float> buffer (4, kBlock);
        juce::MidiBuffer midi;
        for (int start = 0; start < kLength; start += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = (double) (start + i) / kRate;
                const float l = (float) (0.35 * std::sin (2.0 * M_PI * 220.0 * t) + 0.15 * std::sin (2.0 * M_PI * 3100.0 * t));
                const float rgt = (float) (0.3 * std::sin (2.0 * M_PI * 330.0 * t + 1.0));
                const int k = start + i - kEventAt;
                buffer.setSample (0, i, k >= 0 && k < count ? bad : l);
                buffer.setSample (1, i, k >= count / 2 && k < count ? bad : rgt);
                const float s = (float) (0.5 * std::sin (2.0 * M_PI * 150.0 * t));
                buffer.setSample (2, i, sidechain && k >= 0 && k < count ? bad : s);
                buffer.setSample (3, i, sidechain && k >= 10 && k < count ? bad : -s);
            }
            processor->processBlock (buffer, midi);
            meters.deliverToSubscribers();
            r.left.insert (r.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
            r.right.insert (r.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + kBlock);
        }
        r.hostGainReduction = processor->dspHost->getActiveDSP().getHostMeterValues()[0];
        return r;
    }

    std::optional<preset_test::PresetFolderSandbox> folders;
};

TEST_P (NonFiniteInput, CountsAsZeroEverywhereAndLeavesNothingBehind)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const float drive : { 100.0f, 150.0f, 200.0f })
        for (const float mode : { 0.0f, 1.0f, 2.0f, 3.0f })
            for (const int count : { 1, kBurst })
            {
                const Render clean = render (drive, mode, 0.0f, count);
                ASSERT_EQ (12u, clean.readouts.size());
                // The readouts measure something: the loudness is a level.
                EXPECT_TRUE (std::isfinite (clean.readouts[1]) && clean.readouts[1] > -20.0f) << clean.readouts[1];

                for (const float bad : { nan, inf, -inf })
                {
                    SCOPED_TRACE (testing::Message() << "drive " << drive << " mode " << mode << " " << count
                                                     << " x " << bad);
                    const Render r = render (drive, mode, bad, count);
                    for (std::size_t i = 0; i < r.left.size(); ++i)
                        ASSERT_TRUE (std::isfinite (r.left[i]) && std::isfinite (r.right[i])) << "frame " << i;
                    for (std::size_t i = kEventAt + (std::size_t) count + kSettled; i < (std::size_t) kLength; ++i)
                    {
                        ASSERT_NEAR (clean.left[i], r.left[i], kTolerance) << "frame " << i;
                        ASSERT_NEAR (clean.right[i], r.right[i], kTolerance) << "frame " << i;
                    }
                    ASSERT_EQ (clean.readouts.size(), r.readouts.size());
                    for (std::size_t k = 0; k < r.readouts.size(); ++k)
                        EXPECT_EQ (clean.readouts[k], r.readouts[k]) << "readout " << k;
                    EXPECT_EQ (clean.hostGainReduction, r.hostGainReduction);
                }
            }
}

INSTANTIATE_TEST_SUITE_P (BothProducts, NonFiniteInput,
                          ::testing::Values (Case { products[0], false }, Case { products[0], true },
                                             Case { products[1], false }, Case { products[1], true }),
                          caseName);

} // namespace
