/*
 * Turns the filter parameters into one decibel curve and keeps the response line, spectrum,
 * handles and grid in step with it. The constructor builds these widgets on one shared frequency
 * axis; configure must follow before any curve is computed, because it creates the two section
 * analysers. In each frame frameUpdate applies scale changes, has computeCurve combine both
 * sections with the tilt when asked, and passes the handles their values and the curve's heights.
 * The analysers read the response view's frequency array in place.
 */
#include "gui/views/SketchFilterDisplay.h"

#include "gui/sketch/SketchColour.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{

// -96 dB: a section that cuts deeper is drawn at this floor, so the log of
// the product stays finite.
constexpr float ladderFloor = 1.5848942e-5f;

// The sign is tested before the cast, which would turn a negative index into a huge one. Parameter
// reads in this file go through here, so a wrong index throws instead of reading outside the view.
const ParameterViewEntry& entryOf (const std::vector<ParameterViewEntry>& view, int index)
{
    if (index < 0 || static_cast<std::size_t> (index) >= view.size()) throw std::out_of_range ("vector");
    return view[static_cast<std::size_t> (index)];
}

float valueOf (const std::vector<ParameterViewEntry>& view, int index) { return *entryOf (view, index).plainValue; }

bool changedIn (const std::vector<ParameterViewEntry>& view, int index) { return *entryOf (view, index).changed; }

} // namespace

// The axis is logarithmic with 20 Hz at 39 units from the left edge and 20 kHz at 39 from the
// right; the result is the frequency at the two edges themselves. A width of 578 gives a span of
// 500 and a range of about 11.7 Hz to 34.3 kHz. The width must exceed 78, or the span is not
// positive.
MRVRange<float> filterFrequencyAxis (float width)
{
    const float span = width - 78.0f;
    const float ln20 = std::log (20.0f), ln1000 = std::log (1000.0f);
    return { std::exp (ln20 + ln1000 * (-39.0f / span)), std::exp (ln20 + ln1000 * ((width - 39.0f) / span)) };
}

// For an axis top of 34279 Hz, twice that is 68558, which rounds up to a rate of 69000.
float filterAnalyserRate (MRVRange<float> axis) { return std::ceil (2.0f * axis.hi / 1000.0f) * 1000.0f; }

TiltShape tiltShape (float tiltDb)
{
    TiltShape s;
    // The minimum of 12 keeps the logarithm's argument below positive, even for zero tilt.
    s.span = std::max (std::fabs (2.0f * tiltDb), 12.0f);
    // 10^(T/10) as 1 / e^2 with e = 10^(-T/20): the same value without a
    // pow call.
    const float e = std::exp (-0.115129255f * s.span);
    // The divisor is twice ln 1000, so 1000 raised to the exponent is 10^(span/10) - 1 and
    // upperWeight becomes 10^(-span/10). A span of 12 gives an exponent of 0.39 and a weight of
    // 0.063.
    s.exponent = 2.0f * std::log (1.0f / (e * e) - 1.0f) / 13.815511f;
    s.upperWeight = 1.0f / (std::pow (1000.0f, s.exponent) + 1.0f);
    return s;
}

// The curve runs from -tiltDb far below 20 Hz to +tiltDb far above 20 kHz. With a tilt of 6 the
// power is -1: at the low end the root tends to 1, leaving 0 - 6 dB, and at the high end to -12
// dB, giving 12 - 6 = 6. Smaller tilts keep the span of 12 and shrink the power instead, so 3
// gives -0.5 and 0 gives a flat line.
void tiltCurveDb (float tiltDb, const float* frequencies, float* decibels, unsigned n)
{
    const auto s = tiltShape (tiltDb);
    const float power = 2.0f * tiltDb / -s.span;
    for (unsigned i = 0; i < n; ++i)
    {
        // The lower bound of 1 Hz keeps the division 20000 / f finite.
        const float f = std::max (frequencies[i], 1.0f);
        const float a = 1.0f / (std::pow (f / 20.0f, s.exponent) + 1.0f);
        const float b = std::sqrt (1.0f / (std::pow (20000.0f / f, s.exponent) + 1.0f));
        const float g = std::exp (power * std::log (std::sqrt (a + s.upperWeight * b)));
        decibels[i] = std::log (g) * 8.685889f - tiltDb;
    }
}

float filterScaleHalfRange (float scaleChoice)
{
    switch (static_cast<int> (scaleChoice))
    {
        case 1: return 15.0f;
        case 2: return 7.5f;
        default: return 30.0f;
    }
}

// ---------------------------------------------------------------- display

SketchFilterDisplay::SketchFilterDisplay (const SketchProduct& productIn, int id,
                                          const QWSketchAudioParams& configuration, const FilterControlGroups& groups)
    : product (productIn), sketchId (id), mFrequencyRange (filterFrequencyAxis (productIn.spec (id).bounds.width)),
      mColorBars (std::make_shared<MRVColorBars> (productIn, id, configuration, mFrequencyRange)),
      mFreqResp (std::make_shared<MRVFreqResp> (productIn, id, mFrequencyRange, 1.0f)),
      mFilterControls (std::make_shared<MRV0066FilterControls> (
          productIn, id, std::vector<std::shared_ptr<juce::QWKSketchControl>> {}, mFrequencyRange, groups)),
      mFilterBackground (std::make_shared<MRV0066FilterBackground> (productIn, id, mFrequencyRange)),
      mPointCount (mFreqResp->mPointCount), mCurveDb (mPointCount, true), mLadderProduct (mPointCount, true),
      mFilterGroups (groups)
{}

SketchFilterDisplay::~SketchFilterDisplay()
{
    // The analysers read the response view's frequencies: they go first.
    resetSketchAnalyser (mHighAnalyser, nullptr);
    resetSketchAnalyser (mLowAnalyser, nullptr);
}

void SketchFilterDisplay::configure()
{
    // The spectrum's palette from the entry's colour: its hue throughout,
    // saturation from 0.4 to 0.85 of the colour's, lightness from 0.6 down
    // (or up) to 0.8 of the colour's, over sixteen levels.
    const auto& colour = product.spec (sketchId).color1;
    const auto hsl = rgbToHsl (colour.red, colour.green, colour.blue);
    constexpr unsigned steps = 16;
    mColorBars->paletteHue.assign (steps, hsl.hue);
    mColorBars->paletteSaturation.resize (steps);
    mColorBars->paletteLightness.resize (steps);
    const float s0 = 0.4f * hsl.saturation, s1 = 0.85f * hsl.saturation;
    const float l0 = 0.6f, l1 = 0.8f * hsl.lightness;
    for (unsigned i = 0; i < steps; ++i)
    {
        // Sixteen levels have fifteen steps between them, so the last index, 15, lands on the end
        // values s1 and l1.
        const float k = static_cast<float> (i);
        mColorBars->paletteSaturation[i] = s0 + k * ((s1 - s0) / 15.0f);
        mColorBars->paletteLightness[i] = l0 + k * ((l1 - l0) / 15.0f);
    }
    mColorBars->autoGain = true;

    // The grid is the background's; the response view draws only its line.
    mFreqResp->mShowGrid = false;
    mFreqResp->mShowReferenceLine = false;
    mFreqResp->mLineWidth = 2.5f;
    mFreqResp->zOrder = 9;

    const float rate = filterAnalyserRate (mFrequencyRange);
    auto high = std::make_unique<SketchAnalyser>();
    // The analyser keeps this pointer, so the frequency array must not be reallocated afterwards.
    // It is installed only once initialised; if that throws, the slot keeps what it held.
    initSketchAnalyser (*high, mFreqResp->mFrequencies.data(), mPointCount, rate);
    resetSketchAnalyser (mHighAnalyser, high.release());
    auto low = std::make_unique<SketchAnalyser>();
    initSketchAnalyser (*low, mFreqResp->mFrequencies.data(), mPointCount, rate);
    // Set after initSketchAnalyser, which resets the flag to false.
    low->lowSection = true;
    resetSketchAnalyser (mLowAnalyser, low.release());
}

// Resolves the groups to parameter indices: the low and high groups each supply frequency, slope
// and resonance, in that order. The braces fill CurveParameters by position, so the order here
// must match its declaration. A missing group or a group that is too short throws
// std::out_of_range.
SketchFilterDisplay::CurveParameters SketchFilterDisplay::curveParameters() const
{
    const auto& low = mFilterGroups.at (MRV0066FilterControls::lowGroup);
    const auto& high = mFilterGroups.at (MRV0066FilterControls::highGroup);
    const auto part = [] (const std::vector<std::int32_t>& g, std::size_t i) {
        if (i >= g.size()) throw std::out_of_range ("vector");
        return static_cast<int> (g[i]);
    };
    return { part (low, 0),
             part (low, 1),
             part (low, 2),
             part (high, 0),
             part (high, 1),
             part (high, 2),
             part (mFilterGroups.at (MRV0066FilterControls::tiltGroup), 0),
             part (mFilterGroups.at (MRV0066FilterControls::scaleGroup), 0) };
}

void SketchFilterDisplay::computeCurve (const std::vector<ParameterViewEntry>& displayed)
{
    const auto p = curveParameters();
    // Both analysers are dereferenced unchecked, so configure must have run.
    auto& high = *mHighAnalyser;
    high.frequency = valueOf (displayed, p.highFrequency);
    high.slope = valueOf (displayed, p.highSlope) * 0.01f;
    high.resonance = valueOf (displayed, p.highResonance);
    computeLadderResponse (high);
    auto& low = *mLowAnalyser;
    low.frequency = valueOf (displayed, p.lowFrequency);
    low.slope = valueOf (displayed, p.lowSlope) * 0.01f;
    low.resonance = valueOf (displayed, p.lowResonance);
    computeLadderResponse (low);

    // This overwrites mCurveDb with the tilt and therefore has to come before the loop, which adds
    // to it; otherwise the sections' decibels would pile up from one computation to the next.
    tiltCurveDb (valueOf (displayed, p.tilt), mFreqResp->mFrequencies.data(), mCurveDb.data(), mPointCount);
    for (unsigned i = 0; i < mPointCount; ++i)
    {
        mLadderProduct[i] = std::max (high.magnitudes[i] * low.magnitudes[i], ladderFloor);
        // 8.685889 is 20 / ln 10 and turns a natural logarithm into decibels: a product of 0.5
        // adds -6.02.
        mCurveDb[i] += std::log (mLadderProduct[i]) * 8.685889f;
    }
    mFreqResp->setMagnitudes (mCurveDb.data());

    // The spectrum shows only below the curve.
    if (mFreqResp->mCurvePath.isValid())
    {
        const auto& b = product.spec (sketchId).bounds;
        // The curve is extended down to the bottom right corner and along the bottom edge, so the
        // clip encloses the area under it. Without a valid path the spectrum keeps its earlier
        // clip.
        gfx::Path clip = mFreqResp->mCurvePath.value();
        clip.lineTo (b.width, b.height);
        clip.lineTo (0.0f, b.height);
        mColorBars->clipPath = std::move (clip);
    }
}

// Two views are used: the curve is computed from the displayed values, while the scale choice and
// the handles follow the latest ones. The result simply repeats recomputeCurve.
bool SketchFilterDisplay::frameUpdate (bool recomputeCurve, const std::vector<ParameterViewEntry>& latest,
                                       const std::vector<ParameterViewEntry>& displayed)
{
    const int scale = curveParameters().scale;
    if (changedIn (latest, scale))
    {
        const float r = filterScaleHalfRange (valueOf (latest, scale));
        // The layers are marked dirty only when the range really differs, so choosing an
        // equivalent scale does not redraw them.
        if (mFreqResp->mDbRange.lo != -r || mFreqResp->mDbRange.hi != r)
        {
            mFreqResp->mDbRange = { -r, r };
            mFreqResp->layers[0].markDirty();
            if (mFreqResp->layers.size() > 1) mFreqResp->layers[1].markDirty();
        }
        mFilterBackground->setHalfRangeDb (r);
        mFilterControls->setHalfRangeDb (r);
    }

    // Runs after the scale block, so in a frame that brings both, setMagnitudes already works with
    // the new decibel range.
    if (recomputeCurve) computeCurve (displayed);

    bool stored = false;
    for (auto& [index, value] : mFilterControls->mCurrentValues)
        if (changedIn (latest, static_cast<int> (index)))
        {
            // Only values flagged as changed are stored; one such store is enough to send the
            // heights again below, even when the curve itself stays as it was.
            value.store (valueOf (latest, static_cast<int> (index)));
            stored = true;
        }

    if (recomputeCurve || stored)
    {
        // Heights above the bottom edge, one per column, for the handles
        // that ride on the curve.
        const float h = product.spec (sketchId).bounds.height;
        // mSpare serves as scratch space and must hold mPointCount values. Point positions count
        // down from the top, so with a height of 200 a point at 150 becomes 50.
        float* heights = mFreqResp->mSpare.data();
        for (unsigned i = 0; i < mPointCount; ++i)
            heights[i] = h - mFreqResp->mPointY[i];
        mFilterControls->setResponseCurve (heights);
    }

    // Passed on in every frame, since the flag follows the mouse handling and not a parameter
    // change.
    mFilterBackground->setHighlighted (mFilterControls->mOverScaleStrip.load());
    return recomputeCurve;
}
