#include "gui/framework/QWKFrameRenderer.h"

#include "gui/framework/QWKDisplayCheck.h"
#include "gui/framework/QWKRenderThreadStop.h"

#include <chrono>
#include <cmath>

#include <pthread.h>
#include <signal.h>

namespace juce
{

using namespace gl;

namespace
{

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A write to an X server that went away raises SIGPIPE on the thread that
// wrote, and its default action ends the process: the host's, before Xlib
// could tell the host that its display is gone (the host chooses what that
// means, through Xlib's handler). The render thread writes every frame (its
// swaps), so it keeps the signal blocked: such a write then fails, and Xlib
// reports the loss as it reports any other. Only this thread's mask changes;
// the host's threads keep theirs.
void keepBrokenPipesFromTheHost()
{
    sigset_t brokenPipe;
    sigemptyset (&brokenPipe);
    sigaddset (&brokenPipe, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &brokenPipe, nullptr);
}

constexpr std::int64_t minFrameSpacingNs = 4'000'000;
// The live views draw their waiting layers once a second, timed from a
// moment within the frame: a little more, so that the frame asked for finds
// the second over.
constexpr std::int64_t fullFrameWaitNs = 1'050'000'000;

// An OpenGL frame-buffer image of the size, cleared: the old one when it
// fits, else a new one.
void makeClearedGLImage (Image& image, int width, int height)
{
    if (image.isValid() && OpenGLImageType::getFrameBufferFrom (image) != nullptr && image.getWidth() == width
        && image.getHeight() == height)
    {
        image.clear (image.getBounds());
        return;
    }
    image = Image (OpenGLImageType().create (Image::ARGB, width, height, true));
}

// Covers its parent and tells the user why the window stays empty.
class GLFailureNotice : public Component
{
public:
    GLFailureNotice() { setOpaque (true); }
    void paint (Graphics& g) override { QWKFrameRenderer::paintGLFailureNotice (g, getLocalBounds()); }
    void parentSizeChanged() override
    {
        if (auto* parent = getParentComponent()) setBounds (parent->getLocalBounds());
    }
};

OpenGLFrameBuffer* frameBufferOf (const Image& image)
{
    return image.isValid() ? OpenGLImageType::getFrameBufferFrom (image) : nullptr;
}

bool sameNode (const QWKRenderNode& a, const QWKRenderNode& b);

bool sameNodes (const std::vector<QWKRenderNode>& a, const std::vector<QWKRenderNode>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (! sameNode (a[i], b[i])) return false;
    return true;
}

bool sameNode (const QWKRenderNode& a, const QWKRenderNode& b)
{
    return a.scaffold == b.scaffold && a.alpha == b.alpha && a.visible == b.visible && a.focusState == b.focusState
           && a.bounds.x == b.bounds.x && a.bounds.y == b.bounds.y && a.bounds.width == b.bounds.width
           && a.bounds.height == b.bounds.height && a.position.x == b.position.x && a.position.y == b.position.y
           && a.clip.x == b.clip.x && a.clip.y == b.clip.y && a.clip.width == b.clip.width
           && a.clip.height == b.clip.height && sameNodes (a.children, b.children);
}

// A component of the tree whose contents wait to be repainted.
bool anyMarkedDirty (const std::vector<QWKRenderNode>& nodes)
{
    for (const auto& node : nodes)
        if ((node.scaffold != nullptr && node.scaffold->dirty.load()) || anyMarkedDirty (node.children)) return true;
    return false;
}

// A component moved without a repaint: it is repainted crisply a few frames
// after the last move, so those frames must come.
bool anyStillSettling (const std::vector<QWKRenderNode>& nodes)
{
    for (const auto& node : nodes)
        if ((node.scaffold != nullptr && node.scaffold->stillFrames > 0) || anyStillSettling (node.children))
            return true;
    return false;
}

} // namespace

QWKFrameRenderer::QWKFrameRenderer (Component& ownerIn, float paneTravelIn) : owner (ownerIn), paneTravel (paneTravelIn)
{}

QWKFrameRenderer::~QWKFrameRenderer()
{
    detachContext();
    if (notice != nullptr) owner.removeChildComponent (notice.get());
}

void QWKFrameRenderer::attachContext()
{
    OpenGLPixelFormat format (8, 8, 16, 0);
    format.multisamplingLevel = 4;
    constexpr bool multisampling = true;
    constexpr auto version = OpenGLContext::openGL3_2;
    context.setPixelFormat (format);
    context.setMultisamplingEnabled (multisampling);
    context.setComponentPaintingEnabled (false);
    context.setOpenGLVersionRequired (version);
    context.setContinuousRepainting (false);
    context.setRenderer (this);
    // The check and the attachment are one set-up, which the stop at exit
    // waits for (QWKRenderThreadStop.h): once it has looked, it finds this
    // renderer, or the process was ending here and nothing is attached. A
    // context attached after the stop had looked went on into exit()'s
    // destructors: JUCE's render thread, making its context, deadlocked
    // with GLX's teardown.
    const GraphicsSetUp setUp;
    if (! setUp || ! displayOffersOpenGL (format, multisampling, version) || processEnding())
    {
        // Failed before it began: the next tick covers the owner with the
        // notice, as after a failed version check, and nothing of OpenGL
        // reaches the display.
        glState.store (glFailed);
        return;
    }
    renderingStarts (*this);
    context.attachTo (owner);
}

void QWKFrameRenderer::detachContext()
{
    // Also when JUCE has detached the context itself (its component went
    // first).
    renderingEnds (*this);
    if (context.isAttached()) context.detach();
}

bool QWKFrameRenderer::handOverFrame (Component& root, float slideOffset,
                                      std::shared_ptr<const QWKFocusRing::Data> focusData)
{
    std::vector<QWKRenderNode> roots;
    collectRenderNodes (roots, &root);

    if (glState.load() == glFailed)
    {
        // Nothing will draw again through this context: JUCE paints the
        // owner from now on, covered by the notice.
        detachContext();
        if (notice == nullptr)
        {
            notice = std::make_unique<GLFailureNotice>();
            owner.addAndMakeVisible (*notice);
            notice->setBounds (owner.getLocalBounds());
        }
        notice->toFront (false);
        return false;
    }

    // Read before the tree goes out: a frame that ends after this read and
    // still wants another sets the flag again.
    const bool frameWanted = nextFrameWanted.exchange (false);
    auto wantedAt = frameWantedAtNs.load();
    // Cleared only when no frame has set a new time since the read.
    const bool waitOver = wantedAt != 0 && nowNs() >= wantedAt && frameWantedAtNs.compare_exchange_strong (wantedAt, 0);
    const bool changed = fullFrameRequested || frameWanted || waitOver
                         || ! sameAsLastHandOver (roots, slideOffset, focusData) || anyMarkedDirty (roots)
                         || layersNeedRebuild.load() || frameInputsPending();
    changeWaiting = changeWaiting || changed;
    fullFrameRequested = false;
    lastRoots = roots;
    lastSlideOffset = slideOffset;
    lastFocusData = focusData;

    {
        auto tree = renderTrees.write();
        tree->slideOffset = slideOffset;
        tree->roots = std::move (roots);
        tree->focusData = std::move (focusData);
    }
    treePublished.store (true, std::memory_order_release);

    // A request while a frame runs is kept by JUCE for one more frame after
    // it, which then takes this tree.
    if (changeWaiting && nowNs() - lastFrameStart.load() >= minFrameSpacingNs)
    {
        changeWaiting = false;
        requestFrame();
    }
    return true;
}

bool QWKFrameRenderer::sameAsLastHandOver (const std::vector<QWKRenderNode>& roots, float slideOffset,
                                           const std::shared_ptr<const QWKFocusRing::Data>& focusData) const
{
    return slideOffset == lastSlideOffset && focusData == lastFocusData && sameNodes (roots, lastRoots);
}

void QWKFrameRenderer::paintGLFailureNotice (Graphics& g, Rectangle<int> area)
{
    g.fillAll (Colour (0xff202124));
    const auto box = area.withSizeKeepingCentre (std::min (area.getWidth() - 16, 420), 72);
    g.setColour (Colour (0xff3c3f44));
    g.fillRoundedRectangle (box.toFloat(), 6.0f);
    g.setColour (Colour (0xffe8eaed));
    g.setFont (15.0f);
    g.drawFittedText ("The interface cannot be drawn: it needs OpenGL 3.2,\n"
                      "which this computer's graphics driver does not provide.",
                      box.reduced (12, 8), Justification::centred, 3);
}

const char* QWKFrameRenderer::glVersionText() { return reinterpret_cast<const char*> (glGetString (GL_VERSION)); }

void QWKFrameRenderer::newOpenGLContextCreated()
{
    keepBrokenPipesFromTheHost();
    renderThreadStarts();
    stayIfProcessEnding();
    releaseGLResources();
    sketchContextCreated();
    loadGLExtensionFunctions (context);
    renderer = std::make_unique<QWKGPURenderer>();
    renderer->interfaceScale = interfaceScale.load();
    layersNeedRebuild.store (true);
}

void QWKFrameRenderer::openGLContextClosing() { releaseGLResources(); }

void QWKFrameRenderer::releaseGLResources()
{
    normalLayerImage = {};
    advancedLayerImage = {};
    sketchImage = {};
    releaseMultisampleFramebuffer (msaaTarget);
    sketchReleaseGraphics();
    if (renderer) renderer->releaseAll();
}

bool QWKFrameRenderer::rebuildLayers (int w, int h, float renderScale, float pixelScale)
{
    lastViewportSize = { w, h };
    lastRenderScale = renderScale;

    const int wide = static_cast<int> (std::ceil (pixelScale * 2.0f * (paneTravel + 4.0f))) + w;
    makeClearedGLImage (normalLayerImage, w, h);
    makeClearedGLImage (advancedLayerImage, wide, h);
    makeClearedGLImage (sketchImage, wide, h);
    createMultisampleFramebuffer (msaaTarget, context, wide, h);

    for (auto* image : { &normalLayerImage, &advancedLayerImage, &sketchImage })
        if (! image->isValid() || image->createLowLevelContext() == nullptr) return false;

    if (auto* layer = backgroundLayer (false)) renderComponentToImage (*layer, normalLayerImage, pixelScale);
    if (auto* layer = backgroundLayer (true)) renderComponentToImage (*layer, advancedLayerImage, pixelScale);

    sketchFullRedraw();
    if (renderer)
    {
        renderer->quad->viewportWidth = w;
        renderer->quad->viewportHeight = h;
    }
    return true;
}

void QWKFrameRenderer::compositeSketchViews (int w, int h, bool drawSketch)
{
    auto* advanced = frameBufferOf (advancedLayerImage);
    if (advanced != nullptr && advanced->getTextureID() != 0 && msaaTarget.exists())
    {
        glViewport (0, 0, advancedLayerImage.getWidth(), advancedLayerImage.getHeight());
        glBindFramebuffer (GL_FRAMEBUFFER, msaaTarget.framebufferId);
        glClear (GL_COLOR_BUFFER_BIT);
        glBindTexture (GL_TEXTURE_2D, advanced->getTextureID());
        const auto area = advancedLayerImage.getBounds();
        context.copyTexture (area, area, area.getWidth(), area.getHeight(), false);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, w, h);
    }

    if (drawSketch) sketchRenderFrame();

    if (msaaTarget.exists())
    {
        glBindFramebuffer (GL_FRAMEBUFFER, msaaTarget.framebufferId);
        glViewport (0, 0, msaaTarget.width, msaaTarget.height);
        if (drawSketch) sketchComposite();

        auto* sketch = frameBufferOf (sketchImage);
        if (sketch != nullptr && context.blitFramebuffer != nullptr)
        {
            glBindFramebuffer (GL_READ_FRAMEBUFFER, msaaTarget.framebufferId);
            glBindFramebuffer (GL_DRAW_FRAMEBUFFER, sketch->getFrameBufferID());
            context.blitFramebuffer (0, 0, msaaTarget.width, msaaTarget.height, 0, 0, msaaTarget.width,
                                     msaaTarget.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, w, h);
    }
}

void QWKFrameRenderer::renderOpenGL()
{
    stayIfProcessEnding();
    frameInProgress.store (true);
    const struct Ended
    {
        std::atomic<bool>& flag;
        ~Ended()
        {
            flag.store (false);
            frameEnds();
        }
    } ended { frameInProgress };
    const auto start = nowNs();
    lastFrameStart.store (start);
    const bool wasRunning = glState.load() == glRunning;
    frameStarting();

    if (! wasRunning)
    {
        if (OpenGLContext::getCurrentContext() != &context || ! context.areShadersAvailable()
            || ! isGLVersionAtLeast3_2 (glVersionText()))
        {
            glState.store (glFailed);
            return;
        }
    }
    if (! renderer) return; // only before the context announced itself

    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const int w = viewport[2], h = viewport[3];
    context.interfaceScale = interfaceScale.load();
    context.hostScale = hostScale.load();
    const auto displayScale = static_cast<float> (context.getRenderingScale());
    const float renderScale = displayScale * context.hostScale;
    renderer->renderScale = renderScale;
    renderer->interfaceScale = context.interfaceScale;
    const float pixelScale = context.interfaceScale * renderScale;

    QWKRenderTarget window (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h));
    renderer->pushRenderTarget (&window);
    glEnable (GL_MULTISAMPLE);
    glClearColor (0.2f, 0.2f, 0.2f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // Background layers: painted through JUCE only when they changed, the
    // window size or the scale changed, and never while the host resizes.
    if (frameBufferOf (normalLayerImage) == nullptr) layersNeedRebuild.store (true);
    if (! resizing.load())
    {
        const bool requested = layersNeedRebuild.exchange (false);
        if (requested || w != lastViewportSize.width || h != lastViewportSize.height || renderScale != lastRenderScale)
        {
            const bool built = rebuildLayers (w, h, renderScale, pixelScale);
            // Painting the layers through JUCE binds the images' framebuffers
            // and viewports: the window's are put back.
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
            glViewport (0, 0, w, h);
            if (! built)
            {
                glState.store (glFailed);
                renderer->popRenderTarget();
                return;
            }
        }
    }

    if (! treePublished.load (std::memory_order_acquire))
    {
        renderer->popRenderTarget(); // only the clear colour this frame
        return;
    }
    const QWKRenderTree& tree = renderTrees.read();
    sketchSlideOffset (tree.slideOffset);
    const bool drawSketch = wasRunning && sketchViewsShown();

    compositeSketchViews (w, h, drawSketch);

    if (auto* sketch = frameBufferOf (sketchImage))
    {
        glBindTexture (GL_TEXTURE_2D, sketch->getTextureID());
        const auto area = sketchImage.getBounds();
        const float pixelsPerUnit = displayScale * context.hostScale * context.interfaceScale;
        const float offsetX = pixelsPerUnit * tree.slideOffset / static_cast<float> (sketchImage.getWidth());
        const int split = jlimit (0, area.getWidth(), roundToInt (pixelsPerUnit * slidingAreaLeft()));
        if (split > 0)
            context.copyTextureOffset (area.withWidth (split), area, lastViewportSize.width, lastViewportSize.height,
                                       0.0f, 0.0f);
        context.copyTextureOffset (area.withTrimmedLeft (split), area, lastViewportSize.width, lastViewportSize.height,
                                   offsetX, 0.0f);
    }
    if (auto* normal = frameBufferOf (normalLayerImage))
    {
        glBindTexture (GL_TEXTURE_2D, normal->getTextureID());
        const auto area = normalLayerImage.getBounds();
        context.copyTexture (area, area, w, h, false);
    }
    if (drawSketch) sketchFinishFrame();

    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    if (focusRingOverlay != nullptr) focusRingOverlay->syncFromFrame (tree.focusData);

    // Component textures hold premultiplied colour.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const auto roots = tree.roots;
    for (const auto& node : roots)
        if (node.scaffold) QWKSkiaComponent::Scaffold::updateFromNode (*node.scaffold, node);
    for (const auto& node : roots)
        if (node.scaffold) paintScaffoldTree (*node.scaffold, renderer.get());
    for (const auto& node : roots)
        if (node.scaffold) compositeScaffoldTree (*node.scaffold, renderer.get());
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    renderer->popRenderTarget();
    glState.store (glRunning);
    // The live views are first drawn by the frame after the first one.
    if (! wasRunning || anyStillSettling (roots) || (drawSketch && sketchWantsFrame()))
        nextFrameWanted.store (true);
    else if (drawSketch && sketchWaitsForFullFrame())
        frameWantedAtNs.store (start + fullFrameWaitNs);
    framesComposited.fetch_add (1);
    frameFinished (start, nowNs());
}

} // namespace juce
