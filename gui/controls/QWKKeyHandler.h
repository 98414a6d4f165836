#pragma once

// Turns JUCE's key callbacks into key-down and key-up calls with a record of
// each press, for the component (or sketch host) that handles the keys.
//
// JUCE reports presses (with auto-repeats) and "some key state changed", but
// no releases of a particular key. The handler keeps a table of the keys it
// saw go down, keyed by key code: a press of a key already in the table is
// an auto-repeat (swallowed or passed on marked as a repeat), and on every
// state change each stored key that is no longer held is released through
// keyUp. A handler whose keyDown moves the keyboard focus resets the table,
// so a key pressed in one place is never released in another.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>

namespace juce
{

class QWKKeyHandler : public KeyListener
{
public:
    struct KeyRecord
    {
        KeyPress key;
        // Wall-clock milliseconds of this event and of the first press.
        std::int64_t time = 0;
        std::int64_t pressTime = 0;
        bool repeat = false;
        Component* originatingComponent = nullptr;
    };

    // component: the component whose keys this handler takes by default (see
    // isKeyHandlerFor); may be null for handlers that decide otherwise.
    explicit QWKKeyHandler (Component* component = nullptr) : handlerComponent (component) {}

    // KeyListener: only for an originator that isKeyHandlerFor accepts.
    bool keyPressed (const KeyPress& key, Component* originatingComponent) override;
    // Releases (key down false) only: each stored key that is no longer held
    // goes to keyUp (until one of them returns true) and leaves the table.
    // Returns whether a keyUp returned true.
    bool keyStateChanged (bool isKeyDown, Component* originatingComponent) override;

    virtual bool keyDown (const KeyRecord&) { return false; }
    virtual bool keyUp (const KeyRecord&) { return false; }
    // True when the originator is this handler's component.
    virtual bool isKeyHandlerFor (Component* originatingComponent) { return originatingComponent == handlerComponent; }

    // A press: an auto-repeat (its key already stored) is consumed without a
    // call when repeats are swallowed, else marked as a repeat. keyDown then
    // decides: false is passed on. When keyDown reset the table the press is
    // not stored; otherwise the record is stored under its key code.
    bool handleKeyPress (KeyRecord record);

    // Forgets every stored key (the keyboard focus moved).
    void resetKeys();

    bool keysReset = false;
    std::map<int, KeyRecord> keys;
    bool swallowRepeats = false;
    Component* handlerComponent = nullptr;
};

} // namespace juce
