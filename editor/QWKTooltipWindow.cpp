#include "editor/QWKTooltipWindow.h"

#include <algorithm>

namespace juce
{

bool QWKTooltipWindow::hitTest (int x, int y)
{
    const int right = std::max (getWidth() - border, border);
    const int bottom = std::max (getHeight() - border, border);
    if (x < border || y < border || x >= right || y >= bottom) return false;
    return TooltipWindow::hitTest (x, y);
}

} // namespace juce
