#pragma once

// The editor's tooltip window: JUCE's, shown after 700 ms, whose border
// never catches a click. A tooltip can appear right where the pointer is
// about to press; within 12 pixels of its edges the click goes through to
// the control below instead of landing on the tooltip. A tooltip is read
// whole: it lies inside the window it belongs to (JUCE places it inside the
// display, which lets a button at the window's edge show its tooltip past
// that edge, cut off where the host's window ends).

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

class QWKTooltipWindow : public TooltipWindow
{
public:
    static constexpr int delayMs = 700;
    static constexpr int border = 12;
    static constexpr int gap = 8; // between the pointer and a tooltip flipped to its other side

    QWKTooltipWindow() : TooltipWindow (nullptr, delayMs) {}

    // False within the border (x or y at most 11, or at least
    // max(size - 12, 12)); inside it, JUCE's rule.
    bool hitTest (int x, int y) override;

    // The window every tooltip is kept inside from now on (none: the
    // display, as JUCE does).
    void keepInside (Component* window);

    // The tooltip's rectangle moved inside the area: one that passes the
    // area's right (bottom) edge goes to the pointer's other side, as the
    // look-and-feel flips it at the display's edges, and it then stays
    // within the area wherever it fits.
    static Rectangle<int> placeInside (Rectangle<int> tip, Point<int> pointer, Rectangle<int> area);

private:
    void moved() override;
    void resized() override;
    void followWindow();

    Component::SafePointer<Component> window;
    bool placing = false;
};

} // namespace juce
