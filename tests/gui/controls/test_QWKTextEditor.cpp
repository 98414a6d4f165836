// The text field: code-point positions in UTF-8 text (checked against a
// byte count and a decoder of the test's own), editing keys and signals,
// the clipboard and context menu, input-method composition through JUCE's
// TextInputTarget, word selection by the paragraph's (ICU's) word breaks,
// right-to-left text kept in logical order, the preset-name limits, the
// placeholder, scrolling and the caret's blink as painted.

#include "gui/controls/QWKTextEditor.h"
#include "platform/gfx/Surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace juce;

namespace
{
using Map = QWKInputMap;
using Key = QWKInputMap::Key;
using EditKey = QWKInputMap::EditKey;

// Independent of juce::String: bytes, and code points as UTF-8 lead bytes.
std::size_t bytesOf (const String& s) { return s.toStdString().size(); }
// Counts the bytes that are not of the form 10xxxxxx, which UTF-8 reserves for continuation bytes.
// For 61 C3 A9 62 the A9 is skipped, so four bytes give three code points.
int codePointsOf (const String& s)
{
    int n = 0;
    for (const unsigned char c : s.toStdString())
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}
// Non-ASCII literals must go through fromUTF8, because juce::String's plain const char*
// constructor expects ASCII and would not decode the multi-byte sequences.
String utf8 (const char* s) { return String::fromUTF8 (s); }

// Keeps counts rather than flags, so a test can tell a signal sent once from one sent twice or not
// at all.
struct Recorder : QWKSignals::Trackable
{
    void onText() { ++changes; }
    void onEscape() { ++escapes; }
    void onReturn() { ++returns; }
    int changes = 0, escapes = 0, returns = 0;
};

// A field in a window, with a clipboard of its own and macOS key meanings.
struct FieldRig
{
    // The hooks capture this, so a rig has to stay where it was built: moving or copying it would
    // leave the field calling into the old object. The default size of 200 x 26 is also the size
    // of the surface that caretFrames paints on.
    FieldRig (int width = 200, int height = 26)
    {
        field.inputMap = Map (Map::Platform::macOS);
        field.readClipboard = [this] { return clipboard; };
        field.writeClipboard = [this] (const String& s) { clipboard = s; };
        field.hostIsProTools = [this] { return proTools; };
        // Nothing is displayed. The menu is copied for inspection and its callback kept, which
        // lets a test choose the moment of the answer, even after the field has been destroyed.
        field.menuShower = [this] (PopupMenu& menu, const PopupMenu::Options&, std::function<void (int)> done) {
            shownMenus.push_back (menu);
            pendingMenuResult = std::move (done);
        };
        window.setBounds (0, 0, 400, 100);
        window.addAndMakeVisible (field);
        field.setBounds (0, 0, width, height);
        field.textChanged.connect (&recorder, &Recorder::onText);
        field.escapePressed.connect (&recorder, &Recorder::onEscape);
        field.returnPressed.connect (&recorder, &Recorder::onReturn);
    }
    // Only focus() puts the window on the desktop, hence the check. The peer is removed here while
    // field and window both still exist; members are then destroyed in reverse order, the field
    // before its parent.
    ~FieldRig()
    {
        if (window.isOnDesktop()) window.removeFromDesktop();
    }
    // JUCE gives keyboard focus only to a component that is showing, so the window needs a peer
    // and visibility before the grab. The ASSERT returns from this helper alone; the calling test
    // carries on after a failure.
    void focus()
    {
        window.addToDesktop (0);
        window.setVisible (true);
        field.grabKeyboardFocus();
        ASSERT_TRUE (field.hasKeyboardFocus (false));
    }
    // Calls keyPressed directly, so no focus is needed. The result says whether the field consumed
    // the key; false means that JUCE would offer it to the parents.
    bool press (Key k, int meanings = 0)
    {
        return field.keyPressed (field.inputMap.keyPress (k, Map::Modifiers (meanings)));
    }
    bool press (EditKey k, int meanings = 0)
    {
        return field.keyPressed (field.inputMap.keyPress (k, Map::Modifiers (meanings)));
    }
    // The character serves both as key code and as text character, as for a real key press that
    // produces text. The meanings become physical modifier keys through the field's own input map.
    bool type (juce_wchar c, int meanings = 0)
    {
        return field.keyPressed (KeyPress ((int) c, field.inputMap.keysFor (Map::Modifiers (meanings)), c));
    }
    bool shortcut (char letter) { return type ((juce_wchar) letter, Map::command); }
    // Each event stands alone: its press position equals its current position and its dragged flag
    // is false, even when it is passed to mouseDrag. Drag tests therefore depend on the field
    // remembering the earlier press.
    MouseEvent mouse (Point<int> p, int clicks = 1, ModifierKeys mods = ModifierKeys (ModifierKeys::leftButtonModifier))
    {
        const Time t (1000);
        return MouseEvent (Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                           MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &field, &field, t, p.toFloat(), t,
                           clicks, false);
    }
    // The centre of the code point's box, in the field's coordinates.
    Point<int> pointAt (int index)
    {
        // A single code point should yield one box; with more, the centre would be that of their
        // union. The boxes are measured from inside the inset, so it is added back to get a
        // position that mouse events can use.
        const auto boxes = field.getTextBounds ({ index, index + 1 });
        EXPECT_EQ (boxes.getNumRectangles(), 1);
        return boxes.getBounds().getCentre() + Point<int> (field.inset, field.inset);
    }

    Component window;
    QWKTextEditor field;
    Recorder recorder;
    String clipboard;
    // Read through the hostIsProTools hook at each call, so a test can change hosts halfway
    // through.
    bool proTools = false;
    std::vector<PopupMenu> shownMenus;
    std::function<void (int)> pendingMenuResult;
};
} // namespace

// The three rows differ in encoded length but must behave alike: the caret moves by one and the
// field holds three characters. Counting bytes would put the caret at 3, 4 or 5 instead of 2, and
// counting UTF-16 units would fail on the emoji.
TEST (TextEditor, TypedCharactersCountInCodePointsNotBytes)
{
    struct Row
    {
        juce_wchar typed;
        const char* want;
        std::size_t bytes;
        const char* what;
    };
    // The literals are split before "b" because a hex escape takes every hex digit that follows
    // it: "\xA9b" would be read as one oversized escape. The byte totals are the encoded character
    // plus two, for example 1 + 4 + 1 = 6 for the emoji.
    const Row rows[] = {
        { 0xE9,
          "a\xC3\xA9"
          "b",
          4, "e-acute: two bytes, one code point" },
        { 0x65E5,
          "a\xE6\x97\xA5"
          "b",
          5, "a CJK ideograph: three bytes" },
        { 0x1F600,
          "a\xF0\x9F\x98\x80"
          "b",
          6, "an emoji beyond the BMP: four bytes (two UTF-16 units)" },
    };
    for (const auto& r : rows)
    {
        // A fresh rig per row starts the signal count at zero, which the check for exactly one
        // change relies on.
        FieldRig rig;
        rig.field.setText ("ab");
        rig.field.moveCaretTo (1, false);
        EXPECT_TRUE (rig.type (r.typed)) << r.what;
        EXPECT_EQ (rig.field.getText(), utf8 (r.want)) << r.what;
        EXPECT_EQ (rig.field.getCaretPosition(), 2) << r.what;
        EXPECT_EQ (bytesOf (rig.field.getText()), r.bytes) << r.what;
        EXPECT_EQ (codePointsOf (rig.field.getText()), 3) << r.what;
        EXPECT_EQ (rig.field.getTotalNumChars(), 3) << r.what;
        EXPECT_EQ (rig.field.getTextInRange ({ 1, 2 }), String::charToString (r.typed)) << r.what;
        // One change for the typed character: neither setText nor moveCaretTo emits textChanged.
        EXPECT_EQ (rig.recorder.changes, 1) << r.what;

        // Backspace removes the whole code point, never half a sequence.
        EXPECT_TRUE (rig.press (Key::backspace)) << r.what;
        EXPECT_EQ (rig.field.getText(), "ab") << r.what;
    }
}

// A deletion key is consumed and signalled even at the edge of the text, so listeners cannot take
// textChanged as proof that the text differs.
TEST (TextEditor, DeletionKeysEmitEvenWhenNothingIsDeleted)
{
    FieldRig rig;
    rig.field.setText ("abc");
    // setText leaves the caret at 0, so there is nothing before it to remove.
    EXPECT_TRUE (rig.press (Key::backspace)); // at 0
    EXPECT_EQ (rig.field.getText(), "abc");
    EXPECT_EQ (rig.recorder.changes, 1);

    rig.field.moveCaretTo (3, false);
    EXPECT_TRUE (rig.press (Key::forwardDelete)); // at the end
    EXPECT_EQ (rig.field.getText(), "abc");
    EXPECT_EQ (rig.recorder.changes, 2);

    rig.field.moveCaretTo (1, false);
    EXPECT_TRUE (rig.press (Key::forwardDelete));
    EXPECT_EQ (rig.field.getText(), "ac");
    EXPECT_EQ (rig.field.getCaretPosition(), 1);
    // With a selection, Backspace removes the selected range and not the character before the
    // caret; here that is the whole of "ac".
    rig.field.setHighlightedRegion ({ 0, 2 });
    EXPECT_TRUE (rig.press (Key::backspace));
    EXPECT_EQ (rig.field.getText(), "");
}

// A selection has a fixed anchor and a moving end. From caret 0, three Shift+Right steps reach
// 0..3, and Shift+Left draws the moving end back to give 0..2 instead of extending at the other
// side.
TEST (TextEditor, SelectionGrowsFromTheEndTheCaretMoves)
{
    FieldRig rig;
    rig.field.setText ("abcdef");
    for (int i = 0; i < 3; ++i)
        rig.press (Key::right, Map::shift);
    rig.press (Key::left, Map::shift);
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (0, 2));
    EXPECT_EQ (rig.field.getCaretPosition(), 2);

    // Without Shift a selection collapses to the side of the arrow.
    rig.press (Key::right);
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (2, 2));
    rig.field.setHighlightedRegion ({ 1, 4 });
    rig.press (Key::left);
    EXPECT_EQ (rig.field.getCaretPosition(), 1);

    // Crossing the anchor swaps the moving end.
    rig.field.moveCaretTo (3, false);
    // The anchor stays at 3 throughout: moving to 5 selects 3..5, then moving to 1 selects 1..3.
    // The caret is now the start of the range, which the drag mode of 1 records.
    rig.field.moveCaretTo (5, true);
    rig.field.moveCaretTo (1, true);
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (1, 3));
    EXPECT_EQ (rig.field.getDragMode(), 1);

    // Out-of-range positions are clamped.
    rig.field.moveCaretTo (99, false);
    EXPECT_EQ (rig.field.getCaretPosition(), 6);
    // The target is clamped to 0 before the selection is built, so extending from the caret at 6
    // covers the whole text.
    rig.field.moveCaretTo (-5, true);
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (0, 6));
}

// In "one two three" the words occupy 0..3, 4..7 and 8..13. Option+Left from 6 thus lands on 4,
// Option+Right from 5 on 7, and Control+Left from 9 on 8.
TEST (TextEditor, MovementKeys)
{
    FieldRig rig;
    rig.field.setText ("one two three");
    struct Row
    {
        int from;
        Key key;
        EditKey editKey;
        int meanings;
        int want;
        const char* what;
    };
    const Row rows[] = {
        { 5, Key::left, EditKey::other, Map::command, 0, "Command+Left: start" },
        { 5, Key::down, EditKey::other, Map::command, 13, "Command+Down: end" },
        { 6, Key::left, EditKey::other, Map::option, 4, "Option+Left: start of the word before the caret" },
        { 5, Key::right, EditKey::other, Map::option, 7, "Option+Right: end of the word at the caret" },
        { 9, Key::left, EditKey::other, Map::control, 8, "Control+Left: by word too" },
        { 5, Key::other, EditKey::home, 0, 0, "Home" },
        { 5, Key::other, EditKey::end, 0, 13, "End" },
        { 5, Key::up, EditKey::other, 0, 0, "Up" },
        { 5, Key::other, EditKey::pageDown, 0, 13, "Page Down" },
    };
    for (const auto& r : rows)
    {
        rig.field.moveCaretTo (r.from, false);
        // The two key enums select different press overloads. Key::other in a row means that its
        // editKey column is the one to send.
        EXPECT_TRUE (r.key != Key::other ? rig.press (r.key, r.meanings) : rig.press (r.editKey, r.meanings)) << r.what;
        EXPECT_EQ (rig.field.getCaretPosition(), r.want) << r.what;
    }
    // The refused keys must return false, since that is what lets the parents or the focus
    // traversal handle them.
    rig.field.moveCaretTo (5, false);
    EXPECT_FALSE (rig.press (Key::up, Map::option)) << "Up with a modifier is not the field's";
    EXPECT_FALSE (rig.press (Key::tab)) << "Tab goes to the focus traversal";
}

// Edits are tried by key, by shortcut and by direct call, because each route has to respect
// readOnly. Even the plain arrows are refused, so the caret stays at 2.
TEST (TextEditor, ReadOnlyFieldOnlyCopiesAndSelects)
{
    FieldRig rig;
    rig.field.setText ("fixed");
    rig.field.readOnly = true;
    rig.field.moveCaretTo (2, false);
    EXPECT_FALSE (rig.press (Key::left));
    EXPECT_FALSE (rig.press (Key::right));
    EXPECT_FALSE (rig.type ('x'));
    EXPECT_FALSE (rig.press (Key::backspace));
    EXPECT_EQ (rig.field.getCaretPosition(), 2);
    EXPECT_TRUE (rig.shortcut ('a'));
    EXPECT_TRUE (rig.shortcut ('c'));
    EXPECT_EQ (rig.clipboard, "fixed");
    // The clipboard now differs from the field's text; a paste that got through would be visible
    // in the comparison below.
    rig.clipboard = "other";
    EXPECT_FALSE (rig.shortcut ('v'));
    rig.field.insertTextAtCaret ("x");
    rig.field.paste();
    EXPECT_EQ (rig.field.getText(), "fixed");
    // JUCE asks this before it treats a focused component as a target for platform text input.
    EXPECT_FALSE (rig.field.isTextInputActive());
    EXPECT_EQ (rig.recorder.changes, 0);
}

// Pasted text loses its outer white space: "  x  " goes in as "x" and turns "hello" into "hellox".
TEST (TextEditor, ClipboardKeysAndTrimmedPaste)
{
    FieldRig rig;
    rig.field.setText ("hello");
    rig.clipboard = "  x  ";
    rig.field.moveCaretTo (5, false);
    EXPECT_TRUE (rig.shortcut ('v'));
    EXPECT_EQ (rig.field.getText(), "hellox");

    rig.clipboard = " \t\n ";
    EXPECT_TRUE (rig.shortcut ('v'));
    EXPECT_EQ (rig.field.getText(), "hellox") << "white space alone pastes nothing";
    // Still one change, from the first paste. Unlike a deletion key that removes nothing, a paste
    // that is empty after trimming is consumed without a signal.
    EXPECT_EQ (rig.recorder.changes, 1);

    rig.field.setHighlightedRegion ({ 1, 3 });
    EXPECT_TRUE (rig.shortcut ('x'));
    EXPECT_EQ (rig.clipboard, "el");
    EXPECT_EQ (rig.field.getText(), "hlox");
    rig.field.moveCaretTo (4, false);
    // Shift+Insert is a second paste key. The cut has just put "el" on the clipboard, so inserting
    // at 4 turns "hlox" into "hloxel".
    EXPECT_TRUE (rig.press (EditKey::insert, Map::shift));
    EXPECT_EQ (rig.field.getText(), "hloxel");

    // Inside Pro Tools the paste key after the same text already arrived
    // is not taken again.
    rig.proTools = true;
    // The clipboard still holds "el" and the text already ends with it; taking the key here would
    // give "hloxelel".
    EXPECT_FALSE (rig.shortcut ('v'));
    EXPECT_EQ (rig.field.getText(), "hloxel");
}

TEST (TextEditor, ContextMenuItemsIdsAndActions)
{
    struct Expected
    {
        int id;
        const char* text;
    };
    // Listed in menu order without the separator. The ids are written as numbers so that a change
    // to the field's constants shows up here.
    const Expected items[] = {
        { 4099, "Cut" }, { 4100, "Copy" }, { 4101, "Paste" }, { 4098, "Delete" }, { 4102, "Select All" }
    };

    // i counts real items only, so the separator is expected once four of them have passed.
    // enabled needs one entry per item. A failed ASSERT leaves just this lambda, before items and
    // enabled are indexed past their ends.
    auto check = [&] (const PopupMenu& menu, std::vector<bool> enabled, const char* what) {
        std::size_t i = 0;
        int separators = 0;
        for (PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
            {
                ++separators;
                EXPECT_EQ (i, 4u) << what << ": the separator comes before Select All";
                continue;
            }
            ASSERT_LT (i, std::size (items)) << what;
            EXPECT_EQ (item.itemID, items[i].id) << what;
            EXPECT_EQ (item.text, items[i].text) << what;
            EXPECT_EQ (item.isEnabled, enabled[i]) << what << " " << items[i].text;
            ++i;
        }
        EXPECT_EQ (i, std::size (items)) << what;
        EXPECT_EQ (separators, 1) << what;
    };

    FieldRig rig;
    rig.field.setText ("words");
    // Across the three checks Copy follows the selection, while Cut, Paste and Delete follow
    // readOnly and Select All stays enabled. Paste is enabled although the rig's clipboard is
    // empty.
    check (rig.field.makeContextMenu(), { true, false, true, true, true }, "editable, nothing selected");
    rig.field.setHighlightedRegion ({ 0, 2 });
    check (rig.field.makeContextMenu(), { true, true, true, true, true }, "editable, selection");
    rig.field.readOnly = true;
    check (rig.field.makeContextMenu(), { false, true, false, false, true }, "read-only, selection");
    rig.field.readOnly = false;

    // A right click shows it; the chosen id arrives later and acts.
    rig.field.mouseDown (rig.mouse ({ 20, 10 }, 1, ModifierKeys (ModifierKeys::rightButtonModifier)));
    ASSERT_EQ (rig.shownMenus.size(), 1u);
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (0, 2)) << "the click keeps the selection";
    // Plays the user's choice. The cut acts on the selection 0..2 that the right click preserved,
    // so "words" splits into "wo" and "rds".
    rig.pendingMenuResult (QWKTextEditor::cutItem);
    EXPECT_EQ (rig.clipboard, "wo");
    EXPECT_EQ (rig.field.getText(), "rds");
    rig.field.performMenuItem (QWKTextEditor::selectAllItem);
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (0, 3));
    rig.field.performMenuItem (QWKTextEditor::deleteItem);
    EXPECT_EQ (rig.field.getText(), "");

    // A menu answered after its field is gone does nothing.
    auto late = std::move (rig.pendingMenuResult);
    {
        FieldRig gone;
        gone.field.mouseDown (gone.mouse ({ 5, 5 }, 1, ModifierKeys (ModifierKeys::rightButtonModifier)));
        // The callback is moved out so that it outlives its rig, which is destroyed at the closing
        // brace. When it is called below, it has to notice that the field no longer exists before
        // using it or its hooks.
        late = std::move (gone.pendingMenuResult);
    }
    late (QWKTextEditor::pasteItem);
}

TEST (TextEditor, DoubleClickSelectsAWordOfMixedTextTripleClickAll)
{
    FieldRig rig (400);
    // Words by Unicode's word-break rules: letters with diacritics and
    // sharp s belong to the word; the hyphen and the digit stand apart.
    rig.field.setText (utf8 ("Mix Gr\xC3\xB6\xC3\x9F"
                             "e-2 ok"));
    // Guards the indices used below: the second word starts at 4, its o-umlaut is at 6, the hyphen
    // at 9, the digit at 10 and "ok" at 12.
    ASSERT_EQ (rig.field.getTotalNumChars(), 14);
    rig.field.mouseDoubleClick (rig.mouse (rig.pointAt (6), 2)); // on the o-umlaut
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (4, 9));
    // The caret is reported at the start of the selected word, not at its end.
    EXPECT_EQ (rig.field.getCaretPosition(), 4);
    EXPECT_EQ (rig.field.getTextInRange (rig.field.getHighlightedRegion()), utf8 ("Gr\xC3\xB6\xC3\x9F"
                                                                                  "e"));

    rig.field.mouseDoubleClick (rig.mouse (rig.pointAt (12), 2));
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (12, 14));

    // The click count of 3 makes the same handler select everything; no separate triple-click
    // callback exists in JUCE.
    rig.field.mouseDoubleClick (rig.mouse (rig.pointAt (1), 3));
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (0, 14));

    FieldRig empty;
    // Uses a fixed point because pointAt needs a character box and an empty field has none.
    empty.field.mouseDoubleClick (empty.mouse ({ 10, 10 }, 2));
    EXPECT_EQ (empty.field.getHighlightedRegion(), Range<int> (0, 0));
}

TEST (TextEditor, ClickAndDragPlaceTheCaretByCodePoint)
{
    FieldRig rig (400);
    rig.field.setText (utf8 ("caf\xC3\xA9 au lait"));
    // Three pixels right of the centre puts the press clearly in the character's right half, which
    // rounds to the position after it: 4 for index 3, and likewise 8 for index 7 in the drag.
    rig.field.mouseDown (rig.mouse (rig.pointAt (3) + Point<int> (3, 0)));
    EXPECT_EQ (rig.field.getCaretPosition(), 4) << "right half of the e-acute: after it";
    rig.field.mouseDrag (rig.mouse (rig.pointAt (7) + Point<int> (3, 0)));
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (4, 8));
    rig.field.mouseUp (rig.mouse (rig.pointAt (7) + Point<int> (3, 0)));
    EXPECT_EQ (rig.field.getHighlightedRegion(), Range<int> (4, 8)) << "a release after a drag keeps it";
    rig.field.mouseDown (
        rig.mouse (rig.pointAt (1), 1, ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::shiftModifier)));
    // Only the side is checked, since a press at the exact centre of a box could round either way.
    // The press lies left of the anchor, so the caret has to be the start of the selection.
    EXPECT_EQ (rig.field.getHighlightedRegion().getStart(), rig.field.getCaretPosition());

    rig.field.selectAllOnFocus = true;
    rig.field.moveCaretTo (2, false);
    rig.field.mouseDown (rig.mouse (rig.pointAt (8)));
    EXPECT_EQ (rig.field.getCaretPosition(), 2) << "a select-all-on-focus field ignores presses";
}

// "ab " takes three bytes and the four Hebrew letters two each, hence 7 code points in 11 bytes.
// The caret follows the order of typing, not the order on screen.
TEST (TextEditor, RightToLeftTextKeepsItsLogicalOrder)
{
    FieldRig rig (300);
    rig.field.setText ("ab ");
    rig.field.moveCaretTo (3, false);
    // Shalom typed letter by letter, in reading (logical) order.
    const juce_wchar letters[] = { 0x05E9, 0x05DC, 0x05D5, 0x05DD };
    for (const auto c : letters)
        rig.type (c);
    const String want = utf8 ("ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
    EXPECT_EQ (rig.field.getText(), want);
    EXPECT_EQ (rig.field.getCaretPosition(), 7);
    EXPECT_EQ (codePointsOf (rig.field.getText()), 7);
    EXPECT_EQ (bytesOf (rig.field.getText()), 3u + 8u);

    // Positions stay logical: a letter inserted at index 4 goes after the
    // first Hebrew letter in the value, whatever the display order.
    rig.field.moveCaretTo (4, false);
    rig.type (0x05D0);
    // After the insertion index 3 is the original first letter, 4 the new one and 5 the original
    // second, so the range 3..6 shows that the new letter went between them.
    EXPECT_EQ (rig.field.getTextInRange ({ 3, 6 }), utf8 ("\xD7\xA9\xD7\x90\xD7\x9C"));
    // The Hebrew run is drawn right to left: its first letter lies to the
    // right of its second.
    EXPECT_GT (rig.pointAt (3).x, rig.pointAt (4).x);
}

TEST (TextEditor, InputMethodCompositionThroughTheTextInputTarget)
{
    FieldRig rig;
    rig.focus();
    rig.field.setText ("ab");
    rig.field.moveCaretTo (2, false);

    // The window's peer hands platform text input to the focused field.
    auto* peer = rig.window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The cast gives both sides the same pointer type; the field's TextInputTarget base is what
    // the peer returns.
    EXPECT_EQ (peer->findCurrentTextInputTarget(), static_cast<TextInputTarget*> (&rig.field));

    // What an input method does while composing "nihon" into two kanji: it
    // replaces the marked range with each new composition, keeps it
    // selected and underlined, then commits the final text over it.
    TextInputTarget& target = rig.field;
    // Has to be read before the first insertion. It stays at 2 while the composition grows, so
    // each new highlight begins where the marked text began.
    const int start = target.getHighlightedRegion().getStart();
    for (const char* composing : { "\xE3\x81\xAB", "\xE3\x81\xAB\xE3\x81\xBB", "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93" })
    {
        const String s = utf8 (composing);
        target.insertTextAtCaret (s);
        // Selecting what was just inserted makes the next insertTextAtCaret replace it. Without
        // this the three stages would pile up as 1 + 2 + 3 characters instead of leaving just the
        // last.
        target.setHighlightedRegion (Range<int>::withStartAndLength (start, s.length()));
        target.setTemporaryUnderlining ({ Range<int>::withStartAndLength (start, s.length()) });
        EXPECT_EQ (target.getTextInRange (target.getHighlightedRegion()), s);
        EXPECT_FALSE (rig.field.getPainter()->editPending().underlinePath.isEmpty());
    }
    // Replaces the three selected characters with two, so the caret ends at 2 + 2 = 4 and the text
    // takes 2 + 2 x 3 = 8 bytes.
    target.insertTextAtCaret (utf8 ("\xE6\x97\xA5\xE6\x9C\xAC"));
    target.setTemporaryUnderlining ({});

    EXPECT_EQ (rig.field.getText(), utf8 ("ab\xE6\x97\xA5\xE6\x9C\xAC"));
    EXPECT_EQ (target.getCaretPosition(), 4);
    EXPECT_EQ (target.getTotalNumChars(), 4);
    EXPECT_EQ (bytesOf (rig.field.getText()), 8u);
    EXPECT_TRUE (rig.field.getUnderlines().empty());
    EXPECT_TRUE (rig.field.getPainter()->editPending().underlinePath.isEmpty());
    EXPECT_EQ (target.getCaretRectangleForCharIndex (0).getWidth(), 2);
    EXPECT_EQ (target.getTextBounds ({ 2, 3 }).getNumRectangles(), 1);

    // A read-only field takes no platform input.
    rig.field.readOnly = true;
    EXPECT_EQ (peer->findCurrentTextInputTarget(), nullptr);
}

TEST (TextEditor, PresetNameRulesStripControlCharactersAndCapTheLength)
{
    struct Row
    {
        const char* in;
        const char* want;
    };
    // Tabs and line breaks are removed outright, not turned into spaces, and DEL (0x7F) goes with
    // the control characters below 0x20. Multi-byte characters pass unchanged.
    const Row rows[] = {
        { "Warm\tBus\r\nGlue", "WarmBusGlue" },
        { "a\x01"
          "b\x1F"
          "c\x7F"
          "d",
          "abcd" },
        { "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (sanitisePresetName (utf8 (r.in)), utf8 (r.want)) << r.in;
    // The two-byte character separates the possible meanings of the limit: a cap on bytes would
    // leave half as many characters. The check needs presetNameMaxLength to be below 100.
    const String longName = String::repeatedString (utf8 ("\xC3\xA9"), 100);
    EXPECT_EQ (codePointsOf (sanitisePresetName (longName)), presetNameMaxLength);
    EXPECT_EQ (bytesOf (sanitisePresetName (longName)), 2u * presetNameMaxLength);

    FieldRig rig;
    rig.field.usePresetNameRules();
    rig.field.setText ("Bus");
    rig.field.moveCaretTo (3, false);
    rig.field.insertTextAtCaret ("\n\tGlue\x1b");
    EXPECT_EQ (rig.field.getText(), "BusGlue");
    // A long paste fills the field to the bound, in code points.
    rig.clipboard = String::repeatedString (utf8 ("\xF0\x9F\x98\x80"), 100);
    // The paste is cut to the room left after the seven characters of "BusGlue", not refused as a
    // whole.
    rig.field.paste();
    EXPECT_EQ (codePointsOf (rig.field.getText()), presetNameMaxLength);
    EXPECT_EQ (rig.field.getCaretPosition(), presetNameMaxLength);
    rig.type ('z');
    EXPECT_EQ (codePointsOf (rig.field.getText()), presetNameMaxLength) << "full: typing adds nothing";
    // Replacing a selection makes room for what replaces it.
    rig.field.setHighlightedRegion ({ 0, 7 });
    rig.field.insertTextAtCaret ("1234567890");
    EXPECT_TRUE (rig.field.getText().startsWith ("1234567"));
    EXPECT_EQ (codePointsOf (rig.field.getText()), presetNameMaxLength);

    // A field without the rules takes anything (the note field).
    FieldRig plain;
    plain.field.insertTextAtCaret ("a\tb");
    EXPECT_EQ (plain.field.getText(), "a\tb");
}

TEST (TextEditor, ReturnAndEscapeSignals)
{
    FieldRig rig;
    EXPECT_TRUE (rig.press (Key::enter));
    EXPECT_TRUE (rig.press (Key::escape));
    EXPECT_EQ (rig.recorder.returns, 1);
    EXPECT_EQ (rig.recorder.escapes, 1);
    EXPECT_FALSE (rig.press (Key::enter, Map::shift)) << "Return with a modifier is not the field's";
    EXPECT_EQ (rig.recorder.returns, 1);
    // The flag decides only whether the key is reported as consumed. The signal is still sent, so
    // returns rises to 2 while keyPressed answers false and the parent can react to the key as
    // well.
    rig.field.consumeReturnAndEscape = false;
    EXPECT_FALSE (rig.press (Key::enter));
    EXPECT_EQ (rig.recorder.returns, 2);
    EXPECT_EQ (rig.field.getText(), "");
}

TEST (TextEditor, PlaceholderShowsOnlyWhileEmptyAndUnfocused)
{
    FieldRig rig;
    rig.field.setPlaceholder ("Name", 0x80FFFFFFu);
    // Looks at the paragraph handed to the painter, not at getText(), because the placeholder is
    // drawn text and not part of the field's value.
    auto paragraphHasText = [&] {
        auto p = rig.field.getPainter()->loadParagraph();
        return p != nullptr && ! p->isEmpty;
    };
    EXPECT_TRUE (paragraphHasText());
    rig.focus();
    EXPECT_FALSE (paragraphHasText());
    // A plain Component does not accept focus by default. The window has to ask for it so that the
    // grab takes focus away from the field; the ASSERT below confirms that it did.
    rig.window.setWantsKeyboardFocus (true);
    rig.window.grabKeyboardFocus();
    ASSERT_FALSE (rig.field.hasKeyboardFocus (false));
    EXPECT_TRUE (paragraphHasText());
    rig.field.setText ("x");
    EXPECT_GT (rig.field.getPainter()->loadParagraph()->getLongestLine(), 0.0f);
}

TEST (TextEditor, LongTextScrollsToKeepTheCaretInsideTheField)
{
    FieldRig rig (80);
    rig.field.setText ("a rather long preset name that cannot fit");
    // The caret must stay 7 pixels clear of both edges of the area inside the insets. The
    // painter's caretRect is in that area's coordinates, hence the two insets subtracted from the
    // width.
    const float fieldRight = (float) (80 - 2 * rig.field.inset - 7);
    // Starts at the end of the 41-character text and jumps both ways, so that scrolling is needed
    // to the left as well as to the right.
    for (const int caret : { 41, 20, 0, 35, 5 })
    {
        rig.field.moveCaretTo (caret, false);
        const auto& d = rig.field.getPainter()->editPending();
        EXPECT_GE (d.caretRect.left, 7.0f - 0.01f) << caret;
        EXPECT_LE (d.caretRect.left, fieldRight + 0.01f) << caret;
    }
    rig.field.moveCaretTo (0, false);
    // With the caret at the start the offset is the margin itself: the text is shifted 7 pixels to
    // the right, not flush with the edge.
    EXPECT_FLOAT_EQ (rig.field.getScrollOffset().x, 7.0f);
}

namespace
{
// The caret's pixel over frames, as the render thread would paint them.
std::vector<bool> caretFrames (FieldRig& rig, int frames)
{
    // One surface serves for the whole run, so it has to be cleared before each frame or an
    // earlier caret would still show in the probed pixel.
    auto surface = gfx::Surface::makeRaster (gfx::ImageInfo::makeNative (200, 26));
    rig.field.scaffold->bounds = { 0, 0, 200, 26 };
    // Set by hand because the blink test never puts its window on the desktop, so the field has no
    // real focus to report.
    rig.field.scaffold->focusState = 1;
    std::vector<bool> shown;
    for (int i = 0; i < frames; ++i)
    {
        surface->canvas()->clear (0);
        rig.field.getPainter()->paint (surface->canvas());
        // The probe assumes a caret at index 0 of a field 26 pixels high. The shift leaves the
        // alpha, and more than half opaque counts as shown.
        shown.push_back ((surface->makeImageSnapshot()->pixel (8, 13) >> 24) > 0x80u);
    }
    return shown;
}
} // namespace

TEST (TextEditor, CaretBlinksWithAPeriodOf66FramesAndShowsAtOnceAfterAnEdit)
{
    FieldRig rig;
    rig.field.scaffold->setColour (0x1000201, 0xFFFFFFFFu);
    rig.field.setText ("");
    // Starts the blink at phase 0, so that the loop index below is also the phase.
    rig.field.getPainter()->resetCaretBlink = true;
    const auto shown = caretFrames (rig, 3 * 66);
    // Frames 0 to 33 of each period show the caret and 34 to 65 hide it, 34 against 32. Three
    // periods reveal a drift that a single one could miss.
    for (int i = 0; i < 3 * 66; ++i)
        EXPECT_EQ (shown[(std::size_t) i], i % 66 <= 33) << "frame " << i;

    // An edit restarts the blink with the caret shown.
    caretFrames (rig, 40); // now hidden
    // The run of 198 frames ended on a whole period, so these 40 stop at phase 39 and the next
    // frame would be hidden too. Even an empty insertion counts as an edit and brings the caret
    // back at once.
    rig.field.insertTextAtCaret ("");
    EXPECT_TRUE (caretFrames (rig, 1)[0]);
}
