#pragma once

// The sketch host: the base of a product's sketch view. It owns the
// product's sketches and runs them once per frame on the editor's OpenGL
// render thread:
//
//   updateParameters   the host parameters as a latest view and a displayed
//                      view that glides toward it (100 ms)
//   renderToTextures   which sketches are visible, a fixed step of 1/60 s,
//                      each sketch's backing texture sized to the display
//   composite          changed sketches drawn into their textures (within a
//                      per-sketch time budget), textures drawn as quads
//
// It also routes mouse and keyboard input to the sketches (message thread)
// and turns their requests into parameter actions and gesture marks, which
// the sketch component applies to the host parameters.
//
// Threads: the frame calls run on the render thread, the input calls on the
// message thread; the sketch component serialises both with its sketch
// mutex. A sketch whose drawing throws is hidden for the rest of the host's
// life; the others keep running.

#include "core/utils/QWKSignals.h"
#include "platform/gfx/GpuContext.h"
#include "gui/controls/QWKKeyHandler.h"
#include "gui/sketch/FadeClock.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/SketchProduct.h"
#include "gui/sketch/SketchTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QWKGPURenderer;
class QWKRenderTarget;

namespace juce
{
class QWKOpenGLContext;
} // namespace juce

class QWKSketchAbstract : public QWKSignals::Trackable, public juce::QWKKeyHandler
{
public:
    struct Config
    {
        int canvasWidth = 0;
        int canvasHeight = 0;
        // Draw on the GPU (surfaces over GL textures, multisampled layers)
        // rather than in memory with an upload per draw.
        bool gpu = false;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The fixed frame step, whatever the real frame time.
    static constexpr float frameStep = 1.0f / 60.0f;
    // A sketch whose smoothed draw time reaches a quarter of a 60 Hz frame
    // waits (its last texture stays on screen).
    static constexpr float drawTimeBudgetMs = 4.1666665f;

    QWKSketchAbstract (const SketchProduct& product, Config config);
    ~QWKSketchAbstract() override;

    QWKSketchAbstract (const QWKSketchAbstract&) = delete;
    QWKSketchAbstract& operator= (const QWKSketchAbstract&) = delete;

    // ------------------------------------------------- virtual hooks
    // Keeps, in order, the components that are sketch controls.
    virtual void addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components);
    // The product's own per-frame work, before the sketches advance.
    virtual void frameUpdate (float dt) { (void) dt; }
    virtual void afterAdvance (float dt) { (void) dt; }
    virtual void hostTransport (double position, double tempo);
    virtual void tempoChanged (double tempo) { (void) tempo; }
    // KeyHandler: keys go to the sketch with keyboard focus, if any.
    bool isKeyHandlerFor (juce::Component* originatingComponent) override;
    bool keyDown (const KeyRecord& record) override;
    bool keyUp (const KeyRecord& record) override;
    virtual bool isInterestedInFileDrag (const juce::StringArray& files)
    {
        (void) files;
        return false;
    }
    virtual void filesDropped (const juce::StringArray& files, int x, int y)
    {
        (void) files;
        (void) x;
        (void) y;
    }
    virtual void resetMeters();
    virtual void darkModeChanged() {}
    virtual void advancedPaneChanged() {}

    // ------------------------------------------------- render thread
    // Once per frame before rendering. pairs: N atomic words, each holding
    // the newest normalised value in its low half and an earlier value seen
    // since the last frame in its high half.
    void updateParameters (bool newValues, std::atomic<std::uint64_t>* pairs);
    // Once per frame. rescale: the frame geometry changed (or the GL objects
    // were released): the display scale is read again and the GPU objects
    // made when missing.
    void renderToTextures (juce::QWKOpenGLContext* context, bool rescale);
    // Draws what changed into the textures and the textures into target
    // (null: the bound framebuffer 0 at the current viewport). Pane sketches
    // (layout kind 4) take part only without a target, the others only with
    // one; zOrder must lie in [minZ, maxZ].
    void composite (juce::QWKOpenGLContext* context, QWKRenderTarget* target, int minZ, int maxZ);
    void renderSketchTexture (SkiaCanvasWithBackingTexture& texture, MRVSketch& sketch, bool all);
    // At the end of a frame: whether the next frame would change what the
    // views show. True when a view was redrawn in this one (what moves keeps
    // being marked for redrawing until it has settled), when one waits to
    // be redrawn or says it animates, and while the parameter glide runs.
    // A view whose picture stays the same stops asking, so an idle editor
    // draws no frames.
    bool wantsFrame() const;
    // At the end of a frame that wants no next one: whether a view waits for
    // the next full frame (a dirty layer of a partially redrawn view), which
    // comes at most fullFrameInterval after this one.
    bool waitsForFullFrame() const;
    // How often the dirty layers of partially redrawn views are drawn.
    static constexpr std::chrono::seconds fullFrameInterval { 1 };
    // After the overlay pass: one step of the parameter glide.
    void glideStep() { glideClock.stepFrame(); }
    // The work of resetMeters, for the processor's reset.
    void resetAllSketches();
    void setMeteringEnabled (bool enabled);
    // Every sketch surface and GPU object (context closing, sketch replaced).
    void releaseGraphics();
    // sketch id -> (reason -> disabled); a sketch is dimmed while any of its
    // reasons is set.
    void applyDisabledSketches (const std::map<int, std::map<int, bool>>& reasons);
    // Every sketch repaints every layer at its next draw.
    void requestFullRedraw();

    // ------------------------------------------------- message thread
    // Hit-tests the sketches (last first) and delivers the event; appends a
    // begin mark for every action on a parameter without an open gesture,
    // and on mouse-up an end mark for every open gesture.
    bool dispatchMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                             std::vector<ParameterAction>& actions, std::vector<GestureMark>& marks);
    bool deliverMouseEvent (int sketchIndex, SketchMouseEventKind kind, const juce::MouseEvent& event,
                            std::vector<ParameterAction>& actions);
    // Marks that will not be applied: their begins are taken off the open
    // gestures again, so the list stays in step with the host.
    void discardBeginMarks (const std::vector<GestureMark>& marks);

    // ------------------------------------------------- state
    const SketchProduct& product;
    std::vector<std::shared_ptr<juce::QWKSketchControl>> sketchControls;
    const int canvasWidth, canvasHeight;
    const bool gpu;
    std::vector<ParameterViewEntry> latestParameterView;
    std::vector<ParameterViewEntry> displayedParameterView;
    // In the product sketch's order (index = sketch index).
    std::vector<std::shared_ptr<MRVSketch>> sketches;
    std::vector<std::shared_ptr<MRVSketch>> visibleSketches;
    // Sketches whose drawing threw; never shrinks.
    std::set<int> hiddenSketchIds;
    std::unique_ptr<QWKGPURenderer> gpuRenderer;
    std::shared_ptr<gfx::GpuContext> gpuContext;
    // Set when GPU drawing was asked for but no GPU context could be made:
    // the sketches then draw in memory.
    bool gpuUnavailable = false;
    bool firstUpdatePending = true;
    std::atomic<bool> advancedPaneOpen { false };
    // The sliding pane's offset in layout units.
    std::atomic<float> paneOffset { 0.0f };
    int hoveredSketch = 0;
    bool hoverActive = false;
    int focusedControlId = -1;
    std::atomic<int> focusedSketch { -1 };
    std::vector<int> openGestures;
    std::vector<float> latestNormalised, displayedNormalised, latestPlain, displayedPlain;
    std::unique_ptr<bool[]> latestChanged, displayedChanged, latestWentUp, displayedWentUp, latestWentDown,
        displayedWentDown;
    FadeClock glideClock;
    QWKSignals::Signal<void()> glideFinished;
    float displayScale = 0.0f;
    std::chrono::steady_clock::time_point lastFullFrame {};
    bool fullFrameDue = true;
    // A view was redrawn since the frame began.
    bool redrewThisFrame = false;
    // Set when the views dropped their readings (a meter reset); whoever
    // feeds them clears it and has its meter source hand over the next
    // readings even when they lie within a step of what was shown before.
    bool readingsDropped = false;

    // Injectable for tests: the steady clock of the full frame and the draw
    // time, and the GPU context factory.
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    std::function<std::shared_ptr<gfx::GpuContext>()> makeGpuContext = [] {
        return gfx::GpuContext::makeForCurrentGL();
    };

protected:
    // The pane rules of drawing and hit testing: pane sketches only while
    // the pane is open, and a kind-4 one only while it overlaps the pane.
    bool paneAllows (const SketchElementSpec& spec) const;
    // The x shift of a sketch in layout units: its layout x, plus the pane
    // offset for kind-4 sketches.
    float horizontalOffset (const SketchElementSpec& spec) const;

private:
    void setChanged (unsigned i, float value);
    // Hit test and delivery of dispatchMouseEvent; returns its result.
    bool routeMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                          std::vector<ParameterAction>& actions);
    void prepareBackingTexture (MRVSketch& sketch);
    bool sketchNeedsRedraw (MRVSketch& sketch) const;
    void redrawSketch (MRVSketch& sketch, SkiaCanvasWithBackingTexture& backing);
};
