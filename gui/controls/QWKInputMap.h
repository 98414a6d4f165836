#pragma once

// The one place that says what a modifier key, a mouse button or a key code
// means to this system. Everything that reacts to input (the controls, the
// compressor view's handles, the editor) asks here instead of testing JUCE's
// bits itself.
//
// Why a map of our own: JUCE compiles the meaning of its modifier bits per
// platform. On macOS Command is its own key and a Control-click opens the
// context menu; on Linux and Windows JUCE makes "command" the Control key
// and only the right button opens a menu. The key codes differ too (an up
// arrow is 0xF700 on macOS, 0x10000052 on Linux). Code that tested
// ModifierKeys::isCommandDown() or compared against 0xF700 would behave
// differently per build and could only be tested on the platform it runs
// on. Here the platform is a value: production code uses the native one,
// tests pass Platform::macOS (or linuxX11, windows) and drive the same code
// with the other platform's raw bits and codes.
//
// Meanings:
//   Command  the shortcut key: fine steps, fine drags. macOS: the Command
//            key. Linux, Windows: the Control key.
//   Option   the Alt key on every platform: resets to the default.
//   Shift    coarse steps, axis lock.
//   Control  only on macOS a key of its own (there it makes a click a popup
//            click); elsewhere the Control key already means Command.
//   Popup click  macOS: right button, or any button with Control held.
//                Linux, Windows: right button only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

// Which of a parameter's three step sizes an input uses (the values are the
// order in which the step pairs are chosen everywhere: 0 fine, 1 standard,
// 2 coarse).
enum QWKStepMode : int
{
    fineStep = 0,
    standardStep = 1,
    coarseStep = 2
};

class QWKInputMap
{
public:
    enum class Platform
    {
        macOS,
        linuxX11,
        windows
    };

#if JUCE_MAC
    static constexpr Platform nativePlatform = Platform::macOS;
#elif JUCE_WINDOWS
    static constexpr Platform nativePlatform = Platform::windows;
#else
    static constexpr Platform nativePlatform = Platform::linuxX11;
#endif

    // The system's modifier meanings as bits (never JUCE's bits: compare
    // Modifiers with these, not with ModifierKeys flags).
    enum Modifier : int
    {
        shift = 1,
        command = 2,
        option = 4,
        control = 8 // macOS only (see above)
    };

    // A set of meanings. The mouse buttons are never part of it.
    struct Modifiers
    {
        constexpr Modifiers() noexcept : bits (0) {}
        // Explicit: a JUCE flag word is not a set of meanings.
        constexpr explicit Modifiers (int meanings) noexcept : bits (meanings) {}

        int bits;

        bool isEmpty() const noexcept { return bits == 0; }
        // Every one of the given meanings is held (others may be too).
        bool has (int meanings) const noexcept { return (bits & meanings) == meanings; }
        // Exactly the given meanings are held: "Option alone" is
        // isOnly (option), "Shift+Option" isOnly (shift | option).
        bool isOnly (int meanings) const noexcept { return bits == meanings; }
        bool operator== (Modifiers other) const noexcept { return bits == other.bits; }
        bool operator!= (Modifiers other) const noexcept { return bits != other.bits; }
    };

    // The keys whose meaning the controls act on. Every other code is
    // Key::other (typed characters are read from the KeyPress's text).
    enum class Key
    {
        other,
        tab,
        enter,
        escape,
        backspace,     // deletes the character before the caret
        forwardDelete, // deletes the character after it
        up,
        down,
        left,
        right
    };

    constexpr QWKInputMap() noexcept = default;
    constexpr explicit QWKInputMap (Platform p) noexcept : platform (p) {}

    constexpr Platform getPlatform() const noexcept { return platform; }

    // Modifiers -------------------------------------------------------------

    // The meanings of a modifier state as this platform's JUCE reports it;
    // mouse-button bits are ignored.
    Modifiers meaningOf (ModifierKeys keys) const noexcept;
    // The raw state this platform's JUCE would report for the meanings,
    // plus the given mouse-button flags (ModifierKeys::leftButtonModifier
    // ...): builds synthetic events for tests and for forwarding. On Linux
    // and Windows Control is the Command key, so it gives the same bits.
    ModifierKeys keysFor (Modifiers meanings, int mouseButtonFlags = 0) const noexcept;

    // Whether a mouse press opens a context menu rather than acting.
    bool isPopupClick (ModifierKeys keys) const noexcept;

    // The step mode of an input with these modifiers. Command alone: fine;
    // Shift alone: coarse; anything else: standard. The "Coarse" granularity
    // preference (coarseGranularity true) swaps standard and coarse, so a
    // plain drag moves in coarse steps and Shift gives the standard ones.
    static QWKStepMode stepMode (Modifiers meanings, bool coarseGranularity) noexcept;
    QWKStepMode stepMode (ModifierKeys keys, bool coarseGranularity) const noexcept
    {
        return stepMode (meaningOf (keys), coarseGranularity);
    }

    // Keys ------------------------------------------------------------------

    Key keyOf (int keyCode) const noexcept;
    Key keyOf (const KeyPress& key) const noexcept { return keyOf (key.getKeyCode()); }
    // The code this platform's JUCE reports for the key (0 for Key::other).
    int keyCodeOf (Key key) const noexcept;
    // A press of the key with the meanings held, as this platform reports it.
    KeyPress keyPress (Key key, Modifiers meanings = Modifiers()) const;

    // +1 for the up and right arrows, -1 for down and left, 0 otherwise.
    static int arrowDirection (Key key) noexcept;

    // The further keys a text field acts on, kept apart from Key so that
    // the controls' switches over Key stay as they are.
    enum class EditKey
    {
        other,
        home,
        end,
        pageUp,
        pageDown,
        insert // macOS keyboards have none (JUCE's code there is -1)
    };

    EditKey editKeyOf (int keyCode) const noexcept;
    EditKey editKeyOf (const KeyPress& key) const noexcept { return editKeyOf (key.getKeyCode()); }
    int keyCodeOf (EditKey key) const noexcept;
    KeyPress keyPress (EditKey key, Modifiers meanings = Modifiers()) const;

private:
    Platform platform = nativePlatform;
};

} // namespace juce
