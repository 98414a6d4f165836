// The tick-to-frame hand-over with both threads busy at once: the message
// thread keeps changing, creating and destroying widgets and publishing
// trees while JUCE's render thread composites them. Run under
// ThreadSanitizer, any unsynchronised access between the two fails the
// test; the checks at the end catch lost releases.

#include "tests/gui/framework/CompositingTestSupport.h"
#include "gui/framework/QWKRenderThreadStop.h"
#include "tests/gui/support/GLSanitizerSettings.h"

#include <gtest/gtest.h>

#include <chrono>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace juce;
using namespace compositing_test;

TEST (FrameHandOver, WidgetsChangeAndDieWhileFramesComposite)
{
    QWKGLTestWindow window (96, 64);
    std::vector<std::unique_ptr<FilledWidget>> widgets;
    const auto addWidget = [&] (gfx::Color c, Rectangle<int> r) {
        widgets.push_back (std::make_unique<FilledWidget> (c));
        window.content.addAndMakeVisible (*widgets.back());
        widgets.back()->setBounds (r);
    };
    for (int i = 0; i < 6; ++i)
        addWidget (0xFF000000u | static_cast<gfx::Color> (0x203040 * (i + 1)), { 4 + 14 * i, 4, 12, 12 });
    // A child inside a fading parent: drawn through a render target.
    auto child = std::make_unique<FilledWidget> (0xFFFFFFFF);
    widgets[0]->addAndMakeVisible (*child);
    child->setBounds (2, 2, 4, 4);
    window.capture = true;
    ASSERT_TRUE (window.open());
    gl_sanitizer::keepGLLibrariesLoaded();

    std::mt19937 random (12345);
    // Ticks go on while 40 frames composite (many ticks per frame). The
    // bound is time, generous for a loaded two-core machine (where a frame
    // outlasts thousands of ticks), and only turns frames that never come
    // into a failure.
    const int framesBefore = window.framesRendered.load();
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (3);
    while (window.framesRendered.load() - framesBefore < 40 && std::chrono::steady_clock::now() < end)
    {
        auto& w = *widgets[random() % widgets.size()];
        switch (random() % 6)
        {
            case 0: w.setTopLeftPosition (static_cast<int> (random() % 80), static_cast<int> (random() % 50)); break;
            case 1: w.setSize (4 + static_cast<int> (random() % 20), 4 + static_cast<int> (random() % 20)); break;
            case 2: w.setAlpha (w.getAlpha() < 1.0f ? 1.0f : 0.5f); break;
            case 3:
                w.setPainter (std::make_shared<FillPainter> (0xFF000000u | static_cast<gfx::Color> (random())));
                break;
            case 4: w.scaffold->markDirty(); break;
            default:
            {
                // A widget dies on the message thread while the render thread
                // may still hold its Scaffold; a new one takes its place.
                const auto i = random() % widgets.size();
                if (widgets[i].get() == child->getParentComponent()) break;
                widgets.erase (widgets.begin() + static_cast<long> (i));
                addWidget (0xFF000000u | static_cast<gfx::Color> (random()), { 40, 30, 10, 10 });
                break;
            }
        }
        window.tick();
        window.askForFrame(); // no waiting: ticks and frames overlap
    }

    EXPECT_GE (window.framesRendered.load() - framesBefore, 40) << "frames ran while the ticks went on";
    // Before its first frame marks it, JUCE's render thread is known by the
    // name JUCE gives it (the display's loss and the stop at exit rely on
    // that): the thread that drew carried it.
    EXPECT_TRUE (renderThreadsCarryJuceName());
    EXPECT_FALSE (isRenderThread()) << "the message thread";

    // Let the last trees reach the render thread. Every Scaffold that died
    // has by then let go of its texture and render target, and a frame end
    // has released them: the renderer holds exactly what live widgets use.
    ASSERT_TRUE (window.renderFrames (4));
    std::set<const QWKGPUReleasable*> inUse;
    const auto note = [&inUse] (const QWKSkiaComponent& c) {
        if (const auto t = c.scaffold->texture.lock()) inUse.insert (t.get());
        if (const auto r = c.scaffold->renderTarget.lock()) inUse.insert (r.get());
    };
    for (const auto& w : widgets)
        note (*w);
    note (*child);
    note (window.focusRing);
    std::set<const QWKGPUReleasable*> held;
    for (const auto& r : window.renderer->resources)
        held.insert (r.get());
    EXPECT_EQ (held, inUse);
    EXPECT_EQ (held.size(), window.renderer->resources.size());

    // The final picture is the final tree: a fresh opaque widget on top.
    widgets[1]->setAlpha (1.0f);
    widgets[1]->setPainter (std::make_shared<FillPainter> (0xFF10E010));
    widgets[1]->setBounds (70, 40, 20, 20);
    widgets[1]->toFront (false);
    ASSERT_TRUE (window.renderFrames (1));
    EXPECT_TRUE (pixelNear (window.lastFrame().at (80, 50), premultiplied (0xFF10E010)));
}
