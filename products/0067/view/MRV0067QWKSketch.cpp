/*
 * Binds the shared sketch views to this product's layout entries, meters and parameters. The
 * constructor hands the bindings to the base class, registers the views and then subscribes them
 * to the meter hub if there is one. After that, each frame update tells the base class whether the
 * pane changed.
 */
#include "products/0067/view/MRV0067QWKSketch.h"

#include "products/0067/params/MRV0067Layout.h"

// filterCurveParameters pairs low with high instead of following row order: frequency 18 and 21,
// resonance 19 and 22, slope 20 and 23, then tilt 17 and scale 24.
MRV0067QWKSketch::MRV0067QWKSketch (const SketchProduct& productIn, Config config,
                                    const QWSketchAudioParams& configuration, MeterMessaging* hub)
    : QWKProductSketch (productIn, config, configuration, MRV0067::productLayout().filterControlGroups,
                        { .needleMeter = sidebarId,
                          .softClipReadout = softClipDisplayId,
                          .softClipPlot = softClipMeterId,
                          .filterDisplay = emphasisFilterId,
                          .needleMeterSource = vuMeter,
                          .readoutValues = readoutMeter,
                          .softClipCapture = softClipMeter,
                          .filterSpectrum = emphasisMeter,
                          .vuMeterMode = vuMeterMode,
                          .vuMeterRefLevel = vuMeterRefLevel,
                          .softClipSaturation = softClipSaturation,
                          .softClipReadoutChoice = softClipReadout,
                          .softClipLimiter = softClipLimiter,
                          .filterCurveParameters = { 18, 21, 19, 22, 20, 23, 17, 24 } })
{
    // These views are base class members, so they are already constructed here.
    addSketches ({ mVuMeter, mNumericDisplay, mSoftClipCurve, mFilterDisplay.mFilterControls,
                   mFilterDisplay.mFilterBackground, mFilterDisplay.mColorBars, mFilterDisplay.mFreqResp });
    if (hub != nullptr) subscribeSharedViews (*hub, configuration);
}

MRV0067QWKSketch::~MRV0067QWKSketch() = default;

void MRV0067QWKSketch::frameUpdate (float)
{
    // The emphasis page is the pane's first: opening or closing the pane
    // alone recomputes the curve, whatever page shows.
    updateSharedViews (mPaneChanged);
}
