// The compressor plug-in's whole sketch in the editor's frame (virtual X
// server, Mesa's OpenGL), on the raster and the GPU path and at twice the
// size: every widget builds and draws without being hidden, the main-area
// views put pixels on screen, and meter data moves them; a widget that
// throws while drawing is hidden and the rest run on.

#include "tests/gui/views/ProductSketchWindow.h"

#include "products/0066/view/MRV0066QWKSketch.h"
#include "products/0066/view/MRV0066SketchView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>

using view_test::ProductSketchWindow;

namespace
{

ProductSketchWindow makeWindow (bool gpu, float scale)
{
    return { MRV0066::sketchProduct(), MRV0066::sketchFactory(), gpu, scale, 10 };
}

} // namespace

TEST (MRV0066SketchFrame, WholeSketchDrawsOnBothPathsAndScales)
{
    const auto& product = MRV0066::sketchProduct();
    for (const auto& [gpu, scale] : { std::pair { false, 1.0f }, std::pair { true, 1.0f }, std::pair { false, 2.0f } })
    {
        auto w = makeWindow (gpu, scale);
        ASSERT_TRUE (w.open()) << gpu << " " << scale;
        ASSERT_TRUE (w.window->sketchView.hasProductSketch());
        auto& host = dynamic_cast<MRV0066QWKSketch&> (w.host());
        EXPECT_EQ (host.sketches.size(), 14u);
        ASSERT_TRUE (w.window->renderFrames (3));
        EXPECT_TRUE (host.hiddenSketchIds.empty()) << "no widget threw while drawing";
        const auto frame = w.window->lastFrame();
        // The needle meter's scale and the gain-reduction graph's labels.
        EXPECT_GT (ProductSketchWindow::drawnPixels (frame, scale, product.spec (6).bounds), 50) << gpu << scale;
        EXPECT_GT (ProductSketchWindow::drawnPixels (frame, scale, product.spec (0).bounds), 50) << gpu << scale;
    }
}

TEST (MRV0066SketchFrame, MeterDataMovesTheNeedleAndTheHistory)
{
    const auto& product = MRV0066::sketchProduct();
    auto w = makeWindow (false, 1.0f);
    ASSERT_TRUE (w.open());
    ASSERT_TRUE (w.window->renderFrames (2));
    const auto idle = w.window->lastFrame();

    MRVAudioBuffer<float> audio (2, 512);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 512; ++i)
            audio.getChannel (c)[i] = 0.7f * std::sin (0.07f * static_cast<float> (i));
    for (int f = 0; f < 30; ++f)
    {
        // About a frame's worth of audio at 48 kHz, and a reading.
        w.hub->push (MRV0066QWKSketch::vuMeter, 0, audio, 512);
        w.hub->push (MRV0066QWKSketch::vuMeter, 0, audio, 288);
        w.hub->push (MRV0066QWKSketch::grMeter, 0, -12.0f);
        ASSERT_TRUE (w.window->renderFrames (1));
    }
    const auto moving = w.window->lastFrame();
    EXPECT_GT (ProductSketchWindow::changedPixels (idle, moving, 1.0f, product.spec (6).bounds), 20) << "needle meter";
    EXPECT_GT (ProductSketchWindow::changedPixels (idle, moving, 1.0f, product.spec (0).bounds), 20)
        << "gain-reduction history";
}

TEST (MRV0066SketchFrame, WidgetThatThrowsWhileDrawingIsHiddenAndTheOthersRunOn)
{
    const auto& product = MRV0066::sketchProduct();
    auto w = makeWindow (false, 1.0f);
    ASSERT_TRUE (w.open());
    auto& host = dynamic_cast<MRV0066QWKSketch&> (w.host());
    {
        // Between frames: the render thread holds the mutex for each of its
        // frame calls.
        const std::lock_guard lock (w.window->sketchView.sketchMutex);
        host.mGainDelta->defineSkiaDrawLayer (0, [] (gfx::Canvas*) { throw std::runtime_error ("broken widget"); });
        // The host skips a widget whose recent draws took more than its
        // budget (a loaded machine, a sanitizer): the next frame must try.
        host.mGainDelta->smoothedDrawTime = 0.0f;
    }
    ASSERT_TRUE (w.window->renderFrames (2));
    EXPECT_EQ (host.hiddenSketchIds, std::set<int> { MRV0066QWKSketch::deltaId });
    const auto before = w.window->lastFrame();

    MRVAudioBuffer<float> audio (2, 512);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 512; ++i)
            audio.getChannel (c)[i] = 0.5f;
    for (int f = 0; f < 20; ++f)
    {
        w.hub->push (MRV0066QWKSketch::vuMeter, 0, audio, 512);
        w.hub->push (MRV0066QWKSketch::vuMeter, 0, audio, 288);
        ASSERT_TRUE (w.window->renderFrames (1));
    }
    EXPECT_GT (ProductSketchWindow::changedPixels (before, w.window->lastFrame(), 1.0f, product.spec (6).bounds), 20)
        << "the needle meter runs on";
    EXPECT_EQ (host.hiddenSketchIds.size(), 1u);
}
