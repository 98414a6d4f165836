#pragma once

// The editor's frame pipeline: the tick's hand-over on the message thread
// and the frame on the OpenGL render thread.
//
// An editor (or any window drawn by the compositor) derives from this class
// next to its juce::Component, constructs it with itself, calls
// attachContext() once it is built, and per timer tick: polls its widgets,
// places the focus ring, then calls handOverFrame(). The frame does the rest
// on the render thread (renderOpenGL): checks the GL version once, keeps the
// background-layer images and the sketch views' multisample buffer, and
// composites layers, sketch views, the focus ring and every Skia component,
// repainting only what changed.
//
// The two threads share only atomics, the render-tree mover and the
// components' Scaffolds. GL objects are made and released on the render
// thread only. When the context cannot do what the frame needs (a display
// without GLX, no current context, no shaders, OpenGL below 3.2, a layer
// image without a graphics context), the next tick detaches the context and covers the owner with a
// short notice instead of leaving a blank window.
//
// Locks, always taken in this order: JUCE's render locks, the sketch
// host's mutex, JUCE's X display lock; under the X display lock only the
// render thread's wake-up flags. The render thread holds the X display lock
// only around JUCE's own X requests, never while GLX runs (the binaries'
// GLX wraps give it back, DisplayLockGivenBack): Mesa's software renderer
// finishes a frame inside glXSwapBuffers, and with the lock held across it
// the message thread's X calls (the tooltip's, every 123 ms) waited that
// long, minutes at load 130. The message thread waits for the render
// thread only to detach the context.
// At the process's end the render thread is kept out of exit(), and out of
// a display whose connection broke (QWKRenderThreadStop.h,
// QWKDisplayLoss.h).
//
// What belongs to the editor alone (the processor's queues, the audio
// configuration, the sketch host, the background layers, the modal viewer,
// the GUI load record) reaches the frame through the virtual hooks below,
// each called at its place in the frame; their defaults do nothing. As the
// render thread calls those hooks, the owner detaches the context first
// thing in its own destructor, before any of its members go.

#include "core/utils/MRVDataMover.h"
#include "gui/framework/QWKFocusRing.h"
#include "gui/framework/QWKGPURenderer.h"
#include "gui/framework/QWKOpenGLContext.h"
#include "gui/framework/QWKRenderTree.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{

class QWKFrameRenderer : public OpenGLRenderer
{
public:
    // glState values.
    static constexpr std::int32_t glNotStarted = 0;
    static constexpr std::int32_t glFailed = 1;
    static constexpr std::int32_t glRunning = 2;

    // The travel of the sliding pane (the advanced pane's width) in logical
    // units; the sketch image is wider than the window by twice that.
    static constexpr float defaultPaneTravel = 384.0f;

    // owner: the component the context draws into (the editor).
    explicit QWKFrameRenderer (Component& owner, float paneTravel = defaultPaneTravel);
    // Detaches the context (its closing releases every GL object).
    ~QWKFrameRenderer() override;

    // ----------------------------------------------------------- message thread
    // RGBA 8/8/8/8, depth 16, 4 samples, OpenGL 3.2 core, JUCE's component
    // painting off, no continuous repainting; this object is the renderer.
    // On a display that cannot make that context (no GLX, no fitting
    // framebuffer, an older OpenGL: displayOffersOpenGL) nothing is
    // attached and GL counts as failed: the next tick shows the notice.
    void attachContext();
    void detachContext();

    // The tick's hand-over, after the widgets were polled and the focus ring
    // placed: collects the Skia components below root, publishes the tree
    // with the slide offset and focus record, and asks for a frame when the
    // last one began at least 4 ms ago and something would look different:
    // the tree (a component shown, hidden, moved, resized, faded, focused),
    // a component marked for repainting, the slide offset, the focus record,
    // a background layer to rebuild, a frame that asked for the next one
    // (a texture to repaint crisply after a move, live views still moving),
    // the owner's pending frame inputs, or requestFullFrame. A change that
    // could not be asked for yet (the last frame began too recently) is
    // asked for at the next tick. When GL has failed it detaches the
    // context instead, covers the owner with the notice and publishes
    // nothing. Returns whether a tree was published.
    //
    // An idle window thus costs no frame at all: with a software OpenGL
    // driver every frame composites and swaps the whole window, which kept
    // more than a core busy while nothing moved. What JUCE itself asks for
    // (exposure, a new context, a resize) still draws a whole frame.
    bool handOverFrame (Component& root, float slideOffset, std::shared_ptr<const QWKFocusRing::Data> focusData);
    // Message thread: the next hand-over asks for a frame whatever changed.
    void requestFullFrame() { fullFrameRequested = true; }

    bool hasGLFailed() const { return glState.load() == glFailed; }
    // The notice that covers the owner once GL has failed (JUCE paints it:
    // the context is detached by then), or null.
    Component* failureNotice() const { return notice.get(); }
    static void paintGLFailureNotice (Graphics& g, Rectangle<int> area);

    // ------------------------------------------------------------ render thread
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    // Drops the layer images, the multisample buffer, the sketch host's GL
    // objects and every object of the GPU renderer.
    void releaseGLResources();

    // ------------------------------------------------------------------ state
    QWKOpenGLContext context;
    // The trees handed from the tick to the frame.
    MRVDataMover<QWKRenderTree> renderTrees;
    // Steady-clock nanoseconds at which the last frame began.
    std::atomic<std::int64_t> lastFrameStart { 0 };
    std::atomic<std::int32_t> glState { glNotStarted };
    // Set when a background layer's contents must be painted again.
    std::atomic<bool> layersNeedRebuild { false };
    // True while the host resizes the window: no layer image is rebuilt.
    std::atomic<bool> resizing { false };
    // Complete frames drawn, and whether a frame is running (render thread;
    // read anywhere).
    std::atomic<std::int64_t> framesComposited { 0 };
    std::atomic<bool> frameInProgress { false };
    // Whether a frame is asked for: by the last frame (its views still
    // move) or for later (a view waits for its next full frame, a second
    // away). Read anywhere; an editor at rest asks for none.
    bool frameAskedFor() const noexcept { return nextFrameWanted.load() || frameWantedAtNs.load() != 0; }
    // Written by the owner, read by every frame.
    std::atomic<float> interfaceScale { 1.0f };
    std::atomic<float> hostScale { 1.0f };
    // The overlay that draws the focus ring (owned by the owner), or null.
    QWKFocusRingParent* focusRingOverlay = nullptr;

    // Render thread only.
    struct
    {
        std::int32_t width = 0, height = 0;
    } lastViewportSize;
    float lastRenderScale = 0.0f;
    Image normalLayerImage, advancedLayerImage, sketchImage;
    QWKMultisampleTarget msaaTarget;
    std::unique_ptr<QWKGPURenderer> renderer;

protected:
    // Message thread: asks the context for a frame (the hand-over calls it
    // at most once per tick, 4 ms after the last frame began).
    virtual void requestFrame() { context.triggerRepaint(); }

    // Message thread: whether something only the owner knows is waiting
    // for the next frame (calls queued for the render thread, a new audio
    // configuration, meter data, values for the live views).
    virtual bool frameInputsPending() { return false; }

    // -------------------------------------------- hooks (render thread)
    // Steps that only the editor has the objects for, called after the
    // frame's start was stored: the GUI load record's start, the processor's
    // calls for the render thread, the audio configuration and the sketch
    // host's feeding, the meter delivery.
    virtual void frameStarting() {}
    // At the end of a complete frame (not after a failed check or a frame
    // without a tree): the frame's start and end, steady-clock nanoseconds.
    virtual void frameFinished (std::int64_t startNs, std::int64_t endNs) {}
    // The GL_VERSION text the version check reads.
    virtual const char* glVersionText();
    // The background layers painted into the layer images (null: none).
    virtual Component* backgroundLayer (bool advanced) { return nullptr; }
    // False while a modal view covers the sketch views.
    virtual bool sketchViewsShown() { return true; }
    // Layout units from the left edge where the sliding pages begin. The
    // sketch image holds both the views that stay (the main area's) and the
    // advanced layer that slides: only the part right of this edge is drawn
    // with the slide offset, so a page other than the first never carries
    // the main area's views off screen nor shows its own artwork through
    // their holes. 0: the whole image slides.
    virtual float slidingAreaLeft() { return 0.0f; }
    // The sketch host: a new context, releasing its GL objects, a full
    // redraw after the layers were rebuilt, the slide offset, its pending
    // values, its views composited into the bound multisample buffer, its
    // overlay views.
    virtual void sketchContextCreated() {}
    virtual void sketchReleaseGraphics() {}
    virtual void sketchFullRedraw() {}
    virtual void sketchSlideOffset (float offset) {}
    virtual void sketchRenderFrame() {}
    virtual void sketchComposite() {}
    virtual void sketchFinishFrame() {}
    // At the end of a frame: whether the live views would change in the
    // next one (they still move, or something of theirs waits to be drawn).
    virtual bool sketchWantsFrame() { return false; }
    // At the end of a frame that wants no next one: whether a live view
    // waits for its next full frame (views that redraw some layers only
    // once a second); a frame is then asked for a second later.
    virtual bool sketchWaitsForFullFrame() { return false; }

private:
    // False when a layer image cannot give a graphics context.
    bool rebuildLayers (int w, int h, float renderScale, float pixelScale);
    void compositeSketchViews (int w, int h, bool drawSketch);

    Component& owner;
    const float paneTravel;
    // A child on top of everything: the widgets are opaque to JUCE and paint
    // nothing through it, so a notice painted by the owner would be hidden.
    std::unique_ptr<Component> notice;
    std::atomic<bool> treePublished { false };
    // Set by a frame that leaves something to draw in the next one.
    std::atomic<bool> nextFrameWanted { true };
    // Set by a frame whose live views wait for their next full frame: the
    // time (nowNs) from which a frame is wanted; 0 for none.
    std::atomic<std::int64_t> frameWantedAtNs { 0 };

    // Message thread: what the last hand-over published, and whether a
    // change is still waiting for a frame.
    bool sameAsLastHandOver (const std::vector<QWKRenderNode>& roots, float slideOffset,
                             const std::shared_ptr<const QWKFocusRing::Data>& focusData) const;
    std::vector<QWKRenderNode> lastRoots;
    float lastSlideOffset = 0.0f;
    std::shared_ptr<const QWKFocusRing::Data> lastFocusData;
    bool changeWaiting = true;
    bool fullFrameRequested = true;
};

} // namespace juce
