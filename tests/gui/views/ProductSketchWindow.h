#pragma once

// A product's whole sketch in the editor's frame, under the virtual X
// server with Mesa's OpenGL: the test window wires the product's sketch
// component into the frame renderer as the editor does, publishes a
// configuration with a meter registry, and reads the window's pixels back.
// Both products' frame tests run the same steps on it with their own
// widgets, meters and expected counts.

#include "tests/gui/support/QWKSketchTestWindow.h"

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/meters/MeterMessaging.h"
#include "gui/sketch/QWKSketchHostParameters.h"
#include "params/ParameterConversions.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace view_test
{

// Host parameters that take every change and keep nothing.
class AcceptingParameters : public QWKSketchHostParameters
{
public:
    explicit AcceptingParameters (unsigned countIn) : count (countIn) {}
    bool exists (unsigned index) const override { return index < count; }
    void beginGestureFrom (unsigned, int) override {}
    void endGestureFrom (unsigned, int) override {}
    void setValueNotifyingHost (unsigned, float) override {}
    const unsigned count;
};

struct ProductSketchWindow
{
    ProductSketchWindow (const SketchProduct& product, QWKSketchPublic::ProductSketchFactory factory, bool gpu,
                         float scale, unsigned meterIds)
        : parameters (product.parameterCount), hub (std::make_shared<MeterMessaging> (meterIds))
    {
        window = std::make_unique<QWKSketchTestWindow> (product, std::move (factory), parameters, gpu, scale);
        window->capture = true;
        auto& view = window->sketchView;
        // Every parameter at its default, as the editor's first timer call
        // stores them.
        const auto& table = *product.parameterTable;
        for (unsigned i = 0; i < product.parameterCount; ++i)
        {
            const float v = plainToNormalised (table, i, plainDefault (table, i));
            view.storeParameterPair (i, v, v);
        }
        view.setAdvancedPaneOpen (true);
        window->link.publishAudioConfiguration (hub, { 512, 512, 48000.0, 48000.0, 2, 2, 0, 1, 1 });
    }

    // The first frame makes the sketch; it draws from the second.
    bool open() { return window->open() && window->renderFrames (2); }

    QWKSketchAbstract& host() { return *window->sketchView.productSketch; }

    // Draws n frames; before each the needle meter (meter id needleMeter)
    // receives about a frame's worth of audio at 48 kHz (512 + 288 frames
    // of the block) and more(), when given, pushes what else the frame
    // carries. False as soon as a frame is not drawn.
    bool feedFrames (int n, unsigned needleMeter, const MRVAudioBuffer<float>& audio,
                     const std::function<void()>& more = {})
    {
        for (int f = 0; f < n; ++f)
        {
            hub->push (needleMeter, 0, audio, 512);
            hub->push (needleMeter, 0, audio, 288);
            if (more) more();
            if (! window->renderFrames (1)) return false;
        }
        return true;
    }

    // Feeds frames as feedFrames does until each layout rectangle has shown
    // more than `pixels` device pixels changed from the reference frame (at
    // scale 1) in some frame, or `bound` frames passed: a loaded machine
    // keeps a view that drew slowly lately (its first draws build its
    // textures) on its last picture for a frame or more. The most pixels
    // each rectangle showed changed; empty as soon as a frame is not drawn.
    std::vector<int> feedUntilMoved (const QWKGLTestWindow::Pixels& reference, const std::vector<SketchRect>& rects,
                                     int pixels, unsigned needleMeter, const MRVAudioBuffer<float>& audio,
                                     const std::function<void()>& more = {}, int bound = 1200)
    {
        std::vector<int> most (rects.size(), 0);
        for (int f = 0; f < bound; ++f)
        {
            if (! feedFrames (1, needleMeter, audio, more)) return {};
            const auto frame = window->lastFrame();
            bool all = true;
            for (std::size_t i = 0; i < rects.size(); ++i)
            {
                most[i] = std::max (most[i], changedPixels (reference, frame, 1.0f, rects[i]));
                all = all && most[i] > pixels;
            }
            if (all) break;
        }
        return most;
    }

    // How many device pixels of a layout rectangle differ from the
    // reference frame by more than a few steps in any channel.
    static int changedPixels (const QWKGLTestWindow::Pixels& a, const QWKGLTestWindow::Pixels& b, float scale,
                              SketchRect r)
    {
        int changed = 0;
        const int x0 = static_cast<int> (r.x * scale), y0 = static_cast<int> (r.y * scale);
        const int x1 = static_cast<int> ((r.x + r.width) * scale), y1 = static_cast<int> ((r.y + r.height) * scale);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const auto p = a.at (x, y), q = b.at (x, y);
                if (std::abs (p.getRed() - q.getRed()) > 3 || std::abs (p.getGreen() - q.getGreen()) > 3
                    || std::abs (p.getBlue() - q.getBlue()) > 3)
                    ++changed;
            }
        return changed;
    }

    // Pixels of the rectangle that differ from the window's clear colour
    // (0.2 grey): what the sketch drew there.
    static int drawnPixels (const QWKGLTestWindow::Pixels& a, float scale, SketchRect r)
    {
        int drawn = 0;
        const int x0 = static_cast<int> (r.x * scale), y0 = static_cast<int> (r.y * scale);
        const int x1 = static_cast<int> ((r.x + r.width) * scale), y1 = static_cast<int> ((r.y + r.height) * scale);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const auto p = a.at (x, y);
                if (std::abs (p.getRed() - 51) > 3 || std::abs (p.getGreen() - 51) > 3
                    || std::abs (p.getBlue() - 51) > 3)
                    ++drawn;
            }
        return drawn;
    }

    AcceptingParameters parameters;
    std::shared_ptr<MeterMessaging> hub;
    std::unique_ptr<QWKSketchTestWindow> window;
};

// Sample i of every channel of the block becomes signal(i).
inline void fillBlock (MRVAudioBuffer<float>& block, const std::function<float (unsigned)>& signal)
{
    for (unsigned c = 0; c < block.getNumChannels(); ++c)
        for (unsigned i = 0; i < block.getNumFrames(); ++i)
            block.getChannel (c)[i] = signal (i);
}

// The product's whole sketch on the raster and the GPU path and at twice
// the size: the factory builds a Sketch with every widget (widgetCount),
// none is hidden for throwing while it draws, and each of the main-area
// layout entries shows drawing.
template <typename Sketch>
void expectWholeSketchDraws (const SketchProduct& product, const QWKSketchPublic::ProductSketchFactory& factory,
                             unsigned meterIds, std::size_t widgetCount, std::initializer_list<int> mainAreaEntries)
{
    for (const auto& [gpu, scale] : { std::pair { false, 1.0f }, std::pair { true, 1.0f }, std::pair { false, 2.0f } })
    {
        ProductSketchWindow w (product, factory, gpu, scale, meterIds);
        ASSERT_TRUE (w.open()) << gpu << " " << scale;
        ASSERT_TRUE (w.window->sketchView.hasProductSketch());
        auto& host = dynamic_cast<Sketch&> (w.host());
        EXPECT_EQ (host.sketches.size(), widgetCount);
        ASSERT_TRUE (w.window->renderFrames (3));
        EXPECT_TRUE (host.hiddenSketchIds.empty()) << "no widget threw while drawing";
        const auto frame = w.window->lastFrame();
        for (const int entry : mainAreaEntries)
            EXPECT_GT (ProductSketchWindow::drawnPixels (frame, scale, product.spec (entry).bounds), 50)
                << gpu << scale << " entry " << entry;
    }
}

} // namespace view_test
