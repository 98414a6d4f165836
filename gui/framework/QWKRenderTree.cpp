/*
 * Turns a tree of JUCE components into render nodes, then brings each node's Scaffold up to date
 * and draws it with OpenGL. Geometry flows one way: makeRenderNode fills a node, updateFromNode
 * copies it into the Scaffold, prepareTexture compares it with the values last painted and
 * repaints, moves or keeps the texture, and compositeScaffoldTree draws the result. The passes
 * depend on that order, because later ones read what earlier ones stored. They share
 * needsComposite: updating and preparing raise it, and compositing clears it once the change is
 * drawn.
 */
#include "gui/framework/QWKRenderTree.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <cmath>

namespace juce
{

using namespace gl;

namespace
{

using Scaffold = QWKSkiaComponent::Scaffold;

bool sameRect (const Scaffold::FloatRect& a, const Scaffold::OptionalRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Intersects r with c's own bounds. An r of (-10, 0, 50, 20) on a 30 x 20 component gives (0, 0,
// 30, 20), as the right edge 40 is cut to 30. Rectangles that don't meet give an empty result,
// which the caller drops.
Rectangle<float> visiblePart (Rectangle<float> r, const Component& c)
{
    const float x0 = std::max (r.getX(), 0.0f);
    const float y0 = std::max (r.getY(), 0.0f);
    const float x1 = std::min (r.getRight(), static_cast<float> (c.getWidth()));
    const float y1 = std::min (r.getBottom(), static_cast<float> (c.getHeight()));
    if (x1 - x0 < 0.0f || y1 - y0 < 0.0f) return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

// A render target follows its component: its origin moves with its colour
// texture, so what is drawn into it keeps its place inside it.
void placeTarget (QWKRenderTarget* target, float x, float y)
{
    if (target == nullptr) return;
    target->position = { x, y };
    if (target->colourTexture) target->colourTexture->position = { x, y };
}

} // namespace

void collectRenderNodes (std::vector<QWKRenderNode>& out, Component* parent, std::optional<Rectangle<float>> area)
{
    if (parent == nullptr) return;
    const Rectangle<float> a = (area && ! area->isEmpty()) ? *area : parent->getLocalBounds().toFloat();

    for (auto* c : parent->getChildren())
    {
        const auto v = visiblePart (c->getLocalArea (parent, a), *c);
        // A hidden or fully clipped component is dropped with everything inside it. The size test
        // also keeps an empty area out of the recursion, where it would be taken to mean the whole
        // parent.
        if (! c->isVisible() || v.getWidth() <= 0.0f || v.getHeight() <= 0.0f) continue;

        if (auto* skia = dynamic_cast<QWKSkiaComponent*> (c))
            out.push_back (makeRenderNode (skia, v));
        else
            collectRenderNodes (out, c, v);
    }
}

QWKRenderNode makeRenderNode (QWKSkiaComponent* c, Rectangle<float> visibleArea)
{
    QWKRenderNode node;
    collectRenderNodes (node.children, c, visibleArea);

    Component* reference = nullptr;
    float scale = 1.0f;
    // The reference is fixed at the nearest editor, but the scale keeps collecting up to the top.
    // An ancestor scaled by 1.5 on both axes has determinant 2.25 and adds the factor 1.5, so a
    // corner at 150 becomes 100.
    for (auto* p = c->getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        if (reference == nullptr && dynamic_cast<AudioProcessorEditor*> (p) != nullptr) reference = p;
        if (p->isTransformed()) scale *= std::sqrt (std::abs (p->getTransform().getDeterminant()));
    }
    if (reference == nullptr) reference = c->getTopLevelComponent();
    const auto corner = reference->getLocalPoint (c, Point<float> {}) / scale;
    node.position = { corner.x, corner.y };

    const auto* focused = Component::getCurrentlyFocusedComponent();
    node.focusState = focused == c ? 1 : (focused != nullptr && c->isParentOf (focused) ? 2 : 0);

    node.alpha = c->getAlpha();
    node.visible = c->isVisible();
    node.bounds = { c->getX(), c->getY(), c->getWidth(), c->getHeight() };
    node.clip = { visibleArea.getX(), visibleArea.getY(), visibleArea.getWidth(), visibleArea.getHeight() };
    node.scaffold = c->scaffold;
    return node;
}

void Scaffold::updateFromNode (Scaffold& s, const QWKRenderNode& node)
{
    // Children are compared by Scaffold identity and order, so this has to happen before
    // s.children is overwritten below. Moves, fades and resizes are left to prepareTexture, which
    // keeps the last values.
    bool childrenChanged = node.children.size() != s.children.size();
    for (std::size_t i = 0; ! childrenChanged && i < node.children.size(); ++i)
        childrenChanged = node.children[i].scaffold != s.children[i].scaffold;
    if (childrenChanged) s.needsComposite = true;

    s.alpha = node.alpha;
    s.visible = node.visible;
    s.focusState = node.focusState;
    s.bounds = node.bounds;
    s.position = node.position;
    s.clip = node.clip;
    s.children = node.children;

    for (const auto& child : s.children)
        if (child.scaffold) updateFromNode (*child.scaffold, child);
}

void paintScaffoldTree (Scaffold& s, QWKGPURenderer* renderer)
{
    if (renderer == nullptr) return;
    Scaffold::prepareTexture (s, *renderer);
    for (const auto& child : s.children)
        if (child.scaffold) paintScaffoldTree (*child.scaffold, renderer);
}

void Scaffold::prepareTexture (Scaffold& s, QWKGPURenderer& renderer)
{
    auto texture = s.texture.lock();
    auto target = s.renderTarget.lock();
    const float scale = renderer.renderScale * renderer.interfaceScale;
    const auto bw = s.bounds.width, bh = s.bounds.height;

    bool textureIsNew = false;
    if (texture == nullptr || bw != s.lastSize.width || bh != s.lastSize.height || scale != s.lastScale)
    {
        s.needsComposite = true;
        s.lastSize = { bw, bh };
        s.lastScale = scale;
        // Raised here so that takeDirty below finds it in the same call and fills the new pixels.
        // At zero size it stays set until there is something to paint on.
        s.markDirty();

        if (bw <= 0 || bh <= 0)
        {
            s.surface.reset();
            if (texture) texture->requestRelease();
            s.texture.reset();
            // The renderer owns the target: it must be told to let go too,
            // or it would stay in its resource list until the context goes.
            if (target) target->requestRelease();
            s.renderTarget.reset();
            return;
        }

        // One spare texel on each axis for the sub-pixel shift baked into
        // the pixels.
        const int tw = static_cast<int> (std::ceil (static_cast<float> (bw) * scale + 1.0f));
        // Rounding up comes after the spare texel is added: 33 units at scale 1.5 are 49.5 pixels,
        // 50.5 with the spare, so 51 texels.
        const int th = static_cast<int> (std::ceil (static_cast<float> (bh) * scale + 1.0f));
        auto made = std::make_shared<QWKTexture> (tw, th);
        // This list holds the owning reference; without it the texture would die at the end of the
        // call, as the Scaffold's pointer is weak.
        renderer.resources.push_back (made);
        if (texture) texture->requestRelease();
        texture = made;
        s.texture = made;
        textureIsNew = true;

        if (target)
        {
            target->width = static_cast<float> (tw);
            target->height = static_cast<float> (th);
            target->resize();
        }

        // The old surface draws into the pixel array, so it goes before that memory is
        // reallocated.
        s.surface.reset();
        const auto bytes = static_cast<unsigned int> (tw) * static_cast<unsigned int> (th) * 4u;
        s.pixels.allocateArray (bytes);
        if (s.pixels.data() == nullptr) throw std::bad_alloc();
        s.surface = gfx::Surface::makeRasterDirect (gfx::ImageInfo::makeNative (tw, th), s.pixels.data(),
                                                    static_cast<std::size_t> (tw) * 4u);
    }

    if (s.alpha != s.lastAlpha || textureIsNew)
    {
        s.needsComposite = true;
        s.lastAlpha = s.alpha;
    }
    if (s.alpha < 1.0f && target == nullptr)
    {
        target = QWKRenderTarget::withOwnFramebuffer (texture->position.x, texture->position.y, texture->width,
                                                      texture->height);
        s.renderTarget = target;
        target->resize();
        renderer.resources.push_back (target);
    }
    else if (s.alpha >= 1.0f && target != nullptr)
    {
        target->requestRelease();
        s.renderTarget.reset();
        target.reset();
    }

    auto* canvas = s.surface ? s.surface->canvas() : nullptr;
    if (canvas != nullptr)
    {
        // The flag is taken before painting, so a markDirty that arrives while the painter runs
        // stays set and is served next frame.
        bool repaint = s.takeDirty();
        if (! s.paintedClip.valid || ! sameRect (s.clip, s.paintedClip))
        {
            s.paintedClip = { s.clip.x, s.clip.y, s.clip.width, s.clip.height, true };
            repaint = true;
        }

        const PaintContext context { *texture, target.get(), *canvas, textureIsNew };
        const float px = s.position.x * scale, py = s.position.y * scale;
        if (! s.pixelPosition.valid || s.pixelPosition.x != px || s.pixelPosition.y != py)
        {
            s.pixelPosition = { px, py, true };
            if (repaint)
            {
                paintAndUpload (s, context);
            }
            else
            {
                // Only moved: shift the texture (its linear filtering carries
                // the sub-pixel part) and repaint once it has stood still.
                s.needsComposite = true;
                // The pixels already contain the old fraction, so it is subtracted. Painted at
                // 15.25, the texture sits at 15 with 0.25 baked in; a move to 20.75 puts it at
                // 20.5 and the contents at 20.75.
                texture->position = { px - s.subPixelOffset.x, py - s.subPixelOffset.y };
                placeTarget (target.get(), texture->position.x, texture->position.y);
                s.stillFrames = 1;
            }
        }
        else if (repaint)
        {
            paintAndUpload (s, context);
        }
        else if (s.stillFrames > 0)
        {
            // A move sets the count to 1; two unmoved frames raise it to 3 and the third repaints,
            // which resets it to 0. Another move starts again at 1.
            if (s.stillFrames < 3)
                ++s.stillFrames;
            else
                paintAndUpload (s, context);
        }
    }

    if (target && target->colourTexture) target->colourTexture->alpha = s.lastAlpha;
}

void Scaffold::paintAndUpload (Scaffold& s, const PaintContext& context)
{
    s.needsComposite = true;
    const float fx = s.pixelPosition.x - std::trunc (s.pixelPosition.x);
    const float fy = s.pixelPosition.y - std::trunc (s.pixelPosition.y);

    bool setMatrix = context.setMatrix;
    if (! s.subPixelOffset.valid || s.subPixelOffset.x != fx || s.subPixelOffset.y != fy)
    {
        s.subPixelOffset = { fx, fy, true };
        setMatrix = true;
    }
    auto& canvas = context.canvas;
    // The canvas keeps its matrix between frames, so it is set only for a new surface, which a new
    // scale also brings, or a new fraction. The shift precedes the scale because it is in pixels,
    // not units.
    if (setMatrix)
    {
        canvas.resetMatrix();
        canvas.translate (fx, fy);
        canvas.scale (s.lastScale, s.lastScale);
    }
    s.stillFrames = 0;

    canvas.save();
    // Cleared before the clip is set, so pixels outside it become transparent too; save and
    // restore keep this clip from narrowing the next one.
    canvas.clear (gfx::Color (0));
    canvas.clipRect (gfx::Rect::fromXYWH (s.clip.x, s.clip.y, s.clip.width, s.clip.height), gfx::ClipOp::intersect,
                     true);
    // The returned reference keeps the painter alive through the call even if the message thread
    // replaces it meanwhile. Without a painter the texture is transparent.
    if (const auto painter = s.loadPainter()) painter->paint (&canvas);
    canvas.restore();
    canvas.flush();

    const float x = std::trunc (s.pixelPosition.x), y = std::trunc (s.pixelPosition.y);
    context.texture.upload (s.pixels.data(), x, y);
    placeTarget (context.renderTarget, x, y);
}

bool subtreeNeedsComposite (const Scaffold& s)
{
    if (s.needsComposite) return true;
    for (const auto& child : s.children)
        if (child.scaffold && subtreeNeedsComposite (*child.scaffold)) return true;
    return false;
}

void compositeScaffoldTree (Scaffold& s, QWKGPURenderer* renderer)
{
    if (renderer == nullptr) return;
    const auto texture = s.texture.lock();
    const auto compositeChildren = [&s, renderer] {
        for (const auto& child : s.children)
            if (child.scaffold) compositeScaffoldTree (*child.scaffold, renderer);
    };

    if (const auto target = s.renderTarget.lock())
    {
        if (subtreeNeedsComposite (s))
        {
            renderer->pushRenderTarget (target.get());
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            if (texture) renderer->quad->drawTexture (*texture);
            // Cleared for this Scaffold and, through the children, the whole subtree, so the next
            // frame can reuse the target's texture as it is.
            s.needsComposite = false;
            compositeChildren();
            renderer->popRenderTarget();
        }
        // Its alpha carries the component's: the subtree fades as one.
        if (target->colourTexture) renderer->quad->drawTexture (*target->colourTexture);
        // The children are in the target's texture already; going on would draw them a second
        // time.
        return;
    }

    if (texture) renderer->quad->drawTexture (*texture);
    s.needsComposite = false;
    compositeChildren();
}

// The scale acts on the drawing, not on the image size: a 200 x 100 component at scale 2 needs a
// 400 x 200 image to show whole. The component's alpha is honoured.
void renderComponentToImage (Component& component, Image& image, float scale)
{
    Graphics g (image);
    g.addTransform (AffineTransform::scale (scale));
    const Graphics::ScopedSaveState saved (g);
    component.paintEntireComponent (g, false);
}

} // namespace juce
