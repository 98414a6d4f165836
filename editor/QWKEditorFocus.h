#pragma once

// Keyboard traversal through the editor's controls in the product's control
// order, wrapping at the ends. Controls on the advanced pane are skipped
// while the pane was closed when the traversal began; hidden, disabled and
// modally covered controls are always skipped. The search gives up after
// one full cycle, so a window without any focusable control ends it
// instead of looping.

#include "editor/QWKAudioProcessorEditor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{

class QWKAudioProcessorEditor::QWKKeyboardFocusTraverser : public KeyboardFocusTraverser
{
public:
    // Copies the pane state and the order at creation: a traversal keeps
    // the state it began with.
    QWKKeyboardFocusTraverser (QWKAudioProcessorEditor& editor,
                               const std::vector<std::shared_ptr<QWKControl>>& controls, bool advancedPaneOpen);
    ~QWKKeyboardFocusTraverser() override {}

    // The editor when it takes keyboard focus, else nothing.
    Component* getDefaultComponent (Component* parentComponent) override;
    Component* getNextComponent (Component* current) override;
    Component* getPreviousComponent (Component* current) override;

    bool isFocusable (std::size_t orderPosition) const;

private:
    Component* step (Component* current, int direction);

    QWKAudioProcessorEditor& editor;
    const std::vector<std::shared_ptr<QWKControl>>& controls;
    const bool advancedPaneOpen;
    const std::vector<std::int32_t> order;
};

} // namespace juce
