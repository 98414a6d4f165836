#pragma once

// The sidechain (or emphasis) filter display as a product sketch builds it:
// four widgets on one layout entry sharing one logarithmic frequency axis
// (the spectrum bars, the response curve, the handles and the grid), the
// two section analysers and the curve buffers. Both products show the same
// display over their own parameters; the product sketch owns one of these
// and decides, each frame, whether the curve needs recomputing.
//
// The curve is the product of the two ladder sections' magnitudes times a
// tilt: a pair of first-order shelves around 20 Hz and 20 kHz whose
// exponent p makes the tilt reach its full value at both ends of the audio
// band, so a tilt of t dB rotates the curve about 1 kHz, from about -t/2
// dB at 20 Hz to about +t/2 dB at 20 kHz (exactly so only for large t).
//
// Thread: the render thread (construction, the product sketch's frame
// update). Every buffer is sized at construction; a recomputation
// allocates nothing but the spectrum's clip path.

#include "core/vector/MRVArray.h"
#include "core/vector/MRVTypes.h"
#include "params/ProductLayout.h"
#include "gui/sketch/MRVColorBars.h"
#include "gui/sketch/MRVFreqResp.h"
#include "gui/sketch/QWSketchAudioParams.h"
#include "gui/sketch/SketchProduct.h"
#include "gui/sketch/SketchTypes.h"
#include "gui/views/MRV0066FilterBackground.h"
#include "gui/views/MRV0066FilterControls.h"
#include "gui/views/SketchAnalyser.h"

#include <memory>
#include <vector>

// The axis of a filter view w units wide: 20 Hz lies 39 units inside the
// left edge, 20 kHz 39 units inside the right edge, the three decades
// between evenly spaced. {20 x 1000^(-39 / (w - 78)), 20 x 1000^((w - 39) /
// (w - 78))}, in float.
MRVRange<float> filterFrequencyAxis (float width);

// The rate the section analysers evaluate at for the axis: the smallest
// whole kHz at or above twice the axis top, so every point lies below
// Nyquist.
float filterAnalyserRate (MRVRange<float> axis);

// The shape of the tilt of t dB: span T = max(|2t|, 12) dB, the shelves'
// exponent p = 2 ln(10^(T/10) - 1) / ln(10^6) and the weight K = 1 /
// (1000^p + 1) of the upper shelf.
struct TiltShape
{
    float span = 12.0f;
    float exponent = 0.0f;
    float upperWeight = 0.0f;
};
TiltShape tiltShape (float tiltDb);

// The tilt's part of the curve in dB at n point frequencies (each floored
// at 1 Hz): 20 log10(g) - t with g = (A + K B)^(-t / T), A = 1 / ((f /
// 20)^p + 1), B = sqrt(1 / ((20000 / f)^p + 1)).
void tiltCurveDb (float tiltDb, const float* frequencies, float* decibels, unsigned n);

// The vertical half range of the display for a Scale choice: 30, 15 or 7.5
// dB (anything else 30).
float filterScaleHalfRange (float scaleChoice);

class SketchFilterDisplay
{
public:
    // The parameters the curve reads, in this order: frequency, resonance
    // and slope of the low section, the same of the high one, tilt, scale.
    struct CurveParameters
    {
        int lowFrequency = 0, lowResonance = 0, lowSlope = 0;
        int highFrequency = 0, highResonance = 0, highSlope = 0;
        int tilt = 0, scale = 0;
    };

    // Builds the four widgets on the layout entry's width and the curve
    // buffers. groups: the product's filter groups (the handles' and the
    // curve's parameters). Throws what the widgets throw (a missing layout
    // entry: std::out_of_range "map::at:  key not found"; a missing group:
    // the same), std::bad_alloc.
    SketchFilterDisplay (const SketchProduct& product, int sketchId, const QWSketchAudioParams& configuration,
                         const FilterControlGroups& groups);
    ~SketchFilterDisplay();

    SketchFilterDisplay (const SketchFilterDisplay&) = delete;
    SketchFilterDisplay& operator= (const SketchFilterDisplay&) = delete;

    // After the widgets joined the sketch list: the spectrum's palette from
    // the entry's colour and its auto-gain, the response line's look (no
    // grid or reference line of its own, 2.5 wide, z order 9) and the two
    // analysers.
    void configure();

    // The parameters the display reads from its groups.
    CurveParameters curveParameters() const;

    // The frame's work once the product sketch decided on the curve:
    //   scale     a changed Scale (latest) rescales the three views
    //   curve     recomputed when asked (displayed values)
    //   handles   the handles' values from the latest view; the response
    //             heights handed to them when the curve or a value changed
    //   highlight the grid follows the hover over the scale strip
    // Returns whether the curve was recomputed. A parameter past the views
    // throws std::out_of_range "vector".
    bool frameUpdate (bool recomputeCurve, const std::vector<ParameterViewEntry>& latest,
                      const std::vector<ParameterViewEntry>& displayed);

    // The curve from the displayed values: the two sections, the tilt,
    // the response view's magnitudes and the spectrum's clip.
    void computeCurve (const std::vector<ParameterViewEntry>& displayed);

    const SketchProduct& product;
    const int sketchId;
    MRVRange<float> mFrequencyRange;
    std::shared_ptr<MRVColorBars> mColorBars;
    std::shared_ptr<MRVFreqResp> mFreqResp;
    std::shared_ptr<MRV0066FilterControls> mFilterControls;
    std::shared_ptr<MRV0066FilterBackground> mFilterBackground;
    const unsigned mPointCount;
    MRVArray<float> mCurveDb;
    MRVArray<float> mLadderProduct;
    std::unique_ptr<SketchAnalyser> mHighAnalyser;
    std::unique_ptr<SketchAnalyser> mLowAnalyser;
    FilterControlGroups mFilterGroups;
};
