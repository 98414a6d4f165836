#pragma once

// The render tree: what the message thread hands the render thread once per
// tick, and the per-component steps with which the render thread paints and
// composites it.
//
// Message thread: collectRenderNodes walks the editor's JUCE components and
// makes one node per visible Skia component (geometry, alpha, focus, clip),
// with the Skia components found inside it as children. Skia components
// inside plain JUCE components become siblings at the level of the nearest
// Skia ancestor, clipped by every ancestor. The tree is published through an
// MRVDataMover; nodes hold the components' Scaffolds, never the components.
//
// Render thread, three passes over the roots per frame: updateFromNode
// copies each node into its Scaffold; paintScaffoldTree makes textures and
// repaints only what changed (dirty flag, clip, size or scale; a pure move
// shifts the texture and is repainted crisply on the third still frame);
// compositeScaffoldTree draws the textures, through an offscreen render
// target for a subtree whose alpha is below 1 (re-composited only when
// something in it changed).

#include "gui/framework/QWKFocusRing.h"
#include "gui/framework/QWKGPURenderer.h"
#include "gui/framework/QWKSkiaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace juce
{

// One published frame.
struct QWKRenderTree
{
    // The horizontal offset of the editor's sliding pane, logical units.
    float slideOffset = 0.0f;
    // The top-level Skia components in JUCE's child order (back to front).
    std::vector<QWKRenderNode> roots;
    // The record of the widget that has keyboard focus, or empty.
    std::shared_ptr<const QWKFocusRing::Data> focusData;
};

// Appends the visible Skia components below parent to out. area is in
// parent's coordinates (empty: parent's whole bounds). Message thread.
void collectRenderNodes (std::vector<QWKRenderNode>& out, Component* parent,
                         std::optional<Rectangle<float>> area = std::nullopt);

// The node of one Skia component whose visible part is visibleArea (its own
// coordinates). Its position is its top-left corner in the nearest
// AudioProcessorEditor ancestor (else the top-level component) divided by
// the product of every ancestor's transform scale (square root of the
// determinant), i.e. in the editor's unscaled units.
QWKRenderNode makeRenderNode (QWKSkiaComponent* component, Rectangle<float> visibleArea);

// prepareTexture for the Scaffold, then for its children, in order. Nothing
// without a renderer.
void paintScaffoldTree (QWKSkiaComponent::Scaffold& scaffold, QWKGPURenderer* renderer);

// Whether the Scaffold or any descendant needs compositing.
bool subtreeNeedsComposite (const QWKSkiaComponent::Scaffold& scaffold);

// Draws the Scaffold's texture and its children's into the bound target,
// through the Scaffold's render target when it has one. Nothing without a
// renderer. Blending must be (GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
void compositeScaffoldTree (QWKSkiaComponent::Scaffold& scaffold, QWKGPURenderer* renderer);

// Paints a JUCE component (without its effects) into an image at the scale.
void renderComponentToImage (Component& component, Image& image, float scale);

} // namespace juce
