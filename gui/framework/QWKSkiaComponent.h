#pragma once

// The component model of the editor's widgets.
//
// Every widget is a JUCE component whose contents are drawn with the gfx
// layer by a painter on the OpenGL render thread, never through
// juce::Graphics. The message thread builds and changes components and
// marks them dirty; once per tick it collects the visible ones into a render
// tree; the render thread copies each node's geometry into the component's
// Scaffold, lets the painter draw into the Scaffold's pixels, uploads them
// and composites. The Scaffold is the only object both threads touch: its
// dirty flag is an atomic byte changed only by exchange, and its painter and
// palette pointers are read and replaced only atomically, so the render
// thread always holds a complete painter (old or new) without a lock.

#include "core/vector/MRVArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Surface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QWKTexture;
class QWKRenderTarget;
class QWKGPURenderer;
struct QWKPainterAnimation;

namespace juce
{

class QWKColorPalette;
class QWKLookAndFeel;
struct QWKRenderNode;

class QWKSkiaComponent : public Component
{
public:
    class PainterBase;

    // The render state shared with the render thread. Fields in the order
    // of the render state record; only `dirty`, `painter` and `palette` are
    // touched by both threads.
    class Scaffold
    {
    public:
        Scaffold();
        ~Scaffold();
        Scaffold (const Scaffold&) = delete;
        Scaffold& operator= (const Scaffold&) = delete;

        // Set by the render thread when the texture, position, alpha or
        // children changed; cleared when it composites.
        bool needsComposite = true;
        // The contents must be repainted. Changed only by atomic exchange.
        std::atomic<bool> dirty { true };

        // Node geometry, copied from the render-tree node once per frame.
        float alpha = 1.0f;
        bool visible = false;
        std::int32_t focusState = 0; // 1: this component has focus, 2: a descendant has
        struct IntRect
        {
            std::int32_t x = 0, y = 0, width = 0, height = 0;
        } bounds;
        struct FloatPoint
        {
            float x = 0, y = 0;
        } position;
        struct FloatRect
        {
            float x = 0, y = 0, width = 0, height = 0;
        } clip;

        std::vector<QWKRenderNode> children;

        // Pixels (texture width x height x 4) and the surface drawing into them.
        MRVArray<char> pixels;
        std::shared_ptr<gfx::Surface> surface;

        struct IntSize
        {
            std::int32_t width = 0, height = 0;
        } lastSize;
        float lastAlpha = 1.0f;
        float lastScale = 1.0f;
        std::int32_t stillFrames = 0;
        struct OptionalPoint
        {
            float x = 0, y = 0;
            bool valid = false;
        } pixelPosition;
        struct OptionalRect
        {
            float x = 0, y = 0, width = 0, height = 0;
            bool valid = false;
        } paintedClip;
        OptionalPoint subPixelOffset;

        std::weak_ptr<QWKTexture> texture;
        std::weak_ptr<QWKRenderTarget> renderTarget;
        // Guards palette replacement only.
        std::mutex mutex;
        // The process's look-and-feel, taken at construction.
        std::shared_ptr<QWKLookAndFeel> lookAndFeel;

        // Marks the contents for repainting (either thread).
        void markDirty() { dirty.exchange (true); }
        // Takes the dirty flag (render thread): true when it was set.
        bool takeDirty() { return dirty.exchange (false); }

        // The frame's per-component steps (render thread, see
        // QWKRenderTree.h): copy a node's geometry in (then the children's);
        // make or replace the texture and render target for the size, scale
        // and alpha and repaint or move as needed; repaint and upload.
        struct PaintContext
        {
            QWKTexture& texture;
            QWKRenderTarget* renderTarget; // null unless drawn with alpha below 1
            gfx::Canvas& canvas;
            bool setMatrix; // the surface is new: its matrix must be set
        };
        static void updateFromNode (Scaffold& scaffold, const QWKRenderNode& node);
        static void prepareTexture (Scaffold& scaffold, QWKGPURenderer& renderer);
        static void paintAndUpload (Scaffold& scaffold, const PaintContext& context);

        std::shared_ptr<PainterBase> loadPainter() const { return painter.load(); }
        void storePainter (std::shared_ptr<PainterBase> p) { painter.store (std::move (p)); }
        std::shared_ptr<QWKColorPalette> loadPalette() const { return palette.load(); }
        void storePalette (std::shared_ptr<QWKColorPalette> p) { palette.store (std::move (p)); }

        // The component's own colour, else the look-and-feel's scheme
        // colour, else 0. Lock-free (the render thread's painters call it).
        std::uint32_t getColour (std::int32_t id) const;
        // Message thread. Changes the colour in place when the component's
        // palette has the id (nothing when it is the same); otherwise
        // publishes a new palette with the id added, so readers holding the
        // old one keep a complete snapshot.
        void setColour (std::int32_t id, std::uint32_t argb);

    private:
        std::atomic<std::shared_ptr<PainterBase>> painter;
        std::atomic<std::shared_ptr<QWKColorPalette>> palette;
    };

    // Draws a component's contents on the render thread.
    class PainterBase
    {
    public:
        virtual ~PainterBase();
        virtual void paint (gfx::Canvas* canvas) = 0;

        // Animation channels owned by the painter; the painters that use
        // them define and advance them.
        std::vector<std::shared_ptr<QWKPainterAnimation>> animations;
        // The owning component's render state (for colour lookups).
        Scaffold* scaffold = nullptr;
    };

    QWKSkiaComponent();
    ~QWKSkiaComponent() override;

    // Installs a painter (atomic store, then marks dirty). Message thread.
    void setPainter (std::shared_ptr<PainterBase> painter);

    void visibilityChanged() override;
    void alphaChanged() override;
    // Never paints through JUCE.
    void paint (Graphics&) override {}

    // Created with the component, never replaced; render-tree nodes hold
    // further references, so it can outlive the component.
    const std::shared_ptr<Scaffold> scaffold;
};

// One visible Skia-drawn component in one frame (collected by the render
// tree).
struct QWKRenderNode
{
    std::shared_ptr<QWKSkiaComponent::Scaffold> scaffold;
    float alpha = 1.0f;
    bool visible = false;
    std::int32_t focusState = 0;
    QWKSkiaComponent::Scaffold::IntRect bounds;
    QWKSkiaComponent::Scaffold::FloatPoint position;
    QWKSkiaComponent::Scaffold::FloatRect clip;
    std::vector<QWKRenderNode> children;
};

} // namespace juce
