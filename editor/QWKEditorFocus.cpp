/*
 * Both directions of traversal share one search, which walks a list of control indices and asks of
 * each candidate whether it can take the focus. Two kinds of number are in play: a control's
 * focusOrder is its position in that list, and the list turns a position back into a control
 * index. The editor and its controls are held by reference, so a traverser must not outlive the
 * editor that made it.
 */
#include "editor/QWKEditorFocus.h"
#include "editor/QWKEditorPlacement.h"

#include "params/ParameterRules.h"

namespace juce
{

using editorPlacement::onAdvancedPane;

std::vector<std::int32_t> QWKAudioProcessorEditor::controlOrder() const { return keyboardFocusOrder (table); }

std::unique_ptr<ComponentTraverser> QWKAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<QWKKeyboardFocusTraverser> (*this, controls, advancedPaneOpen);
}

QWKAudioProcessorEditor::QWKKeyboardFocusTraverser::QWKKeyboardFocusTraverser (
    QWKAudioProcessorEditor& editorIn, const std::vector<std::shared_ptr<QWKControl>>& controlsIn, bool paneOpen)
    : editor (editorIn), controls (controlsIn), advancedPaneOpen (paneOpen), order (editorIn.controlOrder())
{}

bool QWKAudioProcessorEditor::QWKKeyboardFocusTraverser::isFocusable (std::size_t orderPosition) const
{
    // The argument is a position in the order, not a control index; both lookups throw when out of
    // range.
    const auto& control = controls.at ((std::size_t) order.at (orderPosition));
    if (control == nullptr) return false;
    if (! advancedPaneOpen && onAdvancedPane (control->getDescriptor())) return false;
    // isEnabled covers every ancestor.
    return control->isEnabled() && control->isVisible() && control->isShowing() && control->getWantsKeyboardFocus()
           && ! control->getPainter()->getPending().coveredByModal;
}

Component* QWKAudioProcessorEditor::QWKKeyboardFocusTraverser::step (Component* current, int direction)
{
    const auto n = order.size();
    if (n == 0) return nullptr;
    auto* control = dynamic_cast<QWKControl*> (current);
    if (control == nullptr)
    {
        // From a component that is not one of the controls, such as the editor itself, only the
        // end of the order is tried.
        const std::size_t first = direction > 0 ? 0 : n - 1;
        return isFocusable (first) ? controls.at ((std::size_t) order[first]).get() : nullptr;
    }
    // The position of the current control; the row's order position must
    // name a parameter of this product.
    auto k = (std::size_t) controls.at (control->getParameterIndex())->getDescriptor().focusOrder;
    // One full cycle at most, ending on the current control itself.
    for (std::size_t tried = 0; tried < n; ++tried)
    {
        // Adding n before subtracting keeps the unsigned position from wrapping: with n = 5, going
        // back from 0 gives (0 + 5 - 1) % 5 = 4.
        k = direction > 0 ? (k + 1) % n : (k + n - 1) % n;
        if (isFocusable (k)) return controls.at ((std::size_t) order[k]).get();
    }
    return nullptr;
}

Component* QWKAudioProcessorEditor::QWKKeyboardFocusTraverser::getNextComponent (Component* current)
{
    return step (current, 1);
}

Component* QWKAudioProcessorEditor::QWKKeyboardFocusTraverser::getPreviousComponent (Component* current)
{
    return step (current, -1);
}

Component* QWKAudioProcessorEditor::QWKKeyboardFocusTraverser::getDefaultComponent (Component*)
{
    return editor.getWantsKeyboardFocus() && editor.isEnabled() ? &editor : nullptr;
}

} // namespace juce
