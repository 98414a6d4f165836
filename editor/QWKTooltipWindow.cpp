/*
 * Keeps tooltips inside a chosen window and lets clicks near their edges pass through. Each move
 * or resize of the tooltip leads to followWindow, which converts the window and pointer to the
 * tooltip's coordinates and applies the corrected bounds.
 */
#include "editor/QWKTooltipWindow.h"

#include <algorithm>
#include <cmath>

namespace juce
{

bool QWKTooltipWindow::hitTest (int x, int y)
{
    // At width 100, x from 12 to 87 passes; at 24 or less, none does.
    const int right = std::max (getWidth() - border, border);
    const int bottom = std::max (getHeight() - border, border);
    if (x < border || y < border || x >= right || y >= bottom) return false;
    return TooltipWindow::hitTest (x, y);
}

void QWKTooltipWindow::keepInside (Component* windowIn) { window = windowIn; }

Rectangle<int> QWKTooltipWindow::placeInside (Rectangle<int> tip, Point<int> pointer, Rectangle<int> area)
{
    // With the area ending at 400, the pointer at 340 and a tip 100 wide at 350, x becomes 232.
    if (tip.getRight() > area.getRight()) tip.setX (pointer.x - tip.getWidth() - gap);
    if (tip.getBottom() > area.getBottom()) tip.setY (pointer.y - tip.getHeight() - gap);
    // The inner max keeps clamp's limits in order: a tip wider than the area starts at its left
    // edge.
    tip.setX (std::clamp (tip.getX(), area.getX(), std::max (area.getX(), area.getRight() - tip.getWidth())));
    tip.setY (std::clamp (tip.getY(), area.getY(), std::max (area.getY(), area.getBottom() - tip.getHeight())));
    return tip;
}

void QWKTooltipWindow::moved() { followWindow(); }

void QWKTooltipWindow::resized() { followWindow(); }

void QWKTooltipWindow::followWindow()
{
    if (placing || window == nullptr || ! window->isShowing() || getParentComponent() != nullptr) return;
    // The tooltip's own coordinates are the desktop's scaled by its scale
    // factor (the one of the component under the pointer, the editor's zoom
    // included); the window's screen bounds and the pointer are the
    // desktop's logical ones.
    const float toTip = Desktop::getInstance().getGlobalScaleFactor() / std::max (getDesktopScaleFactor(), 0.01f);
    const auto screen = window->getScreenBounds().toFloat() * toTip;
    // Rounded inwards, so 10.4 to 99.6 gives 11 to 99.
    const auto area = Rectangle<int>::leftTopRightBottom (
        (int) std::ceil (screen.getX()), (int) std::ceil (screen.getY()), (int) std::floor (screen.getRight()),
        (int) std::floor (screen.getBottom()));
    const auto pointer = (Desktop::getInstance().getMainMouseSource().getScreenPosition() * toTip).roundToInt();
    const auto placed = placeInside (getBounds(), pointer, area);
    if (placed == getBounds()) return;
    // setBounds calls moved and resized, which would re-enter here.
    const ScopedValueSetter<bool> guard (placing, true);
    setBounds (placed);
}

} // namespace juce
