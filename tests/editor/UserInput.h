#pragma once

// A user's hands on an editor that is on the (virtual) desktop: mouse
// buttons and keys go in through the window's peer, as the windowing system
// delivers them, so JUCE hit-tests, routes and bubbles them itself. What a
// popup menu shows is read from JUCE's own menu window, and an item is
// chosen there the way a screen reader presses it; the menu's result then
// arrives through JUCE's message loop, which the tests run.

#include "gui/framework/QWKPopupMenu.h"
#include "tests/gui/support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace editor_test
{

// How many rounds a condition may take on a loaded two-core machine (a
// minute): the bound only turns what never happens into a failure.
constexpr int patientRounds = 30000;

// Runs the message loop until `done` holds, in rounds of 2 ms.
template <typename Done>
bool pumpUntil (Done&& done, int rounds = patientRounds)
{
    return gui_test::pumpMessagesUntil (done, rounds, 2);
}

class UserInput
{
public:
    // window: the component the peer belongs to (the editor on the desktop).
    explicit UserInput (juce::Component& windowIn) : window (windowIn) {}

    // A point of `c` in the window's (peer's) coordinates, transforms
    // included.
    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> local) const
    {
        return window.getLocalPoint (&c, local);
    }

    juce::Point<float> centreOf (juce::Component& c) const
    {
        return inWindow (c, c.getLocalBounds().toFloat().getCentre());
    }

    // A press and a release of one button at a point of the window. Clicks
    // are a second apart, so none of them joins the one before into a
    // double click.
    void click (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier, int keys = 0)
    {
        mouse (at, button.getRawFlags() | keys, keys);
        mouse (at, keys, keys);
    }

    void rightClick (juce::Point<float> at) { click (at, juce::ModifierKeys::rightButtonModifier); }

    // Notches of a mouse wheel at a point of the window, as X11 reports a
    // wheel button: a vertical delta of 50/256 per notch, up positive.
    void wheel (juce::Point<float> at, int notches)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr || notches == 0) return;
        eventTime += 1000;
        juce::MouseWheelDetails details {};
        details.deltaY = (float) notches * 50.0f / 256.0f;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, eventTime, details);
    }

    // The pointer moved to a point of the window, no button down (a hover).
    void move (juce::Point<float> at) { mouse (at, 0, 0); }

    // A key pressed while the window has the keyboard: JUCE gives it to the
    // focused component and bubbles it up through its parents.
    bool key (const juce::KeyPress& press)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr) return false;
        juce::ModifierKeys::currentModifiers = press.getModifiers();
        const bool used = peer->handleKeyPress (press);
        peer->handleKeyUpOrDown (false);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        return used;
    }

    // Each character typed as its own key press.
    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    }

private:
    void mouse (juce::Point<float> at, int rawFlags, int keys)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr) return;
        eventTime += 1000;
        // JUCE takes the buttons from the event and the keys from the
        // current modifier state.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (keys);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (rawFlags),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                eventTime);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    juce::Component& window;
    std::int64_t eventTime = 1000000;
};

// The popup menu on screen (the newest one when submenus are open), as the
// user reads it: one entry per row, a header by its title.
class ShownMenu
{
public:
    struct Entry
    {
        juce::String text;
        bool header = false;
        bool canChoose = false; // enabled, and choosing it does something
        juce::Component* row = nullptr;
    };

    ShownMenu()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
            {
                window = c;
                break;
            }
        if (window == nullptr) return;
        for (auto* row : window->getChildren())
        {
            Entry e;
            e.row = row;
            if (row->getNumChildComponents() > 0)
                if (auto* h = dynamic_cast<juce::QWKPopupMenu::Header*> (row->getChildComponent (0)))
                {
                    e.header = true;
                    e.text = h->getName();
                }
            if (! e.header)
                if (auto* handler = row->getAccessibilityHandler())
                {
                    e.text = handler->getTitle();
                    e.canChoose = handler->getActions().contains (juce::AccessibilityActionType::press);
                }
            entries.push_back (e);
        }
    }

    bool isShown() const { return window != nullptr; }

    const Entry* find (const juce::String& text) const
    {
        for (const auto& e : entries)
            if (e.text == text) return &e;
        return nullptr;
    }

    // Presses the item; false when the menu has no such item or it cannot
    // be chosen.
    bool choose (const juce::String& text) const
    {
        const auto* e = find (text);
        if (e == nullptr || ! e->canChoose) return false;
        return e->row->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    }

    juce::Component* window = nullptr;
    std::vector<Entry> entries;
};

} // namespace editor_test
