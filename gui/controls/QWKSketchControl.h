#pragma once

// The control of a parameter that a sketch view draws and drags itself (a
// filter handle, the gain-reduction range). It takes no mouse clicks of
// its own: it gives the parameter a focusable control with keyboard
// stepping, typed entry, tooltip and focus ring, forwards the mouse to the
// hosting sketch, and paints the value text inside the handle that the
// sketch publishes to it.
//
// The handle record is written on the message thread and read by the
// painter on the render thread. The rectangles are 16-byte units
// (QWKSharedRect), so a painter never sees x and y of one rectangle with
// the size of another; radius, angle and hidden are single atomic words.
// The sketch's draw callback is a std::function, which cannot be swapped
// under a reader: it is published as an immutable copy through an atomic
// shared pointer, so the render thread either calls the old callback or
// the new one, never one that is half assigned or already destroyed.

#include "gui/controls/QWKControl.h"
#include "gui/controls/QWKSharedRect.h"

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{

class QWKSketchControl : public QWKControl
{
public:
    class ControlPainter : public QWKControl::Painter
    {
    public:
        using DrawCallback = std::function<void (gfx::Canvas*, ControlPainter*)>;

        ControlPainter (const ParameterDescriptor& row, float initialValue);
        ~ControlPainter() override;
        void paintControl (gfx::Canvas* canvas, const Data& data) override;

        // Message thread: installs (or, with an empty function, removes) the
        // callback called at the start of every paint while the handle is
        // shown. Any thread: the current one (null for none).
        void setDrawCallback (DrawCallback callback);
        std::shared_ptr<const DrawCallback> getDrawCallback() const { return drawCallback.load(); }

        // The handle record.
        QWKSharedRect drawRect; // where the text is drawn (written by the sketch)
        QWKSharedRect hitRect;  // where the handle is hit (written by setHandle)
        std::atomic<bool> hidden { false };
        std::atomic<float> cornerRadius { 0.0f };
        std::atomic<float> angle { 0.0f }; // radians, about the draw rectangle's centre

    private:
        std::atomic<std::shared_ptr<const DrawCallback>> drawCallback;
    };

    // host: the component that hosts the control's sketch (the editor's
    // sketch view); mouse events on the control go to it. index must be a
    // row of the parameter's table (else std::out_of_range "array::at").
    QWKSketchControl (QWKAudioParameter& parameter, unsigned index, Component* host);

    // The sketch moved the handle: hit rectangle, corner radius and focus
    // ring follow. Returns whether an update was already pending.
    bool setHandle (float x, float y, float width, float height, float cornerRadius);

    // What the sketch changes directly on the handle; each raises an update.
    void setDrawRect (float x, float y, float width, float height);
    void setAngle (float radians);
    void setHidden (bool hidden);
    void setDrawCallback (ControlPainter::DrawCallback callback)
    {
        sketchPainter->setDrawCallback (std::move (callback));
    }

    // Set by the product's sketch after construction.
    bool tooltipShowsValue = false;
    bool hiddenHandlesIgnoreHits = true;

    void mouseMove (const MouseEvent&) override;
    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void focusGained (FocusChangeType) override;

    // The parameter's accent colour in the light and in the dark scheme.
    Colour getParameterColour (bool dark = false) const;
    Component* getHost() const { return host; }
    std::shared_ptr<ControlPainter> getSketchPainter() const { return sketchPainter; }
    // Whether a point (control coordinates) lies on the handle's rounded hit
    // rectangle, within one pixel; the hidden rule aside.
    bool handleContains (float x, float y) const;

    static Options optionsFor (const ParameterDescriptor& row);

protected:
    void valueChanged() override;
    void typedTextChanged (const String&) override
    {
        textStale.store (true);
        needsUpdate.store (true);
    }

private:
    void forward (void (Component::*handler) (const MouseEvent&), const MouseEvent& e);

    std::shared_ptr<ControlPainter> sketchPainter;
    Component* host;
};

} // namespace juce
