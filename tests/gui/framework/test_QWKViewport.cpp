// The viewport: where the bars and the holder go, scroll limits, the wheel,
// page clicks through the bars, transformed content, ownership, and the
// scrolled content as the render tree collects it. Expected positions are
// worked out by hand (a 1000-high list in a 400-high view scrolls 0..600).

#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKRenderTree.h"
#include "gui/framework/QWKViewport.h"
#include "tests/gui/framework/ScrollTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace juce;
using namespace scroll_test;

namespace
{
// Records the wheel events the viewport passes on.
struct Parent : Component
{
    // Counts the event and stops there, so a test can tell a wheel the viewport used (the count
    // stays put) from one it handed up to its parent.
    void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};

// A viewport inside a recording parent, showing one plain content. The parent is declared before
// the viewport, so it is destroyed after it and the child never outlives the component it was
// added to.
struct ViewRig
{
    // The viewport gets its bounds last, when the allowed bars and the content are already set, so
    // the final size is laid out with everything known.
    ViewRig (int w, int h, int contentW, int contentH, bool vertical = true, bool horizontal = true)
    {
        parent.setBounds (0, 0, 600, 600);
        parent.setVisible (true);
        parent.addAndMakeVisible (viewport);
        viewport.setScrollBarsShown (vertical, horizontal);
        content->setSize (contentW, contentH);
        viewport.setViewedComponent (content);
        viewport.setBounds (0, 0, w, h);
    }
    void wheelBy (float dx, float dy, ModifierKeys mods = {})
    {
        // Calls the handler directly, with no event dispatch in between. Negative deltas scroll
        // towards the end of the content.
        viewport.mouseWheelMove (mouseAt (viewport, 10, 10, mods), wheel (dx, dy));
    }
    // The scroll offset as the viewport recorded it. It has the opposite sign to the content's
    // position: scrolled by 250, an untransformed content sits at y = -250. Tests check both, so a
    // record that drifts from the real position shows up.
    Point<int> scroll() const { return { viewport.lastVisibleArea.x, viewport.lastVisibleArea.y }; }

    Parent parent;
    QWKViewport viewport;
    std::shared_ptr<Component> content = std::make_shared<Component>();
};
} // namespace

TEST (Viewport, BarsAppearWhereAllowedAndNeededAndTheHolderMakesRoom)
{
    struct Row
    {
        // contentW and contentH are the content's size, allowV and allowH what may be shown, vBar
        // and hBar what must be visible in a 200 x 400 view.
        int contentW, contentH;
        bool allowV, allowH;
        bool vBar, hBar;
        Rectangle<int> holder;
        const char* what;
    };
    const Row rows[] = {
        { 192, 1000, true, false, true, false, { 0, 0, 192, 400 }, "a tall list, vertical only" },
        { 300, 1000, true, false, true, false, { 0, 0, 192, 400 }, "too wide, but no horizontal bar allowed" },
        { 1000, 1000, true, true, true, true, { 0, 0, 192, 392 }, "both ways" },
        { 100, 100, true, true, false, false, { 0, 0, 200, 400 }, "fits" },
        { 195,
          1000,
          true,
          true,
          true,
          true,
          { 0, 0, 192, 392 },
          "fits across until the vertical bar takes its 8 units" },
        { 1000, 1000, false, false, false, false, { 0, 0, 200, 400 }, "no bars allowed" },
    };
    for (const auto& r : rows)
    {
        ViewRig rig (200, 400, r.contentW, r.contentH, r.allowV, r.allowH);
        EXPECT_EQ (rig.viewport.getVerticalScrollBar().isVisible(), r.vBar) << r.what;
        EXPECT_EQ (rig.viewport.getHorizontalScrollBar().isVisible(), r.hBar) << r.what;
        EXPECT_EQ (rig.viewport.getContentHolder().getBounds(), r.holder) << r.what;
        // Bounds are checked for hidden bars too. They stay against the holder's edges: when the
        // content fits, the holder is the full 200 wide and the vertical bar lies at x = 200, just
        // outside the view.
        EXPECT_EQ (rig.viewport.getVerticalScrollBar().getBounds(),
                   Rectangle<int> (r.holder.getWidth(), 0, 8, r.holder.getHeight()))
            << r.what;
        EXPECT_EQ (rig.viewport.getHorizontalScrollBar().getBounds(),
                   Rectangle<int> (0, r.holder.getHeight(), r.holder.getWidth(), 8))
            << r.what;
    }

    // Too small for any bar (not above 8 units either way).
    ViewRig tiny (8, 400, 100, 1000);
    EXPECT_FALSE (tiny.viewport.getVerticalScrollBar().isVisible());
}

TEST (Viewport, ContentIsKeptWithinItsScrollLimits)
{
    // The content is exactly as wide as the holder (200 - 8 = 192), so there is no room to scroll
    // across and each x below must come out as 0.
    ViewRig rig (200, 400, 192, 1000, true, false);
    struct Row
    {
        Point<int> pos, want;
    };
    // Asked-for view position, then the content position it gives: negated and held to 0..600
    // down. 900 becomes -600, -50 becomes 0, and the 50 across is dropped.
    const Row rows[] = {
        { { 0, 0 }, { 0, 0 } },      { { 0, 250 }, { 0, -250 } }, { { 0, 600 }, { 0, -600 } },
        { { 0, 900 }, { 0, -600 } }, { { 0, -50 }, { 0, 0 } },    { { 50, 100 }, { 0, -100 } },
    };
    for (const auto& r : rows)
        EXPECT_EQ (rig.viewport.viewportPosToCompPos (r.pos), r.want) << r.pos.toString();

    // A content moved out of range by its owner is brought back.
    rig.content->setTopLeftPosition (-40, 300);
    // Both directions were out of range: -40 across where nothing scrolls, and 300 down, which
    // would leave a gap above the content.
    EXPECT_EQ (rig.content->getPosition(), Point<int> (0, 0));

    rig.viewport.setViewPosition (0, 600);
    EXPECT_EQ (rig.content->getPosition(), Point<int> (0, -600));
    EXPECT_EQ (rig.viewport.getViewArea(), Rectangle<int> (0, 600, 192, 400));
    EXPECT_DOUBLE_EQ (rig.viewport.getVerticalScrollBar().visibleStart, 600.0);

    // Shrinking the content while scrolled to its end keeps no gap below it.
    rig.content->setSize (192, 700);
    // The new end is 700 - 400 = 300, so the old offset of 600 is pulled back to it.
    EXPECT_EQ (rig.content->getPosition(), Point<int> (0, -300));
    EXPECT_EQ (rig.scroll(), Point<int> (0, 300));
    // ... and once it fits, the bar goes and the content returns to the top.
    rig.content->setSize (192, 300);
    EXPECT_EQ (rig.content->getPosition(), Point<int> (0, 0));
    EXPECT_FALSE (rig.viewport.getVerticalScrollBar().isVisible());
}

TEST (Viewport, WheelScrolls224UnitsPerDeltaAtLeastOne)
{
    ViewRig rig (200, 400, 192, 1000, true, false);
    rig.wheelBy (0.0f, -0.05f); // 11.2 -> 11
    EXPECT_EQ (rig.scroll(), Point<int> (0, 11));
    EXPECT_EQ (rig.content->getY(), -11);
    EXPECT_DOUBLE_EQ (rig.viewport.getVerticalScrollBar().visibleStart, 11.0);
    rig.wheelBy (0.0f, -0.001f); // 0.224: at least one unit
    EXPECT_EQ (rig.scroll(), Point<int> (0, 12));
    // Asks for 2240 units where only 588 are left.
    rig.wheelBy (0.0f, -10.0f);
    EXPECT_EQ (rig.scroll(), Point<int> (0, 600)) << "stops at the end";
    EXPECT_EQ (rig.parent.wheels, 0);

    rig.wheelBy (0.0f, -1.0f); // held at the end; the wheel is still the view's
    EXPECT_EQ (rig.scroll(), Point<int> (0, 600));
    EXPECT_EQ (rig.parent.wheels, 0);
    rig.wheelBy (0.0f, 1.0f, ModifierKeys (ModifierKeys::ctrlModifier));
    rig.wheelBy (0.0f, 1.0f, ModifierKeys (ModifierKeys::altModifier));
    EXPECT_EQ (rig.parent.wheels, 2) << "modified wheels belong to the parent";
    // An upward delta of 1 would have scrolled 224 units back, to 376, had the view used either of
    // these wheels.
    EXPECT_EQ (rig.scroll(), Point<int> (0, 600));

    ViewRig fits (200, 400, 100, 100);
    fits.wheelBy (0.0f, -1.0f);
    EXPECT_EQ (fits.parent.wheels, 1) << "no bar: nothing to scroll";
}

TEST (Viewport, WheelAcrossWithShiftOrWithBothDeltas)
{
    // Both bars show, so the holder is 192 x 192 and either direction scrolls 0..808.
    ViewRig rig (200, 200, 1000, 1000);
    ASSERT_TRUE (rig.viewport.getHorizontalScrollBar().isVisible());
    rig.wheelBy (0.0f, -0.05f, ModifierKeys (ModifierKeys::shiftModifier));
    EXPECT_EQ (rig.scroll(), Point<int> (11, 0)) << "Shift turns the vertical delta sideways";
    // Across 0.1 x 224 = 22.4 gives 22, on top of the 11 already scrolled; down 0.05 x 224 = 11.2
    // gives 11.
    rig.wheelBy (-0.1f, -0.05f);
    EXPECT_EQ (rig.scroll(), Point<int> (11 + 22, 11)) << "both deltas, both bars";

    // Only a horizontal bar: the vertical delta scrolls across.
    ViewRig wide (200, 200, 1000, 100, false, true);
    wide.wheelBy (0.0f, -0.05f);
    EXPECT_EQ (wide.scroll(), Point<int> (11, 0));
}

TEST (Viewport, PageClicksOnTheBarMoveExactlyOneView)
{
    ViewRig rig (200, 400, 192, 1000, true, false);
    auto& bar = rig.viewport.getVerticalScrollBar();
    ASSERT_EQ (bar.thumbLength, 160); // 400 x 400 / 1000
    // The thumb covers 0..160 here, so 300 is on the track beyond it and pages forward by the
    // view's 400.
    bar.mouseDown (mouseAt (bar, 4, 300));
    EXPECT_EQ (rig.content->getY(), -400);
    EXPECT_EQ (rig.scroll(), Point<int> (0, 400));
    // The thumb has moved to 160..320 (400 / 600 of the 240 free units), so the click must be
    // lower to miss it. A full page would reach 800 and is held at 600.
    bar.mouseDown (mouseAt (bar, 4, 399));
    EXPECT_EQ (rig.content->getY(), -600) << "stops at the end";
    bar.mouseDown (mouseAt (bar, 4, 0));
    EXPECT_EQ (rig.content->getY(), -200);
    bar.mouseDown (mouseAt (bar, 4, 0));
    EXPECT_EQ (rig.content->getY(), 0) << "stops at the start";

    // Dragging the thumb over its free track scrolls from start to end.
    bar.mouseDown (mouseAt (bar, 4, 10));
    bar.mouseDrag (mouseAt (bar, 4, 10 + 240));
    EXPECT_EQ (rig.content->getY(), -600);
}

TEST (Viewport, TransformedContentIsPlacedThroughTheInverseTransform)
{
    ViewRig rig (200, 400, 96, 500, true, false);
    rig.content->setTransform (AffineTransform::scale (2.0f)); // shown 192 x 1000
    EXPECT_TRUE (rig.viewport.getVerticalScrollBar().isVisible());
    // The bar's range is in view units, after the transform: 500 x 2, not the content's own 500.
    EXPECT_DOUBLE_EQ (rig.viewport.getVerticalScrollBar().totalEnd, 1000.0);
    EXPECT_EQ (rig.viewport.viewportPosToCompPos ({ 0, 250 }), Point<int> (0, -125));
    rig.viewport.setViewPosition (0, 250);
    // The content's position is scaled along with it, so -125 shows as -250 in the view, while the
    // recorded scroll below stays in view units.
    EXPECT_EQ (rig.content->getPosition(), Point<int> (0, -125));
    EXPECT_EQ (rig.scroll(), Point<int> (0, 250));
}

TEST (Viewport, SharesTheContentAndLetsItGo)
{
    auto first = std::make_shared<Component>();
    auto second = std::make_shared<Component>();
    {
        QWKViewport viewport;
        viewport.setViewedComponent (first);
        EXPECT_EQ (first->getParentComponent(), &viewport.getContentHolder());
        // One reference is the test's and one the viewport's; replacing the content must give the
        // latter up.
        EXPECT_EQ (first.use_count(), 2);
        viewport.setViewedComponent (second);
        EXPECT_EQ (first->getParentComponent(), nullptr);
        EXPECT_EQ (first.use_count(), 1);
        first->setTopLeftPosition (-50, -50); // no longer watched
        EXPECT_EQ (first->getPosition(), Point<int> (-50, -50));
    }
    // The viewport ended with the block above, which must both detach the content and drop its
    // reference.
    EXPECT_EQ (second->getParentComponent(), nullptr);
    EXPECT_EQ (second.use_count(), 1);
}

TEST (Viewport, RenderTreeClipsScrolledSkiaContentToTheView)
{
    Parent parent;
    parent.setBounds (0, 0, 600, 600);
    parent.setVisible (true);
    QWKViewport viewport;
    parent.addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (true, false);
    auto list = std::make_shared<QWKComponent>();
    list->setSize (192, 1000);
    viewport.setViewedComponent (list);
    viewport.setBounds (10, 20, 200, 400);
    viewport.setViewPosition (0, 250);

    std::vector<QWKRenderNode> roots;
    collectRenderNodes (roots, &parent);
    ASSERT_EQ (roots.size(), 1u);
    // The parent is a plain component without a node of its own, so the viewport becomes the root.
    EXPECT_EQ (roots[0].scaffold, viewport.scaffold);
    // The list (through the plain holder) and the visible bar, in child order.
    ASSERT_EQ (roots[0].children.size(), 2u);
    const auto& node = roots[0].children[0];
    EXPECT_EQ (node.scaffold, list->scaffold);
    // The clip is in the list's own coordinates: the part in view starts 250 down and is the
    // holder's size, 192 x 400.
    EXPECT_FLOAT_EQ (node.clip.y, 250.0f);
    EXPECT_FLOAT_EQ (node.clip.height, 400.0f);
    EXPECT_FLOAT_EQ (node.clip.width, 192.0f);
    // The viewport's own offset of 20 is included, so the position is measured from the outer
    // parent rather than from the viewport: 20 - 250 = -230.
    EXPECT_FLOAT_EQ (node.position.y, 20.0f - 250.0f);
    EXPECT_EQ (roots[0].children[1].scaffold, viewport.getVerticalScrollBar().scaffold);
}
