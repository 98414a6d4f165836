#pragma once

// Two parameters that form a range (a low and a high end), edited on one
// shared track. The range control is a plain component that owns two
// slider handles: the upper handle (handle mode 1, the first parameter) in
// the upper half and the lower handle (mode 2, the second parameter) in the
// lower half. Between them lies an 11-pixel dead band around the middle
// line of the value rectangle, where neither handle is hit: a press there
// lands on the range control itself, and because both handles listen to
// its mouse events, the press grabs both and a drag moves the whole range.
//
// Keys: arrows step both ends together; Tab from the focused range control
// goes to the upper handle, Shift+Tab (and "`") to the lower one; Escape
// hands the focus back to the editor.
//
// Nothing keeps the first value at or below the second: each handle edits
// its own parameter. When the handles meet or cross, the band between them
// has no width and the focus ring is not drawn.
//
// The painter runs on the render thread and reads only the record the
// range control publishes through its data mover, plus the upper handle
// painter's drawing items (the shared track), which only the render thread
// touches.

#include "core/utils/MRVDataMover.h"
#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKInputMap.h"
#include "gui/controls/QWKKeyHandler.h"
#include "gui/controls/QWKSlider.h"
#include "gui/framework/QWKComponent.h"
#include "gui/framework/QWKFocusRing.h"
#include "params/host/QWKAudioParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{

class QWKRangeControl : public QWKComponent, public QWKFocusRing, public QWKSignals::Trackable, public QWKKeyHandler
{
public:
    class Painter : public QWKSkiaComponent::PainterBase
    {
    public:
        struct Data
        {
            // Centres of the handles' value boxes, range-control coordinates.
            float upperX = 0.0f, upperY = 0.0f;
            float lowerX = 0.0f, lowerY = 0.0f;
            // The dead band between the handles: left = upper centre x,
            // right = lower centre x (no width when they meet or cross).
            float bandLeft = 0.0f, bandTop = 0.0f, bandRight = 0.0f, bandBottom = 0.0f;
            // The first parameter's accent for the current scheme, opaque.
            std::uint32_t colour = 0;
        };

        explicit Painter (std::shared_ptr<QWKSlider::ControlPainter> upperHandlePainter);
        void paint (gfx::Canvas* canvas) override;

        // Message thread.
        void publish (const Data& next) { *mover.write() = next; }

        const std::shared_ptr<QWKSlider::ControlPainter> upperPainter;

    private:
        MRVDataMover<Data> mover;
    };

    // Tab from the focused range control: forward to the upper handle,
    // backward to the lower one, each only while it can take the focus.
    class QWKKeyboardFocusTraverser : public KeyboardFocusTraverser
    {
    public:
        QWKKeyboardFocusTraverser (QWKSlider* upper, QWKSlider* lower) : upperHandle (upper), lowerHandle (lower) {}

        Component* getDefaultComponent (Component*) override { return focusable (upperHandle); }
        Component* getNextComponent (Component*) override { return focusable (upperHandle); }
        Component* getPreviousComponent (Component*) override { return focusable (lowerHandle); }

    private:
        static Component* focusable (QWKSlider* handle)
        {
            return handle != nullptr && handle->getWantsKeyboardFocus() && handle->isEnabled() ? handle : nullptr;
        }

        QWKSlider* upperHandle;
        QWKSlider* lowerHandle;
    };

    // Both indices must be rows of their parameters' tables (else
    // std::out_of_range "array::at").
    QWKRangeControl (QWKAudioParameter& first, unsigned firstIndex, QWKAudioParameter& second, unsigned secondIndex);
    ~QWKRangeControl() override;

    void mouseDown (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    bool update (bool force) override;

    bool keyDown (const KeyRecord&) override;
    bool keyUp (const KeyRecord&) override;

    // What modifiers and keys mean, for the range control and both handles
    // (tests pass another platform's).
    void setInputMap (QWKInputMap map);
    const QWKInputMap& getInputMap() const { return inputMap; }
    // Language, colour scheme and hover marks, for both handles.
    void setDisplayOptions (int language, int colourScheme, bool hoverMarkersEnabled);

    QWKSlider& getUpperHandle() const { return *upperHandle; }
    QWKSlider& getLowerHandle() const { return *lowerHandle; }
    std::shared_ptr<Painter> getRangePainter() const { return painter; }
    // The record last published to the painter.
    const Painter::Data& getPublishedData() const { return published; }
    bool isPressed() const { return pressed.load(); }

private:
    void updateClickInterception();
    void handleMoved() { needsUpdate.store (true); }
    void moveFocusToEditor();

    std::shared_ptr<QWKSlider> upperHandle, lowerHandle;
    std::shared_ptr<Painter> painter;
    std::atomic<bool> pressed { false }, needsUpdate { false };
    QWKInputMap inputMap;
    Painter::Data published;
    int alphaByte = 255;
};

} // namespace juce
