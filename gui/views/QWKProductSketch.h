#pragma once

// What both products' sketches show alike, built, wired and driven once:
// the needle meter in the sidebar, the soft-clip readout and transfer plot,
// and the filter display on the advanced pane (the compressor's sidechain
// filter, the soft-clip plug-in's emphasis filter). A product sketch derives
// from this, hands it the ids of its layout entries, meters and parameters,
// adds its own widgets, and lists every widget in the order it wants them
// stacked among equal z orders.
//
// Thread: the render thread only (construction, meter delivery, frame
// update, pane changes), as for every product sketch. The meter callbacks
// hold shared copies of the widgets they feed, never a pointer into this
// object, so a registry whose subscribers outlive the sketch feeds widgets
// that still exist.

#include "dsp/meters/MeterMessaging.h"
#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/MRVVUMeter.h"
#include "gui/sketch/QWKSketchAbstract.h"
#include "gui/sketch/QWSketchAudioParams.h"
#include "gui/sketch/SketchProduct.h"
#include "gui/views/MRV0066SoftClipCurve.h"
#include "gui/views/MRVReadouts.h"
#include "gui/views/SketchControlLink.h"
#include "gui/views/SketchFilterDisplay.h"

#include <initializer_list>
#include <memory>
#include <vector>

class QWKProductSketch : public QWKSketchAbstract
{
public:
    // Where the shared views live in a product: its layout entries, the
    // DSP's meter ids that feed them, and the parameters their frame rules
    // read.
    struct SharedViewIds
    {
        // Sketch ids of the layout entries.
        int needleMeter = 0, softClipReadout = 0, softClipPlot = 0, filterDisplay = 0;
        // Meter ids: the needle meter's source, the readout values, the
        // soft-clip capture (points at sub-index 0, peaks at 1) and the
        // filter's spectrum source.
        unsigned needleMeterSource = 0, readoutValues = 0, softClipCapture = 0, filterSpectrum = 0;
        // Parameter indices.
        int vuMeterMode = 0, vuMeterRefLevel = 0, softClipSaturation = 0, softClipReadoutChoice = 0,
            softClipLimiter = 0;
        // Parameters whose displayed change recomputes the filter curve.
        std::vector<int> filterCurveParameters;
    };

    // Builds the shared widgets on the product's layout entries and links
    // the filter handles to the editor's controls; they join the sketch
    // list when the product adds them. Throws what the widgets throw (a
    // missing layout entry), std::bad_alloc.
    QWKProductSketch (const SketchProduct& product, Config config, const QWSketchAudioParams& configuration,
                      const FilterControlGroups& filterGroups, SharedViewIds ids);
    ~QWKProductSketch() override;

    // The sketch controls, then those the filter handles stand for.
    void addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components) override;
    void advancedPaneChanged() override { mPaneChanged = true; }

    // Appends a widget and keeps the list sorted by z order (stable).
    void addSketch (std::shared_ptr<MRVSketch> sketch);

    bool mPaneChanged = false;
    std::shared_ptr<MRVVUMeter> mVuMeter;
    std::shared_ptr<MRV0066NumericDisplay> mNumericDisplay;
    std::shared_ptr<MRV0066SoftClipCurve> mSoftClipCurve;
    // The filter display: axis, spectrum, response, handles, grid, analysers
    // and curve buffers.
    SketchFilterDisplay mFilterDisplay;
    // Parameters whose displayed change recomputes the filter curve.
    std::vector<int> mFilterCurveParameters;
    // How the filter handles (and any other control-bound widget of the
    // product) reach the editor's controls.
    std::shared_ptr<SketchControlLink> mControlLink;

protected:
    // Adds the widgets in this order (each by z order, stably).
    void addSketches (std::initializer_list<std::shared_ptr<MRVSketch>> list);

    // The shared views' meter subscriptions, each with a copy of the widget
    // it feeds.
    void subscribeSharedViews (MeterMessaging& hub, const QWSketchAudioParams& configuration);

    // The shared views' frame: the readout choice and the needle meter's
    // mode and reference when they changed, the filter display (its curve
    // recomputed when the product asks or a curve parameter's displayed
    // value changed), the soft-clip plot's switches. Clears the pane flag.
    void updateSharedViews (bool recomputeCurve);

    // A parameter's plain value in the latest view and whether it changed
    // this frame; an index past the view throws std::out_of_range.
    float plainValue (int index) const;
    bool valueChanged (int index) const;

private:
    SharedViewIds mIds;
};
