#pragma once

// A row of text buttons (a form's Cancel / Save pair). Clicks on the row
// itself go through to its buttons only.

#include "gui/controls/QWKTextButton.h"
#include "gui/framework/QWKComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{

class QWKTextButtonRow : public QWKMetaComponent
{
public:
    // Appends the button at (i x (buttonWidth + spacing), margin), sized
    // buttonWidth x buttonHeight, as a polled child.
    void addButton (std::shared_ptr<QWKTextButton> button);
    // The row's size for its buttons: two make 166 x 40.
    Rectangle<int> preferredBounds() const;

    std::vector<std::shared_ptr<QWKTextButton>> buttons;
    std::int32_t buttonWidth = 80;
    std::int32_t buttonHeight = 24;
    std::int32_t spacing = 6;
    std::int32_t margin = 8;
};

} // namespace juce
