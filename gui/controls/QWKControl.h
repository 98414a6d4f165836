#pragma once

// The base of the editor's parameter widgets (slider, indexed, number,
// toggle, sketch and blank controls). A control is bound to one host
// parameter and keeps a private copy of its table row. It owns what every
// kind shares:
//   - every change reaches the host as a change gesture of its source
//     around a set-with-notification: source 0 mouse and wheel, source 1
//     keyboard, typed entry and tap tempo; gestures nest by count, so the
//     host always sees balanced begin/end pairs;
//   - steps and snapping (QWKControlSteps.h), the step mode from the
//     modifiers through the one input map (QWKInputMap.h), dragging, the
//     wheel and trackpad, modifier clicks, tap tempo;
//   - typed entry (QWKTypedEntry.h) and the value text;
//   - the per-tick update, the inactive and enabled states, the lock, the
//     modal cover, hover and tooltips, keyboard focus.
//
// The painter draws on the render thread and never reads the control: the
// control publishes a small record (Painter::Data) through the painter's
// MRVDataMover, and starts animation channels (atomics). Everything else
// here runs on the message thread.

#include "core/utils/MRVDataMover.h"
#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKControlSteps.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/controls/QWKKeyHandler.h"
#include "gui/controls/QWKPainterAnimation.h"
#include "gui/controls/QWKTapTempo.h"
#include "gui/controls/QWKTypedEntry.h"
#include "gui/framework/QWDrawingItem.h"
#include "gui/framework/QWDrawingJSON.h"
#include "gui/framework/QWKColourScheme.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKFocusRing.h"
#include "gui/framework/QWKTextRun.h"
#include "params/host/QWKAudioParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{

// The tooltip side of a control: the window shows the text only while
// `shown` is set.
class QWKTooltipClient : public SettableTooltipClient
{
public:
    bool hovering = false;
    bool shown = false;
    String tooltipText;

    void showTooltip()
    {
        shown = true;
        setTooltip (tooltipText);
    }
    void hideTooltip()
    {
        shown = false;
        setTooltip ({});
    }
};

class QWKControl : public QWKComponent, public QWKFocusRing, public QWKTooltipClient, public QWKKeyHandler
{
public:
    using EntryMode = int; // QWKTypedEntry::Mode
    using StepMode = QWKStepMode;

    // Gesture sources of the controls' changes.
    static constexpr std::int32_t mouseSource = 0;
    static constexpr std::int32_t keyboardSource = 1;

    struct Options
    {
        EntryMode entryMode = QWKTypedEntry::none;
        // Stepping past the end of the range continues at the other end.
        bool wrapAround = false;
        // The whole drag is one host gesture (opened on mouse down).
        bool gesturePerDrag = false;
        bool invertWheel = false;
        bool swallowKeyRepeats = false;
        // The 't' key taps the tempo; with tapByClick a plain click too.
        bool tapTempo = false;
        bool tapByClick = false;

        // What every dragged kind shares: one gesture per drag, and for a
        // row with a tap scale the tap tempo ('t', and a click too for every
        // widget kind but 0) with key repeats swallowed.
        static Options draggedWithTap (const ParameterDescriptor& row)
        {
            Options o;
            o.gesturePerDrag = true;
            if (row.tapScale != 0.0f)
            {
                o.swallowKeyRepeats = true;
                o.tapTempo = true;
                o.tapByClick = row.widgetKind != WidgetKind::slider;
            }
            return o;
        }
    };

    enum class ABAction : int
    {
        a = 0,
        b = 1
    };

    // The control's painter: hover marks, inactive dimming and the tap dip;
    // the kinds draw their value in paintControl.
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        using TextData = QWKTextData;

        struct Data
        {
            std::int32_t language = 12;
            std::int32_t colourScheme = QWKColourScheme::unset;
            bool hoverMarkersEnabled = true;
            float value = 0.0f;
            float inactiveAmount = 0.0f;
            bool locked = false, hover = false, coveredByModal = false, lockable = false;
            std::shared_ptr<TextData> text;
        };

        // channels: 7 for a control. row: the table's row (not a copy).
        Painter (int channelCount, const ParameterDescriptor& row, float initialValue);

        void paint (gfx::Canvas* canvas) override;
        virtual void paintControl (gfx::Canvas* canvas, const Data& data);

        // Message thread: edit the working copy, then publish it whole.
        Data& editPending() { return pendingData; }
        const Data& getPending() const { return pendingData; }
        void publish() { *mover.write() = pendingData; }
        // Render thread: the newest record.
        const Data& consume() { return mover.read(); }

        QWKPainterAnimation& channel (std::size_t i) { return *animations.at (i); }

        // The alpha of the tap dip while the tap channel runs: down to 0.5
        // at a quarter of the channel, back to 1 at its end.
        static float tapDip (bool running, float progress);
        // The layer alpha of a paint: the dip, times 1 - 0.6 x inactive for
        // a control that is not paired with another.
        static float layerAlpha (float dip, float inactiveAmount, bool paired);
        // The value text's alpha: 1 - 0.25 x inactive.
        static float textAlpha (float inactiveAmount) { return 1.0f - 0.25f * inactiveAmount; }

        // The hatch of a locked control: short strokes along the four
        // edges, in the margin around the value area, and nested corner
        // marks. Empty for a sketch widget (its view draws the lock).
        static gfx::Path buildLockHatch (const ParameterDescriptor& row);

        // Render thread: the background and label items of the record's
        // language, colour scheme and hover setting, rebuilt only when one
        // of them changed.
        void rebuildDrawItems (const Data& data);
        // Render thread: draws those items as last built (a range control
        // draws its upper handle's, the shared track, this way).
        void drawItems (gfx::Canvas* canvas) const
        {
            backgroundItems.draw (canvas);
            labelItems.draw (canvas);
        }
        // Render thread: how a kind draws those items under its value (all
        // of them, as drawItems, unless the kind leaves some out or clips
        // them around what it draws).
        virtual void paintItems (gfx::Canvas* canvas, const Data&) { drawItems (canvas); }
        const QWDrawingItemList& backgroundItemList() const { return backgroundItems; }
        const QWDrawingItemList& labelItemList() const { return labelItems; }

        const ParameterDescriptor& row;
        float hoverAmount = 0.0f; // render thread
        // Render thread, for inspection: the last layer alpha painted and
        // how often the item lists were built.
        float lastLayerAlpha = 1.0f;
        int itemRebuilds = 0;

    private:
        std::shared_ptr<QWDrawingJSON> drawing;
        bool itemsBuilt = false;
        std::int32_t itemsLanguage = 0, itemsScheme = 0;
        bool itemsHover = false;
        QWDrawingItemList labelItems, backgroundItems;
        gfx::Path lockHatch;
        bool lockHatchBuilt = false;

        MRVDataMover<Data> mover;
        Data pendingData;
        std::shared_ptr<TextData> lastText;
    };

    // index must be a row of the parameter's table (else std::out_of_range
    // "array::at").
    QWKControl (QWKAudioParameter& parameter, unsigned index, Options options);
    ~QWKControl() override;

    // ---- Signals ---------------------------------------------------------------
    QWKSignals::Signal<void (bool)> menuOpenChanged;
    QWKSignals::Signal<void (ABAction)> abRequested;

    // ---- What the editor pushes --------------------------------------------------
    int doubleClickKeyEntry = 0; // 1: DoubleClickKeyEntry is Double-Click
    bool scrollingEnabled = false;
    bool tooltipsEnabled = false;
    int granularity = 0; // 1: Granularity is Coarse
    bool midiLearnActive = false;
    bool keyInputSuspended = false;
    std::optional<double> hostTempo;
    // What the modifiers and keys mean (tests pass another platform's).
    QWKInputMap inputMap;
    // Clocks: wall-clock and steady milliseconds (tests inject their own).
    std::function<std::int64_t()> wallClockMs;
    std::function<double()> steadyClockMs;

    // ---- Per tick and state ----------------------------------------------------
    bool update (bool force) override;
    bool setDisplayedValue (unsigned index, float normalised);
    float getDisplayedValue() const { return displayedValue.load(); }
    void setInactiveBy (unsigned index, bool isInactiveBy) { inactiveBy.at (index).store (isInactiveBy); }
    void updateInactiveState();
    bool isInactive() const { return inactive.load(); }
    void refreshEnabledState();
    void setLockIndicator (bool locked);
    void setCoveredByModal (bool covered);
    virtual void setDisplayOptions (int language, int colourScheme, bool hoverMarkersEnabled);
    virtual void updateMouseCursor() {}
    // The dependency set: parameter index -> that parameter's control is
    // active (dependency mode 1 only).
    std::map<unsigned, std::atomic<bool>> dependencies;

    // ---- Values (message thread) -------------------------------------------------
    float setNormalisedSnapped (int stepMode, float normalised);
    virtual float dragToValue (int stepMode, float startValue, float dx, float dy);
    virtual void stepUp (ModifierKeys modifiers);
    virtual void stepDown (ModifierKeys modifiers);
    virtual bool acceptStep (int stepMode, float oldPlain, float newPlain);
    bool handleModifierClick (ModifierKeys modifiers);
    bool handleDragModifierChange (ModifierKeys modifiers, bool positionGiven, float x, float y);
    void tapTempo (int source, double timeMs);
    int stepModeFor (ModifierKeys modifiers) const { return inputMap.stepMode (modifiers, granularity == 1); }

    // ---- Mouse, keys, focus ------------------------------------------------------
    void mouseMove (const MouseEvent&) override;
    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override {}
    void mouseUp (const MouseEvent&) override;
    void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override;
    // Records the visibility the show and hide lists request; the control
    // shows only while it is also not hidden by the channel layout.
    void setVisible (bool visible) override;
    // Hidden while its parameter is hidden for the channel layout, whatever
    // the show and hide lists request; shown again as they last requested
    // once the layout allows it.
    void setHiddenByLayout (bool hidden);
    bool hitTest (int x, int y) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    bool isKeyHandlerFor (Component* originatingComponent) override;
    bool keyDown (const KeyRecord&) override;
    bool keyUp (const KeyRecord&) override;
    virtual void arrowKeyPressed (const KeyRecord&);
    virtual bool hitTestValueArea (Point<float> p) const;

    // ---- Typed entry and value text ----------------------------------------------
    bool appendTypedCharacter (juce_wchar c);
    bool deleteTypedCharacter();
    void cancelTypedEntry();
    bool commitTypedEntry();
    const String& getTypedText() const { return typedText; }
    bool isDigitEntryPending() const { return digitEntryPending; }

    struct ValueTextRequest
    {
        int part = 0; // 0 number and unit, 1 number, 2 unit
        int typed = 0;
        std::optional<String> text;
        std::optional<float> value;
    };
    // Rebuilds and publishes the value text; the bounds of list 0.
    gfx::Rect updateValueText();
    void formatValueText (QWKTextData& textData, std::size_t list, const ValueTextRequest& request);
    static std::uint32_t textColour (const ParameterDescriptor& row, int colourScheme, bool coveredByModal);

    // ---- Accessors -------------------------------------------------------------
    QWKAudioParameter& getParameter() const { return parameter; }
    unsigned getParameterIndex() const { return parameterIndex; }
    const ParameterDescriptor& getDescriptor() const { return descriptor; }
    const Options& getOptions() const { return options; }
    std::shared_ptr<Painter> getPainter() const { return painter; }
    bool isBipolar() const { return bipolar; }
    bool hasFractionEntry() const { return fractionEntry; }
    bool isDragging() const { return dragging; }
    const QWKTapTempo* getTapState() const { return tapState.get(); }

protected:
    virtual void valueChanged() {}
    virtual void displayedValueChanged() {}
    virtual void typedTextChanged (const String&) {}

    void setTypedText (const String& text);
    // Sets a plain value (snapped to the fine grid) inside a gesture of the
    // source, with host notification.
    void setPlainWithGesture (std::int32_t source, float plain);
    void setNormalisedNotifying (float normalised);
    const ParameterTable& table() const { return parameter.getTable(); }
    float displayedPlain() const;
    void moveFocusToEditor();
    void resetKeyTable();

    QWKAudioParameter& parameter;
    const unsigned parameterIndex;
    const Options options;
    const ParameterDescriptor descriptor;
    const bool sketchWidget, bipolar, fractionEntry;
    std::shared_ptr<Painter> painter;

    // Drag state.
    bool dragging = false, modifiersChangedDuringDrag = false;
    Point<int> dragReference;
    bool referenceValid = false;
    float referenceValue = 0.0f;
    bool referenceValueValid = false;
    int dragModifiers = 0;
    bool dragModifiersValid = false;
    Point<float> wheelAccumulator;

    std::int64_t focusGainedByClickTime = 0, lastWheelEventTime = 0, lastWheelStepTime = 0, lastMouseDownTime = 0;
    bool wheelTimeValid = false;

    std::vector<std::atomic<bool>> inactiveBy;
    std::atomic<bool> inactive { false };
    std::atomic<bool> needsUpdate { false };
    // The published value text no longer matches what it is made of: the
    // displayed value, the typed text, the language, the colour scheme and
    // whether a modal view covers the control (its ink is transparent
    // then). The kinds that draw a value text rebuild it at their next
    // update; a text left from another of these states would stay on
    // screen until the value moves.
    std::atomic<bool> textStale { true };
    std::atomic<float> displayedValue { 0.0f };
    std::atomic<bool> parameterAcceptsValues { false };
    bool visibleRequest = false, hiddenByLayout = false;
    float caretPhase = 0.0f;

    String typedText;
    bool digitEntryPending = false;
    double digitEntryTime = 0.0;
    std::unique_ptr<QWKTapTempo> tapState;
};

// Widget kind 11: a control with the base painter and the base behaviour.
class QWKBlankControl : public QWKControl
{
public:
    QWKBlankControl (QWKAudioParameter& parameter, unsigned index, Options options);
};

} // namespace juce
