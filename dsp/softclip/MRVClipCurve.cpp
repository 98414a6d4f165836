#include "dsp/softclip/MRVClipCurve.h"

#include "core/vector/vMRV.h"

#include <cmath>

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

// r = k (atan((u + o)/k) − atan(o/k)) into r: the curve times u. The
// caller divides by u once for both curves; 1/k is a multiply, as divisions
// cost several times more at the oversampled rate.
void curveTimesInput (const double* u, double ceiling, double offset, double* r, unsigned n)
{
    const double k = ceiling * twoOverPi;
    const double a = std::atan (offset / k);
    vMRV_vsAdd (u, offset, r, n);
    vMRV_vsMul (r, 1.0 / k, r, n);
    vMRV_vAtan (r, r, n);
    vMRV_vsMul (r, k, r, n);
    vMRV_vsAdd (r, -k * a, r, n);
}

} // namespace

void computeClipGain (const double* in, double* out, unsigned n, const XFadeData& s, double* scratchU, double* scratchV)
{
    if (s.curveBypass == 1.0)
    {
        vMRV_vFill (out, 1.0, n);
        return;
    }
    const double scale = s.inputScale;
    vMRV_vsMul (in, scale, scratchU, n);
    vMRV_vSignedThreshold (scratchU, minimumCurveInput, scratchU, n);

    // u is never 0 (the threshold keeps it away).
    curveTimesInput (scratchU, s.ceiling1, s.offset1, scratchV, n);
    vMRV_vsMul (scratchV, std::exp (s.gain1Db * dBToNeper) * scale, out, n);
    curveTimesInput (scratchU, s.ceiling2, s.offset2, scratchV, n);
    vMRV_vsMulAdd (scratchV, std::exp (s.gain2Db * dBToNeper) * scale, out, out, n);
    vMRV_vDiv (out, scratchU, out, n);
}

} // namespace MRVSoftClip
