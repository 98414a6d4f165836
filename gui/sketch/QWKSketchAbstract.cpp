/*
 * Runs a set of sketches from frame to frame: takes parameter changes from atomic words, draws
 * each sketch into a texture of its own, draws those textures on screen, and routes mouse and key
 * input to the sketches. Parameter values exist twice, as the latest ones and as displayed ones
 * that glide after them. In a frame, renderToTextures picks the visible sketches, prepares their
 * textures and advances them; composite then redraws the ones that need it and draws the textures.
 * The first renderToTextures must ask for a rescale, because only that creates the renderer both
 * steps rely on. A sketch that throws while advancing or drawing goes into hiddenSketchIds, which
 * rendering and mouse routing both check.
 */
#include "gui/sketch/QWKSketchAbstract.h"

#include "core/vector/MRVDispatch.h"
#include "core/vector/api/vMRV_arith.h"
#include "gui/controls/QWKSketchControl.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKGPURenderer.h"
#include "gui/framework/QWKGPUResources.h"
#include "gui/framework/QWKOpenGLContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

using namespace juce::gl;

namespace
{

// A parameter's two values travel in one 64-bit word, so a single atomic load gets a matching
// pair: the newest value in the low half, an earlier one in the high half. Equal halves mean there
// is no earlier value left to show.
float lowHalf (std::uint64_t word) { return std::bit_cast<float> (static_cast<std::uint32_t> (word)); }
float highHalf (std::uint64_t word) { return std::bit_cast<float> (static_cast<std::uint32_t> (word >> 32)); }
std::uint64_t pairOf (float low, float high)
{
    // The floats keep their exact bits: low 1.0 (0x3F800000) and high 0.5 (0x3F000000) give
    // 0x3F0000003F800000.
    return (static_cast<std::uint64_t> (std::bit_cast<std::uint32_t> (high)) << 32)
           | std::bit_cast<std::uint32_t> (low);
}

// The GPU context keeps cached resources within this budget.
constexpr std::size_t gpuCacheLimit = std::size_t (1) << 26; // 64 MiB

} // namespace

QWKSketchAbstract::QWKSketchAbstract (const SketchProduct& productIn, Config config)
    : product (productIn), canvasWidth (config.canvasWidth), canvasHeight (config.canvasHeight), gpu (config.gpu)
{
    const unsigned n = product.parameterCount;
    latestNormalised.assign (n, 0.0f);
    displayedNormalised.assign (n, 0.0f);
    latestPlain.assign (n, 0.0f);
    displayedPlain.assign (n, 0.0f);
    // Plain bool arrays, because the views below need the address of each flag, which
    // std::vector<bool> cannot give. make_unique starts them all false.
    for (auto* flags :
         { &latestChanged, &displayedChanged, &latestWentUp, &displayedWentUp, &latestWentDown, &displayedWentDown })
        *flags = std::make_unique<bool[]> (n);
    latestParameterView.resize (n);
    displayedParameterView.resize (n);
    for (unsigned i = 0; i < n; ++i)
    {
        // The views point into the value vectors and flag arrays, so these must not be resized or
        // replaced while a view is in use.
        latestParameterView[i] = { &latestPlain[i], &latestChanged[i], &latestWentUp[i], &latestWentDown[i] };
        displayedParameterView[i] = { &displayedPlain[i], &displayedChanged[i], &displayedWentUp[i],
                                      &displayedWentDown[i] };
    }
    glideClock.setDuration (100.0f);
}

QWKSketchAbstract::~QWKSketchAbstract() = default;

// ------------------------------------------------------------------- hooks

void QWKSketchAbstract::addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components)
{
    // Components of other types, and null pointers, fail the cast and are skipped. The list shares
    // ownership of the controls it keeps.
    for (const auto& component : components)
        if (auto control = std::dynamic_pointer_cast<juce::QWKSketchControl> (component))
            sketchControls.push_back (std::move (control));
}

void QWKSketchAbstract::hostTransport (double position, double tempo)
{
    (void) position;
    tempoChanged (tempo);
}

// The component asked about plays no part: the answer is yes while any sketch holds the key focus,
// and -1 means none does.
bool QWKSketchAbstract::isKeyHandlerFor (juce::Component*) { return focusedSketch.load() != -1; }

bool QWKSketchAbstract::keyDown (const KeyRecord& record)
{
    const int focused = focusedSketch.load();
    // focusedSketch is an index into sketches, not a sketch id, so it is checked against the
    // current size before use.
    if (focused < 0 || static_cast<std::size_t> (focused) >= sketches.size()) return false;

    if (record.key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Escape hands the keyboard back to the editor (or lets it go), and
        // the sketch still sees the key.
        juce::AudioProcessorEditor* editor = nullptr;
        if (record.originatingComponent != nullptr)
            editor = dynamic_cast<juce::AudioProcessorEditor*> (record.originatingComponent);
        // The search for a parent starts above the component itself, so the cast before it covers
        // the case where the key came from the editor directly.
        if (editor == nullptr && record.originatingComponent != nullptr)
            editor = record.originatingComponent->findParentComponentOfClass<juce::AudioProcessorEditor>();
        if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled())
            editor->grabKeyboardFocus();
        else if (auto* holder = juce::Component::getCurrentlyFocusedComponent())
            holder->giveAwayKeyboardFocus();
    }
    return sketches[static_cast<std::size_t> (focused)]->keyPressed (record);
}

bool QWKSketchAbstract::keyUp (const KeyRecord& record)
{
    const int focused = focusedSketch.load();
    if (focused < 0 || static_cast<std::size_t> (focused) >= sketches.size()) return false;
    return sketches[static_cast<std::size_t> (focused)]->keyStateChanged (record);
}

void QWKSketchAbstract::resetMeters()
{
    for (auto& sketch : sketches)
        sketch->resetMeter();
    readingsDropped = true;
    // Makes the cleared meters show at once, since dirty layers of partially redrawn sketches
    // otherwise wait for the next full frame. The interval starts again from now.
    fullFrameDue = true;
    lastFullFrame = clock();
}

void QWKSketchAbstract::resetAllSketches() { QWKSketchAbstract::resetMeters(); }

void QWKSketchAbstract::setMeteringEnabled (bool enabled)
{
    // Clears old readings before the meters come back on. The qualified call runs this class's
    // version even where a derived class has its own.
    if (enabled) QWKSketchAbstract::resetMeters();
    for (auto& sketch : sketches)
    {
        sketch->metering = enabled;
        sketch->meteringChanged();
        sketch->fullRedrawRequested = true;
    }
}

void QWKSketchAbstract::requestFullRedraw()
{
    for (auto& sketch : sketches)
        sketch->fullRedrawRequested = true;
}

// -------------------------------------------------------------- parameters

void QWKSketchAbstract::setChanged (unsigned i, float value)
{
    // The direction is judged against the value held before this call, so both steps below must
    // precede the assignment. Flags are only ever set here; updateParameters clears them once per
    // call, which lets two calls in one frame leave both the up and the down flag set. The
    // displayed value itself is left to the glide.
    const float latest = latestNormalised[i];
    if (latest < value) latestWentUp[i] = displayedWentUp[i] = true;
    if (latest > value) latestWentDown[i] = displayedWentDown[i] = true;
    latestNormalised[i] = value;
    latestPlain[i] = product.normalisedToPlainSnapped (i, value);
    latestChanged[i] = true;
}

// Flags describe one call only, so they are cleared first. The first call adopts the values
// without a glide; later ones collect changes when newValues is set, then move the displayed
// values a step while a glide is active.
void QWKSketchAbstract::updateParameters (bool newValues, std::atomic<std::uint64_t>* pairs)
{
    const unsigned n = product.parameterCount;
    for (auto* flags :
         { &latestChanged, &displayedChanged, &latestWentUp, &displayedWentUp, &latestWentDown, &displayedWentDown })
        std::fill_n (flags->get(), n, false);

    if (firstUpdatePending)
    {
        // Everything counts as changed, but no direction flag is set, so an initial value cannot
        // trigger the meter reset at the end of this method.
        for (unsigned i = 0; i < n; ++i)
        {
            const float value = lowHalf (pairs[i].load());
            latestNormalised[i] = displayedNormalised[i] = value;
            latestPlain[i] = displayedPlain[i] = product.normalisedToPlainSnapped (i, value);
            latestChanged[i] = displayedChanged[i] = true;
        }
        firstUpdatePending = false;
        return;
    }

    if (newValues)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            // With latest 0.3 and a word holding newest 0.3 and earlier 0.8, the first setChanged
            // sees a rise to 0.8 and the second a fall to 0.3. Comparing only the newest value
            // would have missed both.
            auto word = pairs[i].load();
            const float low = lowHalf (word), high = highHalf (word);
            if (low != high)
            {
                // The earlier value first, so a value that went up and back
                // down between two frames shows both movements.
                if (high != latestNormalised[i]) setChanged (i, high);
                // Taken: the word keeps only the newest value. A word the
                // editor changed meanwhile stays for the next frame.
                pairs[i].compare_exchange_strong (word, pairOf (low, low));
            }
            if (low != latestNormalised[i]) setChanged (i, low);
        }
        // A new glide starts from wherever the displayed values are (no
        // jump, so the fields are set rather than start() called).
        glideClock.active.store (true);
        glideClock.progress.store (0.0f);
    }

    // The exchange takes the flag as it reads it, so one finished glide is announced once.
    if (glideClock.finishedFlag.exchange (false)) glideFinished.emit();

    if (glideClock.active.load())
    {
        // Must be worked out before the displayed values move: on the last step they become equal
        // to the latest ones, and the final change would go unreported.
        for (unsigned i = 0; i < n; ++i)
            displayedChanged[i] = latestNormalised[i] != displayedNormalised[i];
        // The copy ends the glide on the exact latest values, which the weighted sum might miss by
        // a rounding error. The comparison further down relies on that equality.
        if (glideClock.progress.load() == 1.0f)
            std::copy_n (latestNormalised.data(), n, displayedNormalised.data());
        else
        {
            const float c = glideClock.coefficient.load();
            // Weights the latest value by 1 - c and the displayed one by c: going from 0 towards 1
            // with c = 0.75, the displayed value becomes 0.25. A c near 1 means a slow approach.
            vMRV_vsMulsMulAdd (latestNormalised.data(), 1.0f - c, displayedNormalised.data(), c,
                               displayedNormalised.data(), n);
        }
        for (unsigned i = 0; i < n; ++i)
            if (displayedChanged[i])
                displayedPlain[i] = latestNormalised[i] != displayedNormalised[i]
                                        ? product.normalisedToPlain (i, displayedNormalised[i])
                                        : product.normalisedToPlainSnapped (i, latestNormalised[i]);
    }

    // Acts on a rise only, so letting the parameter fall back does not reset again. An index of n
    // or more switches this off.
    if (newValues && product.resetMetersIndex < n && latestWentUp[product.resetMetersIndex]) resetMeters();
}

// --------------------------------------------------------------- rendering

bool QWKSketchAbstract::paneAllows (const SketchElementSpec& spec) const
{
    if (! spec.inAdvancedPane) return true;
    // Sketches outside the advanced pane have already been let through; a closed pane hides all of
    // its own.
    if (! advancedPaneOpen.load()) return false;
    if (spec.kind != SketchElementSpec::paneKind) return true;
    const auto& pane = product.advancedPane;
    // Position relative to the pane after sliding. With the pane at 600, 300 wide, and a sketch at
    // 620, an offset of 250 gives 270, still inside; 280 gives 300, just past the right edge, and
    // the sketch is hidden.
    const float x = spec.bounds.x + paneOffset.load() - pane.x;
    return ! (x + spec.bounds.width <= 0.0f || x >= pane.width);
}

float QWKSketchAbstract::horizontalOffset (const SketchElementSpec& spec) const
{
    // Only paneKind sketches slide with the pane; any other stays at its own x. Drawing and mouse
    // handling both use this, so hits follow what is seen.
    const float offset = paneOffset.load();
    return (offset != 0.0f && spec.kind == SketchElementSpec::paneKind ? offset : 0.0f) + spec.bounds.x;
}

void QWKSketchAbstract::renderToTextures (juce::QWKOpenGLContext* context, bool rescale)
{
    // JUCE's current-context pointer, not isActive(): that one takes the X
    // display lock, which must never be taken under the sketch mutex (the
    // message thread may hold the display lock when it asks for the mutex).
    if (context == nullptr || juce::OpenGLContext::getCurrentContext() != context) return;

    if (rescale)
    {
        const float scale =
            static_cast<float> (context->getRenderingScale()) * context->interfaceScale * context->hostScale;
        // The existing surfaces were sized for the old scale. Once released, they are built again
        // further down, when a visible sketch's backing is found not ready.
        if (scale != displayScale)
        {
            for (auto& sketch : sketches)
                sketch->releaseSurfaces();
            displayScale = scale;
        }
        if (gpuRenderer == nullptr) gpuRenderer = std::make_unique<QWKGPURenderer>();
        gpuRenderer->renderScale = displayScale;
        gpuRenderer->interfaceScale = 1.0f;
        if (gpu && gpuContext == nullptr)
        {
            gpuContext = makeGpuContext();
            // Lowers the context's own limit if it is larger, but does not raise a smaller one.
            if (gpuContext != nullptr)
                gpuContext->setResourceCacheLimit (std::min (gpuContext->resourceCacheLimit(), gpuCacheLimit));
            // Without a GPU context the sketches draw in memory.
            gpuUnavailable = gpuContext == nullptr;
        }
    }

    const vMRV_dazftzSentry flushDenormals;

    const auto now = clock();
    if (now - lastFullFrame >= fullFrameInterval)
    {
        fullFrameDue = true;
        lastFullFrame = now;
    }

    // Cleared here and set by composite, so wantsFrame gives the answer for this frame only after
    // composite has run.
    redrewThisFrame = false;
    frameUpdate (frameStep);

    // Rebuilt each frame in the order of sketches, which is also the drawing order. The sketch's
    // visible flag remembers the last state, so visibilityChanged is called on a change and not
    // every frame.
    visibleSketches.clear();
    for (auto& sketch : sketches)
    {
        const auto& spec = product.spec (sketch->sketchId);
        const bool shown = paneAllows (spec) && hiddenSketchIds.count (sketch->sketchId) == 0;
        if (shown)
        {
            visibleSketches.push_back (sketch);
            if (! sketch->visible)
            {
                sketch->visible = true;
                sketch->onScreen->store (true);
                sketch->visibilityChanged();
            }
            continue;
        }
        if (rescale) sketch->releaseSurfaces();
        if (sketch->visible)
        {
            sketch->visible = false;
            sketch->onScreen->store (false);
            sketch->visibilityChanged();
        }
    }

    for (auto& sketch : visibleSketches)
    {
        if (sketch->backingTexture == nullptr || ! sketch->backingTexture->isReady()) prepareBackingTexture (*sketch);
        try
        {
            sketch->advance (frameStep);
        }
        catch (...)
        {
            // As with drawing: a sketch that fails is hidden, the rest run.
            hiddenSketchIds.insert (sketch->sketchId);
        }
    }
    afterAdvance (frameStep);
}

void QWKSketchAbstract::prepareBackingTexture (MRVSketch& sketch)
{
    if (sketch.backingTexture == nullptr) sketch.backingTexture = std::make_shared<SkiaCanvasWithBackingTexture>();
    auto& backing = *sketch.backingTexture;
    backing.gpu = gpu && gpuContext != nullptr;
    const auto& spec = product.spec (sketch.sketchId);
    if (gpuRenderer == nullptr) return;

    releaseBackingTexture (backing);
    backing.gpu = gpu && gpuContext != nullptr;
    if (backing.gpu) backing.gpuContext = gpuContext;

    const float s = gpuRenderer->renderScale * gpuRenderer->interfaceScale;
    const float x = spec.bounds.x * s, y = spec.bounds.y * s;
    const float w = spec.bounds.width * s, h = spec.bounds.height * s;
    // The texture starts on a whole pixel and keeps the fraction as an inner offset. With s = 1.5,
    // x = 11 and width 20, the sketch begins at 16.5: origin 16, fx 0.5, and ceil (30.5) = 31
    // pixels, enough for the part-covered last column.
    backing.originX = std::floor (x);
    backing.originY = std::floor (y);
    const float fx = x - backing.originX, fy = y - backing.originY;
    backing.width = w + fx;
    backing.height = h + fy;
    const int pixelWidth = static_cast<int> (std::ceil (x + w - backing.originX));
    const int pixelHeight = static_cast<int> (std::ceil (y + h - backing.originY));
    if (pixelWidth <= 0 || pixelHeight <= 0) return;

    backing.texture = std::make_shared<QWKTexture> (pixelWidth, pixelHeight);
    backing.texture->position = { backing.originX, backing.originY };
    if (backing.gpu)
    {
        gfx::BackendTexture texture;
        texture.textureId = backing.texture->textureId;
        texture.width = pixelWidth;
        texture.height = pixelHeight;
        backing.surface = gfx::Surface::wrapBackendTexture (*backing.gpuContext, texture, gfx::SurfaceOrigin::topLeft,
                                                            1, gfx::ColorType::rgba8888);
    }
    else
    {
        const auto bytes = static_cast<unsigned long> (pixelWidth) * static_cast<unsigned long> (pixelHeight) * 4ul;
        if (bytes > 0xFFFFFFFFul || backing.rasterPixels.allocateArray (static_cast<unsigned> (bytes)) != 0)
            throw std::bad_alloc();
        // The surface draws straight into rasterPixels, which must therefore outlive it;
        // renderSketchTexture uploads them after drawing. At 4 bytes a pixel, a row of 31 pixels
        // takes 124 bytes.
        backing.surface =
            gfx::Surface::makeRasterDirect (gfx::ImageInfo::makeNative (pixelWidth, pixelHeight),
                                            backing.rasterPixels.data(), static_cast<std::size_t> (pixelWidth) * 4u);
    }
    if (backing.isReady())
    {
        // The sketch draws in layout units from its own origin.
        backing.surface->canvas()->translate (fx, fy);
        backing.surface->canvas()->scale (s, s);
    }
    // The new surface holds none of the earlier drawing, so every part must be drawn again.
    sketch.fullRedrawRequested = true;
}

bool QWKSketchAbstract::wantsFrame() const
{
    // A frame that redrew something asks for another, so frames stop only after one in which
    // nothing was drawn.
    if (redrewThisFrame || glideClock.active.load()) return true;
    const bool fullFrameNext = clock() - lastFullFrame >= fullFrameInterval;
    for (const auto& sketch : visibleSketches)
    {
        if (hiddenSketchIds.count (sketch->sketchId) != 0) continue;
        if (sketch->fullRedrawRequested || sketch->recompositeRequested) return true;
        for (const auto& layer : sketch->layers)
        {
            if (! layer.draw || (layer.metering && ! sketch->metering)) continue;
            if (layer.animates && layer.animates()) return true;
            // A dirty layer of a partially redrawn view draws only in a full
            // frame: any frame before that would draw nothing new.
            const bool waits = sketch->partialRedraw && layer.state == SketchLayerState::dirty;
            if (layer.state != SketchLayerState::clean && (! waits || fullFrameNext)) return true;
        }
    }
    return false;
}

// Tells whether a dirty layer is being held back for the next full frame. wantsFrame can say no
// for such a layer until the interval has passed, so this is what shows that work is still
// pending.
bool QWKSketchAbstract::waitsForFullFrame() const
{
    for (const auto& sketch : visibleSketches)
    {
        if (hiddenSketchIds.count (sketch->sketchId) != 0 || ! sketch->partialRedraw) continue;
        for (const auto& layer : sketch->layers)
        {
            if (! layer.draw || (layer.metering && ! sketch->metering)) continue;
            if (layer.state == SketchLayerState::dirty) return true;
        }
    }
    return false;
}

bool QWKSketchAbstract::sketchNeedsRedraw (MRVSketch& sketch) const
{
    if (sketch.fullRedrawRequested || sketch.recompositeRequested) return true;
    // On an ordinary frame a partially redrawn sketch draws for forced layers only; a full frame,
    // or a sketch without partial redraw, draws for dirty ones too.
    const bool anyDirty = fullFrameDue || ! sketch.partialRedraw;
    for (const auto& layer : sketch.layers)
    {
        if (! layer.draw || (layer.metering && ! sketch.metering)) continue;
        if (anyDirty ? layer.state != SketchLayerState::clean : layer.state == SketchLayerState::forced) return true;
    }
    return false;
}

void QWKSketchAbstract::renderSketchTexture (SkiaCanvasWithBackingTexture& texture, MRVSketch& sketch, bool all)
{
    if (! texture.isReady()) return;

    // The redraw flags stay set on this path, and composite still counts the frame as redrawn, so
    // further frames follow and let the average fall.
    if (sketch.smoothedDrawTime >= drawTimeBudgetMs)
    {
        // Too slow lately: this frame keeps the last texture, and the
        // average decays until the sketch may draw again.
        sketch.smoothedDrawTime *= sketch.drawTimeSmoothing;
        return;
    }

    auto* canvas = texture.surface->canvas();
    // The src mode replaces the pixels; blending a transparent colour over them would leave the
    // old picture. As the whole texture is emptied, draw has to put back every layer, not just the
    // changed ones.
    canvas->drawColor (gfx::colors::transparent, gfx::BlendMode::src);
    const auto start = clock();
    // Other GL code has run since the last drawing, so the GPU context must drop what it assumes
    // about the GL state.
    if (texture.gpu && texture.gpuContext != nullptr) texture.gpuContext->resetContext();
    // The translate and scale set in prepareBackingTexture lie below this save and last from frame
    // to frame. Restoring to the count, after an exception too, removes whatever draw left on the
    // stack.
    const int count = canvas->save();
    try
    {
        sketch.draw (canvas, all);
    }
    catch (...)
    {
        canvas->restoreToCount (count);
        throw;
    }
    canvas->flush();
    if (! texture.gpu) texture.texture->upload (texture.rasterPixels.data(), texture.originX, texture.originY);
    const float elapsed = std::chrono::duration<float, std::milli> (clock() - start).count();
    // A running average: with 4 ms so far, 8 ms now and a smoothing of 0.75, it becomes (4 - 8) *
    // 0.75 + 8 = 5 ms.
    sketch.smoothedDrawTime = (sketch.smoothedDrawTime - elapsed) * sketch.drawTimeSmoothing + elapsed;
    sketch.fullRedrawRequested = false;
    sketch.recompositeRequested = false;
    canvas->restoreToCount (count);
}

void QWKSketchAbstract::redrawSketch (MRVSketch& sketch, SkiaCanvasWithBackingTexture& backing)
{
    if (! backing.gpu)
    {
        renderSketchTexture (backing, sketch, fullFrameDue);
        return;
    }
    // Drawing on the GPU changes GL state that composite depends on. The scoped saver covers the
    // bindings; viewport and blending are put back by hand below.
    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const QWKGLStateSaver::Scoped keep { GL_FRAMEBUFFER_BINDING, GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_BINDING };
    renderSketchTexture (backing, sketch, fullFrameDue);
    glViewport (viewport[0], viewport[1], viewport[2], viewport[3]);
    glEnable (GL_BLEND);
    glBlendEquation (GL_FUNC_ADD);
    glBlendColor (0.0f, 0.0f, 0.0f, 0.0f);
}

void QWKSketchAbstract::composite (juce::QWKOpenGLContext* context, QWKRenderTarget* target, int minZ, int maxZ)
{
    (void) context;
    if (gpuRenderer == nullptr) return;

    const QWKGLStateSaver::Scoped keepFramebuffer { GL_FRAMEBUFFER_BINDING };
    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    // Stands in for the target when none is given, covering the current viewport. It lives on the
    // stack, so it must be popped before this method returns.
    QWKRenderTarget current (0.0f, 0.0f, static_cast<float> (viewport[2]), static_cast<float> (viewport[3]));
    gpuRenderer->pushRenderTarget (target != nullptr ? target : &current);

    const float s = gpuRenderer->renderScale * gpuRenderer->interfaceScale;
    for (std::size_t i = 0; i < visibleSketches.size(); ++i)
    {
        MRVSketch& sketch = *visibleSketches[i];
        if (hiddenSketchIds.count (sketch.sketchId) != 0) continue;
        if (sketch.zOrder < minZ || sketch.zOrder > maxZ) continue;
        const auto& spec = *sketch.spec;
        // One call draws one group: the pane sketches when target is null, all others when a
        // target is given.
        if ((spec.kind == SketchElementSpec::paneKind) != (target == nullptr)) continue;
        const auto backing = sketch.backingTexture;
        if (backing == nullptr) continue;

        try
        {
            // Has to come before the test below, which would otherwise find an animating layer
            // clean and skip it.
            sketch.forceAnimatingLayers();
            if (sketchNeedsRedraw (sketch))
            {
                redrawSketch (sketch, *backing);
                redrewThisFrame = true;
            }
        }
        catch (...)
        {
            hiddenSketchIds.insert (sketch.sketchId);
            continue;
        }

        if (! backing->isReady()) continue;
        glEnable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied
        // Pane sketches move with the sliding pane.
        const float shift = horizontalOffset (spec) - spec.bounds.x;
        // The shift is in layout units and the texture position in pixels: a pane offset of 40 at
        // s = 1.5 moves a texture from 16 to 76. The texture moves without being redrawn.
        backing->texture->position = { backing->originX + shift * s, backing->originY };
        gpuRenderer->quad->drawTexture (*backing->texture);
    }
    gpuRenderer->popRenderTarget();
}

void QWKSketchAbstract::releaseGraphics()
{
    // Surfaces go before the GPU context they may have been made from. Drawing resumes only after
    // a renderToTextures call with rescale set.
    for (auto& sketch : sketches)
        sketch->releaseSurfaces();
    if (gpuRenderer != nullptr)
    {
        gpuRenderer->releaseAll();
        gpuRenderer.reset();
    }
    gpuContext.reset();
}

void QWKSketchAbstract::applyDisabledSketches (const std::map<int, std::map<int, bool>>& reasons)
{
    for (const auto& [id, byReason] : reasons)
    {
        // One active reason is enough: { 1: false, 2: true } disables the sketch. An empty set of
        // reasons enables it, and sketches whose id is not in the map keep their state.
        bool any = false;
        for (const auto& [reason, disabled] : byReason)
            any = any || disabled;
        for (auto& sketch : sketches)
            if (sketch->sketchId == id) sketch->setDisabledByParameter (any);
    }
}

// ------------------------------------------------------------------- mouse

bool QWKSketchAbstract::dispatchMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                                            std::vector<ParameterAction>& actions, std::vector<GestureMark>& marks)
{
    const bool result = routeMouseEvent (kind, event, actions);

    // Whatever the route, every action the sketches asked for lies inside an
    // open gesture, and a release closes them all.
    for (const auto& action : actions)
        if (std::find (openGestures.begin(), openGestures.end(), action.parameterIndex) == openGestures.end())
        {
            // A gesture is opened once, by the first action for its parameter; later actions of
            // the same drag add no mark. An action that first appears on the release gets both its
            // begin and its end mark in this call.
            marks.push_back ({ action.parameterIndex, true });
            openGestures.push_back (action.parameterIndex);
        }
    if (kind == SketchMouseEventKind::up)
    {
        for (const int index : openGestures)
            marks.push_back ({ index, false });
        openGestures.clear();
    }
    return result;
}

bool QWKSketchAbstract::routeMouseEvent (SketchMouseEventKind kind, const juce::MouseEvent& event,
                                         std::vector<ParameterAction>& actions)
{
    // Last drawn first. The point is where the press began (for moves, the
    // current position), so a drag stays with the sketch it started on.
    int hit = -1;
    const auto point = event.mouseDownPosition;
    for (int i = static_cast<int> (sketches.size()) - 1; i >= 0 && hit < 0; --i)
    {
        auto& sketch = *sketches[static_cast<std::size_t> (i)];
        const auto& spec = product.spec (sketch.sketchId);
        // Sketches tied to a parameter get no events by this route, and hidden ones let the point
        // fall through to those beneath.
        if (spec.hasParameter || ! paneAllows (spec) || hiddenSketchIds.count (sketch.sketchId) != 0) continue;
        if (sketch.hitTest (point.x - horizontalOffset (spec), point.y - spec.bounds.y)) hit = i;
    }

    if (hit < 0)
    {
        if (hoverActive)
        {
            deliverMouseEvent (hoveredSketch, SketchMouseEventKind::exit, event, actions);
            hoverActive = false;
        }
        return false;
    }

    // The old sketch gets its exit before the new one gets its enter, so enters and exits stay
    // paired. The event itself then follows below, unless it was an enter or exit already dealt
    // with here.
    if (hoverActive && hoveredSketch != hit)
    {
        deliverMouseEvent (hoveredSketch, SketchMouseEventKind::exit, event, actions);
        if (kind == SketchMouseEventKind::exit)
        {
            hoverActive = false;
            return true;
        }
        deliverMouseEvent (hit, SketchMouseEventKind::enter, event, actions);
        hoveredSketch = hit;
        if (kind == SketchMouseEventKind::enter) return true;
    }
    else if (! hoverActive)
    {
        deliverMouseEvent (hit, SketchMouseEventKind::enter, event, actions);
        if (kind == SketchMouseEventKind::enter)
        {
            hoveredSketch = hit;
            hoverActive = true;
            return true;
        }
    }

    const bool answer = deliverMouseEvent (hit, kind, event, actions);
    if (kind == SketchMouseEventKind::exit)
    {
        hoverActive = false;
        return true;
    }
    hoveredSketch = hit;
    hoverActive = true;
    // Only a press reports whether the sketch took it; other events over a sketch count as
    // handled.
    return kind == SketchMouseEventKind::down ? answer : true;
}

bool QWKSketchAbstract::deliverMouseEvent (int sketchIndex, SketchMouseEventKind kind, const juce::MouseEvent& event,
                                           std::vector<ParameterAction>& actions)
{
    if (sketchIndex < 0 || static_cast<std::size_t> (sketchIndex) >= sketches.size()) return false;
    auto& sketch = *sketches[static_cast<std::size_t> (sketchIndex)];
    const auto& spec = product.spec (sketch.sketchId);
    const juce::Point<float> shift { horizontalOffset (spec), spec.bounds.y };
    // Both the current and the press position are moved to the sketch's origin, so distances
    // dragged stay the same.
    const juce::MouseEvent local (event.source, event.position - shift, event.mods, event.pressure, event.orientation,
                                  event.rotation, event.tiltX, event.tiltY, event.eventComponent,
                                  event.originalComponent, event.eventTime, event.mouseDownPosition - shift,
                                  event.mouseDownTime, event.getNumberOfClicks(),
                                  event.mouseWasDraggedSinceMouseDown());
    const bool handled = sketch.handleMouseEvent (kind, local, actions);
    // An accepted press gives the sketch the keyboard; a refused one leaves the focus where it
    // was.
    if (handled && kind == SketchMouseEventKind::down) focusedSketch.store (sketchIndex);
    return handled;
}

// Forgets gestures whose begin marks were not passed on. The next action for such a parameter then
// marks a new begin, and a release sends no end for a gesture that never began.
void QWKSketchAbstract::discardBeginMarks (const std::vector<GestureMark>& marks)
{
    for (const auto& mark : marks)
        if (mark.begin) std::erase (openGestures, mark.parameterIndex);
}
