#pragma once

// The soft clipper's characters. Each one is a constant record: how its
// detector is emphasised before the clip curve, how the computed gain is
// filtered afterwards, how strongly high drive tilts the gain, and the seven
// constants of its two-arctangent clip curve with the scale the detector is
// multiplied by before the curve.
//
// Both soft-clip products read the same records. They are built while the
// library loads and never change, so every plug-in instance in the process
// reads them from any thread without locks.

#include "dsp/filters/MRVBiquadDesign.h"

#include <array>
#include <functional>
#include <vector>

struct MRVSoftClipMode
{
    // Depth of the drive tilt: the gain's high-frequency tilt is this times
    // sqrt(max(0, drive position)), so 0 means no tilt at any drive.
    double driveTiltDb;
    // The curve sees inputScale × detector.
    double inputScale;
    // Designed in list order into the detector's cascade (at most three
    // sections in all, the cascade's capacity).
    std::vector<MRVBiquadSpec> emphasisBands;
    // Designed in list order into the clip gain's cascade (at most three
    // sections).
    std::vector<MRVBiquadSpec> gainBands;

    // Exactly 1: the curve gives a gain of 1 whatever the other constants.
    double curveBypass;
    // Curve i: ceiling ci (knee ki = ci · 2/π), weight 10^(gainiDb/20) and
    // offset oi, which makes the positive and negative halves differ.
    double ceiling1;
    double gain1Db;
    double offset1;
    double ceiling2;
    double gain2Db;
    double offset2;
};

// By mode index: 0 "Chino", 1 "Rødovre", 2 "Detroit", 3 "Melbourn". The
// table holds only addresses and is ready before any dynamic initialiser
// runs; the records' band lists are filled while the library loads.
extern const std::array<std::reference_wrapper<const MRVSoftClipMode>, 4> softClipModes;

// Every other mode value: no bands, no tilt, scale 1, curve bypassed.
extern const MRVSoftClipMode defaultSoftClipMode;

// The record for a plain Soft Clip Mode value: the value truncated toward
// zero picks an entry of softClipModes when it is 0 to 3; anything else
// (negative values below −1 or at it, 4 and above, NaN, infinities) is
// defaultSoftClipMode. So 3.99 is mode 3 and −0.5 is mode 0.
const MRVSoftClipMode& selectSoftClipMode (double value);
