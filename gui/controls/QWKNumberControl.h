#pragma once

// A continuous parameter shown as a number that the user drags up and down
// (or left and right): the value text, and for some styles a value bar and
// a level indicator. A drag of `dragLength` pixels covers the whole range;
// Command-drag moves one fine step per three steps' worth of pixels, and
// measures again from each step so the value follows the pointer exactly.

#include "gui/controls/QWKControl.h"

namespace juce
{

class QWKNumberControl : public QWKControl
{
public:
    class ControlPainter : public QWKControl::Painter
    {
    public:
        ControlPainter (const ParameterDescriptor& row, float initialValue);
        void paintControl (gfx::Canvas* canvas, const Data& data) override;
        // The artwork under the field, its border interrupted behind each
        // caption that sits on it (as a group box's legend): the gap is the
        // caption's width and captionGap on either side, so no border line
        // runs through or touches its glyphs.
        void paintItems (gfx::Canvas* canvas, const Data& data) override;
        static constexpr float captionGap = 2.0f;
        // The number lies this far under a caption on the field's top edge
        // (centred in the rest of the value area), as the artwork sets a
        // menu's choice under its caption: nearer, the two touch at 80 %.
        static constexpr float captionValueGap = 3.0f;
        // Where the value text is centred: the value area, below any caption
        // on the field's top edge by captionValueGap.
        gfx::Rect textArea() const;

        const gfx::Rect valueRect;
        const bool vertical;
        float shownValue; // render thread: the eased value last painted
    };

    // index must be a row of the parameter's table (else std::out_of_range
    // "array::at").
    QWKNumberControl (QWKAudioParameter& parameter, unsigned index);

    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void updateMouseCursor() override;
    float dragToValue (int stepMode, float startValue, float dx, float dy) override;

    const gfx::Rect& getValueRect() const { return valueRect; }
    float getDragLength() const { return dragLength; }
    std::shared_ptr<ControlPainter> getNumberPainter() const { return numberPainter; }

    // The options the control is built with for a table row.
    static Options optionsFor (const ParameterDescriptor& row);

protected:
    void valueChanged() override;
    void typedTextChanged (const String&) override;

private:
    const gfx::Rect valueRect;
    const float dragLength;
    std::shared_ptr<ControlPainter> numberPainter;
};

} // namespace juce
