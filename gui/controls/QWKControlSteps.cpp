#include "gui/controls/QWKControlSteps.h"

#include "params/ParameterConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using Int = std::int64_t;

// round(10^max(0, floor(log10 v) - 2)): 1 below 1000, 10 from 1000, 100
// from 10000, so a scaled step keeps three significant digits. The
// exponent stops at 9, where the product with a step's numerator still
// fits the integers (no parameter reaches 10^11).
Int decadeMultiplier (float v)
{
    if (! (v > 0.0f) || ! std::isfinite (v)) return 1;
    const float exponent = std::clamp (std::floor (std::log10 (v)) - 2.0f, 0.0f, 9.0f);
    return (Int) std::llround (std::pow (10.0f, exponent));
}

std::int32_t toStepPart (Int v) { return (std::int32_t) std::min<Int> (v, std::numeric_limits<std::int32_t>::max()); }

// n / d < fn / fd, without division.
bool smallerThan (Int n, Int d, StepSize fine) { return n * fine.denominator < (Int) fine.numerator * d; }

// v rounded to the grid of a step (no range limit); NaN stays NaN. A value
// whose grid index does not fit the integers (callers hold values inside a
// parameter's range first, so only a corrupt step gets here) is returned
// unrounded rather than wrapped to the far end.
float roundToGrid (float v, StepSize step)
{
    if (! std::isfinite (v)) return v;
    const float index = v * (float) step.denominator / (float) step.numerator;
    if (! (std::fabs (index) < 0x1p62f)) return v;
    const Int k = std::llround (index);
    Int scaled = 0;
    if (__builtin_mul_overflow ((Int) step.numerator, k, &scaled)) return v;
    return (float) scaled / (float) step.denominator;
}

float asFloat (StepSize s) { return (float) s.numerator / (float) s.denominator; }

} // namespace

StepSize stepForValue (const ParameterTable& table, unsigned index, int stepMode, float plain)
{
    const auto& info = table.shortInfo (index);
    const StepSize pair = stepMode == juce::fineStep     ? info.fineStep
                          : stepMode == juce::coarseStep ? info.coarseStep
                                                         : info.normalStep;
    Int n = pair.numerator, d = pair.denominator;
    const float magnitude = std::fabs (plain);
    const bool coarse = stepMode == juce::coarseStep, fine = stepMode == juce::fineStep;

    if (info.magnitudeSteps || info.unscaledFineStep)
    {
        if (coarse)
        {
            // A coarse step larger than the value itself becomes ten times
            // finer, but never finer than the fine step.
            if ((float) n > magnitude * (float) d)
            {
                if (! smallerThan (n, 10 * d, info.fineStep)) d *= 10;
            }
            else
                n *= decadeMultiplier (plain);
        }
        else if (! (fine && info.unscaledFineStep))
            n *= decadeMultiplier (plain);

        if (info.finerBelowTen && info.unscaledFineStep && ! coarse && magnitude < 10.0f) d *= 10;
    }
    else if (fine)
    {
        if (info.finerBelowTen && magnitude < 10.0f) d *= 10;
    }
    else
    {
        if ((info.subUnitSteps || info.subUnitStepsAlt) && magnitude < 1.0f && ! smallerThan (n, 10 * d, info.fineStep))
            d *= 10;
        if (info.powerOfTwoSteps && n == d && plain > 0.0f && std::isfinite (plain))
        {
            const auto e = (int) std::lround (std::log2 (plain));
            if (e >= 0)
                n = Int (1) << std::min (e, 30), d = 1;
            else
                n = 1, d = Int (1) << std::min (-e, 30);
        }
    }
    return { toStepPart (n), toStepPart (d) };
}

float snapToStep (const ParameterTable& table, unsigned index, int stepMode, float plain)
{
    const auto& info = table.shortInfo (index);
    float low = std::min (info.minValue, info.maxValue), high = std::max (info.minValue, info.maxValue);
    if (info.snapDivisions > 0.0f) low /= info.snapDivisions, high /= info.snapDivisions;
    if (std::isnan (plain)) return plain;
    // Held inside the range before any rounding: the grid arithmetic works in
    // 64-bit integers, and a typed 1e20 would overflow it and land at the
    // wrong end. Rounding may then step just past an end, so hold it again.
    const float held = std::clamp (plain, low, high);
    return std::clamp (roundToGrid (held, stepForValue (table, index, stepMode, held)), low, high);
}

float nearestDetent (const std::vector<float>& detents, float v)
{
    const auto above = std::lower_bound (detents.begin(), detents.end(), v);
    if (above == detents.begin()) return detents.front();
    if (above == detents.end()) return detents.back();
    const float upper = *above, lower = *(above - 1);
    return (upper - v) < (v - lower) ? upper : lower;
}

namespace
{

float detentStep (const std::vector<float>& detents, float e, int direction)
{
    if (direction > 0)
    {
        const auto next = std::upper_bound (detents.begin(), detents.end(), e);
        return next == detents.end() ? detents.back() : *next;
    }
    // The last detent below e; at or below the first one, the first.
    const auto atOrAbove = std::lower_bound (detents.begin(), detents.end(), e);
    return atOrAbove == detents.begin() ? detents.front() : *(atOrAbove - 1);
}

float gridStep (const ParameterTable& table, unsigned index, int stepMode, float e, int direction)
{
    const float t = roundToGrid (e, stepForValue (table, index, stepMode, e));
    if (direction > 0 ? t > e : t < e) return t;

    const float end = direction > 0 ? rangeEnd (table, index) : rangeStart (table, index);
    const float bound = roundToGrid (end, stepForValue (table, index, stepMode, end));
    if (std::isnan (t) || t == bound) return t;

    // Walk in fine steps until the value sits on a point of the mode's
    // grid beyond t: the grid may change on the way.
    float p = t, k = t;
    for (int guard = 0; guard < 1000000; ++guard)
    {
        // The fine step of the side being entered when it is finer: going
        // down from 10 kHz the fine step at 10 kHz is 100 Hz, but 9990 Hz
        // is the next point; 10 ms down goes to 9.9 ms, not 9 ms.
        const float here = asFloat (stepForValue (table, index, juce::fineStep, p));
        const float there = asFloat (stepForValue (table, index, juce::fineStep, p + (float) direction * here));
        const float next = snapToStep (table, index, juce::fineStep, p + (float) direction * std::min (here, there));
        k = roundToGrid (next, stepForValue (table, index, stepMode, next));
        if ((direction > 0 ? k > t : k < t) || k == bound || next == p) break;
        p = next;
    }
    return k;
}

} // namespace

std::optional<float> steppedValue (const ParameterTable& table, unsigned index, int stepMode, float e, int direction,
                                   bool wrapAround, const std::function<bool (float)>& accept)
{
    const auto& row = table.descriptor (index);
    const float start = rangeStart (table, index), end = rangeEnd (table, index);
    const bool discrete = row.automationKind == AutomationKind::discrete;
    const float first = e;

    for (int guard = 0; guard < 100000; ++guard)
    {
        float g;
        if (wrapAround && e == (direction > 0 ? end : start))
            g = direction > 0 ? start : end;
        else if (stepMode == juce::coarseStep && ! row.detents.empty())
            g = detentStep (row.detents, e, direction);
        else
            g = gridStep (table, index, stepMode, e, direction);

        if (! discrete || ! accept || accept (g)) return g;

        // Refused: step on from it while there is somewhere to go.
        if (g == e || g == first) return std::nullopt;
        e = g;
        if (! (wrapAround || (direction > 0 ? e < end : e > start))) return std::nullopt;
    }
    return std::nullopt;
}
