/*
 * Turns meter readings into short texts and draws them in layer 0 of three readout sketches. A
 * delivery enters through update, which stores the value, formats it and marks the layer dirty if
 * the text differs from the one last marked. The layer's draw callback later asks lines() for
 * freshly formatted text and passes it on to be shaped and drawn. Resets and changed settings mark
 * the layer without comparing texts, but refresh the remembered text so that later comparisons
 * stay true to what is shown.
 */
#include "gui/views/MRVReadouts.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/framework/QWKTextRun.h"
#include "gui/framework/QWKTextStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace
{

// These are UTF-8 bytes, so they must pass through String::fromUTF8; juce::String's plain char
// constructor expects ASCII.
const char* const enDash = "\xE2\x80\x93";

// Moves the layer from clean to dirty and from no other state, so a forced mark already set is not
// weakened by a meter value arriving after it.
void markDirty (MRVSketch& sketch)
{
    if (! sketch.layers.empty() && sketch.layers[0].state == SketchLayerState::clean)
        sketch.layers[0].state = SketchLayerState::dirty;
}

// Overrides whatever state the layer has, dirty included. Used for changed settings, while meter
// values go through markDirty.
void markForced (MRVSketch& sketch)
{
    if (! sketch.layers.empty()) sketch.layers[0].state = SketchLayerState::forced;
}

// The entry's colour for the sketch's scheme with the given alpha, as ARGB.
std::uint32_t textColour (const MRVSketch& sketch, float alpha)
{
    const auto& c = sketch.darkMode ? sketch.spec->color2 : sketch.spec->color1;
    return gfx::Color4f { c.red, c.green, c.blue, alpha }.toColor();
}

// v / step rounded half away from zero, times step, in float; a zero comes
// out positive.
float roundToStep (float v, float step)
{
    const float q = v / step;
    // The constant is the largest float below 0.5. With 0.5 itself, a quotient of 0.49999997 would
    // sum to 1 and round up; here it sums to just under 1 and truncates to 0, while an exact 0.5
    // still reaches 1.
    const float r = std::trunc (q + std::copysign (0.49999997f, q)) * step;
    // Negative zero equals zero, so this turns it positive: -0.04 at step 0.1 truncates to -0 and
    // would otherwise print as "-0.0".
    return r == 0.0f ? 0.0f : r;
}

juce::String toText (float r, int decimals)
{
    // Ample for the two decimals used at most: the largest negative float then takes 43
    // characters.
    char buffer[64];
    // Without decimals, %.6g prints whole numbers plainly up to 999999 and switches to an exponent
    // from there, so 1000000 reads "1e+06".
    if (decimals > 0)
        std::snprintf (buffer, sizeof buffer, "%.*f", decimals, static_cast<double> (r));
    else
        std::snprintf (buffer, sizeof buffer, "%.6g", static_cast<double> (r));
    return juce::String (buffer);
}

} // namespace

// Squares the power for n / 2 and adds one factor of ten for odd n: n = 3 gives 10 * 10 * 10. A
// 32-bit int holds the result up to n = 9; the formatter asks for 0 to 2.
int pow10Int (unsigned n)
{
    if (n == 0) return 1;
    if (n == 1) return 10;
    const int half = pow10Int (n / 2);
    return half * half * ((n & 1u) != 0 ? 10 : 1);
}

juce::String formatCheckedValue (const MRVChecked<float>& value, int decimalsMode, bool plusSign)
{
    if (! value.isValid()) return juce::String::fromUTF8 (enDash);
    const float v = value.value();
    // NaN compares false with everything: without this test it would fall
    // into the infinity branch and read as "Inf", a level nobody measured.
    if (std::isnan (v)) return juce::String::fromUTF8 (enDash);
    // Infinities must leave here, because the digit count below casts a logarithm to int and an
    // infinite one has no int value.
    if (! std::isfinite (v)) return v < 0.0f ? "-Inf" : "Inf";

    int decimals = 1;
    // 9.5 gives 2 - 0 = 2 decimals, 12.3 gives 1 and 123 gives 0; the outer max keeps 1000 and up
    // at 0. The inner max holds the logarithm at 0 or more, so zero and small fractions get two
    // decimals. The count is taken before rounding, so 9.999 reads "10.00".
    if (decimalsMode >= 2)
        decimals = std::max (0, 2 - static_cast<int> (std::floor (std::log10 (std::max (std::fabs (v), 1.0f)))));
    const float step = 1.0f / static_cast<float> (pow10Int (static_cast<unsigned> (decimals)));
    const float r = roundToStep (v, step);
    auto text = toText (r, decimals);
    // Tests the rounded value, so 0.04 at one decimal reads "0.0" without a plus.
    if (plusSign && r > 0.0f) text = "+" + text;
    return text;
}

namespace
{

// The line shaped, and where its run is drawn.
gfx::Point placeReadout (const ReadoutLine& line, QWKTextRun& run)
{
    const juce::QWKTextStyle style (13, line.argb, line.alignment, 0xff111111u, 0, line.fontSize,
                                    { { "wdth", line.widthAxis }, { "wght", line.weightAxis } });
    run = QWKTextRun (style);
    shapeTextBlob (run, line.text.toStdString(), style, {});
    const auto& b = run.bounds;

    // The run's bounds are relative to its own origin, so the offsets are subtracted to bring the
    // wanted edge onto the box. Centred in 0 to 100, bounds of 2 to 32 give x = 50 - 2 - 15 = 33
    // and cover 35 to 65. Vertically just the box's bottom counts.
    const float x0 = line.origin.x, x1 = line.origin.x + line.size.x, y1 = line.origin.y + line.size.y;
    float x = 0.0f;
    if (line.alignment == 0)
        x = x0 - b.left;
    else if (line.alignment == 2)
        x = x1 - b.right;
    else
        x = x0 + (x1 - x0) / 2.0f - b.left - (b.right - b.left) / 2.0f;
    return { x, y1 - b.bottom };
}

} // namespace

void drawReadoutText (gfx::Canvas* canvas, const ReadoutLine& line)
{
    if (canvas == nullptr) return;
    QWKTextRun run;
    const auto position = placeReadout (line, run);
    run.drawInRect (canvas, position, {}, {});
}

// Shares placeReadout with the drawing, so the reported box follows any change of style or
// placement. It shapes the text anew and needs no canvas.
gfx::Rect readoutTextBox (const ReadoutLine& line)
{
    QWKTextRun run;
    const auto position = placeReadout (line, run);
    const auto& b = run.bounds;
    return gfx::Rect::fromLTRB (b.left + position.x, b.top + position.y, b.right + position.x, b.bottom + position.y);
}

std::vector<SketchText> readoutTexts (const std::vector<ReadoutLine>& lines)
{
    std::vector<SketchText> texts;
    for (const auto& line : lines)
        texts.push_back ({ line.text.toStdString(), readoutTextBox (line), 0.0f, {}, line.argb });
    return texts;
}

// ------------------------------------------------------------ gain delta

MRV0066GainDelta::MRV0066GainDelta (const SketchProduct& productIn, int id)
    : MRVSketch (productIn, id, { .resetsMetersOnClick = true, .partialRedraw = true })
{
    zOrder = 10;
    // The texts are made when the layer draws, not when it is marked, so several deliveries
    // between two frames cost one drawing of the latest value.
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) {
        for (const auto& line : lines())
            drawReadoutText (canvas, line);
    });
    layers[0].metering = true;
}

std::vector<ReadoutLine> MRV0066GainDelta::lines() const
{
    const float w = spec->bounds.width, h = spec->bounds.height;
    return {
        { valueText(), textColour (*this, 1.0f), 2, { 0.0f, 0.0f }, { w - 14.0f, h - 6.0f }, 14.0f, 75.0f, 720.0f },
        { "dB", textColour (*this, 0.65f), 2, { 0.0f, 0.0f }, { w - 3.0f, h - 6.0f }, 12.0f, 60.0f, 520.0f }
    };
}

// With makeup at 0 dB the cap is 60, so a delta of 75 reads ">60.0"; with makeup at -70 dB it is
// 70, and 65 reads "+65.0". Negative deltas are not capped. Invalid and non-finite values go to
// the formatter as they are.
juce::String MRV0066GainDelta::valueText() const
{
    MRVChecked<float> shown = mDelta;
    const bool finite = mDelta.isValid() && std::isfinite (mDelta.value());
    if (finite)
    {
        const float v = mDelta.value();
        shown = roundToStep (std::min (v, std::max (60.0f, -mMakeupDb)), 0.1f);
    }
    auto text = formatCheckedValue (shown, 1, true);
    // Rounding to 0.1 moves a value by about 0.05 at most, so a larger gap means the cap took
    // effect. A delta of 60.05 therefore still reads "+60.0".
    if (finite && mDelta.value() - shown.value() > 0.1f) text = ">" + text.trimCharactersAtStart ("+");
    return text;
}

void MRV0066GainDelta::update (const MeterData& data)
{
    const float v = dynamic_cast<const SharedMeterTypes::DataPoint<float>&> (data).value;
    // A NaN never equals itself and passes this test each time; the text comparison below then
    // stops the repeat.
    if (mDelta.isValid() && mDelta.value() == v) return;
    mDelta = v;
    auto text = valueText();
    if (text == markedText) return;
    markedText = std::move (text);
    markDirty (*this);
}

void MRV0066GainDelta::resetMeter()
{
    mDelta.reset();
    // Without this, the value shown before the reset could arrive again, match the old text and
    // leave the en dash standing.
    markedText = valueText();
    markDirty (*this);
}

void MRV0066GainDelta::setMakeupDb (float db)
{
    if (db == mMakeupDb) return;
    mMakeupDb = db;
    markedText = valueText();
    markForced (*this);
}

// ------------------------------------------------------------ GR display

MRV0066GRDisplay::MRV0066GRDisplay (const SketchProduct& productIn, int id)
    : MRVSketch (productIn, id, { .resetsMetersOnClick = true, .partialRedraw = true })
{
    zOrder = 100;
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) {
        for (const auto& line : lines())
            drawReadoutText (canvas, line);
    });
    layers[0].metering = true;
}

std::vector<ReadoutLine> MRV0066GRDisplay::lines() const
{
    const float w = spec->bounds.width, h = spec->bounds.height;
    // The unit starts at a fixed x, so it stays put as the number's width changes. The negative y
    // lifts the bottom of both boxes to h - 6.25.
    return { { valueText(), textColour (*this, 1.0f), 0, { 8.0f, -6.25f }, { w, h }, 14.0f, 85.0f, 725.0f },
             { "dB", textColour (*this, 0.55f), 0, { 51.0f, -6.25f }, { w, h }, 12.0f, 75.0f, 650.0f } };
}

void MRV0066GRDisplay::update (const MeterData& data)
{
    const float v = dynamic_cast<const SharedMeterTypes::DataPoint<float>&> (data).value;
    if (mValue.isValid() && mValue.value() == v) return;
    mValue = v;
    auto text = valueText();
    if (text == markedText) return;
    markedText = std::move (text);
    markDirty (*this);
}

void MRV0066GRDisplay::resetMeter()
{
    mValue.reset();
    markedText = valueText();
    markDirty (*this);
}

// ------------------------------------------------------- numeric display

MRV0066NumericDisplay::MRV0066NumericDisplay (const SketchProduct& productIn, int id)
    : MRVSketch (productIn, id, { .resetsMetersOnClick = true, .partialRedraw = true })
{
    zOrder = 100;
    defineSkiaDrawLayer (0, [this] (gfx::Canvas* canvas) {
        for (const auto& line : lines())
            drawReadoutText (canvas, line);
    });
    layers[0].metering = true;
}

std::vector<ReadoutLine> MRV0066NumericDisplay::lines() const
{
    // Must come first: valueText and unitText read the selection without asking whether it is
    // valid.
    if (! mSelectedReadout.isValid()) return {};
    const float w = spec->bounds.width, h = spec->bounds.height;
    return {
        { valueText(), textColour (*this, 1.0f), 2, { 0.0f, 0.0f }, { w - 23.0f, h - 7.0f }, 14.0f, 75.0f, 700.0f },
        { unitText(), textColour (*this, 0.65f), 0, { w - 21.0f, 0.0f }, { 21.0f, h - 7.0f }, 12.0f, 65.0f, 650.0f }
    };
}

void MRV0066NumericDisplay::update (const MeterData& data)
{
    const auto& array = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (data);
    // Checked before the loop, so a short array throws without having changed any readout.
    if (array.capacity < readoutCount) throw std::out_of_range ("array::at");
    bool selectedChanged = false;
    // Stores unselected readouts too, so a later selection finds their latest values without
    // waiting for a delivery.
    for (unsigned i = 0; i < readoutCount; ++i)
    {
        const float v = array.values[i];
        if (mReadouts[i].isValid() && mReadouts[i].value() == v) continue;
        mReadouts[i] = v;
        if (mSelectedReadout.isValid() && mSelectedReadout.value() == static_cast<int> (i)) selectedChanged = true;
    }
    if (! selectedChanged) return;
    auto text = shownText();
    if (text == markedText) return;
    markedText = std::move (text);
    markDirty (*this);
}

void MRV0066NumericDisplay::resetMeter()
{
    for (auto& r : mReadouts)
        r.reset();
    markedText = shownText();
    markDirty (*this);
}

void MRV0066NumericDisplay::setSelectedReadout (MRVChecked<int> selection)
{
    if (selection == mSelectedReadout) return;
    mSelectedReadout = selection;
    markedText = shownText();
    // Forced even if the number reads the same, because the unit can differ: going from readout 1
    // to 2 with both invalid keeps the en dash but turns "LUFS" into "LU".
    markForced (*this);
}

// Screens out selections for which valueText would throw, so update, resetMeter and
// setSelectedReadout can call it under any selection.
juce::String MRV0066NumericDisplay::shownText() const
{
    if (! mSelectedReadout.isValid() || mSelectedReadout.value() < 0
        || mSelectedReadout.value() >= static_cast<int> (readoutCount))
        return {};
    return valueText();
}

juce::String MRV0066NumericDisplay::valueText() const
{
    const int k = mSelectedReadout.value();
    const int mode = (k == 1 || k == 2) ? 1 : 2;
    // The negative test also protects the unsigned cast below, which would turn -1 into a huge
    // index.
    if (k < 0 || k >= static_cast<int> (readoutCount)) throw std::out_of_range ("array::at");
    return formatCheckedValue (mReadouts[static_cast<unsigned> (k)], mode, false);
}

const char* MRV0066NumericDisplay::unitText() const
{
    const int k = mSelectedReadout.value();
    return k == 1 ? "LUFS" : k == 2 ? "LU" : "dB";
}
