// The compressor plug-in's sketch on its own layout and parameter table,
// without GL: the widget list, its own meter subscriptions fed through a
// real registry, and the per-frame rules (needle meter modes, gain-reduction
// range, filter scale and curve triggers, soft-clip readout and dimming,
// the threshold marker, dark mode). What both products' sketches do alike:
// tests/products/test_ProductSketches.cpp.

#include "tests/products/ProductSketchTest.h"

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/meters/MeterMessaging.h"
#include "products/0066/dsp/MRV0066Meters.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/view/MRV0066QWKSketch.h"
#include "products/0066/view/MRV0066SketchView.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using view_test::ProductSketchDriver;

namespace
{

// Checks the sketch by reading its widgets' fields after driving it from two sides. Parameter
// values go in through the driver: set also marks the value as changed, setQuietly leaves the
// change unmarked, and driver.frame() then runs the sketch's per-frame rules. Meter data goes into
// the hub with push and reaches the widgets at deliverToSubscribers, with no frame needed. Tests
// of layout and start-up state build a sketch here, while the SketchRules fixture supplies sketch,
// driver and hub to the tests of per-frame behaviour. Where a test owns its hub, the hub is
// declared before the sketch and so outlives it.
std::unique_ptr<MRV0066QWKSketch> makeSketch (MeterMessaging* hub = nullptr)
{
    return product_test::makeSketch<MRV0066QWKSketch> (MRV0066::sketchProduct(), hub);
}

using MRV0066SketchRules = product_test::SketchRules<MRV0066QWKSketch, MRV0066::sketchProduct, 10>;

} // namespace

TEST (MRV0066QWKSketch, LevelControlsShareTheirInset)
{
    // The level views line up with an inset of 8 in both controls.
    const auto& p = MRV0066::sketchProduct();
    EXPECT_EQ (p.parameterTable->descriptor (MRV0066Param::kThreshold).contentRect.x, 8.0f);
    EXPECT_EQ (p.parameterTable->descriptor (MRV0066Param::kMakeupGain).contentRect.x, 8.0f);
}

// Subscriptions and pushes find each other by number, and the sketch keeps constants of its own
// beside the DSP's. If the two drifted apart, data would reach the wrong widget or none. The casts
// to unsigned let constants of different types be compared.
TEST (MRV0066QWKSketch, MeterIdsAreTheDSPs)
{
    EXPECT_EQ (unsigned (MRV0066QWKSketch::grMeter), unsigned (compressorGainReduction));
    EXPECT_EQ (unsigned (MRV0066QWKSketch::heldGrMeter), unsigned (heldCompressorGainReduction));
    EXPECT_EQ (unsigned (MRV0066QWKSketch::sidechainMeter), unsigned (sidechainSignal));
    EXPECT_EQ (unsigned (MRV0066QWKSketch::makeupLossMeter), unsigned (compressionLoss));
    EXPECT_EQ (unsigned (MRV0066QWKSketch::makeupGapMeter), unsigned (makeupGap));
    EXPECT_EQ (unsigned (MRV0066QWKSketch::vuMeter), unsigned (vuSource));
    EXPECT_EQ (unsigned (MRV0066QWKSketch::softClipMeter), unsigned (softClipCurve));
    EXPECT_EQ (unsigned (MRV0066QWKSketch::readoutMeter), unsigned (softClipReadouts));
    EXPECT_EQ (unsigned (MRV0066QWKSketch::sidechainFloatMeter), unsigned (sidechainSignalFloat));
}

// Covers the drawing order, the layout slot of each widget and the list of parameters that trigger
// the filter curve.
TEST (MRV0066QWKSketch, WidgetListIsOrderedByZOrderKeepingTheOrderOfAdding)
{
    const auto sketch = makeSketch();
    const auto& d = sketch->mFilterDisplay;
    // Shared pointers compare by address, so this demands the very same widget objects in this
    // order, not merely equal ones.
    const std::vector<std::shared_ptr<MRVSketch>> expected {
        sketch->mVuMeter,
        sketch->mLevelMeterWithIndicator.meter,
        sketch->mLevelMeterWithIndicator.indicator,
        sketch->mMakeupIndicator,
        sketch->mGrHistory,
        sketch->mSoftClipCurve,
        d.mFilterBackground,
        d.mColorBars,
        d.mFreqResp,
        sketch->mGainDelta,
        d.mFilterControls,
        sketch->mGrDisplay,
        sketch->mNumericDisplay,
        sketch->mGrHistoryControls,
    };
    EXPECT_EQ (sketch->sketches, expected);
    std::vector<int> z;
    for (const auto& s : sketch->sketches)
        z.push_back (s->zOrder);
    // The sort has to be stable. Eight widgets share z-order 0, two share 10 and two share 100,
    // and within each group the order of adding decides what covers what. The gain delta at 10,
    // for example, stays below the filter controls at 10.
    EXPECT_EQ (z, std::vector<int> ({ 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 10, 100, 100, 1000 }));
    std::vector<int> ids;
    for (const auto& s : sketch->sketches)
        ids.push_back (s->sketchId);
    // Ids repeat where several widgets share one slot: the level meter and its marker are both 3,
    // the four filter views are all 9, and the gain-reduction history and its controls are both 0.
    // An id alone therefore does not identify a widget.
    EXPECT_EQ (ids, std::vector<int> ({ 6, 3, 3, 4, 0, 7, 9, 9, 9, 5, 9, 2, 8, 0 }));
    // Room for all 14 widgets is reserved up front, so collecting the visible ones does not have
    // to reallocate.
    EXPECT_GE (sketch->visibleSketches.capacity(), 14u);
    {
        using namespace MRV0066Param;
        const std::vector<int> curve { kSidechainFreqLow,       kSidechainFreqHigh, kSidechainResonanceLow,
                                       kSidechainResonanceHigh, kSidechainSlopeLow, kSidechainSlopeHigh,
                                       kSidechainTilt,          kSidechainScale };
        // The order counts as well as the content, because vectors compare element by element. A
        // parameter missing here would move without the curve being recomputed.
        EXPECT_EQ (sketch->mFilterCurveParameters, curve);
    }
    EXPECT_EQ (d.mFilterControls->displayIndex(), 58) << "one past the parameters, naming none";
}

// The filter display's axis is logarithmic and reaches beyond 20 Hz to 20 kHz by a fifth of that
// span at each end.
TEST (MRV0066QWKSketch, FilterAxisAndAnalysersOnTheSidechainFiltersWidth)
{
    const auto sketch = makeSketch();
    const auto& d = sketch->mFilterDisplay;
    EXPECT_EQ (MRV0066::sketchProduct().spec (9).bounds.width, 273.0f);
    // The span of 20 Hz to 20 kHz is a factor of 1000, so a fifth of it is 1000^0.2, about 3.98.
    // The axis starts near 20 / 3.98 = 5.02 Hz and ends near 20000 * 3.98 = 79621 Hz.
    EXPECT_NEAR (d.mFrequencyRange.lo, 20.0L * std::pow (1000.0L, -0.2L), 5e-5L);
    EXPECT_NEAR (d.mFrequencyRange.hi, 20.0L * std::pow (1000.0L, 1.2L), 1.0L);
    // The axis covers 1.4 spans and 20 Hz lies 0.2 spans in, which is one seventh of the way. One
    // seventh of 273 is exactly 39, so point 39 is 20 Hz. The filter curve test below reads the
    // same index.
    EXPECT_NEAR (d.mFreqResp->mFrequencies[39], 20.0f, 0.02f);
    for (const auto* analyser : { d.mHighAnalyser.get(), d.mLowAnalyser.get() })
    {
        ASSERT_NE (analyser->evaluator, nullptr);
        // Half of 160000 is 80000 Hz, just above the axis end of about 79621 Hz, so every plotted
        // frequency stays below the evaluator's Nyquist limit.
        EXPECT_EQ (analyser->evaluator->sampleRate, 160000.0);
        // One point per unit of width plus the closing one: 273 + 1 = 274.
        EXPECT_EQ (analyser->count, 274u);
    }
}

// These settings are fixed when the sketch is built, so no frame is run before they are read.
TEST (MRV0066QWKSketch, LevelViewsAreConfiguredFromTheirControls)
{
    const auto sketch = makeSketch();
    const auto& meter = *sketch->mLevelMeterWithIndicator.meter;
    const auto& threshold = *sketch->mLevelMeterWithIndicator.indicator;
    EXPECT_EQ (threshold.size, 9.0f);
    EXPECT_EQ (sketch->mMakeupIndicator->size, 9.0f);
    // The two markers reduce their window differently. The makeup marker averages readings by
    // weight, while the threshold marker keeps the maximum, which is the recent peak that the
    // threshold is compared with.
    EXPECT_EQ (sketch->mMakeupIndicator->mode, MRVLevelIndicator::weightedMean);
    EXPECT_EQ (threshold.mode, MRVLevelIndicator::maximum);
    EXPECT_EQ (meter.thickness, 8.0f);
    const auto& c1 = MRV0066::sketchProduct().spec (3).color1;
    EXPECT_EQ (meter.colours[0].r, c1.red);
    EXPECT_EQ (meter.colours[1].b, c1.blue);
    // The first and the last checked colour are both faint at 0.3 alpha, although the colour
    // itself still comes from the control's first colour.
    EXPECT_EQ (meter.colours[0].a, 0.3f);
    EXPECT_EQ (meter.colours[4].a, 0.3f);
}

// One parameter drives two widgets, the history graph and the controls that label it, and they
// must agree after the same frame.
TEST (MRV0066QWKSketch, GainReductionRangeSetsTheGraphAndItsScale)
{
    // Before the first frame: the widest range.
    const auto fresh = makeSketch();
    EXPECT_EQ (fresh->mGrHistory->option<MRVRange<float>> (MRVGRHistory::displayRange).lo, -80.0f);
    EXPECT_EQ (fresh->mGrHistoryControls->mDbPerDivision.value(), 5.0f);

    MeterMessaging hub (10);
    auto sketch = makeSketch (&hub);
    ProductSketchDriver driver (*sketch);
    driver.start();
    struct Row
    {
        float choice, bottomDb, division;
        std::vector<std::string> labels;
    };
    // Each range is 16 divisions deep: 32 / 2, 48 / 3 and 80 / 5. Labels stand on every second
    // division, so the first row counts in steps of 4 dB up to 28, and the bottom edge at 32 gets
    // none. The unit takes the first place.
    const Row rows[] = {
        { 0.0f, -32.0f, 2.0f, { "dB", "4", "8", "12", "16", "20", "24", "28" } },
        { 1.0f, -48.0f, 3.0f, { "dB", "6", "12", "18", "24", "30", "36", "42" } },
        { 2.0f, -80.0f, 5.0f, { "dB", "10", "20", "30", "40", "50", "60", "70" } },
    };
    for (const auto& r : rows)
    {
        driver.set (MRV0066QWKSketch::grMeterRange, r.choice);
        driver.frame();
        const auto range = sketch->mGrHistory->option<MRVRange<float>> (MRVGRHistory::displayRange);
        EXPECT_EQ (range.lo, r.bottomDb) << r.choice;
        EXPECT_EQ (range.hi, 0.0f);
        EXPECT_EQ (sketch->mGrHistoryControls->mDbPerDivision.value(), r.division);
        std::vector<std::string> texts;
        // The label texts are collected afresh for each row, so labels left over from the previous
        // range would show up as a mismatch.
        for (const auto& l : sketch->mGrHistoryControls->labels())
            texts.push_back (l.text);
        EXPECT_EQ (texts, r.labels) << r.choice;
    }
    // The history's own look for this product.
    const auto& h = *sketch->mGrHistory;
    EXPECT_EQ (h.option<float> (MRVGRHistory::lineWidth), 2.0f);
    EXPECT_EQ (h.option<float> (MRVGRHistory::secondsPerWidth), 4.0f);
    EXPECT_FALSE (h.option<bool> (MRVGRHistory::autoRange));
    EXPECT_FALSE (h.option<bool> (MRVGRHistory::timeGrid));
    EXPECT_FALSE (h.option<bool> (MRVGRHistory::levelGrid));
    EXPECT_EQ (h.option<MRVGRHistory::Fill> (MRVGRHistory::fill), MRVGRHistory::Fill::none);
    EXPECT_EQ (h.option<MRVGRHistory::TopInset> (MRVGRHistory::topInset), MRVGRHistory::TopInset::halfLineWidth);
    // Stops the test here if the second layer is absent, since the next line indexes it.
    ASSERT_GE (h.layers.size(), 2u);
    EXPECT_TRUE (static_cast<bool> (h.layers[1].composite)) << "sharp in the band, blurred below";
}

// The mode picks ballistics and unit together. DRIVE and OUT share the same ballistics and differ
// only in the unit, as LMTR and COMP share a unit and differ in ballistics, so both fields are
// needed to tell the four apart.
TEST_F (MRV0066SketchRules, VuMeterModesAndTheOutputReference)
{
    struct Row
    {
        float choice;
        int ballistics;
        const char* unit;
    };
    const Row rows[] = {
        { 0.0f, MRVVUMeter::gainFallsAtOnce, "gr" }, // LMTR
        { 1.0f, MRVVUMeter::levelRms, "%" },         // DRIVE
        { 2.0f, MRVVUMeter::levelRms, "vu" },        // OUT
        { 3.0f, MRVVUMeter::gainRms, "gr" },         // COMP
    };
    // Set before OUT is selected, so the third row also proves that a reference chosen in another
    // mode is picked up on entering OUT.
    driver.set (MRV0066QWKSketch::vuMeterRefLevel, -12.0f);
    driver.frame();
    for (const auto& r : rows)
    {
        driver.set (MRV0066QWKSketch::vuMeterMode, r.choice);
        driver.frame();
        EXPECT_EQ (sketch->mVuMeter->ballistics, r.ballistics) << r.choice;
        EXPECT_EQ (sketch->mVuMeter->unitText, r.unit) << r.choice;
        if (r.choice == 2.0f)
        {
            // The meter's reference lies 3 below the parameter: -12 gives -15, and further down
            // -20 gives -23 and -6 gives -9.
            EXPECT_EQ (sketch->mVuMeter->referenceLevel, -15.0f);
        }
    }

    // In COMP the reference waits; OUT takes it.
    const float compReference = sketch->mVuMeter->referenceLevel;
    driver.set (MRV0066QWKSketch::vuMeterRefLevel, -20.0f);
    driver.frame();
    EXPECT_EQ (sketch->mVuMeter->referenceLevel, compReference);
    driver.set (MRV0066QWKSketch::vuMeterMode, 2.0f);
    driver.frame();
    EXPECT_EQ (sketch->mVuMeter->referenceLevel, -23.0f);
    // With OUT already selected, a change of the reference alone must act, without a change of
    // mode.
    driver.set (MRV0066QWKSketch::vuMeterRefLevel, -6.0f);
    driver.frame();
    EXPECT_EQ (sketch->mVuMeter->referenceLevel, -9.0f);
}

TEST_F (MRV0066SketchRules, SidechainScaleRescalesTheThreeViewsInOneFrame)
{
    // The value is half the range, so 7.5 means an axis from -7.5 to +7.5 dB. The first choice
    // returns at the end to show that the views also shrink again after the widest range.
    const std::pair<float, float> rows[] = { { 2.0f, 7.5f }, { 1.0f, 15.0f }, { 0.0f, 30.0f }, { 2.0f, 7.5f } };
    const auto& d = sketch->mFilterDisplay;
    for (const auto& [choice, r] : rows)
    {
        driver.set (MRV0066Param::kSidechainScale, choice);
        driver.frame();
        // The response curve, the background grid and the handles each keep their own copy of the
        // range. If one lagged by a frame, the handles would sit off the curve, so all are checked
        // after a single frame.
        EXPECT_EQ (d.mFreqResp->mDbRange.lo, -r) << choice;
        EXPECT_EQ (d.mFreqResp->mDbRange.hi, r);
        EXPECT_EQ (d.mFilterBackground->mHalfRangeDb, r);
        EXPECT_EQ (d.mFilterControls->mHalfRangeDb, r);
    }
}

TEST_F (MRV0066SketchRules, FilterCurveIsRecomputedWhenAFilterValueMovesOrTheSidechainPageComesIntoView)
{
    auto& curve = sketch->mFilterDisplay.mCurveDb;
    // Point 39 is the 20 Hz end of the audible band, where a change of tilt from +6 to -6 clearly
    // moves the curve. That makes it a probe for whether the curve was recomputed.
    const auto tiltAtLowEnd = [&] { return curve[39]; };
    constexpr unsigned tilt = MRV0066Param::kSidechainTilt;

    // A tilt that moved quietly is not drawn...
    driver.setQuietly (tilt, 6.0f);
    driver.frame();
    const float before = tiltAtLowEnd();
    // ...until the pane opens on another page: still not...
    driver.setQuietly (MRV0066Param::kAdvPage, 0.0f);
    sketch->advancedPaneChanged();
    driver.frame();
    EXPECT_EQ (tiltAtLowEnd(), before);
    EXPECT_FALSE (sketch->mPaneChanged) << "the flag lives one frame";
    // ...and on the sidechain page, it is.
    driver.setQuietly (MRV0066Param::kAdvPage, 1.0f);
    sketch->advancedPaneChanged();
    driver.frame();
    EXPECT_NE (tiltAtLowEnd(), before);

    // The page switching to the sidechain page recomputes too.
    driver.setQuietly (tilt, -6.0f);
    driver.set (MRV0066Param::kAdvPage, 0.0f);
    driver.frame();
    // Taken after the frame on page 0. The tilt of -6 must not have been drawn yet, or the switch
    // to page 1 would leave the probe unchanged and the check below would fail.
    const float mid = tiltAtLowEnd();
    driver.set (MRV0066Param::kAdvPage, 1.0f);
    driver.frame();
    EXPECT_NE (tiltAtLowEnd(), mid);

    // Every filter value that shapes the curve recomputes it.
    for (const int index : sketch->mFilterCurveParameters)
    {
        // Flips the tilt between 6 and -6 without marking it, so that any recomputation must move
        // the probe. The tilt starts the loop at -6, so the first pass makes it 6.
        driver.setQuietly (tilt, driver.value (tilt) == 6.0f ? -6.0f : 6.0f);
        const float last = tiltAtLowEnd();
        // Writes the parameter's own current value back. This marks it as changed without altering
        // it, so the trigger is tested apart from the parameter's effect on the curve. For the
        // tilt itself it announces the value just flipped.
        driver.set (static_cast<unsigned> (index), driver.value (static_cast<unsigned> (index)));
        driver.frame();
        EXPECT_NE (tiltAtLowEnd(), last) << index;
    }
}

TEST_F (MRV0066SketchRules, SoftClipReadoutChoiceBlanksOnReservedReadouts)
{
    auto& display = *sketch->mNumericDisplay;
    // Choices 0 to 2 select a readout and 3 to 11 leave the selection empty, which differs from
    // selecting readout 0. Choice 12 is past the table and must throw rather than blank.
    for (int k = 0; k < 12; ++k)
    {
        driver.set (MRV0066QWKSketch::softClipReadout, static_cast<float> (k));
        driver.frame();
        if (k < 3)
        {
            ASSERT_TRUE (display.mSelectedReadout.isValid()) << k;
            EXPECT_EQ (display.mSelectedReadout.value(), k);
        }
        else
            EXPECT_FALSE (display.mSelectedReadout.isValid()) << k;
    }
    driver.set (MRV0066QWKSketch::softClipReadout, 12.0f);
    EXPECT_THROW (driver.frame(), std::out_of_range);
}

TEST_F (MRV0066SketchRules, SoftClipPlotDimsWhileSaturationAndLimiterAreBothOff)
{
    struct Row
    {
        float saturation, limiter;
        bool dimmed;
    };
    // Both switches go off again between the two single-switch rows, so that each switch has to
    // lift the dimming by itself.
    const Row rows[] = { { 0, 0, true }, { 1, 0, false }, { 0, 0, true }, { 0, 1, false }, { 1, 1, false } };
    for (const auto& r : rows)
    {
        driver.set (MRV0066QWKSketch::softClipSaturation, r.saturation);
        driver.set (MRV0066QWKSketch::softClipLimiter, r.limiter);
        driver.frame();
        EXPECT_EQ (sketch->mSoftClipCurve->dimRequested, r.dimmed) << r.saturation << " " << r.limiter;
        // This flag follows the saturation switch alone: with only the limiter on, the plot is
        // undimmed but saturation still reads as off.
        EXPECT_EQ (sketch->mSoftClipCurve->mSaturationOn, r.saturation == 1.0f);
    }
    // Only a changed switch acts.
    driver.setQuietly (MRV0066QWKSketch::softClipLimiter, 0.0f);
    driver.setQuietly (MRV0066QWKSketch::softClipSaturation, 0.0f);
    driver.frame();
    EXPECT_FALSE (sketch->mSoftClipCurve->dimRequested);
}

TEST_F (MRV0066SketchRules, ThresholdMarkerShowsOnlyWhileTheRecentPeakStaysBelowThreshold)
{
    auto& marker = *sketch->mLevelMeterWithIndicator.indicator;
    // Written straight into the marker as its recent peak, which takes meter data and window
    // timing out of the test.
    marker.reducedValue = -12.0f;
    // With the peak at -12, a threshold of -20 hides the marker and -6 shows it. Equality at -12
    // also hides it, so the comparison is strict.
    const std::pair<float, float> rows[] = { { -20.0f, 0.0f }, { -12.0f, 0.0f }, { -6.0f, 1.0f } };
    for (const auto& [threshold, opacity] : rows)
    {
        driver.setQuietly (MRV0066Param::kThreshold, threshold); // read every frame, changed or not
        driver.frame();
        EXPECT_EQ (marker.reference, threshold);
        EXPECT_EQ (marker.baseOpacity, opacity) << threshold;
    }
    // Threshold and peak are still -6 and -12, the pair that showed the marker a moment ago. Only
    // the mode differs, and it turns the outcome round.
    marker.compareMode = 1;
    driver.frame();
    EXPECT_EQ (marker.baseOpacity, 0.0f) << "mode 1: hidden while the reference reaches the value";
    // Clearing the flag brings the marker back although the mode and both levels stay as they
    // were.
    marker.compareFlag = false;
    driver.frame();
    EXPECT_EQ (marker.baseOpacity, 1.0f);
}

TEST_F (MRV0066SketchRules, MakeupGainReachesTheDelta)
{
    driver.set (MRV0066QWKSketch::makeupGain, 4.5f);
    driver.frame();
    EXPECT_EQ (sketch->mGainDelta->mMakeupDb, 4.5f);
}

// The makeup measurement as the DSP sends it after the sound stops: the
// ratio of two held levels that decay together, the same reading up to
// rounding noise block after block, here first 3 dB, then 5 dB. The editor
// runs a frame only while the registry or the marker asks for one, at
// most once per 16 ms tick. The marker and the gain-delta readout still end
// on 5 dB, and once the marker has taken in the new level nothing asks.
TEST_F (MRV0066SketchRules, MakeupViewsFollowAStepThenLeaveTheEditorAloneWhileTheReadingCreeps)
{
    hub.resume();
    auto& marker = *sketch->mMakeupIndicator;
    // A block of 512 samples lasts about 10.7 ms, shorter than the 16 ms tick. Data therefore
    // arrives on every pass, but some passes run no frame.
    constexpr double rate = 48000.0, tick = 0.016;
    constexpr unsigned block = 512;
    double time = 0.0, nextTick = 0.0;
    int framesInLastSeconds = 0;
    const auto run = [&] (float level, double seconds, double quietFrom) {
        const double end = time + seconds;
        for (unsigned k = 0; time < end; ++k, time += block / rate)
        {
            // A relative wobble of a few units in the last place, as the
            // ratio of two decaying single-precision levels has.
            const float reading = level * (1.0f + 2.0e-7f * (float) (k % 5));
            const float loss[2] = { reading, (float) block };
            hub.push (MRV0066QWKSketch::makeupLossMeter, 0, loss, 2);
            hub.push (MRV0066QWKSketch::makeupGapMeter, 0, reading);
            if (time < nextTick) continue;
            // Steps the schedule by one tick instead of restarting it from the current time, so
            // the late start of one frame does not push back the following ones.
            nextTick += tick;
            // This is the editor's decision to stay idle. A frame is skipped only if the registry
            // holds nothing undelivered and the marker's layer is not animating, so either one can
            // keep the editor busy.
            if (! hub.hasUndelivered() && ! marker.layers[0].animates()) continue;
            hub.deliverToSubscribers();
            driver.frame();
            marker.advance (QWKSketchAbstract::frameStep); // as the host advances every view on screen
            if (time >= quietFrom) ++framesInLastSeconds;
        }
    };
    // The huge start time switches off the frame count for this first run, which only settles the
    // views on 3 dB.
    run (3.0f, 4.0, 1.0e9);
    // Exact equality is intended: the wobble in the readings must not leave the marker slightly
    // off the level.
    EXPECT_EQ (marker.reducedValue, 3.0f);
    // The marker asks for frames for 1.75 s after the step, by when its
    // windows (1.5 s) hold only the new level; from 4 s on nothing is left
    // to show.
    run (5.0f, 8.0, time + 4.0);
    EXPECT_EQ (marker.reducedValue, 5.0f);
    EXPECT_NEAR (sketch->mGainDelta->mDelta.valueOr (0.0f), 5.0f, 0.05f);
    EXPECT_EQ (framesInLastSeconds, 0) << "a creeping reading kept the editor compositing";
}

TEST_F (MRV0066SketchRules, DarkModeTurnsTheHistoryLineAndTheMarkers)
{
    const auto& spec3 = MRV0066::sketchProduct().spec (3);
    // Goes through the history's shader on each call, so later checks see the stops as they are
    // after the next darkModeChanged.
    const auto& stops = [&] { return sketch->mGrHistory->lineShaderOverride->stops(); };
    sketch->darkModeChanged();
    ASSERT_EQ (stops().size(), 3u);
    EXPECT_EQ (gfx::colorA (stops()[2].color), 31u);
    EXPECT_NEAR (stops()[1].position, 120.0f / 384.0f, 1e-6f);
    // Two stops at one position, 120 / 384 = 0.3125, make a hard edge: the line turns from opaque
    // to faint there without a gradient between them.
    EXPECT_EQ (stops()[2].position, stops()[1].position);
    EXPECT_EQ (gfx::colorA (stops()[0].color), 255u);
    const unsigned lightFaint = gfx::colorR (stops()[2].color);
    EXPECT_EQ (sketch->mLevelMeterWithIndicator.indicator->colour.r, spec3.color1.red);
    // The makeup marker has id 4 but takes its colour from the level control's spec 3, as the dark
    // check below confirms. Its 0.7 alpha is the same in both modes.
    EXPECT_EQ (sketch->mMakeupIndicator->colour.a, 0.7f);

    // darkModeChanged takes no argument, so the widgets are switched first and the sketch then
    // updates the colours that depend on the mode.
    for (auto& s : sketch->sketches)
        s->setDarkMode (true);
    sketch->darkModeChanged();
    EXPECT_EQ (gfx::colorA (stops()[2].color), 36u);
    EXPECT_GT (gfx::colorR (stops()[2].color), lightFaint) << "mixed towards white";
    EXPECT_EQ (sketch->mLevelMeterWithIndicator.indicator->colour.r, spec3.color2.red);
    EXPECT_EQ (sketch->mMakeupIndicator->colour.g, spec3.color2.green);
    EXPECT_EQ (sketch->mMakeupIndicator->colour.a, 0.7f);
}

// Each of the compressor's own subscriptions, fed through the registry as
// the DSP feeds it: the widget's state moves from its idle value (the
// shared views' in test_ProductSketches.cpp).
TEST_F (MRV0066SketchRules, CompressorSubscriptionsFeedTheirWidgets)
{
    ASSERT_TRUE (hub.isSubscribed());
    hub.resume();

    MRVAudioBuffer<double> detector (2, 512);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 512; ++i)
            detector.getChannel (c)[i] = 0.5 * std::sin (0.05 * i);
    const float loss[2] = { 3.0f, 512.0f };

    auto& level = *sketch->mLevelMeterWithIndicator.meter;
    auto& threshold = *sketch->mLevelMeterWithIndicator.indicator;
    // Idle values are captured instead of assumed, so the checks only demand that delivery moved
    // them.
    const float levelBefore = level.targetLevel;
    const double windowBefore = threshold.windowTime;
    const double makeupWindowBefore = sketch->mMakeupIndicator->windowTime;

    hub.push (MRV0066QWKSketch::sidechainMeter, 0, detector, 512);
    hub.push (MRV0066QWKSketch::makeupLossMeter, 0, loss, 2);
    hub.push (MRV0066QWKSketch::makeupGapMeter, 0, -2.5f);
    hub.push (MRV0066QWKSketch::heldGrMeter, 0, -7.25f);
    hub.push (MRV0066QWKSketch::grMeter, 0, -6.0f);
    // No frame or advance follows, so the checks see the effect of delivery alone. That is why the
    // markers are judged by windowTime rather than by a reduced level.
    hub.deliverToSubscribers();

    EXPECT_NE (level.targetLevel, levelBefore) << "level meter (3, 0)";
    EXPECT_NE (threshold.windowTime, windowBefore) << "threshold marker (3, 0)";
    EXPECT_NE (sketch->mMakeupIndicator->windowTime, makeupWindowBefore) << "makeup marker (4, 0)";
    // The fallback of 0 differs from the expected value, so a readout that received nothing fails
    // here instead of passing unnoticed. The next check relies on the same.
    EXPECT_EQ (sketch->mGainDelta->mDelta.valueOr (0.0f), -2.5f) << "gain delta (5, 0)";
    EXPECT_EQ (sketch->mGrDisplay->mValue.valueOr (0.0f), -7.25f) << "held reduction (2, 0)";
    EXPECT_EQ (sketch->mGrHistory->lastValue, -6.0f) << "history (0, 0)";
}

// A null registry is a valid way to build the sketch: start, frame and advance all have to run
// without one. The readout must stay empty, which is not the same as showing 0 dB.
TEST (MRV0066QWKSketch, WithoutARegistryTheHeldReductionShowsNothing)
{
    auto sketch = makeSketch (nullptr);
    ProductSketchDriver driver (*sketch);
    driver.start();
    driver.frame();
    for (auto& s : sketch->sketches)
        s->advance (QWKSketchAbstract::frameStep);
    EXPECT_FALSE (sketch->mGrDisplay->mValue.isValid());
}

// The sketch component clears the registry before it replaces a sketch; a
// registry that outlives its sketch without that must still feed only live
// widgets (the address sanitizer stage catches any read of the freed
// sketch).
TEST (MRV0066QWKSketch, RegistryOutlivingItsSketchFeedsOnlyLiveWidgets)
{
    MeterMessaging hub (10);
    // A weak pointer watches the widget without keeping it alive, so expired() tells whether
    // somebody else still owns it.
    std::weak_ptr<MRVLevelMeter> meter;
    {
        const auto sketch = makeSketch (&hub);
        meter = sketch->mLevelMeterWithIndicator.meter;
    }
    ASSERT_FALSE (meter.expired()) << "the subscription holds the widget";
    hub.resume();
    MRVAudioBuffer<double> detector (2, 512);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 512; ++i)
            detector.getChannel (c)[i] = 0.5;
    hub.push (MRV0066QWKSketch::sidechainMeter, 0, detector, 512);
    hub.deliverToSubscribers();
    // Shows that delivery reached the surviving widget after the sketch was destroyed, so the
    // subscription works without the sketch.
    EXPECT_NE (meter.lock()->targetLevel, 0.0f);
    hub.unsubscribeAll();
    // The subscription was the last owner, so dropping it must free the widget. A widget still
    // alive here would mean a leaked reference.
    EXPECT_TRUE (meter.expired());
}
