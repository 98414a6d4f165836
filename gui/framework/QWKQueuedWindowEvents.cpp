// JUCE's X11 declarations (its display connection and its dynamically
// loaded Xlib) come with its headers only on request, before any of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/framework/QWKQueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

// a tie to JUCE's internals: docs/developers.md
bool wakeForQueuedWindowEvents (const ComponentPeer* peer)
{
    if (peer == nullptr) return false;
    auto* display = XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr) return false;
    auto& x = *X11Symbols::getInstance();

    XWindowSystemUtilities::ScopedXLock lock;
    // Only what Xlib has already read: no reading, no round trip.
    if (x.xEventsQueued (display, QueuedAlready) == 0) return false;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) peer->getNativeHandle();
    wake.xclient.message_type = None; // no message JUCE acts on
    wake.xclient.format = 32;
    if (x.xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake) == 0) return false;
    x.xFlush (display);
    return true;
}

} // namespace juce
