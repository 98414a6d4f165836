#pragma once

// The control of a choice laid out as separate positions, each with its own
// rectangle (widget kinds 7 and 8): a press selects a position, a drag
// follows the pointer across them, Return advances, and the arrows move to
// the neighbour that lies in the arrow's direction on screen. Kind 7 shows
// each position's drawing under a rounded selection box that glides to the
// selected position; style 7 is a two-position switch with a knob; kind 8
// draws only the box.
//
// The box is eased on the message thread and handed to the painter as one
// 16-byte atomic, so the render thread never sees a torn rectangle. A value
// without a rectangle (out of range) draws no box and moves nothing.

#include "gui/controls/QWKControl.h"
#include "gui/framework/QWDrawingItem.h"
#include "gui/framework/QWDrawingJSON.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

namespace juce
{

class QWKToggle : public QWKControl
{
public:
    struct Box
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    struct Geometry
    {
        const ParameterDescriptor* descriptor = nullptr;
        bool drawings = false;
        std::vector<Box> rects; // control coordinates, one per position
    };

    class ControlPainter : public QWKControl::Painter
    {
    public:
        ControlPainter (const ParameterDescriptor& row, float initialValue, const Geometry& geometry);
        void paintControl (gfx::Canvas* canvas, const Data& data) override;
        void loadPositionDrawings (const Data& frame);

        const Geometry& geometry;
        std::vector<QWDrawingItemList> positionDrawings;
        std::atomic<Box> box;

    private:
        std::shared_ptr<QWDrawingJSON> drawing;
        int loadedLanguage = -1, loadedScheme = -1;
        bool loadedCovered = false;
    };

    // rects: the positions' rectangles in editor coordinates.
    QWKToggle (QWKAudioParameter& parameter, unsigned index, const std::vector<DescriptorRect>& rects);
    ~QWKToggle() override;

    // The next position, wrapping from the last to the first. Opens no
    // gesture: the callers own one.
    void advance();

    void mouseMove (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void resized() override { update (true); }
    bool keyDown (const KeyRecord&) override;
    bool keyUp (const KeyRecord&) override;
    void arrowKeyPressed (const KeyRecord&) override;

    const Geometry& getGeometry() const { return geometry; }
    Box getBox() const { return box; }
    std::shared_ptr<ControlPainter> getControlPainter() const { return controlPainter; }
    // The position whose rectangle holds p (the first in position order),
    // or -1.
    int positionAt (Point<float> p) const;

protected:
    void valueChanged() override;

private:
    static Options optionsFor (const ParameterDescriptor& row);
    void setPosition (int position);
    int currentPosition() const { return (int) displayedPlain(); }

    Geometry geometry;
    std::shared_ptr<ControlPainter> controlPainter;
    Box box;
    float pressValue = 0.0f;
    Point<float> pressPosition;
};

} // namespace juce
