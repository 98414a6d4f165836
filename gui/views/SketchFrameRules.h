#pragma once

// The per-frame rules both products' sketches apply to the widgets they
// share: the needle meter's mode and reference, the soft-clip readout's
// choice, the soft-clip plot's dimming, and how a widget joins the sketch
// list. Each product sketch calls them with its own parameter values.
//
// Thread: the render thread (the product sketch's construction and frame
// update).

#include "gui/sketch/MRVSketch.h"
#include "gui/sketch/MRVVUMeter.h"
#include "gui/sketch/QWKSketchAbstract.h"
#include "gui/views/MRV0066SoftClipCurve.h"
#include "gui/views/MRVReadouts.h"

#include <memory>
#include <vector>

// The needle meter's mode for a VU Meter Mode choice: 0 "LMTR" the
// limiter's gain falling at once (3), 1 "DRIVE" percent of full scale (1),
// 2 "OUT" the VU scale (0), 3 "COMP" the compressor's gain (2); -1 for any
// other choice.
int vuNeedleMode (float choice);

// The choice "OUT", the one whose scale follows VU Meter Ref Level.
constexpr int vuOutputChoice = 2;

// A changed VU Meter Mode: the needle mode, for "OUT" the reference (VU
// Meter Ref Level minus 3 dB: the scale's "0" mark sits 3 dB under the
// chosen level), and in every case a cleared meter.
void applyVuMeterMode (MRVVUMeter& meter, float choice, float referenceLevel);

// A changed VU Meter Ref Level; only "OUT" shows it.
void applyVuReferenceLevel (MRVVUMeter& meter, float choice, float referenceLevel);

// A changed Soft Clip Readout: a choice whose bit is set in excluded (the
// reserved readouts) blanks the display; any other selects that readout.
// std::out_of_range "vector" for a choice outside the bit set.
void applyReadoutChoice (MRV0066NumericDisplay& display, const std::vector<bool>& excluded, float choice);

// Soft Clip Saturation and Soft Clip Limiter: the plot's bright trace takes
// the entry colour while saturation is on, and the plot dims while both
// are off. Only changed values act.
void applySoftClipSwitches (MRV0066SoftClipCurve& curve, bool saturationChanged, float saturation, bool limiterChanged,
                            float limiter);

// Appends the widget to the host's sketch list and re-sorts it, stably, by
// ascending z order: widgets of equal z order keep the order they were
// added in, whatever the sort would do with equal keys.
void addSketchByZOrder (QWKSketchAbstract& host, std::shared_ptr<MRVSketch> sketch);
