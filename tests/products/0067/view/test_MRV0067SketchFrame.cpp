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

namespace
{

ProductSketchWindow makeWindow (bool gpu, float scale)
{
    return { MRV0067::sketchProduct(), MRV0067::sketchFactory(), gpu, scale, 4 };
}

} // namespace

TEST (MRV0067SketchFrame, WholeSketchDrawsOnBothPathsAndScales)
{
    const auto& product = MRV0067::sketchProduct();
    for (const auto& [gpu, scale] : { std::pair { false, 1.0f }, std::pair { true, 1.0f }, std::pair { false, 2.0f } })
    {
        auto w = makeWindow (gpu, scale);
        ASSERT_TRUE (w.open()) << gpu << " " << scale;
        ASSERT_TRUE (w.window->sketchView.hasProductSketch());
        auto& host = dynamic_cast<MRV0067QWKSketch&> (w.host());
        EXPECT_EQ (host.sketches.size(), 7u);
        ASSERT_TRUE (w.window->renderFrames (3));
        EXPECT_TRUE (host.hiddenSketchIds.empty()) << "no widget threw while drawing";
        const auto frame = w.window->lastFrame();
        // The needle meter's scale and the soft-clip plot's frame.
        EXPECT_GT (ProductSketchWindow::drawnPixels (frame, scale, product.spec (2).bounds), 50) << gpu << scale;
        EXPECT_GT (ProductSketchWindow::drawnPixels (frame, scale, product.spec (0).bounds), 50) << gpu << scale;
    }
}

TEST (MRV0067SketchFrame, MeterDataMovesTheNeedleAndTheSoftClipTrace)
{
    const auto& product = MRV0067::sketchProduct();
    auto w = makeWindow (false, 1.0f);
    ASSERT_TRUE (w.open());
    ASSERT_TRUE (w.window->renderFrames (2));
    const auto idle = w.window->lastFrame();

    MRVAudioBuffer<float> audio (2, 512);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 512; ++i)
            audio.getChannel (c)[i] = 0.5f; // a steady -6 dB, a level or a gain whatever the needle's mode
    // Captured soft-clip points along a curve from -40 dB to 0 dB in.
    MRVAudioBuffer<float> points (2, 100);
    for (unsigned i = 0; i < 100; ++i)
    {
        const float in = std::pow (10.0f, (-40.0f + 0.4f * static_cast<float> (i)) / 20.0f);
        points.getChannel (0)[i] = in;
        points.getChannel (1)[i] = std::tanh (in);
    }
    for (int f = 0; f < 30; ++f)
    {
        // About a frame's worth of audio at 48 kHz, and the plot's points.
        w.hub->push (MRV0067QWKSketch::vuMeter, 0, audio, 512);
        w.hub->push (MRV0067QWKSketch::vuMeter, 0, audio, 288);
        w.hub->push (MRV0067QWKSketch::softClipMeter, 0, points, 100);
        ASSERT_TRUE (w.window->renderFrames (1));
    }
    const auto moving = w.window->lastFrame();
    EXPECT_GT (ProductSketchWindow::changedPixels (idle, moving, 1.0f, product.spec (2).bounds), 20) << "needle meter";
    EXPECT_GT (ProductSketchWindow::changedPixels (idle, moving, 1.0f, product.spec (0).bounds), 20)
        << "soft-clip trace";
}
