#pragma once

// The soft-clip plug-in's live views: its soft-clip transfer plot, the
// readout of the soft clipper and limiter, the needle meter in the sidebar
// and the emphasis filter display on the advanced pane (the compressor's
// sidechain filter display bound to the emphasis parameters): exactly the
// views both products share (QWKProductSketch), on this product's layout
// entries, meters and parameters. The sketch component (QWKSketchPublic)
// makes one on the render thread for each audio configuration and meter
// registry the processor publishes, through the factory of
// MRV0067SketchView.h.
//
// There is no compressor view here: no gain-reduction history, readout or
// delta, no level meter and no level markers.
//
// Thread: the render thread only (construction, meter delivery, frame
// update, pane changes).

#include "dsp/meters/MeterMessaging.h"
#include "gui/sketch/QWSketchAudioParams.h"
#include "gui/views/MRV0067Views.h"
#include "gui/views/QWKProductSketch.h"

class MRV0067QWKSketch : public QWKProductSketch
{
public:
    // Sketch ids of the product's layout entries.
    enum SketchId : int
    {
        softClipMeterId = 0,
        softClipDisplayId = 1,
        sidebarId = 2,
        emphasisFilterId = 3
    };

    // The DSP's meter ids (its MRV0067MeterId) the views subscribe to.
    enum MeterId : unsigned
    {
        softClipMeter = 0,
        readoutMeter = 1,
        vuMeter = 2,
        emphasisMeter = 3
    };

    // Parameter indices the frame update reads.
    enum Parameter : int
    {
        vuMeterMode = 1,
        vuMeterRefLevel = 2,
        softClipSaturation = 3,
        softClipReadout = 6,
        softClipLimiter = 7
    };

    // The emphasis display's own index in its handle groups: one past the
    // parameters, naming none.
    static constexpr int displaySelectionId = 41;

    // hub may be null: the views then show their idle state. Throws what
    // the widgets throw (a missing layout entry), std::bad_alloc.
    MRV0067QWKSketch (const SketchProduct& product, Config config, const QWSketchAudioParams& configuration,
                      MeterMessaging* hub);
    ~MRV0067QWKSketch() override;

    void frameUpdate (float dt) override;
};
