/*
 * Paints a sketch as an ordered list of layers, each drawn by its own function into its own
 * surface and then blended onto the target canvas. A draw call first repaints the layers that need
 * it and then composites them, so an unchanged layer costs one blit. Changes of language, colour
 * scheme or layer visibility raise the full-redraw flag, while dimming asks only for a new
 * composite because it leaves the layers' pixels alone. Layer surfaces are made at the first
 * repaint and keep their size and matrix until released. Mouse presses become parameter actions
 * appended to the caller's list.
 */
#include "gui/sketch/MRVSketch.h"

#include "platform/gfx/MaskFilter.h"
#include "gui/controls/QWKSketchControl.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKGPUResources.h"

#include <algorithm>
#include <new>

namespace
{

// The whole of r must lie within the strip; shared edges count as inside, so a rectangle equal to
// the strip passes.
bool insideStrip (const SketchRect& r, const SketchRect& strip)
{
    return r.x >= strip.x && r.x + r.width <= strip.x + strip.width && r.y >= strip.y
           && r.y + r.height <= strip.y + strip.height;
}

// Aligned pixel memory for a w x h surface; std::bad_alloc when it cannot be
// had.
void allocatePixels (MRVArray<char>& pixels, int w, int h)
{
    // Four bytes per pixel. Both sizes must be positive, since the casts would turn a negative one
    // into a huge count; prepareLayerSurface returns early for sizes of zero or less.
    const auto bytes = static_cast<unsigned long> (w) * static_cast<unsigned long> (h) * 4ul;
    if (bytes > 0xFFFFFFFFul || pixels.allocateArray (static_cast<unsigned> (bytes)) != 0 || pixels.data() == nullptr)
        throw std::bad_alloc();
}

} // namespace

// ------------------------------------------------------------------ backing

bool SkiaCanvasWithBackingTexture::isReady() const
{
    if (surface == nullptr || surface->canvas() == nullptr || texture == nullptr) return false;
    // A GPU backing needs its context, a raster one its pixel memory; the other member is not
    // looked at.
    return gpu ? gpuContext != nullptr : ! rasterPixels.empty();
}

void releaseBackingTexture (SkiaCanvasWithBackingTexture& backing)
{
    // The surface goes first, before the texture, context or pixel memory it may depend on.
    backing.surface.reset();
    if (backing.texture != nullptr)
    {
        backing.texture->release();
        backing.texture.reset();
    }
    if (backing.gpu)
        backing.gpuContext.reset();
    else
        backing.rasterPixels.freeArray();
}

void drawBlurredRectOutline (gfx::Canvas* canvas, float left, float top, float right, float bottom)
{
    if (canvas == nullptr) return;
    gfx::Paint paint (gfx::colorARGB (0x26, 0, 0, 0));
    paint.setAntiAlias (true);
    paint.setStyle (gfx::Paint::Style::stroke);
    paint.setStrokeWidth (0.75f);
    paint.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (3.0f), false));
    canvas->drawRect (gfx::Rect::fromLTRB (left, top, right, bottom), paint);
}

// -------------------------------------------------------------------- layer

MRVSketch::SkiaDrawLayer::SkiaDrawLayer (const SkiaDrawLayer& other)
    : surfaceKind (other.surfaceKind), draw (other.draw),
      state (other.surface != nullptr && other.draw ? SketchLayerState::forced : other.state),
      animates (other.animates), sampling (other.sampling), paint (other.paint), usePaint (other.usePaint),
      metering (other.metering), hidden (other.hidden), composite (other.composite), blit (other.blit)
{}

// The copy constructor takes no surface and forces a repaint if the source had one and can draw,
// so assignment drops this layer's own surface too. Without the self check, assigning a layer to
// itself would throw its picture away.
MRVSketch::SkiaDrawLayer& MRVSketch::SkiaDrawLayer::operator= (const SkiaDrawLayer& other)
{
    if (this != &other)
    {
        SkiaDrawLayer copy (other);
        *this = std::move (copy);
    }
    return *this;
}

void MRVSketch::SkiaDrawLayer::releaseSurface()
{
    // A raster surface draws straight into rasterPixels without owning them, so it must be gone
    // before they are freed.
    surface.reset();
    rasterPixels.freeArray();
}

// ------------------------------------------------------------------- sketch

MRVSketch::MRVSketch (const SketchProduct& productIn, int sketchIdIn, Options options)
    : product (productIn), sketchId (sketchIdIn), resetsMetersOnClick (options.resetsMetersOnClick),
      partialRedraw (options.partialRedraw), spec (&productIn.spec (sketchIdIn))
{
    inSidebar = insideStrip (spec->bounds, product.sidebarStrip);
}

MRVSketch::~MRVSketch() = default;

void MRVSketch::releaseSurfaces()
{
    if (backingTexture != nullptr) releaseBackingTexture (*backingTexture);
    for (auto& layer : layers)
        layer.surface.reset();
}

// Sends 1 for a press and 0 for its end, and returns whether the event was used. The pressed flag
// pairs the two: down, exit, up yields 1, then 0, then false with no action.
bool MRVSketch::handleMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                                  std::vector<ParameterAction>& actions)
{
    if (! resetsMetersOnClick) return false;

    const auto resetMeters = static_cast<int> (product.resetMetersIndex);
    switch (kind)
    {
        case SketchMouseEventKind::down:
        {
            // A plain popup-menu click belongs to the editor's menu. Where the
            // command key is the control key (not on macOS) it cannot also
            // count as a modifier that makes the click an ordinary one.
            const auto& mods = event.mods;
            const bool popup = mods.isCtrlDown() || mods.isRightButtonDown();
            int others = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier;
            if (juce::ModifierKeys::commandModifier != juce::ModifierKeys::ctrlModifier)
                others |= juce::ModifierKeys::commandModifier;
            // The raw flags also hold the mouse buttons, hence the mask. A right click alone is
            // left to the menu; a right click with shift goes on as a press.
            if (popup && (mods.getRawFlags() & others) == 0) return false;
            actions.push_back ({ resetMeters, 1.0f });
            pressed = true;
            return true;
        }
        // Leaving the sketch ends the press as a release does, so the parameter does not stay at
        // 1.
        case SketchMouseEventKind::exit:
        case SketchMouseEventKind::up:
            if (! pressed) return false;
            actions.push_back ({ resetMeters, 0.0f });
            pressed = false;
            return true;
        default: return false;
    }
}

void MRVSketch::setLanguage (unsigned id)
{
    language = id;
    fullRedrawRequested = true;
}

void MRVSketch::setDarkMode (bool dark)
{
    darkMode = dark;
    fullRedrawRequested = true;
    // Called last, so that an override already sees the new scheme and the redraw request.
    darkModeChanged();
}

void MRVSketch::setDimmed (bool dim)
{
    if (dimRequested == dim) return;
    dimRequested = dim;
    // Two sources can dim the sketch and either is enough: with disabledByParameter set,
    // withdrawing the request leaves dimmed true and asks for nothing.
    const bool next = dimRequested || disabledByParameter;
    if (next != dimmed)
    {
        dimmed = next;
        recompositeRequested = true;
    }
}

// Returns whether the visible dimming changed, not whether the argument did: a sketch already
// dimmed on request yields false.
bool MRVSketch::setDisabledByParameter (bool disabled)
{
    disabledByParameter = disabled;
    const bool next = dimRequested || disabledByParameter;
    if (next == dimmed) return false;
    dimmed = next;
    recompositeRequested = true;
    return true;
}

bool MRVSketch::hitTest (float x, float y)
{
    const float w = spec->bounds.width, h = spec->bounds.height;
    // The point is relative to the sketch's own corner and all four edges count as hits. The size
    // tests keep an empty sketch from being hit at 0, 0.
    return w > 0.0f && h > 0.0f && x >= 0.0f && x <= w && y >= 0.0f && y <= h;
}

// Keeps the sketch controls whose parameter is in the layout entry's list and ignores other
// components. It appends, so passing the same control twice lists it twice.
void MRVSketch::addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components)
{
    const auto& listed = spec->parameterList;
    for (const auto& component : components)
        if (auto control = std::dynamic_pointer_cast<juce::QWKSketchControl> (component))
        {
            const auto index = static_cast<int> (control->getParameterIndex());
            if (std::find (listed.begin(), listed.end(), index) != listed.end())
                sketchControls.push_back (std::move (control));
        }
}

void MRVSketch::setLayersHidden (bool hide)
{
    // Hiding affects compositing only; draw still repaints a hidden layer that is marked, so its
    // picture is current when shown again.
    for (auto& layer : layers)
        layer.hidden = hide;
    fullRedrawRequested = true;
}

void MRVSketch::defineSkiaDrawLayer (unsigned index, std::function<void (gfx::Canvas*)> drawFunction)
{
    // Growing the list may move the layers, so no reference to one may be kept across this call.
    // Skipped indices get layers without a draw function, which draw passes over.
    if (index >= layers.size()) layers.resize (index + 1u);
    auto& layer = layers[index];
    layer.state = SketchLayerState::forced;
    layer.metering = spec->metering;
    layer.draw = std::move (drawFunction);
}

void MRVSketch::defineSkiaDrawLayerAnimatesContinuously (unsigned index)
{
    // An index not yet defined is ignored, so the layer must be defined first.
    if (index < layers.size()) layers[index].animates = [] { return true; };
}

void MRVSketch::prepareLayerSurface (SkiaDrawLayer& layer, gfx::Canvas* target)
{
    // An existing surface is kept whatever the target's present size or matrix, so a change of
    // either takes effect only after the surface is released.
    if (layer.surface != nullptr || target == nullptr) return;

    const auto size = target->baseLayerSize();
    if (size.width <= 0 || size.height <= 0) return;

    if (auto* context = target->recordingContext();
        context != nullptr && layer.surfaceKind != SkiaDrawLayer::rasterSurfaceKind)
    {
        const auto info = gfx::ImageInfo::make (size.width, size.height, gfx::ColorType::bgra8888);
        // Four samples per pixel are tried first, then the same target without multisampling.
        layer.surface =
            gfx::Surface::makeRenderTarget (*context, gfx::Budgeted::no, info, 4, gfx::SurfaceOrigin::bottomLeft);
        if (layer.surface == nullptr)
            layer.surface =
                gfx::Surface::makeRenderTarget (*context, gfx::Budgeted::no, info, 0, gfx::SurfaceOrigin::bottomLeft);
    }
    // In memory: the raster layer, a target without a GPU context, and a GPU
    // layer whose render target could not be made (drawn in memory rather
    // than not at all).
    if (layer.surface == nullptr)
    {
        allocatePixels (layer.rasterPixels, size.width, size.height);
        layer.surface =
            gfx::Surface::makeRasterDirect (gfx::ImageInfo::makeNative (size.width, size.height),
                                            layer.rasterPixels.data(), static_cast<std::size_t> (size.width) * 4u);
    }
    if (layer.surface != nullptr && layer.surface->canvas() != nullptr)
    {
        // With the target's matrix, draw functions work in the target's coordinates while the
        // surface holds device pixels.
        layer.surface->canvas()->setMatrix (target->localToDevice());
        layer.surface->canvas()->clear (gfx::colors::transparent);
    }
}

void MRVSketch::repaintLayer (SkiaDrawLayer& layer, gfx::Canvas* target)
{
    if (target == nullptr)
    {
        // The draw function runs even with nowhere to paint, so it must accept null; drawMeter,
        // for one, still sets its drawn flag.
        layer.draw (nullptr);
        layer.state = SketchLayerState::clean;
        return;
    }
    prepareLayerSurface (layer, target);
    gfx::Canvas* canvas = layer.surface != nullptr ? layer.surface->canvas() : nullptr;
    if (canvas == nullptr)
    {
        layer.draw (nullptr);
        layer.state = SketchLayerState::clean;
        return;
    }
    // The src mode replaces the old pixels; blending a transparent colour over them would leave
    // the last picture in place.
    canvas->drawColor (gfx::colors::transparent, gfx::BlendMode::src);
    // The surface keeps the target's matrix across repaints, whatever the
    // draw function leaves behind.
    const int saved = canvas->save();
    layer.draw (canvas);
    canvas->restoreToCount (saved);
    layer.state = SketchLayerState::clean;
}

void MRVSketch::compositeLayer (SkiaDrawLayer& layer, gfx::Canvas* target)
{
    // The default blit refers to the layer being composited now, never to a
    // stored address: layers move when the list grows.
    CanvasDrawFunction defaultBlit = [&layer] (gfx::Canvas* t, gfx::Paint* p, gfx::SamplingOptions s) {
        if (t == nullptr || layer.surface == nullptr) return;
        const int count = t->save();
        // The layer's pixels already include the target's matrix. At a scale of 2, a point at 10
        // sits at pixel 20, and drawing through the matrix again would put it at 40.
        t->resetMatrix();
        layer.surface->draw (t, 0.0f, 0.0f, s, p);
        t->restoreToCount (count);
    };
    CanvasDrawFunction& blit = layer.blit ? layer.blit : defaultBlit;
    // A composite function takes over the step and calls blit itself, so the layer's paint and
    // sampling apply only without one.
    if (layer.composite)
        layer.composite (target, blit);
    else
        blit (target, layer.usePaint ? &layer.paint : nullptr, layer.sampling);
}

void MRVSketch::draw (gfx::Canvas* target, bool all)
{
    // In a partial pass only forced layers are repainted; otherwise each layer that is not clean
    // is.
    const bool everyDirtyLayer = all || ! partialRedraw;
    for (auto& layer : layers)
    {
        // A layer without a draw function has nothing to paint, even in a
        // full redraw (a language or scheme change asks for one).
        if (! layer.draw || ! layerShown (layer)) continue;
        const bool dirty =
            everyDirtyLayer ? layer.state != SketchLayerState::clean : layer.state == SketchLayerState::forced;
        // The request is only read here, so it holds for each layer of the pass.
        if (fullRedrawRequested || dirty) repaintLayer (layer, target);
    }

    if (target == nullptr) return;

    const int count = target->saveCount();
    if (dimmed)
    {
        // All layers fade as one picture, not each on its own.
        target->save();
        // 102 of 255 is 40 percent. Faded singly, two opaque layers would reach 64 percent where
        // they overlap (1 - 0.6 * 0.6).
        target->saveLayerAlpha (nullptr, 102);
    }
    // Layers are blended in index order, so a higher index lies on top.
    for (auto& layer : layers)
        if (layer.surface != nullptr && layer.surface->canvas() != nullptr && ! layer.hidden && layerShown (layer))
            compositeLayer (layer, target);
    target->restoreToCount (count);
}
