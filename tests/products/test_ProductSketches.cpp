// What both products' sketches do alike, on each product's own layout and
// parameter table, without GL: the product record, the views built and
// running idle without a registry, and the meters both products show (the
// filter display's spectrum, the needle meter, the readouts, the soft-clip
// plot) fed through a real registry.

#include "tests/products/ProductSketchTest.h"

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/meters/MeterMessaging.h"
#include "gui/views/QWKProductSketch.h"
#include "params/ParameterTable.h"
#include "products/0066/view/MRV0066QWKSketch.h"
#include "products/0066/view/MRV0066SketchView.h"
#include "products/0067/view/MRV0067QWKSketch.h"
#include "products/0067/view/MRV0067SketchView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

namespace
{

struct SketchCase
{
    const char* name;
    const SketchProduct& (*product)();
    std::unique_ptr<QWKProductSketch> (*make) (MeterMessaging* hub);
    unsigned meterIdCount;
    // The DSP's meter ids of the shared views: the filter display's
    // spectrum, the needle meter, the readouts, the soft-clip plot.
    unsigned spectrumMeter, vuMeter, readoutMeter, softClipMeter;
    unsigned parameterCount, resetMetersIndex;
    int canvasWidth, canvasHeight;
    std::size_t widgets;
};

template <typename Sketch, const SketchProduct& (*product)()>
std::unique_ptr<QWKProductSketch> make (MeterMessaging* hub)
{
    return product_test::makeSketch<Sketch> (product(), hub);
}

const SketchCase kCases[] = {
    { "MRV0066", MRV0066::sketchProduct, make<MRV0066QWKSketch, MRV0066::sketchProduct>, 10,
      MRV0066QWKSketch::sidechainFloatMeter, MRV0066QWKSketch::vuMeter, MRV0066QWKSketch::readoutMeter,
      MRV0066QWKSketch::softClipMeter, 57, 54, 946, 436, 14 },
    { "MRV0067", MRV0067::sketchProduct, make<MRV0067QWKSketch, MRV0067::sketchProduct>, 4,
      MRV0067QWKSketch::emphasisMeter, MRV0067QWKSketch::vuMeter, MRV0067QWKSketch::readoutMeter,
      MRV0067QWKSketch::softClipMeter, 40, 37, 870, 436, 7 },
};

class ProductSketch : public ::testing::TestWithParam<SketchCase>
{};

TEST_P (ProductSketch, ProductRecordComesFromTheProductsLayoutAndTable)
{
    const auto& c = GetParam();
    const auto& p = c.product();
    EXPECT_EQ (p.parameterCount, c.parameterCount);
    EXPECT_EQ (p.resetMetersIndex, c.resetMetersIndex);
    EXPECT_EQ (p.canvasWidth, c.canvasWidth);
    EXPECT_EQ (p.canvasHeight, c.canvasHeight);
    EXPECT_EQ (p.parameterTable->descriptor (p.resetMetersIndex).name, std::string ("Reset Meters"));
}

TEST_P (ProductSketch, WithoutARegistryTheViewsAreBuiltAndRunIdle)
{
    const auto sketch = GetParam().make (nullptr);
    view_test::ProductSketchDriver driver (*sketch);
    driver.start();
    driver.frame();
    for (auto& s : sketch->sketches)
        s->advance (QWKSketchAbstract::frameStep);
    EXPECT_EQ (sketch->sketches.size(), GetParam().widgets);
}

// Each of the shared views' subscriptions, fed through the registry as the
// DSP feeds it: the widget's state moves from its idle value.
TEST_P (ProductSketch, SharedSubscriptionsFeedTheirWidgets)
{
    const auto& c = GetParam();
    MeterMessaging hub (c.meterIdCount);
    const auto sketch = c.make (&hub);
    view_test::ProductSketchDriver driver (*sketch);
    driver.start();
    ASSERT_TRUE (hub.isSubscribed());
    hub.resume();
    sketch->mFilterDisplay.mColorBars->visible = true; // hidden bars ignore audio

    MRVAudioBuffer<float> audio (2, 512);
    MRVAudioBuffer<float> points (2, 512);
    for (unsigned i = 0; i < 512; ++i)
    {
        for (unsigned ch = 0; ch < 2; ++ch)
            audio.getChannel (ch)[i] = 0.5f * std::sin (0.05f * static_cast<float> (i));
        points.getChannel (0)[i] = 0.01f * static_cast<float> (i % 100 + 1);
        points.getChannel (1)[i] = 0.009f * static_cast<float> (i % 100 + 1);
    }
    float readouts[12] = { -1.5f, -14.06f, 6.0f };
    const float clipPeaks[2] = { 0.9f, 0.7f };

    hub.push (c.spectrumMeter, 0, audio, 512);
    hub.push (c.vuMeter, 0, audio, 512);
    hub.push (c.readoutMeter, 0, readouts, 12);
    hub.push (c.softClipMeter, 0, points, 512);
    hub.push (c.softClipMeter, 1, clipPeaks, 2);
    hub.deliverToSubscribers();

    EXPECT_GT (sketch->mFilterDisplay.mColorBars->ring->fill(), 0u) << "spectrum";
    EXPECT_GT (sketch->mVuMeter->ring->fill(), 0u) << "needle meter";
    EXPECT_EQ (sketch->mNumericDisplay->mReadouts[1].valueOr (0.0f), -14.06f) << "readouts";
    EXPECT_GT (sketch->mSoftClipCurve->mPoints.fill(), 0u) << "soft-clip points";
    EXPECT_EQ (sketch->mSoftClipCurve->mInputPeak.valueOr (0.0f), 0.9f) << "soft-clip input peak";
    EXPECT_EQ (sketch->mSoftClipCurve->mOutputPeak.valueOr (0.0f), 0.7f) << "soft-clip output peak";
}

std::string caseName (const ::testing::TestParamInfo<SketchCase>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P (Products, ProductSketch, ::testing::ValuesIn (kCases), caseName);

} // namespace
