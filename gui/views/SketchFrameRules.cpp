/*
 * Turns parameter values into calls on the meter, the numeric display and the soft-clip plot, and
 * inserts widgets into a host's ordered list. The functions keep no state of their own and change
 * only the objects passed in. Choices arrive as floats and are truncated toward zero, so 2.9 still
 * counts as choice 2.
 */
#include "gui/views/SketchFrameRules.h"

#include <algorithm>
#include <stdexcept>

int vuNeedleMode (float choice)
{
    switch (static_cast<int> (choice))
    {
        case 0: return 3;
        case 1: return 1;
        case 2: return 0;
        case 3: return 2;
        default: return -1;
    }
}

void applyVuMeterMode (MRVVUMeter& meter, float choice, float referenceLevel)
{
    // An unknown choice (-1) leaves mode and reference as they were, yet still reaches the reset
    // below.
    if (const int mode = vuNeedleMode (choice); mode >= 0)
    {
        meter.setMode (mode);
        if (static_cast<int> (choice) == vuOutputChoice) meter.setReferenceLevel (referenceLevel - 3.0f);
    }
    meter.resetMeter();
}

void applyVuReferenceLevel (MRVVUMeter& meter, float choice, float referenceLevel)
{
    // With OUT chosen, a level of -18 sets the reference to -21.
    if (static_cast<int> (choice) == vuOutputChoice) meter.setReferenceLevel (referenceLevel - 3.0f);
}

void applyReadoutChoice (MRV0066NumericDisplay& display, const std::vector<bool>& excluded, float choice)
{
    const int k = static_cast<int> (choice);
    // A negative choice wraps to a huge bit number, which is out of range
    // like any other choice past the set.
    const auto bit = static_cast<std::size_t> (static_cast<unsigned> (k));
    if (bit >= excluded.size()) throw std::out_of_range ("vector");
    if (excluded[bit])
        display.setSelectedReadout ({});
    else
        display.setSelectedReadout (k);
}

void applySoftClipSwitches (MRV0066SoftClipCurve& curve, bool saturationChanged, float saturation, bool limiterChanged,
                            float limiter)
{
    if (saturationChanged) curve.mSaturationOn = saturation == 1.0f;
    // Dimming depends on both values, so the caller must pass both current ones even when only one
    // changed.
    if (saturationChanged || limiterChanged) curve.setDimmed (saturation != 1.0f && limiter == 0.0f);
}

void addSketchByZOrder (QWKSketchAbstract& host, std::shared_ptr<MRVSketch> sketch)
{
    host.sketches.push_back (std::move (sketch));
    // The comparator dereferences the entries, so none may be null.
    std::stable_sort (host.sketches.begin(), host.sketches.end(),
                      [] (const auto& a, const auto& b) { return a->zOrder < b->zOrder; });
    // Room for every sketch lets the visible list fill up to that count without reallocating.
    host.visibleSketches.reserve (host.sketches.size());
}
