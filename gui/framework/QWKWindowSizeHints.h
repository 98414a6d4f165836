#pragma once

// The sizes a top-level window may take, told to the window manager.
//
// JUCE's X11 peer rewrites a window's size hints on every move or resize it
// makes, and keeps only the requested position and size in them: a window
// drawn with JUCE's own title bar so carries no limits, and a window
// manager's resize (a drag with the manager's modifier, a pager's request)
// gives it any size at all. Hints set here are what the manager then holds
// the window to; they must be set again after each move or resize of JUCE's.

namespace juce
{

class ComponentPeer;

// In the peer's logical pixels, for the whole window.
struct WindowSizeLimits
{
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // What the window adds to the content whose proportions are fixed (a
    // title bar, borders, bars): the aspect applies to the size less this.
    int baseWidth = 0, baseHeight = 0;
    // The content's narrowest and widest proportions, width : height.
    int minAspectX = 0, minAspectY = 0, maxAspectX = 0, maxAspectY = 0;

    bool operator== (const WindowSizeLimits& o) const
    {
        return minWidth == o.minWidth && minHeight == o.minHeight && maxWidth == o.maxWidth && maxHeight == o.maxHeight
               && baseWidth == o.baseWidth && baseHeight == o.baseHeight && minAspectX == o.minAspectX
               && minAspectY == o.minAspectY && maxAspectX == o.maxAspectX && maxAspectY == o.maxAspectY;
    }
    bool operator!= (const WindowSizeLimits& o) const { return ! operator== (o); }
};

// Message thread. Sets the peer's window size hints (WM_NORMAL_HINTS): the
// limits, scaled to physical pixels, with the window's present position and
// size as JUCE gives them. False without an X display, a peer or sensible
// limits (any of them not positive, a minimum above its maximum).
bool setWindowSizeLimits (const ComponentPeer* peer, const WindowSizeLimits& limits);

} // namespace juce
