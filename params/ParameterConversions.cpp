#include "params/ParameterConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

// Each formula is written in the order of operations the stored values were
// made with; a mathematically equal rewrite can differ in the last bit and
// move a value across a snapping tie. Terms that would only add a zero are
// left out so that the sign of a zero survives, as it does in the curves
// written out per parameter.
float curveToNormalised (const ParameterCurve& curve, float min, float max, float x) noexcept
{
    const auto& k = curve.k;
    switch (curve.family)
    {
        case ParameterCurveFamily::identity: return x;
        case ParameterCurveFamily::linear: return (min == 0.0f ? x : x - min) / (max - min);
        case ParameterCurveFamily::rational:
        {
            const float a = k[0], b = k[1];
            const float numerator = min == 0.0f ? -a * x : -a * x + a * min;
            return numerator / (-b - x);
        }
        case ParameterCurveFamily::offsetLog: return std::log ((x - k[0]) / k[1]) / k[2];
        case ParameterCurveFamily::logFrequency: return (std::log (x) - k[0]) * k[1];
        case ParameterCurveFamily::twoSegmentDbCurve:
        {
            const float K = k[0], A = k[1], B = k[2], C = k[3], D = k[4], G = k[5];
            if (x < K) return (C - ::exp10f ((x - K) / D)) * (-G);
            return (x + A) / B;
        }
    }
    return 0.0f;
}

float curveToPlain (const ParameterCurve& curve, float min, float max, float n) noexcept
{
    const auto& k = curve.k;
    switch (curve.family)
    {
        case ParameterCurveFamily::identity: return n;
        case ParameterCurveFamily::linear:
        {
            const float range = max - min;
            return min == 0.0f ? n * range : n * range + min;
        }
        case ParameterCurveFamily::rational:
        {
            const float a = k[0], b = k[1];
            const float numerator = min == 0.0f ? -b * n : -b * n - a * min;
            return numerator / (n - a);
        }
        case ParameterCurveFamily::offsetLog: return std::exp (k[2] * n) * k[1] + k[0];
        case ParameterCurveFamily::logFrequency: return std::exp (k[2] * n + k[0]);
        case ParameterCurveFamily::twoSegmentDbCurve:
        {
            const float K = k[0], B = k[2], C = k[3], D = k[4], H = k[6];
            if (n < kTrimKneeNormalised) return std::log10 (H * n + C) * D + K;
            return (n + (-kTrimKneeNormalised)) * B + K;
        }
    }
    return 0.0f;
}

// The bounds within which snapping keeps a value: the range, or the range
// narrowed by a positive snapDivisions.
struct SnapBounds
{
    float lo;
    float hi;
};

SnapBounds snapBounds (const ParameterShortInfo& info) noexcept
{
    if (info.snapDivisions > 0.0f)
        return { std::max (info.minValue, info.minValue / info.snapDivisions),
                 std::min (info.maxValue, info.maxValue / info.snapDivisions) };
    return { info.minValue, info.maxValue };
}

// The value held inside the bounds before it is rounded. Without this a NaN,
// an infinity or a huge value would reach the integer conversion and the
// magnitude multiplier; range ends lie on steps, so every finite in-range
// value snaps as it would without it.
float heldInside (const ParameterShortInfo& info, SnapBounds bounds, float x) noexcept
{
    const float low = std::min (bounds.lo, bounds.hi);
    const float high = std::max (bounds.lo, bounds.hi);
    if (std::isnan (x)) x = info.minValue;
    return std::clamp (x, low, high);
}

// The final bounds rule, which also decides where a value on a bound goes.
float boundsRule (SnapBounds b, float s) noexcept
{
    if (b.lo <= b.hi)
    {
        if (std::max (b.lo, s) >= b.hi) return b.hi;
        return s <= b.lo ? b.lo : s;
    }
    if (std::max (b.hi, s) >= b.lo) return b.lo;
    return s <= b.hi ? b.hi : s;
}

} // namespace

bool roundHalfAwayToInt64 (float value, long long& out) noexcept
{
    const float shifted = value + std::copysign (0.49999997f, value);
    if (! (std::fabs (shifted) < 0x1p63f)) return false; // NaN, infinity, or too large
    out = static_cast<long long> (shifted);
    return true;
}

StepSize resolutionAt (const ParameterShortInfo& info, float plain) noexcept
{
    StepSize step = info.fineStep;
    if (info.magnitudeSteps && ! info.unscaledFineStep)
    {
        // Three significant digits: the numerator grows by 10^(digits - 3).
        // A NaN exponent (from a value <= 0) counts as 0; the exponent is
        // capped so that the multiplier stays an exact 32-bit integer.
        const float e = std::floor (std::log10 (plain)) - 2.0f;
        const int exponent = std::isnan (e) ? 0 : (int) std::clamp (e, 0.0f, 9.0f);
        long long multiplier = 1;
        for (int i = 0; i < exponent; ++i)
            multiplier *= 10;
        const long long numerator = (long long) step.numerator * multiplier;
        step.numerator = (std::int32_t) std::min<long long> (numerator, std::numeric_limits<std::int32_t>::max());
    }
    else if (info.finerBelowTen && std::fabs (plain) < 10.0f)
    {
        step.denominator *= 10;
    }
    return step;
}

float plainToNormalised (const ParameterTable& table, unsigned index, float plain) noexcept
{
    if (! table.contains (index)) return 0.0f;
    const auto& info = table.shortInfos[index];
    const float n = curveToNormalised (table.curves[index], info.minValue, info.maxValue, plain);
    // Only a value inside the range is held: its exact image lies in 0 … 1,
    // so anything outside is rounding. A value outside the range (a preset
    // file read without a range check) keeps the formula's image, which the
    // preset store compares against what the host holds after clamping.
    if (plain >= info.minValue && plain <= info.maxValue) return std::fmin (std::fmax (n, 0.0f), 1.0f);
    return n;
}

float normalisedToPlain (const ParameterTable& table, unsigned index, float normalised) noexcept
{
    if (! table.contains (index)) return 0.0f;
    const auto& info = table.shortInfos[index];
    return curveToPlain (table.curves[index], info.minValue, info.maxValue, normalised);
}

float rangeStart (const ParameterTable& table, unsigned index) noexcept
{
    return table.contains (index) ? table.shortInfos[index].minValue : 0.0f;
}

float rangeEnd (const ParameterTable& table, unsigned index) noexcept
{
    return table.contains (index) ? table.shortInfos[index].maxValue : 0.0f;
}

float plainDefault (const ParameterTable& table, unsigned index) noexcept
{
    return table.contains (index) ? table.shortInfos[index].defaultValue : 0.0f;
}

float snapToPrecision (const ParameterTable& table, unsigned index, float plain)
{
    const auto& info = table.shortInfo (index);
    const SnapBounds bounds = snapBounds (info);
    const float x = heldInside (info, bounds, plain);

    const StepSize step = resolutionAt (info, x);
    float snapped = x;
    long long k = 0;
    long long scaled = 0;
    if (step.numerator > 0 && step.denominator > 0
        && roundHalfAwayToInt64 ((float) step.denominator * x / (float) step.numerator, k)
        && ! __builtin_mul_overflow ((long long) step.numerator, k, &scaled))
        snapped = (float) scaled / (float) step.denominator;

    return boundsRule (bounds, snapped);
}

float normalisedToSnappedPlain (const ParameterTable& table, unsigned index, float normalised)
{
    return snapToPrecision (table, index, normalisedToPlain (table, index, normalised));
}

bool isExcludedBit (const std::vector<bool>& excludedBits, float plain) noexcept
{
    long long i = 0;
    if (excludedBits.empty() || ! roundHalfAwayToInt64 (plain, i)) return false;
    if (i < 0 || (unsigned long long) i >= excludedBits.size()) return false;
    return excludedBits[(std::size_t) i];
}

bool isValueAllowed (const ParameterTable& table, unsigned index, float plain, const std::vector<bool>& excludedBits,
                     const std::unordered_set<float>& excludedValues)
{
    const auto& info = table.shortInfo (index);
    if (std::isnan (plain)) return false;
    if (isExcludedBit (excludedBits, plain)) return false;
    if (! excludedValues.empty() && excludedValues.contains (plain)) return false;

    const float lo = info.minValue, hi = info.maxValue;
    if (hi > lo) return lo <= plain && plain <= hi;
    return hi <= plain && plain <= lo;
}

bool isValueAllowed (const ParameterTable& table, unsigned index, float plain)
{
    static const std::unordered_set<float> none;
    return isValueAllowed (table, index, plain, table.descriptor (index).excludedValues, none);
}
