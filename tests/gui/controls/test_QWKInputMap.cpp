// The input map: what a modifier state, a mouse button and a key code mean
// on each platform. The native platform is checked against JUCE's own
// compiled-in meanings (the reference the map must agree with in this
// build); the other platforms against the codes their vendors document
// (AppKit's function-key characters, Windows virtual-key codes) and the
// system conventions (Control-click is a context click on macOS only).

#include "gui/controls/QWKInputMap.h"

#include <gtest/gtest.h>

using namespace juce;
using Platform = QWKInputMap::Platform;
using Key = QWKInputMap::Key;

namespace
{

constexpr int rawShift = 1, rawCtrl = 2, rawAlt = 4, rawMacCommand = 8;
constexpr int rawLeft = ModifierKeys::leftButtonModifier, rawRight = ModifierKeys::rightButtonModifier,
              rawMiddle = ModifierKeys::middleButtonModifier;

} // namespace

TEST (InputMap, NativeMeaningsAgreeWithJuceForEveryModifierState)
{
    const QWKInputMap native;
    ASSERT_EQ (native.getPlatform(), QWKInputMap::nativePlatform);
    for (int raw = 0; raw < 128; ++raw)
    {
        const ModifierKeys keys (raw);
        const auto m = native.meaningOf (keys);
        SCOPED_TRACE (raw);
        EXPECT_EQ (m.has (QWKInputMap::command), keys.isCommandDown());
        EXPECT_EQ (m.has (QWKInputMap::option), keys.isAltDown());
        EXPECT_EQ (m.has (QWKInputMap::shift), keys.isShiftDown());
        EXPECT_EQ (native.isPopupClick (keys), keys.isPopupMenu());
        // The buttons never change a meaning.
        EXPECT_EQ (m, native.meaningOf (ModifierKeys (raw & ~ModifierKeys::allMouseButtonModifiers)));
    }
}

TEST (InputMap, NativeKeyCodesAreJucesCodes)
{
    const QWKInputMap native;
    const struct
    {
        Key key;
        int juceCode;
    } rows[] = {
        { Key::tab, KeyPress::tabKey },
        { Key::enter, KeyPress::returnKey },
        { Key::escape, KeyPress::escapeKey },
        { Key::backspace, KeyPress::backspaceKey },
        { Key::forwardDelete, KeyPress::deleteKey },
        { Key::up, KeyPress::upKey },
        { Key::down, KeyPress::downKey },
        { Key::left, KeyPress::leftKey },
        { Key::right, KeyPress::rightKey },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.juceCode);
        EXPECT_EQ (native.keyCodeOf (row.key), row.juceCode);
        EXPECT_EQ (native.keyOf (KeyPress (row.juceCode)), row.key);
    }
    EXPECT_EQ (native.keyOf (KeyPress ('a')), Key::other);
    EXPECT_EQ (native.keyOf (KeyPress ('t')), Key::other);

    using EditKey = QWKInputMap::EditKey;
    const struct
    {
        EditKey key;
        int juceCode;
    } editRows[] = {
        { EditKey::home, KeyPress::homeKey },     { EditKey::end, KeyPress::endKey },
        { EditKey::pageUp, KeyPress::pageUpKey }, { EditKey::pageDown, KeyPress::pageDownKey },
        { EditKey::insert, KeyPress::insertKey },
    };
    for (const auto& row : editRows)
    {
        SCOPED_TRACE (row.juceCode);
        EXPECT_EQ (native.keyCodeOf (row.key), row.juceCode);
        EXPECT_EQ (native.editKeyOf (KeyPress (row.juceCode)), row.key);
        EXPECT_EQ (native.keyOf (KeyPress (row.juceCode)), Key::other) << "not one of the controls' keys";
    }
    EXPECT_EQ (native.editKeyOf (KeyPress (KeyPress::leftKey)), EditKey::other);
}

TEST (InputMap, EditKeyCodesOfTheOtherPlatforms)
{
    // macOS: NSHomeFunctionKey 0xF729, NSEndFunctionKey 0xF72B,
    // NSPageUpFunctionKey 0xF72C, NSPageDownFunctionKey 0xF72D, no Insert
    // key (JUCE's -1). Windows: VK_HOME 0x24, VK_END 0x23, VK_PRIOR 0x21,
    // VK_NEXT 0x22, VK_INSERT 0x2D, flagged extended (0x10000) by JUCE.
    using EditKey = QWKInputMap::EditKey;
    const int ext = 0x10000;
    const struct
    {
        EditKey key;
        int mac, windows;
    } rows[] = {
        { EditKey::home, 0xF729, 0x24 | ext },   { EditKey::end, 0xF72B, 0x23 | ext },
        { EditKey::pageUp, 0xF72C, 0x21 | ext }, { EditKey::pageDown, 0xF72D, 0x22 | ext },
        { EditKey::insert, -1, 0x2D | ext },
    };
    const QWKInputMap mac (Platform::macOS), windows (Platform::windows);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.mac);
        EXPECT_EQ (mac.keyCodeOf (row.key), row.mac);
        EXPECT_EQ (mac.editKeyOf (row.mac), row.key);
        EXPECT_EQ (windows.keyCodeOf (row.key), row.windows);
        EXPECT_EQ (windows.editKeyOf (row.windows), row.key);
        EXPECT_EQ (mac.keyPress (row.key, QWKInputMap::Modifiers (QWKInputMap::shift)).getKeyCode(), row.mac);
    }
    EXPECT_EQ (mac.keyCodeOf (EditKey::other), 0);
}

TEST (InputMap, ModifierMeaningsPerPlatform)
{
    using M = QWKInputMap;
    const struct
    {
        Platform platform;
        int raw;
        int meanings;
        bool popup;
    } rows[] = {
        // macOS: Command is its own key, Control is a context click.
        { Platform::macOS, rawMacCommand | rawLeft, M::command, false },
        { Platform::macOS, rawCtrl | rawLeft, M::control, true },
        { Platform::macOS, rawAlt | rawLeft, M::option, false },
        { Platform::macOS, rawShift | rawAlt | rawLeft, M::shift | M::option, false },
        { Platform::macOS, rawRight, 0, true },
        { Platform::macOS, rawMiddle, 0, false },
        { Platform::macOS, rawShift | rawMacCommand | rawCtrl | rawAlt, M::shift | M::command | M::control | M::option,
          true },
        // Linux and Windows: the Control key is Command; only the right
        // button opens a menu.
        { Platform::linuxX11, rawCtrl | rawLeft, M::command, false },
        { Platform::linuxX11, rawAlt | rawLeft, M::option, false },
        { Platform::linuxX11, rawRight | rawCtrl, M::command, true },
        { Platform::linuxX11, rawLeft, 0, false },
        { Platform::windows, rawCtrl | rawShift | rawLeft, M::command | M::shift, false },
        { Platform::windows, rawRight, 0, true },
    };
    for (const auto& row : rows)
    {
        const QWKInputMap map (row.platform);
        SCOPED_TRACE (testing::Message() << "platform " << int (row.platform) << " raw " << row.raw);
        EXPECT_EQ (map.meaningOf (ModifierKeys (row.raw)).bits, row.meanings);
        EXPECT_EQ (map.isPopupClick (ModifierKeys (row.raw)), row.popup);
        // Building the platform's state back from the meanings gives the
        // same keys (and the buttons passed along).
        const auto rebuilt =
            map.keysFor (QWKInputMap::Modifiers (row.meanings), row.raw & ModifierKeys::allMouseButtonModifiers);
        EXPECT_EQ (rebuilt.getRawFlags(), row.raw);
    }
}

TEST (InputMap, OnlyAndHasTellCombinationsApart)
{
    const QWKInputMap mac (Platform::macOS);
    const auto shiftOption = mac.meaningOf (ModifierKeys (rawShift | rawAlt | rawLeft));
    EXPECT_TRUE (shiftOption.isOnly (QWKInputMap::shift | QWKInputMap::option));
    EXPECT_FALSE (shiftOption.isOnly (QWKInputMap::option));
    EXPECT_TRUE (shiftOption.has (QWKInputMap::option));
    const auto all = mac.meaningOf (ModifierKeys (rawShift | rawAlt | rawMacCommand));
    EXPECT_FALSE (all.isOnly (QWKInputMap::shift | QWKInputMap::option));
    EXPECT_TRUE (mac.meaningOf (ModifierKeys (rawLeft | rawRight)).isEmpty());
}

TEST (InputMap, StepModeFromModifiersAndGranularity)
{
    // (platform, raw keys) -> step mode with granularity Standard and Coarse.
    const struct
    {
        Platform platform;
        int raw;
        QWKStepMode standard, coarse;
    } rows[] = {
        { Platform::macOS, 0, standardStep, coarseStep },
        { Platform::macOS, rawMacCommand, fineStep, fineStep },
        { Platform::macOS, rawShift, coarseStep, standardStep },
        // The macOS Control key is not Command: no fine steps from it.
        { Platform::macOS, rawCtrl, standardStep, coarseStep },
        { Platform::macOS, rawShift | rawMacCommand, standardStep, coarseStep },
        { Platform::macOS, rawAlt, standardStep, coarseStep },
        { Platform::macOS, rawMacCommand | rawLeft, fineStep, fineStep },
        { Platform::linuxX11, rawCtrl, fineStep, fineStep },
        { Platform::linuxX11, rawCtrl | rawLeft, fineStep, fineStep },
        { Platform::linuxX11, rawShift | rawLeft, coarseStep, standardStep },
        { Platform::linuxX11, rawCtrl | rawAlt, standardStep, coarseStep },
        { Platform::windows, rawCtrl, fineStep, fineStep },
    };
    for (const auto& row : rows)
    {
        const QWKInputMap map (row.platform);
        SCOPED_TRACE (testing::Message() << "platform " << int (row.platform) << " raw " << row.raw);
        EXPECT_EQ (map.stepMode (ModifierKeys (row.raw), false), row.standard);
        EXPECT_EQ (map.stepMode (ModifierKeys (row.raw), true), row.coarse);
    }
}

TEST (InputMap, KeyCodesOfOtherPlatforms)
{
    // AppKit: NSUpArrowFunctionKey 0xF700 ... NSRightArrowFunctionKey 0xF703,
    // NSDeleteFunctionKey 0xF728, backspace is DEL (0x7F).
    // Windows: VK_TAB 0x09, VK_RETURN 0x0D, VK_ESCAPE 0x1B, VK_BACK 0x08,
    // VK_DELETE 0x2E, VK_LEFT 0x25, VK_UP 0x26, VK_RIGHT 0x27, VK_DOWN 0x28,
    // the cursor keys flagged extended (0x10000) by JUCE.
    const int ext = 0x10000;
    const struct
    {
        Key key;
        int mac, windows;
        int direction;
    } rows[] = {
        { Key::tab, 0x09, 0x09, 0 },
        { Key::enter, 0x0D, 0x0D, 0 },
        { Key::escape, 0x1B, 0x1B, 0 },
        { Key::backspace, 0x7F, 0x08, 0 },
        { Key::forwardDelete, 0xF728, 0x2E | ext, 0 },
        { Key::up, 0xF700, 0x26 | ext, 1 },
        { Key::down, 0xF701, 0x28 | ext, -1 },
        { Key::left, 0xF702, 0x25 | ext, -1 },
        { Key::right, 0xF703, 0x27 | ext, 1 },
    };
    const QWKInputMap mac (Platform::macOS), windows (Platform::windows), x11 (Platform::linuxX11);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.mac);
        EXPECT_EQ (mac.keyCodeOf (row.key), row.mac);
        EXPECT_EQ (mac.keyOf (row.mac), row.key);
        EXPECT_EQ (windows.keyCodeOf (row.key), row.windows);
        EXPECT_EQ (windows.keyOf (row.windows), row.key);
        EXPECT_EQ (QWKInputMap::arrowDirection (row.key), row.direction);
        // A press built for a platform reads back as the same key there.
        const auto press = x11.keyPress (row.key, QWKInputMap::Modifiers (QWKInputMap::command));
        EXPECT_EQ (x11.keyOf (press), row.key);
        EXPECT_TRUE (x11.meaningOf (press.getModifiers()).isOnly (QWKInputMap::command));
    }
    // A macOS backspace (0x7F) is no key of ours on Linux, where 0x7F is
    // the character DEL and backspace is 0x08.
    EXPECT_EQ (x11.keyOf (0x7F), Key::other);
    EXPECT_EQ (mac.keyOf (0x08), Key::other);
    EXPECT_EQ (mac.keyCodeOf (Key::other), 0);
}
