// JUCE's X11 declarations (its display connection and its dynamically
// loaded Xlib) come with its headers only on request, before any of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/framework/QWKWindowSizeHints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace juce
{

namespace
{

bool sensible (const WindowSizeLimits& l)
{
    return l.minWidth > 0 && l.minHeight > 0 && l.minWidth <= l.maxWidth && l.minHeight <= l.maxHeight
           && l.baseWidth >= 0 && l.baseHeight >= 0 && l.minAspectX > 0 && l.minAspectY > 0 && l.maxAspectX > 0
           && l.maxAspectY > 0;
}

// Logical to physical pixels; a minimum rounds up and a maximum down, so
// that the physical range holds only sizes inside the logical one.
int physical (int logical, double scale, bool roundUp)
{
    const double p = (double) logical * scale;
    return (int) (roundUp ? std::ceil (p - 1.0e-9) : std::floor (p + 1.0e-9));
}

} // namespace

// a tie to JUCE's internals: docs/developers.md
bool setWindowSizeLimits (const ComponentPeer* peer, const WindowSizeLimits& limits)
{
    if (peer == nullptr || ! sensible (limits)) return false;
    auto* display = XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr) return false;
    auto& x = *X11Symbols::getInstance();
    const auto window = (::Window) peer->getNativeHandle();
    if (window == 0) return false;

    const double scale = peer->getPlatformScaleFactor();
    const auto bounds = Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());

    XWindowSystemUtilities::ScopedXLock lock;
    auto* hints = x.xAllocSizeHints();
    if (hints == nullptr) return false;
    // The position and size JUCE asked for stay in the hints beside the
    // limits: the property is replaced whole.
    hints->flags = USPosition | USSize | PMinSize | PMaxSize | PBaseSize | PAspect;
    hints->x = bounds.getX();
    hints->y = bounds.getY();
    hints->width = bounds.getWidth();
    hints->height = bounds.getHeight();
    hints->min_width = physical (limits.minWidth, scale, true);
    hints->min_height = physical (limits.minHeight, scale, true);
    hints->max_width = std::max (hints->min_width, physical (limits.maxWidth, scale, false));
    hints->max_height = std::max (hints->min_height, physical (limits.maxHeight, scale, false));
    hints->base_width = physical (limits.baseWidth, scale, false);
    hints->base_height = physical (limits.baseHeight, scale, false);
    hints->min_aspect.x = limits.minAspectX;
    hints->min_aspect.y = limits.minAspectY;
    hints->max_aspect.x = limits.maxAspectX;
    hints->max_aspect.y = limits.maxAspectY;
    x.xSetWMNormalHints (display, window, hints);
    x.xFree (hints);
    x.xFlush (display);
    return true;
}

} // namespace juce
