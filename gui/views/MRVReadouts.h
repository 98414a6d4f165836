#pragma once

// The compressor view's number readouts: how far the suggested makeup lies
// from Makeup Gain (MRV0066GainDelta), the deepest gain reduction since the
// last meter reset (MRV0066GRDisplay) and the soft-clip readout that Soft
// Clip Readout chooses (MRV0066NumericDisplay). Both products use them; they
// share one number formatter and one text drawer.
//
// A readout is invalid until its first meter element and again after every
// meter reset: it then shows the en dash, never a stale number.
//
// Thread: the render thread only (meter delivery, the product sketch's
// frame update, drawing).

#include "core/utils/MRVChecked.h"
#include "dsp/meters/MeterData.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Geometry.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/SketchTexts.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

// 10^n as an int (by squaring).
int pow10Int (unsigned n);

// The text of a readout. decimalsMode below 2: one decimal; 2 or more: two
// decimals below 10, one below 100, none from 100 up. Rounds half away from
// zero and never prints a minus before a zero; with plusSign a positive
// result gets a "+". An invalid value, and a NaN (a reading that is no
// number is as good as none), read as the en dash; infinities as "Inf" and
// "-Inf".
juce::String formatCheckedValue (const MRVChecked<float>& value, int decimalsMode, bool plusSign);

// One line of readout text (font role 13 with the width and weight axes)
// for the box origin .. origin + size: alignment 0 puts the text's left
// edge on the box's left, 2 its right edge on the box's right, anything else
// centres it; its baseline sits on the box's bottom.
struct ReadoutLine
{
    juce::String text;
    std::uint32_t argb = 0;
    int alignment = 0;
    gfx::Point origin, size;
    float fontSize = 0.0f, widthAxis = 0.0f, weightAxis = 0.0f;
};

void drawReadoutText (gfx::Canvas* canvas, const ReadoutLine& line);
// Where drawReadoutText draws the line: its advance wide, from the baseline
// up by the cap height.
gfx::Rect readoutTextBox (const ReadoutLine& line);
// A readout's lines where they are drawn.
std::vector<SketchText> readoutTexts (const std::vector<ReadoutLine>& lines);

// The suggested-makeup delta beside Makeup Gain: one decimal with a sign,
// capped at the larger of +60 dB and the inverted makeup (a capped value
// reads ">60.0").
class MRV0066GainDelta : public MRVSketch, public SketchTexts
{
public:
    MRV0066GainDelta (const SketchProduct& product, int sketchId);

    // A SharedMeterTypes::DataPoint<float> (std::bad_cast otherwise).
    void update (const MeterData& data);
    void resetMeter() override;
    // The current Makeup Gain; a changed value redraws at the next frame.
    void setMakeupDb (float db);

    MRVChecked<float> mDelta;
    float mMakeupDb = 0.0f;

    // The number as drawn (without the unit).
    juce::String valueText() const;
    // The number and its unit, as drawn.
    std::vector<ReadoutLine> lines() const;
    std::vector<SketchText> drawnTexts() const override { return readoutTexts (lines()); }

private:
    // The text the readout was last marked for redrawing with: a new value
    // that reads the same (a drift below the shown decimal) redraws nothing
    // and so costs no frame.
    juce::String markedText;
};

// The deepest compressor gain reduction since the last meter reset.
class MRV0066GRDisplay : public MRVSketch, public SketchTexts
{
public:
    MRV0066GRDisplay (const SketchProduct& product, int sketchId);

    // A SharedMeterTypes::DataPoint<float> (std::bad_cast otherwise).
    void update (const MeterData& data);
    void resetMeter() override;

    MRVChecked<float> mValue;

    juce::String valueText() const { return formatCheckedValue (mValue, 2, false); }
    // The number and its unit, as drawn.
    std::vector<ReadoutLine> lines() const;
    std::vector<SketchText> drawnTexts() const override { return readoutTexts (lines()); }

private:
    // As MRV0066GainDelta's.
    juce::String markedText;
};

// One of twelve readouts (0 held limiter gain reduction in dB, 1 long-term
// loudness in LUFS, 2 loudness range in LU, 3 to 11 reserved), chosen by
// the selection; nothing is drawn while the selection is invalid.
class MRV0066NumericDisplay : public MRVSketch, public SketchTexts
{
public:
    static constexpr unsigned readoutCount = 12;

    MRV0066NumericDisplay (const SketchProduct& product, int sketchId);

    // A SharedMeterTypes::DataArray<float> of at least twelve values
    // (std::bad_cast for another type, std::out_of_range for fewer values).
    void update (const MeterData& data);
    // All readouts invalid; the selection stays.
    void resetMeter() override;
    // A changed selection redraws at the next frame.
    void setSelectedReadout (MRVChecked<int> selection);

    std::array<MRVChecked<float>, readoutCount> mReadouts;
    MRVChecked<int> mSelectedReadout;

    // The selected readout's number and unit; std::out_of_range "array::at"
    // for a selection of 12 or more (other than 1 and 2).
    juce::String valueText() const;
    const char* unitText() const;
    // The number and its unit, as drawn (none while no readout is chosen).
    std::vector<ReadoutLine> lines() const;
    std::vector<SketchText> drawnTexts() const override { return readoutTexts (lines()); }

private:
    // The selected readout's text, empty while no readout can be shown.
    juce::String shownText() const;

    // As MRV0066GainDelta's, for the selected readout.
    juce::String markedText;
};
