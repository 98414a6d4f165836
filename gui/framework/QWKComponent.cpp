/*
 * Hands clicks up to the parent, and layout, polling and dirty marks down to the children.
 */
#include "gui/framework/QWKComponent.h"

namespace juce
{

void QWKComponent::mouseDown (const MouseEvent& e)
{
    if (auto* parent = getParentComponent()) parent->mouseDown (e);
}

void QWKComponent::enablementChanged()
{
    // isEnabled() already includes every ancestor.
    const bool enabled = isEnabled();
    setInterceptsMouseClicks (enabled, enabled);
    enablementSignal.emit();
}

QWKMetaComponent::QWKMetaComponent() { setInterceptsMouseClicks (false, true); }

QWKMetaComponent::~QWKMetaComponent() { components.clear(); }

void QWKMetaComponent::resized()
{
    for (auto* child : getChildren())
        child->resized();
}

bool isShownInWindow (const Component& c)
{
    const Component* top = &c;
    for (const Component* at = &c; at != nullptr; at = at->getParentComponent())
    {
        if (! at->isVisible()) return false;
        top = at;
    }
    return top->isOnDesktop();
}

bool QWKMetaComponent::update (bool force)
{
    // Forcing skips only this container's check: nested containers are polled with false and make
    // their own.
    if (! isShownInWindow (*this) && ! force) return false;
    bool changed = false;
    for (auto& c : components)
        if (c != nullptr) changed = c->update (false) || changed;
    return changed;
}

void QWKMetaComponent::markAllDirty()
{
    for (auto& c : components)
    {
        if (c == nullptr) continue;
        // A nested container marks itself at the end of its own call, so only other children are
        // marked here.
        if (auto* meta = dynamic_cast<QWKMetaComponent*> (c.get()))
            meta->markAllDirty();
        else
            c->scaffold->markDirty();
    }
    scaffold->markDirty();
}

} // namespace juce
