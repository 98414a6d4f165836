#pragma once

// The compressor plug-in's live views: the object that builds, wires and
// drives every GPU-drawn view of its editor. The sketch component
// (QWKSketchPublic) makes one on the render thread for each audio
// configuration and meter registry the processor publishes, through the
// factory of MRV0066SketchView.h, and destroys it when the editor closes or
// the configuration changes.
//
// It builds the fourteen widgets on the product's layout entries: the views
// both products share (QWKProductSketch: needle meter, soft-clip readout
// and plot, the sidechain filter display) and its own (detector level meter
// with its threshold marker, the makeup marker, the gain delta and
// gain-reduction readouts, the gain-reduction history with its scale),
// subscribes them to the DSP's meters, and once per frame hands them the
// parameters that changed.
//
// Thread: the render thread only (construction, meter delivery, frame
// update, dark mode and pane changes). The meter callbacks hold shared
// copies of the widgets they feed, never a pointer into this object; the
// sketch component clears the registry's subscribers before it replaces
// the sketch all the same, so no replaced widget receives data.

#include "core/vector/MRVTypes.h"
#include "dsp/meters/MeterData.h"
#include "dsp/meters/MeterMessaging.h"
#include "gui/sketch/MRVGRHistory.h"
#include "gui/sketch/MRVLevelMeter.h"
#include "gui/sketch/QWSketchAudioParams.h"
#include "gui/views/MRV0066GRHistoryControls.h"
#include "gui/views/MRVReadouts.h"
#include "gui/views/QWKProductSketch.h"

#include <memory>
#include <vector>

// The detector level meter and the marker of its recent peak, drawn over
// Threshold: one meter element feeds both.
struct LevelMeterWithIndicator
{
    std::shared_ptr<MRVLevelMeter> meter;
    std::shared_ptr<MRVLevelIndicator> indicator;

    // A block of the detector signal (MRVAudioBufferMeter<double>): the
    // meter's block peak, then that peak as the marker's value over the
    // block's duration.
    void update (const MeterData& data);
};

class MRV0066QWKSketch : public QWKProductSketch
{
public:
    // Sketch ids of the product's layout entries.
    enum SketchId : int
    {
        grHistoryId = 0,
        grHistoryControlsId = 1,
        grDisplayId = 2,
        sidechainId = 3,
        makeupMeterId = 4,
        deltaId = 5,
        sidebarId = 6,
        softClipMeterId = 7,
        softClipDisplayId = 8,
        sidechainFilterId = 9
    };

    // The DSP's meter ids (its MRV0066MeterId) the views subscribe to.
    enum MeterId : unsigned
    {
        grMeter = 0,
        heldGrMeter = 2,
        sidechainMeter = 3,
        makeupLossMeter = 4,
        makeupGapMeter = 5,
        vuMeter = 6,
        softClipMeter = 7,
        readoutMeter = 8,
        sidechainFloatMeter = 9
    };

    // Parameter indices the frame update reads.
    enum Parameter : int
    {
        grMeterRange = 2,
        makeupGain = 5,
        vuMeterMode = 13,
        vuMeterRefLevel = 14,
        softClipSaturation = 15,
        softClipReadout = 18,
        softClipLimiter = 19,
        advPage = 52
    };

    // hub may be null: the views then show their idle state. Throws what
    // the widgets throw (a missing layout entry, a level view without its
    // parameter), std::bad_alloc.
    MRV0066QWKSketch (const SketchProduct& product, Config config, const QWSketchAudioParams& configuration,
                      MeterMessaging* hub);
    ~MRV0066QWKSketch() override;

    // The shared views' controls, then the history scale's.
    void addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components) override;
    void frameUpdate (float dt) override;
    void darkModeChanged() override;

    // The gain-reduction history's line: the entry colour in the band under
    // its scale, faint (30 % of it mixed towards black, or white in dark
    // mode) below.
    void updateGrHistoryGradient();
    // dB per division of the history (2, 3 or 5): sixteen divisions span
    // the graph.
    void setGrHistoryRange (float decibelsPerDivision);
    // The history's layer composite: sharp in the band, blurred below.
    std::function<void (gfx::Canvas*, CanvasDrawFunction&)> createGrHistoryDrawFunction() const;

    LevelMeterWithIndicator mLevelMeterWithIndicator;
    std::shared_ptr<MRVLevelIndicator> mMakeupIndicator;
    std::shared_ptr<MRV0066GainDelta> mGainDelta;
    std::shared_ptr<MRV0066GRDisplay> mGrDisplay;
    std::shared_ptr<MRVGRHistory> mGrHistory;
    std::shared_ptr<MRV0066GRHistoryControls> mGrHistoryControls;

private:
    void subscribe (MeterMessaging& hub, const QWSketchAudioParams& configuration);
};
