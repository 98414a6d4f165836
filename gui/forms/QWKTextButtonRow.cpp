/*
 * Places buttons from left to right and works out the size that the row needs for them.
 */
#include "gui/forms/QWKTextButtonRow.h"

namespace juce
{

void QWKTextButtonRow::addButton (std::shared_ptr<QWKTextButton> button)
{
    if (button == nullptr) return;
    const int i = (int) buttons.size();
    // With the default sizes the buttons start at 0, 86 and 172.
    button->setBounds (i * (buttonWidth + spacing), margin, buttonWidth, buttonHeight);
    buttons.push_back (button);
    components.push_back (button);
    addAndMakeVisible (*button);
}

Rectangle<int> QWKTextButtonRow::preferredBounds() const
{
    const int n = (int) buttons.size();
    return { 0, 0, n > 0 ? n * buttonWidth + (n - 1) * spacing : 0, 2 * margin + buttonHeight };
}

} // namespace juce
