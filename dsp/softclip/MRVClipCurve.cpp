#include "dsp/softclip/MRVClipCurve.h"

#include "core/vector/vMRV.h"

#include <cmath>
#include <cstring>

namespace MRVSoftClip
{

XFadeData curveStateOf (const MRVSoftClipMode& m)
{
    return XFadeData {
        m.curveBypass, m.ceiling1, m.gain1Db, m.offset1, m.ceiling2, m.gain2Db, m.offset2, m.inputScale
    };
}

namespace
{

// 2/π, and ln(10)/20 for dB to gain as exp(dB · c).
constexpr double twoOverPi = 0.6366197723675814;
constexpr double dBToNeper = 0.11512925464970228;

} // namespace

MRVAtanPairCurve atanPairCurveOf (const XFadeData& s)
{
    // Per curve k (atan((u + o)/k) − atan(o/k)), the curve times u; one
    // division by u serves both curves, and 1/k is a multiply, as divisions
    // cost several times more at the oversampled rate. u is never 0 (the
    // floor keeps it away).
    const double scale = s.inputScale;
    const double k1 = s.ceiling1 * twoOverPi;
    const double k2 = s.ceiling2 * twoOverPi;
    return MRVAtanPairCurve {
        scale,
        minimumCurveInput,
        s.offset1,
        1.0 / k1,
        k1,
        -k1 * std::atan (s.offset1 / k1),
        std::exp (s.gain1Db * dBToNeper) * scale,
        s.offset2,
        1.0 / k2,
        k2,
        -k2 * std::atan (s.offset2 / k2),
        std::exp (s.gain2Db * dBToNeper) * scale,
    };
}

// The key is compared as bytes: eight doubles, nothing between them.
static_assert (sizeof (XFadeData) == 8 * sizeof (double));

const MRVAtanPairCurve& ClipCurveMemo::curveOf (const XFadeData& state)
{
    if (! mKnown || std::memcmp (&state, &mKey, sizeof (XFadeData)) != 0)
    {
        mCurve = atanPairCurveOf (state);
        mKey = state;
        mKnown = true;
    }
    return mCurve;
}

void computeClipGain (const double* in, double* out, unsigned n, const XFadeData& s, double*, double*)
{
    if (s.curveBypass == 1.0)
    {
        vMRV_vFill (out, 1.0, n);
        return;
    }
    vMRV_vAtanPairGain (in, atanPairCurveOf (s), out, n);
}

void computeClipGain (const double* in, double* out, unsigned n, const XFadeData& s, ClipCurveMemo& memo)
{
    if (s.curveBypass == 1.0)
    {
        vMRV_vFill (out, 1.0, n);
        return;
    }
    vMRV_vAtanPairGain (in, memo.curveOf (s), out, n);
}

} // namespace MRVSoftClip
