#pragma once

// Long-double evaluations of the soft clipper's curve, written from its
// defining formula (independently of the vectorised code), for the tests.

#include "dsp/softclip/MRVClipCurve.h"

#include <cmath>

namespace softclip_test
{

using LD = long double;

inline constexpr LD pi = 3.141592653589793238462643383279502884L;

struct CurveTerm
{
    LD weight; // 10^(gainDb/20)
    LD knee;   // ceiling · 2/π
    LD offset;
};

inline CurveTerm term (LD ceiling, LD gainDb, LD offset)
{
    return CurveTerm { std::pow (10.0L, gainDb / 20.0L), ceiling * 2.0L / pi, offset };
}

inline CurveTerm term1 (const MRVSoftClip::XFadeData& s) { return term (s.ceiling1, s.gain1Db, s.offset1); }
inline CurveTerm term2 (const MRVSoftClip::XFadeData& s) { return term (s.ceiling2, s.gain2Db, s.offset2); }

// y(u) of one term: w k (atan((u + o)/k) − atan(o/k)).
inline LD termOutput (const CurveTerm& t, LD u)
{
    return t.weight * t.knee * (std::atan ((u + t.offset) / t.knee) - std::atan (t.offset / t.knee));
}

// The curve's input after scaling and the magnitude floor.
inline LD curveInput (const MRVSoftClip::XFadeData& s, LD x)
{
    LD u = (LD) s.inputScale * x;
    const LD floor = (LD) MRVSoftClip::minimumCurveInput;
    if (std::fabs (u) < floor || std::isnan (u)) u = std::copysign (floor, u);
    return u;
}

// The clip gain of detector value x: y(s x) / x, computed as s y(u) / u.
inline LD clipGain (const MRVSoftClip::XFadeData& s, LD x)
{
    if (s.curveBypass == 1.0) return 1.0L;
    const LD u = curveInput (s, x);
    return (LD) s.inputScale * (termOutput (term1 (s), u) + termOutput (term2 (s), u)) / u;
}

// The clipped level's limits for x → ±∞.
inline LD positiveLimit (const MRVSoftClip::XFadeData& s)
{
    LD y = 0;
    for (const CurveTerm& t : { term1 (s), term2 (s) })
        y += t.weight * t.knee * (pi / 2 - std::atan (t.offset / t.knee));
    return y;
}
inline LD negativeLimit (const MRVSoftClip::XFadeData& s)
{
    LD y = 0;
    for (const CurveTerm& t : { term1 (s), term2 (s) })
        y += t.weight * t.knee * (-pi / 2 - std::atan (t.offset / t.knee));
    return y;
}

// Slope of y at 0 times s: the gain of a vanishing input.
inline LD smallSignalGain (const MRVSoftClip::XFadeData& s)
{
    LD g = 0;
    for (const CurveTerm& t : { term1 (s), term2 (s) })
        g += t.weight / (1 + (t.offset / t.knee) * (t.offset / t.knee));
    return (LD) s.inputScale * g;
}

// A bound on the double computation's error at x: the two arctangents of
// each term nearly cancel for small |u|, so their rounding (a few units of
// π/2) is divided by |u|; the rest is a few units of the gain itself.
inline LD gainErrorBound (const MRVSoftClip::XFadeData& s, LD x)
{
    if (s.curveBypass == 1.0) return 0;
    const LD eps = 2.220446049250313e-16L;
    const LD u = curveInput (s, x);
    LD cancelled = 0;
    for (const CurveTerm& t : { term1 (s), term2 (s) })
        cancelled +=
            t.weight * (LD) s.inputScale * t.knee
            * (std::fabs (std::atan ((u + t.offset) / t.knee)) + std::fabs (std::atan (t.offset / t.knee)) + 1);
    return 8 * eps * (std::fabs (clipGain (s, x)) + cancelled / std::fabs (u));
}

} // namespace softclip_test
