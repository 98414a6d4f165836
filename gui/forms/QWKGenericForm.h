#pragma once

// A form: a container that stacks its components vertically, centres the
// stack (optionally a little above the middle, at the golden section) and
// moves the keyboard focus through them in the order they were given.
//
// Owners create and configure the components, position each by its bounds
// (a component's bounds y is the gap above it; x and width decide how it is
// centred), mark those that should take no room with the component
// property "floating" (true), and hand them over once with setComponents.
// The layout places children by translation transforms and leaves their
// bounds as the owner set them.

#include "gui/framework/QWKComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace juce
{

class QWKGenericForm : public QWKMetaComponent
{
public:
    // Tab order over the form's components. A component that does not take
    // the focus itself (a labelled field, a row of buttons) stands for
    // those of its descendants that do, in child order. The search visits
    // every candidate at most once: a form in which nothing can take the
    // focus answers "none" at once instead of searching forever.
    class GenericFormFocusTraverser : public ComponentTraverser
    {
    public:
        explicit GenericFormFocusTraverser (std::vector<std::shared_ptr<Component>> components);

        Component* getDefaultComponent (Component*) override { return nullptr; }
        // The next (previous) candidate after (before) current that wants the
        // keyboard focus and is enabled, wrapping at the ends; from a
        // component outside the list the search starts at the first (last).
        // Null when no candidate qualifies.
        Component* getNextComponent (Component* current) override;
        Component* getPreviousComponent (Component* current) override;
        // The candidates that can take the focus now, in order.
        std::vector<Component*> getAllComponents (Component*) override;

    private:
        std::vector<Component*> candidates() const;
        Component* step (Component* current, int direction);

        const std::vector<std::shared_ptr<Component>> formComponents;
    };

    // Replaces every child by the components, in form order: each becomes a
    // visible child (and, when it is a QWKComponent, a polled one); then
    // everything is marked dirty. Components of an earlier call are
    // dropped from the polled list as well.
    void setComponents (std::vector<std::shared_ptr<Component>> components);
    const std::vector<std::shared_ptr<Component>>& getFormComponents() const { return formComponents; }

    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    // The stacking layout (nothing while either side is not positive).
    void resized() override;

    // Whether a component takes no room in the stack.
    static bool isFloating (const Component& c);

    std::vector<std::shared_ptr<Component>> formComponents;
    // The free height is split 38.2 % above, 61.8 % below (else the stack
    // starts at the top).
    bool goldenVertical = false;
};

} // namespace juce
