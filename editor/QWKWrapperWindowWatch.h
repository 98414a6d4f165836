#pragma once

// The window a wrapper puts the editor in, followed as it moves, resizes
// and shows.
//
// JUCE's X11 peer writes a window's size hints anew, with the requested
// position and size only, each time it moves or resizes the window. The
// window component's listeners hear of it in the same call, so limits set
// again from there go out with JUCE's requests, and no read between two
// messages finds the window without them. A listener also hears the window
// being moved or resized by its window manager, and being shown before the
// peer maps it.
//
// One write of JUCE's comes without a move: on its first paint of a new
// window the peer sets the window's bounds once more, unchanged. The watch
// has that paint done as the window is shown, before it is mapped (the
// peer paints whatever is pending at once when asked), so the limits told
// after it are the last word.
// a tie to JUCE's internals: docs/developers.md
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce
{

class QWKWrapperWindowWatch : public ComponentListener
{
public:
    // changed: called after each move, resize or change of visibility of the
    // followed window.
    explicit QWKWrapperWindowWatch (std::function<void()> changedIn) : changed (std::move (changedIn)) {}
    ~QWKWrapperWindowWatch() override { follow (nullptr); }

    QWKWrapperWindowWatch (const QWKWrapperWindowWatch&) = delete;
    QWKWrapperWindowWatch& operator= (const QWKWrapperWindowWatch&) = delete;

    // Follows this window from now on (nullptr: none).
    void follow (Component* window)
    {
        if (window == watched.getComponent()) return;
        if (auto* old = watched.getComponent()) old->removeComponentListener (this);
        watched = window;
        if (window != nullptr) window->addComponentListener (this);
    }

    void componentMovedOrResized (Component&, bool, bool) override { changed(); }
    void componentVisibilityChanged (Component& window) override
    {
        if (auto* peer = window.getPeer(); peer != nullptr && window.isVisible()) peer->performAnyPendingRepaintsNow();
        changed();
    }
    void componentBeingDeleted (Component& window) override
    {
        window.removeComponentListener (this);
        watched = nullptr;
    }

private:
    std::function<void()> changed;
    Component::SafePointer<Component> watched;
};

} // namespace juce
