#include "gui/controls/QWKTextEditor.h"

#include "platform/gfx/MaskFilter.h"
#include "platform/gfx/Paint.h"
#include "platform/gfx/RRect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace juce
{

namespace
{
// Look-and-feel colours of the field (JUCE's text editor ids).
constexpr std::int32_t backgroundColour = 0x1000200;
constexpr std::int32_t textColour = 0x1000201;
constexpr std::int32_t highlightColour = 0x1000202;
constexpr std::int32_t outlineColour = 0x1000205;
constexpr std::int32_t focusedOutlineColour = 0x1000206;

// The caret blinks once every 66 painted frames (1.1 s at 60 frames a
// second), shown in the first half.
constexpr int caretPeriodFrames = 66;

bool isControlCharacter (juce_wchar c) { return c < 0x20 || c == 0x7f; }

String withoutControlCharacters (const String& s)
{
    String out;
    out.preallocateBytes (s.getNumBytesAsUTF8());
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        const juce_wchar c = p.getAndAdvance();
        if (! isControlCharacter (c)) out += String::charToString (c);
    }
    return out;
}

gfx::Rect offsetRect (const gfx::Rect& r, Point<float> by)
{
    return gfx::Rect::fromLTRB (r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y);
}

juce_wchar lowerKey (const KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code > 0 && code < 0x10000) return CharacterFunctions::toLowerCase ((juce_wchar) code);
    return CharacterFunctions::toLowerCase (key.getTextCharacter());
}
} // namespace

String sanitisePresetName (const String& name)
{
    return withoutControlCharacters (name).substring (0, presetNameMaxLength);
}

// ---- Painter -----------------------------------------------------------------------

QWKTextEditor::Painter::Painter() { publish(); }

void QWKTextEditor::Painter::paint (gfx::Canvas* canvas)
{
    const Data& d = mover.read();
    if (scaffold == nullptr) return;
    const bool focused = scaffold->focusState == 1;

    const gfx::Rect box = gfx::Rect::fromLTRB (d.innerRect.left + 1.0f, d.innerRect.top + 1.0f,
                                               d.innerRect.right - 1.0f, d.innerRect.bottom - 1.0f);
    const auto rrect = gfx::RRect::makeRectXY (box, 2.0f, 2.0f);

    gfx::Paint fill (scaffold->getColour (backgroundColour));
    fill.setAntiAlias (true);
    canvas->drawRRect (rrect, fill);

    // A soft inner shadow line, then the outline (thicker while focused).
    gfx::Paint shadow (0xBF000000u);
    shadow.setAntiAlias (true);
    shadow.setStyle (gfx::Paint::Style::stroke);
    shadow.setMaskFilter (gfx::MaskFilter::makeBlur (gfx::BlurStyle::normal, gfx::blurRadiusToSigma (2.0f)));
    canvas->drawRRect (rrect, shadow);
    gfx::Paint outline (scaffold->getColour (focused ? focusedOutlineColour : outlineColour));
    outline.setAntiAlias (true);
    outline.setStyle (gfx::Paint::Style::stroke);
    outline.setStrokeWidth (focused ? 2.0f : 1.0f);
    canvas->drawRRect (rrect, outline);

    const int saved = canvas->save();
    canvas->clipRRect (rrect, gfx::ClipOp::intersect, true);
    if (const auto p = loadParagraph()) p->paint (canvas, d.scrollOffset.x, d.scrollOffset.y);

    if (d.selectionRect.width() > 0.0f && d.selectionRect.height() > 0.0f)
        canvas->drawRect (d.selectionRect, gfx::Paint (scaffold->getColour (highlightColour)));
    if (! d.underlinePath.isEmpty()) canvas->drawPath (d.underlinePath, gfx::Paint (scaffold->getColour (textColour)));

    if (focused && d.caretVisible)
    {
        // Counted in whole frames: adding 1/66 to a float would drift and
        // the period would creep.
        if (resetCaretBlink.exchange (false))
            caretFrame = 0;
        else
            caretFrame = (caretFrame + 1) % caretPeriodFrames;
        caretPhase = (float) caretFrame / (float) caretPeriodFrames;
        std::uint32_t caret = scaffold->getColour (textColour);
        if (caretPhase > 0.5f) caret &= 0x00ffffffu;
        canvas->drawRect (d.caretRect, gfx::Paint (caret));
    }
    canvas->restoreToCount (saved);
}

// ---- Editor ------------------------------------------------------------------------

QWKTextEditor::QWKTextEditor()
    : textStyle (1, 0xFFFFFFFFu, 0, 0xFF111111u, 0, 11.0f), painter (std::make_shared<Painter>())
{
    setMouseCursor (MouseCursor::IBeamCursor);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);

    readClipboard = [] { return SystemClipboard::getTextFromClipboard(); };
    writeClipboard = [] (const String& s) { SystemClipboard::copyTextToClipboard (s); };
    hostIsProTools = [] { return PluginHostType().isProTools(); };
    menuShower = [] (PopupMenu& menu, const PopupMenu::Options& options, std::function<void (int)> done) {
        menu.showMenuAsync (options, std::move (done));
    };

    painter->scaffold = scaffold.get();
    setPainter (painter);
    needsUpdate.store (true);
    updateTextLayout();
}

QWKTextEditor::~QWKTextEditor() = default;

void QWKTextEditor::setText (const String& newText)
{
    text = limitInsertion (newText, 0);
    updateTextLayout();
    moveCaretTo (0, false);
}

void QWKTextEditor::setPlaceholder (const String& newPlaceholder, std::uint32_t colour)
{
    placeholder = newPlaceholder;
    placeholderColour = colour;
    updateTextLayout();
}

String QWKTextEditor::limitInsertion (const String& s, int kept) const
{
    String r = limits.stripControlCharacters ? withoutControlCharacters (s) : s;
    if (limits.maxCodePoints > 0)
    {
        const int room = std::max (0, limits.maxCodePoints - kept);
        if (r.length() > room) r = r.substring (0, room);
    }
    return r;
}

bool QWKTextEditor::hasLaidOutText() const
{
    return paragraph != nullptr && paragraph->paragraph != nullptr && ! paragraph->isEmpty && paragraph->isLaidOut;
}

gfx::Rect QWKTextEditor::firstBox (int start, int end) const
{
    if (! hasLaidOutText() || start >= end || start < 0) return {};
    const auto boxes = paragraph->paragraph->getRectsForRange (
        (std::size_t) start, (std::size_t) end, gfx::para::RectHeightStyle::max, gfx::para::RectWidthStyle::tight);
    return boxes.empty() ? gfx::Rect {} : boxes.front().rect;
}

float QWKTextEditor::rightEdgeBefore (int index) const
{
    if (index <= 0) return 0.0f;
    return firstBox (index - 1, index).right;
}

void QWKTextEditor::updateTextLayout()
{
    String shown = text;
    std::uint32_t colour = scaffold->getColour (textColour);
    if (! hasKeyboardFocus (false) && placeholder.isNotEmpty() && text.isEmpty())
    {
        shown = placeholder;
        colour = placeholderColour;
    }

    auto p = std::make_shared<QWKParagraph>();
    p->reset (false);
    if (shown.isNotEmpty())
    {
        QWKTextStyle style = textStyle;
        style.size = 14.5f;
        style.colour = colour;
        p->addText (shown.toStdString(), style);
        p->layout (10000.0f);
    }
    paragraph = p;
    painter->storeParagraph (p);

    if (! hasLaidOutText())
        scrollOffset = { 7.0f, 3.0f };
    else
    {
        float s = scrollOffset.x;
        const float c = rightEdgeBefore (caretPosition);
        const float t = paragraph->getLongestLine();
        const float w = (float) (getWidth() - 2 * inset - 7);
        if (w < s + c)
            s = w - c; // the caret at the right edge
        else if (s + c < 7.0f)
            s = 7.0f - c; // the caret 7 from the left
        else if (w > s + t)
            s = w - 7.0f < t ? w - t : 7.0f; // no empty space after the text's end
        scrollOffset = { s, 3.0f };
    }
    updateCaret();
}

void QWKTextEditor::updateCaret()
{
    auto& d = painter->editPending();
    const float p = (float) inset, w = (float) getWidth(), h = (float) getHeight();
    const Point<float> s = scrollOffset;
    d.caretVisible = ! readOnly && selection.isEmpty();
    d.scrollOffset.x = s.x;
    d.scrollOffset.y = s.y;
    d.innerRect = gfx::Rect::fromLTRB (p, p, w - p, h - p);
    const float x = rightEdgeBefore (caretPosition);
    d.caretRect = gfx::Rect::fromLTRB (x + s.x, p + s.y, x + 2.0f + s.x, h - p - 6.0f + s.y);
    d.selectionRect = selection.isEmpty() || ! hasLaidOutText()
                          ? gfx::Rect {}
                          : offsetRect (firstBox (selection.getStart(), selection.getEnd()), s);
    d.underlinePath = gfx::Path();
    for (const auto& u : underlines)
    {
        const auto b = firstBox (u.getStart(), u.getEnd());
        if (b.isEmpty()) continue;
        d.underlinePath.addRect (offsetRect (gfx::Rect::fromLTRB (b.left, b.bottom - 2.0f, b.right, b.bottom), s));
    }
    painter->publish();
}

void QWKTextEditor::moveCaretTo (int index, bool selecting)
{
    index = std::clamp (index, 0, text.length());
    caretPosition = index;
    updateTextLayout();

    if (! selecting)
    {
        dragMode = 0;
        selection = Range<int> (index, index);
    }
    else
    {
        // The end the caret moves is the one it is nearer to when a
        // selection starts; it swaps ends when it crosses the other one.
        if (dragMode == 0)
            dragMode = std::abs (index - selection.getStart()) < std::abs (index - selection.getEnd()) ? 1 : 2;
        if (dragMode == 1)
        {
            if (index >= selection.getEnd())
            {
                dragMode = 2;
                selection = Range<int>::between (selection.getEnd(), index);
            }
            else
                selection = Range<int>::between (index, selection.getEnd());
        }
        else
        {
            if (index < selection.getStart())
            {
                dragMode = 1;
                selection = Range<int>::between (index, selection.getStart());
            }
            else
                selection = Range<int>::between (selection.getStart(), index);
        }
    }
    updateCaret();
    scaffold->markDirty();
}

// ---- Editing -----------------------------------------------------------------------

void QWKTextEditor::insertTextAtCaret (const String& textToInsert)
{
    if (readOnly) return;
    const int total = text.length();
    const int start = std::clamp (selection.getStart(), 0, total);
    const int end = std::clamp (selection.getEnd(), start, total);
    const String inserted = limitInsertion (textToInsert, total - (end - start));

    text = text.substring (0, start) + inserted + text.substring (end);
    caretPosition = std::clamp (start + inserted.length(), 0, text.length());
    selection = Range<int> (caretPosition, caretPosition);
    dragMode = 0;
    painter->resetCaretBlink.store (true);
    updateCaret();
    textChanged.emit();
    updateTextLayout();
    scaffold->markDirty();
}

void QWKTextEditor::deleteSelection()
{
    if (readOnly) return;
    // The selection stays; inserting nothing replaces it.
    caretPosition = selection.getEnd();
    insertTextAtCaret ({});
}

void QWKTextEditor::paste()
{
    if (readOnly) return;
    const String clip = readClipboard != nullptr ? readClipboard().trim() : String();
    if (clip.isNotEmpty()) insertTextAtCaret (clip);
}

void QWKTextEditor::copy()
{
    if (! selection.isEmpty() && writeClipboard != nullptr) writeClipboard (getTextInRange (selection));
}

void QWKTextEditor::cut()
{
    copy();
    deleteSelection();
}

void QWKTextEditor::selectAll()
{
    moveCaretTo (text.length(), false);
    moveCaretTo (0, true);
    painter->resetCaretBlink.store (true);
}

// ---- TextInputTarget ---------------------------------------------------------------

bool QWKTextEditor::isTextInputActive() const { return ! readOnly && isEnabled(); }

void QWKTextEditor::setHighlightedRegion (const Range<int>& newRange)
{
    moveCaretTo (newRange.getStart(), false);
    moveCaretTo (newRange.getEnd(), true);
    painter->resetCaretBlink.store (true);
}

void QWKTextEditor::setTemporaryUnderlining (const Array<Range<int>>& underlinedRegions)
{
    underlines.assign (underlinedRegions.begin(), underlinedRegions.end());
    updateCaret();
    scaffold->markDirty();
}

String QWKTextEditor::getTextInRange (const Range<int>& range) const
{
    const int total = text.length();
    const int start = std::clamp (range.getStart(), 0, total);
    return text.substring (start, std::clamp (range.getEnd(), start, total));
}

Rectangle<int> QWKTextEditor::getCaretRectangleForCharIndex (int) const
{
    const float p = (float) inset, h = (float) getHeight();
    const float x = rightEdgeBefore (caretPosition) + scrollOffset.x;
    return Rectangle<float>::leftTopRightBottom (x, p + scrollOffset.y, x + 2.0f, h - p - 6.0f + scrollOffset.y)
        .toNearestInt();
}

int QWKTextEditor::getCharIndexForPoint (Point<int> point) const
{
    if (! hasLaidOutText()) return 0;
    const auto hit = paragraph->paragraph->getGlyphPositionAtCoordinate (
        (float) point.x - scrollOffset.x - (float) inset, (float) point.y - scrollOffset.y - (float) inset);
    return std::clamp ((int) hit.position, 0, text.length());
}

RectangleList<int> QWKTextEditor::getTextBounds (Range<int> textRange) const
{
    RectangleList<int> list;
    if (text.isEmpty() || ! hasLaidOutText()) return list;
    const auto b = offsetRect (firstBox (textRange.getStart(), textRange.getEnd()), scrollOffset);
    if (! b.isEmpty())
        list.add (Rectangle<float>::leftTopRightBottom (b.left, b.top, b.right, b.bottom).toNearestInt());
    return list;
}

// ---- Mouse -------------------------------------------------------------------------

void QWKTextEditor::mouseDown (const MouseEvent& e)
{
    dragged = false;
    if (selectAllOnFocus) return;
    if (inputMap.isPopupClick (e.mods))
    {
        PopupMenu::dismissAllActiveMenus();
        showContextMenu (e);
        return;
    }
    moveCaretTo (getCharIndexForPoint (e.getPosition()), inputMap.meaningOf (e.mods).has (QWKInputMap::shift));
}

void QWKTextEditor::mouseDrag (const MouseEvent& e)
{
    if (selectAllOnFocus || inputMap.isPopupClick (e.mods)) return;
    dragged = true;
    moveCaretTo (getCharIndexForPoint (e.getPosition()), true);
}

void QWKTextEditor::mouseUp (const MouseEvent& e)
{
    const bool afterDrag = std::exchange (dragged, false);
    if (selectAllOnFocus || afterDrag || inputMap.isPopupClick (e.mods)) return;
    caretPosition = getCharIndexForPoint (e.getPosition());
    painter->resetCaretBlink.store (true);
    updateCaret();
    scaffold->markDirty();
}

void QWKTextEditor::mouseDoubleClick (const MouseEvent& e)
{
    if (e.getNumberOfClicks() >= 3 || ! hasLaidOutText())
        selectAll();
    else
    {
        const int at = getCharIndexForPoint (e.getPosition());
        const auto word = paragraph->paragraph->getWordBoundary ((std::size_t) at);
        moveCaretTo ((int) word.end, false);
        moveCaretTo ((int) word.start, true);
    }
    painter->resetCaretBlink.store (true);
}

PopupMenu QWKTextEditor::makeContextMenu() const
{
    PopupMenu menu;
    menu.addItem (cutItem, "Cut", ! readOnly);
    menu.addItem (copyItem, "Copy", ! selection.isEmpty());
    menu.addItem (pasteItem, "Paste", ! readOnly);
    menu.addItem (deleteItem, "Delete", ! readOnly);
    menu.addSeparator();
    menu.addItem (selectAllItem, "Select All", true);
    return menu;
}

void QWKTextEditor::showContextMenu (const MouseEvent& e)
{
    auto menu = makeContextMenu();
    const auto at = e.getScreenPosition();
    const auto options = PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea ({ at.x, at.y, 1, 1 })
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (22);
    Component::SafePointer<QWKTextEditor> self (this);
    menuShower (menu, options, [self] (int id) {
        if (auto* editor = self.getComponent()) editor->performMenuItem (id);
    });
}

void QWKTextEditor::performMenuItem (int id)
{
    switch (id)
    {
        case cutItem: cut(); break;
        case copyItem: copy(); break;
        case pasteItem: paste(); break;
        case deleteItem: deleteSelection(); break;
        case selectAllItem: selectAll(); break;
        default: break;
    }
}

// ---- Keys --------------------------------------------------------------------------

bool QWKTextEditor::handleMovementKey (QWKInputMap::Key key, QWKInputMap::EditKey editKey,
                                       QWKInputMap::Modifiers meaning)
{
    using Key = QWKInputMap::Key;
    using EditKey = QWKInputMap::EditKey;
    const bool shift = meaning.has (QWKInputMap::shift);
    const bool command = meaning.has (QWKInputMap::command);
    const bool option = meaning.has (QWKInputMap::option);
    const bool control = meaning.has (QWKInputMap::control);
    const int total = text.length();
    const bool isArrow = key == Key::up || key == Key::down || key == Key::left || key == Key::right;

    if (command && ! control && ! option && isArrow)
    {
        moveCaretTo (key == Key::up || key == Key::left ? 0 : total, shift);
        return true;
    }
    if ((command ? 1 : 0) + (option ? 1 : 0) + (control ? 1 : 0) > 1) return false;
    const bool byWord = control || option;
    const bool plain = ! (command || option || control);

    if (key == Key::left)
    {
        if (! shift && ! selection.isEmpty())
            moveCaretTo (selection.getStart(), false);
        else if (byWord)
            moveCaretTo (caretPosition > 0 && hasLaidOutText()
                             ? (int) paragraph->paragraph->getWordBoundary ((std::size_t) caretPosition - 1).start
                             : 0,
                         shift);
        else
            moveCaretTo (caretPosition - 1, shift);
        return true;
    }
    if (key == Key::right)
    {
        if (! shift && ! selection.isEmpty())
            moveCaretTo (selection.getEnd(), false);
        else if (byWord)
            moveCaretTo (hasLaidOutText()
                             ? (int) paragraph->paragraph->getWordBoundary ((std::size_t) caretPosition).end
                             : total,
                         shift);
        else
            moveCaretTo (caretPosition + 1, shift);
        return true;
    }
    if (editKey == EditKey::home || editKey == EditKey::end)
    {
        moveCaretTo (editKey == EditKey::home ? 0 : total, shift);
        return true;
    }
    if (plain && (key == Key::up || editKey == EditKey::pageUp))
    {
        moveCaretTo (0, shift);
        return true;
    }
    if (plain && (key == Key::down || editKey == EditKey::pageDown))
    {
        moveCaretTo (total, shift);
        return true;
    }
    return false;
}

bool QWKTextEditor::keyPressed (const KeyPress& key)
{
    using Key = QWKInputMap::Key;
    const auto meaning = inputMap.meaningOf (key.getModifiers());
    const auto k = inputMap.keyOf (key);
    const auto editKey = inputMap.editKeyOf (key);
    const bool insertKey = editKey == QWKInputMap::EditKey::insert;
    const juce_wchar letter = lowerKey (key);
    const bool commandOnly = meaning.isOnly (QWKInputMap::command);
    const bool commandCopy = commandOnly && letter == 'c';
    const bool commandSelectAll = commandOnly && letter == 'a';
    const bool commandPaste = commandOnly && letter == 'v';

    // Pro Tools sends a pasted text once as text and once as the key; the
    // second must not paste again.
    if (commandPaste && hostIsProTools != nullptr && hostIsProTools() && readClipboard != nullptr
        && text.endsWith (readClipboard()))
        return false;

    if (readOnly && ! (commandCopy || commandSelectAll)) return false;

    if (handleMovementKey (k, editKey, meaning)) return true;

    const int held = (meaning.has (QWKInputMap::command) ? 1 : 0) + (meaning.has (QWKInputMap::option) ? 1 : 0)
                     + (meaning.has (QWKInputMap::control) ? 1 : 0);
    const bool controlAlone = meaning.isOnly (QWKInputMap::command) || meaning.isOnly (QWKInputMap::control);
    const bool shiftAlone = meaning.isOnly (QWKInputMap::shift);

    if (commandCopy || (controlAlone && insertKey))
        copy();
    else if ((commandOnly && letter == 'x') || (shiftAlone && k == Key::forwardDelete))
        cut();
    else if (commandPaste || (shiftAlone && insertKey))
        paste();
    else if (held <= 1 && k == Key::forwardDelete)
    {
        if (selection.isEmpty() && caretPosition < text.length())
            selection = Range<int> (caretPosition, caretPosition + 1);
        deleteSelection();
    }
    else if (held <= 1 && k == Key::backspace)
    {
        if (selection.isEmpty() && caretPosition > 0) selection = Range<int> (caretPosition - 1, caretPosition);
        deleteSelection();
    }
    else if (commandSelectAll)
        selectAll();
    else if (k == Key::escape || (k == Key::enter && meaning.isEmpty()))
    {
        if (k == Key::escape)
            escapePressed.emit();
        else
            returnPressed.emit();
        updateCaret();
        scaffold->markDirty();
        return consumeReturnAndEscape;
    }
    else
    {
        // Typed characters; Tab and other control characters are left to
        // the focus traversal and the parent.
        const juce_wchar c = key.getTextCharacter();
        if (c < 0x20) return false;
        insertTextAtCaret (String::charToString (c));
    }
    return true;
}

// ---- Focus and ticks -------------------------------------------------------------------

void QWKTextEditor::focusGained (FocusChangeType)
{
    if (selectAllOnFocus)
    {
        moveCaretTo (0, false);
        moveCaretTo (text.length(), true);
    }
    painter->resetCaretBlink.store (true);
    updateTextLayout(); // the placeholder goes
    needsUpdate.store (true);
}

void QWKTextEditor::focusLost (FocusChangeType)
{
    underlines.clear();
    painter->resetCaretBlink.store (true);
    moveCaretTo (0, false);
    updateTextLayout(); // the placeholder returns
    needsUpdate.store (true);
}

void QWKTextEditor::resized() { updateTextLayout(); }

bool QWKTextEditor::update (bool force)
{
    // A forced poll also takes a pending request: it republishes anyway.
    const bool pending = needsUpdate.exchange (false);
    const bool go = force || pending || hasKeyboardFocus (false);
    if (go)
    {
        updateCaret();
        scaffold->markDirty();
    }
    return go;
}

} // namespace juce
