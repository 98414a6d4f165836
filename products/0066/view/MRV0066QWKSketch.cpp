#include "products/0066/view/MRV0066QWKSketch.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/sketch/SketchColour.h"
#include "params/ParameterTable.h"
#include "platform/gfx/ImageFilter.h"
#include "platform/gfx/Shader.h"
#include "products/0066/params/MRV0066Layout.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace
{

void markDirty (MRVSketch::SkiaDrawLayer& layer)
{
    if (layer.state == SketchLayerState::clean) layer.state = SketchLayerState::dirty;
}

gfx::Color4f withAlpha (const RgbColour& c, float alpha) { return { c.red, c.green, c.blue, alpha }; }

// The parameter a level view's layout entry stands for, and the inset of
// its control's value area: the level bar and the markers line up with it.
float valueAreaInset (const SketchProduct& product, int sketchId)
{
    const auto& entry = product.spec (sketchId);
    if (! entry.hasParameter) throw std::runtime_error ("MRVChecked: value not valid");
    const unsigned index = product.checkedParameter (entry.parameterIndex);
    if (product.parameterTable == nullptr) throw std::out_of_range ("array::at");
    return product.parameterTable->descriptor (index).contentRect.x;
}

} // namespace

void LevelMeterWithIndicator::update (const MeterData& data)
{
    const unsigned frames = meter->update (data);
    const double rate = indicator->audioConfiguration.sampleRate;
    indicator->setValue (meter->targetLevel, static_cast<float> (frames / rate));
}

MRV0066QWKSketch::MRV0066QWKSketch (const SketchProduct& productIn, Config config,
                                    const QWSketchAudioParams& configuration, MeterMessaging* hub)
    : QWKProductSketch (productIn, config, configuration, MRV0066::productLayout().filterControlGroups,
                        { .needleMeter = sidebarId,
                          .softClipReadout = softClipDisplayId,
                          .softClipPlot = softClipMeterId,
                          .filterDisplay = sidechainFilterId,
                          .needleMeterSource = vuMeter,
                          .readoutValues = readoutMeter,
                          .softClipCapture = softClipMeter,
                          .filterSpectrum = sidechainFloatMeter,
                          .vuMeterMode = vuMeterMode,
                          .vuMeterRefLevel = vuMeterRefLevel,
                          .softClipSaturation = softClipSaturation,
                          .softClipReadoutChoice = softClipReadout,
                          .softClipLimiter = softClipLimiter,
                          .filterCurveParameters = { 30, 33, 31, 34, 32, 35, 29, 36 } }),
      mLevelMeterWithIndicator { std::make_shared<MRVLevelMeter> (productIn, sidechainId,
                                                                  MRVLevelMeter::ColorPreset::neutral),
                                 std::make_shared<MRVLevelIndicator> (productIn, sidechainId, configuration, 0.0f) },
      mMakeupIndicator (std::make_shared<MRVLevelIndicator> (productIn, makeupMeterId, configuration, 0.0f)),
      mGainDelta (std::make_shared<MRV0066GainDelta> (productIn, deltaId)),
      mGrDisplay (std::make_shared<MRV0066GRDisplay> (productIn, grDisplayId)),
      mGrHistory (std::make_shared<MRVGRHistory> (productIn, grHistoryId, false, MRVRange<float> { -32.0f, 0.0f })),
      mGrHistoryControls (std::make_shared<MRV0066GRHistoryControls> (productIn, grHistoryId))
{
    auto& level = *mLevelMeterWithIndicator.meter;
    auto& threshold = *mLevelMeterWithIndicator.indicator;
    addSketches ({ mVuMeter, mLevelMeterWithIndicator.meter, mLevelMeterWithIndicator.indicator, mMakeupIndicator,
                   mGainDelta, mGrDisplay, mGrHistory, mGrHistoryControls, mNumericDisplay, mSoftClipCurve,
                   mFilterDisplay.mFilterControls, mFilterDisplay.mFilterBackground, mFilterDisplay.mColorBars,
                   mFilterDisplay.mFreqResp });

    updateGrHistoryGradient();
    if (mGrHistory->layers.size() >= 2) mGrHistory->layers[1].composite = createGrHistoryDrawFunction();
    mGrHistory->prepare ({ { MRVGRHistory::lineWidth, 2.0f },
                           { MRVGRHistory::secondsPerWidth, 4.0f },
                           { MRVGRHistory::autoRange, false },
                           { MRVGRHistory::timeGrid, false },
                           { MRVGRHistory::levelGrid, false },
                           { MRVGRHistory::fill, MRVGRHistory::Fill::none },
                           { MRVGRHistory::topInset, MRVGRHistory::TopInset::halfLineWidth } });

    // The markers sit just outside the controls' value areas; the bar is as
    // wide as Threshold's inset.
    const float thresholdInset = valueAreaInset (product, sidechainId);
    const float makeupInset = valueAreaInset (product, makeupMeterId);
    threshold.side = 1;
    threshold.vertical = true;
    threshold.size = thresholdInset + 1.0f;
    mMakeupIndicator->side = 1;
    mMakeupIndicator->vertical = true;
    mMakeupIndicator->mode = MRVLevelIndicator::weightedMean;
    mMakeupIndicator->size = makeupInset + 1.0f;
    const auto& sidechain = product.spec (sidechainId);
    level.colours[0] = level.colours[1] = withAlpha (sidechain.color1, 0.3f);
    level.colours[3] = level.colours[4] = withAlpha (sidechain.color2, 0.3f);
    if (level.thickness != thresholdInset)
    {
        level.thickness = thresholdInset;
        markDirty (level.layers[0]);
    }

    setGrHistoryRange (5.0f);
    mGrHistoryControls->controlLink = mControlLink;

    if (hub != nullptr) subscribe (*hub, configuration);
}

MRV0066QWKSketch::~MRV0066QWKSketch() = default;

void MRV0066QWKSketch::subscribe (MeterMessaging& hub, const QWSketchAudioParams& configuration)
{
    using namespace std::placeholders;
    using namespace SharedMeterTypes;
    const auto inputs = static_cast<unsigned> (configuration.inputChannels);
    const auto block = static_cast<unsigned> (configuration.maximumBlockSize);

    // The callback keeps its own copy of the record (two shared pointers):
    // a registry whose subscribers outlive this sketch then feeds widgets
    // that still exist instead of reading freed memory.
    // The sidechain meter draws each block's peak; a tenth of a dB is less
    // than a pixel of its scale. Blocks of a steady tone peak within it
    // (their mean square, which the meter does not draw, varies more with
    // the phase a block ends on) and ask for no frame.
    constexpr float sidechainPeakStepDb = 0.1f;
    hub.subscribe<MRVAudioBufferMeter<double>> (
        sidechainMeter, std::bind (&LevelMeterWithIndicator::update, mLevelMeterWithIndicator, _1), inputs, block,
        { .steps = { sidechainPeakStepDb, std::numeric_limits<float>::infinity() },
          .shown = mLevelMeterWithIndicator.meter->onScreen });
    // The makeup measurement is a ratio of two held levels that decay
    // together for a minute and more after the sound stops: it creeps by
    // rounding noise every block while its marker (at Makeup Gain's 0.1 dB)
    // and the gain-delta readout (0.1 dB) stay put. Half a display step
    // asks for a frame; the frame count beside the loss never does.
    constexpr float halfDisplayStepDb = 0.05f;
    mMakeupIndicator->readingStep = halfDisplayStepDb;
    hub.subscribe<DataArray<float>> (makeupLossMeter, 0, std::bind (&MRVLevelIndicator::update, mMakeupIndicator, _1),
                                     2u, { .steps = { halfDisplayStepDb, std::numeric_limits<float>::infinity() } });
    hub.subscribe<DataPoint<float>> (makeupGapMeter, std::bind (&MRV0066GainDelta::update, mGainDelta, _1),
                                     { .steps = { halfDisplayStepDb } });
    // The gain reduction of a steady sound that passed a resampler or any
    // noise wavers in its last digits: the held readout shows 0.1 dB, the
    // history a few tenths of a dB per pixel.
    hub.subscribe<DataPoint<float>> (heldGrMeter, std::bind (&MRV0066GRDisplay::update, mGrDisplay, _1),
                                     { .steps = { halfDisplayStepDb } });
    hub.subscribe<DataPoint<float>> (grMeter, std::bind (&MRVGRHistory::update, mGrHistory, _1),
                                     { .steps = { halfDisplayStepDb } });
    subscribeSharedViews (hub, configuration);
}

void MRV0066QWKSketch::addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components)
{
    QWKProductSketch::addSketchComponents (components);
    mGrHistoryControls->addSketchComponents (components);
}

void MRV0066QWKSketch::updateGrHistoryGradient()
{
    const auto& history = product.spec (grHistoryId);
    const float h0 = history.bounds.height;
    const float h1 = product.spec (grHistoryControlsId).bounds.height;
    const gfx::Color4f c0 = withAlpha (history.color1, 1.0f);
    const bool light = ! mGrHistory->darkMode;
    const gfx::Color4f towards =
        light ? gfx::Color4f { 0.0f, 0.0f, 0.0f, 1.0f } : gfx::Color4f { 1.0f, 1.0f, 1.0f, 1.0f };
    gfx::Color4f faint = mixColoursHSL (0.7f, c0, towards);
    // 12 % and 14 % of full alpha.
    faint.a = (light ? std::round (30.6f) : std::round (35.7f)) / 255.0f;
    const gfx::Color colours[] = { toARGB (c0), toARGB (c0), toARGB (faint) };
    const float band = h0 > 0.0f ? h1 / h0 : 0.0f;
    const float positions[] = { 0.0f, band, band };
    mGrHistory->lineShaderOverride =
        gfx::Shader::makeLinearGradient ({ 0.0f, 0.0f }, { 0.0f, h0 }, colours, positions, 3, gfx::TileMode::clamp);
    if (mGrHistory->layers.size() > 1) markDirty (mGrHistory->layers[1]);
}

void MRV0066QWKSketch::setGrHistoryRange (float decibelsPerDivision)
{
    auto& controls = *mGrHistoryControls;
    if (! controls.mDbPerDivision.isValid() || controls.mDbPerDivision.value() != decibelsPerDivision)
        controls.setDbPerDivision (decibelsPerDivision);
    mGrHistory->prepare ({ { MRVGRHistory::displayRange, MRVRange<float> { -16.0f * decibelsPerDivision, 0.0f } } });
}

std::function<void (gfx::Canvas*, CanvasDrawFunction&)> MRV0066QWKSketch::createGrHistoryDrawFunction() const
{
    const float band = product.spec (grHistoryControlsId).bounds.height;
    const auto bounds = product.spec (grHistoryId).bounds;
    return [band, bounds] (gfx::Canvas* target, CanvasDrawFunction& blit) {
        if (target == nullptr) return;
        target->save();
        target->clipRect (gfx::Rect::fromLTRB (0.0f, 0.0f, bounds.width, band), gfx::ClipOp::intersect, false);
        drawBlurredRectOutline (target, 0.0f, 0.0f, bounds.width, band);
        blit (target, nullptr, {});
        target->restore();

        target->save();
        gfx::Paint blurred;
        blurred.setImageFilter (gfx::ImageFilter::makeBlur (2.5f, 2.5f, gfx::TileMode::clamp));
        target->clipRect (gfx::Rect::fromLTRB (0.0f, band, bounds.width, bounds.height), gfx::ClipOp::intersect, false);
        blit (target, &blurred, {});
        target->restore();
    };
}

void MRV0066QWKSketch::darkModeChanged()
{
    updateGrHistoryGradient();
    const auto& sidechain = product.spec (sidechainId);
    const auto colour =
        withAlpha (mLevelMeterWithIndicator.indicator->darkMode ? sidechain.color2 : sidechain.color1, 0.7f);
    mLevelMeterWithIndicator.indicator->colour = colour;
    mMakeupIndicator->colour = colour;
}

void MRV0066QWKSketch::frameUpdate (float)
{
    const auto value = [this] (int i) { return plainValue (i); };
    const auto changed = [this] (int i) { return valueChanged (i); };

    // The curve is computed while the sidechain page shows: when it comes
    // into view (page chosen, or the pane opened on it) and when a filter
    // value moves.
    updateSharedViews (value (advPage) == 1.0f && (changed (advPage) || mPaneChanged));

    // The recent detector peak's marker shows only while the peak stays
    // below Threshold.
    auto& marker = *mLevelMeterWithIndicator.indicator;
    const auto& sidechain = product.spec (sidechainId);
    if (! sidechain.hasParameter) throw std::runtime_error ("MRVChecked: value not valid");
    marker.reference = value (sidechain.parameterIndex);
    const bool reached = (marker.compareMode == 0 && marker.reducedValue >= marker.reference)
                         || (marker.compareMode == 1 && marker.reference >= marker.reducedValue);
    marker.baseOpacity = marker.compareFlag && reached ? 0.0f : 1.0f;

    if (changed (makeupGain)) mGainDelta->setMakeupDb (value (makeupGain));
    if (changed (grMeterRange))
    {
        const int choice = static_cast<int> (value (grMeterRange));
        setGrHistoryRange (choice == 0 ? 2.0f : choice == 2 ? 5.0f : 3.0f);
    }
}
