#pragma once

// A stand-in for the editor in tests and benchmarks: a top-level window that
// owns an OpenGL context through the frame renderer, a tick that hands the
// render tree over as the editor's timer does, and a content component the
// test fills with widgets.
//
// The content is laid out in base units and shown at `scale` (a transform on
// the content, as the interface scale of the editor), so the window is
// scale times larger. Tests drive frames one at a time with renderFrames();
// the window then asks for no frames of its own and lets the frames JUCE
// starts by itself (a child that moves repaints the window at once) pass
// without drawing, so every frame a test counts saw the tree of its tick.

#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKFocusRing.h"
#include "gui/framework/QWKFrameRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QWKGLTestWindow : public juce::Component, public juce::QWKFrameRenderer, private juce::Timer
{
public:
    QWKGLTestWindow (int baseWidth, int baseHeight, float scale = 1.0f);
    ~QWKGLTestWindow() override;

    // Shows the window, attaches the context and waits for the first frame
    // (after a tick, unless handOver is false). False when no frame came.
    bool open (bool handOver = true);

    // The editor's tick: polls every widget in the content, lets the focus
    // ring follow the keyboard focus and hands the tree over.
    void tick();
    // Ticks (unless tickFirst is false) and renders count frames, one after
    // the other. False when a frame did not come (the context is gone).
    bool renderFrames (int count = 1, bool tickFirst = true);
    // Asks for a frame without waiting for it (frames then overlap the next
    // ticks); requests made while one is still waiting are one frame.
    void askForFrame();
    // Runs fn on the render thread with the context current and waits.
    void runOnRenderThread (std::function<void()> fn);
    // Ticks at the rate, as the editor's timer does (frames are then asked
    // for by the hand-over itself).
    void startTicking (int hz);

    // The pixels of the window's framebuffer after the last frame, when
    // capturing.
    struct Pixels
    {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba; // rows bottom-up, as GL reads them

        // Premultiplied RGBA at (x, y), y counted from the top.
        juce::PixelARGB at (int x, int y) const;
    };
    Pixels lastFrame() const;

    juce::Component content;
    juce::QWKFocusRingParent focusRing;
    std::atomic<bool> capture { false };
    float slideOffset = 0.0f;
    // When set, the version check reads this text instead of GL_VERSION.
    std::string versionOverride;
    // Runs on the render thread after each frame (after the capture).
    std::function<void()> afterFrame;

    std::atomic<int> framesWanted { 0 };
    std::atomic<int> framesRendered { 0 };
    std::atomic<int> framesRequested { 0 };
    // The renderOpenGL time of the last frame, in nanoseconds.
    std::atomic<std::int64_t> lastFrameDuration { 0 };

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { tick(); }
    void requestFrame() override;
    void renderOpenGL() override;
    const char* glVersionText() override;
    bool waitForFrame (int target);

    const float scale;
    std::atomic<bool> ticking { false };
    mutable std::mutex frameMutex;
    std::condition_variable frameDone;
    Pixels pixels;
};
