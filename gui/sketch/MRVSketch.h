#pragma once

// The base of every live view (sketch) of the editor: meters, graphs,
// readouts and on-canvas parameter handles.
//
// A sketch covers one rectangle of the editor layout, named by its sketch
// id, and is an ordered list of cached draw layers. Each layer paints into a
// surface of its own; it is repainted only when it is dirty, and every frame
// all its visible layers are composited, in order, onto the sketch's target
// canvas (the sketch's backing texture, which the sketch host owns and
// composites into the editor frame). Subclasses define their layers in their
// constructors and override the virtual hooks.
//
// Threads: drawing, surfaces and the setters run on the editor's OpenGL
// render thread; handleMouseEvent, keyPressed and keyStateChanged run on the
// message thread. The sketch component serialises the two with its sketch
// mutex (held by the render thread for the whole frame and by the message
// thread for each event), so the fields shared between them (pressed, a
// subclass's drag state) are plain.

#include "core/vector/MRVArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GpuContext.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/Sampling.h"
#include "platform/gfx/Surface.h"
#include "gui/controls/QWKKeyHandler.h"
#include "gui/sketch/SketchProduct.h"
#include "gui/sketch/SketchTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QWKTexture;

namespace juce
{
class QWKComponent;
class QWKSketchControl;
} // namespace juce

// A sketch's texture on the GPU and the surface it draws into: created and
// sized by the sketch host. In the raster case the surface draws into
// `rasterPixels`, uploaded into the texture after each draw; in the GPU case
// it wraps the texture itself.
struct SkiaCanvasWithBackingTexture
{
    bool gpu = false;
    // Device pixels: the floor of the scaled layout origin.
    float originX = 0.0f, originY = 0.0f;
    // The scaled size plus the fractional part of the origin.
    float width = 0.0f, height = 0.0f;
    std::shared_ptr<gfx::Surface> surface;
    std::shared_ptr<QWKTexture> texture;
    MRVArray<char> rasterPixels;
    std::shared_ptr<gfx::GpuContext> gpuContext;

    // Everything a draw needs exists.
    bool isReady() const;
};

// Drops the surface, releases and drops the GL texture (render thread, GL
// context current) and the pixels or the GPU context. The record stays, to
// be sized again.
void releaseBackingTexture (SkiaCanvasWithBackingTexture& backing);

// A soft shadow line: the rectangle stroked 0.75 wide in black at alpha
// 0x26 with a blur of radius 3 in device pixels (independent of the canvas
// scale).
void drawBlurredRectOutline (gfx::Canvas* canvas, float left, float top, float right, float bottom);

class MRVSketch
{
public:
    // How a subclass wants the base to behave.
    struct Options
    {
        // A click resets every meter (Reset Meters 1 on the press, 0 on
        // the release).
        bool resetsMetersOnClick = false;
        // Ordinary frames repaint only forced layers; dirty layers wait for
        // the host's once-a-second full frame.
        bool partialRedraw = false;
    };

    class SkiaDrawLayer
    {
    public:
        // A layer that always draws into memory, never on the GPU.
        static constexpr int rasterSurfaceKind = 2;

        SkiaDrawLayer() = default;
        // A copy takes the layer's settings and functions but not its cache:
        // the cache's surface draws into the original's pixels. It is made
        // again at the copy's next draw.
        SkiaDrawLayer (const SkiaDrawLayer& other);
        SkiaDrawLayer& operator= (const SkiaDrawLayer& other);
        // Moves hand the cache over (the pixels keep their address).
        SkiaDrawLayer (SkiaDrawLayer&&) noexcept = default;
        SkiaDrawLayer& operator= (SkiaDrawLayer&&) noexcept = default;

        // Frees the pixels and drops the surface.
        void releaseSurface();

        // Asks for a repaint at the host's next full frame; a layer already
        // forced stays forced.
        void markDirty()
        {
            if (state == SketchLayerState::clean) state = SketchLayerState::dirty;
        }

        int surfaceKind = 0;
        std::shared_ptr<gfx::Surface> surface;
        MRVArray<char> rasterPixels;
        std::function<void (gfx::Canvas*)> draw;
        SketchLayerState state = SketchLayerState::clean;
        // Checked by the host at the start of each frame: true forces a
        // repaint.
        std::function<bool()> animates;
        gfx::SamplingOptions sampling;
        gfx::Paint paint;
        bool usePaint = false;
        bool metering = false;
        // Painted but not composited.
        bool hidden = false;
        // How the cache reaches the target: (target, blit). Empty: blit with
        // the layer's paint (when usePaint is set) and sampling.
        std::function<void (gfx::Canvas*, CanvasDrawFunction&)> composite;
        // Draws the cache onto the target. Empty: the cache at (0, 0) in
        // device pixels.
        CanvasDrawFunction blit;
    };

    // Looks the sketch id up in the product's layout (std::out_of_range
    // "map::at:  key not found" when it has no entry).
    MRVSketch (const SketchProduct& product, int sketchId, Options options);
    virtual ~MRVSketch();

    MRVSketch (const MRVSketch&) = delete;
    MRVSketch& operator= (const MRVSketch&) = delete;

    // ------------------------------------------------- virtual hooks
    // Animation by one frame (dt is 1/60 s whatever the real frame time).
    virtual void advance (float dt) { (void) dt; }
    // Drops the backing texture's GL objects and every layer's surface (the
    // layers' pixels are kept for the next surfaces).
    virtual void releaseSurfaces();
    virtual SketchFocusRingData focusRingData() { return {}; }
    // Message thread. The base resets the meters on a click (see Options).
    virtual bool handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                                   std::vector<ParameterAction>& actions);
    virtual bool keyPressed (const juce::QWKKeyHandler::KeyRecord&) { return false; }
    virtual bool keyStateChanged (const juce::QWKKeyHandler::KeyRecord&) { return false; }
    // Repaints the layers that need it and composites the visible ones onto
    // target. all: the host's full frame (dirty layers repaint even in a
    // partial-redraw sketch). A null target runs the draw functions with a
    // null canvas. A throwing draw function leaves its exception here.
    virtual void draw (gfx::Canvas* target, bool all);
    virtual void resetMeter() {}
    virtual void visibilityChanged() {}
    virtual void setLanguage (unsigned id);
    virtual void setDarkMode (bool dark);
    virtual void darkModeChanged() {}
    virtual void setFocusedControl (int id) { focusedControl = id; }
    virtual void meteringChanged() {}
    virtual void setDimmed (bool dim);
    // The closed rectangle of the view, in sketch units; never for an empty
    // view.
    virtual bool hitTest (float x, float y);
    // Keeps the sketch controls among the components whose parameters the
    // view draws.
    virtual void addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components);
    virtual void setLayersHidden (bool hide);

    // ------------------------------------------------- layers
    // Defines (or redefines) a layer: the list grows to index + 1 with empty
    // layers when needed; the layer gets the draw function, the view's
    // metering flag and state forced.
    void defineSkiaDrawLayer (unsigned index, std::function<void (gfx::Canvas*)> drawFunction);
    // The layer repaints every frame.
    void defineSkiaDrawLayerAnimatesContinuously (unsigned index);
    // Forces every layer whose animates() says so to repaint at the next
    // draw. The host calls it at the start of each frame; tests and
    // benchmarks that stand in for the host call it too, so they cannot drift
    // from what the host repaints.
    void forceAnimatingLayers()
    {
        for (auto& layer : layers)
            if (layer.animates && layer.animates()) layer.state = SketchLayerState::forced;
    }
    // Makes the layer's surface when it has none: the target's size and
    // matrix, on the target's GPU context when there is one (4 samples, then
    // none, then in memory), else in memory.
    void prepareLayerSurface (SkiaDrawLayer& layer, gfx::Canvas* target);

    // Sets dim reason 2 (disabled by a parameter value); true when the
    // dimmed state changed (a recomposite is then requested).
    bool setDisabledByParameter (bool disabled);

    const SketchProduct& product;

    bool pressed = false;
    const int sketchId;
    const bool resetsMetersOnClick;
    const bool partialRedraw;
    const SketchElementSpec* spec;
    // Entirely inside the product's sidebar strip: never dark.
    bool inSidebar = false;
    std::vector<std::shared_ptr<juce::QWKSketchControl>> sketchControls;
    // Factor of the one-pole smoothing of the measured draw time.
    float drawTimeSmoothing = 0.7356422f;
    bool fullRedrawRequested = false;
    bool recompositeRequested = false;
    int zOrder = 0;
    // 12: none set yet.
    unsigned language = 12;
    bool darkMode = false;
    bool metering = true;
    int focusedControl = -1;
    bool visible = false;
    // `visible` for the meter registry's producer: readings for a view off
    // screen ask for no frame (MeterMessaging::FrameRule).
    const std::shared_ptr<std::atomic<bool>> onScreen = std::make_shared<std::atomic<bool>> (false);
    // Dim reasons: asked by the view itself (setDimmed), and a parameter
    // value that disables it (set by the host).
    bool dimRequested = false;
    bool disabledByParameter = false;
    bool dimmed = false;
    std::shared_ptr<SkiaCanvasWithBackingTexture> backingTexture;
    std::vector<SkiaDrawLayer> layers;
    // Milliseconds, maintained by the host.
    float smoothedDrawTime = 0.0f;

private:
    bool layerShown (const SkiaDrawLayer& layer) const { return metering || ! layer.metering; }
    void repaintLayer (SkiaDrawLayer& layer, gfx::Canvas* target);
    void compositeLayer (SkiaDrawLayer& layer, gfx::Canvas* target);
};
