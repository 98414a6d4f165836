#pragma once

// Reference values of the parameter curves, from each curve's defining
// property in long double: the range ends map to 0 and 1 and a chosen
// centre to 0.5 (rational and offset-logarithmic curves), a frequency takes
// a third of the range per decade, a trim is exponential up to a knee at
// n = 0.333 and straight above it, the two segments meeting with equal value
// and slope and the floor of -96 dB mapping to 0. None of the constants of a
// product's data file is used here, so the products' tests can hold their
// single-precision curves against these.

#include <cmath>

namespace curve_reference
{

using LD = long double;

struct Reference
{
    enum Family
    {
        linear,
        rational,
        offsetLog,
        logFrequency,
        trim
    } family;
    LD min, max, centreOrKnee;
};

inline LD rationalB (const Reference& r)
{
    // a (m - min) / (m + b) = 1/2 with a = (max + b) / (max - min).
    const LD m = r.centreOrKnee, span = r.max - r.min;
    return (span * m / 2 - r.max * (m - r.min)) / ((m - r.min) - span / 2);
}

inline LD offsetLogC (const Reference& r)
{
    const LD m = r.centreOrKnee;
    return (m * m - r.min * r.max) / (2 * m - r.min - r.max);
}

// The trim's decade span D: the lower segment n = G (10^((x - K) / D) - C)
// with C = 10^((floor - K) / D) and G (1 - C) = 0.333 must leave the knee
// with the upper segment's slope 0.667 / (max - K). Found by bisection.
inline LD trimSpan (const Reference& r)
{
    const LD K = r.centreOrKnee, floorDb = -96, slope = 0.667L / (r.max - K);
    auto slopeAtKnee = [&] (LD D) {
        const LD C = std::pow (10.0L, (floorDb - K) / D);
        const LD G = 0.333L / (1 - C);
        return G * std::log (10.0L) / D;
    };
    LD lo = 1, hi = 1000; // slopeAtKnee falls with D over this bracket
    for (int i = 0; i < 200; ++i)
    {
        const LD mid = (lo + hi) / 2;
        (slopeAtKnee (mid) > slope ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

inline LD referenceNormalised (const Reference& r, LD x)
{
    switch (r.family)
    {
        case Reference::linear: return (x - r.min) / (r.max - r.min);
        case Reference::rational:
        {
            const LD b = rationalB (r), a = (r.max + b) / (r.max - r.min);
            return a * (x - r.min) / (x + b);
        }
        case Reference::offsetLog:
        {
            const LD c = offsetLogC (r);
            return std::log ((x - c) / (r.min - c)) / std::log ((r.max - c) / (r.min - c));
        }
        case Reference::logFrequency: return std::log (x / r.min) / std::log (r.max / r.min);
        case Reference::trim:
        {
            const LD K = r.centreOrKnee;
            if (x >= K) return 0.333L + 0.667L * (x - K) / (r.max - K);
            const LD D = trimSpan (r), C = std::pow (10.0L, (-96 - K) / D), G = 0.333L / (1 - C);
            return G * (std::pow (10.0L, (x - K) / D) - C);
        }
    }
    return 0;
}

// The plain value of a normalised value: the reference inverted by
// bisection, every family rising over its range.
inline LD referencePlain (const Reference& r, LD n)
{
    LD lo = r.min, hi = r.max;
    for (int i = 0; i < 200; ++i)
    {
        const LD mid = (lo + hi) / 2;
        (referenceNormalised (r, mid) < n ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

} // namespace curve_reference
