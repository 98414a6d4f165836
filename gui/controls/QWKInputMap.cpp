#include "gui/controls/QWKInputMap.h"

namespace juce
{

namespace
{

// JUCE's raw modifier bits. They are the same numbers on every platform
// except that non-Mac builds define commandModifier as ctrlModifier; the
// macOS value of the Command bit is spelled out so that a Linux build can
// read a macOS state.
constexpr int rawShift = ModifierKeys::shiftModifier;
constexpr int rawCtrl = ModifierKeys::ctrlModifier;
constexpr int rawAlt = ModifierKeys::altModifier;
constexpr int rawMacCommand = 8;
constexpr int rawButtons = ModifierKeys::allMouseButtonModifiers;

// The codes each platform's JUCE reports for the keys, in Key order from
// Key::tab. macOS: ASCII for tab, return, escape and backspace (0x7F), the
// AppKit function-key characters for the others. Linux: the low byte of the
// X keysym, with JUCE's extended flag on the cursor and delete keys.
// Windows: the virtual-key code, with JUCE's extended flag likewise.
constexpr int keyCount = 9;
constexpr int macCodes[keyCount] = { 9, 0x0D, 0x1B, 0x7F, 0xF728, 0xF700, 0xF701, 0xF702, 0xF703 };
constexpr int linuxExtended = 0x10000000;
constexpr int linuxCodes[keyCount] = { 0x09,
                                       0x0D,
                                       0x1B,
                                       0x08,
                                       0xFF | linuxExtended,
                                       0x52 | linuxExtended,
                                       0x54 | linuxExtended,
                                       0x51 | linuxExtended,
                                       0x53 | linuxExtended };
constexpr int windowsExtended = 0x10000;
constexpr int windowsCodes[keyCount] = { 0x09,
                                         0x0D,
                                         0x1B,
                                         0x08,
                                         0x2E | windowsExtended,
                                         0x26 | windowsExtended,
                                         0x28 | windowsExtended,
                                         0x25 | windowsExtended,
                                         0x27 | windowsExtended };

// Home, End, Page Up, Page Down, Insert. macOS: the AppKit function-key
// characters (no Insert key: JUCE's -1). Linux: the X keysym's low byte with
// the extended flag. Windows: VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_INSERT,
// flagged extended.
constexpr int editKeyCount = 5;
constexpr int macEditCodes[editKeyCount] = { 0xF729, 0xF72B, 0xF72C, 0xF72D, -1 };
constexpr int linuxEditCodes[editKeyCount] = { 0x50 | linuxExtended, 0x57 | linuxExtended, 0x55 | linuxExtended,
                                               0x56 | linuxExtended, 0x63 | linuxExtended };
constexpr int windowsEditCodes[editKeyCount] = { 0x24 | windowsExtended, 0x23 | windowsExtended, 0x21 | windowsExtended,
                                                 0x22 | windowsExtended, 0x2D | windowsExtended };

const int* editCodesOf (QWKInputMap::Platform platform) noexcept
{
    switch (platform)
    {
        case QWKInputMap::Platform::macOS: return macEditCodes;
        case QWKInputMap::Platform::windows: return windowsEditCodes;
        case QWKInputMap::Platform::linuxX11: break;
    }
    return linuxEditCodes;
}

const int* codesOf (QWKInputMap::Platform platform) noexcept
{
    switch (platform)
    {
        case QWKInputMap::Platform::macOS: return macCodes;
        case QWKInputMap::Platform::windows: return windowsCodes;
        case QWKInputMap::Platform::linuxX11: break;
    }
    return linuxCodes;
}

} // namespace

QWKInputMap::Modifiers QWKInputMap::meaningOf (ModifierKeys keys) const noexcept
{
    const int raw = keys.getRawFlags() & ~rawButtons;
    int bits = 0;
    if ((raw & rawShift) != 0) bits |= shift;
    if ((raw & rawAlt) != 0) bits |= option;
    if (platform == Platform::macOS)
    {
        if ((raw & rawMacCommand) != 0) bits |= command;
        if ((raw & rawCtrl) != 0) bits |= control;
    }
    else if ((raw & rawCtrl) != 0)
        bits |= command;
    return Modifiers (bits);
}

ModifierKeys QWKInputMap::keysFor (Modifiers meanings, int mouseButtonFlags) const noexcept
{
    int raw = mouseButtonFlags & rawButtons;
    if (meanings.has (shift)) raw |= rawShift;
    if (meanings.has (option)) raw |= rawAlt;
    if (platform == Platform::macOS)
    {
        if (meanings.has (command)) raw |= rawMacCommand;
        if (meanings.has (control)) raw |= rawCtrl;
    }
    else if (meanings.has (command) || meanings.has (control))
        raw |= rawCtrl;
    return ModifierKeys (raw);
}

bool QWKInputMap::isPopupClick (ModifierKeys keys) const noexcept
{
    if (keys.isRightButtonDown()) return true;
    return platform == Platform::macOS && (keys.getRawFlags() & rawCtrl) != 0;
}

QWKStepMode QWKInputMap::stepMode (Modifiers meanings, bool coarseGranularity) noexcept
{
    if (meanings.isOnly (command)) return fineStep;
    if (meanings.isOnly (shift)) return coarseGranularity ? standardStep : coarseStep;
    return coarseGranularity ? coarseStep : standardStep;
}

QWKInputMap::Key QWKInputMap::keyOf (int keyCode) const noexcept
{
    const int* codes = codesOf (platform);
    for (int i = 0; i < keyCount; ++i)
        if (codes[i] == keyCode) return static_cast<Key> (i + 1);
    return Key::other;
}

int QWKInputMap::keyCodeOf (Key key) const noexcept
{
    if (key == Key::other) return 0;
    return codesOf (platform)[static_cast<int> (key) - 1];
}

KeyPress QWKInputMap::keyPress (Key key, Modifiers meanings) const
{
    return KeyPress (keyCodeOf (key), keysFor (meanings), 0);
}

QWKInputMap::EditKey QWKInputMap::editKeyOf (int keyCode) const noexcept
{
    const int* codes = editCodesOf (platform);
    for (int i = 0; i < editKeyCount; ++i)
        if (codes[i] == keyCode) return static_cast<EditKey> (i + 1);
    return EditKey::other;
}

int QWKInputMap::keyCodeOf (EditKey key) const noexcept
{
    if (key == EditKey::other) return 0;
    return editCodesOf (platform)[static_cast<int> (key) - 1];
}

KeyPress QWKInputMap::keyPress (EditKey key, Modifiers meanings) const
{
    return KeyPress (keyCodeOf (key), keysFor (meanings), 0);
}

int QWKInputMap::arrowDirection (Key key) noexcept
{
    switch (key)
    {
        case Key::up:
        case Key::right: return 1;
        case Key::down:
        case Key::left: return -1;
        case Key::other:
        case Key::tab:
        case Key::enter:
        case Key::escape:
        case Key::backspace:
        case Key::forwardDelete: break;
    }
    return 0;
}

} // namespace juce
