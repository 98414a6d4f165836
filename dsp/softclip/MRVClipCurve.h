#pragma once

// The soft clipper's gain computer. It never shapes the audio itself: it
// turns a block of detector samples x into gains g(x) = y(x) / x, and the
// caller multiplies another signal (the dry input, delayed) by them. The
// curve is a weighted sum of two arctangent saturators with different
// knees, each offset and shifted back through the origin:
//
//   y(x) = Σi 10^(gainiDb/20) · ki · (atan((s·x + oi) / ki) − atan(oi / ki)),
//   ki = ceilingi · 2/π, s = inputScale,
//
// and g(x) = y(x) / x. Unequal offsets make the two halves differ, so the
// curve adds even harmonics; the records of MRVSoftClipMode keep its
// small-signal gain at 1 and its output within a span of 2.
//
// Shared by both soft-clip products; each product DSP exposes these names as
// its own (using XFadeData = MRVSoftClip::XFadeData, and a computeClipGain
// member that hands over the DSP's two scratch arrays).

#include "core/vector/MRVTypes.h"
#include "dsp/softclip/MRVSoftClipMode.h"

namespace MRVSoftClip
{

// One clip-curve state: the record's seven curve constants, then its input
// scale. Two states are equal when every field compares equal, so a NaN
// field makes a state unequal to everything, itself included.
struct XFadeData
{
    double curveBypass = 0.0;
    double ceiling1 = 0.0;
    double gain1Db = 0.0;
    double offset1 = 0.0;
    double ceiling2 = 0.0;
    double gain2Db = 0.0;
    double offset2 = 0.0;
    double inputScale = 0.0;

    bool operator== (const XFadeData&) const = default;
};

XFadeData curveStateOf (const MRVSoftClipMode& mode);

// Magnitude floor of s·x: the gain of a zero (or tiny) input is the curve's
// slope there instead of 0/0. The sign, a zero's sign bit included, stays.
inline constexpr double minimumCurveInput = 1.0000000000000012e-06;

// Writes the gains of n detector samples. With curveBypass exactly 1 every
// gain is exactly 1, whatever the input (NaN included). Otherwise a NaN
// input counts as the floor with its sign bit, and the gain of an infinite
// input is 0.
//
// One pass over the block (vMRV_vAtanPairGain): per sample a scale, a
// signed floor, per curve an add, a scale, an arctangent, a scale and an
// add, the weighted sum and one divide by the scaled input for both curves.
// The scratch arrays are not used; out may be in. Allocates nothing.
void computeClipGain (const double* in, double* out, unsigned n, const XFadeData& state, double* scratchU,
                      double* scratchV);

// The per-sample constants of a state's curve: two arc tangents and two
// exponentials, which a state held block after block would otherwise pay on
// every call, per channel.
MRVAtanPairCurve atanPairCurveOf (const XFadeData& state);

// The curve constants of the last state asked for, recomputed only when a
// field's bits change (bitwise, so that a signed zero or a NaN never gets
// another state's constants). One per state a caller keeps in play.
class ClipCurveMemo
{
public:
    const MRVAtanPairCurve& curveOf (const XFadeData& state);

private:
    bool mKnown = false;
    XFadeData mKey;
    MRVAtanPairCurve mCurve {};
};

// The same gains as above, the curve constants taken from memo.
void computeClipGain (const double* in, double* out, unsigned n, const XFadeData& state, ClipCurveMemo& memo);

} // namespace MRVSoftClip
