#pragma once

// The editor's tooltip window: JUCE's, shown after 700 ms, whose border
// never catches a click. A tooltip can appear right where the pointer is
// about to press; within 12 pixels of its edges the click goes through to
// the control below instead of landing on the tooltip.

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

class QWKTooltipWindow : public TooltipWindow
{
public:
    static constexpr int delayMs = 700;
    static constexpr int border = 12;

    QWKTooltipWindow() : TooltipWindow (nullptr, delayMs) {}

    // False within the border (x or y at most 11, or at least
    // max(size - 12, 12)); inside it, JUCE's rule.
    bool hitTest (int x, int y) override;
};

} // namespace juce
