#include "tests/gui/support/QWKGLTestWindow.h"

#include <juce_opengl/juce_opengl.h>

#include <chrono>

using namespace juce;
using namespace juce::gl;

QWKGLTestWindow::QWKGLTestWindow (int baseWidth, int baseHeight, float scaleIn)
    : QWKFrameRenderer (static_cast<Component&> (*this)), scale (scaleIn)
{
    setOpaque (true);
    setSize (roundToInt (static_cast<float> (baseWidth) * scale), roundToInt (static_cast<float> (baseHeight) * scale));
    content.setBounds (0, 0, baseWidth, baseHeight);
    content.setTransform (AffineTransform::scale (scale));
    addAndMakeVisible (content);
    content.addChildComponent (focusRing);
    focusRingOverlay = &focusRing;
    interfaceScale.store (scale);
}

QWKGLTestWindow::~QWKGLTestWindow()
{
    stopTimer();
    detachContext();
}

bool QWKGLTestWindow::open (bool handOver)
{
    addToDesktop (0);
    setVisible (true);
    attachContext();
    return renderFrames (1, handOver);
}

void QWKGLTestWindow::tick()
{
    for (auto* child : content.getChildren())
        if (auto* widget = dynamic_cast<QWKComponent*> (child); widget != nullptr && widget != &focusRing)
            widget->update (false);
    focusRing.followKeyboardFocus (*this);
    focusRing.toFront (false);
    handOverFrame (*this, slideOffset, focusRing.data.load());
}

void QWKGLTestWindow::startTicking (int hz)
{
    ticking = true;
    startTimerHz (hz);
}

bool QWKGLTestWindow::renderFrames (int count, bool tickFirst)
{
    for (int i = 0; i < count; ++i)
    {
        if (tickFirst) tick();
        if (! context.isAttached()) return false;
        const int target = framesWanted.fetch_add (1) + 1;
        context.triggerRepaint();
        if (! waitForFrame (target)) return false;
    }
    return true;
}

void QWKGLTestWindow::askForFrame()
{
    // At most one frame waits: a burst of requests is one frame, as in JUCE.
    if (framesWanted.load() <= framesRendered.load()) framesWanted.fetch_add (1);
    context.triggerRepaint();
}

void QWKGLTestWindow::requestFrame()
{
    framesRequested.fetch_add (1);
    if (ticking) QWKFrameRenderer::requestFrame();
}

bool QWKGLTestWindow::waitForFrame (int target)
{
    // Waits on the frame's signal. The repaint is asked for again when a
    // while passes without it: JUCE merges requests that arrive while a frame
    // runs, and drops one that comes before its render thread is ready. Only
    // wanted frames draw, so asking again never adds a frame. The overall
    // bound only turns a context that never renders into a failure instead
    // of a hang.
    std::unique_lock lock (frameMutex);
    for (int attempt = 0; attempt < 1200; ++attempt)
    {
        if (frameDone.wait_for (lock, std::chrono::milliseconds (50),
                                [this, target] { return framesRendered.load() >= target; }))
            return true;
        context.triggerRepaint();
    }
    return false;
}

void QWKGLTestWindow::runOnRenderThread (std::function<void()> fn)
{
    context.executeOnGLThread ([&fn] (OpenGLContext&) { fn(); }, true);
}

void QWKGLTestWindow::renderOpenGL()
{
    if (! ticking.load() && framesRendered.load() >= framesWanted.load()) return; // not one of ours

    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport); // the window's, as JUCE set it
    const auto start = std::chrono::steady_clock::now();
    QWKFrameRenderer::renderOpenGL();
    lastFrameDuration.store (
        std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count());

    if (capture.load())
    {
        Pixels read;
        read.width = viewport[2];
        read.height = viewport[3];
        read.rgba.resize (static_cast<std::size_t> (read.width * read.height * 4));
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        glPixelStorei (GL_PACK_ROW_LENGTH, 0);
        glBindBuffer (GL_PIXEL_PACK_BUFFER, 0);
        glReadPixels (0, 0, read.width, read.height, GL_RGBA, GL_UNSIGNED_BYTE, read.rgba.data());
        const std::lock_guard lock (frameMutex);
        pixels = std::move (read);
    }
    if (afterFrame) afterFrame();

    {
        const std::lock_guard lock (frameMutex);
        framesRendered.fetch_add (1);
    }
    frameDone.notify_all();
}

const char* QWKGLTestWindow::glVersionText()
{
    return versionOverride.empty() ? QWKFrameRenderer::glVersionText() : versionOverride.c_str();
}

void QWKGLTestWindow::paint (Graphics& g) { g.fillAll (Colours::black); }

QWKGLTestWindow::Pixels QWKGLTestWindow::lastFrame() const
{
    const std::lock_guard lock (frameMutex);
    return pixels;
}

PixelARGB QWKGLTestWindow::Pixels::at (int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const auto i = static_cast<std::size_t> (((height - 1 - y) * width + x) * 4);
    return { rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2] };
}
