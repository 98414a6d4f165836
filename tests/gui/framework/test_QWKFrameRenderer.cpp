// The frame under a virtual X server with Mesa's software OpenGL: a window
// that stands in for the editor composites known component trees, and the
// window's framebuffer is read back after each frame.

#include "tests/gui/framework/CompositingTestSupport.h"

#include "gui/framework/QWKGPUResources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

using namespace juce;
using namespace compositing_test;

namespace
{

// The window pixel at the centre of a logical point.
PixelARGB probe (const QWKGLTestWindow::Pixels& p, float scale, float x, float y)
{
    return p.at (static_cast<int> (std::floor ((x + 0.5f) * scale)),
                 static_cast<int> (std::floor ((y + 0.5f) * scale)));
}

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST (Frame, WithoutAPublishedTreeOnlyTheClearColourIsDrawn)
{
    QWKGLTestWindow window (60, 40);
    FilledWidget widget (0xFFFF0000);
    window.content.addAndMakeVisible (widget);
    widget.setBounds (0, 0, 60, 40);
    window.capture = true;

    ASSERT_TRUE (window.open (false)); // a frame before any hand-over
    const auto pixels = window.lastFrame();
    ASSERT_EQ (pixels.width, 60);
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 30, 20 }, { 59, 39 } })
        EXPECT_TRUE (pixelNear (pixels.at (x, y), clearColour(), 0)) << x << ", " << y;
    EXPECT_EQ (window.glState.load(), QWKFrameRenderer::glNotStarted);
    EXPECT_EQ (widget.painter->paints.load(), 0);

    ASSERT_TRUE (window.renderFrames (1));
    EXPECT_EQ (window.glState.load(), QWKFrameRenderer::glRunning);
    EXPECT_TRUE (pixelNear (window.lastFrame().at (30, 20), premultiplied (0xFFFF0000)));
}

// A: opaque, red above yellow. B: half-transparent blue over part of A (its
// lower half). C: opaque green
// at component alpha 0.5 (drawn through its render target) with an opaque
// white child D, which fades with it as one picture.
TEST (Frame, KnownTreeIsCompositedInPlaceWithPremultipliedAlpha)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        QWKGLTestWindow window (120, 80, scale);
        FilledWidget a (0xFFFF0000), b (0x800000FF), c (0xFF00FF00), d (0xFFFFFFFF);
        window.content.addAndMakeVisible (a);
        a.setBounds (10, 10, 30, 20);
        window.content.addAndMakeVisible (b);
        b.setBounds (30, 20, 30, 20);
        window.content.addAndMakeVisible (c);
        c.setBounds (70, 10, 40, 40);
        c.addAndMakeVisible (d);
        d.setBounds (10, 10, 10, 10);
        c.setAlpha (0.5f);
        a.setPainter (std::make_shared<BandsPainter> (0xFFFF0000, 0xFFFFFF00, 30.0f, 20.0f));
        window.capture = true;
        ASSERT_TRUE (window.open());
        ASSERT_EQ (window.renderer->renderScale, 1.0f) << "the virtual display is expected at scale 1";

        const auto pixels = window.lastFrame();
        ASSERT_EQ (pixels.width, static_cast<int> (120 * scale));
        const Rgba red = premultiplied (0xFFFF0000), yellow = premultiplied (0xFFFFFF00),
                   halfBlue = premultiplied (0x800000FF);
        const long double fade = (255 - (255 - std::lround (0.5 * 255))) / 255.0L; // JUCE's alpha byte
        const struct
        {
            float x, y;
            Rgba expected;
            const char* what;
        } rows[] = {
            { 20, 10, red, "A's first row is on top" },
            { 20, 19, red, "A, last red row" },
            { 20, 20, yellow, "A, first yellow row" },
            { 20, 29, yellow, "A's last row" },
            { 20, 8, clearColour(), "above A" },
            { 20, 32, clearColour(), "below A" },
            { 35, 25, over (halfBlue, yellow), "B over A" },
            { 50, 35, over (halfBlue, clearColour()), "B alone" },
            { 75, 45, over (scaled (premultiplied (0xFF00FF00), fade), clearColour()), "C at alpha 0.5" },
            { 85, 25, over (scaled (premultiplied (0xFFFFFFFF), fade), clearColour()), "D fades with C" },
        };
        for (const auto& row : rows)
            EXPECT_TRUE (pixelNear (probe (pixels, scale, row.x, row.y), row.expected)) << row.what;

        // C is drawn through a render target while its alpha is below 1 ...
        const std::weak_ptr<QWKRenderTarget> target = c.scaffold->renderTarget;
        ASSERT_FALSE (target.expired());
        const auto resourcesWithTarget = window.renderer->resources.size();

        // ... and the target is released at the end of the frame that finds
        // its alpha back at 1.
        c.setAlpha (1.0f);
        ASSERT_TRUE (window.renderFrames (1));
        EXPECT_TRUE (c.scaffold->renderTarget.expired());
        EXPECT_TRUE (target.expired());
        EXPECT_EQ (window.renderer->resources.size(), resourcesWithTarget - 1);
        EXPECT_TRUE (pixelNear (probe (window.lastFrame(), scale, 75, 45), premultiplied (0xFF00FF00)));
        EXPECT_TRUE (pixelNear (probe (window.lastFrame(), scale, 85, 25), premultiplied (0xFFFFFFFF)));
    }
}

TEST (Frame, TextureHasOneSpareTexelAtEveryScale)
{
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        QWKGLTestWindow window (80, 60, scale);
        FilledWidget w (0xFF336699);
        window.content.addAndMakeVisible (w);
        w.setBounds (7, 9, 33, 17);
        ASSERT_TRUE (window.open());

        const long double s = static_cast<long double> (window.renderer->renderScale) * window.renderer->interfaceScale;
        ASSERT_EQ (s, static_cast<long double> (scale));
        const auto texture = w.scaffold->texture.lock();
        ASSERT_NE (texture, nullptr);
        EXPECT_EQ (texture->textureWidth, static_cast<int> (std::ceil (33 * s + 1)));
        EXPECT_EQ (texture->textureHeight, static_cast<int> (std::ceil (17 * s + 1)));
        EXPECT_EQ (w.scaffold->pixels.size(),
                   static_cast<unsigned> (texture->textureWidth * texture->textureHeight * 4));
    }
}

// A move by half a pixel only shifts the texture (its linear filtering
// carries the fraction); the third frame that finds the component still
// repaints it with the fraction baked into the pixels.
TEST (Frame, HalfPixelMoveShiftsTheTextureAndRepaintsOnTheThirdStillFrame)
{
    QWKGLTestWindow window (60, 40);
    FilledWidget w (0xFFCC2200);
    window.content.addAndMakeVisible (w);
    w.setBounds (20, 10, 10, 10);
    window.capture = true;
    ASSERT_TRUE (window.open());
    ASSERT_EQ (w.painter->paints.load(), 1);
    const auto texture = w.scaffold->texture.lock();
    ASSERT_NE (texture, nullptr);
    EXPECT_FLOAT_EQ (texture->position.x, 20.0f);

    w.setTransform (AffineTransform::translation (0.5f, 0.0f));
    ASSERT_TRUE (window.renderFrames (1));
    EXPECT_EQ (w.painter->paints.load(), 1) << "a move alone repaints nothing";
    EXPECT_FLOAT_EQ (texture->position.x, 20.5f);
    EXPECT_EQ (w.scaffold->texture.lock(), texture);
    EXPECT_TRUE (pixelNear (window.lastFrame().at (25, 15), premultiplied (0xFFCC2200)));

    for (int still = 1; still <= 2; ++still)
    {
        ASSERT_TRUE (window.renderFrames (1));
        EXPECT_EQ (w.painter->paints.load(), 1) << "still frame " << still;
    }
    ASSERT_TRUE (window.renderFrames (1));
    EXPECT_EQ (w.painter->paints.load(), 2) << "the third still frame repaints";
    EXPECT_FLOAT_EQ (w.scaffold->subPixelOffset.x, 0.5f);
    EXPECT_FLOAT_EQ (texture->position.x, 20.0f); // the whole-pixel part
    EXPECT_TRUE (pixelNear (window.lastFrame().at (25, 15), premultiplied (0xFFCC2200)));

    ASSERT_TRUE (window.renderFrames (3));
    EXPECT_EQ (w.painter->paints.load(), 2) << "nothing more while it stands still";
}

TEST (Frame, DirtyClipAndSizeRepaintButAnUnchangedComponentIsNotPaintedAgain)
{
    QWKGLTestWindow window (60, 40);
    FilledWidget w (0xFF00AA00);
    window.content.addAndMakeVisible (w);
    w.setBounds (5, 5, 20, 20);
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (window.renderFrames (2));
    EXPECT_EQ (w.painter->paints.load(), 1);

    w.scaffold->markDirty();
    ASSERT_TRUE (window.renderFrames (1));
    EXPECT_EQ (w.painter->paints.load(), 2);

    w.setBounds (5, 5, 20, 30); // a new size: a new texture
    const std::weak_ptr<QWKTexture> old = w.scaffold->texture;
    ASSERT_TRUE (window.renderFrames (1));
    EXPECT_EQ (w.painter->paints.load(), 3);
    EXPECT_TRUE (old.expired()) << "the replaced texture is released at the frame's end";

    w.setBounds (45, 5, 20, 30); // partly outside the window: a new clip
    ASSERT_TRUE (window.renderFrames (1));
    EXPECT_EQ (w.painter->paints.load(), 4);
}

TEST (Frame, TexturesOfDestroyedComponentsAreReleasedOnTheRenderThread)
{
    QWKGLTestWindow window (60, 40);
    auto w = std::make_unique<FilledWidget> (0xFF0000FF);
    window.content.addAndMakeVisible (*w);
    w->setBounds (5, 5, 20, 20);
    ASSERT_TRUE (window.open());
    const std::weak_ptr<QWKTexture> texture = w->scaffold->texture;
    ASSERT_FALSE (texture.expired());

    w.reset();
    // The last published trees still name the Scaffold; once they are
    // replaced it dies, marks its texture, and a frame end releases it.
    for (int frame = 0; frame < 4 && ! texture.expired(); ++frame)
        ASSERT_TRUE (window.renderFrames (1));
    EXPECT_TRUE (texture.expired());
}

TEST (Frame, GLVersionCheckFailsBelow3_2AndTheWindowShowsANotice)
{
    const struct
    {
        const char* version;
        bool passes;
    } rows[] = { { "2.1 Mesa 22.3.6", false }, { "4.1 Mesa 22.3.6", true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.version);
        QWKGLTestWindow window (200, 100);
        FilledWidget w (0xFFFF0000);
        window.content.addAndMakeVisible (w);
        w.setBounds (0, 0, 200, 100);
        window.versionOverride = row.version;
        ASSERT_TRUE (window.open());

        if (row.passes)
        {
            EXPECT_EQ (window.glState.load(), QWKFrameRenderer::glRunning);
            EXPECT_EQ (w.painter->paints.load(), 1);
            continue;
        }

        EXPECT_EQ (window.glState.load(), QWKFrameRenderer::glFailed);
        EXPECT_EQ (w.painter->paints.load(), 0) << "a failed frame draws nothing";
        // The next tick lets go of the context instead of handing a tree over.
        EXPECT_FALSE (window.renderFrames (1));
        EXPECT_FALSE (window.context.isAttached());

        // JUCE paints the window again: the notice, not a blank window.
        ASSERT_NE (window.failureNotice(), nullptr);
        EXPECT_EQ (window.failureNotice()->getBounds(), window.getLocalBounds());
        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        EXPECT_EQ (shot.getPixelAt (2, 2), Colour (0xff202124));
        EXPECT_EQ (shot.getPixelAt (100, 50 - 33), Colour (0xff3c3f44)) << "the notice's panel";
    }
}

TEST (Frame, HandOverAsksForAFrameOnlyFourMillisecondsAfterTheLastBegan)
{
    QWKGLTestWindow window (40, 40);
    ASSERT_TRUE (window.open());
    const int before = window.framesRequested.load();

    window.lastFrameStart.store (steadyNowNs());
    window.tick();
    EXPECT_EQ (window.framesRequested.load(), before);

    window.lastFrameStart.store (steadyNowNs() - 4'000'000);
    window.tick();
    EXPECT_EQ (window.framesRequested.load(), before + 1);
}

namespace
{

// Ticks the test window, its last frame long past, until a tick asks for no
// frame; the frames asked for are drawn. False when it never comes to rest.
bool settle (QWKGLTestWindow& window)
{
    for (int i = 0; i < 20; ++i)
    {
        const int before = window.framesRequested.load();
        window.lastFrameStart.store (0);
        window.tick();
        if (window.framesRequested.load() == before) return true;
        if (! window.renderFrames (1, false)) return false;
    }
    return false;
}

} // namespace

// An idle window costs no frame: a tick asks for one only when something
// would look different, and a frame drawn for a change leaves the window at
// rest again.
TEST (Frame, AHandOverAsksForAFrameOnlyWhenSomethingWouldLookDifferent)
{
    QWKGLTestWindow window (80, 60);
    FilledWidget a (0xFFFF0000), b (0xFF0000FF);
    window.content.addAndMakeVisible (a);
    a.setBounds (10, 10, 20, 20);
    window.content.addAndMakeVisible (b);
    b.setBounds (40, 10, 20, 20);
    ASSERT_TRUE (window.open());
    ASSERT_TRUE (settle (window));

    struct Case
    {
        const char* what;
        std::function<void()> change;
        int framesAsked; // by the next tick
    };
    const Case cases[] {
        { "nothing", [] {}, 0 },
        { "contents marked for repainting", [&] { a.scaffold->markDirty(); }, 1 },
        { "a component moved", [&] { a.setTopLeftPosition (11, 10); }, 1 },
        { "a component resized", [&] { b.setSize (21, 20); }, 1 },
        { "a component faded", [&] { b.setAlpha (0.5f); }, 1 },
        { "a component hidden", [&] { b.setVisible (false); }, 1 },
        { "a component shown", [&] { b.setVisible (true); }, 1 },
        { "the pane slid", [&] { window.slideOffset = -3.0f; }, 1 },
        { "a background layer to rebuild", [&] { window.layersNeedRebuild.store (true); }, 1 },
        { "a full frame asked for", [&] { window.requestFullFrame(); }, 1 },
        { "nothing again", [] {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto frames = window.framesComposited.load();
        c.change();
        const int before = window.framesRequested.load();
        window.lastFrameStart.store (0);
        window.tick();
        EXPECT_EQ (window.framesRequested.load() - before, c.framesAsked);
        if (c.framesAsked > 0)
        {
            EXPECT_TRUE (window.renderFrames (1, false));
        }
        EXPECT_EQ (window.framesComposited.load() - frames, c.framesAsked);
        EXPECT_TRUE (settle (window)) << "no rest after the change";
    }

    // A change the tick could not ask for yet (the last frame began less
    // than 4 ms ago) is asked for by the next tick, whatever changed then.
    a.scaffold->markDirty();
    window.lastFrameStart.store (steadyNowNs());
    const int before = window.framesRequested.load();
    window.tick();
    EXPECT_EQ (window.framesRequested.load(), before);
    a.scaffold->dirty.store (false); // as if a frame JUCE drew took it
    window.lastFrameStart.store (0);
    window.tick();
    EXPECT_EQ (window.framesRequested.load(), before + 1);
}

namespace
{

struct Block : public Component
{
    Block (Colour c, Rectangle<int> r) : colour (c), area (r) {}
    void paint (Graphics& g) override
    {
        g.setColour (colour);
        g.fillRect (area);
    }
    Colour colour;
    Rectangle<int> area;
};

// The window with background layers, as the editor has them.
struct LayeredWindow : public QWKGLTestWindow
{
    using QWKGLTestWindow::QWKGLTestWindow;
    Component* backgroundLayer (bool advanced) override { return advanced ? &advancedLayer : &normalLayer; }
    Block normalLayer { Colour (0xffff8800), { 10, 10, 20, 20 } };
    Block advancedLayer { Colour (0xff0088ff), { 150, 40, 20, 20 } };
};

} // namespace

// The normal layer is drawn as it is; the advanced layer reaches the window
// through the multisample buffer and the sketch image, shifted by the slide
// offset.
TEST (Frame, BackgroundLayersAndTheSlidingPane)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        LayeredWindow window (120, 80, scale);
        window.normalLayer.setSize (120, 80);
        window.advancedLayer.setSize (120 + 2 * 388, 80);
        window.capture = true;
        window.slideOffset = -100.0f;
        ASSERT_TRUE (window.open());
        ASSERT_TRUE (window.renderFrames (1));
        ASSERT_TRUE (window.msaaTarget.exists());

        const auto pixels = window.lastFrame();
        const Rgba orange = premultiplied (0xFFFF8800), blue = premultiplied (0xFF0088FF);
        EXPECT_TRUE (pixelNear (probe (pixels, scale, 12, 11), orange));
        EXPECT_TRUE (pixelNear (probe (pixels, scale, 28, 28), orange));
        EXPECT_TRUE (pixelNear (probe (pixels, scale, 20, 35), clearColour()));
        // 150 - 100 = 50: the advanced block slid in from the right.
        EXPECT_TRUE (pixelNear (probe (pixels, scale, 52, 42), blue));
        EXPECT_TRUE (pixelNear (probe (pixels, scale, 68, 58), blue));
        EXPECT_TRUE (pixelNear (probe (pixels, scale, 46, 50), clearColour()));
        EXPECT_TRUE (pixelNear (probe (pixels, scale, 50, 62), clearColour()));
    }
}

// A component drawn through its render target (alpha below 1) that moves:
// the target moves with it, so its picture and its children's arrive whole
// at the new place.
TEST (Frame, FadingComponentThatMovesKeepsItsPictureTogether)
{
    QWKGLTestWindow window (120, 60);
    FilledWidget parent (0xFF00FF00), child (0xFFFFFFFF);
    window.content.addAndMakeVisible (parent);
    parent.setBounds (60, 10, 40, 40);
    parent.addAndMakeVisible (child);
    child.setBounds (10, 10, 10, 10);
    parent.setAlpha (0.5f);
    window.capture = true;
    ASSERT_TRUE (window.open());

    const long double fade = 128.0L / 255.0L; // JUCE's alpha byte for 0.5
    const Rgba green = over (scaled (premultiplied (0xFF00FF00), fade), clearColour());
    const Rgba white = over (scaled (premultiplied (0xFFFFFFFF), fade), clearColour());
    parent.setTopLeftPosition (20, 10);
    for (int frame = 0; frame < 4; ++frame) // the move, then until the repaint
    {
        SCOPED_TRACE (frame);
        ASSERT_TRUE (window.renderFrames (1));
        const auto pixels = window.lastFrame();
        EXPECT_TRUE (pixelNear (pixels.at (25, 15), green));
        EXPECT_TRUE (pixelNear (pixels.at (35, 25), white)) << "the child inside the moved parent";
        EXPECT_TRUE (pixelNear (pixels.at (75, 25), clearColour())) << "nothing left at the old place";
    }
}

// Scrolled out of sight a component gets no node, but keeps its texture for
// when it comes back; it is released only with its Scaffold.
TEST (Frame, ComponentOutOfSightKeepsItsTexture)
{
    QWKGLTestWindow window (60, 40);
    Component viewport;
    FilledWidget w (0xFF884422);
    window.content.addAndMakeVisible (viewport);
    viewport.setBounds (0, 0, 60, 40);
    viewport.addAndMakeVisible (w);
    w.setBounds (10, 10, 20, 20);
    ASSERT_TRUE (window.open());
    const std::weak_ptr<QWKTexture> texture = w.scaffold->texture;
    ASSERT_FALSE (texture.expired());

    w.setTopLeftPosition (10, 100);
    ASSERT_TRUE (window.renderFrames (3));
    EXPECT_FALSE (texture.expired());
    EXPECT_EQ (w.painter->paints.load(), 1);

    w.setTopLeftPosition (10, 10);
    window.capture = true;
    ASSERT_TRUE (window.renderFrames (1));
    EXPECT_EQ (w.scaffold->texture.lock(), texture.lock());
    EXPECT_TRUE (pixelNear (window.lastFrame().at (20, 20), premultiplied (0xFF884422)));
}
