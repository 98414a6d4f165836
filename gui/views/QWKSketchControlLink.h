/*
 * Forwards every link operation to a QWKSketchControl and translates between the link's plain
 * structs and the control's own types. The class keeps no state: the control arrives with each
 * call, so one link can serve many controls. Arrow keys are wrapped by record before they reach
 * the control, while geometry read back from the painter goes through anchorOf, both for the
 * change test in setAnchor and for the drawing callback.
 */
#pragma once

// The editor's link between the compressor view's widgets and the sketch
// controls they host: each operation is the control's own (steps, focus,
// keys, the handle record, the draw callback), so the widgets keep the
// controls' thread rules without knowing them.

#include "gui/controls/QWKSketchControl.h"
#include "gui/views/SketchControlLink.h"

class QWKSketchControlLink : public SketchControlLink
{
public:
    void stepUp (juce::QWKSketchControl& control, const juce::ModifierKeys& modifiers) override
    {
        control.stepUp (modifiers);
    }
    bool doubleClickToType (const juce::QWKSketchControl& control) const override
    {
        return control.doubleClickKeyEntry == 1;
    }
    void arrowKeyPressed (juce::QWKSketchControl& control, const juce::KeyPress& key) override
    {
        control.arrowKeyPressed (record (control, key));
    }
    void arrowKeyReleased (juce::QWKSketchControl& control, const juce::KeyPress& key) override
    {
        control.keyUp (record (control, key));
    }
    bool handleKeyPress (juce::QWKSketchControl& control, const juce::QWKKeyHandler::KeyRecord& r) override
    {
        return control.keyDown (r);
    }

    bool setAnchor (juce::QWKSketchControl& control, const Anchor& a) override
    {
        // The comparison is exact and includes the rotation, so a caller may pass the same anchor
        // every frame: the control is then left untouched and false is returned.
        if (anchor (control) == a) return false;
        control.setDrawRect (a.x, a.y, a.width, a.height);
        control.setAngle (a.rotation);
        return true;
    }
    Anchor anchor (const juce::QWKSketchControl& control) const override
    {
        return anchorOf (*control.getSketchPainter());
    }
    void setHandle (juce::QWKSketchControl& control, float x, float y, float width, float height,
                    float cornerRadius) override
    {
        control.setHandle (x, y, width, height, cornerRadius);
    }
    void setPresentation (juce::QWKSketchControl& control, const Presentation& p) override
    {
        // The hit rule is stored before the hidden state, so a control that this call hides
        // already has the rule that goes with being hidden.
        control.hiddenHandlesIgnoreHits = p.ignoresMouseWhileHidden;
        control.tooltipShowsValue = p.valueText;
        control.setHidden (p.hidden);
    }
    void setFocusRingWidth (juce::QWKSketchControl& control, float width) override
    {
        control.editFocusRing ([width] (juce::QWKFocusRing::Data& ring) { ring.strokeWidth = width; });
    }
    void setHandleDrawing (juce::QWKSketchControl& control, HandleDrawing drawing) override
    {
        // An empty drawing has to clear the callback. Wrapped in the lambda below it would look
        // like a valid callback and throw std::bad_function_call when drawn.
        if (! drawing)
        {
            control.setDrawCallback ({});
            return;
        }
        // The callback owns the drawing, and it reads the anchor from the painter at each draw, so
        // a later setAnchor takes effect without installing the drawing again.
        control.setDrawCallback (
            [drawing = std::move (drawing)] (gfx::Canvas* canvas, juce::QWKSketchControl::ControlPainter* painter) {
                drawing (canvas, anchorOf (*painter));
            });
    }

private:
    static Anchor anchorOf (const juce::QWKSketchControl::ControlPainter& painter)
    {
        // The four rectangle values come from a single load and so belong together; the angle is a
        // second, separate load.
        const auto r = painter.drawRect.load();
        return { r.x, r.y, r.width, r.height, painter.angle.load() };
    }
    static juce::QWKKeyHandler::KeyRecord record (juce::QWKSketchControl& control, const juce::KeyPress& key)
    {
        juce::QWKKeyHandler::KeyRecord r;
        r.key = key;
        r.originatingComponent = &control;
        return r;
    }
};
