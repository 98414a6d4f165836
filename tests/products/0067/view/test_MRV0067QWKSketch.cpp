// The soft-clip plug-in's sketch on its own layout and parameter table,
// without GL: its seven widgets, the readout as the display shows it, the
// emphasis display's own index, and the frame rules that differ from the
// compressor's (the curve triggers, no fourth needle mode). What both
// products' sketches do alike, its meter subscriptions among it:
// tests/products/test_ProductSketches.cpp.

#include "tests/products/ProductSketchTest.h"

#include "dsp/meters/MeterMessaging.h"
#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/view/MRV0067QWKSketch.h"
#include "products/0067/view/MRV0067SketchView.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The hub is optional: the tests that only look at a freshly built sketch pass none, so no meter
// data can reach it.
std::unique_ptr<MRV0067QWKSketch> makeSketch (MeterMessaging* hub = nullptr)
{
    return product_test::makeSketch<MRV0067QWKSketch> (MRV0067::sketchProduct(), hub);
}

using MRV0067SketchRules = product_test::SketchRules<MRV0067QWKSketch, MRV0067::sketchProduct, meterIdCount>;

// Positions in the parameter table, so moving a row there means changing these too. The filter
// switch (16), the trim (25) and the page (35) are here because setting them must not recompute
// the curve.
constexpr unsigned emphasisTilt = 17, emphasisScale = 24, emphasisTrim = 25, emphasisOn = 16, advPage = 35;

} // namespace

TEST (MRV0067QWKSketch, MeterIdsAreTheDSPs)
{
    // Both sides are compared as plain numbers, so renumbering a meter on one side alone fails
    // here.
    EXPECT_EQ (unsigned (MRV0067QWKSketch::softClipMeter), unsigned (softClipCaptureMeter));
    EXPECT_EQ (unsigned (MRV0067QWKSketch::readoutMeter), unsigned (::readoutMeter));
    EXPECT_EQ (unsigned (MRV0067QWKSketch::vuMeter), unsigned (vuSourceMeter));
    EXPECT_EQ (unsigned (MRV0067QWKSketch::emphasisMeter), unsigned (::emphasisMeter));
}

TEST (MRV0067QWKSketch, WidgetListIsOrderedByZOrderKeepingTheOrderOfAdding)
{
    const auto sketch = makeSketch();
    const auto& d = sketch->mFilterDisplay;
    const std::vector<std::shared_ptr<MRVSketch>> expected {
        sketch->mVuMeter, sketch->mSoftClipCurve, d.mFilterBackground,     d.mColorBars,
        d.mFreqResp,      d.mFilterControls,      sketch->mNumericDisplay,
    };
    // Comparing shared pointers checks identity: the list must hold the very objects the members
    // refer to, not equal copies.
    EXPECT_EQ (sketch->sketches, expected);
    std::vector<int> z, ids;
    for (const auto& s : sketch->sketches)
    {
        z.push_back (s->zOrder);
        ids.push_back (s->sketchId);
    }
    // Four widgets tie at 0 and must stay in the order they were added, so the sort has to be
    // stable. The readout display, at 100, comes last.
    EXPECT_EQ (z, std::vector<int> ({ 0, 0, 0, 0, 9, 10, 100 }));
    // The four emphasis widgets share id 3, the number the parameter rows use to disable the
    // filter view as a whole.
    EXPECT_EQ (ids, std::vector<int> ({ 2, 0, 3, 3, 3, 3, 1 }));
    // Leaves out the filter switch (16) and the trim (25), which the emphasis curve test below
    // relies on.
    EXPECT_EQ (sketch->mFilterCurveParameters, std::vector<int> ({ 18, 21, 19, 22, 20, 23, 17, 24 }));
    EXPECT_TRUE (sketch->mNumericDisplay->resetsMetersOnClick);
    EXPECT_TRUE (sketch->mNumericDisplay->partialRedraw);
}

TEST (MRV0067QWKSketch, EmphasisHandlesUseTheProductsIndices)
{
    const auto sketch = makeSketch();
    const auto& controls = *sketch->mFilterDisplay.mFilterControls;
    EXPECT_EQ (controls.displayIndex(), MRV0067QWKSketch::displaySelectionId);
    EXPECT_EQ (controls.displayIndex(), 41) << "one past the 40 parameters, naming none";
    EXPECT_EQ (controls.scaleIndex(), 24);
    std::vector<unsigned> held;
    // Held values are compared in iteration order, so the indices must come out ascending. The
    // trim (25) is held here although it is no curve parameter.
    for (const auto& [index, value] : controls.mCurrentValues)
        held.push_back (index);
    EXPECT_EQ (held, std::vector<unsigned> ({ 17, 18, 19, 20, 21, 22, 23, 24, 25 }));
    EXPECT_EQ (controls.mCurrentValues.at (18).load(), 125.0f);
    EXPECT_EQ (controls.mCurrentValues.at (21).load(), 4000.0f);
    EXPECT_EQ (controls.mCurrentValues.at (17).load(), 0.0f);

    const auto& d = sketch->mFilterDisplay;
    // The axis starts a fifth of the 20 Hz to 20 kHz span, measured logarithmically, below 20 Hz:
    // 20 x 1000^-0.2 is about 5.02 Hz.
    EXPECT_NEAR (d.mFrequencyRange.lo, 20.0L * std::pow (1000.0L, -0.2L), 5e-5L);
    EXPECT_EQ (d.mHighAnalyser->evaluator->sampleRate, 160000.0);
}

// The readouts as they arrive from the DSP, and as the display shows the one
// chosen: Soft Clip Readout 1, loudness.
TEST_F (MRV0067SketchRules, ReadoutShowsAsTheDisplayShowsIt)
{
    hub.resume();
    // One slot for each of the twelve readout choices; the nine not listed are zero.
    float readouts[12] = { -0.5f, -14.06f, 4.0f };
    hub.push (MRV0067QWKSketch::readoutMeter, 0, readouts, 12);
    hub.deliverToSubscribers();
    // A missing reading would give 0 and fail. The stored value keeps both decimals; rounding to
    // -14.1 happens only in the text checked below.
    EXPECT_EQ (sketch->mNumericDisplay->mReadouts[1].valueOr (0.0f), -14.06f) << "readouts (1, 0)";

    driver.set (MRV0067QWKSketch::softClipReadout, 1.0f);
    driver.frame();
    EXPECT_EQ (sketch->mNumericDisplay->valueText(), juce::String ("-14.1"));
    EXPECT_EQ (std::string (sketch->mNumericDisplay->unitText()), "LUFS");
}

TEST_F (MRV0067SketchRules, EmphasisCurveFollowsThePaneAndTheCurveParametersOnly)
{
    auto& curve = sketch->mFilterDisplay.mCurveDb;
    // Reads through the reference on each call, so it gives the curve's present value. One point
    // is enough, because the tilt changes made below move it.
    const auto lowEnd = [&] { return curve[39]; };

    // The pane alone recomputes, whatever page shows.
    driver.setQuietly (emphasisTilt, 6.0f);
    driver.setQuietly (advPage, 2.0f);
    // Taken after the quiet tilt change but before the frame, so a later difference can only come
    // from a recomputation that picked up the new tilt.
    const float before = lowEnd();
    sketch->advancedPaneChanged();
    driver.frame();
    EXPECT_NE (lowEnd(), before);
    // The frame must use up the request; a flag left set would make later frames recompute and
    // spoil the checks below.
    EXPECT_FALSE (sketch->mPaneChanged);

    // Trim and the filter switch leave the curve alone...
    driver.setQuietly (emphasisTilt, -6.0f);
    // The tilt has already moved to -6 without a recomputation. If one of the three settings below
    // triggered one, the curve would take up that tilt and the equality would fail.
    const float settled = lowEnd();
    driver.set (emphasisTrim, -3.0f);
    driver.set (emphasisOn, 0.0f);
    driver.set (advPage, 0.0f);
    driver.frame();
    EXPECT_EQ (lowEnd(), settled);

    // ...the scale rescales and recomputes, and so does every curve value.
    driver.set (emphasisScale, 2.0f);
    driver.frame();
    EXPECT_NE (lowEnd(), settled);
    // Scale choice 2 is "+-7.5 dB", and the curve, handles and background must all agree on it.
    EXPECT_EQ (sketch->mFilterDisplay.mFreqResp->mDbRange.hi, 7.5f);
    EXPECT_EQ (sketch->mFilterDisplay.mFilterControls->mHalfRangeDb, 7.5f);
    EXPECT_EQ (sketch->mFilterDisplay.mFilterBackground->mHalfRangeDb, 7.5f);
    for (const int index : sketch->mFilterCurveParameters)
    {
        // Flipping the tilt between 6 and -6 on each pass leaves a pending difference; without it
        // a recomputation would give the same number and go unnoticed.
        driver.setQuietly (emphasisTilt, driver.value (emphasisTilt) == 6.0f ? -6.0f : 6.0f);
        const float last = lowEnd();
        // Writes back the value the row already has, so setting it must trigger the recomputation
        // even when nothing changes.
        driver.set (static_cast<unsigned> (index), driver.value (static_cast<unsigned> (index)));
        driver.frame();
        EXPECT_NE (lowEnd(), last) << index;
    }
}

TEST_F (MRV0067SketchRules, VuMeterModesAndTheOutputReference)
{
    driver.set (MRV0067QWKSketch::vuMeterRefLevel, -18.0f);
    driver.set (MRV0067QWKSketch::vuMeterMode, 2.0f);
    driver.frame();
    // In OUT mode the needle's reference sits 3 below the parameter: -18 gives -21 here, and -10
    // gives -13 at the end.
    EXPECT_EQ (sketch->mVuMeter->referenceLevel, -21.0f);
    EXPECT_EQ (sketch->mVuMeter->unitText, "vu");

    driver.set (MRV0067QWKSketch::vuMeterMode, 0.0f);
    driver.frame();
    EXPECT_EQ (sketch->mVuMeter->ballistics, MRVVUMeter::gainFallsAtOnce);
    const float lmtrReference = sketch->mVuMeter->referenceLevel;
    driver.set (MRV0067QWKSketch::vuMeterRefLevel, -10.0f);
    driver.frame();
    EXPECT_EQ (sketch->mVuMeter->referenceLevel, lmtrReference) << "only OUT follows the reference";
    driver.set (MRV0067QWKSketch::vuMeterMode, 1.0f);
    driver.frame();
    EXPECT_EQ (sketch->mVuMeter->unitText, "%");
    driver.set (MRV0067QWKSketch::vuMeterMode, 2.0f);
    driver.frame();
    // The level was changed to -10 while LMTR was showing, so returning to OUT must read the
    // parameter afresh.
    EXPECT_EQ (sketch->mVuMeter->referenceLevel, -13.0f);
}

TEST_F (MRV0067SketchRules, ReadoutChoiceAndSoftClipDimming)
{
    auto& display = *sketch->mNumericDisplay;
    driver.set (MRV0067QWKSketch::softClipReadout, 5.0f);
    driver.frame();
    // Values 3 to 11 are the reserved choices, and picking one leaves nothing selected instead of
    // keeping the previous readout.
    EXPECT_FALSE (display.mSelectedReadout.isValid()) << "reserved";
    driver.set (MRV0067QWKSketch::softClipReadout, 2.0f);
    driver.frame();
    EXPECT_EQ (display.mSelectedReadout.valueOr (-1), 2);

    driver.set (MRV0067QWKSketch::softClipSaturation, 0.0f);
    driver.set (MRV0067QWKSketch::softClipLimiter, 0.0f);
    driver.frame();
    // Dimming is requested with both sections off. Turning the limiter back on lifts it, even
    // though saturation stays off.
    EXPECT_TRUE (sketch->mSoftClipCurve->dimRequested);
    driver.set (MRV0067QWKSketch::softClipLimiter, 1.0f);
    driver.frame();
    EXPECT_FALSE (sketch->mSoftClipCurve->dimRequested);
}
