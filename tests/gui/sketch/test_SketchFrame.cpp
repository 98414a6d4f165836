// The sketch views in the editor's frame, under a virtual X server with
// Mesa's software OpenGL: the test window wires the sketch component into
// the frame renderer's hooks as the editor does, and the window's pixels
// are read back after each frame.

#include "tests/gui/framework/CompositingTestSupport.h"
#include "tests/gui/support/QWKSketchTestWindow.h"
#include "tests/gui/sketch/SketchTestSupport.h"

#include "gui/framework/QWKGPUResources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace test_SketchFrame
{

using namespace sketch_test;
using namespace compositing_test;

namespace
{

// Renders whole frames with scripted sketches and checks the resulting pixels, draw counters and
// graphics objects. Window ties the parts together: its factory builds a TestHost when a frame
// first needs one, runs the set-up function on it and remembers it, so that a test can reach into
// the live host. A test opens the window, changes the host or the view between renderFrames calls,
// and then reads pixels of the last frame. Tests about timing replace the host's clock with a
// counter they move themselves.
const QWSketchAudioParams stereo48k { 512, 512, 48000.0, 48000.0, 2, 2, 0, 1, 1 };

struct Factory
{
    QWKSketchPublic::ProductSketchFactory make()
    {
        // The callback keeps a pointer to this Factory, so the Factory must stay at its address
        // for as long as the window may call it.
        return [this] (const QWKSketchAbstract::Config& config, const QWSketchAudioParams&,
                       MeterMessaging*) -> std::unique_ptr<QWKSketchAbstract> {
            auto host = std::make_unique<TestHost> (ids, config.gpu);
            // Runs before the host is handed over, so its layers, clock and GPU hook are in place
            // for the first frame.
            if (setUp) setUp (*host);
            last = host.get();
            return host;
        };
    }
    std::vector<int> ids { mainPlain, paneSketch, sidebarSketch };
    std::function<void (TestHost&)> setUp;
    // Not an owner: the host belongs to whoever called the factory. Null until the first host is
    // made, and then the newest one.
    TestHost* last = nullptr;
};

// The three test sketches in known colours.
void paint (TestHost& host)
{
    host.sketch (0).fillLayer (0, 0xFFFF0000);
    host.sketch (1).fillLayer (0, 0x800000FF);
    host.sketch (2).fillLayer (0, 0xFF00FF00);
}

struct Window
{
    explicit Window (bool gpu, float scale = 1.0f, std::function<void (TestHost&)> setUp = paint)
    {
        factory.setUp = std::move (setUp);
        window = std::make_unique<QWKSketchTestWindow> (testProduct(), factory.make(), parameters, gpu, scale);
        window->capture = true;
        window->sketchView.setAdvancedPaneOpen (true);
        // Published before open(), so that the first frame can already make the sketch. No meter
        // data is pushed in these tests, so the hub stays empty.
        window->link.publishAudioConfiguration ({}, stereo48k);
    }
    // The first frame makes the sketch; the sketches draw from the second.
    bool open() { return window->open() && window->renderFrames (1); }
    // Needs a host to exist, so call it only after open() has succeeded.
    TestHost& host() { return *factory.last; }
    juce::PixelARGB at (int x, int y) const { return window->lastFrame().at (x, y); }

    // Declared before the window, and so destroyed after it: the window's factory callback points
    // into this member.
    Factory factory;
    RecordingParameters parameters;
    std::unique_ptr<QWKSketchTestWindow> window;
};

struct Probe
{
    int x, y;
    Rgba colour;
};

// The probes straddle the main sketch's edges, where the right and bottom bounds are exclusive: x
// 99 is inside and 100 outside, y 49 inside and 50 outside. The pane sketch is half transparent,
// so its expected colour is blended over the clear colour.
std::vector<Probe> expectedPicture()
{
    const Rgba grey = clearColour();
    return {
        { 80, 35, premultiplied (0xFFFF0000) }, // main sketch (60..100, 20..50)
        { 60, 20, premultiplied (0xFFFF0000) }, // its first pixel
        { 99, 49, premultiplied (0xFFFF0000) }, // its last pixel
        { 59, 35, grey },
        { 100, 35, grey },
        { 80, 50, grey },
        { 145, 20, over (premultiplied (0x800000FF), grey) }, // pane sketch, drawn over the frame
        { 110, 18, premultiplied (0xFF00FF00) },              // sidebar sketch
        { 5, 5, grey },
    };
}

} // namespace

TEST (SketchFrame, RasterAndGpuPathsDrawTheSamePicture)
{
    for (const bool gpu : { false, true })
    {
        Window w (gpu);
        ASSERT_TRUE (w.open());
        ASSERT_NE (w.factory.last, nullptr);
        for (const auto& p : expectedPicture())
            EXPECT_TRUE (pixelNear (w.at (p.x, p.y), p.colour)) << (gpu ? "gpu " : "raster ") << p.x << ", " << p.y;
        const auto& backing = w.host().sketch (0).backingTexture;
        ASSERT_NE (backing, nullptr);
        EXPECT_EQ (backing->gpu, gpu);
        EXPECT_EQ (w.host().gpuContext != nullptr, gpu);
    }
}

TEST (SketchFrame, SketchesFollowTheInterfaceScale)
{
    Window w (false, 2.0f);
    ASSERT_TRUE (w.open());
    // At scale 2 the main sketch covers 120..200 by 40..100, so these are its first pixel, its
    // last pixel and the one just right of it. Its 40 units of width need a texture 80 pixels
    // wide.
    EXPECT_TRUE (pixelNear (w.at (120, 40), premultiplied (0xFFFF0000)));
    EXPECT_TRUE (pixelNear (w.at (199, 99), premultiplied (0xFFFF0000)));
    EXPECT_TRUE (pixelNear (w.at (200, 99), clearColour()));
    EXPECT_EQ (w.host().displayScale, 2.0f);
    EXPECT_EQ (w.host().sketch (0).backingTexture->texture->textureWidth, 80);
}

TEST (SketchFrame, WithoutAPublishedConfigurationTheSketchesAppearFromTheSeventhFrame)
{
    Factory factory;
    factory.setUp = paint;
    RecordingParameters parameters;
    QWKSketchTestWindow window (testProduct(), factory.make(), parameters, false);
    window.capture = true;
    ASSERT_TRUE (window.open());
    // The frame drawn by open() counts too, which makes six with these five.
    ASSERT_TRUE (window.renderFrames (5));
    EXPECT_EQ (factory.last, nullptr) << "six sketch-less frames";
    ASSERT_TRUE (window.renderFrames (2)); // made on the seventh, drawn from the eighth
    ASSERT_NE (factory.last, nullptr);
    EXPECT_TRUE (pixelNear (window.lastFrame().at (80, 35), premultiplied (0xFFFF0000)));
}

TEST (SketchFrame, DisabledSketchIsDrawnAtFortyPercent)
{
    Window w (false);
    ASSERT_TRUE (w.open());
    w.window->sketchView.setSketchDisabledReason (mainPlain, 3, true);
    ASSERT_TRUE (w.window->renderFrames (1));
    EXPECT_TRUE (w.host().sketch (0).dimmed);
    // 102 / 255 is 0.4, applied to the premultiplied colour, so alpha shrinks along with red and
    // the clear colour shows through for the rest.
    EXPECT_TRUE (pixelNear (w.at (80, 35), over (scaled (premultiplied (0xFFFF0000), 102.0L / 255.0L), clearColour())));
    w.window->sketchView.setSketchDisabledReason (mainPlain, 3, false);
    ASSERT_TRUE (w.window->renderFrames (1));
    EXPECT_TRUE (pixelNear (w.at (80, 35), premultiplied (0xFFFF0000)));
}

TEST (SketchFrame, SketchThatThrowsWhileDrawingIsHiddenForGoodAndTheRestRun)
{
    Window w (false);
    ASSERT_TRUE (w.open());
    auto& failing = w.host().sketch (0);
    failing.throwOnDraw = true;
    // Asks for a fresh draw, so that the throw is reached in the next frame.
    failing.fullRedrawRequested = true;
    ASSERT_TRUE (w.window->renderFrames (1));
    EXPECT_EQ (w.host().hiddenSketchIds, (std::set<int> { mainPlain }));
    EXPECT_TRUE (pixelNear (w.at (80, 35), clearColour()));
    EXPECT_TRUE (pixelNear (w.at (110, 18), premultiplied (0xFF00FF00)));

    // From here a draw would succeed, so counters that stand still show that the host leaves the
    // sketch out, not that it keeps failing.
    failing.throwOnDraw = false;
    const int draws = failing.draws, advances = failing.advances;
    const int otherAdvances = w.host().sketch (2).advances;
    ASSERT_TRUE (w.window->renderFrames (3));
    EXPECT_EQ (failing.draws, draws);
    EXPECT_EQ (failing.advances, advances);
    EXPECT_EQ (w.host().sketch (2).advances, otherAdvances + 3);
    EXPECT_TRUE (pixelNear (w.at (80, 35), clearColour()));
    EXPECT_FALSE (failing.visible);
}

TEST (SketchFrame, WithoutAGpuContextTheSketchesDrawInMemory)
{
    Window w (true, 1.0f, [] (TestHost& host) {
        paint (host);
        // The window asks for the GPU but gets a null context, so the host has to fall back to
        // memory and still produce the same picture.
        host.makeGpuContext = [] { return std::shared_ptr<gfx::GpuContext>(); };
    });
    ASSERT_TRUE (w.open());
    EXPECT_TRUE (w.host().gpuUnavailable);
    EXPECT_FALSE (w.host().sketch (0).backingTexture->gpu);
    for (const auto& p : expectedPicture())
        EXPECT_TRUE (pixelNear (w.at (p.x, p.y), p.colour)) << p.x << ", " << p.y;
}

TEST (SketchFrame, SlowSketchWaitsWhileItsSmoothedDrawTimeIsOverBudget)
{
    // Each draw of the sketch takes 6 ms on the host's clock; the smoothed
    // time s becomes (s - 6) x 0.7356422 + 6 per draw, and a frame finding
    // s >= 4.1666665 skips the draw and decays s by 0.7356422.
    auto now = std::make_shared<std::atomic<std::int64_t>> (100'000'000'000);
    Window w (false, 1.0f, [now] (TestHost& host) {
        host.clock = [now] { return std::chrono::steady_clock::time_point (std::chrono::nanoseconds (now->load())); };
        auto& s = host.sketch (0);
        // Only a draw moves this clock, so each one measures exactly 6 ms however loaded the
        // machine is.
        s.defineSkiaDrawLayer (0, [now] (gfx::Canvas*) { now->fetch_add (6'000'000); });
        s.defineSkiaDrawLayerAnimatesContinuously (0);
    });
    ASSERT_TRUE (w.open());
    auto& s = w.host().sketch (0);
    // Drops whatever the opening frames measured, so that the sketch and the reference both start
    // from 0.
    s.smoothedDrawTime = 0.0f;

    std::string pattern, expected;
    float reference = 0.0f;
    for (int frame = 0; frame < 16; ++frame)
    {
        if (reference >= 4.1666665f)
        {
            expected += 's';
            reference = reference * 0.7356422f;
        }
        else
        {
            expected += 'd';
            reference = (reference - 6.0f) * 0.7356422f + 6.0f;
        }
        const int before = s.draws;
        ASSERT_TRUE (w.window->renderFrames (1));
        pattern += s.draws > before ? 'd' : 's';
        EXPECT_FLOAT_EQ (s.smoothedDrawTime, reference) << frame;
    }
    EXPECT_EQ (pattern, expected);
    // Worked through: four draws take the time to 1.59, 2.75, 3.61 and 4.24, which is over budget,
    // so the fifth frame skips and decays it to 3.12. Two more draws give 3.88 and 4.44, and the
    // eighth frame skips.
    EXPECT_EQ (pattern.substr (0, 8), "ddddsdds");
}

TEST (SketchFrame, PartialRedrawSketchRepaintsDirtyLayersInTheOnceASecondFullFrame)
{
    auto now = std::make_shared<std::atomic<std::int64_t>> (100'000'000'000);
    // Shared and atomic because the layer counts on the render thread while the test reads here.
    auto paints = std::make_shared<std::atomic<int>> (0);
    Window w (false, 1.0f, [now, paints] (TestHost& host) {
        host.clock = [now] { return std::chrono::steady_clock::time_point (std::chrono::nanoseconds (now->load())); };
        auto partial = std::make_shared<ScriptedSketch> (mainPlain, MRVSketch::Options { .partialRedraw = true });
        partial->defineSkiaDrawLayer (0, [paints] (gfx::Canvas*) { paints->fetch_add (1); });
        host.sketches[0] = partial;
    });
    ASSERT_TRUE (w.open());
    auto& s = w.host().sketch (0);
    struct Step
    {
        std::int64_t advanceNs;
        bool repainted;
    };
    // The limit is inclusive and counted from the last full frame: 500,000,000 + 499,999,999 ns is
    // one short of a second, and the next single nanosecond triggers the repaint. The second pair
    // shows that the count starts again from there.
    const Step steps[] = {
        { 500'000'000, false }, { 499'999'999, false }, { 1, true }, { 999'999'999, false }, { 1, true }, { 0, false }
    };
    for (const auto& step : steps)
    {
        now->fetch_add (step.advanceNs);
        // Marked dirty before every step, so a missing repaint comes from the timing and not from
        // a clean layer.
        s.layers[0].state = SketchLayerState::dirty;
        const int before = paints->load();
        ASSERT_TRUE (w.window->renderFrames (1));
        EXPECT_EQ (paints->load() > before, step.repainted) << step.advanceNs;
    }
    // A meter reset brings the full frame forward.
    s.layers[0].state = SketchLayerState::dirty;
    // The clock has not moved since the last step, so only the reset can explain the repaint.
    w.window->sketchView.resetAllSketches();
    const int before = paints->load();
    ASSERT_TRUE (w.window->renderFrames (1));
    EXPECT_GT (paints->load(), before);
}

TEST (SketchFrame, ReleasedGraphicsAreMadeAgainAtTheNextFrame)
{
    Window w (true);
    ASSERT_TRUE (w.open());
    // GL objects have to be released where their context is current, which is the render thread.
    w.window->runOnRenderThread ([&w] { w.window->releaseGLResources(); });
    EXPECT_EQ (w.host().gpuRenderer, nullptr);
    EXPECT_EQ (w.host().sketch (0).backingTexture->texture, nullptr);
    ASSERT_TRUE (w.window->renderFrames (1));
    EXPECT_NE (w.host().gpuContext, nullptr);
    // The right pixel shows that the sketch was painted again, not merely given a new texture.
    EXPECT_TRUE (pixelNear (w.at (80, 35), premultiplied (0xFFFF0000)));
}

} // namespace test_SketchFrame
