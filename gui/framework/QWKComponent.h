#pragma once

// Interactive widgets and their containers.
//
// QWKComponent: the base of every widget. Clicks that a widget does not
//   handle go to its parent (and so reach the editor, which opens the
//   parameter menu); enablement changes switch mouse interception and are
//   announced; `update` is the per-tick poll through which a widget takes
//   its pending model changes and marks itself dirty.
// QWKMetaComponent: a container that owns its children and polls them.

#include "core/utils/QWKSignals.h"
#include "gui/framework/QWKSkiaComponent.h"

#include <memory>
#include <vector>

namespace juce
{

class QWKComponent : public QWKSkiaComponent
{
public:
    // Passes the unchanged event to the parent's mouseDown; dropped when
    // there is no parent.
    void mouseDown (const MouseEvent& e) override;
    // An enabled component (neither it nor an ancestor disabled) intercepts
    // clicks on itself and its children, a disabled one neither; then
    // enablementSignal is emitted.
    void enablementChanged() override;

    // Called by the editor's menu dispatcher on the component a popup menu
    // was opened for, before the chosen command runs.
    virtual void popupMenuFinished() {}
    // The per-tick poll (message thread). Returns true when the widget's
    // picture changed.
    virtual bool update (bool force)
    {
        (void) force;
        return false;
    }

    QWKSignals::Signal<void()> enablementSignal;
};

// Whether `c` and every parent are visible and the topmost is on the
// desktop: the framework's isShowing without its last question, whether the
// window is minimised. On X11 that question is a round trip to the server,
// and asked by every widget's poll it was most of an idle editor's CPU
// time; the editor asks it once per tick and polls nothing while minimised.
bool isShownInWindow (const Component& c);

class QWKMetaComponent : public QWKComponent
{
public:
    // Transparent to clicks itself, letting them reach its children.
    QWKMetaComponent();
    ~QWKMetaComponent() override;

    // Lays out again every JUCE child, in child order.
    void resized() override;

    // When not shown in its window (isShownInWindow) and not forced: false
    // without polling. Otherwise
    // polls every entry of `components` in order with force = false (no
    // early stop) and returns whether any changed.
    bool update (bool force) override;

    // Marks every polled child dirty (nested containers all the way down),
    // then the container itself.
    void markAllDirty();

    // The children the container owns and polls (also its JUCE children).
    std::vector<std::shared_ptr<QWKComponent>> components;
};

// A container whose painter draws its background (the modal viewer, the
// preset views).
class QWKMetaComponentWithBackground : public QWKMetaComponent
{};

} // namespace juce
