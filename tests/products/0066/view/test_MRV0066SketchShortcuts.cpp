// The compressor's sketch drawn frame after frame, as the sketch host draws
// it (every widget advanced a frame and drawn into its own texture's
// pixels), with moving meter data: the gain-reduction history scrolls a
// changing line through its blurred lower band, the soft-clip plot redraws
// its soft-edged trace and the filter handles their soft outlines. The
// drawing layer's shortcuts (blurs that convert and run only the rows
// around their content, blurred masks kept from earlier frames) must give
// every widget the bits of the full computation, drawn by a second,
// identical sketch under a FullComputationScope, in every frame.

#include "tests/gui/views/ProductSketchDriver.h"

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/meters/MeterMessaging.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/detail/Blur.h"
#include "products/0066/view/MRV0066QWKSketch.h"
#include "products/0066/view/MRV0066SketchView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

using view_test::ProductSketchDriver;

// Named: the tests of this folder build as one unit.
namespace sketch_shortcuts
{

const QWSketchAudioParams stereo48k { 512, 512, 48000.0, 48000.0, 2, 2, 0, 1, 1 };

// One sketch with its registry, its widgets' targets at a display scale and
// a frame clock of its own.
struct DrawnSketch
{
    explicit DrawnSketch (float scale)
    {
        driver.start();
        sketch->mGrHistory->clock = [this] { return now; };
        for (auto& s : sketch->sketches)
        {
            const auto& b = s->spec->bounds;
            auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (
                static_cast<int> (std::ceil (b.width * scale)), static_cast<int> (std::ceil (b.height * scale))));
            surface->canvas()->scale (scale, scale);
            s->visible = true;
            s->draw (surface->canvas(), true);
            targets.push_back (surface);
        }
        hub.resume();
    }

    // Frame k's meter data: a gain reduction that swings between -3 and
    // -21 dB, a soft-clip trace whose drive moves, a sine on the meters.
    void push (int k)
    {
        MRVAudioBuffer<float> block (2, 512), points (2, 40);
        MRVAudioBuffer<double> detector (2, 512);
        for (unsigned i = 0; i < 400; ++i)
        {
            const auto v = static_cast<float> (0.4 * std::sin (0.13 * (400.0 * k + i)));
            block.getChannel (0)[i] = v;
            block.getChannel (1)[i] = 0.5f * v;
            detector.getChannel (0)[i] = detector.getChannel (1)[i] = v;
        }
        const float drive = 1.0f + 0.6f * std::sin (0.37f * static_cast<float> (k));
        for (unsigned i = 0; i < 40; ++i)
        {
            const float in = 0.025f * static_cast<float> (i + 1) * drive;
            points.getChannel (0)[i] = in;
            points.getChannel (1)[i] = std::tanh (in);
        }
        const float peaks[2] = { 0.8f * drive, 0.6f };
        const float loss[2] = { 2.5f, 400.0f };
        const float readouts[12] = { -1.2f, -14.0f, 5.5f };
        hub.push (MRV0066QWKSketch::sidechainMeter, 0, detector, 400);
        hub.push (MRV0066QWKSketch::sidechainFloatMeter, 0, block, 400);
        hub.push (MRV0066QWKSketch::vuMeter, 0, block, 400);
        hub.push (MRV0066QWKSketch::grMeter, 0, -12.0f - 9.0f * std::sin (0.21f * static_cast<float> (k)));
        hub.push (MRV0066QWKSketch::makeupLossMeter, 0, loss, 2);
        hub.push (MRV0066QWKSketch::softClipMeter, 0, points, 40);
        hub.push (MRV0066QWKSketch::softClipMeter, 1, peaks, 2);
        hub.push (MRV0066QWKSketch::heldGrMeter, 0, -6.0f);
        hub.push (MRV0066QWKSketch::makeupGapMeter, 0, 1.5f);
        hub.push (MRV0066QWKSketch::readoutMeter, 0, readouts, 12);
    }

    // The host's frame: data delivered, the product's update, then every
    // widget advanced and drawn over its cleared texture.
    void frame (int k)
    {
        push (k);
        hub.deliverToSubscribers();
        driver.frame();
        now += 1.0 / 60.0;
        for (std::size_t i = 0; i < sketch->sketches.size(); ++i)
        {
            auto& s = *sketch->sketches[i];
            s.advance (QWKSketchAbstract::frameStep);
            s.forceAnimatingLayers();
            auto* canvas = targets[i]->canvas();
            canvas->drawColor (gfx::colors::transparent, gfx::BlendMode::src);
            s.draw (canvas, false);
            targets[i]->flush();
        }
    }

    MeterMessaging hub { 10 };
    std::unique_ptr<MRV0066QWKSketch> sketch = std::make_unique<MRV0066QWKSketch> (
        MRV0066::sketchProduct(), QWKSketchAbstract::Config { 946, 436, false }, stereo48k, &hub);
    ProductSketchDriver driver { *sketch };
    std::vector<std::shared_ptr<gfx::Surface>> targets;
    double now = 100.0;
};

bool samePixels (const gfx::Surface& a, const gfx::Surface& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel (x, y) != b.pixel (x, y)) return false;
    return true;
}

} // namespace sketch_shortcuts

using sketch_shortcuts::DrawnSketch;
using sketch_shortcuts::samePixels;

TEST (MRV0066SketchShortcuts, EveryFrameOfEveryWidgetIsTheFullComputations)
{
    for (const float scale : { 2.0f, 1.5f })
    {
        SCOPED_TRACE (::testing::Message() << "scale " << scale);
        DrawnSketch fast (scale);
        std::unique_ptr<DrawnSketch> full;
        {
            const gfx::detail::FullComputationScope everyRow;
            full = std::make_unique<DrawnSketch> (scale);
        }
        ASSERT_EQ (fast.targets.size(), full->targets.size());

        const auto history = static_cast<std::size_t> (
            std::find (fast.sketch->sketches.begin(), fast.sketch->sketches.end(), fast.sketch->mGrHistory)
            - fast.sketch->sketches.begin());
        ASSERT_LT (history, fast.targets.size());
        auto previous = gfx::Surface::makeRaster (fast.targets[history]->imageInfo());
        int historyMoved = 0;

        for (int k = 0; k < 40; ++k)
        {
            fast.frame (k);
            {
                const gfx::detail::FullComputationScope everyRow;
                full->frame (k);
            }
            for (std::size_t i = 0; i < fast.targets.size(); ++i)
                ASSERT_TRUE (samePixels (*fast.targets[i], *full->targets[i]))
                    << "frame " << k << ", widget " << fast.sketch->sketches[i]->sketchId << " ("
                    << typeid (*fast.sketch->sketches[i]).name() << ")";

            // The history's picture moves from frame to frame.
            historyMoved += samePixels (*previous, *fast.targets[history]) ? 0 : 1;
            previous->canvas()->drawColor (gfx::colors::transparent, gfx::BlendMode::src);
            fast.targets[history]->draw (previous->canvas(), 0.0f, 0.0f, {}, nullptr);
        }
        EXPECT_GE (historyMoved, 35);
    }
}
