#pragma once

// A scrolling container: one content component shown through a clipping
// holder, with 8-unit scroll bars along the right and bottom edges.
//
// The content is a child of a plain holder component (the render tree clips
// Skia widgets inside plain components to them), so scrolling is nothing
// but moving the content inside the holder; the viewport listens to the
// content's moves and resizes and lays itself out again after each. The
// bars appear only where the owner allows them and the content is longer
// than the view.
//
// Typical use (a list that scrolls vertically only):
//
//     viewport.setScrollBarsShown (true, false);
//     viewport.setViewedComponent (list);   // std::shared_ptr<Component>
//     viewport.setBounds (...);
//     // a click on the list, in viewport coordinates, to list coordinates:
//     list->getLocalPoint (&viewport, p)
//
// Message thread only.

#include "core/utils/QWKSignals.h"
#include "gui/framework/QWKScrollBar.h"
#include "gui/framework/QWKSkiaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace juce
{

class QWKViewport : public QWKSkiaComponent, public QWKSignals::Trackable, public ComponentListener
{
public:
    static constexpr int barThickness = 8;

    QWKViewport();
    // Stops listening to the content, takes it out of the holder and
    // releases it before the holder and the bars go.
    ~QWKViewport() override;

    // Replaces the scrolled component (null: none). The viewport shares its
    // ownership and lays itself out at once.
    void setViewedComponent (std::shared_ptr<Component> content);
    const std::shared_ptr<Component>& getViewedComponent() const { return content; }

    // Which bars may appear (both at construction). Lays out again.
    void setScrollBarsShown (bool vertical, bool horizontal);

    // Scrolls so that the content's point (x, y) is at the view's top-left,
    // within the content's limits.
    void setViewPosition (int x, int y);

    // The part of the content shown at the last layout (content
    // coordinates): x, y = the scroll position.
    Rectangle<int> getViewArea() const
    {
        return { lastVisibleArea.x, lastVisibleArea.y, lastVisibleArea.width, lastVisibleArea.height };
    }

    // Places the bars and the holder, sizes the bars' ranges from the
    // content and keeps the content within its scroll limits.
    virtual void updateLayout();

    // The content position (in the holder) that shows the content's point
    // pos at the view's top-left, limited so that the content never leaves
    // a gap at either end; mapped through the inverse of the content's
    // transform when it has an invertible one; truncated to integers.
    Point<int> viewportPosToCompPos (Point<int> pos) const;

    // Scrolls by the wheel (224 units per unit of delta, at least 1);
    // with Control, Alt or Command held, or nothing to scroll, the event
    // goes to the parent.
    void mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel) override;
    void resized() override;
    void componentMovedOrResized (Component& component, bool wasMoved, bool wasResized) override;

    QWKScrollBar& getVerticalScrollBar() { return *verticalBar; }
    QWKScrollBar& getHorizontalScrollBar() { return *horizontalBar; }
    Component& getContentHolder() { return *contentHolder; }

    struct IntRect
    {
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        bool operator== (const IntRect&) const = default;
    };

    std::unique_ptr<QWKScrollBar> verticalBar;
    std::unique_ptr<QWKScrollBar> horizontalBar;
    std::unique_ptr<Component> contentHolder;
    std::shared_ptr<Component> content;
    IntRect lastVisibleArea;
    bool allowHorizontal = true;
    bool allowVertical = true;

private:
    // Connected to both bars' `scrolled`: moves the content to the bar's new
    // start (rounded) on that bar's axis.
    void scrollBarMoved (QWKScrollBar* bar, double newStart);
    void moveContentTo (Point<int> position);

    // Counts layouts, so that a layout interrupted by a nested one (a bar's
    // announcement moved the content) leaves the rest to the nested one
    // instead of finishing with stale positions.
    std::uint64_t layoutCount = 0;
};

} // namespace juce
