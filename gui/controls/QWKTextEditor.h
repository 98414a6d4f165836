#pragma once

// The single-line text field of the editor's forms (preset names, notes,
// the read-only address field).
//
// The text is a juce::String (UTF-8 inside); every position (caret,
// selection, underlines, the platform's ranges) counts Unicode code points,
// never bytes or UTF-16 units, which is also what the paragraph layout
// counts. The field is a JUCE TextInputTarget, so the platform's text input,
// including input methods composing CJK text, reaches it through the same
// calls as typing: the peer asks for the caret and the selection, replaces
// the selection with insertTextAtCaret and marks the composition with
// setTemporaryUnderlining.
//
// Like every widget the field never draws on the message thread: it lays
// its text out as a paragraph, publishes the caret, selection and underline
// shapes through an MRVDataMover and stores the paragraph into the painter
// atomically; the painter draws on the render thread and blinks the caret
// (66 frames a period, visible in the first half; any edit shows it at once).
//
// What reaches the outside world goes through members a test can replace:
// the clipboard, the popup menu and the host check.

#include "core/utils/MRVDataMover.h"
#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKParagraph.h"
#include "gui/framework/QWKTextStyle.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{

// The longest preset name, in code points. Names are shown whole in the
// toolbar's preset field and in one row of the preset list; 64 characters
// already overflow both at the editor's sizes, and the bound keeps a name
// (at most 4 bytes per code point) within 256 bytes wherever it is stored
// or put into a file or window title.
constexpr int presetNameMaxLength = 64;

// A preset name as it may be stored: C0 control characters (U+0000 to
// U+001F, which include line breaks and tabs) and DEL (U+007F) removed, then
// cut to presetNameMaxLength code points. Names typed into a field with the
// preset-name rules already are; names from elsewhere go through this.
String sanitisePresetName (const String& name);

class QWKTextEditor : public QWKComponent, public TextInputTarget, public QWKSignals::Trackable
{
public:
    // Standard command ids of the context menu's items.
    enum MenuItem : int
    {
        deleteItem = 4098,
        cutItem = 4099,
        copyItem = 4100,
        pasteItem = 4101,
        selectAllItem = 4102
    };

    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        struct Data
        {
            bool caretVisible = false;
            struct
            {
                float x = 7.0f, y = 3.0f;
            } scrollOffset;
            gfx::Rect innerRect {};
            gfx::Rect caretRect {};
            gfx::Rect selectionRect {}; // all zero: none
            gfx::Path underlinePath;
        };

        Painter();

        void paint (gfx::Canvas* canvas) override;

        Data& editPending() { return pending; }
        void publish() { *mover.write() = pending; }

        void storeParagraph (std::shared_ptr<QWKParagraph> p) { paragraph.store (std::move (p)); }
        std::shared_ptr<QWKParagraph> loadParagraph() const { return paragraph.load(); }

        // Render thread only: the blink's position in its period (0 to 1).
        float caretPhase = 0.0f;
        int caretFrame = 0;
        // Set by the message thread after an edit: the next frame restarts
        // the blink with the caret shown.
        std::atomic<bool> resetCaretBlink { false };

    private:
        MRVDataMover<Data> mover;
        Data pending;
        std::atomic<std::shared_ptr<QWKParagraph>> paragraph;
    };

    QWKTextEditor();
    ~QWKTextEditor() override;

    // ---- Signals --------------------------------------------------------------
    QWKSignals::Signal<void()> textChanged;   // after every insertion or deletion
    QWKSignals::Signal<void()> escapePressed; // Escape
    QWKSignals::Signal<void()> returnPressed; // Return without modifiers

    // ---- Owner operations -------------------------------------------------------
    // Replaces the text (through the input limits, when set) and puts the
    // caret at the start without a selection.
    void setText (const String& newText);
    const String& getText() const { return text; }
    // Shown dimmed while the field is empty and not focused.
    void setPlaceholder (const String& newPlaceholder, std::uint32_t colour);

    // Lays the text (or the placeholder) out again, scrolls the caret into
    // view and republishes the caret record.
    void updateTextLayout();
    // Republishes the caret, selection and underline record.
    void updateCaret();

    // Clamped to 0 .. code points. Selecting extends the selection from
    // whichever end the caret is moving (see the .cpp).
    void moveCaretTo (int index, bool selecting);
    void deleteSelection();
    void paste();
    void copy();
    void cut();
    void selectAll();

    // The context menu as shown (ids above); performMenuItem runs an id.
    PopupMenu makeContextMenu() const;
    void performMenuItem (int id);

    std::shared_ptr<Painter> getPainter() const { return painter; }
    std::shared_ptr<QWKParagraph> getParagraph() const { return paragraph; }
    int getSelectionStart() const { return selection.getStart(); }
    int getSelectionEnd() const { return selection.getEnd(); }
    const std::vector<Range<int>>& getUnderlines() const { return underlines; }
    int getDragMode() const { return dragMode; }
    Point<float> getScrollOffset() const { return scrollOffset; }

    // ---- Owner settings (before use) ----------------------------------------------
    bool readOnly = false;
    bool consumeReturnAndEscape = true;
    bool selectAllOnFocus = false;
    std::int32_t inset = 2;
    QWKTextStyle textStyle;
    QWKInputMap inputMap;

    // Limits applied to everything inserted (typing, paste, input methods,
    // setText). None by default; usePresetNameRules sets the preset-name
    // bounds.
    struct InputLimits
    {
        int maxCodePoints = 0; // 0: no limit
        bool stripControlCharacters = false;
    };
    InputLimits limits;
    void usePresetNameRules() { limits = { presetNameMaxLength, true }; }

    // The outside world, replaceable by tests.
    std::function<String()> readClipboard;
    std::function<void (const String&)> writeClipboard;
    std::function<bool()> hostIsProTools;
    std::function<void (PopupMenu&, const PopupMenu::Options&, std::function<void (int)>)> menuShower;

    // ---- TextInputTarget --------------------------------------------------------------
    bool isTextInputActive() const override;
    Range<int> getHighlightedRegion() const override { return selection; }
    void setHighlightedRegion (const Range<int>& newRange) override;
    void setTemporaryUnderlining (const Array<Range<int>>& underlinedRegions) override;
    String getTextInRange (const Range<int>& range) const override;
    void insertTextAtCaret (const String& textToInsert) override;
    int getCaretPosition() const override { return caretPosition; }
    Rectangle<int> getCaretRectangleForCharIndex (int characterIndex) const override;
    int getTotalNumChars() const override { return text.length(); }
    int getCharIndexForPoint (Point<int> point) const override;
    RectangleList<int> getTextBounds (Range<int> textRange) const override;

    // ---- JUCE -----------------------------------------------------------------------------
    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    void mouseDoubleClick (const MouseEvent& e) override;
    bool keyPressed (const KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    // True when forced, when something asked for it, or while focused (so
    // the caret blinks); then republishes and marks dirty.
    bool update (bool force) override;

private:
    // The text with the input limits applied for insertion into a text that
    // keeps `kept` code points.
    String limitInsertion (const String& s, int kept) const;
    // The first box of the code points [start, end) (empty when none).
    gfx::Rect firstBox (int start, int end) const;
    // The right edge of the box of the code point before index (0 at 0).
    float rightEdgeBefore (int index) const;
    bool hasLaidOutText() const;
    void showContextMenu (const MouseEvent& e);
    bool handleMovementKey (QWKInputMap::Key key, QWKInputMap::EditKey editKey, QWKInputMap::Modifiers meaning);

    std::shared_ptr<Painter> painter;
    std::shared_ptr<QWKParagraph> paragraph;
    Point<float> scrollOffset { 7.0f, 3.0f };
    int caretPosition = 0;
    Range<int> selection;
    std::vector<Range<int>> underlines;
    std::atomic<bool> needsUpdate { true };
    int dragMode = 0; // 0 none, 1 moving the selection's start, 2 its end
    bool dragged = false;
    String text;
    String placeholder;
    std::uint32_t placeholderColour = 0;
};

} // namespace juce
