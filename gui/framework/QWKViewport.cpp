/*
 * Scrolls a content component by moving it inside a clipping holder. The wheel, the bars and
 * setViewPosition name a scroll position, which viewportPosToCompPos limits and turns into a
 * content position for moveContentTo. The move comes back through componentMovedOrResized to
 * updateLayout, which sizes the holder and bars, corrects the content's position and records
 * lastVisibleArea, where the next wheel or bar movement starts from. Layouts can therefore nest;
 * the chain ends when the content already stands where it should.
 */
#include "gui/framework/QWKViewport.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
int roundToPixel (double v) { return static_cast<int> (std::round (v)); }

// A wheel delta in units: at least 1 in magnitude when not 0, rounded.
int wheelUnits (float delta)
{
    const double v = (double) delta * 224.0;
    // Zero has to leave here, or the line below would lift it to 1. A delta of 0.001 gives 0.224
    // and so 1, -0.001 gives -1, and 0.25 gives 56.
    if (v == 0.0) return 0;
    return roundToPixel (std::copysign (std::max (std::abs (v), 1.0), v));
}
} // namespace

QWKViewport::QWKViewport()
    : verticalBar (std::make_unique<QWKScrollBar> (QWKScrollBar::vertical)),
      horizontalBar (std::make_unique<QWKScrollBar> (QWKScrollBar::horizontal)),
      contentHolder (std::make_unique<Component>())
{
    contentHolder->setInterceptsMouseClicks (false, true);
    addAndMakeVisible (*contentHolder);
    addChildComponent (*verticalBar);
    addChildComponent (*horizontalBar);
    verticalBar->scrolled.connect (this, &QWKViewport::scrollBarMoved);
    horizontalBar->scrolled.connect (this, &QWKViewport::scrollBarMoved);
}

QWKViewport::~QWKViewport()
{
    if (content != nullptr)
    {
        // The content is shared and may outlive the viewport, which would then still be called as
        // its listener.
        content->removeComponentListener (this);
        contentHolder->removeChildComponent (content.get());
        content.reset();
    }
    contentHolder.reset();
    verticalBar.reset();
    horizontalBar.reset();
}

void QWKViewport::setViewedComponent (std::shared_ptr<Component> newContent)
{
    if (newContent == content) return;
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        contentHolder->removeChildComponent (content.get());
    }
    content = std::move (newContent);
    if (content != nullptr)
    {
        contentHolder->addAndMakeVisible (*content);
        content->addComponentListener (this);
    }
    updateLayout();
}

void QWKViewport::setScrollBarsShown (bool vertical, bool horizontal)
{
    allowVertical = vertical;
    allowHorizontal = horizontal;
    updateLayout();
}

void QWKViewport::setViewPosition (int x, int y)
{
    if (content != nullptr) moveContentTo (viewportPosToCompPos ({ x, y }));
}

void QWKViewport::resized() { updateLayout(); }

void QWKViewport::componentMovedOrResized (Component&, bool, bool) { updateLayout(); }

void QWKViewport::moveContentTo (Point<int> position)
{
    // An unchanged position causes no move and so no further layout, which ends the cycle of
    // layout, move and layout.
    if (content != nullptr && content->getPosition() != position) content->setTopLeftPosition (position);
}

void QWKViewport::updateLayout()
{
    const std::uint64_t thisLayout = ++layoutCount;
    const int W = getWidth(), H = getHeight(), t = barThickness;

    const bool canShowAny = W > t && H > t;
    const bool canH = allowHorizontal && canShowAny;
    const bool canV = allowVertical && canShowAny;

    Rectangle<int> area (0, 0, W, H);
    bool hBar = false, vBar = false;
    if (content != nullptr)
    {
        const auto b = content->getBounds();
        if (b.getX() < 0 || b.getY() < 0 || b.getRight() > W || b.getBottom() > H)
        {
            hBar = canH && (b.getX() < 0 || b.getRight() > W);
            vBar = canV && (b.getY() < 0 || b.getBottom() > H);
            if (vBar) area.setWidth (W - t);
            if (hBar) area.setHeight (H - t);
            // One bar can make the other necessary. In a 100 by 100 view, content 95 by 150 at (0,
            // 0) first needs only the vertical bar; that leaves a width of 92, which the content's
            // right edge at 95 passes, so the horizontal bar appears too if allowed.
            if (b.getX() < 0 || b.getY() < 0 || b.getRight() > area.getWidth() || b.getBottom() > area.getHeight())
            {
                hBar = canH && (hBar || b.getRight() > area.getWidth());
                vBar = canV && (vBar || b.getBottom() > area.getHeight());
                if (vBar) area.setWidth (W - t);
                if (hBar) area.setHeight (H - t);
            }
        }
    }
    // Set before the position is worked out, since viewportPosToCompPos takes its limits from the
    // holder's size.
    contentHolder->setBounds (area);

    const Rectangle<int> c =
        content != nullptr ? contentHolder->getLocalArea (content.get(), content->getLocalBounds()) : Rectangle<int>();
    Point<int> origin (-c.getX(), -c.getY());

    horizontalBar->setBounds (0, area.getHeight(), area.getWidth(), t);
    horizontalBar->setTotalLength (std::max (c.getWidth(), 0));
    horizontalBar->setVisibleRange (origin.x, origin.x + area.getWidth());
    horizontalBar->singleStep = 16.0;
    // An axis whose bar is allowed but not needed goes back to its start: content at x = 10 that
    // fits gives an origin of -10, made 0 here.
    if (canH && ! hBar) origin.x = 0;

    verticalBar->setBounds (area.getWidth(), 0, t, area.getHeight());
    verticalBar->setTotalLength (std::max (c.getHeight(), 0));
    verticalBar->setVisibleRange (origin.y, origin.y + area.getHeight());
    verticalBar->singleStep = 16.0;
    if (canV && ! vBar) origin.y = 0;

    horizontalBar->setVisible (hBar);
    verticalBar->setVisible (vBar);

    // A bar's announcement may have moved the content, which laid
    // everything out again with the new position.
    if (layoutCount != thisLayout) return;

    // Content that shrank is pulled back here: 150 high at y = -50 in a view 100 high, then cut to
    // 120, its origin of 50 is limited to a position of -20.
    if (content != nullptr)
    {
        const auto p = viewportPosToCompPos (origin);
        if (content->getPosition() != p)
        {
            content->setTopLeftPosition (p); // lays out again through the listener
            return;
        }
    }

    const IntRect visible { origin.x, origin.y, std::min (c.getWidth() - origin.x, area.getWidth()),
                            std::min (c.getHeight() - origin.y, area.getHeight()) };
    if (! (visible == lastVisibleArea)) lastVisibleArea = visible;

    if (content != nullptr)
        moveContentTo (
            viewportPosToCompPos ({ roundToPixel (horizontalBar->visibleStart), roundToPixel (verticalBar->visibleStart) }));
}

Point<int> QWKViewport::viewportPosToCompPos (Point<int> pos) const
{
    const Rectangle<int> c =
        content != nullptr ? contentHolder->getLocalArea (content.get(), content->getLocalBounds()) : Rectangle<int>();
    // With a holder 100 wide and content 300 wide, pos.x 50 gives -50, 250 stops at -200 and -10
    // gives 0; content narrower than the holder stays at 0.
    const int x = std::max (std::min (0, contentHolder->getWidth() - c.getWidth()), std::min (0, -pos.x));
    const int y = std::max (std::min (0, contentHolder->getHeight() - c.getHeight()), std::min (0, -pos.y));
    Point<float> p ((float) x, (float) y);
    if (content != nullptr && content->isTransformed())
    {
        const auto transform = content->getTransform();
        if (transform.getDeterminant() != 0.0f) p = p.transformedBy (transform.inverted());
    }
    return { (int) p.x, (int) p.y };
}

void QWKViewport::scrollBarMoved (QWKScrollBar* bar, double newStart)
{
    const int n = roundToPixel (newStart);
    if (bar == horizontalBar.get())
        moveContentTo (viewportPosToCompPos ({ n, lastVisibleArea.y }));
    else
        moveContentTo (viewportPosToCompPos ({ lastVisibleArea.x, n }));
}

void QWKViewport::mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel)
{
    // Control, Alt and Command all pass the wheel on, so no platform's
    // meaning of the bits matters here (on Linux and Windows JUCE's Command
    // bit is the Control bit).
    const bool passOn = e.mods.testFlags (ModifierKeys::ctrlAltCommandModifiers);
    const bool hVisible = horizontalBar->isVisible(), vVisible = verticalBar->isVisible();
    if (passOn || ! (hVisible || vVisible))
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }

    const int dx = wheelUnits (wheel.deltaX), dy = wheelUnits (wheel.deltaY);
    const Point<int> before (lastVisibleArea.x, lastVisibleArea.y);
    Point<int> pos = before;
    // A diagonal movement needs both bars. Otherwise the horizontal axis takes deltaX, or deltaY
    // when Shift is held or only the horizontal bar shows, and the vertical axis takes deltaY.
    // Positive deltas scroll towards the start: deltaY 0.25 at y = 100 leads to 44.
    if (dx != 0 && dy != 0 && hVisible && vVisible)
        pos -= Point<int> (dx, dy);
    else if (hVisible && (dx != 0 || e.mods.isShiftDown() || ! vVisible))
        pos.x -= dx != 0 ? dx : dy;
    else if (vVisible && dy != 0)
        pos.y -= dy;

    // The comparison comes before limiting, so a wheel movement at either end of the content is
    // used up here without effect, while one on an axis without a bar goes to the parent.
    if (pos != before)
        moveContentTo (viewportPosToCompPos (pos));
    else
        Component::mouseWheelMove (e, wheel);
}

} // namespace juce
