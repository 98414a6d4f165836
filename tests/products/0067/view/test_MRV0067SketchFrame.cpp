// The soft-clip plug-in's whole sketch in the editor's frame (virtual X
// server, Mesa's OpenGL), on the raster and the GPU path and at twice the
// size: every widget builds and draws without being hidden, the main-area
// views put pixels on screen, and meter data moves them.

#include "tests/gui/views/ProductSketchWindow.h"

#include "products/0067/view/MRV0067QWKSketch.h"
#include "products/0067/view/MRV0067SketchView.h"

#include <gtest/gtest.h>

#include <cmath>

using view_test::ProductSketchWindow;

TEST (MRV0067SketchFrame, WholeSketchDrawsOnBothPathsAndScales)
{
    // The needle meter's scale and the soft-clip plot's frame.
    view_test::expectWholeSketchDraws<MRV0067QWKSketch> (
        MRV0067::sketchProduct(), MRV0067::sketchFactory(), 4, 7,
        { MRV0067QWKSketch::sidebarId, MRV0067QWKSketch::softClipMeterId });
}

TEST (MRV0067SketchFrame, MeterDataMovesTheNeedleAndTheSoftClipTrace)
{
    const auto& product = MRV0067::sketchProduct();
    ProductSketchWindow w (product, MRV0067::sketchFactory(), false, 1.0f, 4);
    ASSERT_TRUE (w.open());
    ASSERT_TRUE (w.window->renderFrames (2));
    const auto idle = w.window->lastFrame();

    // A steady -6 dB, a level or a gain whatever the needle's mode.
    MRVAudioBuffer<float> audio (2, 512);
    view_test::fillBlock (audio, [] (unsigned) { return 0.5f; });
    // Captured soft-clip points along a curve from -40 dB to 0 dB in.
    MRVAudioBuffer<float> points (2, 100);
    for (unsigned i = 0; i < 100; ++i)
    {
        const float in = std::pow (10.0f, (-40.0f + 0.4f * static_cast<float> (i)) / 20.0f);
        points.getChannel (0)[i] = in;
        points.getChannel (1)[i] = std::tanh (in);
    }
    const auto moved = w.feedUntilMoved (idle, { product.spec (2).bounds, product.spec (0).bounds }, 20,
                                         MRV0067QWKSketch::vuMeter, audio,
                                         [&] { w.hub->push (MRV0067QWKSketch::softClipMeter, 0, points, 100); });
    ASSERT_EQ (moved.size(), 2u) << "a frame was not drawn";
    EXPECT_GT (moved[0], 20) << "needle meter";
    EXPECT_GT (moved[1], 20) << "soft-clip trace";
}
