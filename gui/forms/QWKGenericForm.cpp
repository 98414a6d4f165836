/*
 * Stacks a form's children by transforms and walks the keyboard focus through them. setComponents
 * takes the owner's list and makes its entries children; resized places them in two passes, first
 * relative to one another, then the whole stack within the form. The traverser holds its own copy
 * of the list, so one made before a later setComponents still walks the earlier components. Both
 * directions share step, which gathers the candidates anew at each call.
 */
#include "gui/forms/QWKGenericForm.h"

#include <algorithm>
#include <cmath>

namespace juce
{

namespace
{
// Depth-first, in child order: the component when it takes the focus
// itself, else its descendants that do.
void collectFocusable (Component* c, std::vector<Component*>& out)
{
    if (c == nullptr) return;
    if (c->getWantsKeyboardFocus())
    {
        // The walk stops here, so focusable children inside a component that takes the focus
        // itself are not separate tab stops.
        out.push_back (c);
        return;
    }
    for (auto* child : c->getChildren())
        collectFocusable (child, out);
}

bool canTakeFocus (const Component* c) { return c->getWantsKeyboardFocus() && c->isEnabled(); }

float roundAway (double v) { return (float) std::round (v); }
} // namespace

// ---- Focus traverser -------------------------------------------------------------------

QWKGenericForm::GenericFormFocusTraverser::GenericFormFocusTraverser (std::vector<std::shared_ptr<Component>> c)
    : formComponents (std::move (c))
{}

std::vector<Component*> QWKGenericForm::GenericFormFocusTraverser::candidates() const
{
    std::vector<Component*> out;
    for (const auto& c : formComponents)
        collectFocusable (c.get(), out);
    return out;
}

Component* QWKGenericForm::GenericFormFocusTraverser::step (Component* current, int direction)
{
    const auto list = candidates();
    const int n = (int) list.size();
    if (n == 0) return nullptr;
    const auto found = std::find (list.begin(), list.end(), current);
    // Outside the list: start just before the first (after the last).
    int index = found != list.end() ? (int) (found - list.begin()) : (direction > 0 ? -1 : n);
    // Each candidate at most once, so the search ends even when none
    // qualifies.
    for (int tried = 0; tried < n; ++tried)
    {
        // Adding n before the second remainder keeps the index in range, since % keeps the sign in
        // C++. With n = 3, stepping back from 0 gives (-1 + 3) % 3 = 2, and stepping on from 2
        // gives 0.
        index = ((index + direction) % n + n) % n;
        if (canTakeFocus (list[(std::size_t) index])) return list[(std::size_t) index];
    }
    return nullptr;
}

Component* QWKGenericForm::GenericFormFocusTraverser::getNextComponent (Component* current)
{
    return step (current, 1);
}

Component* QWKGenericForm::GenericFormFocusTraverser::getPreviousComponent (Component* current)
{
    return step (current, -1);
}

std::vector<Component*> QWKGenericForm::GenericFormFocusTraverser::getAllComponents (Component*)
{
    auto list = candidates();
    list.erase (std::remove_if (list.begin(), list.end(), [] (Component* c) { return ! canTakeFocus (c); }),
                list.end());
    return list;
}

// ---- Form ------------------------------------------------------------------------------

void QWKGenericForm::setComponents (std::vector<std::shared_ptr<Component>> newComponents)
{
    // The children are detached while the old list still owns them.
    removeAllChildren();
    components.clear();
    formComponents = std::move (newComponents);
    for (const auto& c : formComponents)
    {
        if (c == nullptr) continue;
        if (auto skia = std::dynamic_pointer_cast<QWKComponent> (c)) components.push_back (skia);
        addAndMakeVisible (*c);
    }
    markAllDirty();
}

std::unique_ptr<ComponentTraverser> QWKGenericForm::createKeyboardFocusTraverser()
{
    return std::make_unique<GenericFormFocusTraverser> (formComponents);
}

bool QWKGenericForm::isFloating (const Component& c)
{
    const var* v = c.getProperties().getVarPointer ("floating");
    return v != nullptr && static_cast<bool> (*v);
}

void QWKGenericForm::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0) return;

    // The largest right edge, so a child's x offset counts towards the width.
    int widest = 0;
    for (auto* child : getChildren())
        if (! isFloating (*child)) widest = std::max (widest, child->getRight());

    int stacked = 0;
    for (auto* child : getChildren())
    {
        const auto b = child->getBounds();
        // Centres the child under the widest: right edges of 200 and 300 give a shift of 50.
        const float dx = roundAway ((double) (widest - b.getRight()) / 2.0);
        child->setTransform (AffineTransform::translation (dx, (float) stacked));
        // The bottom edge includes the gap above: y 10 and height 26 add 36.
        if (! isFloating (*child)) stacked += b.getBottom();
    }

    // With h = 400 and stacked = 200, the offset is 76. A stack taller than the form gives a
    // negative offset and starts above the top edge.
    const float vertical = goldenVertical ? roundAway ((double) (h - stacked) * 0.38196602) : 0.0f;
    const float horizontal = roundAway ((double) (w - widest) / 2.0);
    for (auto* child : getChildren())
        child->setTransform (child->getTransform().translated (horizontal, vertical));
}

} // namespace juce
