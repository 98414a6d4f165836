/*
 * Checks component behaviour that needs no window or GL context: where clicks go, how enabling and
 * polling travel down a container, how a scaffold holds its painter and GL objects, and how a
 * Skia-drawn component paints into a JUCE image. Small subclasses stand in for the real parts and
 * record their calls in plain members, which the tests then read. Containers here are filled in
 * two steps, addAndMakeVisible for the JUCE parent link and components for the shared list. Dirty
 * flags are consumed by reading, so the order of the checks matters.
 */
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKGPUResources.h"
#include "gui/framework/QWKSkiaJuceComponent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace juce;

namespace
{

// A single click without a drag: p is both the current and the press position, and c is both the
// event's component and its originator.
MouseEvent clickAt (Component& c, Point<float> p)
{
    auto source = Desktop::getInstance().getMainMouseSource();
    return { source,
             p,
             ModifierKeys(),
             MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             Time::getCurrentTime(),
             p,
             Time::getCurrentTime(),
             1,
             false };
}

struct ClickCounter : public Component
{
    void mouseDown (const MouseEvent& e) override
    {
        ++clicks;
        lastPosition = e.position;
    }
    int clicks = 0;
    Point<float> lastPosition;
};

TEST (QWKComponentMouse, ClickGoesToTheParentOrIsDropped)
{
    QWKComponent orphan;
    EXPECT_NO_THROW (orphan.mouseDown (clickAt (orphan, { 3, 4 })));

    ClickCounter parent;
    QWKComponent child;
    parent.addAndMakeVisible (child);
    child.mouseDown (clickAt (child, { 3, 4 }));
    EXPECT_EQ (parent.clicks, 1);
    EXPECT_EQ (parent.lastPosition, (Point<float> (3, 4))); // passed on unchanged
}

struct SignalCounter : public QWKSignals::Trackable
{
    void fired() { ++count; }
    int count = 0;
};

TEST (QWKComponentEnablement, DisablingAContainerReachesEveryDescendantOnce)
{
    QWKMetaComponent outer;
    auto inner = std::make_shared<QWKMetaComponent>();
    auto leaf = std::make_shared<QWKComponent>();
    outer.addAndMakeVisible (*inner);
    inner->addAndMakeVisible (*leaf);
    // The list shares ownership of the child, while addAndMakeVisible only links it and does not
    // own it.
    outer.components.push_back (inner);
    inner->components.push_back (leaf);

    SignalCounter innerCount, leafCount;
    inner->enablementSignal.connect (&innerCount, &SignalCounter::fired);
    leaf->enablementSignal.connect (&leafCount, &SignalCounter::fired);

    outer.setEnabled (false);
    EXPECT_EQ (innerCount.count, 1);
    EXPECT_EQ (leafCount.count, 1);
    // Both start as true, so the false results below can only come from the call that overwrites
    // them.
    bool self = true, children = true;
    leaf->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    outer.setEnabled (true);
    // The counter is not reset: one signal from disabling plus one from enabling.
    EXPECT_EQ (leafCount.count, 2);
    leaf->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
}

// Logs the force flag of each poll and answers with a preset result, so a test sees both whether a
// child was asked and how.
struct PolledChild : public QWKComponent
{
    bool update (bool force) override
    {
        calls.push_back (force);
        return result;
    }
    std::vector<bool> calls;
    bool result = false;
};

TEST (QWKMetaComponentUpdate, HiddenContainerPollsOnlyWhenForcedAndChildrenNeverForced)
{
    QWKMetaComponent container; // never on screen: not showing
    auto a = std::make_shared<PolledChild>(), b = std::make_shared<PolledChild>();
    b->result = true;
    for (auto& c : { a, b })
    {
        container.addAndMakeVisible (*c);
        container.components.push_back (c);
    }
    ASSERT_FALSE (container.isShowing());

    EXPECT_FALSE (container.update (false));
    EXPECT_TRUE (a->calls.empty());

    // Forcing gets past the not-showing check, and b's true becomes the container's result
    // although a says false.
    EXPECT_TRUE (container.update (true));
    EXPECT_EQ (a->calls, std::vector<bool> { false });
    EXPECT_EQ (b->calls, std::vector<bool> { false });

    // Every child is polled even after one reported a change.
    a->result = true;
    // With the answers swapped, stopping at a's true would leave b at one call; two means one per
    // forced update.
    b->result = false;
    EXPECT_TRUE (container.update (true));
    EXPECT_EQ (b->calls.size(), 2u);
}

struct NamedPainter : public QWKSkiaComponent::PainterBase
{
    explicit NamedPainter (int n) : name (n) {}
    void paint (gfx::Canvas*) override {}
    int name;
};

TEST (QWKSkiaComponentScaffold, PainterSwapIsAtomicAndMarksDirty)
{
    QWKSkiaComponent c;
    EXPECT_TRUE (c.isOpaque());
    EXPECT_TRUE (c.scaffold->takeDirty()); // new components are painted first
    EXPECT_FALSE (c.scaffold->takeDirty());

    c.setPainter (std::make_shared<NamedPainter> (1));
    EXPECT_TRUE (c.scaffold->takeDirty());
    // This shared pointer keeps painter 1 alive after the swap below drops the scaffold's own
    // reference.
    const auto heldByAPaint = c.scaffold->loadPainter(); // the render thread's copy
    c.setPainter (std::make_shared<NamedPainter> (2));
    EXPECT_EQ (static_cast<NamedPainter&> (*heldByAPaint).name, 1); // still alive and whole
    EXPECT_EQ (static_cast<NamedPainter&> (*c.scaffold->loadPainter()).name, 2);

    // Clears the mark left by the second setPainter, so the next true must come from setVisible.
    c.scaffold->takeDirty();
    c.setVisible (true);
    EXPECT_TRUE (c.scaffold->takeDirty());
    c.setAlpha (0.5f);
    EXPECT_TRUE (c.scaffold->takeDirty());
}

struct FakeTexture : public QWKTexture
{
    // Built through the tag constructor, so the test needs no GL context; release only counts.
    FakeTexture() : QWKTexture (4, 4, WithoutGLObject {}) {}
    void release() override { ++released; }
    int released = 0;
};

TEST (QWKSkiaComponentScaffold, DestructionOnlyMarksGLObjectsForRelease)
{
    // The test keeps its own references, so both objects can still be inspected after the
    // component is gone.
    auto texture = std::make_shared<FakeTexture>();
    auto target = std::make_shared<QWKRenderTarget>();
    {
        QWKSkiaComponent c;
        c.scaffold->texture = texture;
        c.scaffold->renderTarget = target;
    }
    EXPECT_TRUE (texture->isReleaseRequested());
    EXPECT_TRUE (target->isReleaseRequested());
    EXPECT_EQ (texture->released, 0); // deleted later, on the render thread
}

struct RedSquare : public QWKSkiaJuceComponent
{
    void paintSkia (gfx::Canvas* canvas) override
    {
        ++paints;
        canvas->drawRect (gfx::Rect::fromLTRB (2, 2, 6, 6), gfx::Paint (0xFFFF0000));
    }
    int paints = 0;
};

TEST (QWKSkiaJuceComponentPaint, DrawsIntoTheJuceImageAndKeepsNoImageAtSizeZero)
{
    RedSquare c;
    c.setSize (10, 10);
    Image target (Image::ARGB, 40, 40, true);
    {
        Graphics g (target);
        // The 10 x 10 component therefore needs a 20 x 20 image, and the square from 2 to 6 covers
        // target pixels 4 to 12.
        g.addTransform (AffineTransform::scale (2.0f)); // a pixel scale of 2
        c.paint (g);
    }
    EXPECT_EQ (c.paints, 1);
    EXPECT_FLOAT_EQ (c.pixelScale(), 2.0f);
    EXPECT_EQ (c.currentImage().getWidth(), 20);
    EXPECT_EQ (target.getPixelAt (8, 8), Colours::red); // logical (4, 4)
    EXPECT_EQ (target.getPixelAt (2, 2).getAlpha(), 0); // logical (1, 1): cleared

    // With no width there is nothing to draw into: the old image is dropped and paintSkia is not
    // called, so paints stays at 1.
    c.setSize (0, 10);
    {
        Graphics g (target);
        c.paint (g);
    }
    EXPECT_TRUE (c.currentImage().isNull());
    EXPECT_FALSE (c.hasSurface());
    EXPECT_EQ (c.paints, 1);

    // A usable size brings the image back; this Graphics has no transform, so 8 units give 8
    // pixels.
    c.setSize (8, 8);
    {
        Graphics g (target);
        c.paint (g);
    }
    EXPECT_FALSE (c.currentImage().isNull());
    EXPECT_EQ (c.currentImage().getWidth(), 8);
    EXPECT_EQ (c.paints, 2);
}

} // namespace
