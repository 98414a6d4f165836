#pragma once

// What the compressor view's widgets do to the editor's parameter controls
// that they host (the filter handles' controls, the gain-reduction range
// control): step them, move the keyboard focus between them, hand them
// arrow keys, tell them where their handle is and how to present
// themselves. The widgets go through this one link so that they depend on
// the controls' operations, not on how a control implements them; tests
// record the calls.
//
// Threads: the mouse and key operations are called on the message thread,
// the geometry (anchor, handle) on the render thread; a link's
// implementation keeps the control's own thread rules (atomic switches,
// compare-and-swap of the handle record).

#include "gui/controls/QWKKeyHandler.h"
#include "gui/controls/QWKSketchControl.h"
#include "platform/gfx/Canvas.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SketchControlLink
{
public:
    // The anchor rectangle of a control's painter, with its rotation.
    struct Anchor
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        float rotation = 0.0f;

        friend bool operator== (const Anchor&, const Anchor&) = default;
    };

    // How a hosted control shows itself: nothing drawn, no mouse hits while
    // hidden, its value in its descriptive text.
    struct Presentation
    {
        bool hidden = false;
        bool ignoresMouseWhileHidden = false;
        bool valueText = true;

        friend bool operator== (const Presentation&, const Presentation&) = default;
    };

    using HandleDrawing = std::function<void (gfx::Canvas*, const Anchor&)>;

    virtual ~SketchControlLink() = default;

    // One step up in the mode the modifiers choose.
    virtual void stepUp (juce::QWKSketchControl& control, const juce::ModifierKeys& modifiers) = 0;
    virtual bool hasKeyboardFocus (const juce::QWKSketchControl& control) const
    {
        return control.hasKeyboardFocus (false);
    }
    virtual void grabKeyboardFocus (juce::QWKSketchControl& control) { control.grabKeyboardFocus(); }
    // The DoubleClickKeyEntry preference as the control applies it: a single
    // click does not focus the control.
    virtual bool doubleClickToType (const juce::QWKSketchControl& control) const = 0;
    // An arrow key pressed on the control (begins a keyboard gesture and
    // steps), and released (ends it).
    virtual void arrowKeyPressed (juce::QWKSketchControl& control, const juce::KeyPress& key) = 0;
    virtual void arrowKeyReleased (juce::QWKSketchControl& control, const juce::KeyPress& key) = 0;
    // Hands a key press to the control's own key handler; its result.
    virtual bool handleKeyPress (juce::QWKSketchControl& control, const juce::QWKKeyHandler::KeyRecord& record) = 0;

    // Painter and handle. setAnchor returns whether anything changed (the
    // control then repaints).
    virtual bool setAnchor (juce::QWKSketchControl& control, const Anchor& anchor) = 0;
    virtual Anchor anchor (const juce::QWKSketchControl& control) const = 0;
    virtual void setHandle (juce::QWKSketchControl& control, float x, float y, float width, float height,
                            float cornerRadius) = 0;
    virtual void setPresentation (juce::QWKSketchControl& control, const Presentation& presentation) = 0;
    virtual void setFocusRingWidth (juce::QWKSketchControl& control, float width) = 0;
    // Drawn by the control's painter before its value display.
    virtual void setHandleDrawing (juce::QWKSketchControl& control, HandleDrawing drawing) = 0;
};
