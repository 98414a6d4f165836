// Collecting the render tree on the message thread (no GL involved).

#include "gui/framework/QWKRenderTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;

namespace
{

const QWKRenderNode* findNode (const std::vector<QWKRenderNode>& nodes, const QWKSkiaComponent& c)
{
    for (const auto& n : nodes)
        if (n.scaffold == c.scaffold) return &n;
    return nullptr;
}

void expectRect (const QWKSkiaComponent::Scaffold::FloatRect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ (r.x, x);
    EXPECT_FLOAT_EQ (r.y, y);
    EXPECT_FLOAT_EQ (r.width, w);
    EXPECT_FLOAT_EQ (r.height, h);
}

} // namespace

// root (plain, 200 x 100)
//   plain P at (50, 20, 100, 60)
//     Skia A at (-10, 10, 40, 80): sticks out of P on the left and below
//       Skia C at (5, 5, 10, 10)
//       plain Q at (20, 40, 30, 30)
//         Skia E at (0, 0, 30, 30): cut by Q, A and P
//     Skia H (hidden)
//     Skia O at (200, 0, 10, 10): outside P
//   Skia B at (0, 0, 20, 20)
TEST (CollectRenderNodes, SkiaInsidePlainComponentsBecomeRootsClippedByEveryAncestor)
{
    Component root, p, q;
    QWKSkiaComponent a, b, c, e, h, o;
    root.setBounds (0, 0, 200, 100);
    root.addAndMakeVisible (p);
    p.setBounds (50, 20, 100, 60);
    p.addAndMakeVisible (a);
    a.setBounds (-10, 10, 40, 80);
    a.addAndMakeVisible (c);
    c.setBounds (5, 5, 10, 10);
    a.addAndMakeVisible (q);
    q.setBounds (20, 40, 30, 30);
    q.addAndMakeVisible (e);
    e.setBounds (0, 0, 30, 30);
    p.addChildComponent (h);
    h.setBounds (0, 0, 10, 10);
    p.addAndMakeVisible (o);
    o.setBounds (200, 0, 10, 10);
    root.addAndMakeVisible (b);
    b.setBounds (0, 0, 20, 20);

    std::vector<QWKRenderNode> roots;
    collectRenderNodes (roots, &root);

    // A (found through the plain P) and B are the roots, in child order.
    ASSERT_EQ (roots.size(), 2u);
    EXPECT_EQ (roots[0].scaffold, a.scaffold);
    EXPECT_EQ (roots[1].scaffold, b.scaffold);

    // P shows (0, 0, 100, 60) of itself; in A's coordinates that is
    // (10, -10, 100, 60), cut to A's own (0, 0, 40, 80).
    const auto& nodeA = roots[0];
    expectRect (nodeA.clip, 10, 0, 30, 50);
    EXPECT_FLOAT_EQ (nodeA.position.x, 40); // 50 - 10, no editor: the top level
    EXPECT_FLOAT_EQ (nodeA.position.y, 30); // 20 + 10
    EXPECT_EQ (nodeA.bounds.x, -10);
    EXPECT_EQ (nodeA.bounds.height, 80);

    // C is A's child; E, inside the plain Q, is A's child too. A's visible
    // part (10, 0, 30, 50) in Q's coordinates is (-10, -40, 30, 50), in E's
    // the same, cut to (0, 0, 20, 10).
    ASSERT_EQ (nodeA.children.size(), 2u);
    const auto* nodeC = findNode (nodeA.children, c);
    const auto* nodeE = findNode (nodeA.children, e);
    ASSERT_NE (nodeC, nullptr);
    ASSERT_NE (nodeE, nullptr);
    expectRect (nodeC->clip, 5, 0, 5, 10);
    expectRect (nodeE->clip, 0, 0, 20, 10);
    EXPECT_FLOAT_EQ (nodeE->position.x, 40 + 20);
    EXPECT_FLOAT_EQ (nodeE->position.y, 30 + 40);

    // Hidden and scrolled-out components get no node.
    EXPECT_EQ (findNode (roots, h), nullptr);
    EXPECT_EQ (findNode (roots, o), nullptr);
    expectRect (roots[1].clip, 0, 0, 20, 20);
}

struct BareEditor : public AudioProcessorEditor
{
    explicit BareEditor (AudioProcessor& p) : AudioProcessorEditor (p) {}
};

// window (top level)
//   editor at (30, 40), transform scale 1.5 (a host scale)
//     content at (0, 0), transform scale 2 (an interface scale)
//       Skia S at (10, 20)
// JUCE applies a transform after a component's position: S's corner is
// 2 x (10, 20) = (20, 40) in the editor and 1.5 x ((30, 40) + (20, 40)) =
// (75, 120) in the window. Every ancestor's transform scale divides it
// (2 x 1.5 = 3).
TEST (CollectRenderNodes, PositionIsInTheEditorDividedByTheAncestorsScales)
{
    struct Row
    {
        bool withEditor;
        float x, y;
    };
    for (const Row row : { Row { true, 20.0f / 3.0f, 40.0f / 3.0f }, Row { false, 75.0f / 3.0f, 120.0f / 3.0f } })
    {
        SCOPED_TRACE (row.withEditor ? "inside an editor" : "no editor");
        AudioProcessorGraph processor;
        BareEditor editor (processor);
        Component window, plainEditor, content;
        QWKSkiaComponent s;
        Component& middle = row.withEditor ? static_cast<Component&> (editor) : plainEditor;
        window.setBounds (0, 0, 400, 300);
        window.addAndMakeVisible (middle);
        middle.setBounds (30, 40, 200, 150);
        middle.setTransform (AffineTransform::scale (1.5f));
        middle.addAndMakeVisible (content);
        content.setBounds (0, 0, 100, 75);
        content.setTransform (AffineTransform::scale (2.0f));
        content.addAndMakeVisible (s);
        s.setBounds (10, 20, 20, 10);

        std::vector<QWKRenderNode> roots;
        collectRenderNodes (roots, &window);
        ASSERT_EQ (roots.size(), 1u);
        EXPECT_NEAR (roots[0].position.x, row.x, 1e-4);
        EXPECT_NEAR (roots[0].position.y, row.y, 1e-4);
    }
}

TEST (CollectRenderNodes, AlphaAndVisibilityComeFromTheComponent)
{
    Component root;
    root.setBounds (0, 0, 50, 50);
    QWKSkiaComponent c;
    root.addAndMakeVisible (c);
    c.setBounds (5, 5, 10, 10);

    for (const float alpha : { 1.0f, 0.5f, 0.2f })
    {
        c.setAlpha (alpha);
        std::vector<QWKRenderNode> roots;
        collectRenderNodes (roots, &root);
        ASSERT_EQ (roots.size(), 1u);
        // JUCE keeps a transparency byte: 255 - round(alpha * 255).
        const int transparency = 255 - static_cast<int> (std::lround (alpha * 255.0));
        EXPECT_FLOAT_EQ (roots[0].alpha, static_cast<float> (255 - transparency) / 255.0f);
        EXPECT_TRUE (roots[0].visible);
    }
}

// Keyboard focus needs a window on the (virtual) desktop.
TEST (CollectRenderNodes, FocusStateMarksTheFocusedComponentAndItsSkiaAncestors)
{
    Component window;
    window.setBounds (0, 0, 100, 100);
    QWKSkiaComponent outer, inner, other;
    window.addAndMakeVisible (outer);
    outer.setBounds (0, 0, 60, 60);
    outer.addAndMakeVisible (inner);
    inner.setBounds (10, 10, 20, 20);
    inner.setWantsKeyboardFocus (true);
    window.addAndMakeVisible (other);
    other.setBounds (70, 70, 20, 20);
    window.addToDesktop (0);
    window.setVisible (true);
    inner.grabKeyboardFocus();
    ASSERT_TRUE (inner.hasKeyboardFocus (false));

    std::vector<QWKRenderNode> roots;
    collectRenderNodes (roots, &window);
    ASSERT_EQ (roots.size(), 2u);
    EXPECT_EQ (roots[0].focusState, 2); // a descendant has it
    ASSERT_EQ (roots[0].children.size(), 1u);
    EXPECT_EQ (roots[0].children[0].focusState, 1);
    EXPECT_EQ (roots[1].focusState, 0);
    window.removeFromDesktop();
}
