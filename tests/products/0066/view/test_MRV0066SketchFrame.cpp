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
using view_test::fillBlock;

namespace
{

ProductSketchWindow makeWindow (bool gpu, float scale)
{
    return { MRV0066::sketchProduct(), MRV0066::sketchFactory(), gpu, scale, 10 };
}

} // namespace

TEST (MRV0066SketchFrame, WholeSketchDrawsOnBothPathsAndScales)
{
    // The needle meter's scale and the gain-reduction graph's labels.
    view_test::expectWholeSketchDraws<MRV0066QWKSketch> (
        MRV0066::sketchProduct(), MRV0066::sketchFactory(), 10, 14,
        { MRV0066QWKSketch::sidebarId, MRV0066QWKSketch::grHistoryId });
}

TEST (MRV0066SketchFrame, MeterDataMovesTheNeedleAndTheHistory)
{
    const auto& product = MRV0066::sketchProduct();
    auto w = makeWindow (false, 1.0f);
    ASSERT_TRUE (w.open());
    ASSERT_TRUE (w.window->renderFrames (2));
    const auto idle = w.window->lastFrame();

    MRVAudioBuffer<float> audio (2, 512);
    fillBlock (audio, [] (unsigned i) { return 0.7f * std::sin (0.07f * static_cast<float> (i)); });
    const auto moved = w.feedUntilMoved (idle, { product.spec (6).bounds, product.spec (0).bounds }, 20,
                                         MRV0066QWKSketch::vuMeter, audio,
                                         [&w] { w.hub->push (MRV0066QWKSketch::grMeter, 0, -12.0f); });
    ASSERT_EQ (moved.size(), 2u) << "a frame was not drawn";
    EXPECT_GT (moved[0], 20) << "needle meter";
    EXPECT_GT (moved[1], 20) << "gain-reduction history";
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
    fillBlock (audio, [] (unsigned) { return 0.5f; });
    const auto moved = w.feedUntilMoved (before, { product.spec (6).bounds }, 20, MRV0066QWKSketch::vuMeter, audio);
    ASSERT_EQ (moved.size(), 1u) << "a frame was not drawn";
    EXPECT_GT (moved[0], 20) << "the needle meter runs on";
    EXPECT_EQ (host.hiddenSketchIds.size(), 1u);
}
