#pragma once

// A continuous parameter as a rounded value box sliding along the value
// rectangle (the track and its marks are the background drawing's). The
// slider adds the box's geometry and animated movement, the transform that
// places it (straight, rotated or offset), hit testing against the placed
// box, fine per-step dragging, clicks on scale labels that jump to their
// value, and the box painter. Handle modes 1 and 2 make it the upper and
// lower handle of a range control.

#include "core/utils/QWKSignals.h"
#include "gui/controls/QWKControl.h"
#include "gui/controls/QWKSharedRect.h"

namespace juce
{

class QWKSlider : public QWKControl
{
public:
    // Written at construction, read by both threads afterwards.
    struct Geometry
    {
        const ParameterDescriptor* descriptor = nullptr;
        int handleMode = 0; // 0 slider, 1 upper handle, 2 lower handle
        float boxLength = 0.0f, boxThickness = 20.0f;
        gfx::Rect valueRect;
        float handleGap = 0.0f;
    };

    class ControlPainter : public QWKControl::Painter
    {
    public:
        ControlPainter (const ParameterDescriptor& row, float initialValue, const Geometry& geometry);
        void paintControl (gfx::Canvas* canvas, const Data& data) override;
        // The artwork under the slider, less the scale labels the value's
        // plate (edge-aligned style) overlaps where it is painted: the plate
        // shows the value, and a label half hidden by it reads as garbage.
        // A label is drawn whole again once the plate has left it.
        void paintItems (gfx::Canvas* canvas, const Data& data) override;
        // Where the plate lies in the box's coordinates, the box at b
        // (empty for other styles, and when no plate is drawn).
        gfx::Rect plateInBox (const Data& data, const QWKRect16& b) const;

        const Geometry& geometry;
        QWKSharedRect box;
        std::atomic<bool> showText { false };
        std::atomic<float> controlHeight { 0.0f };

    private:
        // The box as the artwork was painted for this frame, so the value
        // is painted where the hidden labels were chosen.
        QWKRect16 frameBox;
        bool frameBoxTaken = false;
    };

    // handleMode: 0 for a slider, 1 and 2 for the handles of a range
    // control. index must be a row of the parameter's table (else
    // std::out_of_range "array::at").
    QWKSlider (QWKAudioParameter& parameter, unsigned index, int handleMode, int boxLength);

    // Emitted whenever the box has been recomputed and published.
    QWKSignals::Signal<void()> valueBoxMoved;

    // Where the box (track coordinates) lands in the control.
    AffineTransform valueBoxTransform (bool useValue, float boxX, float boxWidth, float boxHeight,
                                       float controlHeight) const;
    // The plate under a style-11 slider's value: white or near-black,
    // whichever the value's ink contrasts with more.
    static std::uint32_t valuePlateColour (std::uint32_t ink);
    // Where that plate lies in the control (empty for other styles and
    // before the value's text exists).
    Rectangle<float> valuePlate() const;

    static AffineTransform valueBoxTransform (const Geometry& geometry, bool useValue, float boxX, float boxWidth,
                                              float boxHeight, float controlHeight);
    // The centre of the placed box in the parent's coordinates.
    Point<int> valueBoxCentre() const;

    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void resized() override;
    void focusLost (FocusChangeType) override;
    void arrowKeyPressed (const KeyRecord&) override;
    bool hitTestValueArea (Point<float> p) const override;

    const Geometry& getGeometry() const { return geometry; }
    QWKRect16 getValueBox() const { return valueBox; }
    std::shared_ptr<ControlPainter> getSliderPainter() const { return sliderPainter; }
    bool isTextShown() const { return textShown; }

    static Options optionsFor (const ParameterDescriptor& row);

protected:
    void valueChanged() override;
    void typedTextChanged (const String&) override;

private:
    void showTextDisplay (bool on);
    void publishBox();
    Point<float> boxCentre() const;
    int dragStepMode (ModifierKeys modifiers) const;

    Geometry geometry;
    std::shared_ptr<ControlPainter> sliderPainter;
    bool typing = false, textShown = false;
    QWKRect16 valueBox;
    gfx::Rect valueTextBounds;
    bool dragMoved = false;
    // Whether the box was last placed without easing (on its value).
    bool glideLanded = false;
    float lastTimeConstant = 0.0f;
};

} // namespace juce
